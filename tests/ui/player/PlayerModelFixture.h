#pragma once

// A real player model (libmpv with null outputs) on a fresh preferences file, for the tests of
// the controls, with helpers to load the generated clip and to reach menu items.
#include "playback/PlayerViewModel.h"
#include "support/MediaFixtures.h"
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


// The pixels of the entry titled `title` (as the menu draws it) in `menu`, opened with nothing
// highlighted, that `wanted` accepts, from `from` to `to` points right of the row's left edge
// (negative: from its right edge). The entry is looked up once the menu is open: a menu filled
// as it opens has new entries then.
inline int pixelsOf(QMenu* menu, const QString& title, int from, int to, const std::function<bool(const QColor&)>& wanted)
{
    menu->popup(QPoint(0, 0));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    menu->setActiveAction(nullptr);
    QAction* action = nullptr;
    for (QAction* entry : menu->actions())
        if (entry->iconText() == title)
            action = entry;
    EXPECT_NE(action, nullptr) << title.toStdString();
    if (!action) {
        menu->hide();
        return -1;
    }
    const QImage picture = menu->grab().toImage();
    const QRect row = menu->actionGeometry(action);
    const qreal ratio = picture.devicePixelRatio();
    const auto edge = [&row](int offset) { return offset >= 0 ? row.left() + offset : row.right() + 1 + offset; };
    int count = 0;
    // Inside the row, clear of the menu's frame where the row meets it.
    for (int y = int((row.top() + 2) * ratio); y < int((row.bottom() - 1) * ratio) && y < picture.height(); ++y)
        for (int x = int(edge(from) * ratio); x < int(edge(to) * ratio) && x < picture.width(); ++x)
            count += wanted(picture.pixelColor(x, y)) ? 1 : 0;
    menu->hide();
    return count;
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
