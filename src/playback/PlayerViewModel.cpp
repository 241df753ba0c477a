#include "playback/PlayerViewModel.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/PlaybackTimeFormat.h"
#include "core/PlaybackPositionManager.h"
#include "core/PlaylistManager.h"
#include "core/RecentFilesManager.h"
#include "core/SubtitleSettings.h"
#include "platform/ErrorDescription.h"
#include "platform/FileBookmark.h"
#include "platform/FileChooser.h"
#include "platform/FrameGrabber.h"
#include "platform/LocalPlaylistServer.h"
#include "platform/NetworkSession.h"
#include "platform/PlayerItem.h"
#include "platform/Preferences.h"
#include "playback/AudioTrackDescriptions.h"
#include "playback/HLSRecovery.h"
#include "playback/HLSRecoveryPlaylist.h"
#include "playback/LibraryFolderBrowser.h"
#include "playback/LibraryListing.h"
#include "playback/MediaAssetHelpers.h"
#include "playback/SubtitlePreferenceMigration.h"
#include "playback/SubtitleTrackLoader.h"
#include "playback/WebPlaybackProbe.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPointer>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <chrono>
#include <cmath>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

const QString kAutoPlayOnSelection = QStringLiteral("autoPlayOnSelection");
const QString kDragOffsetY = QStringLiteral("subtitle_drag_offset_y");
const QString kDragOffsetActive = QStringLiteral("subtitle_drag_offset_active");
const QString kFullscreenFontScale = QStringLiteral("subtitle_fullscreen_font_scale");
const QString kSecondaryDragOffsetY = QStringLiteral("secondary_subtitle_drag_offset_y");
const QString kSecondaryDragOffsetActive = QStringLiteral("secondary_subtitle_drag_offset_active");
const QString kSecondaryFullscreenFontScale = QStringLiteral("secondary_subtitle_fullscreen_font_scale");
const QString kSelectedDirectoryBookmark = QStringLiteral("selectedDirectoryBookmark");

constexpr int kTickIntervalMs = 250;
constexpr double kResumeThreshold = 3.0;
constexpr double kRestartThreshold = 3.0;
// How long the track information waits for a value the engine reports after the item is
// ready (a live stream never reports a duration, an audio file never a picture size).
constexpr auto kTrackValueWait = 1500ms;
// The status wait wakes up this often to notice that a newer opening replaced its item.
constexpr auto kStatusWaitSlice = 500ms;

// The last path component without its last extension ("Show.S01E02.mkv" gives "Show.S01E02");
// a name that only starts with a dot keeps it.
QString nameWithoutExtension(const QUrl& url)
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

double fontScaleOr(const QString& key, double fallback)
{
    const auto stored = Preferences::shared().doubleValue(key);
    return stored && *stored > 0 ? *stored : fallback;
}

PlatformError toPlatformError(const MediaError& error)
{
    PlatformError result;
    result.domain = error.domain;
    result.code = error.code;
    result.localizedDescription = error.description;
    if (error.underlying)
        result.userInfo.insert(PlatformError::underlyingErrorKey, QVariant::fromValue(toPlatformError(*error.underlying)));
    return result;
}

std::optional<SubtitleStylePreset> presetWithID(const std::optional<QUuid>& id)
{
    if (!id)
        return std::nullopt;
    for (const auto& preset : SubtitleStylePreset::builtInPresets())
        if (preset.id == *id)
            return preset;
    for (const auto& preset : SubtitleSettings::customPresets())
        if (preset.id == *id)
            return preset;
    return std::nullopt;
}

}  // namespace

// --- Aspect ratio modes -------------------------------------------------------------------------

QList<PlayerViewModel::AspectRatioMode> PlayerViewModel::allAspectRatioModes()
{
    return {AspectRatioMode::fit, AspectRatioMode::fillWidth, AspectRatioMode::fillHeight, AspectRatioMode::fill,
            AspectRatioMode::stretch};
}

QString PlayerViewModel::rawValue(AspectRatioMode mode)
{
    switch (mode) {
    case AspectRatioMode::fit: return QStringLiteral("fit");
    case AspectRatioMode::fillWidth: return QStringLiteral("fill_width");
    case AspectRatioMode::fillHeight: return QStringLiteral("fill_height");
    case AspectRatioMode::fill: return QStringLiteral("fill");
    case AspectRatioMode::stretch: return QStringLiteral("stretch");
    }
    return {};
}

