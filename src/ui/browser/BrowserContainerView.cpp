/*
 * Lays out the browser's tab strip, toolbar, favourites bar, page and media sidebar, and keeps
 * them in step with one WebBrowserViewModel. Widgets call the model, the model emits signals, and
 * the refresh and rebuild methods redraw from its current state. The view itself holds the open
 * sheets, the full-screen window and the Quick View preview. Pages belong to their tabs and are
 * only lent to a view, so they are detached before that view goes away. Media picked in the
 * sidebar or the page's menu waits for a playback context from the model before it is played.
 */
#include "ui/browser/BrowserContainerView.h"

#include "browser/PageAddress.h"
#include "browser/WebBrowserViewModel.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "downloads/DownloadManagerViewModel.h"
#include "platform/WebPage.h"
#include "playback/QuickViewPlayerState.h"
#include "ui/browser/BookmarkEditorSheet.h"
#include "ui/browser/BookmarkManagerSheet.h"
#include "ui/browser/BrowserMediaSidebar.h"
#include "ui/browser/DeepScanSheet.h"
#include "ui/browser/DomainRuleEditorSheet.h"
#include "ui/browser/DomainRuleManagerSheet.h"
#include "ui/browser/HorizontalScrollStrip.h"
#include "ui/browser/PageFullScreenWindow.h"
#include "ui/player/PlayerIcons.h"
#include "ui/player/QuickViewPlayerOverlay.h"
#include "ui/player/TurningIndicator.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

namespace {

// The tab chip's title: the caption font, at most this wide.
constexpr int kTabTitleWidth = 140;

// Scales relative to the widget's own font rather than fixing a size, so a 13 point font gives 10
// points and a 26 point font gives 20.
QFont tabTitleFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 10.0 / 13.0);
    return font;
}

// The small spinner of a loading tab: a turning arc.
class TabSpinner : public TurningIndicator {
public:
    explicit TabSpinner(QWidget* parent) : TurningIndicator(12, 30, 12, parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::ButtonText), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // drawArc() counts in sixteenths of a degree, and positive angles run counter-clockwise.
        // The negated start therefore turns the three-quarter arc clockwise as angle() grows. The
        // inset of 1.5 leaves room for half of the 1.6 wide pen, which would otherwise be cut off
        // at the widget's edge.
        painter.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -angle() * 16, 270 * 16);
    }
};


// The page's view: the tab's own page is shown in it; a right click on a video or audio
// element offers to play that element's address.
class BrowserWebView : public QWebEngineView {
public:
    // May be left empty; the menu action checks it when triggered, not when the menu is built.
    std::function<void(const QUrl&)> onMediaURLDetected;
    using QWebEngineView::QWebEngineView;

protected:
    // Starts from the engine's standard menu and puts one extra entry in front when the click hit
    // a media element with a valid address. The request can be null, so it is tested before its
    // fields are read.
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu* menu = createStandardContextMenu();
        const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
        if (request && (request->mediaType() == QWebEngineContextMenuRequest::MediaTypeVideo
                        || request->mediaType() == QWebEngineContextMenuRequest::MediaTypeAudio)
            && request->mediaUrl().isValid()) {
            // Copied out of the request, which belongs to the view and can be replaced by a later
            // right click while this action still exists.
            const QUrl media = request->mediaUrl();
            QAction* play = new QAction(QStringLiteral("▶ ") + tr3(QStringLiteral("Play"), QStringLiteral("재생"), QStringLiteral("再生")), menu);
            connect(play, &QAction::triggered, this, [this, media] {
                if (onMediaURLDetected)
                    onMediaURLDetected(media);
            });
            // On an empty menu value(0) yields a null pointer, and insertAction() then appends the
            // action instead of inserting it.
            menu->insertAction(menu->actions().value(0), play);
        }
        // popup() returns immediately, so the menu cannot be freed at the end of this method. It
        // deletes itself on closing and takes the play action, its child, with it.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
};

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,80);"));
    return line;
}

// Taking no focus means that a click on one of these buttons leaves the keyboard where it was, for
// example in the page or the address field.
QToolButton* toolButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

