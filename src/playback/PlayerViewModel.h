#pragma once

#include "core/AudioTrackInfo.h"
#include "core/MediaItem.h"
#include "core/PlaybackBookmark.h"
#include "core/PlaybackPositionManager.h"
#include "core/Playlist.h"
#include "core/PlaylistManager.h"
#include "core/RecentFilesManager.h"
#include "core/SavedPlaylist.h"
#include "core/SubtitleStylePreset.h"
#include "core/SubtitleTrack.h"
#include "core/WebPlaybackContext.h"
#include "platform/MediaPlayer.h"
#include "platform/PlayerItem.h"

#include <QList>
#include <QMimeData>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PlayerExtras;
class PlayerLibraryFolder;
class PlayerOpening;
class PlayerQueue;
class PlayerSubtitles;

// The playback engine: one model, shared by every window, that owns the media player and holds
// all the state the player screen, the sidebars and the settings bind to.
//
// Observation: each stored value is a Qt property with a `<name>Changed()` signal. A setter
// stores what it is given unchanged (no clamping) and notifies only when the value differs; the
// settings below write themselves to the preferences store (or reach the player) on every
// assignment, also when unchanged. The values that are taken to have no equality (the queue,
// the bookmarks, the audio tracks, the web context, the probe record) notify on every assignment.
//
// Threads: main thread only. Work that waits (the track information of an opening, the failure
// path) runs in coroutines that hold the model through a QPointer and the opening generation
// they started under, and drop their result when either is gone or has moved on.
//
// Events: the 0.25 s tick and the item listeners follow this model's own player and its current
// item only; items of other players (the browser's preview) never reach this model.
//
// Structure: this class is the facade. It holds the state, the settings and the transport, and
// forwards the rest to parts it owns, which work on its state: PlayerOpening (opening, item
// observation, track information, web probe and recovery), PlayerSubtitles (subtitle tracks,
// cues and style presets), PlayerLibraryFolder (library folder, open panel, drops), PlayerQueue
// (the play queue and the end of an item) and PlayerExtras (screenshots, bookmarks, A-B points,
// sleep timer).
class PlayerViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setIsPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool hasCurrentItem READ hasCurrentItem WRITE setHasCurrentItem NOTIFY hasCurrentItemChanged)
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool isSeeking READ isSeeking WRITE setIsSeeking NOTIFY isSeekingChanged)
    Q_PROPERTY(bool autoPlayOnSelection READ autoPlayOnSelection WRITE setAutoPlayOnSelection NOTIFY autoPlayOnSelectionChanged)
    Q_PROPERTY(MediaLoadingState mediaLoadingState READ mediaLoadingState WRITE setMediaLoadingState NOTIFY mediaLoadingStateChanged)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool isMuted READ isMuted WRITE setIsMuted NOTIFY isMutedChanged)
    Q_PROPERTY(float playbackSpeed READ playbackSpeed WRITE assignPlaybackSpeed NOTIFY playbackSpeedChanged)
    Q_PROPERTY(AspectRatioMode aspectRatioMode READ aspectRatioMode WRITE setAspectRatioMode NOTIFY aspectRatioModeChanged)
    Q_PROPERTY(double videoAspectRatio READ videoAspectRatio WRITE setVideoAspectRatio NOTIFY videoAspectRatioChanged)
    Q_PROPERTY(Playlist playlist READ playlist WRITE setPlaylist NOTIFY playlistChanged)
    Q_PROPERTY(bool isPlaylistVisible READ isPlaylistVisible WRITE setIsPlaylistVisible NOTIFY isPlaylistVisibleChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen WRITE setIsFullScreen NOTIFY isFullScreenChanged)
    Q_PROPERTY(bool savedLibraryVisible READ savedLibraryVisible WRITE setSavedLibraryVisible NOTIFY savedLibraryVisibleChanged)
    Q_PROPERTY(bool savedPlaylistVisible READ savedPlaylistVisible WRITE setSavedPlaylistVisible NOTIFY savedPlaylistVisibleChanged)
    Q_PROPERTY(bool savedTranscriptionVisible READ savedTranscriptionVisible WRITE setSavedTranscriptionVisible NOTIFY savedTranscriptionVisibleChanged)
    Q_PROPERTY(bool isTranscriptionVisible READ isTranscriptionVisible WRITE setIsTranscriptionVisible NOTIFY isTranscriptionVisibleChanged)
    Q_PROPERTY(bool isLibraryVisible READ isLibraryVisible WRITE setIsLibraryVisible NOTIFY isLibraryVisibleChanged)
    Q_PROPERTY(std::optional<QUrl> selectedDirectoryURL READ selectedDirectoryURL WRITE setSelectedDirectoryURL NOTIFY selectedDirectoryURLChanged)
    Q_PROPERTY(QList<MediaItem> directoryFiles READ directoryFiles WRITE setDirectoryFiles NOTIFY directoryFilesChanged)
    Q_PROPERTY(QList<QUrl> directorySubfolders READ directorySubfolders WRITE setDirectorySubfolders NOTIFY directorySubfoldersChanged)
    Q_PROPERTY(std::optional<QUrl> directorySecurityScopedURL READ directorySecurityScopedURL WRITE setDirectorySecurityScopedURL NOTIFY directorySecurityScopedURLChanged)
    Q_PROPERTY(std::optional<QUrl> rootDirectoryURL READ rootDirectoryURL WRITE setRootDirectoryURL NOTIFY rootDirectoryURLChanged)
    Q_PROPERTY(std::optional<double> abRepeatA READ abRepeatA WRITE setAbRepeatA NOTIFY abRepeatAChanged)
    Q_PROPERTY(std::optional<double> abRepeatB READ abRepeatB WRITE setAbRepeatB NOTIFY abRepeatBChanged)
    Q_PROPERTY(SubtitleStylePreset subtitleStyle READ subtitleStyle WRITE setSubtitleStyle NOTIFY subtitleStyleChanged)
    Q_PROPERTY(std::optional<QUuid> selectedPresetID READ selectedPresetID WRITE setSelectedPresetID NOTIFY selectedPresetIDChanged)
    Q_PROPERTY(double subtitleDragOffsetY READ subtitleDragOffsetY WRITE setSubtitleDragOffsetY NOTIFY subtitleDragOffsetYChanged)
    Q_PROPERTY(bool isDragOffsetActive READ isDragOffsetActive WRITE setIsDragOffsetActive NOTIFY isDragOffsetActiveChanged)
    Q_PROPERTY(double fullscreenFontScale READ fullscreenFontScale WRITE setFullscreenFontScale NOTIFY fullscreenFontScaleChanged)
    Q_PROPERTY(SubtitleStylePreset secondarySubtitleStyle READ secondarySubtitleStyle WRITE setSecondarySubtitleStyle NOTIFY secondarySubtitleStyleChanged)
    Q_PROPERTY(std::optional<QUuid> secondarySelectedPresetID READ secondarySelectedPresetID WRITE setSecondarySelectedPresetID NOTIFY secondarySelectedPresetIDChanged)
    Q_PROPERTY(double secondarySubtitleDragOffsetY READ secondarySubtitleDragOffsetY WRITE setSecondarySubtitleDragOffsetY NOTIFY secondarySubtitleDragOffsetYChanged)
    Q_PROPERTY(bool secondaryIsDragOffsetActive READ secondaryIsDragOffsetActive WRITE setSecondaryIsDragOffsetActive NOTIFY secondaryIsDragOffsetActiveChanged)
    Q_PROPERTY(double secondaryFullscreenFontScale READ secondaryFullscreenFontScale WRITE setSecondaryFullscreenFontScale NOTIFY secondaryFullscreenFontScaleChanged)
    Q_PROPERTY(bool isVideoAdjustmentsPanelVisible READ isVideoAdjustmentsPanelVisible WRITE setIsVideoAdjustmentsPanelVisible NOTIFY isVideoAdjustmentsPanelVisibleChanged)
    Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(double contrast READ contrast WRITE setContrast NOTIFY contrastChanged)
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
    Q_PROPERTY(QList<PlaybackBookmark> bookmarks READ bookmarks WRITE setBookmarks NOTIFY bookmarksChanged)
    Q_PROPERTY(std::optional<double> sleepTimerRemaining READ sleepTimerRemaining WRITE setSleepTimerRemaining NOTIFY sleepTimerRemainingChanged)
    Q_PROPERTY(bool isSleepTimerActive READ isSleepTimerActive WRITE setIsSleepTimerActive NOTIFY isSleepTimerActiveChanged)
    Q_PROPERTY(QList<AudioTrackInfo> audioTracks READ audioTracks WRITE setAudioTracks NOTIFY audioTracksChanged)
    Q_PROPERTY(int selectedAudioTrackIndex READ selectedAudioTrackIndex WRITE setSelectedAudioTrackIndex NOTIFY selectedAudioTrackIndexChanged)
    Q_PROPERTY(QList<SubtitleTrack> subtitleTracks READ subtitleTracks WRITE setSubtitleTracks NOTIFY subtitleTracksChanged)
    Q_PROPERTY(bool isSubtitleImporterPresented READ isSubtitleImporterPresented WRITE setIsSubtitleImporterPresented NOTIFY isSubtitleImporterPresentedChanged)
    Q_PROPERTY(bool isURLInputPresented READ isURLInputPresented WRITE setIsURLInputPresented NOTIFY isURLInputPresentedChanged)
    Q_PROPERTY(QString urlInputString READ urlInputString WRITE setUrlInputString NOTIFY urlInputStringChanged)
    Q_PROPERTY(bool isBrowserMode READ isBrowserMode WRITE setIsBrowserMode NOTIFY isBrowserModeChanged)
    Q_PROPERTY(QString currentFileName READ currentFileName WRITE setCurrentFileName NOTIFY currentFileNameChanged)
    Q_PROPERTY(std::optional<QUrl> currentMediaURL READ currentMediaURL WRITE setCurrentMediaURL NOTIFY currentMediaURLChanged)
    Q_PROPERTY(bool isImporterPresented READ isImporterPresented WRITE setIsImporterPresented NOTIFY isImporterPresentedChanged)
    Q_PROPERTY(std::optional<QUrl> securityScopedURL READ securityScopedURL WRITE setSecurityScopedURL NOTIFY securityScopedURLChanged)
    Q_PROPERTY(bool hasAttemptedPlaylistNormalizationRecovery READ hasAttemptedPlaylistNormalizationRecovery WRITE setHasAttemptedPlaylistNormalizationRecovery NOTIFY hasAttemptedPlaylistNormalizationRecoveryChanged)
    Q_PROPERTY(std::optional<QUrl> temporaryPlaylistURL READ temporaryPlaylistURL WRITE setTemporaryPlaylistURL NOTIFY temporaryPlaylistURLChanged)
    Q_PROPERTY(MediaPlayer* player READ player CONSTANT)
    Q_PROPERTY(PlaylistManager* playlistManager READ playlistManager CONSTANT)
    Q_PROPERTY(PlaybackPositionManager* playbackPositionManager READ playbackPositionManager CONSTANT)
    Q_PROPERTY(RecentFilesManager* recentFilesManager READ recentFilesManager CONSTANT)
    Q_PROPERTY(RecentFilesManager* recentSubtitleFilesManager READ recentSubtitleFilesManager CONSTANT)
    Q_PROPERTY(bool isSubtitleStyleModified READ isSubtitleStyleModified NOTIFY subtitleStyleModifiedChanged)
    Q_PROPERTY(bool isSecondarySubtitleStyleModified READ isSecondarySubtitleStyleModified
                   NOTIFY subtitleStyleModifiedChanged)