std::optional<PlayerViewModel::AspectRatioMode> PlayerViewModel::aspectRatioMode(const QString& raw)
{
    for (AspectRatioMode mode : allAspectRatioModes())
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

QString PlayerViewModel::localizedName(AspectRatioMode mode)
{
    switch (mode) {
    case AspectRatioMode::fit: return tr3(QStringLiteral("Fit"), QStringLiteral("비율 맞춤"), QStringLiteral("フィット"));
    case AspectRatioMode::fillWidth:
        return tr3(QStringLiteral("Fill Width"), QStringLiteral("가로 채우기"), QStringLiteral("横幅に合わせる"));
    case AspectRatioMode::fillHeight:
        return tr3(QStringLiteral("Fill Height"), QStringLiteral("세로 채우기"), QStringLiteral("高さに合わせる"));
    case AspectRatioMode::fill: return tr3(QStringLiteral("Fill"), QStringLiteral("화면 채우기"), QStringLiteral("フィル"));
    case AspectRatioMode::stretch:
        return tr3(QStringLiteral("Stretch"), QStringLiteral("늘리기"), QStringLiteral("ストレッチ"));
    }
    return {};
}

// --- Construction -------------------------------------------------------------------------------

PlayerViewModel::PlayerViewModel(const MediaPlayer::Config& playerConfig, QObject* parent)
    : QObject(parent)
{
    auto& prefs = Preferences::shared();
    m_player = new MediaPlayer(playerConfig, this);
    // Starting values are read directly; the setters write them back in the next steps.
    m_autoPlayOnSelection = prefs.boolOr(kAutoPlayOnSelection, false);
    m_playlistManager = new PlaylistManager(this);  // loads, then makes sure favourites exist
    m_subtitleStyle = SubtitleSettings::activeStyle();
    m_selectedPresetID = SubtitleSettings::activePresetID();
    m_subtitleDragOffsetY = prefs.doubleOr(kDragOffsetY, 0);
    m_isDragOffsetActive = prefs.boolOr(kDragOffsetActive, false);
    m_fullscreenFontScale = fontScaleOr(kFullscreenFontScale, 1.5);
    m_secondarySubtitleStyle = SubtitleSettings::secondaryActiveStyle();
    m_secondarySelectedPresetID = SubtitleSettings::secondaryActivePresetID();
    m_secondarySubtitleDragOffsetY = prefs.doubleOr(kSecondaryDragOffsetY, 0);
    m_secondaryIsDragOffsetActive = prefs.boolOr(kSecondaryDragOffsetActive, false);
    m_secondaryFullscreenFontScale = fontScaleOr(kSecondaryFullscreenFontScale, 1.3);
    m_playbackPositionManager = new PlaybackPositionManager(this);
    m_recentFilesManager = new RecentFilesManager(QStringLiteral("recentFiles"), this);
    m_recentSubtitleFilesManager = new RecentFilesManager(QStringLiteral("recentSubtitleFiles"), this);

    loadSubtitlePreferences();
    loadVideoAdjustments();
    startTimeObserver();
    restoreLibraryFolder();
}

PlayerViewModel::~PlayerViewModel()
{
    if (m_timeObserverToken)
        m_player->removeTimeObserver(*m_timeObserverToken);
    stopObservingItem();
}

void PlayerViewModel::loadSubtitlePreferences()
{
    SubtitlePreferenceMigration::migrateLegacySubtitleSettings();
    setSubtitleStyle(SubtitleSettings::activeStyle());
    setSelectedPresetID(SubtitleSettings::activePresetID());
    auto& prefs = Preferences::shared();
    setSubtitleDragOffsetY(prefs.doubleOr(kDragOffsetY, 0));
    setIsDragOffsetActive(prefs.boolOr(kDragOffsetActive, false));
    setFullscreenFontScale(fontScaleOr(kFullscreenFontScale, 1.5));
    setSecondarySubtitleStyle(SubtitleSettings::secondaryActiveStyle());
    setSecondarySelectedPresetID(SubtitleSettings::secondaryActivePresetID());
    setSecondarySubtitleDragOffsetY(prefs.doubleOr(kSecondaryDragOffsetY, 0));
    setSecondaryIsDragOffsetActive(prefs.boolOr(kSecondaryDragOffsetActive, false));
    setSecondaryFullscreenFontScale(fontScaleOr(kSecondaryFullscreenFontScale, 1.3));
}

void PlayerViewModel::loadVideoAdjustments()
{
    auto& prefs = Preferences::shared();
    // Only an entry that is there is read back (and so written back); a value of another type
    // counts as no usable entry.
    if (const auto value = prefs.doubleValue(QStringLiteral("videoBrightness")))
        setBrightness(*value);
    if (const auto value = prefs.doubleValue(QStringLiteral("videoContrast")))
        setContrast(*value);
    if (const auto value = prefs.doubleValue(QStringLiteral("videoSaturation")))
        setSaturation(*value);
}

bool PlayerViewModel::isSubtitleStyleModified() const
{
    const auto preset = presetWithID(m_selectedPresetID);
    return preset && !m_subtitleStyle.hasSameAppearance(*preset);
}

bool PlayerViewModel::isSecondarySubtitleStyleModified() const
{
    const auto preset = presetWithID(m_secondarySelectedPresetID);
    return preset && !m_secondarySubtitleStyle.hasSameAppearance(*preset);
}

// --- Opening and transport ----------------------------------------------------------------------

void PlayerViewModel::openMedia(const QUrl& url, const std::optional<WebPlaybackContext>& context)
{
    const bool isFile = url.isLocalFile() || url.scheme() == QLatin1String("file");
    savePlaybackPosition();
    if (m_securityScopedURL) {
        FileBookmark::stopAccessing(*m_securityScopedURL);
        setSecurityScopedURL(std::nullopt);
    }
    clearABRepeat();
    setBookmarks({});
    setSubtitleTracks({});
    setIsTranscriptionVisible(false);
    setCurrentWebPlaybackContext(isFile ? std::nullopt : context);
    setLastWebPlaybackProbe(std::nullopt);
    setHasAttemptedPlaylistNormalizationRecovery(false);
    cancelWebPlaybackProbe();
    if (isFile && FileBookmark::startAccessing(url))
        setSecurityScopedURL(url);

    const quint64 generation = ++m_openingGeneration;
    m_suppressNextPositionSave = false;
    auto item = PlayerItem::create(MediaAssetHelpers::makeAsset(url, context));
    setMediaLoadingState(MediaLoadingState::loading());
    if (!isFile)
        startWebPlaybackProbe(url, context);
    observeItem(item);
    m_currentItem = item;
    m_player->replaceCurrentItem(item);
    setHasCurrentItem(true);
    m_player->setRate(m_playbackSpeed);
    m_player->play();
    setIsPlaying(true);
    setCurrentFileName(nameWithoutExtension(url));
    setCurrentMediaURL(url);
    if (isFile)
        loadAutoDetectedSubtitles(url, generation);
    m_recentFilesManager->add(MediaItem::fromFileURL(url));
    loadTrackInfo(item, url, generation);
}

QCoro::Task<> PlayerViewModel::loadTrackInfo(std::shared_ptr<PlayerItem> item, QUrl url, quint64 generation)
{
    QPointer<PlayerViewModel> self(this);
    // The engine learns everything at once when the item is loaded; until then there is
    // nothing to read. A replaced item is left behind as soon as the wait notices it.
    while (item->status() == PlayerItem::Status::unknown) {
        co_await qCoro(item.get(), &PlayerItem::statusChanged, kStatusWaitSlice);
        if (!self || !self->isCurrentOpening(generation))
            co_return;
    }
    const bool loaded = item->status() == PlayerItem::Status::readyToPlay;
    if (loaded) {
        if (!item->duration()) {
            co_await qCoro(item.get(), &PlayerItem::durationChanged, kTrackValueWait);
            if (!self || !self->isCurrentOpening(generation))
                co_return;
        }
        setDuration(finiteOrZero(item->duration().value_or(0)));

        if (item->presentationSize().isEmpty()) {
            co_await qCoro(item.get(), &PlayerItem::presentationSizeChanged, kTrackValueWait);
            if (!self || !self->isCurrentOpening(generation))
                co_return;
        }
        const QSize size = item->presentationSize();
        if (size.width() != 0 && size.height() != 0)
            setVideoAspectRatio(std::abs(double(size.width()) / double(size.height())));
    }

    if (m_player->currentItem())
        loadAudioTracks();
    else
        setAudioTracks({});

    const auto positions = m_playbackPositionManager->loadPositions();
    const auto stored = positions.find(PlaybackPositionManager::key(url));
    if (stored != positions.end() && *stored > kResumeThreshold)
        seek(*stored);
}

void PlayerViewModel::closeMedia()
{
    savePlaybackPosition();
    m_player->pause();
    stopObservingItem();
    ++m_openingGeneration;
    m_suppressNextPositionSave = false;
    m_currentItem.reset();
    m_player->replaceCurrentItem(nullptr);
    setHasCurrentItem(false);
    setIsPlaying(false);
    setCurrentTime(0);
    setDuration(0);
    setCurrentFileName(QString());
    setCurrentMediaURL(std::nullopt);
    setCurrentWebPlaybackContext(std::nullopt);
    setLastWebPlaybackProbe(std::nullopt);
    setHasAttemptedPlaylistNormalizationRecovery(false);
    cancelWebPlaybackProbe();
    removeRecoveryPlaylist(m_temporaryPlaylistURL);
    setTemporaryPlaylistURL(std::nullopt);
    setAudioTracks({});
    setMediaLoadingState(MediaLoadingState::idle());
    clearABRepeat();
}

void PlayerViewModel::savePlaybackPosition()
{
    if (!m_hasCurrentItem || !(m_duration > 0))
        return;
    PlayerItem* item = m_player->currentItem();
    if (!item)
        return;
    if (m_suppressNextPositionSave)
        return;
    m_playbackPositionManager->savePosition(m_currentTime, playbackPositionURL(*item));
}

void PlayerViewModel::togglePlayPause()
{
    if (m_isPlaying) {
        m_player->pause();
        setIsPlaying(false);
    } else if (m_hasCurrentItem) {
        m_player->setRate(m_playbackSpeed);
        m_player->play();
        setIsPlaying(true);
    }
}

void PlayerViewModel::seek(double seconds)
{
    const double target = std::isnan(seconds) ? 0.0 : std::max(0.0, std::min(seconds, m_duration));
    m_player->seek(target);
    setCurrentTime(target);
}

void PlayerViewModel::setPlaybackSpeed(float rate)
{
    assignPlaybackSpeed(rate);
    // The engine's speed is also the speed of the next start; it never starts playback.
    m_player->setRate(rate);
}

void PlayerViewModel::clearABRepeat()
{
    setAbRepeatA(std::nullopt);
    setAbRepeatB(std::nullopt);
}

void PlayerViewModel::openURLInput()
{
    QString text = m_urlInputString.trimmed();
    if (text.isEmpty())
        return;
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return;
    setUrlInputString(QString());
    openMedia(url);
}

// --- Web streams, subtitle tracks and style presets ---------------------------------------------

void PlayerViewModel::cancelWebPlaybackProbe()
{
    if (!m_webPlaybackProbe)
        return;
    m_webPlaybackProbe->disconnect(this);
    m_webPlaybackProbe->cancel();
    m_webPlaybackProbe->deleteLater();
    m_webPlaybackProbe = nullptr;
}

QUrl PlayerViewModel::playbackPositionURL(const PlayerItem& item) const
{
    if (m_servedRecoveryPlaylistURL && item.asset().url == *m_servedRecoveryPlaylistURL && m_currentMediaURL)
        return *m_currentMediaURL;
    return item.asset().url;
}

std::optional<SubtitleTrack> PlayerViewModel::activeSubtitleTrack() const
{
    for (const SubtitleTrack& track : m_subtitleTracks)
        if (track.isEnabled)
            return track;
    if (m_subtitleTracks.isEmpty())
        return std::nullopt;
    return m_subtitleTracks.first();
}

QList<SubtitleTrack> PlayerViewModel::enabledSubtitleTracks() const
{
    QList<SubtitleTrack> enabled;
    for (const SubtitleTrack& track : m_subtitleTracks) {
        if (!track.isEnabled)
            continue;
        enabled << track;
        if (enabled.size() == 2)
            break;
    }
    return enabled;
}

void PlayerViewModel::replaceActiveSubtitleCues(const QList<SubtitleCue>& cues)
{
    QList<SubtitleTrack> tracks = m_subtitleTracks;
    for (SubtitleTrack& track : tracks) {
        if (track.isEnabled) {
            track.cues = cues;
            setSubtitleTracks(tracks);
            return;
        }
    }
    if (!tracks.isEmpty()) {
        tracks.first().cues = cues;
        setSubtitleTracks(tracks);
        return;
    }
    SubtitleTrack track;
    track.id = QUuid::createUuid();
    track.displayName = tr3(QStringLiteral("Default"), QStringLiteral("기본"), QStringLiteral("デフォルト"));
    track.source = SubtitleTrackSource::file;
    track.cues = cues;
    track.isEnabled = true;
    setSubtitleTracks({track});
}

void PlayerViewModel::setSubtitlesEnabled(bool enabled)
{
    if (enabled) {
        if (m_subtitleTracks.isEmpty() || enabledSubtitleTracks().size() > 0)
            return;
        QList<SubtitleTrack> tracks = m_subtitleTracks;
        tracks.first().isEnabled = true;
        setSubtitleTracks(tracks);
        return;
    }
    // One change per track, front to back.
    for (qsizetype i = 0; i < m_subtitleTracks.size(); ++i) {
        QList<SubtitleTrack> tracks = m_subtitleTracks;
        tracks[i].isEnabled = false;
        setSubtitleTracks(tracks);
    }
}

void PlayerViewModel::toggleSubtitleTrack(const QUuid& id)
{
    QList<SubtitleTrack> tracks = m_subtitleTracks;
    for (SubtitleTrack& track : tracks) {
        if (track.id == id) {
            track.isEnabled = !track.isEnabled;
            setSubtitleTracks(tracks);
            return;
        }
    }
}

void PlayerViewModel::importSubtitle(const QUrl& url, bool isEnabled)
{
    FileBookmark::startAccessing(url);
    const std::optional<SubtitleTrack> track = SubtitleTrackLoader::importedTrack(url, isEnabled);
    FileBookmark::stopAccessing(url);
    if (!track)
        return;
    setSubtitleTracks(m_subtitleTracks + QList<SubtitleTrack>{*track});
    m_recentSubtitleFilesManager->add(MediaItem::fromFileURL(url));
}

void PlayerViewModel::setStyleFromPreset(const SubtitleStylePreset& preset, bool secondary)
{
    if (secondary) {
        setSecondarySubtitleStyle(preset);
        setSecondarySelectedPresetID(preset.id);
        setSecondarySubtitleDragOffsetY(0);
        setSecondaryIsDragOffsetActive(false);
    } else {
        setSubtitleStyle(preset);
        setSelectedPresetID(preset.id);
        setSubtitleDragOffsetY(0);
        setIsDragOffsetActive(false);
    }
}

void PlayerViewModel::applySubtitlePreset(const SubtitleStylePreset& preset) { setStyleFromPreset(preset, false); }

void PlayerViewModel::applySecondarySubtitlePreset(const SubtitleStylePreset& preset)
{
    setStyleFromPreset(preset, true);
}

void PlayerViewModel::saveSubtitleStyleAsPreset(const QString& name, bool secondary)
{
    SubtitleStylePreset preset = secondary ? m_secondarySubtitleStyle : m_subtitleStyle;
    preset.id = QUuid::createUuid();
    preset.name = name;
    preset.isBuiltIn = false;
    QList<SubtitleStylePreset> presets = SubtitleSettings::customPresets();
    presets << preset;
    SubtitleSettings::setCustomPresets(presets);
    if (secondary)
        setSecondarySelectedPresetID(preset.id);
    else
        setSelectedPresetID(preset.id);
}

void PlayerViewModel::deleteSubtitlePreset(const QUuid& id)
{
    QList<SubtitleStylePreset> presets = SubtitleSettings::customPresets();
    presets.removeIf([&id](const SubtitleStylePreset& preset) { return preset.id == id; });
    SubtitleSettings::setCustomPresets(presets);
    if (m_selectedPresetID == id)
        setSelectedPresetID(std::nullopt);
    if (m_secondarySelectedPresetID == id)
        setSecondarySelectedPresetID(std::nullopt);
}

void PlayerViewModel::resetSecondarySubtitleStyle()
{
    applySecondarySubtitlePreset(SubtitleStylePreset::secondaryDefault());
    setSecondarySubtitleDragOffsetY(0);
    setSecondaryIsDragOffsetActive(false);
    setSecondaryFullscreenFontScale(1.3);
}

// --- The play queue -----------------------------------------------------------------------------

void PlayerViewModel::playItem(const MediaItem& item)
{
    Playlist queue = m_playlist;
    int index = -1;
    for (int i = 0; i < queue.items.size(); ++i) {
        if (queue.items[i].url == item.url) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        queue.items.append(item);
        index = int(queue.items.size()) - 1;
    }
    queue.currentIndex = index;
    setPlaylist(queue);
    openMedia(item.resolvedURL().value_or(item.url));
}

void PlayerViewModel::openQueueIndex(int index)
{
    if (index < 0 || index >= m_playlist.items.size())
        return;
    Playlist queue = m_playlist;
    queue.currentIndex = index;
    setPlaylist(queue);
    const MediaItem& item = m_playlist.items[index];
    openMedia(item.resolvedURL().value_or(item.url));
}

void PlayerViewModel::playItems(const QList<MediaItem>& items, int index)
{
    Playlist queue = m_playlist;
    queue.items = items;
    queue.currentIndex = items.isEmpty() ? std::nullopt : std::optional<int>(0);
    setPlaylist(queue);
    if (index >= 0 && index < items.size())
        openQueueIndex(index);
}

void PlayerViewModel::handleImportedFiles(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    QList<MediaItem> items;
    for (const QUrl& url : urls)
        items.append(MediaItem::fromFileURL(url));

    Playlist queue = m_playlist;
    if (queue.items.isEmpty() && urls.size() == 1) {
        queue.items.append(items.first());
        queue.currentIndex = 0;
        setPlaylist(queue);
        openMedia(urls.first());
    } else {
        const int firstNew = int(queue.items.size());
        queue.items.append(items);
        if (!queue.currentIndex)
            queue.currentIndex = 0;
        if (!m_isPlaying)
            queue.currentIndex = firstNew;
        setPlaylist(queue);
        if (!m_isPlaying)
            openMedia(urls.first());
    }
    if (urls.size() > 1)
        setIsPlaylistVisible(true);
}

void PlayerViewModel::playNext()
{
    Playlist queue = m_playlist;
    if (!queue.next())
        return;
    const int index = *queue.currentIndex;
    setPlaylist(queue);
    openQueueIndex(index);
}

void PlayerViewModel::playPrevious()
{
    if (m_currentTime > kRestartThreshold) {
        m_player->seek(0);
        setCurrentTime(0);
        return;
    }
    Playlist queue = m_playlist;
    if (!queue.previous())
        return;
    const int index = *queue.currentIndex;
    setPlaylist(queue);
    openQueueIndex(index);
}

void PlayerViewModel::playPlaylistItem(int index)
{
    openQueueIndex(index);
}

void PlayerViewModel::playSavedPlaylist(const SavedPlaylist& saved)
{
    Playlist queue = m_playlist;
    queue.items = saved.items;
    queue.currentIndex = saved.items.isEmpty() ? std::nullopt : std::optional<int>(0);
    setPlaylist(queue);
    if (!saved.items.isEmpty())
        openQueueIndex(0);
    setIsPlaylistVisible(true);
}

// --- Observation --------------------------------------------------------------------------------

void PlayerViewModel::startTimeObserver()
{
    QPointer<PlayerViewModel> self(this);
    m_timeObserverToken = m_player->addPeriodicTimeObserver(kTickIntervalMs, this, [self](double seconds) {
        if (self)
            self->handleTimeTick(seconds);
    });
}

void PlayerViewModel::handleTimeTick(double seconds)
{
    if (m_isSeeking)
        return;
    setCurrentTime(finiteOrZero(seconds));
    PlayerItem* item = m_player->currentItem();
    setDuration(item && item->duration() ? finiteOrZero(*item->duration()) : 0.0);
    updateSubtitleCues();
    applyABRepeat();
}

void PlayerViewModel::updateSubtitleCues()
{
    const double t = m_currentTime;
    QList<SubtitleTrack> tracks = m_subtitleTracks;
    bool changed = false;
    for (SubtitleTrack& track : tracks) {
        QString text;
        if (track.isEnabled) {
            for (const SubtitleCue& cue : track.cues) {
                if (cue.startTime <= t && t <= cue.endTime) {
                    text = cue.text;
                    break;
                }
            }
        }
        if (track.currentText != text) {
            track.currentText = text;
            changed = true;
        }
    }
    if (changed)
        setSubtitleTracks(tracks);
}

void PlayerViewModel::applyABRepeat()
{
    if (m_abRepeatA && m_abRepeatB && m_currentTime >= *m_abRepeatB)
        seek(*m_abRepeatA);
}

void PlayerViewModel::forgetFinishedPosition()
{
    PlayerItem* item = m_player->currentItem();
    if (!item)
        return;
    auto positions = m_playbackPositionManager->loadPositions();
    if (positions.remove(PlaybackPositionManager::key(playbackPositionURL(*item))) > 0)
        m_playbackPositionManager->savePositions(positions);
}

void PlayerViewModel::handlePlayedToEnd()
{
    // Its position is at its end: resuming there would skip it, so none is kept.
    forgetFinishedPosition();
    const auto restart = [this](bool play) {
        m_player->seek(0);
        if (play)
            m_player->play();
    };
    if (m_playlist.repeatMode == Playlist::RepeatMode::one) {
        restart(true);
        return;
    }
    Playlist queue = m_playlist;
    const bool stepped = queue.next().has_value();
    setPlaylist(queue);
    if (stepped) {
        m_suppressNextPositionSave = true;
        openQueueIndex(*queue.currentIndex);
        return;
    }
    if (m_playlist.repeatMode == Playlist::RepeatMode::all) {
        restart(true);
        return;
    }
    restart(false);
    m_player->pause();
    setIsPlaying(false);
    setCurrentTime(0);
}

void PlayerViewModel::observeItem(const std::shared_ptr<PlayerItem>& item)
{
    stopObservingItem();
    PlayerItem* raw = item.get();
    // Only this model's own current item is heard, and each handler is bound to the opening
    // it was made for, so a late signal of a replaced item never lands on its successor.
    const quint64 generation = m_openingGeneration;
    m_itemConnections << connect(raw, &PlayerItem::statusChanged, this, [this, raw, generation] {
        if (isCurrentOpening(generation))
            handleItemStatus(raw);
    });
    // The end is handled on the next turn of the event loop: the engine's own pause at the end
    // of the item is then already behind us, and the item is not replaced inside its own signal.
    m_itemConnections << connect(
        raw, &PlayerItem::didPlayToEnd, this,
        [this, generation] {
            if (isCurrentOpening(generation))
                handlePlayedToEnd();
        },
        Qt::QueuedConnection);
    m_itemConnections << connect(raw, &PlayerItem::playbackStalled, this, [this, generation] {
        if (isCurrentOpening(generation))
            handleStall();
    });
    m_itemConnections << connect(raw, &PlayerItem::playbackStallEnded, this, [this, generation] {
        if (isCurrentOpening(generation))
            handleStallEnded();
    });
    m_itemConnections << connect(raw, &PlayerItem::failedToPlayToEnd, this,
                                 [this, generation](const MediaError& error) {
                                     if (isCurrentOpening(generation))
                                         handleFailedToPlayToEnd(error);
                                 });
    m_itemConnections << connect(raw, &PlayerItem::newErrorLogEntry, this, [this, raw, generation] {
        if (isCurrentOpening(generation))
            handleErrorLogEntry(raw);
    });
    // The status at the start of the observation counts as its first value.
    handleItemStatus(raw);
}

void PlayerViewModel::stopObservingItem()
{
    for (const auto& connection : std::as_const(m_itemConnections))
        disconnect(connection);
    m_itemConnections.clear();
}

void PlayerViewModel::handleItemStatus(PlayerItem* item)
{
    switch (item->status()) {
    case PlayerItem::Status::failed:
        handleItemFailure(MediaAssetHelpers::userFacingMessage(item->error()), m_openingGeneration);
        break;
    case PlayerItem::Status::readyToPlay:
        setMediaLoadingState(MediaLoadingState::ready());
        break;
    case PlayerItem::Status::unknown:
        setMediaLoadingState(MediaLoadingState::loading());
        break;
    }
}

QCoro::Task<> PlayerViewModel::handleItemFailure(QString message, quint64 generation)
{
    QPointer<PlayerViewModel> self(this);
    // Also when a record exists: the HEAD's record may stand while the GET is pending.
    co_await waitForWebPlaybackProbe();
    if (!self || !self->isCurrentOpening(generation))
        co_return;
    if (shouldAttemptNormalizedHLSRecovery()) {
        setHasAttemptedPlaylistNormalizationRecovery(true);
        setMediaLoadingState(MediaLoadingState::loading());
        co_await attemptNormalizedHLSRecovery(message, generation);
        co_return;
    }
    setMediaLoadingState(MediaLoadingState::failed(message));
}

void PlayerViewModel::handleStall()
{
    if (m_mediaLoadingState.isFailed())
        return;
    setMediaLoadingState(MediaLoadingState::stalled());
}

void PlayerViewModel::handleStallEnded()
{
    // Data arrived again for the same item: it plays on, so the stall is over.
    if (m_mediaLoadingState.kind == MediaLoadingState::Kind::stalled)
        setMediaLoadingState(MediaLoadingState::ready());
}

void PlayerViewModel::handleFailedToPlayToEnd(const MediaError& error)
{
    setMediaLoadingState(MediaLoadingState::failed(describeError(toPlatformError(error))));
}

void PlayerViewModel::handleErrorLogEntry(PlayerItem* item)
{
    if (item->errorLog().isEmpty())
        return;
    const PlayerErrorLogEvent& event = item->errorLog().last();
    QStringList parts;
    if (event.errorComment)
        parts << *event.errorComment;
    parts << LocalizedText::errorCode(event.errorStatusCode);
    parts << QStringLiteral("uri=") + event.uri.value_or(QStringLiteral("unknown"));
    parts << QStringLiteral("server=") + event.serverAddress.value_or(QStringLiteral("unknown"));
    if (m_mediaLoadingState.kind == MediaLoadingState::Kind::loading)
        setMediaLoadingState(MediaLoadingState::failed(parts.join(QStringLiteral(" | "))));
}

// --- Hooks of later features --------------------------------------------------------------------

void PlayerViewModel::startWebPlaybackProbe(const QUrl& url, const std::optional<WebPlaybackContext>& context)
{
    cancelWebPlaybackProbe();
    auto* probe = new WebPlaybackProbe(NetworkSession::shared(), this);
    m_webPlaybackProbe = probe;
    const quint64 generation = m_openingGeneration;
    connect(probe, &WebPlaybackProbe::recorded, this, [this, generation](const WebPlaybackProbeResult& result) {
        if (isCurrentOpening(generation))
            setLastWebPlaybackProbe(result);
    });
    probe->start(url, context);
}

QCoro::Task<> PlayerViewModel::waitForWebPlaybackProbe()
{
    QPointer<WebPlaybackProbe> probe(m_webPlaybackProbe);
    // The probe ends within its two time-outs; a cancelled one finishes at once.
    while (probe && !probe->isFinished())
        co_await qCoro(probe.data(), &WebPlaybackProbe::finished, kStatusWaitSlice);
}

bool PlayerViewModel::shouldAttemptNormalizedHLSRecovery() const
{
    if (m_hasAttemptedPlaylistNormalizationRecovery)
        return false;
    if (!m_currentMediaURL)
        return false;
    if (m_currentMediaURL->isLocalFile() || m_currentMediaURL->scheme() == QLatin1String("file"))
        return false;
    const QString extension = QFileInfo(m_currentMediaURL->path()).suffix().toLower();
    if (extension == QLatin1String("m3u8") || extension == QLatin1String("m3u"))
        return false;
    if (!m_lastWebPlaybackProbe)
        return false;
    const auto& preview = m_lastWebPlaybackProbe->bodyPreview;
    return preview && preview->startsWith(QLatin1String("#EXTM3U"));
}

QCoro::Task<> PlayerViewModel::attemptNormalizedHLSRecovery(QString failureMessage, quint64 generation)
{
    QPointer<PlayerViewModel> self(this);
    const auto fail = [this, &failureMessage] { setMediaLoadingState(MediaLoadingState::failed(failureMessage)); };
    const std::optional<QUrl> url = m_currentMediaURL;
    if (!url || url->isLocalFile() || url->scheme() == QLatin1String("file")) {
        fail();
        co_return;
    }
    const std::optional<WebPlaybackContext> context = m_currentWebPlaybackContext;

    const HLSRecovery::FetchResult fetched
        = co_await HLSRecovery::fetchMediaPlaylist(NetworkSession::shared(), *url, context);
    // A later opening or close owns the player now; this recovery's result is dropped.
    if (!self || !self->isCurrentOpening(generation))
        co_return;
    if (!fetched.playlist) {
        fail();
        co_return;
    }

    removeRecoveryPlaylist(m_temporaryPlaylistURL);
    const QUrl file = writeRecoveryPlaylist(fetched.playlist->rewritten);
    if (file.isEmpty()) {
        fail();
        co_return;
    }
    setTemporaryPlaylistURL(file);
    // Served over HTTP so mpv opens it with the network options: the page's context then goes
    // with every key and segment request, and the HLS demuxer gets no file access.
    const QUrl served = LocalPlaylistServer::shared().publish(file.toLocalFile());
    if (served.isEmpty()) {
        fail();
        co_return;
    }
    m_servedRecoveryPlaylistURL = served;

    auto item = PlayerItem::create(HLSRecovery::makeAsset(served, *fetched.playlist, context));
    observeItem(item);
    m_currentItem = item;
    m_player->replaceCurrentItem(item);
    m_player->setRate(m_playbackSpeed);
    m_player->play();
    setIsPlaying(true);
}

void PlayerViewModel::removeRecoveryPlaylist(const std::optional<QUrl>& url)
{
    if (m_servedRecoveryPlaylistURL) {
        LocalPlaylistServer::shared().revoke(*m_servedRecoveryPlaylistURL);
        m_servedRecoveryPlaylistURL.reset();
    }
    ::removeRecoveryPlaylist(url);
}

QCoro::Task<> PlayerViewModel::loadAutoDetectedSubtitles(QUrl url, quint64 generation)
{
    if (!SubtitleSettings::multiSubtitleAutoDetect())
        co_return;
    QPointer<PlayerViewModel> self(this);
    // Read off the main thread: a file beside the video may be slow or large.
    const auto tracks = co_await SubtitleTrackLoader::detectSubtitleTracksInBackground(url);
    if (!self || !self->isCurrentOpening(generation) || !tracks)
        co_return;
    // Ahead of any track added while the files were read (an import).
    setSubtitleTracks(*tracks + m_subtitleTracks);
}

void PlayerViewModel::loadAudioTracks()
{
    if (!m_currentItem) {
        setAudioTracks({});
        return;
    }
    readAudioTracks(m_currentItem, m_openingGeneration);
}

void PlayerViewModel::restoreLibraryFolder()
{
    const auto data = Preferences::shared().dataValue(kSelectedDirectoryBookmark);
    if (!data)
        return;
    // A stale bookmark still names the folder; it is not written again.
    const auto resolved = FileBookmark::resolve(*data);
    if (!resolved)
        return;
    const QUrl url = resolved->url;
    if (FileBookmark::startAccessing(url))
        setDirectorySecurityScopedURL(url);
    setRootDirectoryURL(url);
    setSelectedDirectoryURL(url);
    loadDirectory(url);
}

// --- Properties ---------------------------------------------------------------------------------

void PlayerViewModel::setIsPlaying(bool value)
{
    const bool changed = !(m_isPlaying == value);
    m_isPlaying = value;
    if (changed)
        emit isPlayingChanged();
}

void PlayerViewModel::setHasCurrentItem(bool value)
{
    const bool changed = !(m_hasCurrentItem == value);
    m_hasCurrentItem = value;
    if (changed)
        emit hasCurrentItemChanged();
}

void PlayerViewModel::setCurrentTime(double value)
{
    const bool changed = !(m_currentTime == value);
    m_currentTime = value;
    if (changed)
        emit currentTimeChanged();
}

void PlayerViewModel::setDuration(double value)
{
    const bool changed = !(m_duration == value);
    m_duration = value;
    if (changed)
        emit durationChanged();
}

void PlayerViewModel::setIsSeeking(bool value)
{
    const bool changed = !(m_isSeeking == value);
    m_isSeeking = value;
    if (changed)
        emit isSeekingChanged();
}

void PlayerViewModel::setAutoPlayOnSelection(bool value)
{
    const bool changed = !(m_autoPlayOnSelection == value);
    m_autoPlayOnSelection = value;
    Preferences::shared().setBool(QStringLiteral("autoPlayOnSelection"), value);
    if (changed)
        emit autoPlayOnSelectionChanged();
}

void PlayerViewModel::setMediaLoadingState(const MediaLoadingState& value)
{
    const bool changed = !(m_mediaLoadingState == value);
    m_mediaLoadingState = value;
    if (changed)
        emit mediaLoadingStateChanged();
}

void PlayerViewModel::setVolume(float value)
{
    const bool changed = !(m_volume == value);
    m_volume = value;
    m_player->setVolume(value);
    if (changed)
        emit volumeChanged();
}

void PlayerViewModel::setIsMuted(bool value)
{
    const bool changed = !(m_isMuted == value);
    m_isMuted = value;
    m_player->setMuted(value);
    if (changed)
        emit isMutedChanged();
}

void PlayerViewModel::assignPlaybackSpeed(float value)
{
    const bool changed = !(m_playbackSpeed == value);
    m_playbackSpeed = value;
    if (changed)
        emit playbackSpeedChanged();
}

void PlayerViewModel::setAspectRatioMode(AspectRatioMode value)
{
    const bool changed = !(m_aspectRatioMode == value);
    m_aspectRatioMode = value;
    if (changed)
        emit aspectRatioModeChanged();
}

void PlayerViewModel::setVideoAspectRatio(double value)
{
    const bool changed = !(m_videoAspectRatio == value);
    m_videoAspectRatio = value;
    if (changed)
        emit videoAspectRatioChanged();
}

void PlayerViewModel::setPlaylist(const Playlist& value)
{
    const bool changed = !(m_playlist == value);
    m_playlist = value;
    if (changed)
        emit playlistChanged();
}

void PlayerViewModel::setIsPlaylistVisible(bool value)
{
    const bool changed = !(m_isPlaylistVisible == value);
    m_isPlaylistVisible = value;
    if (changed)
        emit isPlaylistVisibleChanged();
}

void PlayerViewModel::setIsFullScreen(bool value)
{
    const bool changed = !(m_isFullScreen == value);
    m_isFullScreen = value;
    if (changed)
        emit isFullScreenChanged();
}

void PlayerViewModel::setSavedLibraryVisible(bool value)
{
    const bool changed = !(m_savedLibraryVisible == value);
    m_savedLibraryVisible = value;
    if (changed)
        emit savedLibraryVisibleChanged();
}

void PlayerViewModel::setSavedPlaylistVisible(bool value)
{
    const bool changed = !(m_savedPlaylistVisible == value);
    m_savedPlaylistVisible = value;
    if (changed)
        emit savedPlaylistVisibleChanged();
}

void PlayerViewModel::setSavedTranscriptionVisible(bool value)
{
    const bool changed = !(m_savedTranscriptionVisible == value);
    m_savedTranscriptionVisible = value;
    if (changed)
        emit savedTranscriptionVisibleChanged();
}

void PlayerViewModel::setIsTranscriptionVisible(bool value)
{
    const bool changed = !(m_isTranscriptionVisible == value);
    m_isTranscriptionVisible = value;
    if (changed)
        emit isTranscriptionVisibleChanged();
}

void PlayerViewModel::setIsLibraryVisible(bool value)
{
    const bool changed = !(m_isLibraryVisible == value);
    m_isLibraryVisible = value;
    if (changed)
        emit isLibraryVisibleChanged();
}

void PlayerViewModel::setSelectedDirectoryURL(const std::optional<QUrl>& value)
{
    const bool changed = !(m_selectedDirectoryURL == value);
    m_selectedDirectoryURL = value;
    if (changed)
        emit selectedDirectoryURLChanged();
}

void PlayerViewModel::setDirectoryFiles(const QList<MediaItem>& value)
{
    const bool changed = !(m_directoryFiles == value);
    m_directoryFiles = value;
    if (changed)
        emit directoryFilesChanged();
}

void PlayerViewModel::setDirectorySubfolders(const QList<QUrl>& value)
{
    const bool changed = !(m_directorySubfolders == value);
    m_directorySubfolders = value;
    if (changed)
        emit directorySubfoldersChanged();
}

void PlayerViewModel::setDirectorySecurityScopedURL(const std::optional<QUrl>& value)
{
    const bool changed = !(m_directorySecurityScopedURL == value);
    m_directorySecurityScopedURL = value;
    if (changed)
        emit directorySecurityScopedURLChanged();
}

void PlayerViewModel::setRootDirectoryURL(const std::optional<QUrl>& value)
{
    const bool changed = !(m_rootDirectoryURL == value);
    m_rootDirectoryURL = value;
    if (changed)
        emit rootDirectoryURLChanged();
}

void PlayerViewModel::setAbRepeatA(const std::optional<double>& value)
{
    const bool changed = !(m_abRepeatA == value);
    m_abRepeatA = value;
    if (changed)
        emit abRepeatAChanged();
}

void PlayerViewModel::setAbRepeatB(const std::optional<double>& value)
{
    const bool changed = !(m_abRepeatB == value);
    m_abRepeatB = value;
    if (changed)
        emit abRepeatBChanged();
}

void PlayerViewModel::setSubtitleStyle(const SubtitleStylePreset& value)
{
    const bool changed = !(m_subtitleStyle == value);
    m_subtitleStyle = value;
    SubtitleSettings::setActiveStyle(value);
    if (changed) {
        emit subtitleStyleChanged();
        emit subtitleStyleModifiedChanged();
    }
}

void PlayerViewModel::setSelectedPresetID(const std::optional<QUuid>& value)
{
    const bool changed = !(m_selectedPresetID == value);
    m_selectedPresetID = value;
    SubtitleSettings::setActivePresetID(value);
    if (changed) {
        emit selectedPresetIDChanged();
        emit subtitleStyleModifiedChanged();
    }
}

void PlayerViewModel::setSubtitleDragOffsetY(double value)
{
    const bool changed = !(m_subtitleDragOffsetY == value);
    m_subtitleDragOffsetY = value;
    Preferences::shared().setDouble(QStringLiteral("subtitle_drag_offset_y"), value);
    if (changed)
        emit subtitleDragOffsetYChanged();
}

void PlayerViewModel::setIsDragOffsetActive(bool value)
{
    const bool changed = !(m_isDragOffsetActive == value);
    m_isDragOffsetActive = value;
    Preferences::shared().setBool(QStringLiteral("subtitle_drag_offset_active"), value);
    if (changed)
        emit isDragOffsetActiveChanged();
}

void PlayerViewModel::setFullscreenFontScale(double value)
{
    const bool changed = !(m_fullscreenFontScale == value);
    m_fullscreenFontScale = value;
    Preferences::shared().setDouble(QStringLiteral("subtitle_fullscreen_font_scale"), value);
    if (changed)
        emit fullscreenFontScaleChanged();
}

void PlayerViewModel::setSecondarySubtitleStyle(const SubtitleStylePreset& value)
{
    const bool changed = !(m_secondarySubtitleStyle == value);
    m_secondarySubtitleStyle = value;
    SubtitleSettings::setSecondaryActiveStyle(value);
    if (changed) {
        emit secondarySubtitleStyleChanged();
        emit subtitleStyleModifiedChanged();
    }
}

void PlayerViewModel::setSecondarySelectedPresetID(const std::optional<QUuid>& value)
{
    const bool changed = !(m_secondarySelectedPresetID == value);
    m_secondarySelectedPresetID = value;
    SubtitleSettings::setSecondaryActivePresetID(value);
    if (changed) {
        emit secondarySelectedPresetIDChanged();
        emit subtitleStyleModifiedChanged();
    }
}

void PlayerViewModel::setSecondarySubtitleDragOffsetY(double value)
{
    const bool changed = !(m_secondarySubtitleDragOffsetY == value);
    m_secondarySubtitleDragOffsetY = value;
    Preferences::shared().setDouble(QStringLiteral("secondary_subtitle_drag_offset_y"), value);
    if (changed)
        emit secondarySubtitleDragOffsetYChanged();
}

void PlayerViewModel::setSecondaryIsDragOffsetActive(bool value)
{
    const bool changed = !(m_secondaryIsDragOffsetActive == value);
    m_secondaryIsDragOffsetActive = value;
    Preferences::shared().setBool(QStringLiteral("secondary_subtitle_drag_offset_active"), value);
    if (changed)
        emit secondaryIsDragOffsetActiveChanged();
}

void PlayerViewModel::setSecondaryFullscreenFontScale(double value)
{
    const bool changed = !(m_secondaryFullscreenFontScale == value);
    m_secondaryFullscreenFontScale = value;
    Preferences::shared().setDouble(QStringLiteral("secondary_subtitle_fullscreen_font_scale"), value);
    if (changed)
        emit secondaryFullscreenFontScaleChanged();
}

void PlayerViewModel::setIsVideoAdjustmentsPanelVisible(bool value)
{
    const bool changed = !(m_isVideoAdjustmentsPanelVisible == value);
    m_isVideoAdjustmentsPanelVisible = value;
    if (changed)
        emit isVideoAdjustmentsPanelVisibleChanged();
}

void PlayerViewModel::setBrightness(double value)
{
    const bool changed = !(m_brightness == value);
    m_brightness = value;
    Preferences::shared().setDouble(QStringLiteral("videoBrightness"), value);
    if (changed)
        emit brightnessChanged();
}

void PlayerViewModel::setContrast(double value)
{
    const bool changed = !(m_contrast == value);
    m_contrast = value;
    Preferences::shared().setDouble(QStringLiteral("videoContrast"), value);
    if (changed)
        emit contrastChanged();
}

void PlayerViewModel::setSaturation(double value)
{
    const bool changed = !(m_saturation == value);
    m_saturation = value;
    Preferences::shared().setDouble(QStringLiteral("videoSaturation"), value);
    if (changed)
        emit saturationChanged();
}

void PlayerViewModel::setBookmarks(const QList<PlaybackBookmark>& value)
{
    const bool changed = !(m_bookmarks == value);
    m_bookmarks = value;
    if (changed)
        emit bookmarksChanged();
}

void PlayerViewModel::setSleepTimerRemaining(const std::optional<double>& value)
{
    const bool changed = !(m_sleepTimerRemaining == value);
    m_sleepTimerRemaining = value;
    if (changed)
        emit sleepTimerRemainingChanged();
}

void PlayerViewModel::setIsSleepTimerActive(bool value)
{
    const bool changed = !(m_isSleepTimerActive == value);
    m_isSleepTimerActive = value;
    if (changed)
        emit isSleepTimerActiveChanged();
}

void PlayerViewModel::setAudioTracks(const QList<AudioTrackInfo>& value)
{
    const bool changed = !(m_audioTracks == value);
    m_audioTracks = value;
    if (changed)
        emit audioTracksChanged();
}

void PlayerViewModel::setSelectedAudioTrackIndex(int value)
{
    const bool changed = !(m_selectedAudioTrackIndex == value);
    m_selectedAudioTrackIndex = value;
    if (changed)
        emit selectedAudioTrackIndexChanged();
}

void PlayerViewModel::setSubtitleTracks(const QList<SubtitleTrack>& value)
{
    const bool changed = !(m_subtitleTracks == value);
    m_subtitleTracks = value;
    if (changed)
        emit subtitleTracksChanged();
}

void PlayerViewModel::setIsSubtitleImporterPresented(bool value)
{
    const bool changed = !(m_isSubtitleImporterPresented == value);
    m_isSubtitleImporterPresented = value;
    if (changed)
        emit isSubtitleImporterPresentedChanged();
}

void PlayerViewModel::setIsURLInputPresented(bool value)
{
    const bool changed = !(m_isURLInputPresented == value);
    m_isURLInputPresented = value;
    if (changed)
        emit isURLInputPresentedChanged();
}

void PlayerViewModel::setUrlInputString(const QString& value)
{
    const bool changed = !(m_urlInputString == value);
    m_urlInputString = value;
    if (changed)
        emit urlInputStringChanged();
}

void PlayerViewModel::setIsBrowserMode(bool value)
{
    const bool changed = !(m_isBrowserMode == value);
    m_isBrowserMode = value;
    if (changed)
        emit isBrowserModeChanged();
}

void PlayerViewModel::setCurrentFileName(const QString& value)
{
    const bool changed = !(m_currentFileName == value);
    m_currentFileName = value;
    if (changed)
        emit currentFileNameChanged();
}

void PlayerViewModel::setCurrentMediaURL(const std::optional<QUrl>& value)
{
    const bool changed = !(m_currentMediaURL == value);
    m_currentMediaURL = value;
    if (changed)
        emit currentMediaURLChanged();
}

void PlayerViewModel::setCurrentWebPlaybackContext(const std::optional<WebPlaybackContext>& value)
{
    m_currentWebPlaybackContext = value;
    emit currentWebPlaybackContextChanged();
}

void PlayerViewModel::setIsImporterPresented(bool value)
{
    const bool changed = !(m_isImporterPresented == value);
    m_isImporterPresented = value;
    if (changed)
        emit isImporterPresentedChanged();
}

void PlayerViewModel::setSecurityScopedURL(const std::optional<QUrl>& value)
{
    const bool changed = !(m_securityScopedURL == value);
    m_securityScopedURL = value;
    if (changed)
        emit securityScopedURLChanged();
}

void PlayerViewModel::setLastWebPlaybackProbe(const std::optional<WebPlaybackProbeResult>& value)
{
    m_lastWebPlaybackProbe = value;
    emit lastWebPlaybackProbeChanged();
}

void PlayerViewModel::setHasAttemptedPlaylistNormalizationRecovery(bool value)
{
    const bool changed = !(m_hasAttemptedPlaylistNormalizationRecovery == value);
    m_hasAttemptedPlaylistNormalizationRecovery = value;
    if (changed)
        emit hasAttemptedPlaylistNormalizationRecoveryChanged();
}

void PlayerViewModel::setTemporaryPlaylistURL(const std::optional<QUrl>& value)
{
    const bool changed = !(m_temporaryPlaylistURL == value);
    m_temporaryPlaylistURL = value;
    if (changed)
        emit temporaryPlaylistURLChanged();
}


// --- Library folder, screenshots, bookmarks, sleep timer, audio tracks, full screen ------------

void PlayerViewModel::showFolderPicker()
{
    runFolderPicker();
}

QCoro::Task<> PlayerViewModel::runFolderPicker()
{
    QPointer<PlayerViewModel> self(this);
    const auto request = FileChooser::Request::folder(
        tr3(QStringLiteral("Select a folder containing media files"),
            QStringLiteral("재생할 파일이 있는 폴더를 선택하세요"),
            QStringLiteral("再生するファイルがあるフォルダを選択してください")),
        tr3(QStringLiteral("Select"), QStringLiteral("선택"), QStringLiteral("選択")));
    const QList<QUrl> chosen = co_await FileChooser::chooseAsync(nullptr, request);
    if (!self || chosen.isEmpty())
        co_return;
    self->selectLibraryFolder(chosen.first());
}

void PlayerViewModel::selectLibraryFolder(const QUrl& folder)
{
    if (m_directorySecurityScopedURL) {
        FileBookmark::stopAccessing(*m_directorySecurityScopedURL);
        setDirectorySecurityScopedURL(std::nullopt);
    }
    if (FileBookmark::startAccessing(folder))
        setDirectorySecurityScopedURL(folder);
    setRootDirectoryURL(folder);
    setSelectedDirectoryURL(folder);
    loadDirectory(folder);
    // Without a bookmark the folder is shown for this run only; the earlier one stays stored.
    if (const auto bookmark = FileBookmark::create(folder))
        Preferences::shared().setData(kSelectedDirectoryBookmark, *bookmark);
}

void PlayerViewModel::loadDirectory(const QUrl& folder)
{
    const LibraryFolderBrowser::Listing listing = LibraryFolderBrowser::list(folder);
    setDirectoryFiles(listing.files);
    setDirectorySubfolders(listing.subfolders);
}

void PlayerViewModel::navigateToParentFolder()
{
    if (!m_selectedDirectoryURL || !m_rootDirectoryURL)
        return;
    const auto parent = LibraryFolderBrowser::parentWithin(*m_selectedDirectoryURL, *m_rootDirectoryURL);
    if (!parent)
        return;
    setSelectedDirectoryURL(*parent);
    loadDirectory(*parent);
}

bool PlayerViewModel::canNavigateToParentFolder() const
{
    return m_selectedDirectoryURL && m_rootDirectoryURL
        && LibraryFolderBrowser::isBelow(*m_selectedDirectoryURL, *m_rootDirectoryURL);
}

void PlayerViewModel::clearLibraryFolder()
{
    if (m_directorySecurityScopedURL) {
        FileBookmark::stopAccessing(*m_directorySecurityScopedURL);
        setDirectorySecurityScopedURL(std::nullopt);
    }
    setSelectedDirectoryURL(std::nullopt);
    setRootDirectoryURL(std::nullopt);
    setDirectoryFiles({});
    setDirectorySubfolders({});
    Preferences::shared().remove(kSelectedDirectoryBookmark);
}

void PlayerViewModel::showOpenPanel()
{
    runOpenPanel();
}

QCoro::Task<> PlayerViewModel::runOpenPanel()
{
    QPointer<PlayerViewModel> self(this);
    const auto request = FileChooser::Request::mediaFiles(
        tr3(QStringLiteral("Open File…"), QStringLiteral("파일 열기…"), QStringLiteral("ファイルを開く…")),
        tr3(QStringLiteral("Open"), QStringLiteral("열기"), QStringLiteral("開く")));
    const QList<QUrl> chosen = co_await FileChooser::chooseAsync(nullptr, request);
    if (!self || chosen.isEmpty())
        co_return;
    self->handleImportedFiles(chosen);
}

bool PlayerViewModel::handleDrop(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    QList<QUrl> files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.append(url);
    if (files.isEmpty())
        return false;
    // Each file is its own later step: the first one to run on an idle player opens, the
    // others find it playing and only queue.
    QPointer<PlayerViewModel> self(this);
    for (const QUrl& url : std::as_const(files)) {
        QMetaObject::invokeMethod(
            this,
            [self, url] {
                if (self)
                    self->queueDroppedFile(url);
            },
            Qt::QueuedConnection);
    }
    return true;
}

void PlayerViewModel::queueDroppedFile(const QUrl& url)
{
    Playlist queue = m_playlist;
    queue.items.append(MediaItem::fromFileURL(url));
    if (!queue.currentIndex)
        queue.currentIndex = 0;
    const bool opens = !m_isPlaying || !m_hasCurrentItem;
    if (opens)
        queue.currentIndex = int(queue.items.size()) - 1;
    setPlaylist(queue);
    if (opens)
        openMedia(url);
    if (m_playlist.items.size() >= 2)
        setIsPlaylistVisible(true);
}

void PlayerViewModel::takeScreenshot()
{
    if (!m_currentItem)
        return;
    // The frame is the one at this moment, whatever is opened while it is decoded.
    runScreenshot(m_currentItem->asset().url, m_currentWebPlaybackContext, m_player->currentTime());
}

QCoro::Task<> PlayerViewModel::runScreenshot(QUrl url, std::optional<WebPlaybackContext> context, double seconds)
{
    QPointer<PlayerViewModel> self(this);
    FrameGrabber::WebContext webContext;
    if (context && !url.isLocalFile()) {
        webContext.userAgent = context->userAgent.value_or(QString());
        webContext.referer = context->pageURL.value_or(QString());
        webContext.cookies = context->cookiesFor(url);
    }
    const FrameGrabber grabber(url, webContext);
    const FrameGrabber::Result result = co_await grabber.grabAsync(seconds);
    if (!result.ok()) {
        std::fprintf(stdout, "Screenshot failed: %s\n", qUtf8Printable(result.error->description));
        std::fflush(stdout);
        co_return;
    }
    if (!self)
        co_return;
    // The name is read now, after the frame: it follows the item and time of this moment.
    const QString proposedName =
        self->m_currentFileName + QLatin1Char('_') + formatPlaybackTime(self->m_currentTime) + QStringLiteral(".png");
    const QList<QUrl> chosen =
        co_await FileChooser::chooseAsync(QApplication::activeWindow(), FileChooser::Request::savePng(proposedName));
    if (chosen.isEmpty())
        co_return;

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(result.image) || png.isEmpty())
        co_return;
    QFile file(chosen.first().toLocalFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size() || !file.flush()) {
        std::fprintf(stdout, "Screenshot failed: %s\n", qUtf8Printable(file.errorString()));
        std::fflush(stdout);
    }
}