// Builds the widgets first, then connects them, then draws the model's present state once. The
// order matters, as the refresh methods reach widgets from all the bars without checking that they
// exist.
BrowserContainerView::BrowserContainerView(WebBrowserViewModel* browser, DownloadManagerViewModel* downloads,
                                           PlayMedia onPlayMedia, std::function<void()> onOpenBrowserSettings,
                                           MediaPlayer::Config previewConfig, QWidget* parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_downloads(downloads)
    , m_onPlayMedia([play = std::move(onPlayMedia)](const QUrl& url, const std::optional<WebPlaybackContext>& context) {
        // Every road to the main player passes here (rows, the page's menu, deep-scan results,
        // the preview): only web addresses go on.
        if (play && PageAddress::isWebAddress(url))
            play(url, context);
    })
    , m_onOpenBrowserSettings(std::move(onOpenBrowserSettings))
    , m_previewConfig(previewConfig)
{
    setObjectName(QStringLiteral("browserContainerView"));

    // Tab strip.
    m_tabStrip = new QWidget(this);
    m_tabStrip->setObjectName(QStringLiteral("tabStrip"));
    m_tabStrip->setFixedHeight(32);
    m_tabChips = new QWidget;
    // rebuildTabs() fetches this layout through the widget and casts it to QHBoxLayout, so its
    // type must not change without changing the cast.
    auto* chipRow = new QHBoxLayout(m_tabChips);
    chipRow->setContentsMargins(4, 0, 0, 0);
    chipRow->setSpacing(1);
    auto* chipScroll = new HorizontalScrollStrip(m_tabStrip);
    chipScroll->setWidget(m_tabChips);
    m_newTab = toolButton(m_tabStrip, "newTab");
    m_newTab->setText(QStringLiteral("+"));
    m_helpButton = toolButton(m_tabStrip, "help");
    m_helpButton->setText(QStringLiteral("?"));
    auto* strip = new QHBoxLayout(m_tabStrip);
    strip->setContentsMargins(0, 0, 8, 0);
    strip->setSpacing(0);
    strip->addWidget(chipScroll, 1);
    strip->addWidget(m_newTab);
    strip->addWidget(m_helpButton);

    // Toolbar.
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    m_back = toolButton(toolbar, "back");
    m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_forward = toolButton(toolbar, "forward");
    m_forward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    m_stop = toolButton(toolbar, "stop");
    m_stop->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    m_reload = toolButton(toolbar, "reload");
    m_reload->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_address = new QLineEdit(toolbar);
    m_address->setObjectName(QStringLiteral("address"));
    m_address->setClearButtonEnabled(true);
    m_star = toolButton(toolbar, "star");
    m_manager = toolButton(toolbar, "favouritesManager");
    m_manager->setText(QStringLiteral("📖"));
    m_domainMenu = toolButton(toolbar, "domainMenu");
    // With InstantPopup a press opens the menu directly, which is why no clicked handler is
    // connected. The menu starts empty and is filled each time it is about to show.
    m_domainMenu->setPopupMode(QToolButton::InstantPopup);
    m_domainMenu->setMenu(new QMenu(m_domainMenu));
    m_mediaToggle = toolButton(toolbar, "mediaToggle");
    m_mediaToggle->setText(QStringLiteral("☰"));
    m_badge = new QLabel(toolbar);
    m_badge->setObjectName(QStringLiteral("countBadge"));
    m_badge->setStyleSheet(QStringLiteral("color: white; background: #ff3b30; border-radius: 8px; padding: 2px 6px; font-weight: bold; font-size: 10px;"));
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(10, 6, 10, 6);
    tools->setSpacing(6);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_back, m_forward, m_stop, m_reload})
        tools->addWidget(widget);
    tools->addWidget(m_address, 1);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_star, m_manager, m_domainMenu, m_mediaToggle, m_badge})
        tools->addWidget(widget);
    m_loadBar = new QProgressBar(this);
    m_loadBar->setObjectName(QStringLiteral("loadBar"));
    // Progress comes as a fraction and is shown in thousandths: 0.425 becomes 425.
    m_loadBar->setRange(0, 1000);
    m_loadBar->setTextVisible(false);
    m_loadBar->setFixedHeight(2);

    // Favourites bar.
    m_favouritesDivider = divider(this);
    // Any number of favourites fits: the row scrolls sideways instead of widening the window.
    m_favourites = new HorizontalScrollStrip(this);
    m_favourites->setObjectName(QStringLiteral("favouritesBar"));
    m_favouriteChips = new QWidget;
    m_favouriteChips->setObjectName(QStringLiteral("favouriteChips"));
    // Passing the widget installs the layout on it, so no pointer is kept. rebuildFavourites()
    // gets it back with layout(), sets its margins and casts it to QHBoxLayout.
    new QHBoxLayout(m_favouriteChips);
    m_favourites->setWidget(m_favouriteChips);

    // The page, its help overlay and the Quick View preview; the sidebar beside it.
    m_pagePane = new QWidget;
    m_pagePane->setMinimumSize(400, 300);
    m_pageLayers = new QStackedLayout(m_pagePane);
    // With StackAll the layers lie on top of each other instead of one replacing the next. Which
    // one the user sees is decided by setVisible() and raise() in refreshPage() and
    // refreshOverlay().
    m_pageLayers->setStackingMode(QStackedLayout::StackAll);
    auto* webView = new BrowserWebView(m_pagePane);
    // The tab is looked up when the action is triggered, so the address is paired with the tab
    // that is active at that moment. Without an active tab nothing is played.
    webView->onMediaURLDetected = [this](const QUrl& url) {
        if (BrowserTab* tab = m_browser->activeTab())
            playFromWebView(url, tab->id());
    };
    m_webView = webView;
    m_help = new QLabel(m_pagePane);
    m_help->setObjectName(QStringLiteral("helpOverlay"));
    // m_help is used as a QLabel through unchecked casts here and in retranslate(), so it has to
    // remain a label.
    static_cast<QLabel*>(m_help)->setAlignment(Qt::AlignCenter);
    static_cast<QLabel*>(m_help)->setWordWrap(true);
    m_help->setAutoFillBackground(true);
    // A tab whose renderer kept dying shows why instead of its page.
    m_failure = new QLabel(m_pagePane);
    m_failure->setObjectName(QStringLiteral("tabFailure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAutoFillBackground(true);
    m_pageLayers->addWidget(m_webView);
    m_pageLayers->addWidget(m_help);
    m_pageLayers->addWidget(m_failure);
    // Created without a parent, like the page pane; adding them to the splitter below makes it
    // their owner.
    m_sidebar = new BrowserMediaSidebar(browser);
    m_sidebar->onPlay = [this](const DetectedMediaItem& item) { playDetectedMedia(item); };
    m_sidebar->onQuickView = [this](const DetectedMediaItem& item) { openQuickView(item); };
    m_sidebar->onOpenBrowserSettings = [this] { if (m_onOpenBrowserSettings) m_onOpenBrowserSettings(); };
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_pagePane);
    split->addWidget(m_sidebar);
    // Extra width goes to the page and not to the sidebar. With collapsing turned off, dragging
    // the handle cannot squeeze either side to nothing.
    split->setStretchFactor(0, 1);
    split->setChildrenCollapsible(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_tabStrip);
    column->addWidget(divider(this));
    column->addWidget(toolbar);
    column->addWidget(m_loadBar);
    column->addWidget(m_favouritesDivider);
    column->addWidget(m_favourites);
    column->addWidget(divider(this));
    column->addWidget(split, 1);

    // Controls.
    connect(m_newTab, &QToolButton::clicked, this, [this] { m_browser->addTab(); });
    // The help label is never shown directly. The button asks the model for a blank page, and
    // refreshPage() lays the help over a tab whose address is "about:blank".
    connect(m_helpButton, &QToolButton::clicked, m_browser, &WebBrowserViewModel::openBlankPage);
    // These four buttons look up the active tab at each click instead of capturing one, so they
    // follow tab switches without being reconnected and do nothing when there is no tab.
    connect(m_back, &QToolButton::clicked, this, [this] { if (BrowserTab* tab = m_browser->activeTab()) tab->page()->triggerAction(QWebEnginePage::Back); });
    connect(m_forward, &QToolButton::clicked, this, [this] { if (BrowserTab* tab = m_browser->activeTab()) tab->page()->triggerAction(QWebEnginePage::Forward); });
    connect(m_stop, &QToolButton::clicked, this, [this] { if (BrowserTab* tab = m_browser->activeTab()) tab->page()->triggerAction(QWebEnginePage::Stop); });
    connect(m_reload, &QToolButton::clicked, this, [this] { if (BrowserTab* tab = m_browser->activeTab()) tab->page()->triggerAction(QWebEnginePage::Reload); });
    // textEdited fires for the user's typing but not for setText(), so writing the model's text
    // back into the field does not call the model again.
    connect(m_address, &QLineEdit::textEdited, m_browser, &WebBrowserViewModel::setUrlString);
    connect(m_address, &QLineEdit::returnPressed, m_browser, &WebBrowserViewModel::go);
    // One button serves both cases: a page that is already stored opens in edit mode with its
    // stored entry, while another page opens the editor for adding.
    connect(m_star, &QToolButton::clicked, this, [this] {
        const auto bookmark = m_browser->currentPageBookmark();
        presentSheet(new BookmarkEditorSheet(m_browser, bookmark ? BookmarkEditorMode::edit(*bookmark) : BookmarkEditorMode::newCurrentPage(), window()));
    });
    connect(m_manager, &QToolButton::clicked, this, [this] { presentSheet(new BookmarkManagerSheet(m_browser, window())); });
    connect(m_domainMenu->menu(), &QMenu::aboutToShow, this, &BrowserContainerView::buildDomainMenu);
    connect(m_mediaToggle, &QToolButton::clicked, this, [this] { m_browser->setIsMediaListVisible(!m_browser->isMediaListVisible()); });

    // The model.
    connect(m_browser, &WebBrowserViewModel::tabsChanged, this, &BrowserContainerView::rebuildTabs);
    // Another active tab changes the highlighted chip, the page, the toolbar and the scan results
    // together, so all four are redrawn.
    connect(m_browser, &WebBrowserViewModel::activeTabChanged, this, [this] {
        rebuildTabs();
        refreshPage();
        refreshToolbar();
        refreshDeepScanSheet();
    });
    // Comes for background tabs too, whose title and spinner show in the strip. The scan sheet
    // shows the active tab alone, so other tabs' changes do not concern it.
    connect(m_browser, &WebBrowserViewModel::tabChanged, this, [this](BrowserTab* tab) {
        rebuildTabs();
        refreshToolbar();
        refreshPage();
        if (tab == m_browser->activeTab())
            refreshDeepScanSheet();
    });
    // While the user types, the model's signal brings back the text the field already holds.
    // Setting it again would move the cursor to the end, so typing in the middle of an address
    // would break.
    connect(m_browser, &WebBrowserViewModel::urlStringChanged, this, [this] {
        if (m_address->text() != m_browser->urlString())
            m_address->setText(m_browser->urlString());
    });
    connect(m_browser, &WebBrowserViewModel::bookmarksChanged, this, [this] {
        rebuildFavourites();
        refreshToolbar();
    });
    connect(m_browser, &WebBrowserViewModel::allDetectedMediaChanged, this, &BrowserContainerView::refreshBadge);
    connect(m_browser, &WebBrowserViewModel::settingsChanged, this, [this] {
        refreshBadge();
        refreshToolbar();
    });
    connect(m_browser, &WebBrowserViewModel::mediaListVisibleChanged, this, [this] { m_sidebar->setVisible(m_browser->isMediaListVisible()); });
    // The model's flag is what opens and closes the sheet. Raising it creates a sheet unless one
    // is open, and lowering it closes the sheet. A sheet closed by the user lowers the flag
    // through finished, so the two stay in agreement whichever side acts first.
    connect(m_browser, &WebBrowserViewModel::deepScanVisibleChanged, this, [this] {
        if (m_browser->isDeepScanVisible() && !m_deepScanSheet) {
            auto* sheet = new DeepScanSheet(m_onPlayMedia, window());
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            connect(sheet, &QDialog::finished, this, [this] { m_browser->setIsDeepScanVisible(false); });
            // Stored before refreshDeepScanSheet() is called, because that method returns at once
            // while the pointer is null. The sheet is thus filled before it appears.
            m_deepScanSheet = sheet;
            refreshDeepScanSheet();
            sheet->open();
        } else if (!m_browser->isDeepScanVisible() && m_deepScanSheet) {
            m_deepScanSheet->close();
        }
    });
    // Findings that arrive, the end of a scan and another active tab all show in an open sheet.
    connect(m_browser, &WebBrowserViewModel::deepScanningChanged, this, &BrowserContainerView::refreshDeepScanSheet);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, &BrowserContainerView::retranslate);

    // The stored function captures this view, so the destructor has to replace it with an empty
    // one.
    m_browser->setFullScreenHandler([this](BrowserTab* tab, bool enter) { return setPageFullScreen(tab, enter); });

    // Signals report changes only, so the state that the model already has is drawn by hand here.
    // refreshToolbar() is missing from the list because retranslate() ends with it.
    m_address->setText(m_browser->urlString());
    m_sidebar->setVisible(m_browser->isMediaListVisible());
    rebuildTabs();
    rebuildFavourites();
    refreshPage();
    refreshBadge();
    retranslate();
}

