/*
 * Builds the browser settings as five cards and keeps them showing what the browser model holds.
 * Edits go one way, from a switch, row button or list editor into the model; the model's change
 * signals then lead to refresh, which reads everything back into the widgets. Because refresh also
 * sets the switches, it blocks their signals, or showing a value would count as an edit. The
 * constructor creates the widgets without their translated texts and ends with retranslate, which
 * sets those and calls refresh for the first fill.
 */
#include "ui/settings/BrowserSettingsPane.h"

#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "platform/Preferences.h"
#include "ui/browser/BrowserMediaSidebar.h"
#include "ui/settings/AdaptiveGridLayout.h"
#include "ui/settings/BrowserDomainRow.h"
#include "ui/settings/CapsuleFrame.h"
#include "ui/settings/DomainRuleEditor.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsSectionCard.h"
#include "ui/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The same RGB values as the badge colours in BrowserDomainRow: blue for the current tab, green
// for allowed, red for blocked. Change them in both places, or the lists and the badges stop
// matching.
const QColor kBlue(0, 122, 255);
const QColor kGreen(52, 199, 89);
const QColor kRed(255, 59, 48);

// A switch with no text of its own (the row's title labels it), at the row's leading edge.
QWidget* bareToggle(QCheckBox** toggle)
{
    // The caller gets two things back: the holder as the return value, to put in a row, and the
    // checkbox through the pointer, to connect and update later.
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    *toggle = new QCheckBox(holder);
    line->addWidget(*toggle);
    line->addStretch(1);
    return holder;
}

}  // namespace

