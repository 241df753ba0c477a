/*
 * Drives a real download view model and its window against a local HTTP server and checks what the
 * rows show. Each test adds playlists to the model, waits until a row offers its start button,
 * then clicks the row's buttons or answers the quality sheet, and reads the result from labels,
 * the model and the server's request counts. Waits go through QTest::qWaitFor, which keeps the
 * event loop running so that transfers and row updates can proceed. The folder chooser's
 * responder, the folder opener and the current language are shared beyond a single test, so the
 * code sets them where needed and clears the first two after use.
 */
#include "ui/downloads/DownloadManagerView.h"

#include "core/LocalizationManager.h"
#include "downloads/DownloadManagerViewModel.h"
#include "platform/FileChooser.h"
#include "support/HttpTestServer.h"
#include "support/TempPreferences.h"
#include "ui/downloads/DownloadQualityPrompt.h"
#include "ui/downloads/DownloadQualitySheet.h"
#include "ui/downloads/DownloadRowView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Status = DownloadItem::DownloadStatus;

// Builds 20 transport stream packets of 188 bytes, 3760 bytes in all, each starting with the sync
// byte 0x47 and otherwise holding the fill character. Different fills make segments
// distinguishable, so a test can tell from a saved file which one was fetched.
QByteArray segment(char fill)
{
    QByteArray data(188 * 20, fill);
    for (int i = 0; i < 20; ++i)
        data[i * 188] = char(0x47);
    return data;
}

class DownloadManagerViewTest : public TempPreferencesTest {
protected:
    // Leaves a model that already has a folder and a shown, empty window. The order matters: the
    // responder must be in place before the model asks for a folder, and the model must exist
    // before the view that is built on it.
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        ASSERT_TRUE(server.listen());
        const QString folder = downloadsDir.path();
        // The folder is captured by value, so the responder does not depend on the local variable
        // that ends with SetUp.
        FileChooser::setTestResponder([folder](const FileChooser::Request&) { return QList<QUrl>{QUrl::fromLocalFile(folder)}; });
        model = std::make_unique<DownloadManagerViewModel>();
        // The failing segment is requested several times before its download gives up; delays of 5
        // ms keep that short.
        model->setRetryDelays(std::chrono::milliseconds(5), std::chrono::milliseconds(5));
        model->chooseDownloadDirectory();
        // The choice is not assumed to be complete when chooseDownloadDirectory returns, so the
        // responder stays until the model reports a folder. Clearing it earlier could leave the
        // question unanswered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->hasDownloadDirectory(); }, 3000));
        FileChooser::setTestResponder({});
        server.route("/ok/index.m3u8", HttpTestServer::Response::text(
                                           "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n#EXTINF:2,\nb.ts\n#EXT-X-ENDLIST\n"));
        HttpTestServer::Response slow = HttpTestServer::Response::text(segment('a'));
        // Holds the first segment back for 300 ms, so that the row stays in its downloading state
        // long enough for a test to see it.
        slow.delayMs = 300;
        server.route("/ok/a.ts", slow);
        server.route("/ok/b.ts", HttpTestServer::Response::text(segment('b')));
        // The playlist itself is served well and only its segment answers 404. The row therefore
        // gets as far as offering start, and the failure comes from the download and not from
        // reading the playlist.
        server.route("/bad/index.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n"));
        server.route("/bad/a.ts", HttpTestServer::Response::withStatus(404));
        view = std::make_unique<DownloadManagerView>(model.get());
        view->show();
    }
    void TearDown() override
    {
        // The view goes first because it was built on the raw pointer to the model. The folder
        // opener is cleared too, since a test may have installed one that refers to its own local
        // variables.
        view.reset();
        model.reset();
        DownloadRowView::setFolderOpener({});
        TempPreferencesTest::TearDown();
    }

    template <typename T>
    static T* part(DownloadRowView* row, const char* name)
    {
        // Finds a child by its object name and type, and gives null when none matches. The callers
        // use the result at once, so the name and the type must both fit a widget of the row.
        return row->findChild<T*>(QString::fromLatin1(name));
    }
    static QString statusOf(DownloadRowView* row) { return part<QLabel>(row, "status")->text(); }
    // isVisibleTo asks whether the button would show if the row did, so the answer depends on the
    // row's own choice of buttons and not on whether the window is on screen.
    static bool shows(DownloadRowView* row, const char* button) { return part<QPushButton>(row, button)->isVisibleTo(row); }

    QTemporaryDir downloadsDir;
    HttpTestServer server;
    std::unique_ptr<DownloadManagerViewModel> model;
    std::unique_ptr<DownloadManagerView> view;
};

