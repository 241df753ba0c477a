#include "browser/MediaDetector.h"

#include "browser/BrowserTab.h"
#include "browser/CandidateAcceptance.h"
#include "browser/CoalescedNotifier.h"
#include "browser/DomainRules.h"
#include "browser/MediaKey.h"
#include "browser/PageAddress.h"
#include "browser/PlaylistSniffer.h"
#include "browser/SameSiteCookies.h"
#include "browser/SniffSlots.h"
#include "platform/NetworkSession.h"
#include "platform/WebPage.h"

#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

// The resources of a static library are registered by hand (outside any namespace).
static void initScriptResources()
{
    Q_INIT_RESOURCE(BrowserScripts);
}

namespace {

QString scriptText(const QString& path)
{
    static const bool initialised = (initScriptResources(), true);
    Q_UNUSED(initialised);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The page script %s is missing from the resources.", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

const QString kPlaylistType = QStringLiteral("application/vnd.apple.mpegurl");

}  // namespace

MediaDetector::MediaDetector(Host host, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_bridge(std::make_unique<ScriptMessageBridge>(QStringList{handlerName}))
{
    m_allMediaChanged = new CoalescedNotifier([this] { emit allDetectedMediaChanged(); }, this);
    m_sniffSlots = new SniffSlots(this);
}

MediaDetector::~MediaDetector() = default;

BrowserTab* MediaDetector::tab(const QUuid& id) const
{
    for (BrowserTab* candidate : m_host.tabs()) {
        if (candidate->id() == id)
            return candidate;
    }
    return nullptr;
}

// MARK: - The message road

void MediaDetector::install(BrowserTab* tab)
{
    static const QString bootstrap = scriptText(QStringLiteral(":/browser/scripts/VideoDetectorBootstrap.js"));
    static const QString end = scriptText(QStringLiteral(":/browser/scripts/VideoDetectorEnd.js"));
    WebPage* page = tab->page();
    QWebEngineScriptCollection& scripts = page->scripts();
    for (const QString& name : {bootstrapScriptName, endScriptName}) {
        for (const QWebEngineScript& old : scripts.find(name))
            scripts.remove(old);
    }
    m_bridge->install(page, bootstrapScriptName, bootstrap, QWebEngineScript::DocumentCreation);
    m_bridge->install(page, endScriptName, end, QWebEngineScript::DocumentReady);

    QPointer<BrowserTab> weakTab(tab);
    connect(page, &WebPage::consoleMessage, this,
            [this, weakTab](QWebEnginePage::JavaScriptConsoleMessageLevel, const QString& text, int, const QString& sourceID) {
                const auto message = m_bridge->take(text, sourceID);
                if (!message || !weakTab)
                    return;
                handleScriptMessage(weakTab, message->name, message->body, message->frame);
            });
    const QUuid tabID = tab->id();
    connect(page, &QWebEnginePage::loadStarted, this, [this, tabID] { m_sniffsThisLoad.remove(tabID); });
}

std::optional<QString> MediaDetector::foreignFrameURL(const ScriptMessageBridge::Frame& frame,
                                                      const std::optional<QUrl>& pageURL)
{
    // The top frame, and a frame whose every ancestor is of its own origin, make the page's
    // requests as they always did.
    if (frame.isTop || frame.sameOriginAncestors)
        return std::nullopt;
    if (pageURL && frame.ancestorOrigins && SameSiteCookies::isFrameOfPageSite(frame.origin, *frame.ancestorOrigins, *pageURL))
        return std::nullopt;
    return frame.url;
}

void MediaDetector::handleScriptMessage(BrowserTab* tab, const QString& name, const QJsonValue& body,
                                        const std::optional<ScriptMessageBridge::Frame>& frame)
{
    if (name != handlerName || !tab || !body.isObject())
        return;
    const QJsonObject object = body.toObject();
    if (object.isEmpty() || !object.contains(QStringLiteral("src")))
        return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return;
    }
    const QString type = object.value(QStringLiteral("type")).toString();
    const QString source = object.contains(QStringLiteral("source")) ? object.value(QStringLiteral("source")).toString()
                                                                     : QStringLiteral("videoTag");
    const std::optional<QString> poster = object.contains(QStringLiteral("poster"))
        ? std::optional<QString>(object.value(QStringLiteral("poster")).toString())
        : std::nullopt;
    // Neither kept nor cancelled: the task ends by itself.
    handleDetectedMedia(tab, object.value(QStringLiteral("src")).toString(), type, source, poster,
                        frame ? foreignFrameURL(*frame, tab->currentURL()) : std::nullopt);
}

QCoro::Task<> MediaDetector::handleDetectedMedia(BrowserTab* tab, QString src, QString type, QString source,
                                                 std::optional<QString> poster, std::optional<QString> foreignFrameURL)
{
    if (!tab || src.isEmpty())
        co_return;
    // No media address is this long, and parsing one that is costs the main thread (a UTF-16
    // unit is one to three UTF-8 bytes).
    if (src.size() > maxCandidateAddressBytes
        || (src.size() * 3 > maxCandidateAddressBytes && src.toUtf8().size() > maxCandidateAddressBytes))
        co_return;
    const QUrl url(src, QUrl::StrictMode);
    // Only what the players and our own requests may use is recorded (and blob:, which is kept
    // but never listed); a page's file:, data:, javascript: or ftp: address is dropped here.
    if (!url.isValid() || !PageAddress::isDetectableAddress(url))
        co_return;
    const DetectedMediaItem::DetectionSource detectionSource = DetectedMediaItem::fromMessageText(source);
    const QUuid tabID = tab->id();
    if (acceptsMediaCandidate(url, type, detectionSource, tab->currentURL())) {
        recordDetectedMedia(url, type, detectionSource, tab, poster, tabID, foreignFrameURL);
        co_return;
    }
    QPointer<MediaDetector> self(this);
    QPointer<BrowserTab> weakTab(tab);
    const bool isPlaylist = co_await sniffPlaylistIfNeeded(url, type, tabID, foreignFrameURL);
    if (!self || !isPlaylist)
        co_return;
    self->recordDetectedMedia(url, kPlaylistType, detectionSource, weakTab, poster, tabID, foreignFrameURL);
}

// MARK: - The lists

void MediaDetector::recordDetectedMedia(const QUrl& url, const QString& type, DetectedMediaItem::DetectionSource source,
                                        BrowserTab* tab, const std::optional<QString>& poster, const QUuid& tabID,
                                        const std::optional<QString>& foreignFrameURL)
{
    const QString key = MediaKey::of(url);
    if (tab && (tab->hasMediaKey(key) || tab->detectedMedia().size() >= BrowserTab::maxDetectedMedia))
        return;
    DetectedMediaItem item;
    item.id = QUuid::createUuid();
    item.tabID = tabID;
    item.url = url;
    item.type = type;
    item.source = source;
    item.detectedAt = QDateTime::currentDateTimeUtc();
    item.foreignFrameURL = foreignFrameURL;
    if (poster && !poster->isEmpty()) {
        const QUrl posterURL(*poster, QUrl::StrictMode);
        if (posterURL.isValid() && !posterURL.scheme().isEmpty())
            item.posterURL = posterURL;
    }
    if (tab)
        tab->appendDetectedMedia(item);
    if (m_allDetectedMedia.containsKey(key))
        return;
    m_allDetectedMedia.append(item);
    m_allMediaChanged->schedule();
}

void MediaDetector::setAllDetectedMedia(const QList<DetectedMediaItem>& items)
{
    if (!m_allDetectedMedia.assign(items))
        return;
    // A whole new list is told at once; only detection's appends are folded per turn.
    emit allDetectedMediaChanged();
}

void MediaDetector::removeDetectedMedia(const QUuid& tabID)
{
    QList<DetectedMediaItem> kept;
    for (const DetectedMediaItem& item : m_allDetectedMedia.items()) {
        if (item.tabID != tabID)
            kept.append(item);
    }
    // A stream that another open tab found too would otherwise stay hidden while that tab is
    // open: its own list holds the key, so its later reports count as duplicates. Put each
    // remaining tab's items back whose key the global list no longer has.
    QSet<QString> keys;
    for (const DetectedMediaItem& item : std::as_const(kept))
        keys.insert(MediaKey::of(item.url));
    for (BrowserTab* tab : m_host.tabs()) {
        if (tab->id() == tabID)
            continue;
        for (const DetectedMediaItem& item : tab->detectedMedia()) {
            const QString key = MediaKey::of(item.url);
            if (!keys.contains(key)) {
                keys.insert(key);
                kept.append(item);
            }
        }
    }
    setAllDetectedMedia(kept);
}

void MediaDetector::clearDetectedMedia()
{
    m_allDetectedMedia.clear();
    emit allDetectedMediaChanged();
    for (BrowserTab* tab : m_host.tabs())
        tab->setDetectedMedia({});
}

// MARK: - Acceptance and sniffing

bool MediaDetector::acceptsMediaCandidate(const QUrl& url, const QString& type,
                                          DetectedMediaItem::DetectionSource source,
                                          const std::optional<QUrl>& pageURL) const
{
    if (CandidateAcceptance::isSocialVideoCandidate(url, type, source, pageURL))
        return true;
    return DomainRules::matchesEnabledMediaFilters(url, type, m_host.enabledOptionalExtensions());
}

std::optional<bool> MediaDetector::cachedSniff(const QString& key)
{
    const auto found = m_playlistSniffResults.constFind(key);
    if (found == m_playlistSniffResults.constEnd())
        return std::nullopt;
    quint64& use = m_sniffResultUse[key];
    m_sniffResultOrder.erase(use);
    use = ++m_sniffResultClock;
    m_sniffResultOrder.emplace(use, key);
    return found.value();
}

void MediaDetector::storeSniff(const QString& key, bool outcome)
{
    if (const auto used = m_sniffResultUse.constFind(key); used != m_sniffResultUse.constEnd())
        m_sniffResultOrder.erase(used.value());
    const quint64 use = ++m_sniffResultClock;
    m_sniffResultUse.insert(key, use);
    m_sniffResultOrder.emplace(use, key);
    m_playlistSniffResults.insert(key, outcome);
    // The run's answers are kept for the addresses used last; an old one is asked again.
    while (m_playlistSniffResults.size() > maxSniffResults && !m_sniffResultOrder.empty()) {
        const auto oldest = m_sniffResultOrder.begin();
        m_playlistSniffResults.remove(oldest->second);
        m_sniffResultUse.remove(oldest->second);
        m_sniffResultOrder.erase(oldest);
    }
}

QCoro::Task<bool> MediaDetector::sniffPlaylistIfNeeded(QUrl url, QString type, QUuid tabID,
                                                       std::optional<QString> foreignFrameURL)
{
    // Any frame of any page can post any address: only web addresses are fetched.
    if (!CandidateAcceptance::shouldSniffPlaylist(url, type) || !PageAddress::isWebAddress(url))
        co_return false;
    QString key = url.toString(QUrl::FullyEncoded);
    if (foreignFrameURL)
        key += QStringLiteral(" (frame of another site)");
    if (const auto cached = cachedSniff(key))
        co_return *cached;
    // A full tab records nothing more: no request for it.
    if (const BrowserTab* owner = tab(tabID); owner && owner->detectedMedia().size() >= BrowserTab::maxDetectedMedia)
        co_return false;
    // Counted when the sniff is decided, before it waits for a slot: a load cannot queue more
    // than its budget.
    int& spent = m_sniffsThisLoad[tabID];
    if (spent >= sniffBudget)
        co_return false;
    ++spent;
    QPointer<MediaDetector> self(this);
    QPointer<SniffSlots> sniffSlots(m_sniffSlots);
    if (!co_await m_sniffSlots->acquire(tabID))
        co_return false;
    if (!self || !sniffSlots)
        co_return false;
    // A sniff that waited may find its answer given meanwhile.
    if (const auto cached = self->cachedSniff(key)) {
        self->m_sniffSlots->release(tabID);
        co_return *cached;
    }
    auto contextTask = self->m_host.playbackContext(url, tabID, foreignFrameURL);
    const std::optional<WebPlaybackContext> context = co_await std::move(contextTask);
    if (!self)
        co_return false;
    const bool outcome = co_await sniffPlaylist(url, context);
    if (!self)
        co_return outcome;
    self->m_sniffSlots->release(tabID);
    self->storeSniff(key, outcome);
    emit self->playlistSniffResultsChanged();
    co_return outcome;
}

QCoro::Task<bool> MediaDetector::sniffPlaylist(QUrl url, std::optional<WebPlaybackContext> context)
{
    co_return co_await PlaylistSniffer::sniff(NetworkSession::shared(), url, std::move(context));
}