BrowserSettingsPane::BrowserSettingsPane(WebBrowserViewModel* vm, QWidget* parent) : QWidget(parent), m_vm(vm)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(QString(), QString(), this);
    layout->addWidget(m_pane);
    // The cards are reached by position from here on, both below and in retranslate: 0 detection,
    // 1 behaviour, 2 loaded domains, 3 allowed, 4 blocked. Inserting one in the middle shifts the
    // meaning of every later index.
    for (int i = 0; i < 5; ++i)
        m_cards.append(new SettingsSectionCard(QString(), QString()));

    // Media Detection: the fixed chips, then the optional kinds.
    auto* chips = new QWidget;
    auto* chipLine = new QHBoxLayout(chips);
    chipLine->setContentsMargins(0, 0, 0, 0);
    chipLine->setSpacing(8);
    QStringList defaults(WebBrowserViewModel::defaultMediaExtensions.begin(), WebBrowserViewModel::defaultMediaExtensions.end());
    // Sorted, so that the order of the chips doesn't hang on the order in which the model's
    // container yields them.
    std::sort(defaults.begin(), defaults.end());
    // The check mark is as tall as a line of the caption font, so it grows with the text beside
    // it.
    const int iconSide = QFontMetrics(SettingsStyle::caption()).height();
    for (const QString& extension : std::as_const(defaults)) {
        auto* chip = new CapsuleFrame(kBlue, 0.12, chips);
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(8, 4, 8, 4);
        chipLayout->setSpacing(4);
        auto* mark = new QLabel(chip);
        mark->setPixmap(SettingsStyle::symbol(u"checkmark.circle.fill"_s, iconSide, kBlue));
        chipLayout->addWidget(mark, 0, Qt::AlignVCenter);
        QLabel* text = SettingsStyle::label(SettingsStyle::caption(), false, chip);
        text->setText(extension);
        chipLayout->addWidget(text, 0, Qt::AlignVCenter);
        chipLine->addWidget(chip, 0, Qt::AlignVCenter);
        m_defaultChips.append(text);
    }
    chipLine->addStretch(1);
    m_defaultRow = new SettingRow(QString(), QString(), chips);
    m_cards[0]->addRow(m_defaultRow);
    m_cards[0]->addDivider();
    m_extensionGrid = new QWidget;
    // Columns are at least 80 wide with gaps of 8, so the checkboxes wrap into fewer columns as
    // the pane narrows.
    auto* grid = new AdaptiveGridLayout(80, 8, 8, m_extensionGrid);
    QFont callout = SettingsStyle::body();
    callout.setPointSizeF(callout.pointSizeF() > 0 ? callout.pointSizeF() * 0.95 : callout.pointSizeF());
    for (const QString& extension : BrowserMediaSidebar::optionalMediaExtensions()) {
        auto* toggle = new QCheckBox(extension, m_extensionGrid);
        toggle->setFont(callout);
        grid->addWidget(toggle);
        m_extensionToggles.insert(extension, toggle);
        // The lambda holds its own copy of the extension, since the loop's reference is gone by
        // the time the box is toggled.
        connect(toggle, &QCheckBox::toggled, this,
                [this, extension](bool on) { setOptionalExtension(extension, on); });
    }
    m_optionalRow = new SettingRow(QString(), QString(), m_extensionGrid);
    m_cards[0]->addRow(m_optionalRow);

    // Browser Behavior.
    m_count = SettingsStyle::label(SettingsStyle::monospacedDigits(SettingsStyle::caption()), true, nullptr);
    m_countRow = new SettingRow(QString(), QString(), m_count);
    m_popupRow = new SettingRow(QString(), QString(), bareToggle(&m_popupBlock));
    m_autoCloseRow = new SettingRow(QString(), QString(), bareToggle(&m_autoClose));
    m_clearRow = new SettingRow(QString(), QString(), bareToggle(&m_clearOnClose));
    // The order in this list is the order on the card. A divider goes in ahead of every row but
    // the first, so none hangs at the top.
    for (SettingRow* row : {m_countRow, m_popupRow, m_autoCloseRow, m_clearRow}) {
        if (row != m_countRow)
            m_cards[1]->addDivider();
        m_cards[1]->addRow(row);
    }
    // These three need no slot in the pane: the new state goes straight to the model's setter. The
    // checkboxes must exist by now, which the bareToggle calls above see to.
    connect(m_popupBlock, &QCheckBox::toggled, m_vm, &WebBrowserViewModel::setIsPopupBlockEnabled);
    connect(m_autoClose, &QCheckBox::toggled, m_vm, &WebBrowserViewModel::setAutoCloseBlockedPopupTabs);
    connect(m_clearOnClose, &QCheckBox::toggled, m_vm, &WebBrowserViewModel::setClearDetectedMediaOnTabClose);

    // Currently Loaded Domains.
    m_noDomains = SettingsStyle::label(SettingsStyle::caption(), true, nullptr);
    m_cards[2]->addRow(m_noDomains);
    // The domain rows get a container and layout of their own, so refreshDomainRows can hide or
    // rebuild them as a whole without touching the empty-list label above.
    auto* rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    m_cards[2]->addRow(rows);

    // The allow and block lists.
    WebBrowserViewModel* model = m_vm;
    // The editor knows nothing of the model: it gets the present entries, one callback for adding
    // and one for removing. Later changes to the list reach it through setDomains in refresh.
    m_allowed = new DomainRuleEditor(
        QString(), u"example.com"_s, m_vm->allowedDomains(), [model](const QString& text) { model->allowDomain(text); },
        [model](const QString& entry) { model->removeAllowedDomain(entry); }, kGreen);
    m_blocked = new DomainRuleEditor(
        QString(), u"ads.example.com"_s, m_vm->blockedDomains(), [model](const QString& text) { model->blockDomain(text); },
        [model](const QString& entry) { model->removeBlockedDomain(entry); }, kRed);
    m_cards[3]->addRow(m_allowed);
    m_cards[4]->addRow(m_blocked);

    for (SettingsSectionCard* card : std::as_const(m_cards))
        m_pane->addSection(card);

    // The braced list needs member pointers of one exact type; tabChanged is connected separately
    // below, to the same slot.
    for (auto signal : {&WebBrowserViewModel::settingsChanged, &WebBrowserViewModel::tabsChanged,
                        &WebBrowserViewModel::activeTabChanged, &WebBrowserViewModel::allDetectedMediaChanged})
        connect(m_vm, signal, this, &BrowserSettingsPane::refresh);
    connect(m_vm, &WebBrowserViewModel::tabChanged, this, &BrowserSettingsPane::refresh);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &BrowserSettingsPane::retranslate);
    retranslate();
}

