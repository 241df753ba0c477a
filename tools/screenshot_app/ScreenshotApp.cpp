// A developer tool: the real application object under Xvfb, saved as a PNG of its first main
// window. Modes:
//   app-gate     a fresh configuration: the terms gate
//   app-playing  terms accepted: the main window playing a generated clip with two subtitle
//                tracks imported from SubRip files, paused on a shown frame
//   app-library  terms accepted: the library sidebar's Folder tab on a folder of generated clips
//                (one subfolder, one favourite), the second clip by name playing, paused
//   app-sidebars the same with the playlist sidebar open on the Now Playing list (the folder's
//                clips queued, one saved playlist)
//   app-two-windows  two main windows side by side on the one player, playing, paused: the
//                whole screen; then the first window closed and the clip opened again in the
//                second: OUTPUT with "-after-close" before its suffix
//   app-fullscreen  the main window in full screen, paused (whole screen); then after Esc:
//                OUTPUT with "-after-esc" before its suffix
//   app-adjustments  as app-playing, with the video adjustments panel open
//   app-failed   a web address that answers 404 (a local server): the failure card
//   app-browser  terms accepted: the browser window on a local page with streams (in a frame
//                too), its sidebar listing them, the top bar's count badge, a finished deep
//                scan's sheet and the first row's media-information sheet (the whole screen)
//   app-downloads  terms accepted: the downloads sheet over the main window with one download
//                running and one failed, from a local server
//   settings-api  the settings window on API & Auth: a Gemini key verified against a local
//                stand-in, a blank OpenAI key refused, Anthropic not yet verified
//   settings-subtitles  the settings window on Subtitles: a saved preset, the live preview
//   settings-video  the settings window on Video, brightness moved
//   settings-readiness  the settings window on Transcription at its engine readiness: Gemini and
//                Anthropic keys stored, none for OpenAI, two on-device models placed in a
//                temporary models folder
//   settings-browser  the settings window on Browser: a local page open, media on a few hosts, one
//                 allowed and one blocked domain (also saves the whole pane as <out>-page.png)
//   screen       the whole screen of the display as it is (to look at another process's window)
// Run it through tools/screenshot, never on the user's own settings.
#include "app/ContentView.h"
#include "core/SubtitleSettings.h"
#include "core/SubtitleStylePreset.h"
#include "ui/player/ControlBarView.h"
#include "ui/browser/DomainRuleEditorSheet.h"
#include <QMenu>
#include "ui/player/MoreMenuView.h"
#include "ui/player/SubtitleCCMenuView.h"
#include "app/MainWindow.h"
#include "app/MirvantaApp.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "jobs/TranscriptionViewModel.h"
#include "ui/jobs/TranscriptionProgressSheet.h"
#include "browser/WebBrowserViewModel.h"
#include "browser/loader/BrowserModuleLoader.h"
#include "core/LocalizationManager.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"
#include "ai/AIProviderSettings.h"
#include "ai/VendorEndpoint.h"
#include "support/VendorStandIn.h"
#include "ui/settings/APISettingsPane.h"
#include "ui/settings/BrowserSettingsPane.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SubtitleSettingsPane.h"
#include "ui/settings/SettingsSectionCard.h"
#include "ui/settings/TranscriptionSettingsPane.h"
#include "ai/ondevice/ModelFolders.h"
#include <QScrollBar>
#include "ui/settings/SettingsWindow.h"
#include "platform/VideoSurface.h"
#include "playback/PlayerViewModel.h"
#include "ui/downloads/DownloadManagerView.h"
#include "downloads/DownloadManagerViewModel.h"
#include "platform/FileChooser.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "ui/library/LibrarySidebarModel.h"
#include "ui/library/LibrarySidebarView.h"
#include "ui/library/PlaylistSidebarView.h"
#include "app/TopBar.h"
#include "ui/browser/BrowserContainerView.h"
#include "ui/browser/BrowserMediaSidebar.h"
#include "ui/browser/DeepScanSheet.h"
#include "ui/browser/MediaInfoSheet.h"
#include <QToolButton>
#include "ui/player/PlayerContainerView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>

namespace {

QUrl writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return QUrl::fromLocalFile(path);
}

bool save(const QPixmap& shot, const QString& output, const QString& title = {})
{
    const bool saved = shot.save(output);
    std::printf("%s %s (%dx%d)%s%s\n", saved ? "saved" : "could not save", qPrintable(output), shot.width(),
                shot.height(), title.isEmpty() ? "" : ", window title: ", qPrintable(title));
    return saved;
}

