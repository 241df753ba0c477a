/*
 * Drives the rule editor and the rule manager through their widgets and checks the result in the
 * allowed and blocked lists of the browser model. Both sheets work on that one model, so a change
 * saved in an editor has to reach the lists first and then the rows of an open manager. The
 * fixture makes a new model for each test, and the sheets are locals holding a plain pointer to
 * it, so they are gone before the model is destroyed. The tests cover saving, the choice of list,
 * and then deleting and moving rules.
 */
#include "ui/browser/DomainRuleEditorSheet.h"
#include "ui/browser/DomainRuleManagerSheet.h"

#include "BrowserSheetsTestSupport.h"
#include "core/LocalizationManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Mode = DomainRuleEditorMode;

// Adds nothing to the base; it gives these tests a suite name of their own while keeping the
// base's storage folder and model.
class DomainRuleSheetsTest : public BrowserSheetTest {};

TEST_F(DomainRuleSheetsTest, SavingEachModeDoesWhatTheRulesSay)
{
    // `mode` is how the editor is opened and `block` is the list picked before saving; when the
    // two disagree, the save moves the rule. In the cases where `closes` is false, the lists
    // afterwards equal the lists before.
    struct Case {
        const char* name;
        QStringList allowed;
        QStringList blocked;
        Mode mode;
        bool block;  // the picker's choice
        QString typed;
        bool closes;
        QStringList allowedAfter;
        QStringList blockedAfter;
    };
    const QStringList none;
    const QList<Case> cases{
        {"new, blank", none, none, Mode::newRule(QString()), false, QStringLiteral("  "), false, none, none},
        {"new, normalised", none, none, Mode::newRule(QString()), false, QStringLiteral(" HTTPS://www.Site.test/x "), true,
         {QStringLiteral("site.test")}, none},
        {"new, from the other list", none, {QStringLiteral("site.test")}, Mode::newRule(QStringLiteral("site.test")), false,
         QStringLiteral("site.test"), true, {QStringLiteral("site.test")}, none},
        // Already in the chosen list: judged by the typed domain, whatever page is open.
        {"new, already allowed", {QStringLiteral("site.test")}, none, Mode::newRule(QString()), false,
         QStringLiteral("site.test"), true, {QStringLiteral("site.test")}, none},
        {"new, allowed but under a blocked parent", {QStringLiteral("cdn.site.test")}, {QStringLiteral("site.test")},
         Mode::newRule(QString()), false, QStringLiteral("cdn.site.test"), false, {QStringLiteral("cdn.site.test")},
         {QStringLiteral("site.test")}},
        {"rename to blank", {QStringLiteral("a.test")}, none, Mode::editAllowed(QStringLiteral("a.test")), false, QStringLiteral(" "),
         false, {QStringLiteral("a.test")}, none},
        {"rename to a scheme only", {QStringLiteral("a.test")}, none, Mode::editAllowed(QStringLiteral("a.test")), false,
         QStringLiteral("https://"), true, {QStringLiteral("https://")}, none},
        {"rename onto another allowed", {QStringLiteral("a.test"), QStringLiteral("b.test")}, none,
         Mode::editAllowed(QStringLiteral("a.test")), false, QStringLiteral("b.test"), true, {QStringLiteral("b.test")}, none},
        {"move blocked to allowed, blank", none, {QStringLiteral("a.test")}, Mode::editBlocked(QStringLiteral("a.test")), false,
         QString(), false, none, {QStringLiteral("a.test")}},
        {"move allowed to blocked with a new name", {QStringLiteral("a.test")}, none, Mode::editAllowed(QStringLiteral("a.test")),
         true, QStringLiteral("b.test"), true, none, {QStringLiteral("b.test")}},
    };
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One model serves all the cases, so both lists are set each time; otherwise the rules of
        // the previous case would remain.
        browser->setAllowedDomains(c.allowed);
        browser->setBlockedDomains(c.blocked);
        DomainRuleEditorSheet sheet(browser.get(), c.mode);
        sheet.show();
        // Checked before the test touches the widgets: the editor opens on the list and domain of
        // its mode, and a new rule starts on the allowed side.
        EXPECT_EQ(sheet.blockOption()->isChecked(), c.mode.kind == Mode::Kind::editBlocked);
        EXPECT_EQ(sheet.domainField()->text(), c.mode.domain);
        (c.block ? sheet.blockOption() : sheet.allowOption())->setChecked(true);
        sheet.domainField()->setText(c.typed);
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        // A refused save leaves the sheet open, so visibility tells the two outcomes apart.
        EXPECT_EQ(!sheet.isVisible(), c.closes);
        EXPECT_EQ(browser->allowedDomains(), c.allowedAfter);
        EXPECT_EQ(browser->blockedDomains(), c.blockedAfter);
        if (!c.closes) {
            EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("Please enter a valid domain."));
        }
    }
}