void BrowserSettingsPane::setOptionalExtension(const QString& extension, bool enabled)
{
    // The set is a local copy: it is edited, handed whole to the model, and then the same copy is
    // stored, so model and preferences receive equal contents.
    QSet<QString> set = m_vm->enabledOptionalExtensions();
    if (enabled)
        set.insert(extension);
    else
        set.remove(extension);
    m_vm->setEnabledOptionalExtensions(set);
    // The pane keeps the key itself: the whole set, an empty one as [].
    QStringList texts(set.begin(), set.end());
    // A QSet has no fixed order; sorting makes equal sets give equal stored arrays, so a set of b
    // and a is written as ["a","b"].
    texts.sort();
    Preferences::shared().setArray(kExtensionsKey, QJsonArray::fromStringList(texts));
}

void BrowserSettingsPane::refresh()
{
    const QSet<QString> enabled = m_vm->enabledOptionalExtensions();
    for (auto it = m_extensionToggles.cbegin(); it != m_extensionToggles.cend(); ++it) {
        // Without the blocker, setChecked would emit toggled and run setOptionalExtension, writing
        // to the model and the preferences in the middle of a refresh.
        const QSignalBlocker blocker(it.value());
        it.value()->setChecked(enabled.contains(it.key()));
    }
    // Items that pass the filters come first, then all detected ones: 3 visible out of 10 reads "3
    // / 10".
    m_count->setText(QString::number(m_vm->visibleDetectedMedia().size()) + u" / "_s
                     + QString::number(m_vm->allDetectedMedia().size()));
    for (auto [toggle, on] : {std::pair{m_popupBlock, m_vm->isPopupBlockEnabled()},
                              std::pair{m_autoClose, m_vm->autoCloseBlockedPopupTabs()},
                              std::pair{m_clearOnClose, m_vm->clearDetectedMediaOnTabClose()}}) {
        // The blocker lives for one pass of the loop, so each switch is silent only while its own
        // value is being set.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(on);
    }
    refreshDomainRows();
    m_allowed->setDomains(m_vm->allowedDomains());
    m_blocked->setDomains(m_vm->blockedDomains());
}

void BrowserSettingsPane::refreshDomainRows()
{
    // Rows are matched to summaries by position, not by domain: row i shows summary i. When the
    // first of three domains goes away, the first two rows take over the remaining summaries and
    // the last row is dropped.
    const QList<WebBrowserViewModel::DomainSummary> summaries = m_vm->domainSummaries();
    m_noDomains->setVisible(summaries.isEmpty());
    // Rows are kept and handed their new summary; only surplus ones go, after any click
    // in them has returned.
    const qsizetype before = m_rows.size();
    while (m_rows.size() > summaries.size()) {
        BrowserDomainRow* row = m_rows.takeLast();
        m_rowsLayout->removeWidget(row);
        // deleteLater leaves the row alive until control is back in the event loop; hiding it now
        // keeps it from being seen outside the layout until then.
        row->hide();
        row->deleteLater();
    }
    for (qsizetype i = 0; i < summaries.size(); ++i) {
        if (i < m_rows.size()) {
            // An equal summary is skipped, which spares the row from setting all its texts and
            // colours again on each model signal.
            if (!(m_rows[i]->summary() == summaries[i]))
                m_rows[i]->setSummary(summaries[i]);
            continue;
        }
        auto* row = new BrowserDomainRow(summaries[i], m_vm, m_rowsLayout->parentWidget());
        m_rows.append(row);
    }
    // An empty container is hidden too, so that only the label for no domains remains on the card.
    m_rowsLayout->parentWidget()->setVisible(!m_rows.isEmpty());
    // One call either drops rows from the end or appends some, never both. An unchanged count
    // therefore means the same widgets in the same order, and their layout still holds.
    if (m_rows.size() == before)
        return;
    // The layout again: the rows, with a divider between two of them.
    for (QWidget* divider : std::as_const(m_rowDividers))
        delete divider;
    m_rowDividers.clear();
    // This deletes the layout's items, not the row widgets they wrap; those stay in m_rows and are
    // added again below. Three rows end up as five entries: row, divider, row, divider, row.
    while (m_rowsLayout->count() > 0)
        delete m_rowsLayout->takeAt(0);
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (i > 0) {
            QFrame* divider = SettingsStyle::divider(m_rowsLayout->parentWidget());
            m_rowDividers.append(divider);
            m_rowsLayout->addWidget(divider);
        }
        m_rowsLayout->addWidget(m_rows[i]);
        // A new row under a parent that is already on screen starts out hidden, so it is shown
        // explicitly. For a kept row this changes nothing.
        m_rows[i]->show();
    }
}