public:
    // The loading state of the current item; equal when the case is equal and, for `failed`,
    // the message too.
    struct MediaLoadingState {
        enum class Kind { failed, idle, loading, ready, stalled };
        Kind kind = Kind::idle;
        QString message;  // only for `failed`

        static MediaLoadingState failed(const QString& message) { return {Kind::failed, message}; }
        static MediaLoadingState idle() { return {Kind::idle, {}}; }
        static MediaLoadingState loading() { return {Kind::loading, {}}; }
        static MediaLoadingState ready() { return {Kind::ready, {}}; }
        static MediaLoadingState stalled() { return {Kind::stalled, {}}; }
        bool isFailed() const { return kind == Kind::failed; }
        bool operator==(const MediaLoadingState& other) const
        {
            return kind == other.kind && (kind != Kind::failed || message == other.message);
        }
    };

    // How the picture fills the player area; chosen by the user, not stored.
    enum class AspectRatioMode { fit, fillWidth, fillHeight, fill, stretch };
    Q_ENUM(AspectRatioMode)
    // In the order choosers offer them.
    static QList<AspectRatioMode> allAspectRatioModes();
    // "fit", "fill_width", "fill_height", "fill", "stretch".
    static QString rawValue(AspectRatioMode mode);
    // Exactly one of the five raw values (case-sensitive, untrimmed), else nothing.
    static std::optional<AspectRatioMode> aspectRatioMode(const QString& rawValue);
    // The mode's name in the current interface language.
    static QString localizedName(AspectRatioMode mode);

    // The record of one probe request of a web stream (made by the probe; no equality).
    struct WebPlaybackProbeResult {
        QUrl url;
        QString method;  // "HEAD" or "GET"
        QMap<QString, QString> requestHeaders;
        std::optional<qint64> statusCode;
        QVariantMap responseHeaders;
        std::optional<QString> bodyPreview;
        std::optional<QString> errorDescription;
    };

    // Creates its media player (with `playerConfig`: tests pass null outputs), the saved
    // playlists, the positions and the two recent lists, reads the subtitle and picture settings
    // back through their setters, starts the tick and the item listeners.
    explicit PlayerViewModel(const MediaPlayer::Config& playerConfig = {}, QObject* parent = nullptr);
    // Removes the tick and drops the item observation; writes nothing.
    ~PlayerViewModel() override;

    MediaPlayer* player() const { return m_player; }
    PlaylistManager* playlistManager() const { return m_playlistManager; }
    PlaybackPositionManager* playbackPositionManager() const { return m_playbackPositionManager; }
    RecentFilesManager* recentFilesManager() const { return m_recentFilesManager; }
    RecentFilesManager* recentSubtitleFilesManager() const { return m_recentSubtitleFilesManager; }

    bool isPlaying() const { return m_isPlaying; }
    void setIsPlaying(bool value);
    // What the play/pause controls show, as the player is: a media that failed to open plays
    // nothing, whatever the opening asked. Changes with `isPlayingChanged` and
    // `mediaLoadingStateChanged`.
    bool isEffectivelyPlaying() const { return m_isPlaying && !m_mediaLoadingState.isFailed(); }
    bool hasCurrentItem() const { return m_hasCurrentItem; }
    void setHasCurrentItem(bool value);
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double value);
    double duration() const { return m_duration; }
    void setDuration(double value);
    bool isSeeking() const { return m_isSeeking; }
    void setIsSeeking(bool value);
    bool autoPlayOnSelection() const { return m_autoPlayOnSelection; }
    void setAutoPlayOnSelection(bool value);
    const MediaLoadingState& mediaLoadingState() const { return m_mediaLoadingState; }
    void setMediaLoadingState(const MediaLoadingState& value);
    float volume() const { return m_volume; }
    void setVolume(float value);
    bool isMuted() const { return m_isMuted; }
    void setIsMuted(bool value);
    float playbackSpeed() const { return m_playbackSpeed; }
    void assignPlaybackSpeed(float value);
    AspectRatioMode aspectRatioMode() const { return m_aspectRatioMode; }
    void setAspectRatioMode(AspectRatioMode value);
    double videoAspectRatio() const { return m_videoAspectRatio; }
    void setVideoAspectRatio(double value);
    const Playlist& playlist() const { return m_playlist; }
    void setPlaylist(const Playlist& value);
    bool isPlaylistVisible() const { return m_isPlaylistVisible; }
    void setIsPlaylistVisible(bool value);
    bool isFullScreen() const { return m_isFullScreen; }
    void setIsFullScreen(bool value);
    bool savedLibraryVisible() const { return m_savedLibraryVisible; }
    void setSavedLibraryVisible(bool value);
    bool savedPlaylistVisible() const { return m_savedPlaylistVisible; }
    void setSavedPlaylistVisible(bool value);
    bool savedTranscriptionVisible() const { return m_savedTranscriptionVisible; }
    void setSavedTranscriptionVisible(bool value);
    bool isTranscriptionVisible() const { return m_isTranscriptionVisible; }
    void setIsTranscriptionVisible(bool value);
    bool isLibraryVisible() const { return m_isLibraryVisible; }
    void setIsLibraryVisible(bool value);
    const std::optional<QUrl>& selectedDirectoryURL() const { return m_selectedDirectoryURL; }
    void setSelectedDirectoryURL(const std::optional<QUrl>& value);
    const QList<MediaItem>& directoryFiles() const { return m_directoryFiles; }
    void setDirectoryFiles(const QList<MediaItem>& value);
    const QList<QUrl>& directorySubfolders() const { return m_directorySubfolders; }
    void setDirectorySubfolders(const QList<QUrl>& value);
    const std::optional<QUrl>& directorySecurityScopedURL() const { return m_directorySecurityScopedURL; }
    void setDirectorySecurityScopedURL(const std::optional<QUrl>& value);
    const std::optional<QUrl>& rootDirectoryURL() const { return m_rootDirectoryURL; }
    void setRootDirectoryURL(const std::optional<QUrl>& value);
    const std::optional<double>& abRepeatA() const { return m_abRepeatA; }
    void setAbRepeatA(const std::optional<double>& value);
    const std::optional<double>& abRepeatB() const { return m_abRepeatB; }
    void setAbRepeatB(const std::optional<double>& value);
    const SubtitleStylePreset& subtitleStyle() const { return m_subtitleStyle; }
    void setSubtitleStyle(const SubtitleStylePreset& value);
    const std::optional<QUuid>& selectedPresetID() const { return m_selectedPresetID; }
    void setSelectedPresetID(const std::optional<QUuid>& value);
    double subtitleDragOffsetY() const { return m_subtitleDragOffsetY; }
    void setSubtitleDragOffsetY(double value);
    bool isDragOffsetActive() const { return m_isDragOffsetActive; }
    void setIsDragOffsetActive(bool value);
    double fullscreenFontScale() const { return m_fullscreenFontScale; }
    void setFullscreenFontScale(double value);
    const SubtitleStylePreset& secondarySubtitleStyle() const { return m_secondarySubtitleStyle; }
    void setSecondarySubtitleStyle(const SubtitleStylePreset& value);
    const std::optional<QUuid>& secondarySelectedPresetID() const { return m_secondarySelectedPresetID; }
    void setSecondarySelectedPresetID(const std::optional<QUuid>& value);
    double secondarySubtitleDragOffsetY() const { return m_secondarySubtitleDragOffsetY; }
    void setSecondarySubtitleDragOffsetY(double value);
    bool secondaryIsDragOffsetActive() const { return m_secondaryIsDragOffsetActive; }
    void setSecondaryIsDragOffsetActive(bool value);
    double secondaryFullscreenFontScale() const { return m_secondaryFullscreenFontScale; }
    void setSecondaryFullscreenFontScale(double value);
    bool isVideoAdjustmentsPanelVisible() const { return m_isVideoAdjustmentsPanelVisible; }
    void setIsVideoAdjustmentsPanelVisible(bool value);
    double brightness() const { return m_brightness; }
    void setBrightness(double value);
    double contrast() const { return m_contrast; }
    void setContrast(double value);
    double saturation() const { return m_saturation; }
    void setSaturation(double value);
    const QList<PlaybackBookmark>& bookmarks() const { return m_bookmarks; }
    void setBookmarks(const QList<PlaybackBookmark>& value);
    const std::optional<double>& sleepTimerRemaining() const { return m_sleepTimerRemaining; }
    void setSleepTimerRemaining(const std::optional<double>& value);
    bool isSleepTimerActive() const { return m_isSleepTimerActive; }
    void setIsSleepTimerActive(bool value);
    const QList<AudioTrackInfo>& audioTracks() const { return m_audioTracks; }
    void setAudioTracks(const QList<AudioTrackInfo>& value);
    int selectedAudioTrackIndex() const { return m_selectedAudioTrackIndex; }
    void setSelectedAudioTrackIndex(int value);
    const QList<SubtitleTrack>& subtitleTracks() const { return m_subtitleTracks; }
    void setSubtitleTracks(const QList<SubtitleTrack>& value);
    bool isSubtitleImporterPresented() const { return m_isSubtitleImporterPresented; }
    void setIsSubtitleImporterPresented(bool value);
    bool isURLInputPresented() const { return m_isURLInputPresented; }
    void setIsURLInputPresented(bool value);
    const QString& urlInputString() const { return m_urlInputString; }
    void setUrlInputString(const QString& value);
    bool isBrowserMode() const { return m_isBrowserMode; }
    void setIsBrowserMode(bool value);
    const QString& currentFileName() const { return m_currentFileName; }
    void setCurrentFileName(const QString& value);
    const std::optional<QUrl>& currentMediaURL() const { return m_currentMediaURL; }
    void setCurrentMediaURL(const std::optional<QUrl>& value);
    const std::optional<WebPlaybackContext>& currentWebPlaybackContext() const { return m_currentWebPlaybackContext; }
    void setCurrentWebPlaybackContext(const std::optional<WebPlaybackContext>& value);
    bool isImporterPresented() const { return m_isImporterPresented; }
    void setIsImporterPresented(bool value);
    const std::optional<QUrl>& securityScopedURL() const { return m_securityScopedURL; }
    void setSecurityScopedURL(const std::optional<QUrl>& value);
    const std::optional<WebPlaybackProbeResult>& lastWebPlaybackProbe() const { return m_lastWebPlaybackProbe; }
    void setLastWebPlaybackProbe(const std::optional<WebPlaybackProbeResult>& value);
    bool hasAttemptedPlaylistNormalizationRecovery() const { return m_hasAttemptedPlaylistNormalizationRecovery; }
    void setHasAttemptedPlaylistNormalizationRecovery(bool value);
    const std::optional<QUrl>& temporaryPlaylistURL() const { return m_temporaryPlaylistURL; }
    void setTemporaryPlaylistURL(const std::optional<QUrl>& value);

    // True when the style in use looks different from the preset it was last taken from (a
    // built-in or a custom preset; custom presets are read afresh each time).
    bool isSubtitleStyleModified() const;
    bool isSecondarySubtitleStyleModified() const;

    // --- Opening and transport ---------------------------------------------------------------
    // Opens `url` (a file or a web stream, with the page's context for the latter) as the new
    // current item and plays it at `playbackSpeed`; stores the replaced item's position first.
    void openMedia(const QUrl& url, const std::optional<WebPlaybackContext>& context = std::nullopt);
    // Stores the position, removes the item, and returns to `idle`.
    void closeMedia();
    // Stores `currentTime` for the playing item (only while it has a known duration).
    void savePlaybackPosition();
    void togglePlayPause();
    // Exact seek to max(0, min(seconds, duration)); `currentTime` shows the target at once.
    void seek(double seconds);
    // The speed of this and later playback; a paused player stays paused.
    void setPlaybackSpeed(float rate);
    void clearABRepeat();
    // Opens the text of the URL sheet (https:// is assumed without a scheme) and empties it.
    void openURLInput();

    // --- The play queue -------------------------------------------------------------------------
    // Makes the first queue entry with the item's URL current (or appends it) and opens it.
    void playItem(const MediaItem& item);
    // Replaces the queue and opens the entry at `index` (nothing opens when out of range).
    void playItems(const QList<MediaItem>& items, int index);
    // Queues files from the open panel or importer; opens one at once when nothing plays.
    void handleImportedFiles(const QList<QUrl>& urls);
    void playNext();
    // Restarts the item after 3 s of it, otherwise steps back in the queue.
    void playPrevious();
    void playPlaylistItem(int index);
    void playSavedPlaylist(const SavedPlaylist& playlist);

    // --- Web streams, subtitle tracks and style presets ---------------------------------------
    // The first enabled track; with none enabled the first track; none without tracks.
    std::optional<SubtitleTrack> activeSubtitleTrack() const;
    // The enabled tracks in list order, at most the first two (the primary and secondary look).
    QList<SubtitleTrack> enabledSubtitleTracks() const;
    // Puts the cues of a subtitle job into the first enabled track, else into the first track
    // (left disabled), else into a new enabled track named "Default" in the interface language.
    void replaceActiveSubtitleCues(const QList<SubtitleCue>& cues);
    // true: enables the first track unless one is enabled already; false: disables every track.
    void setSubtitlesEnabled(bool enabled);
    // Inverts the first track with `id`; nothing without one.
    void toggleSubtitleTrack(const QUuid& id);
    // Appends a track of the subtitle file and lists the file among the recent subtitle files;
    // a file that yields no cue changes nothing.
    void importSubtitle(const QUrl& url, bool isEnabled);
    // The style of the primary (secondary) track becomes the preset, its id is selected and the
    // drag offset is dropped.
    void applySubtitlePreset(const SubtitleStylePreset& preset);
    void applySecondarySubtitlePreset(const SubtitleStylePreset& preset);
    // Stores a copy of the primary (secondary) style under a new id and `name` among the user's
    // presets and selects it; the style itself is left as it is.
    void saveSubtitleStyleAsPreset(const QString& name, bool secondary);
    // Removes the user's presets with `id` and clears the selections of it; styles stay.
    void deleteSubtitlePreset(const QUuid& id);
    // The secondary style back to the secondary default, no drag offset, full-screen scale 1.3.
    void resetSecondarySubtitleStyle();

    // --- Observation (called by the tick and the listeners; public for the views' use) ------
    void handleTimeTick(double seconds);
    void handlePlayedToEnd();

    // --- Library folder, screenshots, bookmarks, sleep timer, audio tracks, full screen ---
    // The library folder: one folder the user chose (the root), remembered across launches
    // under "selectedDirectoryBookmark", and the folder listed now, at or below the root.
    // Opens the folder panel (not attached to a window); a chosen folder is selected.
    void showFolderPicker();
    // Makes `folder` the root and the listed folder, lists it and remembers it.
    void selectLibraryFolder(const QUrl& folder);
    // Lists `folder` into `directoryFiles` and `directorySubfolders` (empty when it cannot be
    // read); the callers set `selectedDirectoryURL` themselves.
    void loadDirectory(const QUrl& folder);
    // Lists the folder one level up; never above the root.
    void navigateToParentFolder();
    // True while the listed folder lies below the root.
    bool canNavigateToParentFolder() const;
    // Forgets the library folder: no root, nothing listed, nothing remembered.
    void clearLibraryFolder();
    // The open panel (several media files, not attached to a window); its files go to
    // `handleImportedFiles`.
    void showOpenPanel();
    // Files dropped on the player or the playlist: each local file URL is queued on a later
    // turn of the event loop, and opened when nothing plays. False when `data` holds none.
    bool handleDrop(const QMimeData* data);

    // Saves the frame at the current position as a PNG file where the user chooses (a panel
    // on the active window); returns at once. Failures are written to standard output.
    void takeScreenshot();
    // A labelled bookmark at `currentTime`; `bookmarks` stays in time order.
    void addBookmarkAtCurrentPosition();
    // First use marks A, the second B (the earlier time becomes A), the third clears both.
    void setABRepeatPoint();

    // Pauses playback after `minutes` × 60 one-second steps; restarts a running countdown.
    void startSleepTimer(int minutes);
    // Stops the countdown; playback is not touched.
    void cancelSleepTimer();
    // The length of one countdown step (tests use a short one); one second by default.
    void setSleepTimerStepInterval(std::chrono::milliseconds interval);

    // Switches the current item to the audio track at `index` of `audioTracks`; an index out
    // of range, or no item, does nothing.
    void selectAudioTrack(int index);

    // Full screen: the side panels are saved and hidden on the way in and restored on the way
    // out. The window itself is the shell's: it sets the toggle of its window's full-screen
    // mode (without one only the model changes) and reports the window's own changes.
    void enterFullScreen();
    void exitFullScreen();
    // The panels as they were at the last `enterFullScreen()`, and `isFullScreen` false.
    void restorePanelsAfterFullScreen();
    void setFullScreenWindowToggle(std::function<void()> toggle);
    // The hosting window's state change: entering sets `isFullScreen`, leaving restores the
    // panels.
    void windowFullScreenChanged(bool isFullScreen);