BrowserContainerView::~BrowserContainerView()
{
    // The sheets are children of the main window, which outlives this view (a hand-over ends
    // browser mode): they go with it. The deep-scan sheet's flag goes down with it, so the next
    // browser window opens the sheet for the next scan (and other windows close theirs).
    disconnect(m_browser, nullptr, this, nullptr);
    // Both pointers become null by themselves when a sheet has been closed, hence the check. An
    // open sheet is cut off from this view first, so its finished signal cannot run a handler on a
    // half-destroyed object, and is then hidden at once while its deletion waits for the event
    // loop.
    for (QWidget* sheet : {m_sheet.data(), static_cast<QWidget*>(m_deepScanSheet.data())}) {
        if (!sheet)
            continue;
        sheet->disconnect(this);
        sheet->hide();
        sheet->deleteLater();
    }
    // The model's signals to this view are already disconnected, so lowering the flag does not run
    // the view's own handler.
    if (m_deepScanSheet)
        m_browser->setIsDeepScanVisible(false);
    m_browser->setFullScreenHandler({});
    if (m_fullScreen) {
        // Not handed back to this view: the window around it may be deleting its children, and
        // showing a page builds widgets in it. The page stays with its tab, out of full screen.
        QWebEnginePage* page = m_fullScreen->page();
        // The page pointer is read before this call, since the view has no page afterwards.
        // Detaching comes before the window is destroyed so that the page is not tied to a dying
        // view.
        m_fullScreen->view()->setPage(nullptr);
        m_fullScreen.reset();
        if (page)
            page->triggerAction(QWebEnginePage::ExitFullScreen);
    }
    // The pages belong to their tabs, not to this view.
    m_webView->setPage(nullptr);
    // Dropping the shared pointer would not be enough to end playback: a load that is still
    // waiting, or a queued download, may hold the same state.
    if (m_quickView)
        m_quickView->stop();
}

