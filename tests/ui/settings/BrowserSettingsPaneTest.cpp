// The Browser pane over the real browser model (Qt WebEngine pages on a local server): the
// extension switches and their key, the count, the behaviour switches, the domain rows and the
// two list editors.
#include "ui/settings/BrowserSettingsPane.h"

#include "browser/BrowserTestSupport.h"
#include "core/LocalizationManager.h"
#include "platform/Preferences.h"
#include "platform/WebPage.h"
#include "ui/settings/AdaptiveGridLayout.h"
#include "ui/settings/BrowserDomainRow.h"
#include "ui/settings/DomainRuleEditor.h"
#include "ui/settings/DownloadSettingsPane.h"
#include "ui/settings/SettingsView.h"
#include "downloads/DownloadManagerViewModel.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Source = DetectedMediaItem::DetectionSource;
using Status = DomainRules::Status;

// Drives the Browser settings pane with real mouse and key events over a live browser model, then
// compares the widgets, the model and the stored preferences. Tests usually prepare the model,
// open the pane on it, act on one side and read the other, because changes travel both ways. The
// pane works on a raw pointer to the model, so tear-down and restart let go of the pane first.
// Expected texts are literal, which is why the language is pinned before a pane opens. The closing
// grid test is plain arithmetic and needs no fixture. The order of this list is also the order in
// which switched-on extensions are reported.
const QStringList kOptional{u"mp4"_s, u"webm"_s, u"mpd"_s, u"ts"_s, u"flv"_s, u"mkv"_s, u"mov"_s};

// Fills the item by position, so the values must follow the member order of DetectedMediaItem.
// Each call draws a new id, which keeps two detections of one domain distinct; secondsAgo moves
// the detection time into the past.
DetectedMediaItem media(const QString& url, int secondsAgo = 0)
{
    return DetectedMediaItem{QUuid::createUuid(), std::nullopt, QUrl(url), QString(), Source::videoTag,
                             QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), std::nullopt};
}

// Adds the pane and its readers to BrowserTest, which supplies the model, the local server and
// makeModel().
class BrowserSettingsPaneTest : public BrowserTest {
protected:
    // English is set after the base set-up because the tests compare label texts word for word.
    void SetUp() override
    {
        BrowserTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    }
    // The pane must go before the base tears down: it was built on the raw model pointer, and as a
    // member it would otherwise outlive BrowserTest::TearDown().
    void TearDown() override
    {
        pane.reset();
        BrowserTest::TearDown();
    }
    // Makes a model only if the test has none yet. A test that needs tabs, rules or detections in
    // place when the pane is built calls makeModel() itself first.
    BrowserSettingsPane& open()
    {
        if (!model)
            makeModel();
        pane = std::make_unique<BrowserSettingsPane>(model.get());
        pane->resize(760, 1400);
        pane->show();
        return *pane;
    }
    // The application again on the same preferences file: a new store read from the file, a
    // new model, a new pane.
    BrowserSettingsPane& restart()
    {
        // Order matters: the pane leaves before the model it points to, and the store is reopened
        // before open() builds the next model, so that model starts from what the file holds.
        pane.reset();
        model.reset();
        Preferences::useSharedFile(preferencesPath());
        LocalizationManager::resetShared();
        // The manager was just replaced, so English has to be chosen again before the new pane is
        // built.
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        return open();
    }
    // Walks kOptional, so the result has that order whatever order the switches were clicked in.
    QStringList checkedExtensions() const
    {
        QStringList on;
        for (const QString& extension : kOptional)
            if (pane->extensionToggle(extension)->isChecked())
                on.append(extension);
        return on;
    }
    // Keeps the order of the rows, so comparing the result checks the sorting as well as the
    // content.
    QStringList rowDomains() const
    {
        QStringList out;
        for (BrowserDomainRow* row : pane->domainRows())
            out.append(row->domainLabel()->text());
        return out;
    }
    // Which of Allow, Block, Remove a row offers.
    static QString buttonsOf(const BrowserDomainRow* row)
    {
        QStringList out;
        // isHidden() tells whether the button itself was hidden, not whether it is on screen. The
        // texts are joined in the fixed order Allow, Block, Remove and are the translated ones, so
        // Korean gives u"허용+해제".
        for (QPushButton* button : {row->allowButton(), row->blockButton(), row->removeButton()})
            if (!button->isHidden())
                out.append(button->text());
        return out.join(u'+');
    }

