// Drops on the playlist sidebar reach the real player model only when they carry local files.
#include "ui/library/PlaylistDropDelegate.h"

#include "LibraryFixture.h"

#include <QMimeData>

namespace {

class PlaylistDropDelegateTest : public LibraryTest {};

// Returned by pointer because QMimeData is a QObject and cannot be copied; the caller owns it and
// must keep it alive during the drop.
std::unique_ptr<QMimeData> urls(const QList<QUrl>& list)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(list);
    return data;
}

TEST_F(PlaylistDropDelegateTest, OnlyLocalFilesAreAccepted)
{
    // Plain text carries no URL list, so even an absolute path to a media file is refused when it
    // comes as text.
    QMimeData text;
    text.setText(QStringLiteral("/home/me/a.mp4"));
    // One local file among the URLs is enough: the web link alone is refused, but the same link
    // next to /m/b.mkv is accepted.
    const struct {
        std::unique_ptr<QMimeData> data;
        bool accepted;
        const char* what;
    } cases[] = {
        {urls({QUrl::fromLocalFile("/m/a.mp4")}), true, "a file"},
        {urls({QUrl("https://example.invalid/a.mp4")}), false, "a web link"},
        {urls({QUrl("https://example.invalid/a.mp4"), QUrl::fromLocalFile("/m/b.mkv")}), true, "a link and a file"},
        {std::make_unique<QMimeData>(), false, "nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistDropDelegate::validateDrop(c.data.get()), c.accepted) << c.what;
    EXPECT_FALSE(PlaylistDropDelegate::validateDrop(&text));
    EXPECT_FALSE(PlaylistDropDelegate::validateDrop(nullptr));
}

TEST_F(PlaylistDropDelegateTest, TwoFilesOnAnIdlePlayerAreBothQueuedOneOpensAndThePlaylistShows)
{
    PlaylistDropDelegate drop(vm.get());
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(drop.performDrop(&text));
    settle();
    EXPECT_TRUE(vm->playlist().items.isEmpty()) << "a text drop queues nothing";

    const QUrl a = clip("a.mp4"), b = clip("notes.txt");  // any kind of file is queued
    const auto data = urls({a, b});
    EXPECT_TRUE(drop.performDrop(data.get()));
    // The items may arrive after performDrop has returned, hence the wait of up to two seconds.
    // ASSERT ends the test here because the checks below need both items.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->playlist().items.size() == 2; }, 2000));
    EXPECT_EQ(queueURLs(), (QList<QUrl>{a, b}));
    EXPECT_TRUE(vm->currentMediaURL().has_value());
    EXPECT_TRUE(vm->isPlaylistVisible());
}

}  // namespace