bool BrowserContainerView::isWebAddress(const QUrl& url)
{
    return PageAddress::isWebAddress(url);
}

QWidget* BrowserContainerView::fullScreenWindow() const
{
    return m_fullScreen.get();
}

// Answers the model's request to enter or leave full screen; the result says whether it was
// carried out. Leaving succeeds even when nothing is in full screen, so a repeated request does no
// harm. Entering is refused without a tab, for a tab that is not active, while another page is in
// full screen, or when the tab has no page.
bool BrowserContainerView::setPageFullScreen(BrowserTab* tab, bool enter)
{
    if (!enter) {
        if (m_fullScreen) {
            // The page moves back into the embedded view before the window holding it is
            // destroyed. refreshPage() runs after the reset because it leaves the embedded view's
            // page alone as long as a full-screen window exists.
            m_webView->setPage(m_fullScreen->page());
            m_fullScreen.reset();
            refreshPage();
        }
        return true;
    }
    // Only the page this window shows goes full screen.
    if (!tab || tab != m_browser->activeTab() || m_fullScreen || !tab->hasPage())
        return false;
    // Uses the screen that the main window is on at this moment, so on a multi-monitor desktop the
    // page fills the monitor the user is looking at it on.
    m_fullScreen = std::make_unique<PageFullScreenWindow>(tab->page(), window()->screen());
    return true;
}

QString BrowserContainerView::previewTitle(const QUrl& url)
{
    const QString name = url.fileName();
    return name.isEmpty() ? url.toString(QUrl::FullyEncoded) : name;
}

// Keeps at most one ordinary sheet open by closing the previous one first. The deep-scan sheet has
// its own pointer and is not affected. The caller hands the sheet over: it deletes itself on
// closing, which also clears m_sheet.
void BrowserContainerView::presentSheet(QWidget* sheet)
{
    if (m_sheet)
        m_sheet->close();
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* dialog = qobject_cast<QDialog*>(sheet))
        dialog->open();
    else
        sheet->show();
}

// MARK: - Drawing from the model

