#include "platform/MediaPlayer.h"

#include "platform/LocalPlaylistServer.h"
#include "platform/MediaRelay.h"
#include "platform/MpvNode.h"
#include "platform/NetworkSession.h"
#include "platform/WebAddress.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cmath>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <dlfcn.h>

#include <mpv/client.h>

namespace {

constexpr char kDesktopAudioOutputs[] = "pipewire,pulse,alsa,jack";

enum PropertyId : quint64 {
    timePosId = 1,
    durationId,
    pauseId,
    pausedForCacheId,
    eofReachedId,
    speedId,
    volumeId,
    muteId,
    videoParamsId,
    trackListId,
};

// The player's setters queue their change and return: a synchronous set waits for mpv's core,
// which is busy for a good while as it opens a file (during the first window's build, say).
// Queued requests of one handle are applied in order, at the core's next turn; what the
// player reports comes from the engine's own notices, so it follows them.
void setPropertyAsync(mpv_handle* handle, const char* name, mpv_format format, void* data)
{
    mpv_set_property_async(handle, 0, name, format, data);
}

void setPropertyAsync(mpv_handle* handle, const char* name, const char* value)
{
    setPropertyAsync(handle, name, MPV_FORMAT_STRING, &value);
}

QString withoutControlCharacters(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out.append(c);
    return out;
}

// One item of an mpv string list given as text: "," separates items and "\\" escapes.
QString escapedListItem(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char(','))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

// Whether the asset's requests go through a MediaRelay: every web asset that carries cookies,
// playlist or progressive media alike, since FFmpeg's own matching would send them too widely.
bool needsRelay(const MediaAsset& asset)
{
    const QString scheme = asset.url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && asset.options
        && asset.options->httpCookies && !asset.options->httpCookies->isEmpty();
}

MediaRelay::Settings relaySettings(const MediaAsset& asset, int timeoutSeconds)
{
    MediaRelay::Settings settings;
    settings.userAgent = asset.options->httpUserAgent;
    settings.headerFields = asset.options->httpHeaderFields.value_or(QList<QPair<QByteArray, QByteArray>>{});
    settings.cookies = *asset.options->httpCookies;
    settings.timeout = std::chrono::seconds(qMax(1, timeoutSeconds));
    return settings;
}

QVariantMap perFileOptions(const MediaAsset& asset, bool relayed)
{
    QVariantMap options;
    if (!asset.options)
        return options;
    if (relayed) {
        // The relay sends the user agent, header fields and cookies itself; the engine's
        // requests go to this machine only.
        if (asset.options->isHLSPlaylist) {
            options.insert(QStringLiteral("demuxer"), QStringLiteral("lavf"));
            options.insert(QStringLiteral("demuxer-lavf-o"), QStringLiteral("extension_picky=0"));
        }
        return options;
    }
    std::optional<QString> userAgent = asset.options->httpUserAgent;
    QStringList headerFields;
    if (asset.options->httpHeaderFields) {
        for (const auto& [name, value] : *asset.options->httpHeaderFields) {
            const QString field = withoutControlCharacters(QString::fromUtf8(name)).trimmed();
            const QString text = withoutControlCharacters(QString::fromUtf8(value));
            if (field.isEmpty() || field.contains(QLatin1Char(':'))
                || field.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0)
                continue;
            if (field.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
                userAgent = text;
            else if (field.compare(QLatin1String("Referer"), Qt::CaseInsensitive) == 0)
                options.insert(QStringLiteral("referrer"), text);
            else
                headerFields.append(escapedListItem(field + QStringLiteral(": ") + text));
        }
    }
    if (userAgent && !userAgent->isEmpty())
        options.insert(QStringLiteral("user-agent"), withoutControlCharacters(*userAgent));
    if (!headerFields.isEmpty())
        options.insert(QStringLiteral("http-header-fields"), headerFields.join(QLatin1Char(',')));
    if (asset.options->isHLSPlaylist) {
        options.insert(QStringLiteral("demuxer"), QStringLiteral("lavf"));
        // Pages serve segments under any name ("seg1.jpg", "chunk.php"); FFmpeg's HLS demuxer
        // refuses such names unless told not to be picky about extensions.
        options.insert(QStringLiteral("demuxer-lavf-o"), QStringLiteral("extension_picky=0"));
    }
    return options;
}

MediaError mediaError(int code, const QString& description, std::optional<MediaError> underlying = std::nullopt)
{
    return MediaError(MediaError::mediaDomain, code, description, std::move(underlying));
}

MediaError engineError(int mpvError)
{
    return MediaError(MediaError::mpvDomain, mpvError, QString::fromUtf8(mpv_error_string(mpvError)));
}

void setOption(mpv_handle* handle, const char* name, const QByteArray& value)
{
    mpv_set_option_string(handle, name, value.constData());
}

Q_LOGGING_CATEGORY(lcAudioProbe, "mirvanta.audio.probe", QtWarningMsg)

// The sound libraries that mpv tries in turn print every failed probe straight to stderr (a
// machine without PipeWire, a JACK server or a sound card gets a screen of them), although mpv
// goes on to the next output and reports a real failure in its own log. Their chatter goes to a
// debug category instead (QT_LOGGING_RULES="mirvanta.audio.probe.debug=true" shows it).
extern "C" void quietAlsaError(const char* file, int line, const char* function, int error, const char* format, ...)
{
    if (!lcAudioProbe().isDebugEnabled())
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    qCDebug(lcAudioProbe, "ALSA %s:%d (%s) %s [%d]", file, line, function, text, error);
}

extern "C" void quietJackMessage(const char* message)
{
    qCDebug(lcAudioProbe, "JACK %s", message);
}

void quietAudioProbes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // libmpv links these libraries, so they are loaded by now; a build without one finds nothing.
        using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
        using JackHandler = void (*)(const char*);
        if (auto set = reinterpret_cast<int (*)(AlsaHandler)>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
            set(&quietAlsaError);
        for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
            if (auto set = reinterpret_cast<void (*)(JackHandler)>(dlsym(RTLD_DEFAULT, name)))
                set(&quietJackMessage);
    });
}

}  // namespace