void PlayerViewModel::addBookmarkAtCurrentPosition()
{
    const double time = m_currentTime;
    PlaybackBookmark bookmark;
    bookmark.id = QUuid::createUuid();
    bookmark.time = time;
    bookmark.label = LocalizedText::bookmarkLabel(m_bookmarks.size() + 1);
    QList<PlaybackBookmark> list = m_bookmarks;
    list.append(bookmark);
    setBookmarks(list);
    LibraryListing::sortBookmarks(list);
    setBookmarks(list);
}

void PlayerViewModel::setABRepeatPoint()
{
    if (!m_abRepeatA) {
        setAbRepeatA(m_currentTime);
        return;
    }
    if (!m_abRepeatB) {
        setAbRepeatB(m_currentTime);
        if (m_abRepeatA && m_abRepeatB && *m_abRepeatA > *m_abRepeatB) {
            const double a = *m_abRepeatA;
            setAbRepeatA(m_abRepeatB);
            setAbRepeatB(a);
        }
        return;
    }
    clearABRepeat();
}

void PlayerViewModel::startSleepTimer(int minutes)
{
    cancelSleepTimer();
    setSleepTimerRemaining(double(minutes) * 60.0);
    setIsSleepTimerActive(true);
    m_sleepTimer.start([this] { return m_sleepTimerRemaining; },
                       [this](double remaining) { setSleepTimerRemaining(remaining); },
                       [this] { finishSleepTimer(); });
}

