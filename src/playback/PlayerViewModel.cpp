/*
 * Holds the player's state as properties that signal their changes, and hands operations on to its
 * parts for opening, queue, subtitles, library folder and extras. The parts write back through the
 * setters here; a setter records the value, passes it to the preferences or the engine if it
 * belongs there too, and signals last. The engine's periodic tick drives time, duration, cue text
 * and the A-B repeat. Construction reads the preferences before it starts that tick and restores
 * the library folder, and destruction ends the observation while the parts still exist.
 */
#include "playback/PlayerViewModel.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/PlaybackPositionManager.h"
#include "core/PlaylistManager.h"
#include "core/RecentFilesManager.h"
#include "core/SubtitleSettings.h"
#include "platform/PlayerItem.h"
#include "platform/Preferences.h"
#include "playback/PlayerExtras.h"
#include "playback/PlayerLibraryFolder.h"
#include "playback/PlayerOpening.h"
#include "playback/PlayerQueue.h"
#include "playback/PlayerSubtitles.h"
#include "playback/SubtitlePreferenceMigration.h"

#include <QPointer>

#include <cmath>

namespace {

// These keys are used for reading; the setters further down write the same entries with the string
// spelled out. Both places have to change together, or a saved value is not found at the next
// start.
const QString kAutoPlayOnSelection = QStringLiteral("autoPlayOnSelection");
const QString kDragOffsetY = QStringLiteral("subtitle_drag_offset_y");
const QString kDragOffsetActive = QStringLiteral("subtitle_drag_offset_active");
const QString kFullscreenFontScale = QStringLiteral("subtitle_fullscreen_font_scale");
const QString kSecondaryDragOffsetY = QStringLiteral("secondary_subtitle_drag_offset_y");
const QString kSecondaryDragOffsetActive = QStringLiteral("secondary_subtitle_drag_offset_active");
const QString kSecondaryFullscreenFontScale = QStringLiteral("secondary_subtitle_fullscreen_font_scale");

// Four ticks a second. Cue text and the A-B repeat are brought up to date on the tick, so a longer
// interval makes both react later.
constexpr int kTickIntervalMs = 250;

// Turns NaN and the infinities into 0. A NaN kept in a property would also differ from itself in
// `store`, and so signal a change at every tick.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

// A scale must be above zero to be usable: a missing entry, 0, a negative number or NaN gives the
// fallback. With a fallback of 1.5, a stored 0 yields 1.5 and a stored 1.2 yields 1.2.
double fontScaleOr(const QString& key, double fallback)
{
    const auto stored = Preferences::shared().doubleValue(key);
    return stored && *stored > 0 ? *stored : fallback;
}

// Stores `value` in `member`; true when it differs from what was there.
template<typename T>
bool store(T& member, const T& value)
{
    // Compared before the assignment, which would otherwise hide the difference. Written with `==`
    // alone, so that is the only comparison a property type has to offer.
    const bool changed = !(member == value);
    member = value;
    return changed;
}

}  // namespace

// --- Aspect ratio modes -------------------------------------------------------------------------

QList<PlayerViewModel::AspectRatioMode> PlayerViewModel::allAspectRatioModes()
{
    // aspectRatioMode searches this list, so a mode left out here cannot be read back from its raw
    // value.
    return {AspectRatioMode::fit, AspectRatioMode::fillWidth, AspectRatioMode::fillHeight, AspectRatioMode::fill,
            AspectRatioMode::stretch};
}

// The fixed, language-independent name of a mode. It has to be unique per mode, because
// aspectRatioMode returns the first mode whose name matches.
QString PlayerViewModel::rawValue(AspectRatioMode mode)
{
    switch (mode) {
    case AspectRatioMode::fit: return QStringLiteral("fit");
    case AspectRatioMode::fillWidth: return QStringLiteral("fill_width");
    case AspectRatioMode::fillHeight: return QStringLiteral("fill_height");
    case AspectRatioMode::fill: return QStringLiteral("fill");
    case AspectRatioMode::stretch: return QStringLiteral("stretch");
    }
    // Reached only by a value that is none of the enumerators. Since the switch has no default, a
    // compiler can still warn when a new mode has no case.
    return {};
}

