#pragma once

#include "browser/BrowserValueTypes.h"
#include "core/WebPlaybackContext.h"
#include "platform/MediaPlayer.h"
#include "ui/browser/BrowserEditorModes.h"
#include "ui/browser/DeepScanSheet.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class BrowserMediaSidebar;
class BrowserTab;
class PageFullScreenWindow;
class DownloadManagerViewModel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QuickViewPlayerOverlay;
class QuickViewPlayerState;
class QWebEngineView;
class WebBrowserViewModel;

// The browser window shown in a main window's browser mode: the tab strip, the toolbar (back,
// forward, stop or reload, the address field, the favourite star, the favourites manager, the
// domain-rule menu, the detected-media toggle with its count), the 2-point load bar, the
// favourites bar, the page with its help overlay and the Quick View preview, and the
// detected-media sidebar. Everything it shows is read from the browser model; it keeps only its
// sheets and the preview.
//
// A detected stream leaves it in one of four ways, each with the playback context of the tab
// that found it: played in the main player (`onPlayMedia`), previewed in Quick View, downloaded
// from the preview, or moved from the preview into the main player. Only http and https
// addresses from a page ever reach the players.
class BrowserContainerView : public QWidget {
    Q_OBJECT
public:
    using PlayMedia = std::function<void(const QUrl& url, const std::optional<WebPlaybackContext>& context)>;

    BrowserContainerView(WebBrowserViewModel* browser, DownloadManagerViewModel* downloads, PlayMedia onPlayMedia,
                         std::function<void()> onOpenBrowserSettings, MediaPlayer::Config previewConfig = {},
                         QWidget* parent = nullptr);
    ~BrowserContainerView() override;

    // Media actions.
    void playDetectedMedia(const DetectedMediaItem& item);
    void playFromWebView(const QUrl& url, const QUuid& tabID);
    void openQuickView(const DetectedMediaItem& item);
    void closeQuickView();
    void downloadQuickViewMedia();
    void playQuickViewInMainPlayer();

    // Reading the window (tests and the screenshot tool).
    BrowserMediaSidebar* sidebar() const { return m_sidebar; }
    QLabel* countBadge() const { return m_badge; }
    QWidget* helpOverlay() const { return m_help; }
    QLineEdit* addressField() const { return m_address; }
    QToolButton* starButton() const { return m_star; }
    QToolButton* domainMenuButton() const { return m_domainMenu; }
    QWidget* tabStrip() const { return m_tabStrip; }
    // The favourites bar: a row that scrolls sideways, holding one chip per favourite.
    QScrollArea* favouritesBar() const { return m_favourites; }
    QProgressBar* loadBar() const { return m_loadBar; }
    QuickViewPlayerState* quickViewState() const { return m_quickView.get(); }
    bool isQuickViewVisible() const { return m_isQuickViewVisible; }
    QuickViewPlayerOverlay* quickViewOverlay() const { return m_overlay; }
    QWidget* openSheet() const { return m_sheet; }
    DeepScanSheet* deepScanSheet() const { return m_deepScanSheet; }
    QWebEngineView* webView() const { return m_webView; }
    // The window of a page in element full screen; null when none is.
    QWidget* fullScreenWindow() const;
    QLabel* failureLabel() const { return m_failure; }

    static QString previewTitle(const QUrl& url);
    static bool isWebAddress(const QUrl& url);

private:
    QCoro::Task<> playWithPageContext(QUrl url, std::optional<QUuid> tabID,
                                      std::optional<QString> foreignFrameURL = std::nullopt);
    QCoro::Task<> loadQuickView(DetectedMediaItem item, std::shared_ptr<QuickViewPlayerState> state);
    void rebuildTabs();
    void rebuildFavourites();
    void refreshToolbar();
    void refreshPage();
    void refreshBadge();
    void refreshDeepScanSheet();
    void refreshOverlay();
    void buildDomainMenu();
    void presentSheet(QWidget* sheet);
    void retranslate();
    bool setPageFullScreen(BrowserTab* tab, bool enter);

    WebBrowserViewModel* m_browser;
    DownloadManagerViewModel* m_downloads;
    PlayMedia m_onPlayMedia;
    std::function<void()> m_onOpenBrowserSettings;
    MediaPlayer::Config m_previewConfig;

    QWidget* m_tabStrip = nullptr;
    QWidget* m_tabChips = nullptr;
    QToolButton* m_newTab = nullptr;
    QToolButton* m_helpButton = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_reload = nullptr;
    QLineEdit* m_address = nullptr;
    QToolButton* m_star = nullptr;
    QToolButton* m_manager = nullptr;
    QToolButton* m_domainMenu = nullptr;
    QToolButton* m_mediaToggle = nullptr;
    QLabel* m_badge = nullptr;
    QProgressBar* m_loadBar = nullptr;
    QWidget* m_favouritesDivider = nullptr;
    QScrollArea* m_favourites = nullptr;
    QWidget* m_favouriteChips = nullptr;
    QWidget* m_pagePane = nullptr;
    QStackedLayout* m_pageLayers = nullptr;
    QWebEngineView* m_webView = nullptr;
    QWidget* m_help = nullptr;
    QLabel* m_failure = nullptr;
    std::unique_ptr<PageFullScreenWindow> m_fullScreen;
    BrowserMediaSidebar* m_sidebar = nullptr;
    QuickViewPlayerOverlay* m_overlay = nullptr;
    std::shared_ptr<QuickViewPlayerState> m_quickView;
    bool m_isQuickViewVisible = false;
    QPointer<QWidget> m_sheet;
    QPointer<DeepScanSheet> m_deepScanSheet;
};
