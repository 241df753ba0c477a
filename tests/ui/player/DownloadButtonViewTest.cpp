/*
 * Clicks a DownloadButtonView and follows the result into the download manager, with a local HTTP
 * server supplying the playlists and a test responder standing in for the folder dialog. The
 * button takes the stream's URL, title and web context from the player model and hands them to the
 * manager, whose state in turn decides whether the button is active. Downloads start after the
 * click has returned, so the tests wait for the list to change. The quick playlist leads to a
 * pending item, while the delayed one holds a download in its running state.
 */
#include "ui/player/DownloadButtonView.h"

#include "PlayerModelFixture.h"
#include "core/LocalizationManager.h"
#include "downloads/DownloadManagerViewModel.h"
#include "platform/FileChooser.h"
#include "support/HttpTestServer.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Status = DownloadItem::DownloadStatus;

class DownloadButtonViewTest : public PlayerModelTest {
protected:
    void SetUp() override
    {
        PlayerModelTest::SetUp();
        ASSERT_TRUE(server.listen());
        // A playlist that answers slowly keeps a download in parsing for a while.
        HttpTestServer::Response slow = HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n");
        slow.delayMs = 1500;
        server.route("/slow.m3u8", slow);
        server.route("/quick.m3u8", HttpTestServer::Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\na.ts\n"));
        downloads = std::make_unique<DownloadManagerViewModel>();
        window = std::make_unique<QWidget>();
        // The window is the button's parent and owns it, which is why the fixture keeps only a
        // plain pointer.
        button = new DownloadButtonView(vm.get(), downloads.get(), window.get());
        window->show();
    }
    void TearDown() override
    {
        // Destroying the window deletes the button too. That has to happen while the manager and
        // the model it points to still exist.
        window.reset();
        downloads.reset();
        // The responder is static and would otherwise answer for the next test as well.
        FileChooser::setTestResponder({});
        PlayerModelTest::TearDown();
    }
    void chooseFolder()
    {
        const QString path = folder.path();
        // The path is captured by value because the responder stays installed after this function
        // returns.
        FileChooser::setTestResponder([path](const FileChooser::Request&) { return QList<QUrl>{QUrl::fromLocalFile(path)}; });
        downloads->chooseDownloadDirectory();
        ASSERT_TRUE(QTest::qWaitFor([&] { return downloads->hasDownloadDirectory(); }, 3000));
    }
    // Sets what the button reads from the model without opening any media. Leaving out the context
    // also clears one set by an earlier call.
    void playWebStream(const QString& path, std::optional<WebPlaybackContext> context = std::nullopt)
    {
        vm->setCurrentMediaURL(server.url(path));
        vm->setCurrentFileName(QStringLiteral("Stream Title"));
        vm->setCurrentWebPlaybackContext(context);
    }

    HttpTestServer server;
    QTemporaryDir folder;
    std::unique_ptr<DownloadManagerViewModel> downloads;
    std::unique_ptr<QWidget> window;
    DownloadButtonView* button = nullptr;
};

TEST_F(DownloadButtonViewTest, AClickStartsADownloadOfTheStreamWithItsTitleAndContext)
{
    // The folder is chosen first, since without one the click would ask for it.
    chooseFolder();
    WebPlaybackContext context;
    context.userAgent = QStringLiteral("Agent/2");
    context.pageURL = QStringLiteral("http://127.0.0.1/page");
    playWebStream(QStringLiteral("/quick.m3u8"), context);
    button->click();
    EXPECT_TRUE(downloads->downloads().isEmpty());  // the download starts on the next turn
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads->downloads().size() == 1; }, 3000));
    const DownloadItem item = downloads->downloads().first();
    EXPECT_EQ(item.sourceURL, server.url("/quick.m3u8"));
    EXPECT_EQ(item.title, QStringLiteral("Stream Title"));
    ASSERT_TRUE(item.context);
    EXPECT_EQ(item.context->userAgent, QStringLiteral("Agent/2"));
    EXPECT_TRUE(downloads->isWindowVisible());

    // Without a context the stream is downloaded without one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->isActive(); }, 5000));
    playWebStream(QStringLiteral("/quick.m3u8"));
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads->downloads().size() == 2; }, 3000));
    EXPECT_FALSE(downloads->downloads().last().context);
    // The item is listed before its playlist is requested. Waiting for the second request makes
    // sure that the last one recorded belongs to the download without a context.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/quick.m3u8") == 2; }, 3000));
    EXPECT_FALSE(server.requestsTo("/quick.m3u8").last().hasHeader("Referer"));
}