// The reverse of rawValue, by exact match: "fill_width" gives fillWidth, while "Fill" or an empty
// text gives nullopt, which leaves the choice of a default to the caller.
std::optional<PlayerViewModel::AspectRatioMode> PlayerViewModel::aspectRatioMode(const QString& raw)
{
    for (AspectRatioMode mode : allAspectRatioModes())
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

// Text for display in English, Korean or Japanese. It changes with the language, so rawValue is
// the one to use for storing or comparing.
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
    , m_opening(std::make_unique<PlayerOpening>(*this))
    , m_subtitles(std::make_unique<PlayerSubtitles>(*this))
    , m_libraryFolder(std::make_unique<PlayerLibraryFolder>(*this))
    , m_queue(std::make_unique<PlayerQueue>(*this))
    , m_extras(std::make_unique<PlayerExtras>(*this))
{
    auto& prefs = Preferences::shared();
    // The values written back below go to the file in one write.
    Preferences::WriteBatch batch(prefs);
    // The parts were built in the initialiser list, before this line, with a reference to an
    // unfinished model. Their constructors therefore must not touch the player or the managers
    // created below.
    m_player = new MediaPlayer(playerConfig, this);
    // Starting values are read directly; the setters write them back in the next steps.
    m_autoPlayOnSelection = prefs.boolOr(kAutoPlayOnSelection, false);
    m_playlistManager = new PlaylistManager(this);  // loads, then makes sure favourites exist
    // Read straight into the members, so nothing is signalled or written yet.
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
    // The managers are children of the model, so Qt deletes them with it; no delete is needed in
    // the destructor.
    m_playbackPositionManager = new PlaybackPositionManager(this);
    m_recentFilesManager = new RecentFilesManager(QStringLiteral("recentFiles"), this);
    m_recentSubtitleFilesManager = new RecentFilesManager(QStringLiteral("recentSubtitleFiles"), this);

    // Reads the subtitle values a second time, because the migration inside it may have changed
    // the settings after they were read above.
    loadSubtitlePreferences();
    loadVideoAdjustments();
    // Needs the player and the parts, since a tick goes through both.
    startTimeObserver();
    m_libraryFolder->restoreLibraryFolder();
}

PlayerViewModel::~PlayerViewModel()
{
    // The observer and the item connections are ended by hand because of the order of destruction:
    // the parts go with the members, but the player is a child object and is deleted later, in the
    // QObject destructor. A signal from it in between would reach a part that is gone.
    if (m_timeObserverToken)
        m_player->removeTimeObserver(*m_timeObserverToken);
    m_opening->stopObservingItem();
}

void PlayerViewModel::loadSubtitlePreferences()
{
    // Runs before anything is read, so the values loaded below are the migrated ones.
    SubtitlePreferenceMigration::migrateLegacySubtitleSettings();
    // The setters are used here, not the members, so each value is written back even if it equals
    // the one already held. An entry that was missing thus ends up stored with its fallback.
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

// An adjustment without an entry keeps the member's initial value and leaves the preferences
// untouched.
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

// --- Opening and transport ----------------------------------------------------------------------

void PlayerViewModel::savePlaybackPosition()
{
    // Without a known duration no position is kept. Written as a negated comparison, the test also
    // turns away NaN.
    if (!m_hasCurrentItem || !(m_duration > 0))
        return;
    PlayerItem* item = m_player->currentItem();
    if (!item)
        return;
    // handlePlayedToEnd sets this before it opens the next entry, having just removed the finished
    // item's position. A save in between would put that position back. The flag is only read here,
    // not cleared, so it holds for every save until it is reset elsewhere.
    if (m_suppressNextPositionSave)
        return;
    // Stored under the URL from playbackPositionURL, the same one forgetFinishedPosition removes,
    // so that both mean the same entry, also for a stream playing from its recovery playlist.
    m_playbackPositionManager->savePosition(m_currentTime, m_opening->playbackPositionURL(*item));
}

void PlayerViewModel::togglePlayPause()
{
    // Decided by the model's own flag, not by asking the engine, so whatever starts or stops the
    // engine has to update the flag as well. Without an item, a call while paused does nothing.
    if (m_isPlaying) {
        m_player->pause();
        setIsPlaying(false);
    } else if (m_hasCurrentItem) {
        // The chosen speed is given again before each start, so playback does not begin at another
        // rate.
        m_player->setRate(m_playbackSpeed);
        m_player->play();
        setIsPlaying(true);
    }
}

void PlayerViewModel::seek(double seconds)
{
    // Kept within the item: with a duration of 120, a target of 500 becomes 120 and -5 becomes 0.
    // NaN becomes 0, and while the duration is still 0 every target does.
    const double target = std::isnan(seconds) ? 0.0 : std::max(0.0, std::min(seconds, m_duration));
    m_player->seek(target);
    // Shown at once instead of at the next tick; ticks are ignored while `m_isSeeking` is set.
    setCurrentTime(target);
}

void PlayerViewModel::setPlaybackSpeed(float rate)
{
    // Recording and applying are separate steps: assignPlaybackSpeed changes the property alone
    // and leaves the engine as it is.
    assignPlaybackSpeed(rate);
    // The engine's speed is also the speed of the next start; it never starts playback.
    m_player->setRate(rate);
}

void PlayerViewModel::clearABRepeat()
{
    // Each point signals for itself, so a listener to the first signal can still see the old B.
    setAbRepeatA(std::nullopt);
    setAbRepeatB(std::nullopt);
}

void PlayerViewModel::openURLInput()
{
    QString text = m_urlInputString.trimmed();
    if (text.isEmpty())
        return;
    // Text without a scheme, such as host/clip.mp4, gets https in front; text that already has
    // one, such as rtsp, is kept as typed.
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));
    // Strict parsing refuses malformed text instead of repairing it. The host test also turns away
    // local file addresses, whose host is empty.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return;
    // Cleared only once the address is accepted; after a refusal the typed text stays for
    // correction.
    setUrlInputString(QString());
    openMedia(url);
}