    // Owned by the fixture; empty until open() is called.
    std::unique_ptr<BrowserSettingsPane> pane;
};

// A missing key and a stored empty array mean different things: the first gives the default mp4,
// the second means that nothing is switched on.
TEST_F(BrowserSettingsPaneTest, FirstStartShowsOnlyMp4AndAnEmptySetSurvivesARestart)
{
    open();
    EXPECT_EQ(pane->pane()->title(), u"Browser"_s);
    QStringList chips;
    for (QLabel* chip : pane->defaultExtensionChips())
        chips.append(chip->text());
    EXPECT_EQ(chips, (QStringList{u"m3u"_s, u"m3u8"_s}));
    EXPECT_EQ(checkedExtensions(), QStringList{u"mp4"_s});
    EXPECT_FALSE(Preferences::shared().contains(BrowserSettingsPane::kExtensionsKey));  // nothing written on opening

    QTest::mouseClick(pane->extensionToggle(u"flv"_s), Qt::LeftButton);
    EXPECT_TRUE(model->enabledOptionalExtensions().contains(u"flv"_s));
    const auto stored = Preferences::shared().arrayValue(BrowserSettingsPane::kExtensionsKey);
    // Stops here if nothing was stored, since the next loop dereferences the value.
    ASSERT_TRUE(stored);
    QStringList texts;
    for (const QJsonValue& value : *stored)
        texts.append(value.toString());
    // Sorted because the order inside the stored array is not part of what is checked.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{u"flv"_s, u"mp4"_s}));

    // Both are on at this point, so one click on each switches it off and leaves the set empty.
    for (const QString& extension : {u"flv"_s, u"mp4"_s})
        QTest::mouseClick(pane->extensionToggle(extension), Qt::LeftButton);
    EXPECT_TRUE(model->enabledOptionalExtensions().isEmpty());
    // The result is an optional: a missing key would not equal an empty array, so this proves that
    // [] was really written.
    EXPECT_EQ(Preferences::shared().arrayValue(BrowserSettingsPane::kExtensionsKey), QJsonArray());

    restart();
    EXPECT_TRUE(checkedExtensions().isEmpty());  // [] is kept, not replaced by mp4
    EXPECT_TRUE(model->enabledOptionalExtensions().isEmpty());

    // A change made elsewhere shows at once.
    model->setEnabledOptionalExtensions({u"mkv"_s, u"mov"_s});
    EXPECT_EQ(checkedExtensions(), (QStringList{u"mkv"_s, u"mov"_s}));
}