TEST_F(DownloadManagerViewTest, RowsFollowADownloadToCompletedAndAnotherToFailedWithItsText)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("emptyState"))->isVisible());

    model->addDownload(server.url("/ok/index.m3u8"), QStringLiteral("Good one"), std::nullopt);
    model->addDownload(server.url("/bad/index.m3u8"), QStringLiteral("Bad one"), std::nullopt);
    ASSERT_EQ(view->rows().size(), 2);
    EXPECT_FALSE(view->findChild<QLabel*>(QStringLiteral("emptyState"))->isVisible());
    DownloadRowView* good = view->rows().at(0);
    DownloadRowView* bad = view->rows().at(1);
    EXPECT_EQ(part<QLabel>(good, "title")->text(), QStringLiteral("Good one"));

    // A row offers start only once its playlist has been read, so this wait has to come before the
    // clicks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(good, "start") && shows(bad, "start"); }, 5000));
    EXPECT_EQ(statusOf(good), QStringLiteral("Waiting"));
    EXPECT_TRUE(shows(good, "cancel"));
    EXPECT_FALSE(shows(good, "retry"));

    QTest::mouseClick(part<QPushButton>(good, "start"), Qt::LeftButton);
    QTest::mouseClick(part<QPushButton>(bad, "start"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(good) == QStringLiteral("Downloading"); }, 5000));
    EXPECT_FALSE(shows(good, "start"));
    EXPECT_FALSE(shows(good, "remove"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(good) == QStringLiteral("Completed"); }, 10000));
    EXPECT_EQ(part<QProgressBar>(good, "progress")->value(), 1000);
    // Two segments of 3760 bytes make 7520 bytes, shown as 7.5 KB with 1000 bytes to the KB; with
    // 1024 it would read 7.3.
    EXPECT_EQ(part<QLabel>(good, "bytes")->text(), QStringLiteral("7.5 KB / 7.5 KB"));
    EXPECT_TRUE(shows(good, "showInFolder"));
    QUrl opened;
    DownloadRowView::setFolderOpener([&](const QUrl& folder) { opened = folder; });
    QTest::mouseClick(part<QPushButton>(good, "showInFolder"), Qt::LeftButton);
    EXPECT_EQ(opened, QUrl::fromLocalFile(downloadsDir.path()));

    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(bad) == QStringLiteral("Failed"); }, 10000));
    EXPECT_EQ(part<QLabel>(bad, "error")->text(), QStringLiteral("Network error: HTTP 404"));
    EXPECT_TRUE(part<QLabel>(bad, "error")->isVisibleTo(bad));
    EXPECT_TRUE(shows(bad, "retry"));

    // The widgets found earlier are read again after each switch, so the rows and the window title
    // must renew their texts in place. English is set again at the end because the language
    // belongs to a shared object.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(statusOf(good), QStringLiteral("완료"));
    EXPECT_EQ(part<QPushButton>(bad, "retry")->text(), QStringLiteral("재시도"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("다운로드"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(part<QPushButton>(good, "remove")->text(), QStringLiteral("削除"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);

    QTest::mouseClick(part<QPushButton>(bad, "remove"), Qt::LeftButton);
    ASSERT_EQ(view->rows().size(), 1);
    // The remaining row must be the very same widget: removing one download may not rebuild the
    // others.
    EXPECT_EQ(view->rows().first(), good);
}

TEST_F(DownloadManagerViewTest, WithoutAFolderStartAndRetryAskForOne)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // A failure first, while a folder is set.
    model->addDownload(server.url("/bad/index.m3u8"), QStringLiteral("Bad one"), std::nullopt);
    DownloadRowView* bad = view->rows().at(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(bad, "start"); }, 5000));
    QTest::mouseClick(part<QPushButton>(bad, "start"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(bad) == QStringLiteral("Failed"); }, 10000));

    model->clearDownloadDirectory();  // as after a reset of the settings
    model->addDownload(server.url("/ok/index.m3u8"), QStringLiteral("Good one"), std::nullopt);
    DownloadRowView* good = view->rows().at(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(good, "start"); }, 5000));
    EXPECT_EQ(part<QLabel>(good, "folderNotice")->text(), QStringLiteral("No download folder is set."));
    EXPECT_TRUE(part<QLabel>(good, "folderNotice")->isVisibleTo(good));
    EXPECT_EQ(part<QLabel>(bad, "folderNotice")->text(), QStringLiteral("No download folder is set."));

    // Retry without a folder asks for one; cancelled, the failure and its text stay.
    int retryAsked = 0;
    // An empty list stands for a cancelled chooser. Counting the calls shows that retry did ask,
    // which the unchanged row alone could not prove.
    FileChooser::setTestResponder([&retryAsked](const FileChooser::Request& request) {
        EXPECT_EQ(request.kind, FileChooser::Kind::ChooseFolder);
        ++retryAsked;
        return QList<QUrl>{};
    });
    QTest::mouseClick(part<QPushButton>(bad, "retry"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return retryAsked == 1; }, 3000));
    // Leaves time for a wrongly started retry to show itself before the row and the request count
    // are checked.
    QTest::qWait(50);
    FileChooser::setTestResponder({});
    EXPECT_EQ(statusOf(bad), QStringLiteral("Failed"));
    EXPECT_EQ(part<QLabel>(bad, "error")->text(), QStringLiteral("Network error: HTTP 404"));
    EXPECT_TRUE(part<QLabel>(bad, "folderNotice")->isVisibleTo(bad));
    // All three requests belong to the first start, before the folder was cleared; a fourth would
    // mean that the cancelled retry had gone to the network.
    EXPECT_EQ(server.requestCount("/bad/a.ts"), 3);  // nothing fetched again

    // Start asks for the folder with the settings' chooser, then starts.
    QList<FileChooser::Request> asked;
    const QString folder = downloadsDir.path();
    FileChooser::setTestResponder([&asked, folder](const FileChooser::Request& request) {
        asked.append(request);
        return QList<QUrl>{QUrl::fromLocalFile(folder)};
    });
    QTest::mouseClick(part<QPushButton>(good, "start"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(good) == QStringLiteral("Completed"); }, 10000));
    FileChooser::setTestResponder({});
    // One click on start leads to one question, and the download goes on with its answer without a
    // second click.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().kind, FileChooser::Kind::ChooseFolder);
    EXPECT_EQ(asked.first().message, QStringLiteral("Select a folder to save downloads"));
    EXPECT_EQ(model->downloadDirectoryPath(), folder);
    // The folder belongs to the model and not to one download, so choosing it for one row removes
    // the notice from the failed row as well.
    EXPECT_FALSE(part<QLabel>(good, "folderNotice")->isVisibleTo(good));
    EXPECT_FALSE(part<QLabel>(bad, "folderNotice")->isVisibleTo(bad));

    // A cancelled question starts nothing.
    model->clearDownloadDirectory();
    model->addDownload(server.url("/ok/index.m3u8"), QStringLiteral("Later"), std::nullopt);
    DownloadRowView* later = view->rows().at(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(later, "start"); }, 5000));
    FileChooser::setTestResponder([](const FileChooser::Request&) { return QList<QUrl>{}; });
    QTest::mouseClick(part<QPushButton>(later, "start"), Qt::LeftButton);
    // Nothing is expected to happen, so there is no condition to wait for; a fixed pause gives an
    // unwanted start the time to appear.
    QTest::qWait(100);
    FileChooser::setTestResponder({});
    EXPECT_EQ(statusOf(later), QStringLiteral("Waiting"));
    EXPECT_TRUE(part<QLabel>(later, "folderNotice")->isVisibleTo(later));

    // Retry asks for the folder, then fetches what is missing into it.
    server.route("/bad/a.ts", HttpTestServer::Response::text(segment('c')));
    FileChooser::setTestResponder([folder](const FileChooser::Request&) { return QList<QUrl>{QUrl::fromLocalFile(folder)}; });
    QTest::mouseClick(part<QPushButton>(bad, "retry"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(bad) == QStringLiteral("Completed"); }, 10000));
    FileChooser::setTestResponder({});
    EXPECT_EQ(model->downloadDirectoryPath(), folder);
}

