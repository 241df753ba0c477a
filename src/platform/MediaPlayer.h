#pragma once

#include "platform/MediaError.h"
#include "platform/PlayerItem.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;
class MediaRelay;
class QTimer;

// A media player over one libmpv handle.
//
// Threads and events:
// - Create, use and destroy it on the Qt main thread only. Every call below is synchronous and
//   short: it sets an mpv property or sends an mpv command and returns; results arrive later as
//   signals.
// - mpv's wakeup callback (called on an mpv thread) only posts one queued call to the main
//   thread; that call drains every pending mpv event. So every signal of the player and of its
//   items is emitted on the main thread, from the event loop, never from inside a call.
// - Observed mpv properties (time, duration, pause, speed, volume, mute, cache stall, end of
//   file, picture parameters, track list) become the signals and item state below.
//
// Safety (the engine reads local files and speaks many protocols, so input is narrowed here):
// - Only `file`, `http` and `https` URLs reach mpv; an item with any other scheme fails
//   (code -11800) without mpv seeing it. Files are handed over as absolute local paths.
// - mpv runs with config=no, load-scripts=no, ytdl=no, osc=no, input-default-bindings=no,
//   input-vo-keyboard=no, sub-auto=no, keep-open=yes (an ended item stays, paused at its end,
//   so it can be sought and played again) and a network timeout.
// - Commands are argument lists (mpv_command / mpv_command_node), never command strings.
// - A web asset with cookies (an HLS playlist or progressive media) is played through a
//   MediaRelay (see MediaRelay.h): mpv opens a loopback URL and gets no cookie, no header field
//   and no user agent of the asset; the relay makes each of its requests to the web (playlists,
//   variants, keys, maps, segments, ranges, every redirect hop) with the asset's user agent and
//   header fields and exactly the cookies that apply to that request's URL. The relay lives
//   as long as its item is current (and until mpv has ended it after a replacement). An item
//   whose relay cannot start fails; its cookies are never handed to mpv instead.
// - Any other asset's user agent and header fields (Referer as mpv's referrer) become per-file
//   options of that one load. A Cookie field is never passed on. An HLS asset is opened with
//   demuxer=lavf.
//
// Ownership: the player owns its mpv handle. Items are shared (see PlayerItem); the player
// keeps the current one alive until it is replaced or the player is destroyed.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    struct Config {
        QByteArray videoOutput = "libmpv";  // "null" for tests; "libmpv" for the render API
        QByteArray audioOutput;             // empty: the desktop's sound systems; "null" for tests
        int networkTimeoutSeconds = 30;     // without one, a silent server never ends a load
    };

    enum class VideoEqualizer { brightness, contrast, saturation };

    // Sets the environment the audio libraries read when mpv starts them (the user's own values
    // are kept). Call it at the start of main, before any thread runs: changing the environment
    // while another thread reads it (mpv's, Qt WebEngine's) can crash that thread.
    static void prepareProcessEnvironment();

    explicit MediaPlayer(QObject* parent = nullptr);
    explicit MediaPlayer(const Config& config, QObject* parent = nullptr);
    // Stops playback and frees the handle; the current item (if any) keeps its last state.
    ~MediaPlayer() override;

    // False when libmpv could not be created: every item then fails with code -11849.
    bool isValid() const { return m_handle != nullptr; }

    // Makes `item` current and starts loading it (paused or playing as the player is).
    // nullptr stops and unloads. The previous item keeps its last state and gets no further
    // signals. The new item's status arrives later as a signal.
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);
    PlayerItem* currentItem() const { return m_current.get(); }

    // Playback runs or is paused; `rate` is the speed and does not start or stop playback.
    // The setters (these, volume, mute, audio track, equaliser) queue the change to the engine
    // and return at once; the engine applies them in the order they were called. The getters
    // report what the engine reported back (their signals follow).
    void play();
    void pause();
    bool isPaused() const { return m_paused; }
    double rate() const { return m_rate; }
    void setRate(double rate);
    // 0 … 1 (clamped).
    float volume() const { return m_volume; }
    void setVolume(float volume);
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);

    // Seeks the current item to `seconds` (exact: to that frame, not the nearest key frame).
    // `seekCompleted` follows when playback resumes from there.
    void seek(double seconds);
    // The position as the engine last reported it (many times a second while playing), or
    // the target of a seek until that seek completes; 0 without an item.
    double currentTime() const;

    // Selects the audio track with that id (`AudioTrack::id`); nothing turns audio off.
    void selectAudioTrack(std::optional<qint64> trackId);

    // Calls `callback` on the main thread every `intervalMs` with the current time, while the
    // player lives, playing or not, until `removeTimeObserver` or until `context` is destroyed.
    // Returns a token (> 0).
    int addPeriodicTimeObserver(int intervalMs, QObject* context, std::function<void(double)> callback);
    void removeTimeObserver(int token);

    // Video equaliser, -100 … 100 (clamped), 0 is neutral.
    void setVideoEqualizer(VideoEqualizer which, int value);

    // Saves the current frame (with subtitles when `withSubtitles`) as an image file whose type
    // follows the extension. The synchronous form blocks until the file is written: use it only
    // without a render context (vo=null); with a picture on screen use the asynchronous form,
    // whose result comes as `screenshotFinished(requestId, error)`.
    std::optional<MediaError> screenshotToFile(const QString& path, bool withSubtitles = false);
    quint64 screenshotToFileAsync(const QString& path, bool withSubtitles = false);

    // The raw handle, for mpv's render API only (mpv_render_context_create and friends). It
    // stays owned by the player and valid for the player's lifetime; never call
    // mpv_wait_event, mpv_set_wakeup_callback or mpv_destroy on it.
    mpv_handle* handle() const { return m_handle; }

signals:
    void pausedChanged(bool paused);
    void rateChanged(double rate);
    void volumeChanged(float volume);
    void mutedChanged(bool muted);
    void seekCompleted();
    void screenshotFinished(quint64 requestId, const std::optional<MediaError>& error);

private:
    void initialize(const Config& config);
    void scheduleDrain();
    Q_INVOKABLE void drainEvents();
    void handleEvent(const mpv_event& event);
    void handlePropertyChange(const mpv_event& event);
    void handleLogMessage(const mpv_event& event);
    void handleEndFile(const mpv_event& event);
    void handleShutdown();
    void reportPendingFailure();
    void failCurrentLater(const MediaError& error);
    MediaError classifyLoadFailure(int mpvError) const;
    bool isCurrentEntry(qint64 entryId) const;

    static void wakeup(void* context);

    mpv_handle* m_handle = nullptr;
    std::atomic<bool> m_drainPosted{false};
    std::shared_ptr<PlayerItem> m_current;
    qint64 m_currentEntryId = -1;  // mpv's playlist entry id of the current load; -2: the next one started
    qint64 m_startedEntryId = -1;  // the entry mpv started last
    double m_timePos = 0;
    bool m_seekPending = false;
    std::optional<int> m_pendingFailure;  // mpv error of the current load's end, decided after the drain
    QStringList m_loadLog;          // warnings and errors since the current load started
    bool m_paused = false;
    double m_rate = 1.0;
    float m_volume = 1.0f;
    bool m_muted = false;
    int m_nextTimeObserver = 1;
    QHash<int, QTimer*> m_timeObservers;
    quint64 m_nextScreenshotId = 1;
    int m_networkTimeoutSeconds = 30;
    std::unique_ptr<MediaRelay> m_relay;  // the current item's, when it goes through one
    std::unique_ptr<MediaRelay> m_previousRelay;  // the replaced item's, until mpv ends it
};