void MediaPlayer::prepareProcessEnvironment()
{
    // PipeWire's client library logs through its own logger, set from the environment when mpv
    // starts it.
    if (!qEnvironmentVariableIsSet("PIPEWIRE_DEBUG"))
        qputenv("PIPEWIRE_DEBUG", "0");
}

MediaPlayer::MediaPlayer(QObject* parent)
    : MediaPlayer(Config{}, parent)
{
}

MediaPlayer::MediaPlayer(const Config& config, QObject* parent)
    : QObject(parent)
{
    m_networkTimeoutSeconds = config.networkTimeoutSeconds;
    initialize(config);
}

void MediaPlayer::initialize(const Config& config)
{
    // mpv_create refuses to run under a numeric locale other than C.
    std::setlocale(LC_NUMERIC, "C");
    quietAudioProbes();
    m_handle = mpv_create();
    if (!m_handle)
        return;

    setOption(m_handle, "config", "no");
    setOption(m_handle, "load-scripts", "no");
    setOption(m_handle, "ytdl", "no");
    setOption(m_handle, "osc", "no");
    // Nothing of mpv's own is drawn: no built-in scripts (console, statistics, profiles) and no
    // on-screen display, so mpv never loads fonts on its threads either.
    setOption(m_handle, "load-stats-overlay", "no");
    setOption(m_handle, "load-osd-console", "no");
    setOption(m_handle, "load-auto-profiles", "no");
    setOption(m_handle, "osd-level", "0");
    setOption(m_handle, "osd-bar", "no");
    setOption(m_handle, "input-default-bindings", "no");
    setOption(m_handle, "input-vo-keyboard", "no");
    setOption(m_handle, "sub-auto", "no");
    // Subtitles are drawn by our own overlays; an embedded subtitle stream must not show too.
    setOption(m_handle, "sid", "no");
    setOption(m_handle, "idle", "yes");
    setOption(m_handle, "keep-open", "yes");
    setOption(m_handle, "volume-max", "100");
    setOption(m_handle, "network-timeout", QByteArray::number(qMax(1, config.networkTimeoutSeconds)));
    // mpv gives the decoder one frame thread per core (up to 16). Four decode 4K60 H.264 faster
    // than real time even on a busy machine; each further one holds frames of its own (25 MiB at
    // 1080p from eight to four) and adds to the wait for the first picture.
    setOption(m_handle, "vd-lavc-threads", QByteArray::number(qBound(1, QThread::idealThreadCount(), 4)));
    setOption(m_handle, "vo", config.videoOutput.isEmpty() ? QByteArray("libmpv") : config.videoOutput);
    // Decoding is in software (hwdec stays off), so the render context needs no hardware
    // interop; probing them prints a failure for every GPU API the machine lacks (libcuda).
    setOption(m_handle, "gpu-hwdec-interop", "no");
    // Direct rendering makes the decoder ask the render thread (our GUI thread) for each new
    // frame buffer and wait for the answer; at the start of a file that thread is busy with the
    // first paint of the window, which held the first picture back by 40-60 ms. Frames are
    // decoded into memory of the decoder's own and uploaded from there.
    setOption(m_handle, "vd-lavc-dr", "no");
    // The audio outputs of a Linux desktop, in mpv's own order, without SDL's: it only wraps
    // these same systems again, and where none of them answers (a machine without sound) its
    // attempt took over 100 ms more while the first picture waited (mpv sets the picture up
    // once the audio has started or failed).
    setOption(m_handle, "ao", config.audioOutput.isEmpty() ? QByteArray(kDesktopAudioOutputs) : config.audioOutput);

    if (mpv_initialize(m_handle) < 0) {
        mpv_terminate_destroy(m_handle);
        m_handle = nullptr;
        return;
    }
    mpv_request_log_messages(m_handle, "warn");

    mpv_observe_property(m_handle, timePosId, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_handle, durationId, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_handle, pauseId, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_handle, pausedForCacheId, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(m_handle, eofReachedId, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(m_handle, speedId, "speed", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_handle, volumeId, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_handle, muteId, "mute", MPV_FORMAT_FLAG);
    mpv_observe_property(m_handle, videoParamsId, "video-params", MPV_FORMAT_NODE);
    mpv_observe_property(m_handle, trackListId, "track-list", MPV_FORMAT_NODE);

    mpv_set_wakeup_callback(m_handle, &MediaPlayer::wakeup, this);
}

MediaPlayer::~MediaPlayer()
{
    qDeleteAll(m_timeObservers);
    if (m_handle) {
        // After this returns mpv calls no more wakeups; a drain already queued for this object
        // is dropped by Qt with the object.
        mpv_set_wakeup_callback(m_handle, nullptr, nullptr);
        mpv_terminate_destroy(m_handle);
        m_handle = nullptr;
    }
    m_relay.reset();
    m_previousRelay.reset();
}

void MediaPlayer::wakeup(void* context)
{
    static_cast<MediaPlayer*>(context)->scheduleDrain();
}

void MediaPlayer::scheduleDrain()
{
    // Called on an mpv thread: post one drain at a time; the drain takes every pending event.
    if (!m_drainPosted.exchange(true))
        QMetaObject::invokeMethod(this, "drainEvents", Qt::QueuedConnection);
}

void MediaPlayer::drainEvents()
{
    m_drainPosted.store(false);
    while (m_handle) {
        mpv_event* event = mpv_wait_event(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
    if (m_pendingFailure)
        reportPendingFailure();
}

bool MediaPlayer::isCurrentEntry(qint64 entryId) const
{
    return m_current && m_currentEntryId >= 0 && entryId == m_currentEntryId;
}

void MediaPlayer::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        handlePropertyChange(event);
        break;
    case MPV_EVENT_LOG_MESSAGE:
        handleLogMessage(event);
        break;
    case MPV_EVENT_START_FILE: {
        const auto* start = static_cast<const mpv_event_start_file*>(event.data);
        if (m_current && m_currentEntryId == -2)
            m_currentEntryId = start->playlist_entry_id;  // the load's id was not reported
        m_startedEntryId = start->playlist_entry_id;
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        if (m_current && isCurrentEntry(m_startedEntryId))
            m_current->becomeReady();
        break;
    case MPV_EVENT_END_FILE:
        handleEndFile(event);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_seekPending) {
            m_seekPending = false;
            emit seekCompleted();
        }
        break;
    case MPV_EVENT_COMMAND_REPLY: {
        std::optional<MediaError> error;
        if (event.error < 0)
            error = engineError(event.error);
        emit screenshotFinished(event.reply_userdata, error);
        break;
    }
    case MPV_EVENT_SHUTDOWN:
        handleShutdown();
        break;
    default:
        break;
    }
}

void MediaPlayer::handlePropertyChange(const mpv_event& event)
{
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    const bool present = property->format != MPV_FORMAT_NONE && property->data;
    auto flag = [&] { return present && *static_cast<int*>(property->data) != 0; };
    auto number = [&]() -> std::optional<double> {
        if (!present)
            return std::nullopt;
        return *static_cast<double*>(property->data);
    };

    // The values of the file: until mpv has started the current item's own entry, a change
    // still describes the file it replaced (events queued before the load), and must not land
    // on the new item.
    PlayerItem* const fileItem = m_current && isCurrentEntry(m_startedEntryId) ? m_current.get() : nullptr;

    switch (event.reply_userdata) {
    case timePosId:
        if (!m_seekPending)
            m_timePos = number().value_or(0);
        break;
    case durationId:
        if (fileItem) {
            const auto d = number();
            fileItem->setDuration(d && std::isfinite(*d) && *d > 0 ? d : std::nullopt);
        }
        break;
    case pauseId:
        if (present && flag() != m_paused) {
            m_paused = flag();
            emit pausedChanged(m_paused);
        }
        break;
    case pausedForCacheId:
        if (fileItem && fileItem->status() == PlayerItem::Status::readyToPlay)
            fileItem->setStalled(flag());
        break;
    case eofReachedId:
        if (flag() && fileItem && fileItem->status() == PlayerItem::Status::readyToPlay)
            fileItem->reportPlayedToEnd();
        break;
    case speedId:
        if (const auto v = number(); v && *v != m_rate) {
            m_rate = *v;
            emit rateChanged(m_rate);
        }
        break;
    case volumeId:
        if (const auto v = number()) {
            const float volume = float(qBound(0.0, *v / 100.0, 1.0));
            if (volume != m_volume) {
                m_volume = volume;
                emit volumeChanged(m_volume);
            }
        }
        break;
    case muteId:
        if (present && flag() != m_muted) {
            m_muted = flag();
            emit mutedChanged(m_muted);
        }
        break;
    case videoParamsId:
        if (fileItem) {
            QSize size;
            if (present) {
                const QVariantMap params = mpvNodeToVariant(*static_cast<mpv_node*>(property->data)).toMap();
                const int w = params.value(QStringLiteral("dw")).toInt();
                const int h = params.value(QStringLiteral("dh")).toInt();
                const int rotate = params.value(QStringLiteral("rotate")).toInt();
                size = (rotate % 180 == 90) ? QSize(h, w) : QSize(w, h);
            }
            fileItem->setPresentationSize(size);
        }
        break;
    case trackListId:
        if (fileItem) {
            QList<AudioTrack> tracks;
            if (present) {
                const QVariantList list = mpvNodeToVariant(*static_cast<mpv_node*>(property->data)).toList();
                for (const QVariant& entry : list) {
                    const QVariantMap t = entry.toMap();
                    if (t.value(QStringLiteral("type")).toString() != QLatin1String("audio"))
                        continue;
                    AudioTrack track;
                    track.id = t.value(QStringLiteral("id")).toLongLong();
                    track.title = t.value(QStringLiteral("title")).toString();
                    track.language = t.value(QStringLiteral("lang")).toString();
                    track.codec = t.value(QStringLiteral("codec")).toString();
                    track.isDefault = t.value(QStringLiteral("default")).toBool();
                    track.isSelected = t.value(QStringLiteral("selected")).toBool();
                    tracks.append(track);
                }
            }
            fileItem->setAudioTracks(tracks);
        }
        break;
    default:
        break;
    }
}

void MediaPlayer::handleLogMessage(const mpv_event& event)
{
    const auto* message = static_cast<const mpv_event_log_message*>(event.data);
    // The one audio message worth the console: every output failed, so playback is silent.
    // (Each failed output before it is an expected probe and stays in the log.)
    if (message->log_level <= MPV_LOG_LEVEL_ERROR && qstrcmp(message->prefix, "cplayer") == 0
        && std::strstr(message->text, "no sound")) {
        static std::once_flag reported;
        std::call_once(reported, [&] { qWarning("mirvanta: %s", QByteArray(message->text).trimmed().constData()); });
    }
    if (!m_current)
        return;
    const QString text = QString::fromUtf8(message->text).trimmed();
    const QString line = QString::fromUtf8(message->prefix) + QStringLiteral(": ") + text;
    if (m_current->status() == PlayerItem::Status::unknown && m_loadLog.size() < 200)
        m_loadLog.append(line);

    static const QRegularExpression httpStatus(QStringLiteral("HTTP error (\\d{3})"));
    const auto match = httpStatus.match(text);
    if (message->log_level > MPV_LOG_LEVEL_ERROR && !match.hasMatch())
        return;
    PlayerErrorLogEvent entry;
    entry.errorComment = text;
    entry.errorStatusCode = match.hasMatch() ? match.captured(1).toLongLong() : MediaError::unknownCode;
    const QUrl& url = m_current->asset().url;
    entry.uri = url.toString(QUrl::FullyEncoded);
    if (!url.host().isEmpty())
        entry.serverAddress = url.host();
    m_current->appendErrorLog(entry);
}

void MediaPlayer::handleEndFile(const mpv_event& event)
{
    const auto* end = static_cast<const mpv_event_end_file*>(event.data);
    if (!isCurrentEntry(end->playlist_entry_id)) {
        m_previousRelay.reset();
        return;
    }
    switch (end->reason) {
    case MPV_END_FILE_REASON_ERROR:
        // mpv hands out log messages only once its event queue is empty, so the messages that
        // explain this failure come later in this drain: decide at its end.
        m_pendingFailure = end->error;
        break;
    case MPV_END_FILE_REASON_EOF:
        if (m_current->status() == PlayerItem::Status::readyToPlay)
            m_current->reportPlayedToEnd();
        else
            m_pendingFailure = MPV_ERROR_NOTHING_TO_PLAY;
        break;
    case MPV_END_FILE_REASON_REDIRECT:
        // A playlist was expanded in place: the item continues as its first entry.
        m_currentEntryId = -2;
        break;
    default:
        break;
    }
}

void MediaPlayer::reportPendingFailure()
{
    const int mpvError = *m_pendingFailure;
    m_pendingFailure.reset();
    if (!m_current)
        return;
    const MediaError cause = classifyLoadFailure(mpvError);
    if (m_current->status() == PlayerItem::Status::readyToPlay)
        m_current->reportFailedToPlayToEnd(mediaError(MediaError::noLongerPlayableCode, cause.description, cause));
    else
        m_current->fail(cause);
}

void MediaPlayer::handleShutdown()
{
    if (m_current) {
        const MediaError error = mediaError(MediaError::mediaServicesResetCode,
                                            QStringLiteral("The media engine stopped."));
        if (m_current->status() == PlayerItem::Status::readyToPlay)
            m_current->reportFailedToPlayToEnd(error);
        else
            m_current->fail(error);
    }
    mpv_set_wakeup_callback(m_handle, nullptr, nullptr);
    mpv_destroy(m_handle);
    m_handle = nullptr;
}

MediaError MediaPlayer::classifyLoadFailure(int mpvError) const
{
    const QString log = m_loadLog.join(QLatin1Char('\n'));
    static const QRegularExpression httpStatus(QStringLiteral("HTTP error (\\d{3})([^\\n]*)"));
    const auto match = httpStatus.match(log);
    // Through a relay the engine sees a 502 where the web did not answer; say what the web did.
    const auto transport = m_relay ? m_relay->lastTransportError() : std::nullopt;
    if (transport && (!match.hasMatch() || match.captured(1) == QLatin1String("502"))) {
        if (*transport == QNetworkReply::ConnectionRefusedError)
            return mediaError(MediaError::unknownCode, QStringLiteral("The server could not be reached."),
                              MediaError(MediaError::posixDomain, ECONNREFUSED, QStringLiteral("Connection refused")));
        if (*transport == QNetworkReply::TimeoutError || *transport == QNetworkReply::OperationCanceledError)
            return mediaError(MediaError::unknownCode, QStringLiteral("The server did not answer in time."),
                              MediaError(MediaError::posixDomain, ETIMEDOUT, QStringLiteral("Connection timed out")));
        return mediaError(MediaError::unknownCode, QStringLiteral("The server could not be reached."),
                          MediaError(MediaError::posixDomain, EHOSTUNREACH, QStringLiteral("No route to host")));
    }
    if (match.hasMatch()) {
        const int status = match.captured(1).toInt();
        const QString reason = match.captured(2).trimmed();
        // A 4xx answer names the request (not found, gone, forbidden), not the server's set-up:
        // it is an ordinary open failure that says the status. Only a 5xx answer is a server
        // that cannot serve the media.
        return mediaError(status >= 500 ? MediaError::serverCannotServeCode : MediaError::unknownCode,
                          QStringLiteral("The server answered HTTP %1%2.")
                              .arg(status)
                              .arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason),
                          MediaError(MediaError::httpDomain, status, reason));
    }
    const QUrl url = m_current ? m_current->asset().url : QUrl();
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        if (!file.exists())
            return mediaError(MediaError::unknownCode, QStringLiteral("The file does not exist."),
                              MediaError(MediaError::posixDomain, ENOENT, QStringLiteral("No such file or directory")));
        if (!file.isReadable() || file.isDir())
            return mediaError(MediaError::unknownCode, QStringLiteral("The file cannot be read."),
                              MediaError(MediaError::posixDomain, EACCES, QStringLiteral("Permission denied")));
    }
    if (log.contains(QLatin1String("Connection refused")))
        return mediaError(MediaError::unknownCode, QStringLiteral("The server could not be reached."),
                          MediaError(MediaError::posixDomain, ECONNREFUSED, QStringLiteral("Connection refused")));
    if (log.contains(QLatin1String("timed out"), Qt::CaseInsensitive))
        return mediaError(MediaError::unknownCode, QStringLiteral("The server did not answer in time."),
                          MediaError(MediaError::posixDomain, ETIMEDOUT, QStringLiteral("Connection timed out")));
    if (mpvError == MPV_ERROR_UNKNOWN_FORMAT || log.contains(QLatin1String("Failed to recognize file format"))
        || log.contains(QLatin1String("Invalid data found")))
        return mediaError(MediaError::unknownCode,
                          QStringLiteral("The file format is not recognised or the data is damaged."),
                          engineError(mpvError));
    if (mpvError == MPV_ERROR_NOTHING_TO_PLAY || log.contains(QLatin1String("No video or audio streams")))
        return mediaError(MediaError::unknownCode, QStringLiteral("The media has no audio or video to play."),
                          engineError(mpvError));
    return mediaError(MediaError::unknownCode, QStringLiteral("The media could not be opened."),
                      engineError(mpvError));
}

