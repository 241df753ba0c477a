#pragma once

// A real player model (libmpv with null outputs) on a fresh preferences file, for the tests of
// the controls, with helpers to load the generated clip and to reach menu items.
#include "playback/PlayerViewModel.h"
#include "support/MediaFixtures.h"
#include "support/MenuPixels.h"
#include "support/TempPreferences.h"

#include <QAction>
#include <QImage>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>

// Left-button events sent straight to a widget, at half its height.
inline void mouse(QWidget* widget, QEvent::Type type, double x, Qt::MouseButtons buttons)
{
    const QPointF local(x, widget->height() / 2.0);
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
inline void press(QWidget* w, double x) { mouse(w, QEvent::MouseButtonPress, x, Qt::LeftButton); }
inline void drag(QWidget* w, double x) { mouse(w, QEvent::MouseMove, x, Qt::LeftButton); }
inline void release(QWidget* w, double x) { mouse(w, QEvent::MouseButtonRelease, x, Qt::NoButton); }


// The pixels of the entry titled `title` in `menu` that `wanted` accepts, from `from` to `to`
// points right of the row's left edge (negative: from its right edge).
inline int pixelsOf(QMenu* menu, const QString& title, int from, int to, const std::function<bool(const QColor&)>& wanted)
{
    const auto span = [from, to](const QRect& row) {
        const auto edge = [&row](int offset) { return offset >= 0 ? row.left() + offset : row.right() + 1 + offset; };
        // Inside the row, clear of the menu's frame where the row meets it.
        return QRect(QPoint(edge(from), row.top() + 2), QPoint(edge(to) - 1, row.bottom() - 2));
    };
    return menuEntryPixels(menu, title, span, wanted);
}

class PlayerModelTest : public TempPreferencesTest {
public:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        vm = std::make_unique<PlayerViewModel>(MediaPlayer::Config{"null", "null", 5});
    }
    void TearDown() override
    {
        vm.reset();
        TempPreferencesTest::TearDown();
    }

    // Opens the 2.5 s clip and waits until it is ready with its duration, then pauses it at 0
    // unless `keepPlaying`.
    bool loadClip(bool keepPlaying = false)
    {
        vm->openMedia(QUrl::fromLocalFile(MediaFixtures::clip()));
        const bool ready = QTest::qWaitFor(
            [&] {
                return vm->mediaLoadingState().kind == PlayerViewModel::MediaLoadingState::Kind::ready &&
                       vm->duration() > 0;
            },
            10000);
        if (ready && !keepPlaying && vm->isPlaying())
            vm->togglePlayPause();
        return ready;
    }

protected:
    // Runs the menu's rebuild as its opening does, and returns its actions.
    static QList<QAction*> open(QMenu* menu)
    {
        emit menu->aboutToShow();
        return menu->actions();
    }
    // The action with exactly this text in the menu or, opening them, its submenus; null when
    // there is none.
    static QAction* find(QMenu* menu, const QString& text)
    {
        for (QAction* action : open(menu)) {
            if (action->text() == text)
                return action;
            if (action->menu())
                if (QAction* inner = find(action->menu(), text))
                    return inner;
        }
        return nullptr;
    }
    static QStringList texts(QMenu* menu)
    {
        QStringList result;
        for (QAction* action : open(menu))
            result.append(action->isSeparator() ? QStringLiteral("─") : action->text());
        return result;
    }

    std::unique_ptr<PlayerViewModel> vm;
};
