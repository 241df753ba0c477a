// The library folder, the open panel and drops, on the real model (libmpv with null outputs):
// choosing, remembering, listing and walking a folder; queueing chosen and dropped files.
#include "playback/PlayerViewModel.h"

#include "core/LocalizationManager.h"
#include "platform/FileChooser.h"
#include "support/MediaFixtures.h"
#include "support/TempPreferences.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kWaitMs = 10000;

// Shared by the fixture and by tests that build a second model to play the next launch.
MediaPlayer::Config nullOutputs()
{
    MediaPlayer::Config config;
    config.videoOutput = "null";
    config.audioOutput = "null";
    config.networkTimeoutSeconds = 5;
    return config;
}

// Runs each test on temporary preferences with a fresh model. Panels are answered by a responder
// that calls back into this fixture, so TearDown removes it before anything it uses is gone.
class PlayerViewModelLibraryTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        model = std::make_unique<PlayerViewModel>(nullOutputs());
    }
    void TearDown() override
    {
        FileChooser::setTestResponder({});
        model.reset();
        TempPreferencesTest::TearDown();
    }

    // Answers every panel with `urls` and records what was asked.
    void answerPanels(const QList<QUrl>& urls)
    {
        // The list is copied into the responder, which may run after the caller's list is gone. An
        // empty list is what a cancelled panel returns.
        FileChooser::setTestResponder([this, urls](const FileChooser::Request& request) {
            asked.append(request);
            return urls;
        });
    }

    // The content does not matter for listing, only the name and the size, so the file is
    // stretched to length without writing data.
    void writeFile(const QString& path, qint64 size)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }

    // lib/ with every kind of entry the listing must tell apart, and lib/A/deep/.
    QString makeLibrary()
    {
        // Of the files only clip.mp4 and big.ts should be listed: the others fall out by type, by
        // size, by the .d.ts ending or by being hidden. Of the folders A, b and C remain;
        // Photos.app and Tools.Framework are left out.
        const QString root = tempPath(QStringLiteral("lib"));
        QDir dir;
        // mkpath also creates A on the way to A/deep, and succeeds for a folder that exists.
        for (const char* sub : {"b", "A/deep", "C", "Photos.app", "Tools.Framework"})
            EXPECT_TRUE(dir.mkpath(root + QLatin1Char('/') + QLatin1String(sub)));
        writeFile(root + "/clip.mp4", 10);
        writeFile(root + "/song.mp3", 10);
        writeFile(root + "/notes.txt", 10);
        // 100 KiB and 2 MiB lie on either side of the 1 MiB limit for .ts files.
        writeFile(root + "/small.ts", 100 * 1024);
        writeFile(root + "/big.ts", 2 * 1024 * 1024);
        writeFile(root + "/types.d.ts", 2 * 1024 * 1024);
        writeFile(root + "/.hidden.mp4", 10);
        writeFile(root + "/A/inner.mkv", 10);
        return root;
    }

    // A set, so the tests say nothing about the order of files; folderNames keeps a list because
    // the order of subfolders is checked.
    static QSet<QString> fileNames(const QList<MediaItem>& items)
    {
        QSet<QString> names;
        for (const MediaItem& item : items)
            names.insert(item.url.fileName());
        return names;
    }
    static QStringList folderNames(const QList<QUrl>& urls)
    {
        QStringList names;
        for (const QUrl& url : urls)
            names << url.fileName();
        return names;
    }

    // QFile::copy refuses to overwrite, hence the removal first. Copies under different names give
    // items whose URLs can be told apart.
    QUrl copyOf(const QString& source, const QString& name)
    {
        const QString path = tempPath(name);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(source, path));
        return QUrl::fromLocalFile(path);
    }

    // The caller owns the data and keeps it alive for the whole test, past the later turn in which
    // the files are queued.
    static std::unique_ptr<QMimeData> dropOf(const QList<QUrl>& urls)
    {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }

    std::unique_ptr<PlayerViewModel> model;
    QList<FileChooser::Request> asked;
};

}  // namespace