TEST_F(DownloadButtonViewTest, APendingDownloadDoesNotMakeItActiveARunningOneOnlyOpensTheSheet)
{
    chooseFolder();
    playWebStream(QStringLiteral("/quick.m3u8"));
    button->click();
    // Chunks are present only once the playlist has been read, so this waits for a parsed item
    // that is pending and not for one just added.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return downloads->downloads().size() == 1 && downloads->downloads().first().status == Status::pending
            && !downloads->downloads().first().chunks.isEmpty();
    }, 5000));
    EXPECT_FALSE(button->isActive());
    EXPECT_FALSE(button->isAnimating());
    button->click();  // pending only: another download
    // Waiting for the button to be inactive as well keeps the next click from merely opening the
    // sheet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads->downloads().size() == 2 && !button->isActive(); }, 3000));

    playWebStream(QStringLiteral("/slow.m3u8"));
    button->click();
    // The server holds this answer back for 1.5 seconds, which leaves time for the checks and the
    // second click while the download is still parsing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isActive(); }, 3000));  // parsing
    EXPECT_TRUE(button->isAnimating());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Download in progress (click to open)"));
    // Hidden first, so that finding the window visible afterwards shows that the click opened it.
    downloads->setWindowVisible(false);
    button->click();
    // A download would start on a later turn, so the event loop runs briefly before the count is
    // checked. Three items are the two quick ones and the slow one.
    QTest::qWait(50);
    EXPECT_EQ(downloads->downloads().size(), 3);  // nothing new
    EXPECT_TRUE(downloads->isWindowVisible());

    // The running download ends: the pulse stops and the outline arrow returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->isActive(); }, 5000));
    EXPECT_FALSE(button->isAnimating());
    EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Downloads (")));
}

// With no download folder a click asks for one, as a row's Start does: a cancelled question
// adds nothing, a chosen folder is kept and the download of the playing stream follows.
TEST_F(DownloadButtonViewTest, WithoutAFolderTheButtonAsksForOneAndDownloadsOnceChosen)
{
    playWebStream(QStringLiteral("/quick.m3u8"));
    const QString path = folder.path();
    const struct {
        const char* name;
        bool choose;
    } cases[] = {{"cancelled", false}, {"chosen", true}};
    // The order matters: the cancelled case must run while no folder is kept, and the chosen case
    // leaves one behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<FileChooser::Request> asked;
        FileChooser::setTestResponder([&asked, path, choose = c.choose](const FileChooser::Request& request) {
            asked.append(request);
            return choose ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{};
        });
        button->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 3000));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first().kind, FileChooser::Kind::ChooseFolder);
        EXPECT_EQ(asked.first().message, QStringLiteral("Select a folder to save downloads"));
        if (c.choose) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return downloads->downloads().size() == 1; }, 3000));
            EXPECT_EQ(downloads->downloadDirectoryPath(), path);
            EXPECT_EQ(downloads->downloads().first().sourceURL, server.url(QStringLiteral("/quick.m3u8")));
            EXPECT_EQ(downloads->downloads().first().title, QStringLiteral("Stream Title"));
        } else {
            // That nothing was added cannot be waited for, so an unwanted download gets 100 ms to
            // appear.
            QTest::qWait(100);
            EXPECT_TRUE(downloads->downloads().isEmpty());
            EXPECT_FALSE(downloads->hasDownloadDirectory());
        }
        // The responder refers to this round's list of requests, so it is removed before that list
        // goes out of scope.
        FileChooser::setTestResponder({});
    }

    // With no media at all a click asks nothing.
    downloads->clearDownloadDirectory();
    vm->setCurrentMediaURL(std::nullopt);
    int asked = 0;
    FileChooser::setTestResponder([&asked](const FileChooser::Request&) {
        ++asked;
        return QList<QUrl>{};
    });
    button->click();
    QTest::qWait(50);
    EXPECT_EQ(asked, 0);
}

TEST_F(DownloadButtonViewTest, TooltipsInThreeLanguages)
{
    // The native spelling of a shortcut differs between platforms, so the expected text is built
    // with Qt and not written out.
    const QString keys = QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D).toString(QKeySequence::NativeText);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(button->toolTip(), QStringLiteral("다운로드 (") + keys + QLatin1Char(')'));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(button->toolTip(), QStringLiteral("ダウンロード (") + keys + QLatin1Char(')'));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Downloads (") + keys + QLatin1Char(')'));
}

}  // namespace