// The left number counts items that pass the rules and switches, the right one everything
// detected, including blocked, blob and page addresses.
TEST_F(BrowserSettingsPaneTest, TheCountShowsWhatPassesOfEverythingDetected)
{
    open();
    EXPECT_EQ(pane->detectedCountLabel()->text(), u"0 / 0"_s);
    EXPECT_FALSE(pane->noDomainsLabel()->isHidden());
    EXPECT_EQ(pane->noDomainsLabel()->text(), u"No detected domains yet."_s);
    EXPECT_TRUE(pane->domainRows().isEmpty());

    // The rule also covers subdomains, so cdn.ads.test drops out below together with ads.test.
    model->blockDomain(u"ads.test"_s);
    // Five pass: playlists always, mp4 while it is on; the rest are blocked, blob, or off.
    model->setAllDetectedMedia({media(u"https://a.test/v/index.m3u8"_s), media(u"https://a.test/clip.mp4"_s),
                                media(u"https://b.test/live.m3u8"_s), media(u"https://b.test/list.m3u"_s),
                                media(u"https://c.test/talk.mp4"_s), media(u"https://ads.test/a.m3u8"_s),
                                media(u"https://ads.test/b.mp4"_s), media(u"https://cdn.ads.test/c.m3u8"_s),
                                media(u"blob:https://a.test/1234"_s), media(u"https://a.test/clip.webm"_s),
                                media(u"https://a.test/clip.flv"_s), media(u"https://b.test/page.html"_s)});
    EXPECT_EQ(pane->detectedCountLabel()->text(), u"5 / 12"_s);
    EXPECT_TRUE(pane->noDomainsLabel()->isHidden());

    // Takes away clip.mp4 and talk.mp4, 5 to 3. The mp4 on ads.test was blocked already, so it
    // makes no difference.
    QTest::mouseClick(pane->extensionToggle(u"mp4"_s), Qt::LeftButton);
    EXPECT_EQ(pane->detectedCountLabel()->text(), u"3 / 12"_s);
    // Brings in clip.webm, 3 to 4; the total stays 12 because switches filter the count and do not
    // drop detections.
    QTest::mouseClick(pane->extensionToggle(u"webm"_s), Qt::LeftButton);
    EXPECT_EQ(pane->detectedCountLabel()->text(), u"4 / 12"_s);

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    model->setAllDetectedMedia({});
    EXPECT_EQ(pane->noDomainsLabel()->text(), u"まだ検出されたドメインはありません。"_s);
    EXPECT_EQ(pane->detectedCountLabel()->text(), u"0 / 0"_s);
}

