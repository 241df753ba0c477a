/*
 * Drives the bookmark editor and the bookmark manager with real mouse clicks and compares the
 * widgets with the bookmarks in the browser model. The sheets write straight to the model supplied
 * by the base fixture, so each step starts from the bookmarks the step before it left. Expected
 * texts are literals, which makes the current language part of the setup, and tests that compare
 * translated texts choose it themselves.
 */
#include "ui/browser/BookmarkEditorSheet.h"
#include "ui/browser/BookmarkManagerSheet.h"

#include "BrowserSheetsTestSupport.h"
#include "core/LocalizationManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class BookmarkSheetsTest : public BrowserSheetTest {};

TEST_F(BookmarkSheetsTest, TheEditorSavesThroughTheModelOrShowsTheError)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // One row of the table: what the sheet is given, and whether Save is expected to succeed.
    // `closes` decides every check made after the click.
    struct Case {
        const char* name;
        QString addressField;  // the model's address field while the page has no URL
        QString typedURL;      // empty: keep what was filled in
        bool closes;
    };
    const QList<Case> cases{
        {"empty field and no page", QString(), QString(), false},
        {"address field fills in", QStringLiteral("site.test/a"), QString(), true},
        {"typed address without scheme", QString(), QStringLiteral("  other.test/b "), true},
        {"no host", QString(), QStringLiteral("https://"), false},
    };
    // The rows share one model, so bookmarks add up: the second and third row each add one, the
    // first and last none. That is why the count is compared with the one taken just before the
    // click.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the sheet is made, because the sheet is expected to open with this text
        // already filled in.
        browser->setUrlString(c.addressField);
        BookmarkEditorSheet sheet(browser.get(), BookmarkEditorMode::newCurrentPage());
        sheet.show();
        EXPECT_EQ(sheet.urlField()->text(), c.addressField);
        EXPECT_EQ(sheet.titleField()->text(), QStringLiteral("New Tab"));  // the tab's title
        // A page that is not yet a bookmark has nothing to delete.
        EXPECT_FALSE(sheet.deleteButton()->isVisibleTo(&sheet));
        EXPECT_EQ(sheet.saveButton()->text(), QStringLiteral("Register"));
        if (!c.typedURL.isEmpty())
            sheet.urlField()->setText(c.typedURL);
        const qsizetype before = browser->bookmarks().size();
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        EXPECT_EQ(sheet.isVisible(), !c.closes);
        EXPECT_EQ(browser->bookmarks().size(), before + (c.closes ? 1 : 0));
        // `isVisibleTo` asks whether the label itself is shown within the sheet. Plain `isVisible`
        // would be false in any closed sheet and prove nothing about the error.
        EXPECT_EQ(sheet.errorLabel()->isVisibleTo(&sheet), !c.closes);
        if (!c.closes) {
            EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("Please enter a valid URL."));
            EXPECT_EQ(sheet.urlField()->text(), c.typedURL.isEmpty() ? c.addressField : c.typedURL);  // kept as typed
        }
    }
}

TEST_F(BookmarkSheetsTest, EditingShowsTheStoredValuesAndDeleteRemovesTheOpenedOne)
{
    ASSERT_TRUE(browser->addBookmark(QStringLiteral("Docs"), QStringLiteral("https://docs.test/a?b=1")));
    // A copy, so it can be compared with the model's entry after the refused save.
    const BrowserBookmark stored = browser->bookmarks().first();
    {
        BookmarkEditorSheet sheet(browser.get(), BookmarkEditorMode::edit(stored));
        sheet.show();
        EXPECT_EQ(sheet.titleField()->text(), QStringLiteral("Docs"));
        EXPECT_EQ(sheet.urlField()->text(), QStringLiteral("https://docs.test/a?b=1"));
        EXPECT_EQ(sheet.saveButton()->text(), QStringLiteral("Save"));
        // An empty address makes Save fail, which is how the error text gets on screen.
        sheet.urlField()->clear();
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(browser->bookmarks().first(), stored);  // unchanged
        // The error keeps the language it was set in; the rest follows the language.
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
        EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("Please enter a valid URL."));
        EXPECT_EQ(sheet.saveButton()->text(), QStringLiteral("저장"));
        // A second failing save sets the error anew, this time in Korean.
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("유효한 URL을 입력하세요."));
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);

        // The unsaved address differs from the stored one, so this shows that Delete goes by the
        // bookmark that was opened, not by what is typed.
        sheet.urlField()->setText(QStringLiteral("https://changed.test/"));
        QTest::mouseClick(sheet.deleteButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_TRUE(browser->bookmarks().isEmpty());
    }
}

// One manager goes through its whole life here; the row count runs 0, 1, 2, 1, 0, and each step
// relies on the one before.
TEST_F(BookmarkSheetsTest, TheManagerListsOpensEditsAndDeletes)
{
    BookmarkManagerSheet manager(browser.get());
    manager.show();
    EXPECT_TRUE(manager.emptyState()->isVisible());
    EXPECT_TRUE(manager.rows().isEmpty());
    browser->setUrlString(QString());
    EXPECT_FALSE(manager.addCurrentPageButton()->isEnabled());  // no page and an empty field
    browser->setUrlString(QStringLiteral("site.test"));
    EXPECT_TRUE(manager.addCurrentPageButton()->isEnabled());

    // Adding through the nested editor replaces the empty state with the list.
    QTest::mouseClick(manager.addCurrentPageButton(), Qt::LeftButton);
    // The editor exists as soon as the click returns. The check guards the pointer used in the
    // next lines.
    ASSERT_NE(manager.editor(), nullptr);
    manager.editor()->titleField()->setText(QStringLiteral("Site"));
    QTest::mouseClick(manager.editor()->saveButton(), Qt::LeftButton);
    ASSERT_EQ(manager.rows().size(), 1);
    EXPECT_FALSE(manager.emptyState()->isVisible());
    EXPECT_TRUE(manager.isVisible());
    ASSERT_TRUE(browser->addBookmark(QStringLiteral("Another"), QStringLiteral("https://another.test/")));
    ASSERT_EQ(manager.rows().size(), 2);
    // "Another" was added last but stands first: the rows are in title order, not in order of
    // adding.
    EXPECT_EQ(manager.rows().first()->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Another"));

    // Delete from the editor opened by Edit closes only the editor.
    QTest::mouseClick(manager.rows().first()->findChild<QPushButton*>(QStringLiteral("edit")), Qt::LeftButton);
    ASSERT_NE(manager.editor(), nullptr);
    QTest::mouseClick(manager.editor()->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(manager.isVisible());
    // Lets queued events run before the rows are counted.
    QTest::qWait(10);
    ASSERT_EQ(manager.rows().size(), 1);

    // Open navigates (in the active tab) and closes the manager.
    QTest::mouseClick(manager.rows().first()->findChild<QPushButton*>(QStringLiteral("open")), Qt::LeftButton);
    EXPECT_FALSE(manager.isVisible());
    // The address was entered as "site.test"; the bookmark was stored with the scheme added, and
    // that is what opens.
    EXPECT_EQ(browser->urlString(), QStringLiteral("https://site.test"));

    // Open hid the manager without destroying it, so the same object can be shown again.
    manager.show();
    QTest::mouseClick(manager.rows().first()->findChild<QPushButton*>(QStringLiteral("delete")), Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_TRUE(manager.rows().isEmpty());
    EXPECT_TRUE(manager.emptyState()->isVisible());
    EXPECT_TRUE(manager.isVisible());
}

}  // namespace