void MediaPlayer::failCurrentLater(const MediaError& error)
{
    std::weak_ptr<PlayerItem> weak = m_current;
    QMetaObject::invokeMethod(
        this,
        [weak, error] {
            if (auto item = weak.lock())
                item->fail(error);
        },
        Qt::QueuedConnection);
}

void MediaPlayer::replaceCurrentItem(std::shared_ptr<PlayerItem> item)
{
    // The previous item's relay answers until mpv has let go of that item (its end-file), so
    // its last reads end quietly instead of failing into the new item's log.
    if (m_relay)
        m_previousRelay = std::move(m_relay);
    m_current = std::move(item);
    m_currentEntryId = -1;
    m_startedEntryId = -1;
    m_loadLog.clear();
    m_pendingFailure.reset();
    m_timePos = 0;
    m_seekPending = false;

    auto stop = [this] {
        if (m_handle) {
            const char* args[] = {"stop", nullptr};
            mpv_command(m_handle, args);
        }
    };
    if (!m_current) {
        stop();
        return;
    }
    if (m_current->m_used) {
        stop();
        failCurrentLater(mediaError(MediaError::unknownCode, QStringLiteral("The item has already been played.")));
        return;
    }
    m_current->m_used = true;
    if (!m_handle) {
        failCurrentLater(mediaError(MediaError::mediaServicesResetCode,
                                    QStringLiteral("The media engine is not available.")));
        return;
    }

    const QUrl& url = m_current->asset().url;
    const QString scheme = url.scheme().toLower();
    QString target;
    if (scheme == QLatin1String("file") && !url.toLocalFile().isEmpty()) {
        // An absolute path: mpv can take no part of it for a protocol or an option.
        target = QFileInfo(url.toLocalFile()).absoluteFilePath();
    } else if (WebAddress::isWeb(url)) {
        target = url.toString(QUrl::FullyEncoded);
        if (needsRelay(m_current->asset())) {
            m_relay = std::make_unique<MediaRelay>(relaySettings(m_current->asset(), m_networkTimeoutSeconds),
                                                   NetworkSession::shared(), LocalPlaylistServer::shared());
            const QUrl relayed = m_relay->relayURL(url);
            if (relayed.isEmpty()) {
                // Never fall back to handing the cookies to the engine.
                m_relay.reset();
                stop();
                failCurrentLater(mediaError(MediaError::unknownCode, QStringLiteral("The media could not be opened.")));
                return;
            }
            target = relayed.toString(QUrl::FullyEncoded);
        }
    } else {
        stop();
        failCurrentLater(mediaError(
            MediaError::unknownCode,
            QStringLiteral("Addresses of the scheme \"%1\" cannot be played.").arg(scheme.left(32))));
        return;
    }

    QVariantMap command{
        {QStringLiteral("name"), QStringLiteral("loadfile")},
        {QStringLiteral("url"), target},
        {QStringLiteral("flags"), QStringLiteral("replace")},
    };
    const QVariantMap options = perFileOptions(m_current->asset(), m_relay != nullptr);
    if (!options.isEmpty())
        command.insert(QStringLiteral("options"), options);
    MpvNodeBuilder node(command);
    mpv_node result{};
    const int error = mpv_command_node(m_handle, node.node(), &result);
    if (error < 0) {
        failCurrentLater(mediaError(MediaError::unknownCode, QStringLiteral("The media could not be opened."),
                                    engineError(error)));
        return;
    }
    const QVariantMap reply = mpvNodeToVariant(result).toMap();
    mpv_free_node_contents(&result);
    bool ok = false;
    const qint64 id = reply.value(QStringLiteral("playlist_entry_id")).toLongLong(&ok);
    m_currentEntryId = ok ? id : -2;
}

