// The page every category uses: header and sections, padding, the width limit, scrolling and the
// wheel over its controls.
#include "ui/settings/SettingsPane.h"

#include "support/TempPreferences.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsSectionCard.h"
#include "ui/settings/SteppedSlider.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Lays out real settings pages in shown windows and checks their geometry, their scrolling and who
// receives the wheel. The wheel tests share ScrolledPane, which builds a page taller than its
// window, and turnWheel, which sends one notch to a chosen control. Each turn reads the control's
// value and the scroll position before and after, because exactly one of the two may change. Focus
// decides which one, so every wheel test first waits for an active window and then sets the focus
// itself. The last test checks the section card and the alignment of its rows.
TEST(SettingsPaneTest, ContentStaysWithin680AndTallContentScrollsWithTheHeader)
{
    SettingsPane pane(u"Title"_s, u"One line"_s);
    pane.resize(900, 300);
    // Eight cards of at least 120 need 960 before any gaps, far more than the window's height of
    // 300, so a scroll range must appear.
    for (int i = 0; i < 8; ++i) {
        auto* card = new SettingsSectionCard(u"Card"_s, std::nullopt);
        card->setMinimumHeight(120);
        pane.addSection(card);
    }
    pane.show();
    // Laid out on a later turn; a loaded machine can need more than one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.verticalScrollBar()->maximum() > 0 && pane.content()->width() == 680; }, 2000));
    EXPECT_EQ(pane.content()->width(), 680);
    EXPECT_EQ(pane.content()->x(), 0);
    EXPECT_GT(pane.verticalScrollBar()->maximum(), 0);
    const auto cards = pane.content()->findChildren<SettingsSectionCard*>();
    ASSERT_EQ(cards.size(), 8);
    // 24 of padding on each side of the column.
    EXPECT_EQ(cards.first()->x(), 24);
    // With the full column of 680 this is 680 - 48 = 632.
    EXPECT_EQ(cards.first()->width(), pane.content()->width() - 48);
    // QRect::bottom() is top + height - 1, hence the extra 1. A card at y 24 with height 120 has
    // its bottom at 143, so a next card at 164 gives 164 - 143 - 1 = 20.
    EXPECT_EQ(cards.at(1)->y() - cards.at(0)->geometry().bottom() - 1, 20);
}

// One notch of the wheel, down, over the middle of `target`, delivered as the window system's
// wheel is: focus by the focus policy, then the widget under the pointer, then its parents while
// nobody takes it.
void turnWheel(QWidget* target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Angle deltas count eighths of a degree, so 120 is the usual notch of 15 degrees. The
    // negative sign scrolls down, towards larger scroll bar values.
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // notify() directly: sendEvent() would mark the event as the program's own.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
}

// A tall pane with a text field at the top and a slider and a picker further down, in an active
// window.
struct ScrolledPane {
    SettingsPane pane{u"Title"_s, u"One line"_s};
    QLineEdit* field = new QLineEdit;
    SteppedSlider* slider = new SteppedSlider(0, 100, 1);
    QComboBox* picker = SettingsControls::picker(200);

    ScrolledPane()
    {
        for (int i = 0; i < 5; ++i)
            picker->addItem(QString::number(i), i);
        // Both controls start in the middle of their range. At an end, a notch could leave the
        // value as it was, and a control that took the wheel would go unnoticed.
        picker->setCurrentIndex(2);
        slider->setValueQuietly(50);
        // The field sits in the first card and the two controls in the fourth. Six cards of at
        // least 160 need 960 against a window of 400, which leaves enough to scroll.
        for (int i = 0; i < 6; ++i) {
            auto* card = new SettingsSectionCard(u"Card"_s, std::nullopt);
            card->setMinimumHeight(160);
            if (i == 0)
                card->addRow(new SettingRow(u"Field"_s, std::nullopt, field));
            if (i == 3) {
                card->addRow(new SettingRow(u"Slider"_s, std::nullopt, slider));
                card->addRow(new SettingRow(u"Picker"_s, std::nullopt, SettingsControls::leading(picker)));
            }
            pane.addSection(card);
        }
        pane.resize(700, 400);
        pane.show();
        pane.activateWindow();
    }