TEST_F(DownloadManagerViewTest, ALongTitleIsCutWithAnEllipsisAtTheRowsWidthAndNeverRunsUnderTheStatus)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    const QString longTitle = QStringLiteral("아주 긴 제목의 강의 영상 第12回「データ構造とアルゴリズム」 the complete lecture recording "
                                             "with every question from the audience and the closing remarks of the day");
    const QString shortTitle = QStringLiteral("짧은 제목");
    model->addDownload(server.url("/ok/index.m3u8"), longTitle, std::nullopt);
    model->addDownload(server.url("/ok/index.m3u8"), shortTitle, std::nullopt);
    ASSERT_EQ(view->rows().size(), 2);
    QList<qsizetype> shownLengths;
    // The narrow width must come first: the last check compares the first recorded length with the
    // last one.
    for (const int width : {480, 900}) {
        SCOPED_TRACE(width);
        view->resize(width, 600);
        // Lets the resize and the new layout take effect, as the title is cut to the width that
        // the layout gives it.
        QTest::qWait(50);
        for (DownloadRowView* row : view->rows()) {
            QLabel* title = part<QLabel>(row, "title");
            QLabel* status = part<QLabel>(row, "status");
            const QString text = title->text();
            EXPECT_LE(title->fontMetrics().horizontalAdvance(text), title->contentsRect().width());
            EXPECT_LE(title->geometry().right(), status->geometry().left());
            if (row == view->rows().first()) {
                // The last character must be the ellipsis, and what precedes it must be a
                // beginning of the full title, so the cut is at the end and not in the middle.
                ASSERT_TRUE(text.endsWith(QChar(0x2026))) << text.toStdString();
                EXPECT_TRUE(longTitle.startsWith(text.chopped(1))) << text.toStdString();
                shownLengths.append(text.size());
            } else {
                EXPECT_EQ(text, shortTitle);
            }
        }
    }
    EXPECT_LT(shownLengths.first(), shownLengths.last());  // more of it in a wider row
}