void MediaPlayer::play()
{
    if (m_handle) {
        int no = 0;
        setPropertyAsync(m_handle, "pause", MPV_FORMAT_FLAG, &no);
    }
}

void MediaPlayer::pause()
{
    if (m_handle) {
        int yes = 1;
        setPropertyAsync(m_handle, "pause", MPV_FORMAT_FLAG, &yes);
    }
}

void MediaPlayer::setRate(double rate)
{
    if (!m_handle || !std::isfinite(rate))
        return;
    double speed = qBound(0.01, rate, 100.0);
    setPropertyAsync(m_handle, "speed", MPV_FORMAT_DOUBLE, &speed);
}

void MediaPlayer::setVolume(float volume)
{
    if (!m_handle || !std::isfinite(volume))
        return;
    double value = double(qBound(0.0f, volume, 1.0f)) * 100.0;
    setPropertyAsync(m_handle, "volume", MPV_FORMAT_DOUBLE, &value);
}

void MediaPlayer::setMuted(bool muted)
{
    if (m_handle) {
        int flag = muted ? 1 : 0;
        setPropertyAsync(m_handle, "mute", MPV_FORMAT_FLAG, &flag);
    }
}

void MediaPlayer::seek(double seconds)
{
    if (!m_handle || !m_current || !std::isfinite(seconds))
        return;
    const QByteArray target = QByteArray::number(qMax(0.0, seconds), 'f', 6);
    const char* args[] = {"seek", target.constData(), "absolute+exact", nullptr};
    if (mpv_command(m_handle, args) >= 0) {
        m_timePos = qMax(0.0, seconds);
        m_seekPending = true;
    }
}

