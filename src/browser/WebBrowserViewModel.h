#pragma once

#include "browser/BrowserTab.h"
#include "browser/BrowserValueTypes.h"
#include "core/WebPlaybackContext.h"

#include <QJsonValue>
#include "browser/DomainRules.h"
#include "browser/MediaDetector.h"
#include "browser/RendererCrashPolicy.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PlaybackContextSource;
class QTimer;
class ScriptMessageBridge;
class QWebEnginePage;
class WebPage;

// The one model of the embedded browser: the tabs and the active one, the address field, the
// browser settings, the detected media lists, and what happens as pages load.
//
// Tabs are pages on one persistent profile (Qt WebEngine); the browser window shows the
// active tab's page in a view of its own. The first tab exists from construction, its page from
// its first use (shown, loaded, scanned): the engine starts with the first page, so a run that
// never opens the browser never starts it. The model is every page's navigation and window
// delegate:
// - each navigation is watched for 30 s (injectable for tests); a page still loading then is
//   stopped, a finish or failure ends the watch, a new start replaces it;
// - a finished page in the active tab writes its address into the address field; a popup tab
//   that finishes on a blocked host closes itself when that setting is on;
// - a window a page opens becomes a new active tab with an empty address field; whether a
//   page may open one without a user action follows the popup setting, re-applied to every
//   tab when it changes;
// - a page whose renderer died is reloaded, at most 3 times within 60 s per tab; past that the
//   tab shows its failure (`BrowserTab::failure`);
// - element full screen is granted by the window that shows the page (`setFullScreenHandler`)
//   and refused when none does;
// - certificate errors are refused (Qt's default is kept: no error is ever accepted).
// The six settings are read from the preferences once, at construction, and written through
// on every assignment. Detection and acceptance (`MediaDetector`) and the playback context with
// the cookie copy (`PlaybackContextSource`) are helpers the model owns; its members of those
// names forward to them. Main thread only.
class WebBrowserViewModel : public QObject {
    Q_OBJECT
public:
    static inline const QSet<QString> defaultMediaExtensions{QStringLiteral("m3u"), QStringLiteral("m3u8")};
    static inline const QSet<QString> defaultEnabledOptionalExtensions{QStringLiteral("mp4")};
    // The web-search site: its home page and the search address the query is appended to.
    static inline const QString searchHomeURL = QStringLiteral("https://www.google.com/");
    static inline const QString searchURLPrefix = QStringLiteral("https://www.google.com/search?q=");

    explicit WebBrowserViewModel(QObject* parent = nullptr);
    ~WebBrowserViewModel() override;

    // Tabs
    const QList<BrowserTab*>& tabs() const { return m_tabs; }
    std::optional<QUuid> activeTabID() const { return m_activeTabID; }
    BrowserTab* activeTab() const;
    BrowserTab* tab(const QUuid& id) const;
    BrowserTab* addTab(const std::optional<QUrl>& url = std::nullopt);
    void selectTab(BrowserTab* tab);
    void closeTab(BrowserTab* tab);

    // The address field.
    QString urlString() const { return m_urlString; }
    void setUrlString(const QString& text);
    // Loads the address field's text in the active tab: an address, a host, or a web search.
    void go();
    void navigate(const QUrl& url);
    void openBlankPage();
    // The address `go()` loads for `text`; none when it loads nothing.
    static std::optional<QUrl> addressFor(const QString& text);

    // The detected-media sidebar.
    bool isMediaListVisible() const { return m_isMediaListVisible; }
    void setIsMediaListVisible(bool visible);
    const QList<DetectedMediaItem>& allDetectedMedia() const { return m_detector->allDetectedMedia(); }
    void setAllDetectedMedia(const QList<DetectedMediaItem>& items);
    void removeDetectedMedia(const QUuid& tabID);