signals:
    void isPlayingChanged();
    void hasCurrentItemChanged();
    void currentTimeChanged();
    void durationChanged();
    void isSeekingChanged();
    void autoPlayOnSelectionChanged();
    void mediaLoadingStateChanged();
    void volumeChanged();
    void isMutedChanged();
    void playbackSpeedChanged();
    void aspectRatioModeChanged();
    void videoAspectRatioChanged();
    void playlistChanged();
    void isPlaylistVisibleChanged();
    void isFullScreenChanged();
    void savedLibraryVisibleChanged();
    void savedPlaylistVisibleChanged();
    void savedTranscriptionVisibleChanged();
    void isTranscriptionVisibleChanged();
    void isLibraryVisibleChanged();
    void selectedDirectoryURLChanged();
    void directoryFilesChanged();
    void directorySubfoldersChanged();
    void directorySecurityScopedURLChanged();
    void rootDirectoryURLChanged();
    void abRepeatAChanged();
    void abRepeatBChanged();
    void subtitleStyleChanged();
    void selectedPresetIDChanged();
    void subtitleDragOffsetYChanged();
    void isDragOffsetActiveChanged();
    void fullscreenFontScaleChanged();
    void secondarySubtitleStyleChanged();
    void secondarySelectedPresetIDChanged();
    void secondarySubtitleDragOffsetYChanged();
    void secondaryIsDragOffsetActiveChanged();
    void secondaryFullscreenFontScaleChanged();
    void isVideoAdjustmentsPanelVisibleChanged();
    void brightnessChanged();
    void contrastChanged();
    void saturationChanged();
    void bookmarksChanged();
    void sleepTimerRemainingChanged();
    void isSleepTimerActiveChanged();
    void audioTracksChanged();
    void selectedAudioTrackIndexChanged();
    void subtitleTracksChanged();
    void isSubtitleImporterPresentedChanged();
    void isURLInputPresentedChanged();
    void urlInputStringChanged();
    void isBrowserModeChanged();
    void currentFileNameChanged();
    void currentMediaURLChanged();
    void currentWebPlaybackContextChanged();
    void isImporterPresentedChanged();
    void securityScopedURLChanged();
    void lastWebPlaybackProbeChanged();
    void hasAttemptedPlaylistNormalizationRecoveryChanged();
    void temporaryPlaylistURLChanged();
    // Any change that may turn isSubtitleStyleModified or isSecondarySubtitleStyleModified.
    void subtitleStyleModifiedChanged();

