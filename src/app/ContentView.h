#pragma once

#include "app/PlayerActions.h"
#include "browser/loader/BrowserModule.h"
#include "core/WebPlaybackContext.h"
#include "platform/MediaPlayer.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "ui/player/OpenURLSheet.h"
class ControlBarView;
class WebBrowserViewModel;
class DownloadButtonView;
class DownloadManagerView;
class DownloadManagerViewModel;
class LibrarySidebarView;
class PlaylistSidebarView;
class PlayerContainerView;
class PlayerViewModel;
class QFrame;
class QLabel;
class QStackedWidget;
class TopBar;
class TranscriptionProgressSheet;
class TranscriptionSidebarView;
class TranscriptionViewModel;
class SubtitleTranslationProgressSheet;
class SubtitleTranslationViewModel;

// The content of a main window once the terms are accepted: the top bar above either the
// browser slot or the player row (the library sidebar, the player column with the player screen
// over the control bar, the playlist sidebar, the subtitle AI sidebar). A sidebar is shown while its flag is set and the
// window is not in full screen; it is made anew each time it appears, so its own state (tab,
// selections) starts afresh.
// The full-screen road through the window's own control arrives from its MainWindow.
// Every layout decision reads a flag of the shared player model, so all windows show the same
// mode; full screen hides the top bar and the control bar.
//
// It presents the media and subtitle importers and the Open URL sheet while their model flags
// are true.
// The flags are shared by every window but a panel is shown once, by the window that was
// active last (two panels for one request would import the same files twice).
//
// It builds the player actions the menu bar calls, and when its window goes away it stores the
// playback position and closes the media (the model is shared: for every window).
class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(PlayerViewModel* vm, QWidget* parent = nullptr);
    ~ContentView() override;

    // One function per menu command, acting on this window's models.
    PlayerActions makePlayerActions();

    // The application's download manager: the control bar's download button, the downloads
    // sheet shown while the model's window flag is true, and the Downloads command.
    void setDownloadManager(DownloadManagerViewModel* downloads);
    DownloadManagerViewModel* downloadManager() const { return m_downloads; }
    DownloadButtonView* downloadButton() const { return m_downloadButton; }
    // The downloads sheet while it is shown.
    DownloadManagerView* downloadSheet() const;

    // The application's browser model: the browser window is shown in browser mode (made anew
    // each time the mode is entered; entering it loads no page), with previews on a player of
    // `previewConfig`. The model (and the browser's code) is asked for with the first entry
    // into the mode; the top bar gets it then (its badge, its Browser button's load).
    void setBrowser(BrowserModelSource browser, const MediaPlayer::Config& previewConfig);
    // The browser model made elsewhere (another window, the settings): the top bar's badge
    // follows it from now on.
    void adoptBrowser(WebBrowserViewModel* browser);
    // The browser window while browser mode shows it.
    QWidget* browserView() const;
    // The text shown in browser mode when the browser's code cannot be loaded.
    QLabel* browserFailureLabel() const { return m_browserFailure; }
    // A stream from the browser: with no context the active tab's, then player mode, then open.
    void playMediaFromBrowser(const QUrl& url, const std::optional<WebPlaybackContext>& context);
    // The settings window on its browser pane.
    void openBrowserSettings();

    // The Settings action of the top bar; none until the settings window exists.
    void setOpenSettingsAction(std::function<void()> openSettings);

    // The window is going away: stores the position, closes the media and ends this window's
    // subtitle jobs (once).
    void disappear();
    // A subtitle generation or translation job of this window is under way.
    bool hasRunningJob() const;

    TopBar* topBar() const { return m_topBar; }
    PlayerContainerView* playerView() const { return m_player; }
    QWidget* playerColumn() const { return m_playerColumn; }
    ControlBarView* controlBar() const { return m_controlBar; }
    QWidget* browserSlot() const { return m_browserSlot; }
    // The library sidebar while it is shown (made afresh each time it appears), else null.
    LibrarySidebarView* librarySidebar() const { return m_librarySidebar; }
    // The playlist sidebar while it is shown (made afresh each time it appears), else null.
    PlaylistSidebarView* playlistSidebar() const { return m_playlistSidebar; }
    // The Open URL sheet while this window presents it.
    OpenURLSheet* urlSheet() const { return m_urlSheet; }
    // The subtitle AI sidebar while it is shown (made afresh each time it appears), else null.
    TranscriptionSidebarView* transcriptionSidebar() const { return m_transcriptionSidebar; }
    // This window's own job models and the progress sheets they raise.
    TranscriptionViewModel* transcriptionModel() const { return m_transcription; }
    SubtitleTranslationViewModel* translationModel() const { return m_translation; }
    TranscriptionProgressSheet* transcriptionSheet() const;
    SubtitleTranslationProgressSheet* translationSheet() const;

    // The window that presents panels now: the active main window's content, else the one
    // active last, else the first made.
    static ContentView* presenter();

    // At least 870 × 650, and more when the controls and the open sidebars need more: the
    // sidebars give way down to their own minimum widths first, then the window grows.
    QSize minimumSizeHint() const override;

private:
    void updateLayout();
    void updateSidebars();
    void updateURLSheet();
    void updateDownloadSheet();
    void updateJobSheets();
    void updateBrowserView();
    void showBrowserFailure();
    QCoro::Task<> handOverFromBrowser(QUrl url, std::optional<WebPlaybackContext> context);
    void presentImporter();
    void presentSubtitleImporter();
    void skip(double seconds);

    PlayerViewModel* m_vm;
    TopBar* m_topBar = nullptr;
    QFrame* m_topDivider = nullptr;
    QStackedWidget* m_modes = nullptr;
    QWidget* m_playerRow = nullptr;
    QWidget* m_playerColumn = nullptr;
    PlayerContainerView* m_player = nullptr;
    QWidget* m_browserSlot = nullptr;
    QFrame* m_controlDivider = nullptr;
    ControlBarView* m_controlBar = nullptr;
    LibrarySidebarView* m_librarySidebar = nullptr;
    QFrame* m_libraryDivider = nullptr;
    PlaylistSidebarView* m_playlistSidebar = nullptr;
    QFrame* m_playlistDivider = nullptr;
    TranscriptionSidebarView* m_transcriptionSidebar = nullptr;
    QFrame* m_transcriptionDivider = nullptr;
    QPointer<OpenURLSheet> m_urlSheet;
    TranscriptionViewModel* m_transcription = nullptr;
    SubtitleTranslationViewModel* m_translation = nullptr;
    QPointer<TranscriptionProgressSheet> m_transcriptionSheet;
    QPointer<SubtitleTranslationProgressSheet> m_translationSheet;
    DownloadManagerViewModel* m_downloads = nullptr;
    DownloadButtonView* m_downloadButton = nullptr;
    QPointer<DownloadManagerView> m_downloadSheet;
    BrowserModelSource m_browserSource;
    WebBrowserViewModel* m_browser = nullptr;
    MediaPlayer::Config m_previewConfig;
    QPointer<QWidget> m_browserView;
    QLabel* m_browserFailure = nullptr;
    std::function<void()> m_openSettings;
    bool m_importerShowing = false;
    bool m_subtitleImporterShowing = false;
    bool m_disappeared = false;
    quint64 m_activatedAt = 0;
};