// --- Forwarded to the parts of the model ---------------------------------------------------------

void PlayerViewModel::openMedia(const QUrl& url, const std::optional<WebPlaybackContext>& context)
{
    // `context` is what a web page supplies for its stream. An address typed into openURLInput is
    // opened without naming one.
    m_opening->openMedia(url, context);
}

void PlayerViewModel::closeMedia() { m_opening->closeMedia(); }

bool PlayerViewModel::isSubtitleStyleModified() const { return m_subtitles->isSubtitleStyleModified(); }
bool PlayerViewModel::isSecondarySubtitleStyleModified() const { return m_subtitles->isSecondarySubtitleStyleModified(); }
std::optional<SubtitleTrack> PlayerViewModel::activeSubtitleTrack() const { return m_subtitles->activeSubtitleTrack(); }
QList<SubtitleTrack> PlayerViewModel::enabledSubtitleTracks() const { return m_subtitles->enabledSubtitleTracks(); }

void PlayerViewModel::replaceActiveSubtitleCues(const QList<SubtitleCue>& cues)
{
    m_subtitles->replaceActiveSubtitleCues(cues);
}

void PlayerViewModel::setSubtitlesEnabled(bool enabled) { m_subtitles->setSubtitlesEnabled(enabled); }
void PlayerViewModel::toggleSubtitleTrack(const QUuid& id) { m_subtitles->toggleSubtitleTrack(id); }
void PlayerViewModel::importSubtitle(const QUrl& url, bool isEnabled) { m_subtitles->importSubtitle(url, isEnabled); }
void PlayerViewModel::applySubtitlePreset(const SubtitleStylePreset& preset) { m_subtitles->applySubtitlePreset(preset); }

void PlayerViewModel::applySecondarySubtitlePreset(const SubtitleStylePreset& preset)
{
    m_subtitles->applySecondarySubtitlePreset(preset);
}

void PlayerViewModel::saveSubtitleStyleAsPreset(const QString& name, bool secondary)
{
    m_subtitles->saveSubtitleStyleAsPreset(name, secondary);
}

void PlayerViewModel::deleteSubtitlePreset(const QUuid& id) { m_subtitles->deleteSubtitlePreset(id); }
void PlayerViewModel::resetSecondarySubtitleStyle() { m_subtitles->resetSecondarySubtitleStyle(); }