void BrowserContainerView::rebuildTabs()
{
    // Empties the strip completely and builds it anew. Old chips are deleted later and not on the
    // spot, because a rebuild can be set off by a click on one of them, whose signal is still
    // being handled. Hiding them keeps them from showing until then. The trailing stretch has no
    // widget, so only its layout item is deleted.
    QLayout* row = m_tabChips->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // The last remaining tab gets no close button, so the strip offers no way to end up without
    // tabs.
    const bool canClose = m_browser->tabs().size() > 1;
    for (BrowserTab* tab : m_browser->tabs()) {
        const bool active = m_browser->activeTabID() == tab->id();
        auto* chip = new QWidget;
        chip->setObjectName(QStringLiteral("tabChip"));
        chip->setProperty("active", active);
        chip->setStyleSheet(active ? QStringLiteral("#tabChip { background: rgba(128,128,128,60); border-radius: 6px; }") : QString());
        // A small spinner while the tab loads, else the globe; the title in the caption font,
        // at most 140 points wide; the close mark only when a tab can close.
        const QColor ink = palette().color(QPalette::ButtonText);
        QWidget* mark = nullptr;
        if (tab->isLoading()) {
            mark = new TabSpinner(chip);
        } else {
            auto* globe = new QLabel(chip);
            globe->setPixmap(PlayerIcons::pixmap(QStringLiteral("globe"), QSize(12, 12), ink, devicePixelRatioF()));
            mark = globe;
        }
        mark->setObjectName(QStringLiteral("loadingMark"));
        mark->setProperty("loading", tab->isLoading());
        // Lets mouse events pass through the mark to the chip beneath it.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* select = new QPushButton(chip);
        select->setObjectName(QStringLiteral("select"));
        select->setFlat(true);
        select->setFont(tabTitleFont(select->font()));
        select->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 2px; text-align: left; }"));
        select->setMaximumWidth(kTabTitleWidth);
        const QFontMetrics metrics(select->font());
        // Elides to 134 of the 140 pixels, which leaves space for the button's own padding of 2 on
        // each side. A shortened title can be read in full in the tooltip.
        select->setText(metrics.elidedText(tab->title(), Qt::ElideRight, kTabTitleWidth - 6));
        select->setToolTip(tab->title());
        select->setFocusPolicy(Qt::NoFocus);
        auto* line = new QHBoxLayout(chip);
        line->setContentsMargins(6, 2, 4, 2);
        line->setSpacing(4);
        line->addWidget(mark);
        line->addWidget(select);
        // The tab can be deleted while its chip still exists. The guarded pointer is then null and
        // the click handlers do nothing.
        QPointer<BrowserTab> target(tab);
        connect(select, &QPushButton::clicked, this, [this, target] { if (target) m_browser->selectTab(target); });
        if (canClose) {
            auto* close = new QToolButton(chip);
            close->setObjectName(QStringLiteral("close"));
            close->setIcon(PlayerIcons::icon(QStringLiteral("xmark"), ink));
            close->setIconSize(QSize(9, 9));
            close->setAutoRaise(true);
            close->setFocusPolicy(Qt::NoFocus);
            line->addWidget(close);
            connect(close, &QToolButton::clicked, this, [this, target] { if (target) m_browser->closeTab(target); });
        }
        row->addWidget(chip);
    }
    // Pushes the chips to the left. It is added on each rebuild because the loop above takes it
    // out along with the chips.
    static_cast<QHBoxLayout*>(row)->addStretch(1);
}

void BrowserContainerView::rebuildFavourites()
{
    // Emptied in the same way as the tab strip, with deletion put off for the same reason:
    // deleting a favourite from its chip's own menu leads back here while that chip's handler is
    // still running.
    QLayout* row = m_favouriteChips->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    for (const BrowserBookmark& bookmark : m_browser->bookmarks()) {
        auto* chip = new QToolButton;
        chip->setObjectName(QStringLiteral("favouriteChip"));
        chip->setText(QStringLiteral("★ ") + bookmark.title);
        chip->setAutoRaise(true);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255,204,0,31); border-radius: 10px; padding: 5px 10px; }"));
        const QUrl url = bookmark.url;
        connect(chip, &QToolButton::clicked, this, [this, url] { m_browser->navigate(url); });
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        // exec() blocks until the menu closes, so the menu can live on the stack. The requested
        // position is relative to the chip and has to be mapped to the screen. The handlers work
        // on the copy of the bookmark taken when the chip was made.
        connect(chip, &QWidget::customContextMenuRequested, this, [this, chip, bookmark](const QPoint& at) {
            QMenu menu;
            menu.addAction(tr3(QStringLiteral("Open"), QStringLiteral("열기"), QStringLiteral("開く")), this, [this, bookmark] { m_browser->navigate(bookmark.url); });
            menu.addAction(tr3(QStringLiteral("Edit"), QStringLiteral("수정"), QStringLiteral("編集")), this, [this, bookmark] {
                presentSheet(new BookmarkEditorSheet(m_browser, BookmarkEditorMode::edit(bookmark), window()));
            });
            menu.addAction(tr3(QStringLiteral("Delete"), QStringLiteral("삭제"), QStringLiteral("削除")), this, [this, bookmark] { m_browser->deleteBookmark(bookmark.id); });
            menu.exec(chip->mapToGlobal(at));
        });
        row->addWidget(chip);
    }
    static_cast<QHBoxLayout*>(row)->addStretch(1);
    // An empty bar would leave a blank band, so it is hidden together with its divider.
    const bool any = !m_browser->bookmarks().isEmpty();
    m_favourites->setVisible(any);
    m_favouritesDivider->setVisible(any);
}

