#pragma once

#include "browser/BrowserValueTypes.h"
#include "browser/KeyedMediaList.h"
#include "browser/ScriptMessageBridge.h"
#include "core/WebPlaybackContext.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class BrowserTab;
class CoalescedNotifier;
class SniffSlots;

// The browser's media detection, from a page's script message to the recorded items: the
// detection scripts and their bridge on every tab's page, the candidate test, the playlist
// sniffs (a tab's slots and the results of the run) and the lists of what was found, in each
// tab and across tabs (with the key sets that find duplicates). The browser model owns one
// and tells it, through `Host`, its tabs, its enabled extensions and a tab's playback context.
//
// What a page can make it do is bounded: a candidate address over `maxCandidateAddressBytes`
// is dropped before it is parsed, a tab sends at most `sniffBudget` sniffs per page load (a
// new load of its page starts a new budget), and the sniff answers of the run keep the
// `maxSniffResults` used most recently. A candidate from a frame of another site than its
// page's (see `SameSiteCookies::isFrameOfPageSite`) is sniffed, and later played, with that
// frame's context (`DetectedMediaItem::foreignFrameURL`). Main thread only.
class MediaDetector : public QObject {
    Q_OBJECT
public:
    static inline const QString handlerName = QStringLiteral("videoDetector");
    static inline const QString bootstrapScriptName = QStringLiteral("mirvanta-video-detector-bootstrap");
    static inline const QString endScriptName = QStringLiteral("mirvanta-video-detector-end");

    static constexpr qsizetype maxCandidateAddressBytes = 8 * 1024;
    static constexpr int sniffBudget = 500;
    static constexpr int maxSniffResults = 1000;

    struct Host {
        std::function<QList<BrowserTab*>()> tabs;
        std::function<QSet<QString>()> enabledOptionalExtensions;
        std::function<QCoro::Task<std::optional<WebPlaybackContext>>(QUrl mediaURL, QUuid tabID,
                                                                     std::optional<QString> foreignFrameURL)>
            playbackContext;
    };

    explicit MediaDetector(Host host, QObject* parent = nullptr);
    ~MediaDetector() override;

    // The detection scripts on the tab's page (made by then), and the road of their messages.
    void install(BrowserTab* tab);
    const ScriptMessageBridge& bridge() const { return *m_bridge; }

    // Without `frame`, the message is the tab's top frame's.
    void handleScriptMessage(BrowserTab* tab, const QString& name, const QJsonValue& body,
                             const std::optional<ScriptMessageBridge::Frame>& frame = std::nullopt);
    QCoro::Task<> handleDetectedMedia(BrowserTab* tab, QString src, QString type, QString source,
                                      std::optional<QString> poster, std::optional<QString> foreignFrameURL = std::nullopt);
    void recordDetectedMedia(const QUrl& url, const QString& type, DetectedMediaItem::DetectionSource source,
                             BrowserTab* tab, const std::optional<QString>& poster, const QUuid& tabID,
                             const std::optional<QString>& foreignFrameURL = std::nullopt);
    // The frame's address when requests for what `frame` found are another site's (see
    // `DetectedMediaItem::foreignFrameURL`); none when they are the page's at `pageURL`.
    static std::optional<QString> foreignFrameURL(const ScriptMessageBridge::Frame& frame, const std::optional<QUrl>& pageURL);

    const QList<DetectedMediaItem>& allDetectedMedia() const { return m_allDetectedMedia.items(); }
    void setAllDetectedMedia(const QList<DetectedMediaItem>& items);
    void removeDetectedMedia(const QUuid& tabID);
    void clearDetectedMedia();

    bool acceptsMediaCandidate(const QUrl& url, const QString& type, DetectedMediaItem::DetectionSource source,
                               const std::optional<QUrl>& pageURL) const;
    QCoro::Task<bool> sniffPlaylistIfNeeded(QUrl url, QString type, QUuid tabID,
                                            std::optional<QString> foreignFrameURL = std::nullopt);
    static QCoro::Task<bool> sniffPlaylist(QUrl url, std::optional<WebPlaybackContext> context);
    // Keyed by the URL's encoded text (a frame of another site's sniffs apart, under a key of
    // their own: their answer may differ).
    const QHash<QString, bool>& playlistSniffResults() const { return m_playlistSniffResults; }

signals:
    void allDetectedMediaChanged();
    void playlistSniffResultsChanged();

private:
    BrowserTab* tab(const QUuid& id) const;
    std::optional<bool> cachedSniff(const QString& key);
    void storeSniff(const QString& key, bool outcome);

    Host m_host;
    std::unique_ptr<ScriptMessageBridge> m_bridge;
    KeyedMediaList m_allDetectedMedia;
    CoalescedNotifier* m_allMediaChanged = nullptr;
    SniffSlots* m_sniffSlots = nullptr;
    QHash<QString, bool> m_playlistSniffResults;
    // When each answer was last used, and the answers by that order (oldest first).
    QHash<QString, quint64> m_sniffResultUse;
    std::map<quint64, QString> m_sniffResultOrder;
    quint64 m_sniffResultClock = 0;
    QHash<QUuid, int> m_sniffsThisLoad;
};
