#pragma once

#include "platform/MediaAsset.h"
#include "platform/MediaError.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class MediaPlayer;
class PlayerItem;

// One entry of the player's error log (a failed request or decoder trouble reported by the
// media engine while the item was current).
struct PlayerErrorLogEvent {
    std::optional<QString> errorComment;  // the engine's message, without its module prefix
    qint64 errorStatusCode = 0;           // the HTTP status when the message names one, else -11800
    std::optional<QString> uri;           // the item's URL
    std::optional<QString> serverAddress; // the item's host; none for files
    bool operator==(const PlayerErrorLogEvent&) const = default;
};

// An audio track of the item's media, in the container's order.
struct AudioTrack {
    qint64 id = 0;      // the engine's track id; pass it to `MediaPlayer::selectAudioTrack`
    QString title;      // empty when the container names none
    QString language;   // as tagged ("eng", "jpn"); empty when untagged
    QString codec;
    bool isDefault = false;
    bool isSelected = false;
    bool operator==(const AudioTrack&) const = default;
};

// The process-wide place where every item posts its notifications, so a listener can hear the
// items of every player (the main player and a preview alike). Main thread only.
class PlayerItemNotificationCenter : public QObject {
    Q_OBJECT
public:
    static PlayerItemNotificationCenter& shared();
signals:
    void didPlayToEnd(PlayerItem* item);
    void playbackStalled(PlayerItem* item);
    void failedToPlayToEnd(PlayerItem* item, const MediaError& error);
    void newErrorLogEntry(PlayerItem* item);
};

// The state of one media item as a player plays it: status, error, duration, picture size,
// audio tracks, error log.
//
// Contract:
// - Created by the caller through `create` and handed to `MediaPlayer::replaceCurrentItem`;
//   shared ownership: the player keeps a reference while the item is current, callers may keep
//   theirs. An item is played by at most one player, once: handing it to a second player, or
//   again after it was replaced, fails it (`failed`, code -11800).
// - Main thread only. Every signal is emitted on the main thread from the player's event
//   drain, never from inside a call the caller made (a status change caused by
//   `replaceCurrentItem` arrives on a later turn of the event loop), so connecting right after
//   handing the item over misses nothing.
// - Status goes unknown → ready or unknown → failed, and from ready to nothing else: an error
//   after ready is reported by `failedToPlayToEnd`, as the platform players do.
// - Each of the four notifications is emitted both as the item's own signal and through
//   `PlayerItemNotificationCenter::shared()`.
class PlayerItem : public QObject {
    Q_OBJECT
public:
    enum class Status { unknown, readyToPlay, failed };
    Q_ENUM(Status)

    static std::shared_ptr<PlayerItem> create(const MediaAsset& asset);
    ~PlayerItem() override;

    const MediaAsset& asset() const { return m_asset; }
    Status status() const { return m_status; }
    // Set exactly when the status is failed.
    const std::optional<MediaError>& error() const { return m_error; }
    // Seconds; none until the media reports a finite duration (a live stream never does).
    std::optional<double> duration() const { return m_duration; }
    // The picture as shown (the container's rotation applied); empty without video.
    QSize presentationSize() const { return m_presentationSize; }
    const QList<AudioTrack>& audioTracks() const { return m_audioTracks; }
    // Oldest first; entries are only ever appended.
    const QList<PlayerErrorLogEvent>& errorLog() const { return m_errorLog; }
    bool isPlaybackStalled() const { return m_stalled; }

signals:
    void statusChanged(PlayerItem::Status status);
    void durationChanged();
    void presentationSizeChanged(QSize size);
    void audioTracksChanged();
    void didPlayToEnd();
    void playbackStalled();
    void playbackStallEnded();  // data arrived again after a stall
    void failedToPlayToEnd(const MediaError& error);
    void newErrorLogEntry();

private:
    friend class MediaPlayer;
    explicit PlayerItem(const MediaAsset& asset);

    // Called by the player while it drains events.
    void fail(const MediaError& error);
    void becomeReady();
    void setDuration(std::optional<double> duration);
    void setPresentationSize(QSize size);
    void setAudioTracks(const QList<AudioTrack>& tracks);
    void appendErrorLog(const PlayerErrorLogEvent& event);
    void setStalled(bool stalled);
    void reportPlayedToEnd();
    void reportFailedToPlayToEnd(const MediaError& error);

    MediaAsset m_asset;
    Status m_status = Status::unknown;
    std::optional<MediaError> m_error;
    std::optional<double> m_duration;
    QSize m_presentationSize;
    QList<AudioTrack> m_audioTracks;
    QList<PlayerErrorLogEvent> m_errorLog;
    bool m_stalled = false;
    bool m_used = false;  // handed to a player once already
};