void BrowserContainerView::refreshToolbar()
{
    BrowserTab* tab = m_browser->activeTab();
    m_back->setEnabled(tab && tab->canGoBack());
    m_forward->setEnabled(tab && tab->canGoForward());
    const bool loading = tab && tab->isLoading();
    // Stop and Reload sit side by side and exactly one of them is visible, so they look like one
    // button that changes its role.
    m_stop->setVisible(loading);
    m_reload->setVisible(!loading);
    m_loadBar->setVisible(loading);
    // Falls back to 0 when idle, so the next load does not begin with the previous one's length.
    // For example, a progress of 0.42 is drawn as 420 of 1000.
    m_loadBar->setValue(loading ? int(tab->estimatedProgress() * 1000) : 0);

    const bool bookmarked = m_browser->isCurrentPageBookmarked();
    m_star->setText(bookmarked ? QStringLiteral("★") : QStringLiteral("☆"));
    m_star->setStyleSheet(bookmarked ? QStringLiteral("color: #ffcc00;") : QString());
    m_star->setToolTip(bookmarked ? tr3(QStringLiteral("Edit current page bookmark"), QStringLiteral("현재 페이지 즐겨찾기 수정"),
                                        QStringLiteral("現在のページのお気に入りを編集"))
                                  : tr3(QStringLiteral("Add current page bookmark"), QStringLiteral("현재 페이지 즐겨찾기 추가"),
                                        QStringLiteral("現在のページをお気に入りに追加")));

    // Without a tab or an address there is no host to look up, and the shield gets its plain look
    // with a general tooltip. Otherwise the host's rule selects symbol, colour and tooltip.
    const auto domain = WebBrowserViewModel::normalizedHost(tab ? tab->currentURL() : std::nullopt);
    if (!domain) {
        m_domainMenu->setText(QStringLiteral("🛡"));
        m_domainMenu->setStyleSheet(QString());
        m_domainMenu->setToolTip(tr3(QStringLiteral("Domain Allow/Block Management"), QStringLiteral("도메인 허용/차단 관리"),
                                     QStringLiteral("ドメイン許可/ブロック管理")));
    } else {
        // There is no default case, so a compiler that warns about unhandled enum values will
        // point here when a status is added.
        switch (m_browser->domainStatus(*domain)) {
        case DomainRules::Status::allowed:
            m_domainMenu->setText(QStringLiteral("✔🛡"));
            m_domainMenu->setStyleSheet(QStringLiteral("color: #28a745;"));
            m_domainMenu->setToolTip(LocalizedText::domainAllowed(*domain));
            break;
        case DomainRules::Status::blocked:
            m_domainMenu->setText(QStringLiteral("✖🛡"));
            m_domainMenu->setStyleSheet(QStringLiteral("color: #ff3b30;"));
            m_domainMenu->setToolTip(LocalizedText::domainBlocked(*domain));
            break;
        case DomainRules::Status::neutral:
            m_domainMenu->setText(QStringLiteral("🛡"));
            m_domainMenu->setStyleSheet(QString());
            m_domainMenu->setToolTip(LocalizedText::allowBlockManagement(*domain));
            break;
        }
    }
}

void BrowserContainerView::buildDomainMenu()
{
    QMenu* menu = m_domainMenu->menu();
    // Runs before each display, so last time's entries have to go first or they would pile up.
    menu->clear();
    BrowserTab* tab = m_browser->activeTab();
    const auto domain = WebBrowserViewModel::normalizedHost(tab ? tab->currentURL() : std::nullopt);
    // The page may navigate while the menu is open. The allow, block and remove entries therefore
    // ask for the host again when clicked, and do nothing if there is none by then.
    const auto current = [this]() -> std::optional<QString> {
        BrowserTab* now = m_browser->activeTab();
        return WebBrowserViewModel::normalizedHost(now ? now->currentURL() : std::nullopt);
    };
    if (domain) {
        menu->addAction(tr3(QStringLiteral("Allow Current Domain"), QStringLiteral("현재 도메인 허용"), QStringLiteral("現在のドメインを許可")), this,
                        [this, current] { if (const auto d = current()) m_browser->allowDomain(*d); });
        menu->addAction(tr3(QStringLiteral("Block Current Domain"), QStringLiteral("현재 도메인 차단"), QStringLiteral("現在のドメインをブロック")), this,
                        [this, current] { if (const auto d = current()) m_browser->blockDomain(*d); });
        menu->addAction(tr3(QStringLiteral("Remove Current Domain Rule"), QStringLiteral("현재 도메인 규칙 해제"), QStringLiteral("現在のドメインルールを解除")), this,
                        [this, current] {
                            if (const auto d = current()) {
                                // The host is removed from both lists, so the entry works without
                                // first finding out which of them holds it.
                                m_browser->removeAllowedDomain(*d);
                                m_browser->removeBlockedDomain(*d);
                            }
                        });
        menu->addSeparator();
        // Unlike the entries above, this one keeps the host from when the menu opened, as the
        // starting value for the editor.
        const QString captured = *domain;
        menu->addAction(tr3(QStringLiteral("Register Current Domain"), QStringLiteral("현재 도메인 직접 등록"), QStringLiteral("現在のドメインを直接登録")), this,
                        [this, captured] { presentSheet(new DomainRuleEditorSheet(m_browser, DomainRuleEditorMode::newRule(captured), window())); });
    }
    // Added outside the condition, so the lists can be managed even when no page is open.
    menu->addAction(tr3(QStringLiteral("Manage Allow/Block List"), QStringLiteral("허용/차단 목록 관리"), QStringLiteral("許可/ブロックリスト管理")), this,
                    [this] { presentSheet(new DomainRuleManagerSheet(m_browser, window())); });
}