void PlayerViewModel::finishSleepTimer()
{
    // At zero playback pauses, also when it is already paused or nothing is open.
    m_player->pause();
    setIsPlaying(false);
    setSleepTimerRemaining(std::nullopt);
    setIsSleepTimerActive(false);
}

void PlayerViewModel::cancelSleepTimer()
{
    m_sleepTimer.cancel();
    setSleepTimerRemaining(std::nullopt);
    setIsSleepTimerActive(false);
}

void PlayerViewModel::setSleepTimerStepInterval(std::chrono::milliseconds interval)
{
    m_sleepTimer.setStepInterval(interval);
}

QCoro::Task<> PlayerViewModel::readAudioTracks(std::shared_ptr<PlayerItem> item, quint64 generation)
{
    QPointer<PlayerViewModel> self(this);
    // The engine reports the track list beside the loaded state, not always before it.
    if (item->status() == PlayerItem::Status::readyToPlay && item->audioTracks().isEmpty()) {
        co_await qCoro(item.get(), &PlayerItem::audioTracksChanged, kTrackValueWait);
        if (!self || !self->isCurrentOpening(generation))
            co_return;
    }
    if (item->status() != PlayerItem::Status::readyToPlay || item->audioTracks().isEmpty()) {
        setAudioTracks({});
        co_return;
    }
    const QList<AudioTrack>& tracks = item->audioTracks();
    setAudioTracks(AudioTrackDescriptions::describe(tracks));
    if (const auto selected = AudioTrackDescriptions::selectedIndex(tracks))
        setSelectedAudioTrackIndex(*selected);
}

