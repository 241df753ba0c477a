/*
 * Builds the content of one main window: a top bar over a stack that shows either the player row
 * or the browser slot. Sidebars and sheets follow flags in the view models: an action sets a flag,
 * the model signals, and an update function here creates or drops the widget. Where several
 * windows exist, the instance list and the activation stamps let presenter() choose the one that
 * shows the importers and the URL sheet. The browser and the download manager are handed in after
 * construction, and disappear() ends playback and jobs when the window goes.
 */
#include "app/ContentView.h"

#include "ui/downloads/DownloadManagerView.h"
#include "downloads/DownloadManagerViewModel.h"
#include "ui/player/DownloadButtonView.h"

#include "app/TopBar.h"
#include "browser/PageAddress.h"
#include "browser/loader/BrowserModuleLoader.h"
#include "platform/Preferences.h"
#include "core/LocalizationManager.h"
#include "platform/FileChooser.h"
#include "playback/PlayerViewModel.h"
#include "ui/library/EmptyStateView.h"
#include "ui/library/LibrarySidebarView.h"
#include "ui/library/PlaylistSidebarView.h"
#include "ui/player/ControlBarView.h"
#include "ui/player/DownloadButtonView.h"
#include "ui/player/OpenURLSheet.h"
#include "ui/player/PlayerContainerView.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "jobs/TranscriptionViewModel.h"
#include "ui/jobs/SubtitleTranslationProgressSheet.h"
#include "ui/jobs/TranscriptionProgressSheet.h"
#include "ui/jobs/TranscriptionSidebarPresenter.h"
#include "ui/jobs/TranslationSectionPresenter.h"
#include "ui/jobs/TranscriptionSidebarView.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

// Why the files chosen in the media importer cannot be imported (the first one that cannot be
// read decides), or nothing when each is a readable file. The panel offers only existing files,
// but a file may be gone or locked by the time the answer arrives.
std::optional<QString> importFailure(const QList<QUrl>& chosen)
{
    for (const QUrl& url : chosen) {
        // An address that is not a local file has no file name to show, so the text quotes it
        // whole.
        const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toString();
        if (!url.isLocalFile())
            return tr3(QStringLiteral("The file “%1” couldn’t be opened.").arg(name),
                       QStringLiteral("“%1” 파일을 열 수 없습니다.").arg(name),
                       QStringLiteral("ファイル“%1”を開けませんでした。").arg(name));
        const QFileInfo info(url.toLocalFile());
        // Tested before the other conditions, which a missing file would fail as well, so that it
        // gets the text that names the real reason.
        if (!info.exists())
            return tr3(QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(name),
                       QStringLiteral("“%1” 파일이 없기 때문에 열 수 없습니다.").arg(name),
                       QStringLiteral("ファイル“%1”は存在しないため開けませんでした。").arg(name));
        // Catches what exists but is no regular file, such as a folder.
        if (!info.isFile())
            return tr3(QStringLiteral("The file “%1” couldn’t be opened.").arg(name),
                       QStringLiteral("“%1” 파일을 열 수 없습니다.").arg(name),
                       QStringLiteral("ファイル“%1”を開けませんでした。").arg(name));
        if (!info.isReadable())
            return tr3(QStringLiteral("The file “%1” couldn’t be opened because you don’t have permission to view it.")
                           .arg(name),
                       QStringLiteral("“%1” 파일을 볼 수 있는 권한이 없기 때문에 열 수 없습니다.").arg(name),
                       QStringLiteral("ファイル“%1”を表示するためのアクセス権がないため開けませんでした。").arg(name));
    }
    return std::nullopt;
}

// A list inside a function exists from its first use, whatever the order of static initialisation.
// Views add themselves when constructed and leave in their destructor, so the raw pointers do not
// outlive them.
QList<ContentView*>& instances()
{
    static QList<ContentView*> list;
    return list;
}

// A counter, not a clock: 1, 2, 3 and so on, so two activations cannot tie when presenter()
// compares them.
quint64 nextActivation()
{
    static quint64 counter = 0;
    return ++counter;
}

QFrame* makeDivider(QWidget* parent, QFrame::Shape shape)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

