// The page every category uses: header and sections, padding, the width limit and scrolling.
#include "ui/settings/SettingsPane.h"

#include "support/TempPreferences.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsSectionCard.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SettingsPaneTest, ContentStaysWithin680AndTallContentScrollsWithTheHeader)
{
    SettingsPane pane(u"Title"_s, u"One line"_s);
    pane.resize(900, 300);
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
    EXPECT_EQ(cards.first()->width(), pane.content()->width() - 48);
    EXPECT_EQ(cards.at(1)->y() - cards.at(0)->geometry().bottom() - 1, 20);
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
    QCoreApplication::processEvents();
    EXPECT_EQ(withCaption->labelColumn()->width(), 180);
    EXPECT_EQ(without->labelColumn()->width(), 180);
    const auto controlX = [](SettingRow* row) { return row->control()->mapTo(row, QPoint(0, 0)).x(); };
    EXPECT_EQ(controlX(withCaption), controlX(without));
    EXPECT_EQ(controlX(withCaption), 180 + 16);
    EXPECT_EQ(without->caption(), std::nullopt);
    EXPECT_EQ(withCaption->caption(), u"Caption"_s);
    described.setDescription(std::nullopt);
    EXPECT_EQ(described.description(), std::nullopt);
}

}  // namespace