void PlayerViewModel::playItem(const MediaItem& item) { m_queue->playItem(item); }
void PlayerViewModel::playItems(const QList<MediaItem>& items, int index) { m_queue->playItems(items, index); }
void PlayerViewModel::handleImportedFiles(const QList<QUrl>& urls) { m_queue->handleImportedFiles(urls); }
void PlayerViewModel::playNext() { m_queue->playNext(); }
void PlayerViewModel::playPrevious() { m_queue->playPrevious(); }
void PlayerViewModel::playPlaylistItem(int index) { m_queue->playPlaylistItem(index); }
void PlayerViewModel::playSavedPlaylist(const SavedPlaylist& playlist) { m_queue->playSavedPlaylist(playlist); }
// Called when the current item has run out; it may open the next entry, start the item over or
// stop at its beginning, depending on the repeat mode.
void PlayerViewModel::handlePlayedToEnd() { m_queue->handlePlayedToEnd(); }

void PlayerViewModel::showFolderPicker() { m_libraryFolder->showFolderPicker(); }
void PlayerViewModel::selectLibraryFolder(const QUrl& folder) { m_libraryFolder->selectLibraryFolder(folder); }
void PlayerViewModel::loadDirectory(const QUrl& folder) { m_libraryFolder->loadDirectory(folder); }
void PlayerViewModel::navigateToParentFolder() { m_libraryFolder->navigateToParentFolder(); }
bool PlayerViewModel::canNavigateToParentFolder() const { return m_libraryFolder->canNavigateToParentFolder(); }
void PlayerViewModel::clearLibraryFolder() { m_libraryFolder->clearLibraryFolder(); }
void PlayerViewModel::showOpenPanel() { m_libraryFolder->showOpenPanel(); }
bool PlayerViewModel::handleDrop(const QMimeData* data) { return m_libraryFolder->handleDrop(data); }

void PlayerViewModel::takeScreenshot() { m_extras->takeScreenshot(); }
void PlayerViewModel::addBookmarkAtCurrentPosition() { m_extras->addBookmarkAtCurrentPosition(); }
void PlayerViewModel::setABRepeatPoint() { m_extras->setABRepeatPoint(); }
void PlayerViewModel::startSleepTimer(int minutes) { m_extras->startSleepTimer(minutes); }
void PlayerViewModel::cancelSleepTimer() { m_extras->cancelSleepTimer(); }

void PlayerViewModel::setSleepTimerStepInterval(std::chrono::milliseconds interval)
{
    m_extras->setSleepTimerStepInterval(interval);
}

// --- Observation --------------------------------------------------------------------------------

void PlayerViewModel::startTimeObserver()
{
    // The guarded pointer turns a tick that arrives after the model has gone into a no-op. The
    // token is kept because the destructor needs it to remove the observer.
    QPointer<PlayerViewModel> self(this);
    m_timeObserverToken = m_player->addPeriodicTimeObserver(kTickIntervalMs, this, [self](double seconds) {
        if (self)
            self->handleTimeTick(seconds);
    });
}

void PlayerViewModel::handleTimeTick(double seconds)
{
    // During a seek the whole tick is dropped, not just the time: the reported position would pull
    // the slider away from the user's hand, and cue text and repeat would act on it.
    if (m_isSeeking)
        return;
    // Comes first, because the cue update and the A-B repeat below work from the model's time, not
    // from an argument.
    setCurrentTime(finiteOrZero(seconds));
    PlayerItem* item = m_player->currentItem();
    // With no item, or none whose duration is known, this is 0. That in turn makes
    // savePlaybackPosition skip the item and seek go to the start.
    setDuration(item && item->duration() ? finiteOrZero(*item->duration()) : 0.0);
    m_subtitles->updateSubtitleCues();
    m_extras->applyABRepeat();
}

// --- Properties ---------------------------------------------------------------------------------

void PlayerViewModel::setIsPlaying(bool value)
{
    // Records the state only; starting or stopping the engine is left to the caller, as
    // togglePlayPause does.
    if (store(m_isPlaying, value))
        emit isPlayingChanged();
}

void PlayerViewModel::setHasCurrentItem(bool value)
{
    if (store(m_hasCurrentItem, value))
        emit hasCurrentItemChanged();
}

