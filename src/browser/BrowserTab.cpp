/*
 * Mirrors the state of one web page in plain fields and announces differences through changed().
 * adopt() is the one place that ties a page to the tab, whether it was handed in or made by page()
 * on first use. From then on the page's signals write the fields, comparing first so that a
 * repeated value announces nothing. Appended media go through m_mediaChanged instead, which
 * gathers a burst into one announcement.
 */
#include "browser/BrowserTab.h"

#include "browser/CoalescedNotifier.h"
#include "core/LocalizationManager.h"
#include "platform/WebPage.h"

#include <QWebEngineHistory>

BrowserTab::BrowserTab(bool isPopupTab, WebPage* page, QObject* parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_isPopupTab(isPopupTab)
    , m_title(newTabTitle())
{
    m_mediaChanged = new CoalescedNotifier([this] { emit changed(); }, this);
    if (page)
        adopt(page);
}

// adopt() stores the new page before the setup runs, so a setup that calls page() gets this same
// page, not a second one. A page handed to the constructor does not go through the setup.
WebPage* BrowserTab::page() const
{
    if (!m_page) {
        auto* self = const_cast<BrowserTab*>(this);
        self->adopt(new WebPage);
        if (m_pageSetup)
            m_pageSetup(m_page);
    }
    return m_page;
}

void BrowserTab::adopt(WebPage* page)
{
    m_page = page;
    m_page->setParent(this);
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        // 37 percent becomes 0.37; values outside 0 to 100 are held at the ends.
        const double progress = std::clamp(percent / 100.0, 0.0, 1.0);
        if (progress != m_estimatedProgress) {
            m_estimatedProgress = progress;
            emit changed();
        }
    });
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        const std::optional<QUrl> current = url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
        if (current != m_currentURL) {
            m_currentURL = current;
            emit changed();
        }
        // Read even when the address is unchanged, as the history can move without it.
        readHistory();
    });
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        // An empty title keeps the one before (perhaps still "New Tab"). A page without a title
        // of its own is given its address as title by the engine: that counts as empty too.
        if (!title.isEmpty() && !isAddressTitle(title, m_page->url()) && title != m_title) {
            m_title = title;
            emit changed();
        }
    });
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        setFailure(QString());
        if (!m_isLoading) {
            m_isLoading = true;
            emit changed();
        }
        readHistory();
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this] {
        if (m_isLoading) {
            m_isLoading = false;
            emit changed();
        }
        readHistory();
    });
}

// The page is a child and is deleted by the QObject destructor, when the tab's own fields are
// already gone.
BrowserTab::~BrowserTab()
{
    // The page's own signals must not reach a half-destroyed tab.
    if (m_page)
        m_page->disconnect(this);
}

bool BrowserTab::isAddressTitle(const QString& title, const QUrl& url)
{
    if (url.isEmpty())
        return false;
    QString withoutScheme = url.toString(QUrl::RemoveScheme);
    if (withoutScheme.startsWith(QLatin1String("//")))
        withoutScheme.remove(0, 2);
    return title == url.toString() || title == url.toDisplayString() || title == withoutScheme;
}

QString BrowserTab::newTabTitle()
{
    return tr3(QStringLiteral("New Tab"), QStringLiteral("새 탭"), QStringLiteral("新しいタブ"));
}

// Runs only from the page's signals, so m_page is set. Both flags are stored before the single
// changed(), so a listener sees them agree.
void BrowserTab::readHistory()
{
    QWebEngineHistory* history = m_page->history();
    const bool back = history->canGoBack();
    const bool forward = history->canGoForward();
    if (back != m_canGoBack || forward != m_canGoForward) {
        m_canGoBack = back;
        m_canGoForward = forward;
        emit changed();
    }
}

void BrowserTab::setDetectedMedia(const QList<DetectedMediaItem>& items)
{
    if (m_detectedMedia.assign(items))
        emit changed();
}

void BrowserTab::appendDetectedMedia(const DetectedMediaItem& item)
{
    m_detectedMedia.append(item);
    m_mediaChanged->schedule();
}

void BrowserTab::setFailure(const QString& text)
{
    if (text == m_failure)
        return;
    m_failure = text;
    emit changed();
}

void BrowserTab::setDeepScanResults(const QList<DeepScanItem>& items)
{
    if (items == m_deepScanResults)
        return;
    m_deepScanResults = items;
    emit changed();
}