TEST_F(PlayerViewModelLibraryTest, FirstLaunchHasNoFolder)
{
    EXPECT_EQ(model->rootDirectoryURL(), std::nullopt);
    EXPECT_EQ(model->selectedDirectoryURL(), std::nullopt);
    EXPECT_EQ(model->directorySecurityScopedURL(), std::nullopt);
    EXPECT_TRUE(model->directoryFiles().isEmpty());
    EXPECT_TRUE(model->directorySubfolders().isEmpty());
    EXPECT_FALSE(model->canNavigateToParentFolder());
}

TEST_F(PlayerViewModelLibraryTest, ChosenFolderIsListedAndRememberedAcrossLaunches)
{
    const QUrl root = QUrl::fromLocalFile(makeLibrary());
    // Set before the panel is shown, since its message and button are checked in Korean.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    answerPanels({root});
    model->showFolderPicker();
    // The answer may be handled on a later turn of the event loop, so the root is awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rootDirectoryURL().has_value(); }, kWaitMs));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().kind, FileChooser::Kind::ChooseFolder);
    EXPECT_EQ(asked.first().message, QStringLiteral("재생할 파일이 있는 폴더를 선택하세요"));
    EXPECT_EQ(asked.first().acceptLabel, QStringLiteral("선택"));

    EXPECT_EQ(model->rootDirectoryURL(), root);
    EXPECT_EQ(model->selectedDirectoryURL(), root);
    EXPECT_EQ(model->directorySecurityScopedURL(), root);
    EXPECT_EQ(fileNames(model->directoryFiles()), (QSet<QString>{"clip.mp4", "big.ts"}));
    // Ordered without regard to case: b stands between A and C.
    EXPECT_EQ(folderNames(model->directorySubfolders()), (QStringList{"A", "b", "C"}));
    EXPECT_FALSE(model->canNavigateToParentFolder());
    EXPECT_TRUE(prefs().dataValue(QStringLiteral("selectedDirectoryBookmark")).has_value());

    // The next launch finds the folder again through its bookmark and lists it.
    model.reset();
    // The old model is gone before this one is built, and only what was stored carries over. The
    // constructor itself restores and lists the folder, so no wait is needed.
    model = std::make_unique<PlayerViewModel>(nullOutputs());
    EXPECT_EQ(model->rootDirectoryURL(), root);
    EXPECT_EQ(model->selectedDirectoryURL(), root);
    EXPECT_EQ(model->directorySecurityScopedURL(), root);
    EXPECT_EQ(fileNames(model->directoryFiles()), (QSet<QString>{"clip.mp4", "big.ts"}));
    EXPECT_EQ(folderNames(model->directorySubfolders()), (QStringList{"A", "b", "C"}));
}

TEST_F(PlayerViewModelLibraryTest, CancellingTheFolderPanelChangesNothing)
{
    answerPanels({});
    model->showFolderPicker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, kWaitMs));
    // Gives a late reaction to the empty answer the chance to run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->rootDirectoryURL(), std::nullopt);
    EXPECT_FALSE(prefs().dataValue(QStringLiteral("selectedDirectoryBookmark")).has_value());
}

TEST_F(PlayerViewModelLibraryTest, WalksDownAndUpButNeverAboveTheRoot)
{
    const QString path = makeLibrary();
    // A root spelled with a trailing slash is the same folder as the listing's parent of A.
    for (const QUrl& root : {QUrl::fromLocalFile(path), QUrl::fromLocalFile(path + QLatin1Char('/'))}) {
        SCOPED_TRACE(root.toString().toStdString());
        // Selecting again also resets the second pass, which begins where the first one ended,
        // outside the root.
        model->selectLibraryFolder(root);
        // value(0) gives an empty URL when the list is empty, so the next check fails instead of
        // the test reading past the end.
        const QUrl a = model->directorySubfolders().value(0);
        ASSERT_EQ(a.fileName(), QStringLiteral("A"));
        // Selecting and loading are two steps: the first sets the current folder, the second fills
        // the lists. navigateToParentFolder below does both in one call.
        model->setSelectedDirectoryURL(a);
        model->loadDirectory(a);
        EXPECT_TRUE(model->canNavigateToParentFolder());
        EXPECT_EQ(fileNames(model->directoryFiles()), (QSet<QString>{"inner.mkv"}));
        const QUrl deep = model->directorySubfolders().value(0);
        ASSERT_EQ(deep.fileName(), QStringLiteral("deep"));
        model->setSelectedDirectoryURL(deep);
        model->loadDirectory(deep);
        EXPECT_TRUE(model->directoryFiles().isEmpty());

        model->navigateToParentFolder();
        EXPECT_EQ(model->selectedDirectoryURL(), a);
        EXPECT_EQ(fileNames(model->directoryFiles()), (QSet<QString>{"inner.mkv"}));
        model->navigateToParentFolder();
        // Compared with the root exactly as it was given, so on the second pass the slash at the
        // end must come back as well.
        EXPECT_EQ(model->selectedDirectoryURL(), root);
        EXPECT_EQ(folderNames(model->directorySubfolders()), (QStringList{"A", "b", "C"}));
        EXPECT_FALSE(model->canNavigateToParentFolder());
        model->navigateToParentFolder();
        EXPECT_EQ(model->selectedDirectoryURL(), root) << "refused at the root";

        // A folder outside the root is never walked from.
        model->setSelectedDirectoryURL(QUrl::fromLocalFile(QDir::tempPath()));
        EXPECT_FALSE(model->canNavigateToParentFolder());
        model->navigateToParentFolder();
        EXPECT_EQ(model->selectedDirectoryURL(), QUrl::fromLocalFile(QDir::tempPath()));
    }
}

