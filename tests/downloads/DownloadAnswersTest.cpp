// Answers that are not what a download asked for (a web page where the media or the playlist
// should be, a segment of no known kind, a key that is no web address) and playlists that are
// still growing: each ends as it should, with its text, and never as a file that is not the
// media.

#include "downloads/DownloadManagerFixture.h"

#include "downloads/DownloadRowPresenter.h"

namespace {

using namespace downloadtest;

// Each row sets up its own answers, adds a download and follows it to its end. Some rows fail
// during preparation and others while downloading, but the result must be the same: status failed,
// the exact text, and nothing saved.
TEST_F(DownloadManagerTest, AnswersThatAreNotTheMediaFailWithTheirTextAndSaveNothing)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    const QByteArray signIn = "<!DOCTYPE html>\n<html><body><form>Sign in to watch</form></body></html>\n";
    // Segment names without an extension: only the bytes tell what the stream is.
    const QByteArray bare = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nseg0\n#EXTINF:4,\nseg1\n#EXT-X-ENDLIST\n";
    // Builds a playlist with one encrypted segment and the given key address. The rows that use it
    // serve no segment, because the key address must be refused first.
    const auto keyed = [](const QByteArray& uri) {
        return "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + uri
            + "\"\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n";
    };
    const QString webPage = QStringLiteral("Network error: The server answered with a web page instead of the segment.");
    // serve fills the server for one row, path is the address to add, and text is the complete
    // English error.
    struct Case {
        const char* name;
        QByteArray path;
        std::function<void(HttpTestServer&)> serve;
        QString text;
    };
    const QList<Case> cases{
        {"a direct link answering its sign-in page", "/v/film.mp4",
         [&](HttpTestServer& s) { s.route("/v/film.mp4", HttpTestServer::Response::text(signIn, "text/html; charset=utf-8")); },
         webPage},
        {"a direct link answering a page as video", "/v/film.mp4",
         [&](HttpTestServer& s) { s.route("/v/film.mp4", HttpTestServer::Response::text("\r\n  " + signIn, "video/mp4")); },
         webPage},
        {"a first segment that is a page sent as bytes", "/x/index.m3u8",
         [&](HttpTestServer& s) {
             // The names in the playlist are relative, so seg0 is fetched from /x/seg0. The second
             // segment is a good one, which leaves the first as the sole cause of the failure.
             s.route("/x/index.m3u8", HttpTestServer::Response::text(bare));
             s.route("/x/seg0", HttpTestServer::Response::text(signIn, "application/octet-stream"));
             s.route("/x/seg1", HttpTestServer::Response::text(transportSegment(2)));
         },
         webPage},
        {"a first segment of no known kind", "/x/index.m3u8",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(bare));
             // 7520 is 40 * 188, so the length would suit whole packets. It is the content that
             // gives the segment away: it has no sync byte, no box and no page markup. The message
             // counts from 1, so seg0 is segment 1.
             s.route("/x/seg0", HttpTestServer::Response::text(QByteArray(7520, '\x01'), "application/octet-stream"));
             s.route("/x/seg1", HttpTestServer::Response::text(transportSegment(2)));
         },
         QStringLiteral("Merge failed: segment 1 is neither MPEG-TS nor fragmented MP4")},
        {"a clear segment that is not MPEG-TS after one that is", "/x/index.m3u8",
         [&](HttpTestServer& s) {
             s.route("/x/index.m3u8", HttpTestServer::Response::text(bare));
             // The good first segment settles that the stream is MPEG-TS. The same 7520 bytes that
             // were of no known kind in the row above are therefore reported here as not matching
             // it, as segment 2.
             s.route("/x/seg0", HttpTestServer::Response::text(transportSegment(1), "application/octet-stream"));
             s.route("/x/seg1", HttpTestServer::Response::text(QByteArray(7520, '\x01'), "application/octet-stream"));
         },
         QStringLiteral("Merge failed: segment 2 is not MPEG-TS")},
        {"a key in a local file", "/x/index.m3u8",
         [&](HttpTestServer& s) { s.route("/x/index.m3u8", HttpTestServer::Response::text(keyed("file:///etc/hostname"))); },
         QStringLiteral("The AES-128 key URL is not a web address. METHOD=AES-128, URI=file:///etc/hostname")},
        {"a key written into the playlist", "/x/index.m3u8",
         [&](HttpTestServer& s) {
             // A key held inside the playlist needs no request at all, yet it is refused like the
             // local file, and the message repeats the URI in full.
             s.route("/x/index.m3u8", HttpTestServer::Response::text(keyed("data:text/plain;base64,MDEyMzQ1Njc4OWFiY2RlZg==")));
         },
         QStringLiteral("The AES-128 key URL is not a web address. METHOD=AES-128, URI=data:text/plain;base64,MDEyMzQ1Njc4OWFiY2RlZg==")},
        {"a playlist address answering a web page", "/x/index.m3u8",
         [&](HttpTestServer& s) { s.route("/x/index.m3u8", HttpTestServer::Response::text(signIn, "text/html")); },
         QStringLiteral("File preparation failed: The address answered with a web page, not a playlist.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows reuse the same paths, so an answer left from the row before could otherwise be
        // served to this one.
        server.clearRoutes();
        c.serve(server);
        auto model = makeModel();
        const QUuid id = addAndPrepare(*model, server.url(QString::fromLatin1(c.path)), QStringLiteral("Film"));
        // Preparation may already have failed the item, as with a playlist address that answers a
        // web page. Only an item that is still pending can be started.
        if (model->download(id)->status == Status::pending) {
            ASSERT_TRUE(model->startDownload(id));
        }
        ASSERT_TRUE(waitForEnd(*model, id));
        // Copied out of the model, so the checks below look at one state of the item.
        const DownloadItem item = *model->download(id);
        EXPECT_EQ(item.status, Status::failed);
        EXPECT_EQ(item.errorText, c.text);
        // A failed item must not point to a file, and no visible file may be left behind either.
        EXPECT_FALSE(item.saveURL);
        EXPECT_TRUE(visibleFiles().isEmpty()) << visibleFiles().join(',').toStdString();
    }

    // The texts in the other languages.
    struct Text {
        AppLanguage language;
        QString page;
        QString key;
    };
    // Both failures arise while the item is prepared, so the texts are read without starting a
    // download. The language is set before the items are added, because errorText is stored on the
    // item.
    for (const Text& t : {Text{AppLanguage::korean, QStringLiteral("주소가 재생목록이 아닌 웹 페이지로 응답했습니다."),
                               QStringLiteral("AES-128 키 URL이 웹 주소가 아닙니다. ")},
                          Text{AppLanguage::japanese, QStringLiteral("アドレスがプレイリストではなくWebページを返しました。"),
                               QStringLiteral("AES-128キーのURLがWebアドレスではありません。")}}) {
        LocalizationManager::shared().setCurrentLanguage(t.language);
        server.clearRoutes();
        server.route("/x/page.m3u8", HttpTestServer::Response::text(signIn, "text/html"));
        server.route("/x/key.m3u8", HttpTestServer::Response::text(keyed("file:///etc/hostname")));
        auto model = makeModel();
        const QUuid page = addAndPrepare(*model, server.url("/x/page.m3u8"), QStringLiteral("Page"));
        const QUuid key = addAndPrepare(*model, server.url("/x/key.m3u8"), QStringLiteral("Key"));
        // The page text is checked at its end because a translated prefix stands before it, like
        // "File preparation failed: " in English. The key text is checked at its start because the
        // method and URI follow it.
        EXPECT_TRUE(model->download(page)->errorText.endsWith(t.page)) << model->download(page)->errorText.toStdString();
        EXPECT_TRUE(model->download(key)->errorText.startsWith(t.key)) << model->download(key)->errorText.toStdString();
    }
    // The language lives in a shared object, so it is put back after the loop has left it on
    // Japanese.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

// The two rows serve the same three segments and differ in the end tag alone. Without it the
// playlist is live, and the download must still finish with what was listed when it was read,
// instead of waiting for more.
TEST_F(DownloadManagerTest, ALivePlaylistIsSavedAsTheWindowItListedAndTheRowSaysSo)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    struct Case {
        const char* name;
        QByteArray tail;  // after the segments
        QString notice;
    };
    const QList<Case> cases{
        {"ended", "#EXT-X-ENDLIST\n", {}},
        {"live", "", QStringLiteral("Live stream: saved the 10 s the playlist listed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRoutes();
        // The sequence number starts at 120, as in a window that has already moved on; the
        // segments listed are still the ones to save, from the first.
        QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:120\n";
        for (int i = 0; i < 3; ++i) {
            // The durations are 4, 4 and 2 seconds, which gives the 10 s in the notice. Counting
            // three target durations would give 12.
            playlist += "#EXTINF:" + QByteArray(i == 2 ? "2.0" : "4.0") + ",\nseg" + QByteArray::number(i) + ".ts\n";
            server.route("/l/seg" + QByteArray::number(i) + ".ts", HttpTestServer::Response::text(transportSegment(i)));
        }
        server.route("/l/index.m3u8", HttpTestServer::Response::text(playlist + c.tail));
        auto model = makeModel();
        const QUuid id = addAndPrepare(*model, server.url("/l/index.m3u8"), QString::fromLatin1(c.name));
        EXPECT_EQ(DownloadRowPresenter::liveNotice(*model->download(id)), QString());  // said once it is saved
        ASSERT_TRUE(model->startDownload(id));
        ASSERT_TRUE(waitForEnd(*model, id));
        const DownloadItem done = *model->download(id);
        ASSERT_EQ(done.status, Status::completed) << done.errorText.toStdString();
        // The saved file is the plain joining of the segments in playlist order, with nothing
        // added or lost. This holds for the live row as well as the ended one.
        EXPECT_EQ(readFile(done.saveURL->toLocalFile()), transportSegment(0) + transportSegment(1) + transportSegment(2));
        EXPECT_EQ(DownloadRowPresenter::liveNotice(done), c.notice);
        if (!c.notice.isEmpty()) {
            // The same copied item gives its notice in another language, so the text is built at
            // the call and not stored with the download.
            LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
            EXPECT_EQ(DownloadRowPresenter::liveNotice(done), QStringLiteral("라이브 스트림: 재생목록에 있던 10초 분량만 저장했습니다."));
            LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
            EXPECT_EQ(DownloadRowPresenter::liveNotice(done), QStringLiteral("ライブ配信: プレイリストにあった10秒分だけを保存しました。"));
            LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        }
    }
}

}  // namespace
