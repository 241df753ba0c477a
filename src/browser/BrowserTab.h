#pragma once

#include "browser/BrowserValueTypes.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <optional>

class WebPage;

// One tab of the browser: its page (which the browser window shows in a view of its own) and
// what the toolbar and the tab strip read of it, kept in step with the page's signals.
//
// The tab owns its page for its whole life. `changed()` follows every change of a field.
// Main thread only.
class BrowserTab : public QObject {
    Q_OBJECT
public:
    // A tab around `page` (taken over; a new page on the shared profile when null).
    explicit BrowserTab(bool isPopupTab, WebPage* page = nullptr, QObject* parent = nullptr);
    ~BrowserTab() override;

    QUuid id() const { return m_id; }
    WebPage* page() const { return m_page; }
    bool isPopupTab() const { return m_isPopupTab; }
    QString title() const { return m_title; }
    std::optional<QUrl> currentURL() const { return m_currentURL; }
    bool isLoading() const { return m_isLoading; }
    double estimatedProgress() const { return m_estimatedProgress; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }

    const QList<DetectedMediaItem>& detectedMedia() const { return m_detectedMedia; }
    void setDetectedMedia(const QList<DetectedMediaItem>& items);
    const QList<DeepScanItem>& deepScanResults() const { return m_deepScanResults; }
    void setDeepScanResults(const QList<DeepScanItem>& items);

    // The title of a new tab in the current interface language.
    static QString newTabTitle();
    // Whether `title` is only the engine's stand-in for a page without a title: its address.
    static bool isAddressTitle(const QString& title, const QUrl& url);

signals:
    void changed();

private:
    void readHistory();

    QUuid m_id;
    WebPage* m_page = nullptr;
    bool m_isPopupTab = false;
    QString m_title;
    std::optional<QUrl> m_currentURL;
    bool m_isLoading = false;
    double m_estimatedProgress = 0;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    QList<DetectedMediaItem> m_detectedMedia;
    QList<DeepScanItem> m_deepScanResults;
};
