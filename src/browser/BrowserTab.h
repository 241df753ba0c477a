#pragma once

#include "browser/BrowserValueTypes.h"
#include "browser/KeyedMediaList.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class CoalescedNotifier;
class WebPage;

// One tab of the browser: its page (which the browser window shows in a view of its own) and
// what the toolbar and the tab strip read of it, kept in step with the page's signals.
//
// The tab owns its page for its whole life. A tab made without a page makes its own on the
// first `page()`: the first page starts the web engine (its processes, the profile on disk),
// which a start that only plays media never needs. Until then the fields keep their starting
// values (a new tab's title, no address, not loading). `changed()` follows every change of a
// field. Main thread only.
class BrowserTab : public QObject {
    Q_OBJECT
public:
    // A tab around `page` (taken over; when null, a new page on the shared profile is made on
    // first use).
    explicit BrowserTab(bool isPopupTab, WebPage* page = nullptr, QObject* parent = nullptr);
    ~BrowserTab() override;

    QUuid id() const { return m_id; }
    // The tab's page, made now if it has none yet.
    WebPage* page() const;
    // Whether the page exists (asking for it with `page()` would make it).
    bool hasPage() const { return m_page != nullptr; }
    // Runs on the page the tab makes for itself, right after it is made and before `page()`
    // returns it (the owner's settings and handlers). Set before the first `page()`.
    void setPageSetup(std::function<void(WebPage*)> setup) { m_pageSetup = std::move(setup); }
    bool isPopupTab() const { return m_isPopupTab; }
    QString title() const { return m_title; }
    std::optional<QUrl> currentURL() const { return m_currentURL; }
    bool isLoading() const { return m_isLoading; }
    double estimatedProgress() const { return m_estimatedProgress; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }

    const QList<DetectedMediaItem>& detectedMedia() const { return m_detectedMedia.items(); }
    void setDetectedMedia(const QList<DetectedMediaItem>& items);
    // At most this many media per tab: a page can report without end.
    static constexpr int maxDetectedMedia = 500;
    // Whether an item of the list has this media key (a set, not a walk of the list).
    bool hasMediaKey(const QString& key) const { return m_detectedMedia.containsKey(key); }
    // Appends one item; `changed()` follows once per turn of the event loop, however many
    // items a burst brings.
    void appendDetectedMedia(const DetectedMediaItem& item);
    // The tab's failure, shown over its page: its renderer kept dying and it is no longer
    // reloaded. Cleared by the next load.
    QString failure() const { return m_failure; }
    void setFailure(const QString& text);
    const QList<DeepScanItem>& deepScanResults() const { return m_deepScanResults; }
    void setDeepScanResults(const QList<DeepScanItem>& items);

    // The title of a new tab in the current interface language.
    static QString newTabTitle();
    // Whether `title` is only the engine's stand-in for a page without a title: its address.
    static bool isAddressTitle(const QString& title, const QUrl& url);

signals:
    void changed();

private:
    void adopt(WebPage* page);
    void readHistory();

    QUuid m_id;
    mutable WebPage* m_page = nullptr;
    std::function<void(WebPage*)> m_pageSetup;
    bool m_isPopupTab = false;
    QString m_title;
    std::optional<QUrl> m_currentURL;
    bool m_isLoading = false;
    double m_estimatedProgress = 0;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    KeyedMediaList m_detectedMedia;
    CoalescedNotifier* m_mediaChanged = nullptr;
    QString m_failure;
    QList<DeepScanItem> m_deepScanResults;
};