void PlayerViewModel::setCurrentTime(double value)
{
    if (store(m_currentTime, value))
        emit currentTimeChanged();
}

void PlayerViewModel::setDuration(double value)
{
    if (store(m_duration, value))
        emit durationChanged();
}

void PlayerViewModel::setIsSeeking(bool value)
{
    if (store(m_isSeeking, value))
        emit isSeekingChanged();
}

void PlayerViewModel::setAutoPlayOnSelection(bool value)
{
    const bool changed = store(m_autoPlayOnSelection, value);
    // Written even when the value is unchanged, and before the signal, so a listener that reads
    // the preferences already finds the new value.
    Preferences::shared().setBool(QStringLiteral("autoPlayOnSelection"), value);
    if (changed)
        emit autoPlayOnSelectionChanged();
}

void PlayerViewModel::setMediaLoadingState(const MediaLoadingState& value)
{
    if (store(m_mediaLoadingState, value))
        emit mediaLoadingStateChanged();
}

void PlayerViewModel::setVolume(float value)
{
    const bool changed = store(m_volume, value);
    // Passed on even when unchanged, so the engine cannot stay out of step with the property. No
    // range is enforced here; the value goes through as given.
    m_player->setVolume(value);
    if (changed)
        emit volumeChanged();
}

void PlayerViewModel::setIsMuted(bool value)
{
    const bool changed = store(m_isMuted, value);
    m_player->setMuted(value);
    if (changed)
        emit isMutedChanged();
}

void PlayerViewModel::assignPlaybackSpeed(float value)
{
    // For callers that must not touch the engine; setPlaybackSpeed is the one that also sets its
    // rate.
    if (store(m_playbackSpeed, value))
        emit playbackSpeedChanged();
}

void PlayerViewModel::setAspectRatioMode(AspectRatioMode value)
{
    if (store(m_aspectRatioMode, value))
        emit aspectRatioModeChanged();
}

void PlayerViewModel::setVideoAspectRatio(double value)
{
    if (store(m_videoAspectRatio, value))
        emit videoAspectRatioChanged();
}

void PlayerViewModel::setPlaylist(const Playlist& value)
{
    // Signals every time, without a comparison. playNext, for instance, causes two signals, one
    // from its own call and one from openQueueIndex, so a listener should not take a signal as
    // proof of a new entry.
    m_playlist = value;
    emit playlistChanged();
}

void PlayerViewModel::setIsPlaylistVisible(bool value)
{
    if (store(m_isPlaylistVisible, value))
        emit isPlaylistVisibleChanged();
}

void PlayerViewModel::setIsFullScreen(bool value)
{
    if (store(m_isFullScreen, value))
        emit isFullScreenChanged();
}

void PlayerViewModel::setSavedLibraryVisible(bool value)
{
    if (store(m_savedLibraryVisible, value))
        emit savedLibraryVisibleChanged();
}

void PlayerViewModel::setSavedPlaylistVisible(bool value)
{
    if (store(m_savedPlaylistVisible, value))
        emit savedPlaylistVisibleChanged();
}

void PlayerViewModel::setSavedTranscriptionVisible(bool value)
{
    if (store(m_savedTranscriptionVisible, value))
        emit savedTranscriptionVisibleChanged();
}

void PlayerViewModel::setIsTranscriptionVisible(bool value)
{
    if (store(m_isTranscriptionVisible, value))
        emit isTranscriptionVisibleChanged();
}

void PlayerViewModel::setIsLibraryVisible(bool value)
{
    if (store(m_isLibraryVisible, value))
        emit isLibraryVisibleChanged();
}

void PlayerViewModel::setSelectedDirectoryURL(const std::optional<QUrl>& value)
{
    if (store(m_selectedDirectoryURL, value))
        emit selectedDirectoryURLChanged();
}

void PlayerViewModel::setDirectoryFiles(const QList<MediaItem>& value)
{
    if (store(m_directoryFiles, value))
        emit directoryFilesChanged();
}

void PlayerViewModel::setDirectorySubfolders(const QList<QUrl>& value)
{
    if (store(m_directorySubfolders, value))
        emit directorySubfoldersChanged();
}

