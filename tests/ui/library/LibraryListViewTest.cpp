// The selection a list edit makes: while the user extends it, ids whose rows went away with a
// refresh stay selected; a plain edit selects only what it names.
#include "ui/library/LibraryListView.h"

#include "ui/library/LibraryListModel.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

LibraryListRow itemRow(const QUuid& id)
{
    LibraryListRow row;
    row.id = id;
    row.title = id.toString();
    return row;
}

TEST(LibraryListViewTest, AnExtendingEditKeepsTheSelectedIdsThatHaveNoRow)
{
    const QUuid listedA = QUuid::createUuid();
    const QUuid listedB = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    LibraryListView list;
    list.listModel()->setRows({itemRow(listedA), itemRow(listedB)});

    struct Case {
        const char* name;
        QSet<QUuid> ids;
        bool extending;
        QSet<QUuid> current;
        QSet<QUuid> expected;
    };
    const Case cases[] = {
        {"plain edit", {listedB}, false, {listedA, gone}, {listedB}},
        // A listed id the edit left out is deselected; only rows that are gone stay.
        {"extending", {listedB}, true, {listedA, gone}, {listedB, gone}},
        {"extending with nothing gone", {listedA, listedB}, true, {listedA}, {listedA, listedB}},
        {"extending to nothing", {}, true, {gone}, {gone}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.extendedSelection(c.ids, c.extending, c.current), c.expected) << c.name;
}

// A second line in the caption font and the secondary style (Now Playing's current title) is
// larger and darker than one in caption 2 and the tertiary style (a recent file's folder).
TEST(LibraryListViewTest, ASecondLineIsDrawnInTheLookItsRowAsksFor)
{
    LibraryListView list;
    list.resize(260, 200);
    QList<LibraryListRow> rows;
    for (const bool caption : {true, false}) {
        LibraryListRow row = itemRow(QUuid::createUuid());
        row.title = QStringLiteral("Title");
        row.subtitle = QStringLiteral("Second line Hg");
        row.captionSubtitle = caption;
        rows.append(row);
    }
    list.listModel()->setRows(rows);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QImage picture = list.viewport()->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const int ground = list.viewport()->palette().color(QPalette::Base).lightness();
    struct Ink {
        int lines = 0;
        int darkest = 255;
    };
    // The second line: the lower part of the row, below its middle.
    const auto secondLine = [&](int index) {
        const QRect rect = list.visualRect(list.listModel()->index(index));
        Ink ink;
        for (int y = int((rect.center().y() + 1) * ratio); y < int(rect.bottom() * ratio); ++y) {
            bool any = false;
            for (int x = int(rect.left() * ratio); x < int(rect.right() * ratio); ++x) {
                const int lightness = picture.pixelColor(x, y).lightness();
                if (std::abs(lightness - ground) > 40) {
                    any = true;
                    ink.darkest = std::min(ink.darkest, lightness);
                }
            }
            ink.lines += any ? 1 : 0;
        }
        return ink;
    };
    const Ink caption = secondLine(0), caption2 = secondLine(1);
    EXPECT_GT(caption2.lines, 0) << "the caption-2 line is drawn";
    EXPECT_GT(caption.lines, caption2.lines) << "the caption font is the larger";
    EXPECT_LT(caption.darkest + 20, caption2.darkest) << "the secondary style is the stronger";
}

}  // namespace