void BrowserContainerView::refreshPage()
{
    BrowserTab* tab = m_browser->activeTab();
    // Another tab than the one in full screen is shown: that one leaves it.
    if (m_fullScreen && (!tab || m_fullScreen->page() != tab->page())) {
        // The pointer is taken first, since the window is gone two lines later. The page is moved
        // to the embedded view, the window is destroyed, and only then is the page told to leave
        // full screen. If that request comes back through setPageFullScreen(), it finds no window
        // and simply succeeds.
        QWebEnginePage* left = m_fullScreen->page();
        m_webView->setPage(left);
        m_fullScreen.reset();
        left->triggerAction(QWebEnginePage::ExitFullScreen);
    }
    // Skipped while the page is in full screen, because a page has one view at a time and this
    // call would pull it out of the full-screen window. Also skipped when the page is already the
    // one shown.
    if (tab && !m_fullScreen && m_webView->page() != tab->page())
        m_webView->setPage(tab->page());
    const QString failure = tab ? tab->failure() : QString();
    m_failure->setText(failure);
    m_failure->setVisible(!failure.isEmpty());
    if (!failure.isEmpty())
        m_failure->raise();
    // The help page over a tab with no address or exactly "about:blank".
    const bool help = !tab || !tab->currentURL() || tab->currentURL()->toString() == QLatin1String("about:blank");
    // The calls to raise() set the stacking order: failure text first, help above it, and the
    // Quick View overlay last through refreshOverlay(). If several are visible, the later one
    // covers the earlier.
    m_help->setVisible(help);
    m_webView->setVisible(tab != nullptr);
    if (help)
        m_help->raise();
    refreshOverlay();
}

void BrowserContainerView::refreshDeepScanSheet()
{
    if (!m_deepScanSheet)
        return;
    BrowserTab* tab = m_browser->activeTab();
    // Without an active tab the list is empty, which clears findings left over from the tab
    // before.
    const QList<DeepScanItem> results = tab ? tab->deepScanResults() : QList<DeepScanItem>();
    // A tab's other changes (title, progress) arrive through the same signal: only a real
    // change of what the sheet shows rebuilds it.
    if (m_deepScanSheet->results() == results && m_deepScanSheet->isScanning() == m_browser->isDeepScanning())
        return;
    m_deepScanSheet->setResults(results, m_browser->isDeepScanning());
}

void BrowserContainerView::refreshBadge()
{
    const qsizetype visible = m_browser->visibleDetectedMedia().size();
    m_badge->setText(QString::number(visible));
    m_badge->setVisible(visible > 0);
}