ContentView::ContentView(PlayerViewModel* vm, QWidget* parent) : QWidget(parent), m_vm(vm)
{
    instances().append(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_topBar = new TopBar(vm, this);
    m_topDivider = makeDivider(this, QFrame::HLine);
    layout->addWidget(m_topBar);
    layout->addWidget(m_topDivider);

    m_modes = new QStackedWidget(this);
    layout->addWidget(m_modes, 1);

    // The player row: the sidebars come and go beside the column (updateSidebars).
    m_playerRow = new QWidget(m_modes);
    auto* row = new QHBoxLayout(m_playerRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_playerColumn = new QWidget(m_playerRow);
    auto* column = new QVBoxLayout(m_playerColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_player = new PlayerContainerView(vm, m_playerColumn);
    m_player->setEmptyStateView(new EmptyStateView(vm));
    column->addWidget(m_player, 1);
    m_controlDivider = makeDivider(m_playerColumn, QFrame::HLine);
    column->addWidget(m_controlDivider);
    m_controlBar = new ControlBarView(vm, m_playerColumn);
    column->addWidget(m_controlBar);
    row->addWidget(m_playerColumn, 1);
    m_modes->addWidget(m_playerRow);

    // The browser window takes this slot when the browser exists.
    m_browserSlot = new QWidget(m_modes);
    m_modes->addWidget(m_browserSlot);

    // Both flags lead to updateLayout(), which reads the current state afresh instead of taking it
    // from the signal.
    connect(vm, &PlayerViewModel::isBrowserModeChanged, this, &ContentView::updateLayout);
    connect(vm, &PlayerViewModel::isFullScreenChanged, this, &ContentView::updateLayout);
    connect(vm, &PlayerViewModel::isLibraryVisibleChanged, this, &ContentView::updateSidebars);
    connect(vm, &PlayerViewModel::isPlaylistVisibleChanged, this, &ContentView::updateSidebars);
    connect(vm, &PlayerViewModel::isTranscriptionVisibleChanged, this, &ContentView::updateSidebars);
    connect(vm, &PlayerViewModel::isURLInputPresentedChanged, this, &ContentView::updateURLSheet);
    connect(vm, &PlayerViewModel::isImporterPresentedChanged, this, &ContentView::presentImporter);
    connect(vm, &PlayerViewModel::isSubtitleImporterPresentedChanged, this, &ContentView::presentSubtitleImporter);
    // Stamps this view only when its own window takes the focus. A null focus window (another
    // application is in front) is skipped, which also keeps it from matching a window handle that
    // does not exist yet.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
        if (focus && window()->windowHandle() == focus)
            m_activatedAt = nextActivation();
    });

    // Children of this view, so each window runs its own jobs and they are destroyed with it.
    m_transcription = new TranscriptionViewModel(this);
    m_translation = new SubtitleTranslationViewModel(this);
    connect(m_transcription, &TranscriptionViewModel::isProgressSheetVisibleChanged, this, &ContentView::updateJobSheets);
    connect(m_translation, &SubtitleTranslationViewModel::isProgressSheetVisibleChanged, this,
            &ContentView::updateJobSheets);
    // Comes last, since the sidebars it may create need the player row and the job models made
    // above.
    updateLayout();
}

QSize ContentView::minimumSizeHint() const
{
    // The layout's own hint still counts where it is larger: 900 by 600 becomes 900 by 650.
    return QWidget::minimumSizeHint().expandedTo(QSize(870, 650));
}

ContentView::~ContentView()
{
    // Unregistered first, so presenter() cannot choose a view that is being torn down.
    instances().removeAll(this);
    // A sheet that goes with its window ends the request, or the next one would not show.
    if (m_urlSheet)
        m_vm->setIsURLInputPresented(false);
}

void ContentView::setDownloadManager(DownloadManagerViewModel* downloads)
{
    // Only the first manager is taken. A second call would add another button and connect the
    // signal twice.
    if (m_downloads || !downloads)
        return;
    m_downloads = downloads;
    m_downloadButton = new DownloadButtonView(m_vm, downloads);
    m_controlBar->setDownloadButton(m_downloadButton);
    connect(downloads, &DownloadManagerViewModel::windowVisibleChanged, this, &ContentView::updateDownloadSheet);
    // The flag may already be up when the manager is handed in, and no signal would follow for it.
    updateDownloadSheet();
}

DownloadManagerView* ContentView::downloadSheet() const { return m_downloadSheet; }

void ContentView::updateDownloadSheet()
{
    // Every main window shows the sheet while the flag is true; closing one clears the flag,
    // which closes them all.
    if (!m_downloads->isWindowVisible()) {
        if (m_downloadSheet) {
            // Hidden now but deleted on a later turn, since the flag may be cleared from the
            // sheet's own handlers. The pointer is reset at once, so the next request builds a new
            // sheet.
            m_downloadSheet->hide();
            m_downloadSheet->deleteLater();
            m_downloadSheet = nullptr;
        }
        return;
    }
    // A sheet that is already up is kept as it is.
    if (m_downloadSheet)
        return;
    // A sheet that goes with its window leaves the flag to the other windows.
    m_downloadSheet = new DownloadManagerView(m_downloads, window());
    m_downloadSheet->open();
}

// Chooses the one view that answers a request several windows may receive: the view in the active
// window, else the one activated last. Callers compare the result with themselves.
ContentView* ContentView::presenter()
{
    const QList<ContentView*>& all = instances();
    // The search at the end dereferences its result, so it needs at least one view.
    if (all.isEmpty())
        return nullptr;
    if (QWidget* active = QApplication::activeWindow()) {
        for (ContentView* view : all) {
            if (view->window() == active->window())
                return view;
        }
    }
    // Reached when no view sits in the active window, for example while a dialog is active or
    // another application has the focus. With stamps 4, 7 and 5 the second view is chosen.
    return *std::max_element(all.begin(), all.end(),
                             [](ContentView* a, ContentView* b) { return a->m_activatedAt < b->m_activatedAt; });
}

void ContentView::setBrowser(BrowserModelSource browser, const MediaPlayer::Config& previewConfig)
{
    // Only the first usable source counts; a later call would put a second layout on the slot and
    // repeat the connection.
    if (m_browserSource || !browser)
        return;
    m_browserSource = std::move(browser);
    m_previewConfig = previewConfig;
    // The slot needs its layout before updateBrowserView() runs, because both the browser view and
    // the failure label are added to it.
    auto* layout = new QVBoxLayout(m_browserSlot);
    layout->setContentsMargins(0, 0, 0, 0);
    // Connected after the constructor's updateLayout() connection, and Qt calls slots in that
    // order, so the stack has already switched when the view is made or dropped.
    connect(m_vm, &PlayerViewModel::isBrowserModeChanged, this, &ContentView::updateBrowserView);
    updateBrowserView();
}

// The first model given stays this window's own; a later call only hands its model to the top bar.
void ContentView::adoptBrowser(WebBrowserViewModel* browser)
{
    if (!browser)
        return;
    if (!m_browser)
        m_browser = browser;
    m_topBar->setBrowser(browser);
}

QWidget* ContentView::browserView() const { return m_browserView; }

void ContentView::updateBrowserView()
{
    if (!m_browserSource)
        return;
    if (!m_vm->isBrowserMode()) {
        // The window's own state (sheets, the preview) goes with it; the model keeps the tabs.
        if (m_browserView) {
            // Hidden at once and deleted later, as leaving browser mode can start from a callback
            // inside this very view.
            m_browserView->hide();
            m_browserView->deleteLater();
            m_browserView = nullptr;
        }
        return;
    }
    if (m_browserView)
        return;
    // The first entry loads the browser's code and makes the model.
    if (!m_browser)
        adoptBrowser(m_browserSource());
    // Without a model or a module the failure text is shown. The view pointer stays null, so the
    // next entry into browser mode tries again.
    BrowserModule* module = m_browser ? BrowserModuleLoader::module() : nullptr;
    if (!module) {
        showBrowserFailure();
        return;
    }
    // The callbacks are handed to the browser module, so they check a guarded pointer before they
    // touch this view.
    QPointer<ContentView> self(this);
    m_browserView = module->createBrowserView(
        m_browser, m_downloads,
        [self](const QUrl& url, const std::optional<WebPlaybackContext>& context) {
            if (self)
                self->playMediaFromBrowser(url, context);
        },
        [self] {
            if (self)
                self->openBrowserSettings();
        },
        m_previewConfig, m_browserSlot);
    m_browserSlot->layout()->addWidget(m_browserView);
    // A label left by an earlier failed attempt would share the slot with the view.
    if (m_browserFailure)
        m_browserFailure->hide();
    m_browserView->show();
}

void ContentView::showBrowserFailure()
{
    // The label is made once and reused, while its text is set on every call, since the loader's
    // reason may differ next time.
    if (!m_browserFailure) {
        m_browserFailure = new QLabel(m_browserSlot);
        m_browserFailure->setAlignment(Qt::AlignCenter);
        m_browserFailure->setWordWrap(true);
        m_browserSlot->layout()->addWidget(m_browserFailure);
    }
    m_browserFailure->show();
    const QString detail = BrowserModuleLoader::errorString();
    m_browserFailure->setText(tr3(QStringLiteral("The web browser could not be started."),
                                  QStringLiteral("웹 브라우저를 시작할 수 없습니다."),
                                  QStringLiteral("ウェブブラウザを起動できませんでした。"))
                              + (detail.isEmpty() ? QString() : QStringLiteral("\n\n") + detail));
}

void ContentView::playMediaFromBrowser(const QUrl& url, const std::optional<WebPlaybackContext>& context)
{
    // The task is not kept: this returns at the coroutine's first suspension and the rest runs
    // later, which is why the coroutine guards what it uses.
    handOverFromBrowser(url, context);
}

// Address and context are taken by value, because references to the caller's objects could be gone
// after the await.
QCoro::Task<> ContentView::handOverFromBrowser(QUrl url, std::optional<WebPlaybackContext> context)
{
    // Every road from a page ends here: a page may name file:, data:, javascript: or ftp:
    // addresses, and none of them may reach the player.
    if (!PageAddress::isWebAddress(url))
        co_return;
    // The window or the model may be destroyed while the module is asked, so both are tested again
    // after the await.
    QPointer<ContentView> self(this);
    QPointer<PlayerViewModel> vm(m_vm);
    // Asks isLoaded() first, so that a hand-over does not itself load the browser's code.
    BrowserModule* module = BrowserModuleLoader::isLoaded() ? BrowserModuleLoader::module() : nullptr;
    // A context that came with the request is used as it is; the module is asked only when there
    // is none.
    if (!context && m_browser && module)
        context = co_await module->playbackContext(m_browser, url);
    if (!self || !vm)
        co_return;
    // Browser mode ends first, so the player row is back on screen when the media opens.
    if (vm->isBrowserMode())
        vm->setIsBrowserMode(false);
    vm->openMedia(url, context);
}

void ContentView::openBrowserSettings()
{
    // Stored before the settings are opened, so the choice is in place when they come up.
    Preferences::shared().setString(QStringLiteral("settings_selected_category"), QStringLiteral("browser"));
    // Calling an empty std::function would throw, and the action may not have been set.
    if (m_openSettings)
        m_openSettings();
}

void ContentView::setOpenSettingsAction(std::function<void()> openSettings)
{
    // The copy has to come before the move below, which leaves the argument emptied.
    m_openSettings = openSettings;
    m_topBar->setOpenSettingsAction(std::move(openSettings));
}

// Applies the full screen and browser flags together. Full screen hides the bars and their
// dividers; the stack page depends on browser mode alone.
void ContentView::updateLayout()
{
    const bool fullScreen = m_vm->isFullScreen();
    m_topBar->setVisible(!fullScreen);
    m_topDivider->setVisible(!fullScreen);
    m_controlDivider->setVisible(!fullScreen);
    m_controlBar->setVisible(!fullScreen);
    m_modes->setCurrentWidget(m_vm->isBrowserMode() ? m_browserSlot : m_playerRow);
    // The sidebars give way to full screen too, so they are worked out again here.
    updateSidebars();
}

void ContentView::updateSidebars()
{
    // The cast holds because the constructor gives the player row a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(m_playerRow->layout());
    const bool fullScreen = m_vm->isFullScreen();
    // Shows or removes one sidebar with its divider; `insert` puts a new pair into the row.
    const auto place = [this](bool shown, auto*& sidebar, QFrame*& divider, auto make, auto insert) {
        // Acts only on a change: a sidebar that stays visible is left alone and keeps its state,
        // while one that was closed is built anew. `sidebar` and `divider` are references to the
        // members, so they are set and cleared here for the caller.
        if (shown && !sidebar) {
            divider = makeDivider(m_playerRow, QFrame::VLine);
            sidebar = make();
            insert(sidebar, divider);
            // Added to a window already on screen: shown now, not on a later turn.
            sidebar->show();
            divider->show();
        } else if (!shown && sidebar) {
            // Later: the change may come from inside the sidebar's own handlers.
            sidebar->hide();
            divider->hide();
            sidebar->deleteLater();
            divider->deleteLater();
            sidebar = nullptr;
            divider = nullptr;
        }
    };
    place(
        m_vm->isLibraryVisible() && !fullScreen, m_librarySidebar, m_libraryDivider,
        [this] { return new LibrarySidebarView(m_vm, m_vm->playlistManager(), m_playerRow); },
        [row](QWidget* sidebar, QWidget* divider) {
            // Goes in at the front, which moves the player column from position 0 to 2; the
            // playlist therefore looks the column up instead of using a fixed index.
            row->insertWidget(0, sidebar);
            row->insertWidget(1, divider);
        });
    // Right of the player column, before the subtitle AI sidebar.
    place(
        m_vm->isPlaylistVisible() && !fullScreen, m_playlistSidebar, m_playlistDivider,
        [this] { return new PlaylistSidebarView(m_vm, m_vm->playlistManager(), m_playerRow); },
        [this, row](QWidget* sidebar, QWidget* divider) {
            // With the library open the column is at 2, so the divider goes to 3 and the playlist
            // to 4; without it they go to 1 and 2.
            const int after = row->indexOf(m_playerColumn) + 1;
            row->insertWidget(after, divider);
            row->insertWidget(after + 1, sidebar);
        });
    // The right-most: the subtitle AI sidebar over this window's job models.
    place(
        m_vm->isTranscriptionVisible() && !fullScreen, m_transcriptionSidebar, m_transcriptionDivider,
        [this] { return new TranscriptionSidebarView(m_transcription, m_translation, m_vm, m_playerRow); },
        [row](QWidget* sidebar, QWidget* divider) {
            // Appending keeps this pair at the right edge. A playlist opened later still lands
            // beside the column, to the left of it.
            row->addWidget(divider);
            row->addWidget(sidebar);
        });
}

TranscriptionProgressSheet* ContentView::transcriptionSheet() const { return m_transcriptionSheet; }
SubtitleTranslationProgressSheet* ContentView::translationSheet() const { return m_translationSheet; }

// Each job model's sheet is up in this window while its flag is true; dismissing a sheet lowers
// the flag, which brings it down here.
void ContentView::updateJobSheets()
{
    // One routine for two unrelated sheet types. `sheet` is a reference to the member, so clearing
    // it here lets the next request build a new sheet.
    auto present = [this](auto& sheet, bool visible, auto makeSheet) {
        if (!visible) {
            if (sheet) {
                sheet->hide();
                sheet->deleteLater();
                sheet = nullptr;
            }
            return;
        }
        if (sheet)
            return;
        sheet = makeSheet();
        sheet->open();
    };
    // Both sheets are handled on each call, whichever flag changed; the one whose flag is
    // unchanged stays as it is.
    present(m_transcriptionSheet, m_transcription->isProgressSheetVisible(),
            [this] { return new TranscriptionProgressSheet(m_transcription, m_vm, window()); });
    present(m_translationSheet, m_translation->isProgressSheetVisible(),
            [this] { return new SubtitleTranslationProgressSheet(m_translation, m_vm, window()); });
}

void ContentView::updateURLSheet()
{
    // Closing is handled before the presenter test, so the window that holds the sheet drops it
    // even if another window has become the presenter since.
    if (!m_vm->isURLInputPresented()) {
        if (m_urlSheet) {
            m_urlSheet->hide();
            m_urlSheet->deleteLater();
            m_urlSheet = nullptr;
        }
        return;
    }
    // Unlike the download sheet, this one appears in a single window.
    if (m_urlSheet || presenter() != this)
        return;
    m_urlSheet = new OpenURLSheet(m_vm, window());
    m_urlSheet->open();
}

void ContentView::presentImporter()
{
    // The flag of this view blocks a second panel while the first still waits for its answer, even
    // if the model's flag is lowered and raised meanwhile.
    if (!m_vm->isImporterPresented() || m_importerShowing || presenter() != this)
        return;
    m_importerShowing = true;
    QPointer<ContentView> self(this);
    QPointer<PlayerViewModel> vm(m_vm);
    FileChooser::choose(window(), FileChooser::Request::mediaFiles(QString(), QString()),
                        [self, vm](const QList<QUrl>& chosen) {
                            // View and model are guarded apart: the window may close while the
                            // panel is up, but the model still has to learn that the request
                            // ended.
                            if (self)
                                self->m_importerShowing = false;
                            if (!vm)
                                return;
                            // Lowered before the answer is examined, so a cancelled, failed or
                            // successful import all end the request and the next one can raise the
                            // flag again.
                            vm->setIsImporterPresented(false);
                            // An empty answer is a cancelled panel: the queue stays as it was.
                            if (chosen.isEmpty())
                                return;
                            // A failed import is written out; the queue stays as it was.
                            if (const auto failure = importFailure(chosen)) {
                                // The choice is taken whole or not at all: if the second of three
                                // files is gone, the other two are not queued either.
                                std::fprintf(stdout, "File import failed: %s\n", qUtf8Printable(*failure));
                                // Output to a pipe or file is buffered, so the line is pushed out
                                // now.
                                std::fflush(stdout);
                                return;
                            }
                            vm->handleImportedFiles(chosen);
                        });
}

void ContentView::presentSubtitleImporter()
{
    // Follows the same steps as presentImporter(), with a flag of its own, so one panel does not
    // block the other.
    if (!m_vm->isSubtitleImporterPresented() || m_subtitleImporterShowing || presenter() != this)
        return;
    m_subtitleImporterShowing = true;
    QPointer<ContentView> self(this);
    QPointer<PlayerViewModel> vm(m_vm);
    // SubRip and WebVTT files, one at a time.
    FileChooser::choose(window(), FileChooser::Request::subtitleFile(), [self, vm](const QList<QUrl>& chosen) {
        if (self)
            self->m_subtitleImporterShowing = false;
        if (!vm)
            return;
        vm->setIsSubtitleImporterPresented(false);
        // Only the first file is used; an empty answer changes nothing beyond the lowered flag.
        if (!chosen.isEmpty())
            vm->importSubtitle(chosen.first(), true);
    });
}

// A negative value goes back: at 95 seconds, skip(-10) seeks to 85.
void ContentView::skip(double seconds)
{
    // From the engine's position at this moment, not the last value the seek bar showed.
    m_vm->seek(m_vm->player()->currentTime() + seconds);
}

void ContentView::disappear()
{
    // The steps below run once, however often the window reports that it goes.
    if (m_disappeared)
        return;
    m_disappeared = true;
    // Saved while the media is still open, since closing it comes next.
    m_vm->savePlaybackPosition();
    m_vm->closeMedia();
    // The jobs go with the window: their requests stop and their work folders are removed now,
    // not left behind for a reply that nobody would save.
    if (m_transcription->currentJob())
        m_transcription->cancelJob();
    if (m_translation->currentJob())
        m_translation->cancelJob();
}

// A job that has ended may still be the current one, so its status decides, not its presence.
// Either kind of job is enough.
bool ContentView::hasRunningJob() const
{
    const TranscriptionJob* transcription = m_transcription->currentJob();
    const auto& translation = m_translation->currentJob();
    return (transcription && TranscriptionSidebarPresenter::isRunning(transcription->status))
        || (translation && TranslationSectionPresenter::isRunning(translation->status));
}

// Gathers the player commands into one set of callables. Most only set a flag or call the view
// model, and the widgets follow through the signals connected in the constructor.
PlayerActions ContentView::makePlayerActions()
{
    QPointer<ContentView> self(this);
    PlayerViewModel* vm = m_vm;
    // Wraps a command so that it does nothing once this view is gone, as the returned actions may
    // be kept longer than the window. The bodies capture nothing and get the view as their
    // argument.
    const auto guarded = [self](auto body) {
        return [self, body] {
            if (self)
                body(self.data());
        };
    };

    PlayerActions actions;
    // Raises the flag only; presentImporter() then opens the panel in the window that presenter()
    // names.
    actions.openFile = guarded([](ContentView* view) { view->m_vm->setIsImporterPresented(true); });
    actions.togglePlayPause = guarded([](ContentView* view) { view->m_vm->togglePlayPause(); });
    actions.skipForward = guarded([](ContentView* view) { view->skip(10); });
    actions.skipBackward = guarded([](ContentView* view) { view->skip(-10); });
    actions.skipForward3 = guarded([](ContentView* view) { view->skip(3); });
    actions.skipBackward3 = guarded([](ContentView* view) { view->skip(-3); });
    actions.skipForward30 = guarded([](ContentView* view) { view->skip(30); });
    actions.skipBackward30 = guarded([](ContentView* view) { view->skip(-30); });
    actions.volumeUp = guarded([](ContentView* view) {
        // Capped at full volume: 0.95 goes to 1.0, not 1.05. Lowering stops at 0 in the same way,
        // so 0.05 goes to 0.
        view->m_vm->setVolume(std::min(view->m_vm->volume() + 0.1f, 1.0f));
    });
    actions.volumeDown = guarded([](ContentView* view) {
        view->m_vm->setVolume(std::max(view->m_vm->volume() - 0.1f, 0.0f));
    });
    actions.toggleMute = guarded([](ContentView* view) {
        // Worked out once and given to both the model and the player, so the two receive the same
        // value.
        const bool muted = !view->m_vm->isMuted();
        view->m_vm->setIsMuted(muted);
        view->m_vm->player()->setMuted(muted);
    });
    actions.toggleFullScreen = guarded([](ContentView* view) {
        if (view->m_vm->isFullScreen())
            view->m_vm->exitFullScreen();
        else
            view->m_vm->enterFullScreen();
    });
    actions.playNext = guarded([](ContentView* view) { view->m_vm->playNext(); });
    actions.playPrevious = guarded([](ContentView* view) { view->m_vm->playPrevious(); });
    actions.togglePlaylist = guarded([](ContentView* view) {
        view->m_vm->setIsPlaylistVisible(!view->m_vm->isPlaylistVisible());
    });
    actions.toggleLibrary = guarded([](ContentView* view) {
        view->m_vm->setIsLibraryVisible(!view->m_vm->isLibraryVisible());
    });
    actions.toggleCurrentFavorite = guarded([](ContentView* view) {
        const Playlist& queue = view->m_vm->playlist();
        // The index is optional and is checked against the queue before use: with three items, 0
        // to 2 pass and 3 is ignored, as is an empty queue.
        if (queue.currentIndex && *queue.currentIndex >= 0 && *queue.currentIndex < queue.items.size())
            view->m_vm->playlistManager()->toggleFavorite(queue.items.at(*queue.currentIndex));
    });
    actions.recentFilesManager = vm->recentFilesManager();
    // Written out by hand, because `guarded` makes callables without arguments and this one takes
    // the item.
    actions.loadAndPlay = [self](const MediaItem& item) {
        if (self)
            self->m_vm->playItem(item);
    };
    actions.clearRecentFiles = guarded([](ContentView* view) {
        RecentFilesManager* recent = view->m_vm->recentFilesManager();
        // The empty list is saved straight away, so the cleared state is what gets stored.
        recent->setRecentItems({});
        recent->save();
    });
    actions.setABRepeatPoint = guarded([](ContentView* view) { view->m_vm->setABRepeatPoint(); });
    actions.addBookmark = guarded([](ContentView* view) { view->m_vm->addBookmarkAtCurrentPosition(); });
    actions.captureScreenshot = guarded([](ContentView* view) { view->m_vm->takeScreenshot(); });
    actions.openURL = guarded([](ContentView* view) { view->m_vm->setIsURLInputPresented(true); });
    // Flips the flag only; updateLayout() then switches the page and updateBrowserView() makes or
    // drops the browser view.
    actions.toggleBrowser = guarded([](ContentView* view) { view->m_vm->setIsBrowserMode(!view->m_vm->isBrowserMode()); });
    actions.showDownloads = guarded([](ContentView* view) {
        // Does nothing until setDownloadManager() has supplied a manager. Raising its flag brings
        // up the sheet through updateDownloadSheet().
        if (view->m_downloads)
            view->m_downloads->setWindowVisible(true);
    });
    actions.toggleTranscription = guarded([](ContentView* view) {
        view->m_vm->setIsTranscriptionVisible(!view->m_vm->isTranscriptionVisible());
    });
    return actions;
}