QString besideOutput(const QString& output, const QString& tag)
{
    const QFileInfo info(output);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + tag + QLatin1Char('.') + info.suffix();
}

// Two downloads from a local server: one whose segments come slowly (still running when the
// picture is taken), one whose segment is missing (failed).
int showDownloads(QApplication& app, MirvantaApp& mirvanta, MainWindow* window, const QString& folder, const QString& output)
{
    static HttpTestServer server;
    if (!server.listen())
        return 2;
    QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n";
    for (int i = 0; i < 40; ++i) {
        playlist += "#EXTINF:4,\nseg" + QByteArray::number(i) + ".ts\n";
        QByteArray segment(188 * 2000, 'x');
        for (int p = 0; p < 2000; ++p)
            segment[p * 188] = char(0x47);
        HttpTestServer::Response response = HttpTestServer::Response::text(segment, "video/mp2t");
        response.delayMs = 150 * (i + 1);
        server.route("/show/seg" + QByteArray::number(i) + ".ts", response);
    }
    server.route("/show/index.m3u8", HttpTestServer::Response::text(playlist + "#EXT-X-ENDLIST\n"));
    server.route("/gone/index.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n"));
    server.route("/gone/seg0.ts", HttpTestServer::Response::withStatus(404));

    DownloadManagerViewModel* downloads = mirvanta.downloadManager();
    FileChooser::setTestResponder([folder](const FileChooser::Request&) { return QList<QUrl>{QUrl::fromLocalFile(folder)}; });
    downloads->chooseDownloadDirectory();
    downloads->setRetryDelays(std::chrono::milliseconds(10), std::chrono::milliseconds(10));
    QObject::connect(downloads, &DownloadManagerViewModel::downloadChanged, [downloads](const QUuid& id) {
        const auto item = downloads->download(id);
        if (item && item->status == DownloadItem::DownloadStatus::pending && !item->chunks.isEmpty())
            downloads->startDownload(id);
    });
    QTimer::singleShot(300, [&] {
        downloads->addDownload(server.url("/gone/index.m3u8"), QStringLiteral("Missing Stream"), std::nullopt);
        downloads->addDownload(server.url("/show/index.m3u8"), QStringLiteral("Lecture 02 — Streams"), std::nullopt);
    });
    QTimer::singleShot(2600, [&, window] {
        QWidget* sheet = window->contentView()->downloadSheet();
        const bool saved = sheet ? save(sheet->grab(), output, sheet->windowTitle()) : false;
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}

}  // namespace