// Runs once from the constructor and again on each language change. It sets only texts, so it can
// be repeated at will, but every card and row it names must exist before the first call.
void BrowserSettingsPane::retranslate()
{
    m_pane->setTitle(tr3(u"Browser"_s, u"브라우저"_s, u"ブラウザ"_s));
    m_pane->setDescription(
        tr3(u"Control domains shown in the media detection list and automatically clean up disallowed domain popups."_s,
            u"미디어 감지 목록에 표시할 도메인을 제어하고, 비허용 도메인 팝업을 자동으로 정리합니다."_s,
            u"メディア検出リストに表示するドメインを制御し、許可されていないドメインのポップアップを自動的に整理します。"_s));
    m_cards[0]->setTitle(tr3(u"Media Detection"_s, u"미디어 감지"_s, u"メディア検出"_s));
    m_cards[0]->setDescription(tr3(u"Set which extensions are added to the detection list."_s,
                                   u"브라우저에서 어떤 확장자를 감지 목록에 올릴지 설정합니다."_s,
                                   u"ブラウザでどの拡張子を検出リストに追加するか設定します。"_s));
    m_cards[1]->setTitle(tr3(u"Browser Behavior"_s, u"브라우저 동작"_s, u"ブラウザ動作"_s));
    m_cards[1]->setDescription(tr3(u"Manage detection list display rules and popup handling in one place."_s,
                                   u"감지 목록 표시 규칙과 팝업 처리 방식을 한곳에서 관리합니다."_s,
                                   u"検出リストの表示ルールとポップアップ処理方式を一箇所で管理します。"_s));
    m_cards[2]->setTitle(tr3(u"Currently Loaded Domains"_s, u"현재 로딩된 도메인"_s, u"現在ロードされたドメイン"_s));
    m_cards[2]->setDescription(
        tr3(u"Summary based on open tab URLs and detected network list. Create allow/block rules directly here."_s,
            u"열린 탭 URL과 감지된 네트워크 목록 기준으로 요약합니다. 여기서 바로 허용/차단 규칙을 만들 수 있습니다."_s,
            u"開いているタブのURLと検出されたネットワークリストに基づいて要約します。ここで直接許可/ブロックルールを作成できます。"_s));
    m_cards[3]->setTitle(tr3(u"Allowed Domains"_s, u"허용 도메인"_s, u"許可ドメイン"_s));
    m_cards[3]->setDescription(tr3(u"When any value exists, only allowed domains are shown in the detection list."_s,
                                   u"값이 하나라도 있으면 감지 목록에는 허용 도메인만 표시됩니다."_s,
                                   u"値が1つでもあれば、検出リストには許可ドメインのみ表示されます。"_s));
    m_cards[4]->setTitle(tr3(u"Blocked Domains"_s, u"차단 도메인"_s, u"ブロックドメイン"_s));
    m_cards[4]->setDescription(
        tr3(u"Blocked domains are hidden from the detection list and new tabs are auto-closed based on options."_s,
            u"차단 도메인은 감지 목록에서 숨기고, 옵션에 따라 새 탭도 자동으로 닫습니다."_s,
            u"ブロックドメインは検出リストから非表示にし、オプションに応じて新しいタブも自動的に閉じます。"_s));

    m_defaultRow->setTitle(tr3(u"Default Detection Extensions"_s, u"기본 감지 확장자"_s, u"デフォルト検出拡張子"_s));
    m_defaultRow->setCaption(tr3(u"Always enabled and cannot be disabled."_s, u"항상 활성화되며 끌 수 없습니다."_s,
                                 u"常に有効で、無効にはできません。"_s));
    m_optionalRow->setTitle(tr3(u"Additional Detection Extensions"_s, u"추가 감지 확장자"_s, u"追加検出拡張子"_s));
    m_optionalRow->setCaption(tr3(u"Enable only needed formats to reduce ad-related requests."_s,
                                  u"필요한 형식만 켜서 광고성 요청을 줄일 수 있습니다."_s,
                                  u"必要な形式のみ有効にして広告リクエストを減らせます。"_s));
    m_countRow->setTitle(tr3(u"Displayed Detected Items"_s, u"표시 중인 감지 항목"_s, u"表示中の検出項目"_s));
    m_countRow->setCaption(tr3(u"Current filter pass count vs total history"_s, u"전체 히스토리 대비 현재 필터 통과 개수"_s,
                               u"全履歴に対する現在のフィルター通過数"_s));
    m_popupRow->setTitle(tr3(u"Block New Tab/Window Popups"_s, u"새 탭/창 팝업 차단"_s,
                             u"新しいタブ/ウィンドウポップアップをブロック"_s));
    m_popupRow->setCaption(tr3(u"Block common popup creation at browser level."_s,
                               u"일반적인 팝업 생성을 브라우저 수준에서 차단합니다."_s,
                               u"一般的なポップアップ生成をブラウザレベルでブロックします。"_s));
    m_autoCloseRow->setTitle(tr3(u"Auto-close Blocked Domains"_s, u"비허용 도메인 자동 닫힘"_s,
                                 u"非許可ドメインの自動クローズ"_s));
    m_autoCloseRow->setCaption(
        tr3(u"Automatically close new windows/tabs opened to blocked domains after loading."_s,
            u"새 창이나 새 탭이 차단 도메인으로 열리면 로딩 후 자동으로 닫습니다."_s,
            u"新しいウィンドウやタブがブロックドメインで開かれた場合、読み込み後に自動的に閉じます。"_s));
    m_clearRow->setTitle(tr3(u"Clear List on Tab Close"_s, u"탭 종료 시 목록 삭제"_s, u"タブ終了時にリストを削除"_s));
    m_clearRow->setCaption(
        tr3(u"When off, detection results from closed tabs remain in the list for later review."_s,
            u"끄면 닫힌 탭의 감지 결과도 목록에 남겨 나중에 다시 확인할 수 있습니다."_s,
            u"オフにすると、閉じたタブの検出結果もリストに残り、後で確認できます。"_s));
    // The text is set even while the label is hidden; refreshDomainRows alone decides whether it
    // is seen.
    m_noDomains->setText(tr3(u"No detected domains yet."_s, u"아직 감지된 도메인이 없습니다."_s,
                             u"まだ検出されたドメインはありません。"_s));
    m_allowed->setTitle(tr3(u"Allow List"_s, u"허용 목록"_s, u"許可リスト"_s));
    m_blocked->setTitle(tr3(u"Block List"_s, u"차단 목록"_s, u"ブロックリスト"_s));
    // On the first call this loads the model's state into the widgets. It does not translate
    // existing domain rows whose summary is unchanged, as those are skipped; they follow the
    // language through their own connection.
    refresh();
}