    // Settings (each assignment is stored at once, also when the value is the same).
    QSet<QString> enabledOptionalExtensions() const { return m_enabledOptionalExtensions; }
    void setEnabledOptionalExtensions(const QSet<QString>& extensions);
    bool isPopupBlockEnabled() const { return m_isPopupBlockEnabled; }
    void setIsPopupBlockEnabled(bool enabled);
    bool clearDetectedMediaOnTabClose() const { return m_clearDetectedMediaOnTabClose; }
    void setClearDetectedMediaOnTabClose(bool enabled);
    QStringList allowedDomains() const { return m_allowedDomains; }
    void setAllowedDomains(const QStringList& domains);
    QStringList blockedDomains() const { return m_blockedDomains; }
    void setBlockedDomains(const QStringList& domains);
    bool autoCloseBlockedPopupTabs() const { return m_autoCloseBlockedPopupTabs; }
    void setAutoCloseBlockedPopupTabs(bool enabled);

    // Host and domain rules.
    static std::optional<QString> normalizedHost(const std::optional<QUrl>& url);
    static std::optional<QString> normalizeDomain(const QString& text);
    static QStringList normalizeDomainList(const QStringList& domains);
    static bool domainMatches(const QString& host, const QStringList& domains);

    // Media detection. Every tab's page runs the two detection scripts in all its frames; their
    // "videoDetector" messages arrive here through the script bridge, one task each: a
    // candidate is accepted by its extension, URL text or media type (the social-video
    // exception first), a rejected "text/plain" one is sniffed for a playlist (once per URL
    // and run), and an accepted one is recorded once per media key in its tab and, the first
    // one of a key, in `allDetectedMedia`. Detection ignores the domain rules.
    // Limits, because any page can post anything at any rate: the bridge drops a message over
    // 64 KiB unread, only http, https (and blob:, recorded but never listed) candidates are
    // kept, a tab keeps at most `BrowserTab::maxDetectedMedia` items, duplicates are found in
    // key sets, the list signals come at most once per event-loop turn, and a tab runs at most
    // `SniffSlots::maxRunning` sniffs at once (the others wait their turn). The bridge admits
    // at most `ScriptMessageBridge::messagesPerSecond` messages a second per document (in
    // bursts of `messageBurst`), a candidate address over 8 KiB is dropped unparsed, a page
    // load sends at most `MediaDetector::sniffBudget` sniffs, and the sniff answers kept are
    // the `MediaDetector::maxSniffResults` used last. A message of a frame of another site
    // than the page's makes that frame's requests (`DetectedMediaItem::foreignFrameURL`).
    static inline const QString videoDetectorHandlerName = MediaDetector::handlerName;
    static inline const QString bootstrapScriptName = MediaDetector::bootstrapScriptName;
    static inline const QString endScriptName = MediaDetector::endScriptName;
    // The handler: the exact name, and a non-empty dictionary of texts holding "src";
    // anything else is dropped.
    void handleScriptMessage(BrowserTab* tab, const QString& name, const QJsonValue& body);
    // `foreignFrameURL`: see `DetectedMediaItem::foreignFrameURL`.
    QCoro::Task<> handleDetectedMedia(BrowserTab* tab, QString src, QString type, QString source,
                                      std::optional<QString> poster, std::optional<QString> foreignFrameURL = std::nullopt);
    // `tab` may be gone (closed while its candidate was sniffed): then only the global list.
    void recordDetectedMedia(const QUrl& url, const QString& type, DetectedMediaItem::DetectionSource source,
                             BrowserTab* tab, const std::optional<QString>& poster, const QUuid& tabID,
                             const std::optional<QString>& foreignFrameURL = std::nullopt);
    static QString mediaKey(const QUrl& url);
    void clearDetectedMedia();
    // The script bridge of this model's pages (tests read its message prefix).
    const ScriptMessageBridge& scriptBridge() const { return m_detector->bridge(); }