// The settings window on one category, with a little state to look at.
int showSettings(QApplication& app, MirvantaApp& mirvanta, const QString& mode, const QString& output)
{
    static VendorStandIn gemini(VendorStandIn::Vendor::gemini, QStringLiteral("AIza-screenshot-key"));
    QString category = mode.mid(int(qstrlen("settings-")));
    if (category == QLatin1String("readiness")) {
        category = QStringLiteral("transcription");
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, QStringLiteral("AIza-not-checked"));
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::anthropicAPIKeyName, QStringLiteral("sk-ant-not-checked"));
        // The models folder lies in the run's temporary data folder (see main).
        QDir().mkpath(TranscriptionSettings::localModelsDirectory() + QStringLiteral("/openai_whisper-small"));
        QDir().mkpath(TranscriptionSettings::localModelsDirectory() + QStringLiteral("/openai_whisper-medium"));
        TranscriptionSettings::setWhisperModelSize(WhisperModelSize::small);
    }
    if (category == QLatin1String("api")) {
        if (!gemini.start())
            return 2;
        gemini.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
        gemini.setModels({{QStringLiteral("gemini-2.5-flash"), QStringLiteral("Gemini 2.5 Flash")},
                          {QStringLiteral("gemini-2.5-pro"), QStringLiteral("Gemini 2.5 Pro")},
                          {QStringLiteral("gemini-2.0-flash-lite"), QStringLiteral("Gemini 2.0 Flash-Lite")}});
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, QStringLiteral("AIza-screenshot-key"));
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::anthropicAPIKeyName, QStringLiteral("sk-ant-not-checked"));
    }
    if (category == QLatin1String("subtitles")) {
        PlayerViewModel* vm = mirvanta.playerViewModel();
        vm->applySubtitlePreset(SubtitleStylePreset::builtInPresets().at(1));
        vm->saveSubtitleStyleAsPreset(QStringLiteral("Lecture"), false);
        SubtitleStylePreset style = vm->subtitleStyle();
        style.backgroundOpacity = 0.55;
        style.shadowRadius = 2;
        style.shadowOffsetY = 1.5;
        vm->setSubtitleStyle(style);
        vm->setIsDragOffsetActive(true);
    }
    if (category == QLatin1String("video"))
        mirvanta.playerViewModel()->setBrightness(-0.2);
    if (category == QLatin1String("browser")) {
        // A page open in the browser, media found on a few hosts, one rule of each kind.
        static HttpTestServer pages;
        if (!pages.listen())
            return 2;
        pages.route("/lectures.html", HttpTestServer::Response::text(
                                          "<!doctype html><html><head><title>Lectures</title></head><body>Lectures</body></html>",
                                          "text/html"));
        WebBrowserViewModel* browser = mirvanta.browser();
        browser->navigate(pages.url(QStringLiteral("/lectures.html")));
        browser->allowDomain(QStringLiteral("cdn.lectures.test"));
        browser->blockDomain(QStringLiteral("ads.example.com"));
        const auto item = [](const char* url, int secondsAgo) {
            return DetectedMediaItem{QUuid::createUuid(), std::nullopt, QUrl(QString::fromLatin1(url)), QString(),
                                     DetectedMediaItem::DetectionSource::videoTag,
                                     QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), std::nullopt};
        };
        browser->setAllDetectedMedia({item("https://cdn.lectures.test/week12/index.m3u8", 40),
                                      item("https://cdn.lectures.test/week11/index.m3u8", 30),
                                      item("https://video.example.org/talk.mp4", 20),
                                      item("https://ads.example.com/preroll.mp4", 10),
                                      item("https://video.example.org/talk.webm", 5)});
    }
    Preferences::shared().setString(SettingsCategories::preferenceKey(), category);
    mirvanta.openSettings();
    SettingsWindow* window = mirvanta.settingsWindow();
    window->move(40, 40);
    if (auto* pane = qobject_cast<APISettingsPane*>(window->view()->currentPane())) {
        pane->verify(APISettingsPane::Vendor::gemini);
        pane->verify(APISettingsPane::Vendor::openAI);
    }
    // The subtitle pane scrolled to its preview, the shadow card above it.
    if (auto* pane = qobject_cast<SubtitleSettingsPane*>(window->view()->currentPane())) {
        QTimer::singleShot(300, pane, [pane] {
            QScrollBar* bar = pane->pane()->verticalScrollBar();
            bar->setValue(pane->previewStage()->mapTo(pane->pane()->widget(), QPoint(0, 0)).y() - 300);
        });
    }
    // The transcription pane scrolled to its readiness tiles.
    if (auto* pane = qobject_cast<TranscriptionSettingsPane*>(window->view()->currentPane())) {
        QTimer::singleShot(300, pane, [pane] {
            QScrollBar* bar = pane->pane()->verticalScrollBar();
            bar->setValue(pane->readinessCard()->mapTo(pane->pane()->widget(), QPoint(0, 0)).y() - 20);
        });
    }
    // The browser pane is taller than the window: its whole page is saved beside the window.
    const bool wholePage = category == QLatin1String("browser");
    QTimer::singleShot(wholePage ? 3000 : 1500, [&app, window, output, wholePage] {
        bool saved = save(window->screen()->grabWindow(window->winId()), output, window->windowTitle());
        if (auto* pane = qobject_cast<BrowserSettingsPane*>(window->view()->currentPane()); pane && wholePage) {
            QString page = output;
            page.insert(page.endsWith(QLatin1String(".png")) ? page.size() - 4 : page.size(), QStringLiteral("-page"));
            saved = save(pane->pane()->widget()->grab(), page, window->windowTitle()) && saved;
        }
        app.exit(saved ? 0 : 1);
    });
    return app.exec();
}