TEST_F(DownloadManagerViewTest, ARowSaysWhenALiveStreamWasSavedAsTheWindowItsPlaylistListed)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // Without an #EXT-X-ENDLIST tag the playlist counts as live. Its two segments of 2 s each give
    // the 4 s in the notice.
    server.route("/live/index.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:40\n"
                                                                    "#EXTINF:2,\na.ts\n#EXTINF:2,\nb.ts\n"));
    server.route("/live/a.ts", HttpTestServer::Response::text(segment('a')));
    server.route("/live/b.ts", HttpTestServer::Response::text(segment('b')));
    model->addDownload(server.url("/live/index.m3u8"), QStringLiteral("Live"), std::nullopt);
    model->addDownload(server.url("/ok/index.m3u8"), QStringLiteral("Ended"), std::nullopt);
    DownloadRowView* live = view->rows().at(0);
    DownloadRowView* ended = view->rows().at(1);
    // Both downloads are started before either is awaited, so they may overlap; the notice must
    // still appear on the live row alone.
    for (DownloadRowView* row : {live, ended}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return shows(row, "start"); }, 5000));
        QTest::mouseClick(part<QPushButton>(row, "start"), Qt::LeftButton);
    }
    for (DownloadRowView* row : {live, ended})
        ASSERT_TRUE(QTest::qWaitFor([&] { return statusOf(row) == QStringLiteral("Completed"); }, 10000));
    EXPECT_TRUE(part<QLabel>(live, "liveNotice")->isVisibleTo(live));
    EXPECT_EQ(part<QLabel>(live, "liveNotice")->text(), QStringLiteral("Live stream: saved the 4 s the playlist listed."));
    EXPECT_FALSE(part<QLabel>(ended, "liveNotice")->isVisibleTo(ended));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(part<QLabel>(live, "liveNotice")->text(), QStringLiteral("ライブ配信: プレイリストにあった4秒分だけを保存しました。"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

TEST_F(DownloadManagerViewTest, ClosingTheSheetClearsTheWindowFlag)
{
    // The fixture shows the view directly, which is why the model's flag is set by hand here;
    // otherwise the check after the click could pass without the button doing anything.
    model->setWindowVisible(true);
    QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("close")), Qt::LeftButton);
    EXPECT_FALSE(model->isWindowVisible());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(DownloadManagerViewTest, AMasterPlaylistAsksForAVariantAndTheChosenOneIsFetched)
{
    // The lower variant is listed first, while the sheet is expected to put the higher one on top,
    // so the order shown cannot simply be the playlist's. Only the first variant has a NAME, which
    // is added to its text.
    server.route("/m/master.m3u8", HttpTestServer::Response::text(
                                       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,NAME=\"SD\"\nsd.m3u8\n"
                                       "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1920x1080\nhd.m3u8\n"));
    server.route("/m/sd.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nsd.ts\n#EXT-X-ENDLIST\n"));
    server.route("/m/hd.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nhd.ts\n#EXT-X-ENDLIST\n"));
    server.route("/m/sd.ts", HttpTestServer::Response::text(segment('s')));
    server.route("/m/hd.ts", HttpTestServer::Response::text(segment('h')));

    DownloadQualityPrompt prompt([this]() -> QWidget* { return view.get(); });
    // The prompt is a local object handed over by pointer, so the model is told to forget it at
    // the end of the test, before the prompt is destroyed.
    model->setVariantChooser(&prompt);
    model->addDownload(server.url("/m/master.m3u8"), QStringLiteral("Film"), std::nullopt);
    DownloadQualitySheet* sheet = nullptr;
    // The search is repeated inside the condition because the sheet appears only after the master
    // playlist has been fetched; the pointer is kept for the steps that follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = view->findChild<DownloadQualitySheet*>()) && sheet->isVisible(); }, 5000));
    ASSERT_EQ(sheet->list()->count(), 2);
    EXPECT_EQ(sheet->list()->item(0)->text(), QStringLiteral("1920x1080 · 3.0 Mbps"));
    EXPECT_EQ(sheet->list()->item(1)->text(), QStringLiteral("640x360 · 800 kbps · SD"));
    EXPECT_EQ(sheet->list()->currentRow(), 0);  // the highest is chosen at first
    // While the question is open the download stays in parsing, since its segments are not known
    // before a variant is chosen.
    EXPECT_EQ(model->downloads().first().status, Status::parsing);

    // Row 1 is the SD variant. Choosing the one that is not preselected shows that the answer is
    // used and not the default.
    sheet->list()->setCurrentRow(1);
    QTest::mouseClick(sheet->downloadButton(), Qt::LeftButton);
    // The list of chunks fills once the chosen variant's playlist has been read. Fetching them
    // still needs the separate startDownload below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->downloads().first().chunks.isEmpty(); }, 5000));
    EXPECT_EQ(model->downloads().first().chunks.first().url, server.url("/m/sd.ts"));
    EXPECT_EQ(server.requestCount("/m/hd.m3u8"), 0);
    ASSERT_TRUE(model->startDownload(model->downloads().first().id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->downloads().first().status == Status::completed; }, 10000));
    QFile saved(model->downloads().first().saveURL->toLocalFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // With a single segment the saved file must equal it byte for byte, 3760 bytes filled with
    // 's'; the HD segment would differ in its fill.
    EXPECT_EQ(saved.readAll(), segment('s'));
    model->setVariantChooser(nullptr);
}

TEST_F(DownloadManagerViewTest, ASheetThatGoesUnansweredCancelsTheDownload)
{
    // The variant's own playlist has no route, as the download is meant to end before it is
    // needed.
    server.route("/m/master.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n"));
    DownloadQualityPrompt prompt([this]() -> QWidget* { return view.get(); });
    model->setVariantChooser(&prompt);
    model->addDownload(server.url("/m/master.m3u8"), QStringLiteral("Gone"), std::nullopt);
    DownloadQualitySheet* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = view->findChild<DownloadQualitySheet*>()) != nullptr; }, 5000));
    delete sheet;  // its window went away
    // Destroying the sheet must count as an answer. Otherwise the download would wait in parsing
    // for a choice that can no longer be made.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->downloads().first().status == Status::cancelled; }, 3000));
    model->setVariantChooser(nullptr);
}

}  // namespace
