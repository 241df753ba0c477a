#pragma once

#include "browser/BrowserTab.h"
#include "browser/BrowserValueTypes.h"
#include "browser/DomainRules.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <optional>

class QTimer;
class QWebEnginePage;
class WebPage;

// The one model of the embedded browser: the tabs and the active one, the address field, the
// browser settings, the detected media lists, and what happens as pages load.
//
// Tabs are pages on one persistent profile (Qt WebEngine); the browser window shows the
// active tab's page in a view of its own. The model is every page's navigation and window
// delegate:
// - each navigation is watched for 30 s (injectable for tests); a page still loading then is
//   stopped, a finish or failure ends the watch, a new start replaces it;
// - a finished page in the active tab writes its address into the address field; a popup tab
//   that finishes on a blocked host closes itself when that setting is on;
// - a window a page opens becomes a new active tab with an empty address field; whether a
//   page may open one without a user action follows the popup setting, re-applied to every
//   tab when it changes;
// - a page whose renderer died is reloaded;
// - certificate errors are refused (Qt's default is kept: no error is ever accepted).
// The six settings are read from the preferences once, at construction, and written through
// on every assignment. Main thread only.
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
    const QList<DetectedMediaItem>& allDetectedMedia() const { return m_allDetectedMedia; }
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

private:
    BrowserTab* makeTab();
    void attach(BrowserTab* tab);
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
    void finishDeepScan(quint64 scan, const QVariant& result, QWebEnginePage* page);
    void setDeepScanning(bool scanning);

    QList<BrowserTab*> m_tabs;
    std::optional<QUuid> m_activeTabID;
    QString m_urlString;
    bool m_isMediaListVisible = true;
    QList<DetectedMediaItem> m_allDetectedMedia;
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
    QSet<quint64> m_pendingDeepScans;
    std::chrono::milliseconds m_deepScanTimeout{20000};
};