// Starts from the defaults (popup blocking on, the other two off), so one click flips each switch
// and the stored value must be the opposite.
TEST_F(BrowserSettingsPaneTest, TheBehaviourSwitchesWriteThroughTheModel)
{
    makeModel();
    // Ensures a tab is open before the switch is clicked; without one the loop over the tabs below
    // would check nothing.
    model->addTab();
    open();
    EXPECT_TRUE(pane->popupBlockToggle()->isChecked());
    EXPECT_FALSE(pane->autoCloseToggle()->isChecked());
    EXPECT_FALSE(pane->clearOnCloseToggle()->isChecked());
    EXPECT_TRUE(pane->popupBlockToggle()->text().isEmpty());

    QTest::mouseClick(pane->popupBlockToggle(), Qt::LeftButton);
    EXPECT_FALSE(model->isPopupBlockEnabled());
    // Compared with false rather than negated: a key that was never written would yield no value
    // and fail here.
    EXPECT_EQ(Preferences::shared().boolValue(u"browser_popup_block_enabled"_s), false);
    for (BrowserTab* tab : model->tabs())  // open tabs may open windows from scripts now
        EXPECT_TRUE(tab->page()->settings()->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    QTest::mouseClick(pane->autoCloseToggle(), Qt::LeftButton);
    EXPECT_EQ(Preferences::shared().boolValue(u"browser_auto_close_blocked_popup_tabs"_s), true);
    QTest::mouseClick(pane->clearOnCloseToggle(), Qt::LeftButton);
    EXPECT_EQ(Preferences::shared().boolValue(u"browser_clear_detected_media_on_tab_close"_s), true);

    model->setIsPopupBlockEnabled(true);  // from the browser window
    EXPECT_TRUE(pane->popupBlockToggle()->isChecked());
}

// Four rows cover the four badges. The order is current tab, unclassified, allowed, blocked, which
// differs from the order in which the detections are given.
TEST_F(BrowserSettingsPaneTest, RowsShowTheFirstMatchingBadgeAndTheButtonsTheirStatusOffers)
{
    server.route("/page.html", HttpTestServer::Response::text(page("Page"), "text/html"));
    makeModel();
    model->navigate(server.url(u"/page.html"_s));
    // The current tab's row takes its domain from the loaded address, so the load has to finish
    // first.
    ASSERT_TRUE(waitForLoad(model->activeTab()));
    model->allowDomain(u"allowed.test"_s);
    model->blockDomain(u"bad.test"_s);
    // zeta.test appears twice to give a count of 2. The local server has no detection at all and
    // gets its row from the open tab alone.
    model->setAllDetectedMedia({media(u"https://bad.test/a.m3u8"_s), media(u"https://allowed.test/a.m3u8"_s),
                                media(u"https://zeta.test/a.m3u8"_s), media(u"https://zeta.test/b.m3u8"_s)});
    open();

    EXPECT_EQ(rowDomains(), (QStringList{u"127.0.0.1"_s, u"zeta.test"_s, u"allowed.test"_s, u"bad.test"_s}));
    const QList<BrowserDomainRow*> rows = pane->domainRows();
    // Must hold before the table below is built, because that table already reads rows[1].
    ASSERT_EQ(rows.size(), 4);
    struct Expected {
        QString badge;
        QColor color;
        QString buttons;
        QString counts;
    };
    // One entry per row, in display order. The unclassified colour comes from the widget's style
    // and the other three are fixed.
    const QList<Expected> expected{
        {u"Current Tab"_s, QColor(0, 122, 255), u"Allow+Block"_s, u"1 tabs · 0 detected"_s},
        {u"Unclassified"_s, SettingsStyle::secondaryText(rows[1]), u"Allow+Block"_s, u"0 tabs · 2 detected"_s},
        {u"Allow"_s, QColor(52, 199, 89), u"Block+Remove"_s, u"0 tabs · 1 detected"_s},
        {u"Block"_s, QColor(255, 59, 48), u"Allow+Remove"_s, u"0 tabs · 1 detected"_s},
    };
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->badge()->text(), expected[i].badge);
        // Checks the colour rule by itself; the next line checks that the badge is really painted
        // with it.
        EXPECT_EQ(BrowserDomainRow::badgeColor(rows[i]->summary(), rows[i]), expected[i].color);
        EXPECT_EQ(rows[i]->badge()->palette().color(QPalette::WindowText), expected[i].color);
        EXPECT_EQ(buttonsOf(rows[i]), expected[i].buttons);
        EXPECT_EQ(rows[i]->countsLabel()->text(), expected[i].counts);
    }

    // Blocking the current tab's domain: it joins the block list, stays first with its badge,
    // and now offers Allow and Remove.
    QTest::mouseClick(rows[0]->blockButton(), Qt::LeftButton);
    EXPECT_EQ(model->blockedDomains(), (QStringList{u"127.0.0.1"_s, u"bad.test"_s}));
    EXPECT_EQ(pane->blockedEditor()->domains(), model->blockedDomains());
    EXPECT_EQ(rowDomains().first(), u"127.0.0.1"_s);
    EXPECT_EQ(pane->domainRows().first()->badge()->text(), u"Current Tab"_s);
    EXPECT_EQ(buttonsOf(pane->domainRows().first()), u"Allow+Remove"_s);

    // Remove on an allowed row takes it off; with no rule left it is unclassified.
    QTest::mouseClick(pane->domainRows()[2]->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(model->allowedDomains().isEmpty());
    // (Among the unclassified, more detections first.)
    EXPECT_EQ(rowDomains(), (QStringList{u"127.0.0.1"_s, u"zeta.test"_s, u"allowed.test"_s, u"bad.test"_s}));
    EXPECT_EQ(pane->domainRows()[2]->badge()->text(), u"Unclassified"_s);
    EXPECT_EQ(buttonsOf(pane->domainRows()[2]), u"Allow+Block"_s);

    // The open rows must take the new language without the pane being reopened. Row 3 is bad.test,
    // still blocked.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(pane->domainRows()[0]->badge()->text(), u"현재 탭"_s);
    EXPECT_EQ(pane->domainRows()[3]->badge()->text(), u"차단"_s);
    EXPECT_EQ(pane->domainRows()[0]->countsLabel()->text(), u"탭 1개 · 감지 0개"_s);
    EXPECT_EQ(buttonsOf(pane->domainRows()[0]), u"허용+해제"_s);
}