void PlayerViewModel::selectAudioTrack(int index)
{
    PlayerItem* item = m_player->currentItem();
    if (!item || index < 0 || index >= item->audioTracks().size())
        return;
    m_player->selectAudioTrack(item->audioTracks().at(index).id);
    setSelectedAudioTrackIndex(index);
}

void PlayerViewModel::enterFullScreen()
{
    setSavedLibraryVisible(m_isLibraryVisible);
    setSavedPlaylistVisible(m_isPlaylistVisible);
    setSavedTranscriptionVisible(m_isTranscriptionVisible);
    setIsLibraryVisible(false);
    setIsPlaylistVisible(false);
    setIsTranscriptionVisible(false);
    setIsFullScreen(true);
    if (m_toggleWindowFullScreen)
        m_toggleWindowFullScreen();
}

void PlayerViewModel::exitFullScreen()
{
    if (m_toggleWindowFullScreen)
        m_toggleWindowFullScreen();
    restorePanelsAfterFullScreen();
}

void PlayerViewModel::restorePanelsAfterFullScreen()
{
    setIsLibraryVisible(m_savedLibraryVisible);
    setIsPlaylistVisible(m_savedPlaylistVisible);
    setIsTranscriptionVisible(m_savedTranscriptionVisible);
    setIsFullScreen(false);
}

void PlayerViewModel::setFullScreenWindowToggle(std::function<void()> toggle)
{
    m_toggleWindowFullScreen = std::move(toggle);
}

void PlayerViewModel::windowFullScreenChanged(bool isFullScreen)
{
    if (isFullScreen)
        setIsFullScreen(true);
    else
        restorePanelsAfterFullScreen();
}