void PlayerViewModel::setDirectorySecurityScopedURL(const std::optional<QUrl>& value)
{
    // Keeps the URL only; gaining and releasing access to the folder is not done by this setter.
    if (store(m_directorySecurityScopedURL, value))
        emit directorySecurityScopedURLChanged();
}

void PlayerViewModel::setRootDirectoryURL(const std::optional<QUrl>& value)
{
    if (store(m_rootDirectoryURL, value))
        emit rootDirectoryURLChanged();
}

void PlayerViewModel::setAbRepeatA(const std::optional<double>& value)
{
    // No value means no point is set, which differs from a point at 0.0, the start of the media.
    // The order of A and B is not checked here.
    if (store(m_abRepeatA, value))
        emit abRepeatAChanged();
}

void PlayerViewModel::setAbRepeatB(const std::optional<double>& value)
{
    if (store(m_abRepeatB, value))
        emit abRepeatBChanged();
}

void PlayerViewModel::setSubtitleStyle(const SubtitleStylePreset& value)
{
    const bool changed = store(m_subtitleStyle, value);
    // Saved even when nothing changed, which loadSubtitlePreferences relies on: the constructor
    // has already put the same value in the member.
    SubtitleSettings::setActiveStyle(value);
    if (changed) {
        emit subtitleStyleChanged();
        // Whether the style counts as modified depends on the style and on the selected preset, so
        // setSelectedPresetID sends this signal too.
        emit subtitleStyleModifiedChanged();
    }
}

void PlayerViewModel::setSelectedPresetID(const std::optional<QUuid>& value)
{
    const bool changed = store(m_selectedPresetID, value);
    // nullopt is stored as well and means that no preset is selected, so a deleted preset does not
    // come back as the selection at the next start.
    SubtitleSettings::setActivePresetID(value);
    if (changed) {
        emit selectedPresetIDChanged();
        emit subtitleStyleModifiedChanged();
    }
}

void PlayerViewModel::setSubtitleDragOffsetY(double value)
{
    const bool changed = store(m_subtitleDragOffsetY, value);
    // Applies only while the drag offset is marked active; that mark is a separate entry, so
    // callers that reset the position clear both.
    Preferences::shared().setDouble(QStringLiteral("subtitle_drag_offset_y"), value);
    if (changed)
        emit subtitleDragOffsetYChanged();
}

void PlayerViewModel::setIsDragOffsetActive(bool value)
{
    const bool changed = store(m_isDragOffsetActive, value);
    Preferences::shared().setBool(QStringLiteral("subtitle_drag_offset_active"), value);
    if (changed)
        emit isDragOffsetActiveChanged();
}

void PlayerViewModel::setFullscreenFontScale(double value)
{
    const bool changed = store(m_fullscreenFontScale, value);
    Preferences::shared().setDouble(QStringLiteral("subtitle_fullscreen_font_scale"), value);
    if (changed)
        emit fullscreenFontScaleChanged();
}

void PlayerViewModel::setSecondarySubtitleStyle(const SubtitleStylePreset& value)
{
    const bool changed = store(m_secondarySubtitleStyle, value);
    SubtitleSettings::setSecondaryActiveStyle(value);
    if (changed) {
        emit secondarySubtitleStyleChanged();
        // One signal serves both styles, so a listener has to ask again for the primary and the
        // secondary answer.
        emit subtitleStyleModifiedChanged();
    }
}

void PlayerViewModel::setSecondarySelectedPresetID(const std::optional<QUuid>& value)
{
    const bool changed = store(m_secondarySelectedPresetID, value);
    SubtitleSettings::setSecondaryActivePresetID(value);
    if (changed) {
        emit secondarySelectedPresetIDChanged();
        emit subtitleStyleModifiedChanged();
    }
}

void PlayerViewModel::setSecondarySubtitleDragOffsetY(double value)
{
    const bool changed = store(m_secondarySubtitleDragOffsetY, value);
    Preferences::shared().setDouble(QStringLiteral("secondary_subtitle_drag_offset_y"), value);
    if (changed)
        emit secondarySubtitleDragOffsetYChanged();
}

void PlayerViewModel::setSecondaryIsDragOffsetActive(bool value)
{
    const bool changed = store(m_secondaryIsDragOffsetActive, value);
    Preferences::shared().setBool(QStringLiteral("secondary_subtitle_drag_offset_active"), value);
    if (changed)
        emit secondaryIsDragOffsetActiveChanged();
}