// A rule on a parent domain decides the row of its subdomain, but the row's buttons act on the
// subdomain's own name.
TEST_F(BrowserSettingsPaneTest, ASubdomainRowFollowsItsParentRuleAndItsRemoveChangesNothing)
{
    makeModel();
    model->allowDomain(u"site.test"_s);
    model->blockDomain(u"bad.test"_s);
    model->setAllDetectedMedia({media(u"https://cdn.site.test/a.m3u8"_s), media(u"https://img.bad.test/b.m3u8"_s)});
    open();
    ASSERT_EQ(rowDomains(), (QStringList{u"cdn.site.test"_s, u"img.bad.test"_s}));
    BrowserDomainRow* allowed = pane->domainRows()[0];
    EXPECT_EQ(allowed->badge()->text(), u"Allow"_s);
    EXPECT_EQ(buttonsOf(allowed), u"Block+Remove"_s);

    // Asks to remove cdn.site.test, which neither list contains. The rule for site.test stays, so
    // the row remains allowed.
    QTest::mouseClick(allowed->removeButton(), Qt::LeftButton);
    EXPECT_EQ(model->allowedDomains(), QStringList{u"site.test"_s});
    EXPECT_EQ(model->blockedDomains(), QStringList{u"bad.test"_s});
    EXPECT_EQ(pane->domainRows()[0]->summary().status, Status::allowed);
    EXPECT_EQ(pane->domainRows()[0]->badge()->text(), u"Allow"_s);

    // Allow on a row blocked through its parent lists it, but the block rule still wins.
    QTest::mouseClick(pane->domainRows()[1]->allowButton(), Qt::LeftButton);
    EXPECT_EQ(model->allowedDomains(), (QStringList{u"img.bad.test"_s, u"site.test"_s}));
    EXPECT_EQ(pane->domainRows()[1]->domainLabel()->text(), u"img.bad.test"_s);
    EXPECT_EQ(pane->domainRows()[1]->badge()->text(), u"Block"_s);
}

// The field hands over its text as typed and the model reduces it to a domain. The field is
// emptied whether or not a rule came of it.
TEST_F(BrowserSettingsPaneTest, TheEditorsCommitTheRawTextThenClearTheField)
{
    makeModel();
    // Put on the other list first, so that allowing the same domain has to move it.
    model->blockDomain(u"site.test"_s);
    open();
    DomainRuleEditor* allowed = pane->allowedEditor();
    DomainRuleEditor* blocked = pane->blockedEditor();
    EXPECT_FALSE(allowed->emptyLabel()->isHidden());
    EXPECT_EQ(allowed->emptyLabel()->text(), u"Allow List is empty."_s);
    EXPECT_TRUE(blocked->emptyLabel()->isHidden());
    ASSERT_EQ(blocked->chips().size(), 1);
    EXPECT_EQ(allowed->addButton()->text(), u"Add"_s);
    EXPECT_FALSE(allowed->input()->placeholderText().isEmpty());

    QTest::keyClicks(allowed->input(), u"  HTTPS://WWW.Site.Test/watch/Part-2?t=30&lang=EN  "_s);
    // Return commits just as the Add button does; the button is used further down.
    QTest::keyClick(allowed->input(), Qt::Key_Return);
    EXPECT_EQ(model->allowedDomains(), QStringList{u"site.test"_s});
    EXPECT_TRUE(model->blockedDomains().isEmpty());  // it left the other list
    EXPECT_EQ(allowed->input()->text(), QString());
    EXPECT_EQ(allowed->domains(), QStringList{u"site.test"_s});
    EXPECT_TRUE(allowed->emptyLabel()->isHidden());
    EXPECT_FALSE(blocked->emptyLabel()->isHidden());
    EXPECT_EQ(blocked->emptyLabel()->text(), u"Block List is empty."_s);

    // Blank or empty input adds nothing and still empties the field.
    QTest::keyClicks(allowed->input(), u"   "_s);
    // The allow field holds three spaces here and the block field nothing, so both kinds of blank
    // input are tried.
    QTest::mouseClick(allowed->addButton(), Qt::LeftButton);
    QTest::mouseClick(blocked->addButton(), Qt::LeftButton);
    EXPECT_EQ(allowed->input()->text(), QString());
    EXPECT_EQ(model->allowedDomains(), QStringList{u"site.test"_s});
    EXPECT_TRUE(model->blockedDomains().isEmpty());

    // A subdomain of an allowed domain is a separate entry: only an equal name moves between
    // lists, so site.test stays allowed and its chip can still be removed below.
    QTest::keyClicks(blocked->input(), u"ads.site.test"_s);
    QTest::mouseClick(blocked->addButton(), Qt::LeftButton);
    EXPECT_EQ(model->blockedDomains(), QStringList{u"ads.site.test"_s});
    EXPECT_EQ(Preferences::shared().arrayValue(u"browser_blocked_domains"_s), QJsonArray{u"ads.site.test"_s});

    // Removing the last chip brings the message back.
    QPushButton* remove = allowed->removeButton(u"site.test"_s);
    // The lookup goes by domain and may find no chip, so it is checked before the click.
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(model->allowedDomains().isEmpty());
    EXPECT_FALSE(allowed->emptyLabel()->isHidden());
    EXPECT_TRUE(allowed->chips().isEmpty());
    QCoreApplication::processEvents();  // the pressed chip goes once its click returned

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(allowed->emptyLabel()->text(), u"허용 목록이 비어 있습니다."_s);
    EXPECT_EQ(allowed->addButton()->text(), u"추가"_s);
}