void BrowserContainerView::refreshOverlay()
{
    // Needs both the flag and a state object. After openQuickView() the state exists but the flag
    // is still down on a first preview, so no overlay appears until loadQuickView() raises it.
    const bool show = m_isQuickViewVisible && m_quickView;
    // The overlay is built around one state object and remembers that object's address in a
    // property. A different address means that another preview has been opened, and the overlay is
    // made afresh for it.
    if (show && (!m_overlay || m_overlay->property("state").value<void*>() != m_quickView.get())) {
        delete m_overlay;
        m_overlay = new QuickViewPlayerOverlay(m_quickView.get(), [this] { closeQuickView(); }, [this] { downloadQuickViewMedia(); },
                                               [this] { playQuickViewInMainPlayer(); }, m_pagePane);
        m_overlay->setProperty("state", QVariant::fromValue<void*>(m_quickView.get()));
        m_pageLayers->addWidget(m_overlay);
    }
    if (!show && m_overlay) {
        // Closing is usually asked for by the overlay's own callback, so it may not be deleted
        // while that call is running. The member is cleared right away, and the next preview gets
        // a new overlay.
        m_overlay->hide();
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
    if (m_overlay) {
        m_overlay->show();
        m_overlay->raise();
    }
}

void BrowserContainerView::retranslate()
{
    m_newTab->setToolTip(tr3(QStringLiteral("New Tab"), QStringLiteral("새 탭"), QStringLiteral("新しいタブ")));
    m_helpButton->setToolTip(tr3(QStringLiteral("Help"), QStringLiteral("도움말"), QStringLiteral("ヘルプ")));
    m_back->setToolTip(tr3(QStringLiteral("Back"), QStringLiteral("뒤로"), QStringLiteral("戻る")));
    m_forward->setToolTip(tr3(QStringLiteral("Forward"), QStringLiteral("앞으로"), QStringLiteral("進む")));
    m_stop->setToolTip(tr3(QStringLiteral("Stop"), QStringLiteral("중지"), QStringLiteral("停止")));
    m_reload->setToolTip(tr3(QStringLiteral("Reload"), QStringLiteral("새로고침"), QStringLiteral("再読み込み")));
    m_address->setPlaceholderText(tr3(QStringLiteral("Enter URL or search"), QStringLiteral("URL 또는 검색어 입력"), QStringLiteral("URLまたは検索語を入力")));
    m_manager->setToolTip(tr3(QStringLiteral("Manage Favorites"), QStringLiteral("즐겨찾기 관리"), QStringLiteral("お気に入り管理")));
    m_mediaToggle->setToolTip(tr3(QStringLiteral("Detected Media List"), QStringLiteral("감지된 미디어 목록"), QStringLiteral("検出されたメディアリスト")));
    // The heading tags make the label show this as rich text; translations put between them must
    // be valid in HTML.
    static_cast<QLabel*>(m_help)->setText(
        QStringLiteral("<h2>") + tr3(QStringLiteral("Find videos on the web"), QStringLiteral("웹에서 동영상 찾기"), QStringLiteral("Webで動画を探す"))
        + QStringLiteral("</h2><p>")
        + tr3(QStringLiteral("Enter an address or a search above. Streams that the pages play appear in the list on the right; play them, preview them or download them from there."),
              QStringLiteral("위에 주소나 검색어를 입력하세요. 페이지가 재생하는 스트림이 오른쪽 목록에 나타나며, 그곳에서 재생, 미리보기, 다운로드할 수 있습니다."),
              QStringLiteral("上にアドレスか検索語を入力してください。ページが再生するストリームは右のリストに表示され、そこから再生・プレビュー・ダウンロードできます。"))
        + QStringLiteral("</p>"));
    // The star's and the shield's tooltips depend on the current page, so they are translated
    // there and not in this method.
    refreshToolbar();
}

// MARK: - Media actions

void BrowserContainerView::playDetectedMedia(const DetectedMediaItem& item)
{
    playWithPageContext(item.url, item.tabID, item.foreignFrameURL);
}

void BrowserContainerView::playFromWebView(const QUrl& url, const QUuid& tabID)
{
    // The third argument is left at its default, as the page's menu supplies no frame address,
    // only the media address and the tab.
    playWithPageContext(url, tabID);
}

// Takes its arguments by value because the coroutine outlives the call: after the wait, references
// to the caller's objects could point to nothing.
QCoro::Task<> BrowserContainerView::playWithPageContext(QUrl url, std::optional<QUuid> tabID,
                                                         std::optional<QString> foreignFrameURL)
{
    // A page names any address it likes: only web addresses reach the player.
    if (!isWebAddress(url))
        co_return;
    QPointer<WebBrowserViewModel> browser(m_browser);
    // Copied: the window may be gone when the context arrives.
    const PlayMedia play = m_onPlayMedia;
    // Everything needed after this point is held in locals. Once the coroutine resumes, this view
    // may have been destroyed, so no member may be read below.
    const std::optional<WebPlaybackContext> context = co_await m_browser->playbackContext(url, tabID, std::move(foreignFrameURL));
    if (!browser || !play)
        co_return;
    play(url, context);
}

void BrowserContainerView::openQuickView(const DetectedMediaItem& item)
{
    if (!isWebAddress(item.url))
        return;
    // Stopped explicitly, because an earlier load that is still waiting may keep the old state
    // alive after it is replaced here.
    if (m_quickView)
        m_quickView->stop();
    // The new state is allocated before the old one is released, so their addresses differ and
    // refreshOverlay() recognises the switch.
    m_quickView = std::make_shared<QuickViewPlayerState>(m_previewConfig);
    refreshOverlay();
    // The returned task is not awaited. A QCoro task starts at once and carries on after its
    // handle is dropped.
    loadQuickView(item, m_quickView);
}

// Holding the state by shared pointer keeps it alive during the wait, even if the preview has been
// closed or replaced in the meantime.
QCoro::Task<> BrowserContainerView::loadQuickView(DetectedMediaItem item, std::shared_ptr<QuickViewPlayerState> state)
{
    // Tells after the wait whether the view still exists; the lines below use its members and must
    // not run otherwise.
    QPointer<BrowserContainerView> self(this);
    const std::optional<WebPlaybackContext> context = co_await m_browser->playbackContext(item);
    if (!self)
        co_return;
    // This task's own preview, whatever the window holds by now.
    state->load(item.url, previewTitle(item.url), context);
    // Raised only now, so that the overlay first appears when its state has been given something
    // to load.
    m_isQuickViewVisible = true;
    refreshOverlay();
}

// Stops the state before letting go of it, since others may share it. With the flag down and the
// pointer empty, refreshOverlay() then removes the overlay.
void BrowserContainerView::closeQuickView()
{
    m_isQuickViewVisible = false;
    if (m_quickView)
        m_quickView->stop();
    m_quickView.reset();
    refreshOverlay();
}

void BrowserContainerView::downloadQuickViewMedia()
{
    if (!m_quickView || !m_quickView->mediaURL() || !isWebAddress(*m_quickView->mediaURL()))
        return;
    // The address is fixed at the moment of the click. The shared pointer in the next line keeps
    // the state readable for the queued task, even if the preview is closed before it runs.
    const QUrl url = *m_quickView->mediaURL();
    std::shared_ptr<QuickViewPlayerState> state = m_quickView;
    QPointer<DownloadManagerViewModel> downloads(m_downloads);
    // The title and context are read when the task runs.
    QTimer::singleShot(0, m_downloads, [downloads, url, state] {
        if (downloads)
            downloads->addDownload(url, state->mediaTitle(), state->playbackContext());
    });
}

void BrowserContainerView::playQuickViewInMainPlayer()
{
    if (!m_quickView || !m_quickView->mediaURL())
        return;
    // Address and context are copied before closeQuickView(), which gives up the state they come
    // from. Closing first also stops the preview before the main player is asked to start the same
    // media.
    const QUrl url = *m_quickView->mediaURL();
    const std::optional<WebPlaybackContext> context = m_quickView->playbackContext();
    closeQuickView();
    if (m_onPlayMedia)
        m_onPlayMedia(url, context);
}