// The category is a segmented control: two joined segments side by side, exactly one chosen,
// a click on either choosing it.
TEST_F(DomainRuleSheetsTest, TheCategoryIsASegmentedControl)
{
    DomainRuleEditorSheet sheet(browser.get(), DomainRuleEditorMode{Mode::Kind::newRule, QString()});
    sheet.show();
    // The positions compared below are settled by the layout, so they are read only once the
    // window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QToolButton* allow = sheet.allowOption();
    QToolButton* block = sheet.blockOption();
    // QRect::right() is left + width - 1. A button 100 wide at x = 0 has right 99, and a neighbour
    // that touches it starts at 100.
    EXPECT_EQ(allow->geometry().right() + 1, block->geometry().left()) << "the segments meet";
    EXPECT_EQ(allow->geometry().top(), block->geometry().top());
    EXPECT_EQ(allow->height(), block->height());
    // The block segment is clicked twice in a row: a click on the chosen segment must not switch
    // it off and leave none chosen.
    const struct {
        QToolButton* clicked;
        bool allowChecked;
    } cases[] = {{block, false}, {block, false}, {allow, true}};
    for (const auto& c : cases) {
        QTest::mouseClick(c.clicked, Qt::LeftButton);
        EXPECT_EQ(allow->isChecked(), c.allowChecked);
        EXPECT_EQ(block->isChecked(), !c.allowChecked);
    }
}

TEST_F(DomainRuleSheetsTest, DeleteRemovesTheOpenedRuleAndTheManagerFollowsTheLists)
{
    browser->allowDomain(QStringLiteral("a.test"));
    browser->blockDomain(QStringLiteral("b.test"));
    {
        DomainRuleEditorSheet sheet(browser.get(), Mode::editBlocked(QStringLiteral("b.test")));
        sheet.show();
        // The field is changed before the click to show that deleting goes by the rule the editor
        // was opened on, b.test, and not by the typed text.
        sheet.domainField()->setText(QStringLiteral("changed.test"));
        QTest::mouseClick(sheet.deleteButton(), Qt::LeftButton);
        EXPECT_TRUE(browser->blockedDomains().isEmpty());
    }
    DomainRuleManagerSheet manager(browser.get());
    manager.show();
    EXPECT_FALSE(manager.addCurrentDomainButton()->isVisibleTo(&manager));  // the page has no host
    ASSERT_EQ(manager.allowedRows().size(), 1);
    EXPECT_EQ(manager.allowedRows().first()->findChild<QLabel*>(QStringLiteral("domain"))->text(), QStringLiteral("a.test"));
    EXPECT_FALSE(manager.allowedEmptyLine()->isVisibleTo(&manager));
    EXPECT_TRUE(manager.blockedEmptyLine()->isVisibleTo(&manager));

    // The buttons of a row are found by object name, so "domain", "edit" and "delete" have to stay
    // as they are in the manager.
    QTest::mouseClick(manager.allowedRows().first()->findChild<QPushButton*>(QStringLiteral("edit")), Qt::LeftButton);
    ASSERT_NE(manager.editor(), nullptr);
    EXPECT_TRUE(manager.editor()->allowOption()->isChecked());
    // Saving with the other list picked moves a.test from allowed to blocked. b.test was deleted
    // above, so exactly one blocked row must result.
    manager.editor()->blockOption()->setChecked(true);
    QTest::mouseClick(manager.editor()->saveButton(), Qt::LeftButton);
    // Lets the event loop run, so that work the sheets put off is done before the rows are read.
    QTest::qWait(10);
    EXPECT_TRUE(manager.allowedRows().isEmpty());
    ASSERT_EQ(manager.blockedRows().size(), 1);
    QTest::mouseClick(manager.blockedRows().first()->findChild<QPushButton*>(QStringLiteral("delete")), Qt::LeftButton);
    QTest::qWait(10);
    EXPECT_TRUE(manager.blockedRows().isEmpty());
    // Neither saving in the editor nor deleting the last rule closes the manager itself.
    EXPECT_TRUE(manager.isVisible());

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(manager.blockedEmptyLine()->text(), QStringLiteral("登録されたブロックドメインはありません"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

}  // namespace