TEST_F(PlayerViewModelLibraryTest, UnreadableFolderListsNothingButStaysSelected)
{
    const QUrl missing = QUrl::fromLocalFile(tempPath(QStringLiteral("gone")));
    model->selectLibraryFolder(QUrl::fromLocalFile(makeLibrary()));
    // The root stays at the valid library; only the selection moves to a path that was never
    // created.
    model->setSelectedDirectoryURL(missing);
    model->loadDirectory(missing);
    EXPECT_TRUE(model->directoryFiles().isEmpty());
    EXPECT_TRUE(model->directorySubfolders().isEmpty());
    EXPECT_EQ(model->selectedDirectoryURL(), missing);
}

TEST_F(PlayerViewModelLibraryTest, ClearingForgetsTheFolderForTheNextLaunch)
{
    model->selectLibraryFolder(QUrl::fromLocalFile(makeLibrary()));
    ASSERT_FALSE(model->directoryFiles().isEmpty());
    model->clearLibraryFolder();
    EXPECT_EQ(model->rootDirectoryURL(), std::nullopt);
    EXPECT_EQ(model->selectedDirectoryURL(), std::nullopt);
    EXPECT_EQ(model->directorySecurityScopedURL(), std::nullopt);
    EXPECT_TRUE(model->directoryFiles().isEmpty());
    EXPECT_TRUE(model->directorySubfolders().isEmpty());
    EXPECT_FALSE(prefs().dataValue(QStringLiteral("selectedDirectoryBookmark")).has_value());

    // The new model is built while the old one still exists; the stored bookmark was already
    // removed above, so it finds nothing.
    model = std::make_unique<PlayerViewModel>(nullOutputs());
    EXPECT_EQ(model->rootDirectoryURL(), std::nullopt);
}

TEST_F(PlayerViewModelLibraryTest, BookmarkThatNoLongerResolvesShowsNoFolderAndStays)
{
    // The model goes first, so the bytes set next are met only by the constructor of the new one.
    model.reset();
    prefs().setData(QStringLiteral("selectedDirectoryBookmark"), QByteArray("not a bookmark"));
    model = std::make_unique<PlayerViewModel>(nullOutputs());
    EXPECT_EQ(model->rootDirectoryURL(), std::nullopt);
    EXPECT_TRUE(model->directoryFiles().isEmpty());
    // The bytes must be kept as they are: failing to resolve is not treated like clearing the
    // folder.
    EXPECT_EQ(prefs().dataValue(QStringLiteral("selectedDirectoryBookmark")), QByteArray("not a bookmark"));
}