void PlayerViewModel::setSecondaryFullscreenFontScale(double value)
{
    const bool changed = store(m_secondaryFullscreenFontScale, value);
    // Not checked on the way in, but fontScaleOr replaces a stored 0 or negative scale by 1.3 at
    // the next load.
    Preferences::shared().setDouble(QStringLiteral("secondary_subtitle_fullscreen_font_scale"), value);
    if (changed)
        emit secondaryFullscreenFontScaleChanged();
}

void PlayerViewModel::setIsVideoAdjustmentsPanelVisible(bool value)
{
    if (store(m_isVideoAdjustmentsPanelVisible, value))
        emit isVideoAdjustmentsPanelVisibleChanged();
}

void PlayerViewModel::setBrightness(double value)
{
    const bool changed = store(m_brightness, value);
    // Goes to the preferences and to the listeners, not to the engine; whoever applies the picture
    // adjustment has to follow the signal. The same holds for contrast and saturation.
    Preferences::shared().setDouble(QStringLiteral("videoBrightness"), value);
    if (changed)
        emit brightnessChanged();
}

void PlayerViewModel::setContrast(double value)
{
    const bool changed = store(m_contrast, value);
    Preferences::shared().setDouble(QStringLiteral("videoContrast"), value);
    if (changed)
        emit contrastChanged();
}

void PlayerViewModel::setSaturation(double value)
{
    const bool changed = store(m_saturation, value);
    Preferences::shared().setDouble(QStringLiteral("videoSaturation"), value);
    if (changed)
        emit saturationChanged();
}

void PlayerViewModel::setBookmarks(const QList<PlaybackBookmark>& value)
{
    // Signals without comparing, so setting an equal list still refreshes the listeners.
    m_bookmarks = value;
    emit bookmarksChanged();
}

void PlayerViewModel::setSleepTimerRemaining(const std::optional<double>& value)
{
    // No value means that no time is being counted down, as opposed to 0 seconds left.
    if (store(m_sleepTimerRemaining, value))
        emit sleepTimerRemainingChanged();
}

void PlayerViewModel::setIsSleepTimerActive(bool value)
{
    if (store(m_isSleepTimerActive, value))
        emit isSleepTimerActiveChanged();
}

void PlayerViewModel::setAudioTracks(const QList<AudioTrackInfo>& value)
{
    // Always signals. The selected index is a separate property and is not adjusted to the new
    // list here.
    m_audioTracks = value;
    emit audioTracksChanged();
}

void PlayerViewModel::setSelectedAudioTrackIndex(int value)
{
    if (store(m_selectedAudioTrackIndex, value))
        emit selectedAudioTrackIndexChanged();
}

void PlayerViewModel::setSubtitleTracks(const QList<SubtitleTrack>& value)
{
    // Compares the whole list, cues included, and stays silent when it is equal. Tracks should be
    // changed on a copy and passed in here, since an edit made directly in the member would reach
    // no listener.
    if (store(m_subtitleTracks, value))
        emit subtitleTracksChanged();
}

void PlayerViewModel::setIsSubtitleImporterPresented(bool value)
{
    if (store(m_isSubtitleImporterPresented, value))
        emit isSubtitleImporterPresentedChanged();
}

void PlayerViewModel::setIsURLInputPresented(bool value)
{
    if (store(m_isURLInputPresented, value))
        emit isURLInputPresentedChanged();
}

void PlayerViewModel::setUrlInputString(const QString& value)
{
    if (store(m_urlInputString, value))
        emit urlInputStringChanged();
}

void PlayerViewModel::setIsBrowserMode(bool value)
{
    if (store(m_isBrowserMode, value))
        emit isBrowserModeChanged();
}

void PlayerViewModel::setCurrentFileName(const QString& value)
{
    if (store(m_currentFileName, value))
        emit currentFileNameChanged();
}

void PlayerViewModel::setCurrentMediaURL(const std::optional<QUrl>& value)
{
    if (store(m_currentMediaURL, value))
        emit currentMediaURLChanged();
}