// The window's transcription sheet over a job put in place by hand: transcribing with chunks in
// every group, or failed with its console.
static TranscriptionJob handMadeJob(bool failedJob)
{
    TranscriptionJob job;
    // Texts longer than a line, to show how the one-line texts are cut.
    job.mediaTitle = QStringLiteral("Lecture 01 - Signals and Systems, recorded in the main hall with the audience's questions");
    job.engine = TranscriptionEngineType::gemini;
    job.language = TranscriptionLanguage::english;
    job.status = failedJob ? TranscriptionJob::JobStatus::failed : TranscriptionJob::JobStatus::transcribing;
    const QList<std::pair<TranscriptionChunk::ChunkStatus, double>> chunks{
        {TranscriptionChunk::ChunkStatus::completed, 1}, {TranscriptionChunk::ChunkStatus::completed, 1},
        {TranscriptionChunk::ChunkStatus::failed, 0},    {TranscriptionChunk::ChunkStatus::processing, 0.64},
        {TranscriptionChunk::ChunkStatus::processing, 0.18}, {TranscriptionChunk::ChunkStatus::pending, 0}};
    for (int i = 0; i < chunks.size(); ++i) {
        TranscriptionChunk chunk;
        chunk.index = i;
        chunk.coreStartTime = 30.0 * i;
        chunk.coreEndTime = 30.0 * i + 30;
        chunk.status = chunks[i].first;
        chunk.progress = chunks[i].second;
        if (chunk.status == TranscriptionChunk::ChunkStatus::failed)
            chunk.errorMessage = QStringLiteral("HTTP 429: rate limit reached for requests per minute; try again once the quota resets");
        if (chunk.status == TranscriptionChunk::ChunkStatus::completed)
            chunk.resultCues = {SubtitleCue{QUuid::createUuid(), 30.0 * i + 1, 30.0 * i + 3,
                                            QStringLiteral("Welcome back to the second part of the lecture, where we look at the filters from last week."),
                                            std::nullopt}};
        job.chunks.append(chunk);
    }
    return job;
}

static int showTranscription(QApplication& app, MainWindow* window, bool failedJob, const QString& output)
{
    TranscriptionViewModel* model = window->contentView()->transcriptionModel();
    model->setCurrentJob(handMadeJob(failedJob));
    if (failedJob) {
        model->appendLog(QStringLiteral("Engine: Gemini, Language: English"));
        model->appendLog(QStringLiteral("VAD analysis complete: 42 segments detected"));
        model->appendLog(QStringLiteral("Job failed: Network error: connection refused"));
        model->setErrorMessage(QStringLiteral("Network error: connection refused"));
    }
    model->setIsProgressSheetVisible(true);
    QTimer::singleShot(900, [&app, window, output] {
        QWidget* sheet = window->contentView()->transcriptionSheet();
        app.exit(sheet && save(sheet->grab(), output, sheet->windowTitle()) ? 0 : 1);
    });
    return app.exec();
}

// The subtitle AI sidebar beside the playing clip: during a job, then with the results of a
// generation and of a translation (as <output>-results.png).
static void showSubtitleSidebar(QApplication& app, MainWindow* window, PlayerViewModel* vm, const QString& output)
{
    ContentView* content = window->contentView();
    vm->setIsTranscriptionVisible(true);
    content->transcriptionModel()->setCurrentJob(handMadeJob(false));
    QTimer::singleShot(700, [&app, window, content, vm, output] {
        const bool saved = save(window->screen()->grabWindow(window->winId()), output, window->windowTitle());
        TranscriptionViewModel* model = content->transcriptionModel();
        TranscriptionJob job = handMadeJob(false);
        job.status = TranscriptionJob::JobStatus::completed;
        model->setCurrentJob(job);
        const QStringList lines{QStringLiteral("Welcome back to the second part of the lecture."),
                                QStringLiteral("Today we look at how the measurements were taken, and why the first "
                                               "series had to be repeated twice before the results held."),
                                QStringLiteral("Let's begin with the setup."), QStringLiteral("Any questions so far?")};
        const QStringList translated{QStringLiteral("강의 두 번째 부분에 다시 오신 것을 환영합니다."),
                                     QStringLiteral("오늘은 측정이 어떻게 이루어졌는지 살펴봅니다."),
                                     QStringLiteral("먼저 구성부터 시작하겠습니다."), QStringLiteral("지금까지 질문 있으신가요?")};
        QList<SubtitleCue> cues;
        QList<SubtitleCue> translatedCues;
        for (int i = 0; i < lines.size(); ++i) {
            cues.append(SubtitleCue{QUuid::createUuid(), 4.2 * i + 1.25, 4.2 * i + 4, lines[i], std::nullopt});
            translatedCues.append(SubtitleCue{QUuid::createUuid(), 4.2 * i + 1.25, 4.2 * i + 4, translated[i], std::nullopt});
        }
        model->setTranscriptionCues(cues);
        const QString base = QFileInfo(vm->currentMediaURL().value_or(QUrl()).toLocalFile()).completeBaseName();
        model->setGeneratedSubtitleFiles({QUrl::fromLocalFile(base + QStringLiteral(".srt")),
                                          QUrl::fromLocalFile(base + QStringLiteral(".meta.json"))});
        content->translationModel()->setTranslatedCues(translatedCues);
        QTimer::singleShot(700, [&app, window, output, saved] {
            const bool savedResults = save(window->screen()->grabWindow(window->winId()),
                                           besideOutput(output, QStringLiteral("-results")), window->windowTitle());
            app.exit(saved && savedResults ? 0 : 1);
        });
    });
}