double MediaPlayer::currentTime() const
{
    return m_current ? m_timePos : 0.0;
}

void MediaPlayer::selectAudioTrack(std::optional<qint64> trackId)
{
    if (!m_handle)
        return;
    const QByteArray value = trackId ? QByteArray::number(*trackId) : QByteArray("no");
    setPropertyAsync(m_handle, "aid", value.constData());
}

int MediaPlayer::addPeriodicTimeObserver(int intervalMs, QObject* context, std::function<void(double)> callback)
{
    const int token = m_nextTimeObserver++;
    auto* timer = new QTimer;
    timer->setInterval(qMax(1, intervalMs));
    connect(timer, &QTimer::timeout, context ? context : this,
            [this, callback = std::move(callback)] { callback(currentTime()); });
    if (context)
        connect(context, &QObject::destroyed, this, [this, token] { removeTimeObserver(token); });
    m_timeObservers.insert(token, timer);
    timer->start();
    return token;
}

void MediaPlayer::removeTimeObserver(int token)
{
    delete m_timeObservers.take(token);
}

void MediaPlayer::setVideoEqualizer(VideoEqualizer which, int value)
{
    if (!m_handle)
        return;
    const char* name = which == VideoEqualizer::brightness ? "brightness"
        : which == VideoEqualizer::contrast                 ? "contrast"
                                                            : "saturation";
    qint64 v = qBound(-100, value, 100);
    setPropertyAsync(m_handle, name, MPV_FORMAT_INT64, &v);
}