private:
    // The parts of the model's work; each works on the state below and is owned here.
    friend class PlayerOpening;
    friend class PlayerSubtitles;
    friend class PlayerLibraryFolder;
    friend class PlayerQueue;
    friend class PlayerExtras;

    void loadSubtitlePreferences();
    void loadVideoAdjustments();
    void startTimeObserver();
    bool isCurrentOpening(quint64 generation) const { return generation == m_openingGeneration; }

    std::unique_ptr<PlayerOpening> m_opening;
    std::unique_ptr<PlayerSubtitles> m_subtitles;
    std::unique_ptr<PlayerLibraryFolder> m_libraryFolder;
    std::unique_ptr<PlayerQueue> m_queue;
    std::unique_ptr<PlayerExtras> m_extras;
    std::function<void()> m_toggleWindowFullScreen;  // set by the shell; toggles its window

    MediaPlayer* m_player = nullptr;
    std::shared_ptr<PlayerItem> m_currentItem;
    quint64 m_openingGeneration = 0;          // moves on at every opening and close
    bool m_suppressNextPositionSave = false;  // the item played to its end
    std::optional<int> m_timeObserverToken;
    PlaylistManager* m_playlistManager = nullptr;
    PlaybackPositionManager* m_playbackPositionManager = nullptr;
    RecentFilesManager* m_recentFilesManager = nullptr;
    RecentFilesManager* m_recentSubtitleFilesManager = nullptr;

    bool m_isPlaying{false};
    bool m_hasCurrentItem{false};
    double m_currentTime{0};
    double m_duration{0};
    bool m_isSeeking{false};
    bool m_autoPlayOnSelection{false};
    MediaLoadingState m_mediaLoadingState;
    float m_volume{1.0f};
    bool m_isMuted{false};
    float m_playbackSpeed{1.0f};
    AspectRatioMode m_aspectRatioMode{AspectRatioMode::fit};
    double m_videoAspectRatio{16.0 / 9.0};
    Playlist m_playlist;
    bool m_isPlaylistVisible{false};
    bool m_isFullScreen{false};
    bool m_savedLibraryVisible{true};
    bool m_savedPlaylistVisible{false};
    bool m_savedTranscriptionVisible{false};
    bool m_isTranscriptionVisible{false};
    bool m_isLibraryVisible{true};
    std::optional<QUrl> m_selectedDirectoryURL;
    QList<MediaItem> m_directoryFiles;
    QList<QUrl> m_directorySubfolders;
    std::optional<QUrl> m_directorySecurityScopedURL;
    std::optional<QUrl> m_rootDirectoryURL;
    std::optional<double> m_abRepeatA;
    std::optional<double> m_abRepeatB;
    SubtitleStylePreset m_subtitleStyle;
    std::optional<QUuid> m_selectedPresetID;
    double m_subtitleDragOffsetY{0};
    bool m_isDragOffsetActive{false};
    double m_fullscreenFontScale{1.5};
    SubtitleStylePreset m_secondarySubtitleStyle;
    std::optional<QUuid> m_secondarySelectedPresetID;
    double m_secondarySubtitleDragOffsetY{0};
    bool m_secondaryIsDragOffsetActive{false};
    double m_secondaryFullscreenFontScale{1.3};
    bool m_isVideoAdjustmentsPanelVisible{false};
    double m_brightness{0};
    double m_contrast{1};
    double m_saturation{1};
    QList<PlaybackBookmark> m_bookmarks;
    std::optional<double> m_sleepTimerRemaining;
    bool m_isSleepTimerActive{false};
    QList<AudioTrackInfo> m_audioTracks;
    int m_selectedAudioTrackIndex{0};
    QList<SubtitleTrack> m_subtitleTracks;
    bool m_isSubtitleImporterPresented{false};
    bool m_isURLInputPresented{false};
    QString m_urlInputString;
    bool m_isBrowserMode{false};
    QString m_currentFileName;
    std::optional<QUrl> m_currentMediaURL;
    std::optional<WebPlaybackContext> m_currentWebPlaybackContext;
    bool m_isImporterPresented{false};
    std::optional<QUrl> m_securityScopedURL;
    std::optional<WebPlaybackProbeResult> m_lastWebPlaybackProbe;
    bool m_hasAttemptedPlaylistNormalizationRecovery{false};
    std::optional<QUrl> m_temporaryPlaylistURL;
};

Q_DECLARE_METATYPE(PlayerViewModel::MediaLoadingState)