// The subtitle display menu open over the playing clip (its two tracks, the first on), then
// the More menu's Presets (with a custom "Rock & Roll") and Bookmarks submenus
// (<out>-more.png).
void showMenus(QApplication& app, MainWindow* window, PlayerViewModel* vm, const QString& output)
{
    ControlBarView* bar = window->contentView()->controlBar();
    QMenu* display = bar->subtitleDisplayMenu()->displayMenu();
    display->popup(bar->subtitleDisplayMenu()->mapToGlobal(QPoint(0, -150)));
    QTimer::singleShot(600, &app, [&app, window, vm, output, bar, display] {
        const bool saved = save(window->screen()->grabWindow(0), output, window->windowTitle());
        display->hide();
        QMenu* more = bar->moreMenu()->moreMenu();
        emit more->aboutToShow();
        QMenu* presets = nullptr;
        QMenu* bookmarks = nullptr;
        for (QAction* action : more->actions()) {
            if (!action->menu())
                continue;
            if (action->text() == QLatin1String("Bookmarks"))
                bookmarks = action->menu();
            if (action->text() == QLatin1String("Subtitle Style"))
                for (QAction* inner : action->menu()->actions())
                    if (inner->menu() && inner->text() == QLatin1String("Presets"))
                        presets = inner->menu();
        }
        const QPoint corner = window->mapToGlobal(QPoint(380, 120));
        if (presets)
            presets->popup(corner);
        if (bookmarks)
            bookmarks->popup(corner + QPoint(260, 0));
        Q_UNUSED(vm);
        QTimer::singleShot(600, &app, [&app, window, output, saved] {
            app.exit(saved && save(window->screen()->grabWindow(0), besideOutput(output, QStringLiteral("-more"))) ? 0 : 1);
        });
    });
}