TEST_F(PlayerViewModelLibraryTest, OpenPanelOpensOneFileAtOnceAndQueuesSeveral)
{
    const QUrl first = copyOf(MediaFixtures::clip(), QStringLiteral("one.mp4"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    answerPanels({first});
    model->showOpenPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->hasCurrentItem(); }, kWaitMs));
    // asked grows over the whole test: one entry here, three after the cancelled panel.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().kind, FileChooser::Kind::OpenFiles);
    EXPECT_TRUE(asked.first().allowsMultiple);
    EXPECT_EQ(asked.first().message, QStringLiteral("ファイルを開く…"));
    EXPECT_EQ(asked.first().acceptLabel, QStringLiteral("開く"));
    EXPECT_EQ(model->currentMediaURL(), first);
    EXPECT_EQ(model->playlist().items.size(), 1);
    EXPECT_EQ(model->playlist().currentIndex, 0);
    EXPECT_FALSE(model->isPlaylistVisible());

    // Three more while the first plays: queued, the first keeps playing, the playlist shows.
    const QList<QUrl> more = {copyOf(MediaFixtures::clip(), "two.mp4"), copyOf(MediaFixtures::clip(), "three.mp4"),
                              copyOf(MediaFixtures::clip(), "four.mp4")};
    answerPanels(more);
    model->showOpenPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlist().items.size() == 4; }, kWaitMs));
    EXPECT_EQ(model->currentMediaURL(), first);
    EXPECT_TRUE(model->isPlaylistVisible());

    // Cancelling changes nothing.
    answerPanels({});
    model->showOpenPanel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 3; }, kWaitMs));
    // The third request is recorded before its empty answer is returned, so the event loop gets
    // one more turn before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->playlist().items.size(), 4);
}

TEST_F(PlayerViewModelLibraryTest, DropOpensOnlyWhenNothingPlays)
{
    const QUrl first = copyOf(MediaFixtures::clip(), QStringLiteral("dropped.mp4"));
    const auto data = dropOf({first});
    ASSERT_TRUE(model->handleDrop(data.get()));
    EXPECT_TRUE(model->playlist().items.isEmpty()) << "queued on a later turn, not inside the drop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->hasCurrentItem(); }, kWaitMs));
    EXPECT_EQ(model->currentMediaURL(), first);
    EXPECT_EQ(model->playlist().currentIndex, 0);
    EXPECT_TRUE(model->isPlaying());
    EXPECT_FALSE(model->isPlaylistVisible()) << "one item only";

    // While it plays, a dropped file (any kind: no filter) is only queued.
    const QUrl second = QUrl::fromLocalFile(tempPath(QStringLiteral("notes.txt")));
    writeFile(second.toLocalFile(), 10);
    const auto more = dropOf({second});
    ASSERT_TRUE(model->handleDrop(more.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlist().items.size() == 2; }, kWaitMs));
    EXPECT_EQ(model->playlist().items.last().url, second);
    EXPECT_EQ(model->currentMediaURL(), first);
    EXPECT_EQ(model->playlist().currentIndex, 0);
    EXPECT_TRUE(model->isPlaylistVisible());
}

TEST_F(PlayerViewModelLibraryTest, SeveralFilesDroppedOnAnIdlePlayerOpenTheFirst)
{
    const QUrl a = copyOf(MediaFixtures::clip(), QStringLiteral("a.mp4"));
    const QUrl b = copyOf(MediaFixtures::clip(), QStringLiteral("b.mp4"));
    const auto data = dropOf({a, b});
    ASSERT_TRUE(model->handleDrop(data.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlist().items.size() == 2; }, kWaitMs));
    // Both are queued and the first in drop order becomes current; the arrival of b does not
    // replace it.
    EXPECT_EQ(model->currentMediaURL(), a);
    EXPECT_EQ(model->playlist().currentIndex, 0);
    EXPECT_TRUE(model->isPlaylistVisible());
}

TEST_F(PlayerViewModelLibraryTest, DropWithoutAFileIsRefused)
{
    QMimeData text;
    text.setText(QStringLiteral("some words"));
    EXPECT_FALSE(model->handleDrop(&text));
    // It has a URL, but not one of a local file, which is what decides.
    const auto web = dropOf({QUrl(QStringLiteral("https://example.com/picture.png"))});
    EXPECT_FALSE(model->handleDrop(web.get()));
    EXPECT_FALSE(model->handleDrop(nullptr));
    // Accepted drops are queued on a later turn, so the playlist is checked only after pending
    // events have run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->playlist().items.isEmpty());
    EXPECT_FALSE(model->hasCurrentItem());
}