std::optional<MediaError> MediaPlayer::screenshotToFile(const QString& path, bool withSubtitles)
{
    if (!m_handle)
        return mediaError(MediaError::mediaServicesResetCode, QStringLiteral("The media engine is not available."));
    const QByteArray file = path.toUtf8();
    const char* args[] = {"screenshot-to-file", file.constData(), withSubtitles ? "subtitles" : "video", nullptr};
    const int error = mpv_command(m_handle, args);
    if (error < 0)
        return engineError(error);
    return std::nullopt;
}

quint64 MediaPlayer::screenshotToFileAsync(const QString& path, bool withSubtitles)
{
    const quint64 id = m_nextScreenshotId++;
    if (!m_handle) {
        QMetaObject::invokeMethod(
            this,
            [this, id] {
                emit screenshotFinished(id, mediaError(MediaError::mediaServicesResetCode,
                                                       QStringLiteral("The media engine is not available.")));
            },
            Qt::QueuedConnection);
        return id;
    }
    const QByteArray file = path.toUtf8();
    const char* args[] = {"screenshot-to-file", file.constData(), withSubtitles ? "subtitles" : "video", nullptr};
    const int error = mpv_command_async(m_handle, id, args);
    if (error < 0)
        QMetaObject::invokeMethod(
            this, [this, id, error] { emit screenshotFinished(id, engineError(error)); }, Qt::QueuedConnection);
    return id;
}