    // Candidate acceptance and playlist sniffing.
    static inline const QStringList directVideoExtensions{QStringLiteral("mp4"), QStringLiteral("m4v"),
                                                          QStringLiteral("mov"), QStringLiteral("webm")};
    static inline const QString threadsDomain = QStringLiteral("threads.com");
    static inline const QStringList threadsMediaDomains{QStringLiteral("cdninstagram.com"), QStringLiteral("fbcdn.net")};
    QSet<QString> allowedMediaExtensions() const;
    // The social-video exception, then `matchesEnabledMediaFilters`.
    bool acceptsMediaCandidate(const QUrl& url, const QString& type, DetectedMediaItem::DetectionSource source,
                               const std::optional<QUrl>& pageURL) const;
    static bool isSocialVideoCandidate(const QUrl& url, const QString& type, DetectedMediaItem::DetectionSource source,
                                       const std::optional<QUrl>& pageURL);
    static bool isSocialVideoHost(const std::optional<QString>& host);
    static bool isDirectVideoURL(const QUrl& url);
    static bool urlTextMentionsExtension(const QString& extension, const QString& lowercasedURLText);
    static bool shouldSniffPlaylist(const QUrl& url, const QString& type);
    // The last path segment's extension (without the dot), as written.
    static QString pathExtension(const QUrl& url);
    QCoro::Task<bool> sniffPlaylistIfNeeded(QUrl url, QString type, QUuid tabID,
                                            std::optional<QString> foreignFrameURL = std::nullopt);
    QCoro::Task<bool> sniffPlaylist(QUrl url, std::optional<WebPlaybackContext> context);
    const QHash<QString, bool>& playlistSniffResults() const { return m_detector->playlistSniffResults(); }

    // The playback context of a tab (none: the active tab) for a media URL: the cookies of the
    // shared store that apply to it, the page's user agent and the page's address. None when
    // the tab does not exist or there is nothing to carry. With `foreignFrameURL` the request is
    // that frame's of another site: only SameSite=None cookies, the frame's address (when it has
    // one) as Referer and Origin.
    QCoro::Task<std::optional<WebPlaybackContext>> playbackContext(QUrl mediaURL, std::optional<QUuid> tabID = std::nullopt,
                                                                   std::optional<QString> foreignFrameURL = std::nullopt);
    // The context of a found item's requests (play, preview, download): its tab's, or its
    // frame's when that is another site's.
    QCoro::Task<std::optional<WebPlaybackContext>> playbackContext(const DetectedMediaItem& item);
    // Every cookie of the shared store: those stored in earlier runs (read from the engine's
    // cookie file, with their SameSite), then those reported in this run; none before the first
    // page (the store is opened with it).
    HttpCookieList allCookies() const;
    // "navigator.userAgent" of the page (evaluated apart from the page's own scripts, which
    // could change what it reads); none when it gives no text.
    static QCoro::Task<std::optional<QString>> readUserAgent(QWebEnginePage* page);
    // Favourites, sorted by title and stored under "browser_bookmarks" after every change.
    const QList<BrowserBookmark>& bookmarks() const { return m_bookmarks; }
    // False, with nothing changed, when the address gives no URL with a host. An address that is
    // already a favourite renames that favourite.
    bool addBookmark(const QString& title, const QString& urlString);
    bool updateBookmark(const QUuid& id, const QString& title, const QString& urlString);
    void deleteBookmark(const QUuid& id);
    // The first favourite whose address is the active tab's current one.
    std::optional<BrowserBookmark> currentPageBookmark() const;
    bool isCurrentPageBookmarked() const { return currentPageBookmark().has_value(); }

    // Domain rules: blocked wins over allowed; a non-empty allow list admits only its hosts.
    using DomainSummary = DomainRules::DomainSummary;
    DomainRules::Status domainStatus(const QString& host) const;
    void allowDomain(const QString& text);
    void blockDomain(const QString& text);
    void removeAllowedDomain(const QString& entry);
    void removeBlockedDomain(const QString& entry);
    bool renameAllowedDomain(const QString& from, const QString& to);
    bool renameBlockedDomain(const QString& from, const QString& to);
    bool matchesEnabledMediaFilters(const QUrl& url, const QString& type) const;
    // Computed at every read.
    QList<DetectedMediaItem> visibleDetectedMedia() const;
    QList<DomainSummary> domainSummaries() const;

