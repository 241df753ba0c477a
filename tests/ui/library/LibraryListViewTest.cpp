// The selection a list edit makes: while the user extends it, ids whose rows went away with a
// refresh stay selected; a plain edit selects only what it names.
#include "ui/library/LibraryListView.h"

#include "ui/library/LibraryListModel.h"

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

}  // namespace
