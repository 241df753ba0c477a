#pragma once

#include "browser/BrowserValueTypes.h"
#include "browser/KeyedMediaList.h"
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
#include <memory>
#include <optional>

class BrowserTab;
class CoalescedNotifier;
class ScriptMessageBridge;
class SniffSlots;

// The browser's media detection, from a page's script message to the recorded items: the
// detection scripts and their bridge on every tab's page, the candidate test, the playlist
// sniffs (a tab's slots and the results of the run) and the lists of what was found, in each
// tab and across tabs (with the key sets that find duplicates). The browser model owns one
// and tells it, through `Host`, its tabs, its enabled extensions and a tab's playback context.
// Main thread only.
class MediaDetector : public QObject {
    Q_OBJECT
public:
    static inline const QString handlerName = QStringLiteral("videoDetector");
    static inline const QString bootstrapScriptName = QStringLiteral("mirvanta-video-detector-bootstrap");
    static inline const QString endScriptName = QStringLiteral("mirvanta-video-detector-end");

    struct Host {
        std::function<QList<BrowserTab*>()> tabs;
        std::function<QSet<QString>()> enabledOptionalExtensions;
        std::function<QCoro::Task<std::optional<WebPlaybackContext>>(QUrl mediaURL, QUuid tabID)> playbackContext;
    };

    explicit MediaDetector(Host host, QObject* parent = nullptr);
    ~MediaDetector() override;

    // The detection scripts on the tab's page (made by then), and the road of their messages.
    void install(BrowserTab* tab);
    const ScriptMessageBridge& bridge() const { return *m_bridge; }

    void handleScriptMessage(BrowserTab* tab, const QString& name, const QJsonValue& body);
    QCoro::Task<> handleDetectedMedia(BrowserTab* tab, QString src, QString type, QString source,
                                      std::optional<QString> poster);
    void recordDetectedMedia(const QUrl& url, const QString& type, DetectedMediaItem::DetectionSource source,
                             BrowserTab* tab, const std::optional<QString>& poster, const QUuid& tabID);

    const QList<DetectedMediaItem>& allDetectedMedia() const { return m_allDetectedMedia.items(); }
    void setAllDetectedMedia(const QList<DetectedMediaItem>& items);
    void removeDetectedMedia(const QUuid& tabID);
    void clearDetectedMedia();

    bool acceptsMediaCandidate(const QUrl& url, const QString& type, DetectedMediaItem::DetectionSource source,
                               const std::optional<QUrl>& pageURL) const;
    QCoro::Task<bool> sniffPlaylistIfNeeded(QUrl url, QString type, QUuid tabID);
    static QCoro::Task<bool> sniffPlaylist(QUrl url, std::optional<WebPlaybackContext> context);
    const QHash<QString, bool>& playlistSniffResults() const { return m_playlistSniffResults; }

signals:
    void allDetectedMediaChanged();
    void playlistSniffResultsChanged();

private:
    BrowserTab* tab(const QUuid& id) const;

    Host m_host;
    std::unique_ptr<ScriptMessageBridge> m_bridge;
    KeyedMediaList m_allDetectedMedia;
    CoalescedNotifier* m_allMediaChanged = nullptr;
    SniffSlots* m_sniffSlots = nullptr;
    QHash<QString, bool> m_playlistSniffResults;
};