    // Deep scan of the active tab's page; its findings land in the tab's `deepScanResults` and
    // the sheet opens when the scan ends, whatever its outcome. A scan that never answers ends
    // after the scan time-out (20 s; tests shorten it).
    bool isDeepScanVisible() const { return m_isDeepScanVisible; }
    void setIsDeepScanVisible(bool visible);
    bool isDeepScanning() const { return m_isDeepScanning; }
    void runDeepScan();
    void setDeepScanTimeout(std::chrono::milliseconds timeout) { m_deepScanTimeout = timeout; }

    // Element full screen of a tab's page: the handler enters (true) or leaves (false) it and
    // answers whether it did; without one every request to enter is refused.
    using FullScreenHandler = std::function<bool(BrowserTab* tab, bool enter)>;
    void setFullScreenHandler(FullScreenHandler handler) { m_fullScreenHandler = std::move(handler); }

    // The navigation watch's length (30 s; tests shorten it).
    void setNavigationTimeout(std::chrono::milliseconds timeout) { m_navigationTimeout = timeout; }
    // Whether a watch is pending for `page`.
    bool isWatchingNavigation(QWebEnginePage* page) const;

signals:
    void tabsChanged();
    void activeTabChanged();
    void urlStringChanged();
    void mediaListVisibleChanged();
    void allDetectedMediaChanged();
    void settingsChanged();
    void bookmarksChanged();
    void deepScanVisibleChanged();
    void deepScanningChanged();
    // A tab's own fields changed.
    void tabChanged(BrowserTab* tab);
    void playlistSniffResultsChanged();

private:
    BrowserTab* makeTab();
    // The shared profile and the copy of its cookies, made with the first page.
    void startEngine();
    void attachTab(BrowserTab* tab);
    // The model's handlers on the tab's page (made by then).
    void attachPage(BrowserTab* tab);
    void applyTabSettings(QWebEnginePage* page) const;
    void applyPopupPolicyToAllTabs();
    void load(BrowserTab* tab, const QUrl& url);
    QWebEnginePage* createPopup();
    void adoptPopupTab(BrowserTab* tab);
    void startNavigationTimeout(QWebEnginePage* page);
    void cancelNavigationTimeout(QWebEnginePage* page);
    void handleNavigationFinished(QWebEnginePage* page);
    void setActiveTabID(const std::optional<QUuid>& id);
    QSet<QString> loadEnabledOptionalExtensions() const;
    QString defaultBookmarkTitle(const QUrl& url) const;
    void sortAndSaveBookmarks();
    void moveDomain(const QString& text, bool toAllowed);
    bool renameDomain(const QString& from, const QString& to, bool inAllowed);
    QCoro::Task<> finishDeepScan(quint64 scan, QVariant result, QPointer<QWebEnginePage> page);
    void setDeepScanning(bool scanning);

    QList<BrowserTab*> m_tabs;
    std::optional<QUuid> m_activeTabID;
    QString m_urlString;
    bool m_isMediaListVisible = true;
    // Detection and acceptance, from the page scripts' messages to the recorded items.
    MediaDetector* m_detector = nullptr;
    // The playback context of a tab's page, with the copy of the profile's cookies.
    PlaybackContextSource* m_playbackContexts = nullptr;
    QHash<QUuid, RendererCrashPolicy> m_crashPolicies;
    FullScreenHandler m_fullScreenHandler;
    QSet<QString> m_enabledOptionalExtensions;
    bool m_isPopupBlockEnabled = true;
    bool m_clearDetectedMediaOnTabClose = false;
    QStringList m_allowedDomains;
    QStringList m_blockedDomains;
    bool m_autoCloseBlockedPopupTabs = false;
    QHash<QWebEnginePage*, QPointer<QTimer>> m_navigationTimeouts;
    std::chrono::milliseconds m_navigationTimeout{30000};
    QList<BrowserBookmark> m_bookmarks;
    bool m_isDeepScanVisible = false;
    bool m_isDeepScanning = false;
    quint64 m_lastDeepScan = 0;
    // The latest scan whose findings a tab took (an earlier one read later never replaces them).
    quint64 m_lastAppliedDeepScan = 0;
    QSet<quint64> m_pendingDeepScans;
    std::chrono::milliseconds m_deepScanTimeout{20000};
};