    struct Control {
        const char* name;
        QWidget* widget;
        // The slider and the picker report their state through different methods, so each entry
        // brings its own reader and one loop can serve both. The readers capture `this`, so they
        // must not outlive the ScrolledPane.
        std::function<int()> value;
    };
    QList<Control> controls()
    {
        return {{"slider", slider, [this] { return slider->value(); }},
                {"picker", picker, [this] { return picker->currentIndex(); }}};
    }
};

TEST(SettingsPaneWheelTest, TheWheelOverAControlWithoutFocusScrollsThePaneAndLeavesTheValue)
{
    ScrolledPane scrolled;
    SettingsPane& pane = scrolled.pane;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    // The range must reach well past the start position of 150, so that there is still room to
    // scroll down for the second control as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.verticalScrollBar()->maximum() > 300; }, 2000));
    pane.verticalScrollBar()->setValue(150);
    // The focus is parked on the field for two reasons: neither control has it when the wheel
    // turns, and a control that grabbed it would be noticed.
    scrolled.field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(scrolled.field->hasFocus());

    for (const auto& c : scrolled.controls()) {
        SCOPED_TRACE(c.name);
        const int before = c.value();
        const int scrolledTo = pane.verticalScrollBar()->value();
        // At the very end of the range the pane could not move, and the check for a larger value
        // would fail for the wrong reason.
        ASSERT_LT(scrolledTo, pane.verticalScrollBar()->maximum());
        turnWheel(c.widget);
        EXPECT_EQ(c.value(), before) << "the control under the pointer keeps its value";
        EXPECT_GT(pane.verticalScrollBar()->value(), scrolledTo) << "the pane scrolls instead";
        EXPECT_TRUE(scrolled.field->hasFocus()) << "the wheel gives the control no focus";
    }
}

TEST(SettingsPaneWheelTest, AControlWithKeyboardFocusTakesTheWheel)
{
    ScrolledPane scrolled;
    SettingsPane& pane = scrolled.pane;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    for (const auto& c : scrolled.controls()) {
        SCOPED_TRACE(c.name);
        c.widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.widget->hasFocus());
        const int before = c.value();
        // Read after the focus change, so that only the wheel can account for a difference.
        const int scrolledTo = pane.verticalScrollBar()->value();
        turnWheel(c.widget);
        EXPECT_NE(c.value(), before);
        EXPECT_EQ(pane.verticalScrollBar()->value(), scrolledTo);
    }
}

TEST(SettingsSectionCardTest, DescriptionIsOptionalAndRowsStartAtTheSamePlace)
{
    SettingsSectionCard plain(u"Plain"_s, std::nullopt);
    SettingsSectionCard described(u"Described"_s, u"A line"_s);
    EXPECT_EQ(plain.description(), std::nullopt);
    EXPECT_EQ(described.description(), u"A line"_s);
    auto* withCaption = new SettingRow(u"Row"_s, u"Caption"_s, new QLabel(u"control"_s));
    auto* without = new SettingRow(u"Row"_s, std::nullopt, new QLabel(u"control"_s));
    described.addRow(withCaption);
    described.addDivider();
    described.addRow(without);
    described.resize(600, 300);
    described.show();
    // Lets the pending layout run; the widths and positions below mean nothing before that.
    QCoreApplication::processEvents();
    EXPECT_EQ(withCaption->labelColumn()->width(), 180);
    EXPECT_EQ(without->labelColumn()->width(), 180);
    // The control may sit inside nested widgets, so its position is mapped into the row's own
    // coordinates before the two rows are compared.
    const auto controlX = [](SettingRow* row) { return row->control()->mapTo(row, QPoint(0, 0)).x(); };
    EXPECT_EQ(controlX(withCaption), controlX(without));
    EXPECT_EQ(controlX(withCaption), 180 + 16);
    EXPECT_EQ(without->caption(), std::nullopt);
    EXPECT_EQ(withCaption->caption(), u"Caption"_s);
    // The description can also be taken away again after the card has been shown.
    described.setDescription(std::nullopt);
    EXPECT_EQ(described.description(), std::nullopt);
}

}  // namespace