// The window at its default size with the library and subtitle AI sidebars, in Japanese, then
// Korean (<out>-korean.png) and English (<out>-english.png).
void showDefaultSize(QApplication& app, MainWindow* window, PlayerViewModel* vm, const QString& output)
{
    vm->setIsLibraryVisible(true);
    vm->setIsTranscriptionVisible(true);
    struct Shot {
        AppLanguage language;
        QString file;
    };
    static QList<Shot> shots;
    shots = {{AppLanguage::japanese, output},
             {AppLanguage::korean, besideOutput(output, QStringLiteral("-korean"))},
             {AppLanguage::english, besideOutput(output, QStringLiteral("-english"))}};
    static std::function<void(int, bool)> next;
    next = [&app, window](int index, bool saved) {
        if (index >= shots.size()) {
            app.exit(saved ? 0 : 1);
            return;
        }
        LocalizationManager::shared().setCurrentLanguage(shots[index].language);
        window->resize(870, 669);
        QTimer::singleShot(800, &app, [window, index, saved] {
            window->resize(870, 669);
            QTimer::singleShot(200, window, [window, index, saved] {
                const bool ok = save(window->screen()->grabWindow(window->winId()), shots[index].file,
                                     QStringLiteral("%1x%2").arg(window->width()).arg(window->height()));
                next(index + 1, saved && ok);
            });
        });
    };
    next(0, true);
}

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("mirvanta"));
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s app-gate|app-playing|app-library|app-sidebars|app-two-windows|app-fullscreen|"
                     "app-adjustments|app-failed|app-downloads|app-browser|app-transcribing|app-transcription-failed|app-subtitle-ai|app-menus|app-default-size|settings-api|settings-subtitles|settings-video|settings-readiness|settings-browser|"
                     "screen OUTPUT.png\n",
                     argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);

    if (mode == QLatin1String("screen")) {
        QTimer::singleShot(300, [&] { app.exit(save(app.primaryScreen()->grabWindow(0), output) ? 0 : 1); });
        return app.exec();
    }

    QTemporaryDir settings;
    Preferences::useSharedFile(settings.filePath(QStringLiteral("preferences.json")));
    // The on-device models folder of the picture, never the user's own.
    if (mode == QLatin1String("settings-readiness"))
        qputenv("XDG_DATA_HOME", QFile::encodeName(settings.filePath(QStringLiteral("data"))));
    const bool sidebars = mode == QLatin1String("app-sidebars");
    const bool library = mode == QLatin1String("app-library") || sidebars;
    const bool twoWindows = mode == QLatin1String("app-two-windows");
    const bool fullScreen = mode == QLatin1String("app-fullscreen");
    const bool adjustments = mode == QLatin1String("app-adjustments");
    const bool failed = mode == QLatin1String("app-failed");
    const bool subtitleAI = mode == QLatin1String("app-subtitle-ai");
    const bool menus = mode == QLatin1String("app-menus");
    const bool defaultSize = mode == QLatin1String("app-default-size");
    const bool playing = mode == QLatin1String("app-playing") || twoWindows || fullScreen || adjustments || library ||
                         subtitleAI || menus || defaultSize;
    const bool downloading = mode == QLatin1String("app-downloads");
    const bool browsing = mode == QLatin1String("app-browser");
    const bool settingsWindow = mode.startsWith(QLatin1String("settings-"));
    const bool transcribing = mode == QLatin1String("app-transcribing");
    const bool transcriptionFailed = mode == QLatin1String("app-transcription-failed");
    // Keys of the picture stay in memory: never the user's keyring.
    SecretStore::setShared(std::make_unique<SecretStore>(SecretStore::defaultService(), SecretStore::secretNames(),
                                                         SecretStore::Backend::memoryOnly));
    if (playing || failed || downloading || browsing || settingsWindow || transcribing || transcriptionFailed)
        Preferences::shared().setBool(QStringLiteral("tos_accepted"), true);
    else if (mode != QLatin1String("app-gate")) {
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);

    // The picture is drawn; the sound goes nowhere (Xvfb has no sound device).
    MediaPlayer::Config config;
    config.audioOutput = "null";
    BrowserModuleLoader::setModulePath(QStringLiteral(MIRVANTA_BROWSER_MODULE));
    MirvantaApp mirvanta(config);
    MainWindow* window = mirvanta.newWindow();
    window->resize(1100, 760);
    QPointer<MainWindow> other;
    if (twoWindows) {
        window->setGeometry(0, 0, 790, 700);
        other = mirvanta.newWindow();
        other->setGeometry(800, 0, 790, 700);
    }
    const auto grab = [&] {
        if (twoWindows || fullScreen)
            return window->screen()->grabWindow(0);
        return window->screen()->grabWindow(window->winId());
    };

    HttpTestServer server;
    if (failed) {
        if (!server.listen())
            return 2;
        mirvanta.openURLs({server.url(QStringLiteral("/missing/clip.mp4"))});
        QTimer::singleShot(2500, [&] { app.exit(save(grab(), output, window->windowTitle()) ? 0 : 1); });
        return app.exec();
    }
    if (browsing) {
        // A local page that plays two streams and shows a poster; the sidebar lists what the
        // page's scripts found.
        if (!server.listen())
            return 2;
        HttpTestServer::Response page = HttpTestServer::Response::text(
            "<!doctype html><html><head><title>Lecture streams</title>"
            "<style>body{font-family:sans-serif;background:#f4f4f7;margin:40px}h1{color:#333}video{width:480px;height:270px;background:#222;display:block;margin:12px 0}</style>"
            "</head><body><h1>Lecture streams</h1><p>Two recordings of this week's lecture.</p>"
            "<video src='/live/lecture-02/index.m3u8' controls></video>"
            "<video src='/media/lecture-01.mp4' controls></video>"
            "<iframe src='/player.html' width='480' height='120'></iframe>"
            "<script>fetch('/cdn/hls/master.m3u8').catch(function(){});</script></body></html>",
            "text/html");
        server.route("/player.html", HttpTestServer::Response::text(
                                         "<!doctype html><html><body style='margin:0;background:#ddd'>"
                                         "<video src='/embed/clip.mp4' width='200' height='110'></video></body></html>",
                                         "text/html"));
        page.header("Set-Cookie", "session=screenshot; Path=/");
        server.route("/lectures.html", page);
        const QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n";
        server.route("/live/lecture-02/index.m3u8", HttpTestServer::Response::text(playlist, "application/vnd.apple.mpegurl"));
        server.route("/cdn/hls/master.m3u8", HttpTestServer::Response::text(playlist, "application/vnd.apple.mpegurl"));
        mirvanta.browser()->addBookmark(QStringLiteral("Lectures"), server.url(QStringLiteral("/lectures.html")).toString());
        mirvanta.browser()->setUrlString(server.url(QStringLiteral("/lectures.html")).toString());
        // As the user does: the top bar's Browser button loads the address field.
        window->move(0, 0);
        window->contentView()->topBar()->browserButton()->click();
        // Once the page has played its streams: a deep scan (its sheet opens when it ends), then
        // the first row's information sheet beside it.
        QTimer::singleShot(5000, [&] { mirvanta.browser()->runDeepScan(); });
        QTimer::singleShot(7000, [&] {
            auto* browserWindow = qobject_cast<BrowserContainerView*>(window->contentView()->browserView());
            if (!browserWindow || browserWindow->sidebar()->rows().isEmpty())
                return;
            DetectedMediaRow* row = browserWindow->sidebar()->rows().first();
            row->setIsInfoPresented(true);
            if (QWidget* info = row->infoSheet())
                info->move(1110, 60);
            if (QWidget* scan = browserWindow->deepScanSheet())
                scan->move(230, 575);
        });
        // Then the domain rule editor over the browser window (<out>-rule.png).
        QTimer::singleShot(8500, [&] {
            const bool saved = save(window->screen()->grabWindow(0), output, window->windowTitle());
            auto* browserWindow = qobject_cast<BrowserContainerView*>(window->contentView()->browserView());
            if (QWidget* info = browserWindow ? browserWindow->findChild<MediaInfoSheet*>() : nullptr)
                info->hide();
            if (QWidget* scan = browserWindow ? browserWindow->deepScanSheet() : nullptr)
                scan->hide();
            auto* rule = new DomainRuleEditorSheet(mirvanta.browser(), DomainRuleEditorMode::newRule(QStringLiteral("lectures.test")),
                                                   window);
            rule->show();
            QTimer::singleShot(800, [&, saved] {
                app.exit(saved && save(window->screen()->grabWindow(0), besideOutput(output, QStringLiteral("-rule"))) ? 0 : 1);
            });
        });
        return app.exec();
    }
    if (transcribing || transcriptionFailed)
        return showTranscription(app, window, transcriptionFailed, output);
    if (settingsWindow)
        return showSettings(app, mirvanta, mode, output);
    if (downloading) {
        QDir().mkpath(settings.filePath(QStringLiteral("Downloads")));
        return showDownloads(app, mirvanta, window, settings.filePath(QStringLiteral("Downloads")), output);
    }
    if (!playing) {
        QTimer::singleShot(800, [&] { app.exit(save(grab(), output, window->windowTitle()) ? 0 : 1); });
        return app.exec();
    }

    const QString clip = MediaFixtures::clip4x3();
    if (clip.isEmpty()) {
        std::fprintf(stderr, "could not make the clip\n");
        return 2;
    }
    // The clip under a name of its own: the window is titled after it.
    const QString media = settings.filePath(QStringLiteral("Lecture 01.mp4"));
    QFile::copy(clip, media);
    PlayerViewModel* vm = mirvanta.playerViewModel();
    if (library) {
        // A course folder: five lectures, a subfolder and a favourite; the sidebar on its
        // Folder tab sorted by name, the second lecture played from a click on its row.
        const QString course = settings.filePath(QStringLiteral("Course"));
        QDir().mkpath(course + QStringLiteral("/Extras"));
        for (const char* name : {"Lecture 01.mp4", "Lecture 02.mp4", "Lecture 03.mp4", "Lecture 10.mp4",
                                 "Interview.mkv"})
            QFile::copy(clip, course + QLatin1Char('/') + QString::fromLatin1(name));
        vm->selectLibraryFolder(QUrl::fromLocalFile(course));
        LibrarySidebarModel* sidebar = window->contentView()->librarySidebar()->model();
        sidebar->setSelectedTab(LibrarySidebarModel::SidebarTab::folder);
        sidebar->setDirectorySort(LibrarySidebarModel::DirectorySort::name);
        for (const MediaItem& item : vm->directoryFiles()) {
            if (item.title == QLatin1String("Interview"))
                vm->playlistManager()->toggleFavorite(item);
            if (item.title == QLatin1String("Lecture 02"))
                sidebar->setSelectedDirectoryItemIDs({item.id});
        }
        if (sidebars) {
            window->resize(1320, 760);
            vm->playlistManager()->createPlaylist(QStringLiteral("Evening"), vm->directoryFiles().mid(0, 2));
            vm->setIsPlaylistVisible(true);
            window->contentView()->playlistSidebar()->model()->setSelectedPlaylistID(SavedPlaylist::nowPlayingID());
        }
    } else {
        mirvanta.openURLs({QUrl::fromLocalFile(media)});
    }
    if (menus) {
        // A preset of the user's whose name holds an "&", chosen; two bookmarks.
        SubtitleStylePreset rock = SubtitleStylePreset::builtInPresets().at(0);
        rock.id = QUuid::createUuid();
        rock.name = QStringLiteral("Rock & Roll");
        rock.isBuiltIn = false;
        SubtitleSettings::setCustomPresets({rock});
        vm->setSelectedPresetID(rock.id);
        vm->setBookmarks({PlaybackBookmark{QUuid::createUuid(), 12.0, QStringLiteral("Bookmark 1")},
                          PlaybackBookmark{QUuid::createUuid(), 95.0, QStringLiteral("Bookmark 2")}});
    }
    if (!library) {
        // Two SubRip files imported as the subtitle importer does: both enabled, the first primary.
        vm->importSubtitle(writeFile(settings.filePath(QStringLiteral("Lecture 01.ko.srt")),
                                     "1\n00:00:00,000 --> 00:10:00,000\n안녕하세요, 자막 테스트입니다\n두 번째 줄도 가운데 정렬\n"),
                           true);
        vm->importSubtitle(writeFile(settings.filePath(QStringLiteral("Lecture 01.en.srt")),
                                     "1\n00:00:00,000 --> 00:10:00,000\nHello, this is the secondary track\n"),
                           true);
    }

    int attempts = 0;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++attempts;
        VideoSurface* surface = window->contentView()->playerView()->videoSurface();
        const bool frames = !surface || surface->renderedFrameCount() > 5;
        if ((frames && vm->currentTime() > 0.6) || attempts > 150) {
            poll.stop();
            if (adjustments)
                vm->setIsVideoAdjustmentsPanelVisible(true);
            if (fullScreen) {
                window->activateWindow();
                window->contentView()->makePlayerActions().toggleFullScreen();
            }
            if (vm->isPlaying())
                vm->togglePlayPause();
            if (subtitleAI) {
                showSubtitleSidebar(app, window, vm, output);
                return;
            }
            if (menus) {
                showMenus(app, window, vm, output);
                return;
            }
            if (defaultSize) {
                showDefaultSize(app, window, vm, output);
                return;
            }
            QTimer::singleShot(fullScreen ? 1500 : 500, [&] {
                const bool saved = save(grab(), output, window->windowTitle());
                if (!twoWindows && !fullScreen) {
                    app.exit(saved ? 0 : 1);
                    return;
                }
                if (twoWindows) {
                    // The first window goes (closing any window closes the media for all);
                    // the second must stay live: the clip opened again plays in it.
                    window->close();
                    window->deleteLater();
                    mirvanta.openURLs({QUrl::fromLocalFile(media)});
                    QTimer::singleShot(1500, [&, saved] {
                        if (vm->isPlaying())
                            vm->togglePlayPause();
                        QTimer::singleShot(300, [&, saved] {
                            const QPixmap after = other->screen()->grabWindow(0);
                            app.exit(saved && save(after, besideOutput(output, QStringLiteral("-after-close"))) ? 0 : 1);
                        });
                    });
                    return;
                }
                // Esc leaves full screen, as a key press on the window would.
                QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(focus, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(focus, &release);
                QTimer::singleShot(1500, [&, saved] {
                    const QPixmap after = window->screen()->grabWindow(0);
                    app.exit(saved && save(after, besideOutput(output, QStringLiteral("-after-esc"))) ? 0 : 1);
                });
            });
        }
    });
    poll.start();
    return app.exec();
}