// The window creates a pane each time its category changes, so text that was typed but not
// committed does not survive a switch.
TEST_F(BrowserSettingsPaneTest, TheSettingsWindowMakesBothPanesAnewFromItsModels)
{
    makeModel();
    DownloadManagerViewModel downloads;
    // The factory gives each new pane the fixture's model, with the window's widget as parent.
    // downloads is declared before the view, so it is destroyed after it.
    SettingsView view(nullptr, &downloads, [&](QWidget* parent) { return new BrowserSettingsPane(model.get(), parent); });
    view.show();
    // The window follows the stored category, so writing the key switches panes without a click.
    Preferences::shared().setString(u"settings_selected_category"_s, u"browser"_s);
    auto* browserPane = qobject_cast<BrowserSettingsPane*>(view.currentPane());
    ASSERT_NE(browserPane, nullptr);
    // Typed without Return, so the model never receives it.
    QTest::keyClicks(browserPane->allowedEditor()->input(), u"typed.test"_s);

    Preferences::shared().setString(u"settings_selected_category"_s, u"downloads"_s);
    EXPECT_NE(qobject_cast<DownloadSettingsPane*>(view.currentPane()), nullptr);
    Preferences::shared().setString(u"settings_selected_category"_s, u"browser"_s);
    // The pointer has to be fetched again: the earlier pane was replaced when the category
    // changed.
    browserPane = qobject_cast<BrowserSettingsPane*>(view.currentPane());
    ASSERT_NE(browserPane, nullptr);
    EXPECT_TRUE(browserPane->allowedEditor()->input()->text().isEmpty());  // the typed text went with the old pane
    EXPECT_TRUE(model->allowedDomains().isEmpty());
}

// With columns at least 80 wide and gaps of 8, n columns need 80n + 8(n - 1). Two fit from 168 and
// eight from 696 (640 + 56), while below 80 there is still one column.
TEST(AdaptiveGridLayoutTest, TheColumnCountFollowsTheWidth)
{
    const AdaptiveGridLayout grid(80, 8, 8);
    struct Case {
        int width;
        int columns;
    };
    // Each threshold is tested on both sides, 167 against 168 and 695 against 696; the width is
    // printed when a case fails.
    for (const Case& c : {Case{0, 1}, Case{79, 1}, Case{80, 1}, Case{167, 1}, Case{168, 2}, Case{400, 4}, Case{695, 7}, Case{696, 8}})
        EXPECT_EQ(grid.columnCount(c.width), c.columns) << c.width;
}

}  // namespace