void PlayerViewModel::setCurrentWebPlaybackContext(const std::optional<WebPlaybackContext>& value)
{
    // Replaced and signalled every time, also when nullopt follows nullopt.
    m_currentWebPlaybackContext = value;
    emit currentWebPlaybackContextChanged();
}

void PlayerViewModel::setIsImporterPresented(bool value)
{
    if (store(m_isImporterPresented, value))
        emit isImporterPresentedChanged();
}

void PlayerViewModel::setSecurityScopedURL(const std::optional<QUrl>& value)
{
    // Like the folder's URL, this is only remembered; changing it does not release access to the
    // previous file.
    if (store(m_securityScopedURL, value))
        emit securityScopedURLChanged();
}

void PlayerViewModel::setLastWebPlaybackProbe(const std::optional<WebPlaybackProbeResult>& value)
{
    // Signals for each record, so a second one with the same content is still noticed.
    m_lastWebPlaybackProbe = value;
    emit lastWebPlaybackProbeChanged();
}

void PlayerViewModel::setHasAttemptedPlaylistNormalizationRecovery(bool value)
{
    // This mark limits a web stream to one HLS recovery. It has to be cleared for a new opening,
    // or a later stream would get none.
    if (store(m_hasAttemptedPlaylistNormalizationRecovery, value))
        emit hasAttemptedPlaylistNormalizationRecoveryChanged();
}

void PlayerViewModel::setTemporaryPlaylistURL(const std::optional<QUrl>& value)
{
    if (store(m_temporaryPlaylistURL, value))
        emit temporaryPlaylistURLChanged();
}

void PlayerViewModel::selectAudioTrack(int index)
{
    PlayerItem* item = m_player->currentItem();
    // An index from an older track list may no longer fit the current item; it is ignored, and the
    // selection stays.
    if (!item || index < 0 || index >= item->audioTracks().size())
        return;
    // The index is a place in the item's list, whereas the engine wants the track's own ID: with
    // IDs 3 and 7, index 1 selects 7.
    m_player->selectAudioTrack(item->audioTracks().at(index).id);
    setSelectedAudioTrackIndex(index);
}

void PlayerViewModel::enterFullScreen()
{
    // The panel states must be saved before the panels are hidden below. For the same reason this
    // should not run again while full screen is on, as it would save the hidden state as the one
    // to restore.
    setSavedLibraryVisible(m_isLibraryVisible);
    setSavedPlaylistVisible(m_isPlaylistVisible);
    setSavedTranscriptionVisible(m_isTranscriptionVisible);
    setIsLibraryVisible(false);
    setIsPlaylistVisible(false);
    setIsTranscriptionVisible(false);
    // Set before the window is switched, so when the window reports back through
    // windowFullScreenChanged, the flag is already right and nothing is signalled twice.
    setIsFullScreen(true);
    // Without a toggle installed, the model still changes its state and panels; only the window
    // stays as it is.
    if (m_toggleWindowFullScreen)
        m_toggleWindowFullScreen();
}

void PlayerViewModel::exitFullScreen()
{
    if (m_toggleWindowFullScreen)
        m_toggleWindowFullScreen();
    // Done here as well as in windowFullScreenChanged, so the panels return even if the window
    // sends no report. The saved values are left in place, so restoring twice in a row changes
    // nothing more.
    restorePanelsAfterFullScreen();
}

void PlayerViewModel::restorePanelsAfterFullScreen()
{
    setIsLibraryVisible(m_savedLibraryVisible);
    setIsPlaylistVisible(m_savedPlaylistVisible);
    setIsTranscriptionVisible(m_savedTranscriptionVisible);
    // Last, so a listener to this signal finds the panels already back in place.
    setIsFullScreen(false);
}

void PlayerViewModel::setFullScreenWindowToggle(std::function<void()> toggle)
{
    // The same callback serves entering and leaving, so it must flip the window's state. Passing
    // an empty function removes it.
    m_toggleWindowFullScreen = std::move(toggle);
}

void PlayerViewModel::windowFullScreenChanged(bool isFullScreen)
{
    // Follows a change the window has already made, so the toggle is not called from here: that
    // would switch the window straight back.
    if (isFullScreen)
        setIsFullScreen(true);
    else
        restorePanelsAfterFullScreen();
}
