// The cookies that the web profile stored in an earlier run, with their real SameSite, in the
// requests we make for a page: the same test binary started three times on one profile folder
// (XDG_DATA_HOME), every request going through one named-host proxy of this process, which
// records what each run sent. Run 1 logs into site.test (an HttpOnly cookie with Max-Age and a
// session cookie) and stores cdn.test's None, Strict and Lax cookies; runs 2 and 3 open a page
// of site.test showing streams of site.test and of cdn.test (another site) and sniff, play (the
// main player), preview (the preview player), download them and open their information sheets.
#include "browser/BrowserTab.h"
#include "browser/WebBrowserViewModel.h"
#include "downloads/DownloadManagerViewModel.h"
#include "platform/FileChooser.h"
#include "platform/WebEngineProfile.h"
#include "playback/PlayerViewModel.h"
#include "playback/QuickViewPlayerState.h"
#include "support/CookieHeader.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/NamedHostProxy.h"
#include "support/TempPreferences.h"
#include "ui/browser/MediaInfoSheet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace {

using Response = HttpTestServer::Response;
using SameSite = HttpCookie::SameSite;

const char* const kProxyVariable = "MIRVANTA_STORED_COOKIES_PROXY";
const char* const kCertificateVariable = "MIRVANTA_STORED_COOKIES_CERTIFICATE";

const QUrl kLogin(QStringLiteral("http://site.test/login.html"));
const QUrl kWatch(QStringLiteral("http://site.test/watch.html"));
// The streams of the page: road × site.
const QStringList kRoads{QStringLiteral("play"), QStringLiteral("preview"), QStringLiteral("download"), QStringLiteral("info")};
QString stream(const QString& road, bool otherSite)
{
    return (otherSite ? QStringLiteral("https://cdn.test/cdn/") : QStringLiteral("http://site.test/site/")) + road
        + QStringLiteral("/index.m3u8");
}
const QStringList kStreams = [] {
    QStringList streams;
    for (const QString& road : kRoads) {
        for (bool otherSite : {false, true})
            streams.append(stream(road, otherSite));
    }
    return streams;
}();

// MARK: - One run (a child process)

class StoredCookiesRun : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        const quint16 port = quint16(qEnvironmentVariableIntValue(kProxyVariable));
        ASSERT_GT(port, 0) << "run by StoredCookiesTest only";
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
        const QList<QSslCertificate> certificate = QSslCertificate::fromPath(qEnvironmentVariable(kCertificateVariable));
        ASSERT_EQ(certificate.size(), 1);
        NamedHostProxy::trustInDefaultConfiguration(certificate.first());
    }
    static bool waitForLoad(BrowserTab* tab)
    {
        return QTest::qWaitFor([&] { return tab->currentURL().has_value() && !tab->isLoading() && tab->estimatedProgress() >= 1.0; },
                               20000);
    }
    static std::optional<HttpCookie> held(const WebBrowserViewModel& vm, const QByteArray& name)
    {
        for (const HttpCookie& cookie : vm.allCookies()) {
            if (cookie.name == name)
                return cookie;
        }
        return std::nullopt;
    }
};

TEST_F(StoredCookiesRun, DISABLED_LogIn)
{
    WebBrowserViewModel vm;
    vm.navigate(kLogin);
    ASSERT_TRUE(waitForLoad(vm.activeTab()));
    // Another site's cookies as its pages would set them over https (the engine takes them with
    // their attributes through its own cookie parser).
    QWebEngineCookieStore* store = WebEngineProfile::shared()->cookieStore();
    const struct {
        const char* name;
        QNetworkCookie::SameSite sameSite;
    } cdnCookies[] = {{"cdnnone", QNetworkCookie::SameSite::None},
                      {"cdnstrict", QNetworkCookie::SameSite::Strict},
                      {"cdnlax", QNetworkCookie::SameSite::Lax}};
    for (const auto& c : cdnCookies) {
        QNetworkCookie cookie(c.name, QByteArray(c.name) + "-value");
        cookie.setPath(QStringLiteral("/"));
        cookie.setSecure(true);
        cookie.setSameSitePolicy(c.sameSite);
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(2));
        store->setCookie(cookie, QUrl(QStringLiteral("https://cdn.test/")));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.allCookies().size() >= 5; }, 10000)) << vm.allCookies().size();
    ASSERT_TRUE(held(vm, "login"));
    EXPECT_TRUE(held(vm, "login")->httpOnly);
    ASSERT_TRUE(held(vm, "sess"));
}

TEST_F(StoredCookiesRun, DISABLED_PlayAndDownload)
{
    QTemporaryDir downloadsDir;
    ASSERT_TRUE(downloadsDir.isValid());
    WebBrowserViewModel vm;
    vm.navigate(kWatch);
    BrowserTab* tab = vm.activeTab();
    ASSERT_TRUE(waitForLoad(tab));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->detectedMedia().size() == kStreams.size(); }, 20000)) << tab->detectedMedia().size();

    // The copy holds the cookies of the earlier runs with their SameSite; the session cookie of
    // run 1 is gone, as the engine dropped it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held(vm, "login") && held(vm, "cdnnone"); }, 15000));
    const struct {
        const char* name;
        SameSite sameSite;
    } stored[] = {{"login", SameSite::unspecified}, {"cdnnone", SameSite::none}, {"cdnstrict", SameSite::strict}, {"cdnlax", SameSite::lax}};
    for (const auto& s : stored) {
        const std::optional<HttpCookie> cookie = held(vm, s.name);
        ASSERT_TRUE(cookie) << s.name;
        EXPECT_EQ(cookie->sameSite, s.sameSite) << s.name;
    }
    EXPECT_TRUE(held(vm, "login")->httpOnly);
    EXPECT_TRUE(held(vm, "login")->expires.isValid());
    EXPECT_FALSE(held(vm, "sess"));

    const auto contextFor = [&](const QString& url) {
        std::optional<WebPlaybackContext> context;
        bool done = false;
        [](WebBrowserViewModel& vm, QUrl url, QUuid tab, std::optional<WebPlaybackContext>* out, bool* done) -> QCoro::Task<> {
            *out = co_await vm.playbackContext(url, tab);
            *done = true;
        }(vm, QUrl(url), tab->id(), &context, &done);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000)) << url.toStdString();
        return context;
    };
    MediaPlayer::Config nullOutputs;
    nullOutputs.videoOutput = "null";
    nullOutputs.audioOutput = "null";
    nullOutputs.networkTimeoutSeconds = 5;

    // Sniff: the page posts a candidate of each site.
    for (const char* candidate : {"http://site.test/site/sniff", "https://cdn.test/cdn/sniff"})
        vm.handleScriptMessage(tab, QStringLiteral("videoDetector"), QJsonObject{{"src", candidate}, {"type", "text/plain"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->detectedMedia().size() == kStreams.size() + 2; }, 15000));

    for (bool otherSite : {false, true}) {
        // Play: the main player (through the media relay), as the row's Play hands it over.
        const QString played = stream(QStringLiteral("play"), otherSite);
        PlayerViewModel player(nullOutputs);
        player.openMedia(QUrl(played), contextFor(played));
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.duration() > 1.5; }, 20000)) << played.toStdString();

        // Preview: the preview player, with the page's context.
        const QString previewed = stream(QStringLiteral("preview"), otherSite);
        QuickViewPlayerState preview(nullOutputs);
        preview.load(QUrl(previewed), QStringLiteral("Preview"), contextFor(previewed));
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview.duration() > 1.5; }, 20000)) << previewed.toStdString();
        preview.stop();

        // The information sheet reads the playlist itself.
        DetectedMediaItem item;
        for (const DetectedMediaItem& found : tab->detectedMedia()) {
            if (found.url == QUrl(stream(QStringLiteral("info"), otherSite)))
                item = found;
        }
        ASSERT_FALSE(item.id.isNull());
        MediaInfoSheet sheet(item, &vm);
        ASSERT_TRUE(sheet.readsPlaylist());
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.hasPlaylistSummary(); }, 15000));
    }

    // Download, with the same context as the row's download button gives.
    FileChooser::setTestResponder([&](const FileChooser::Request&) { return QList<QUrl>{QUrl::fromLocalFile(downloadsDir.path())}; });
    DownloadManagerViewModel downloads;
    QSignalSpy folderChosen(&downloads, &DownloadManagerViewModel::downloadDirectoryChanged);
    downloads.chooseDownloadDirectory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !folderChosen.isEmpty(); }, 5000));
    FileChooser::setTestResponder({});
    for (bool otherSite : {false, true}) {
        const QString downloaded = stream(QStringLiteral("download"), otherSite);
        downloads.addDownload(QUrl(downloaded), QStringLiteral("Download"), contextFor(downloaded));
        const QUuid id = downloads.downloads().last().id;
        // Prepared (the playlist read), it waits for the user's start.
        ASSERT_TRUE(QTest::qWaitFor([&] { return downloads.download(id)->status != DownloadItem::DownloadStatus::parsing; }, 15000));
        ASSERT_EQ(downloads.download(id)->status, DownloadItem::DownloadStatus::pending) << downloads.download(id)->errorText.toStdString();
        ASSERT_TRUE(downloads.startDownload(id));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto status = downloads.download(id)->status;
                return status == DownloadItem::DownloadStatus::completed || status == DownloadItem::DownloadStatus::failed;
            },
            30000));
        EXPECT_EQ(downloads.download(id)->status, DownloadItem::DownloadStatus::completed)
            << downloaded.toStdString() << " " << downloads.download(id)->errorText.toStdString();
    }
}

// MARK: - The runs

class StoredCookiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(proxy.listen());
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("run")));
        QFile::setPermissions(folder.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const NamedHostProxy::Certificate certificate = NamedHostProxy::makeCertificate({QStringLiteral("cdn.test")});
        ASSERT_FALSE(certificate.isNull());
        proxy.useTls(certificate);
        QFile pem(folder.filePath(QStringLiteral("cdn.pem")));
        ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
        pem.write(certificate.certificate.toPem());
        pem.close();
        proxy.map(QStringLiteral("site.test"), server.port());
        proxy.map(QStringLiteral("cdn.test"), server.port());

        Response login = Response::text("<!doctype html><title>Signed in</title>", "text/html");
        login.header("Set-Cookie", "login=L1; Path=/; Max-Age=86400; HttpOnly");
        login.header("Set-Cookie", "sess=S1; Path=/");
        server.route("/login.html", login);
        QByteArray page = "<!doctype html><title>Watch</title>";
        for (const QString& stream : kStreams)
            page += "<video src='" + stream.toUtf8() + "'></video>";
        server.route("/watch.html", Response::text(page, "text/html"));
        const QString streamFolder = folder.filePath(QStringLiteral("stream"));
        ASSERT_TRUE(QDir().mkpath(streamFolder));
        ASSERT_TRUE(MediaFixtures::writeHlsStream(streamFolder));
        for (const QString& road : kRoads) {
            for (const char* site : {"/site/", "/cdn/"})
                server.serveFolder(site + road.toUtf8() + "/", streamFolder);
        }
        for (const char* sniffed : {"/site/sniff", "/cdn/sniff"})
            server.route(sniffed, Response::text("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nseg0.ts\n#EXT-X-ENDLIST\n"));
    }

    // One run of this binary on the shared profile; true when it ended well.
    bool run(const char* test)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("run")));
        environment.insert(QString::fromLatin1(kProxyVariable), QString::number(proxy.port()));
        environment.insert(QString::fromLatin1(kCertificateVariable), folder.filePath(QStringLiteral("cdn.pem")));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_also_run_disabled_tests"),
                       QStringLiteral("--gtest_filter=StoredCookiesRun.DISABLED_") + QString::fromLatin1(test)});
        if (!process.waitForStarted(10000))
            return false;
        // Served by the other threads (the server and the proxy); nothing here needs events.
        if (!process.waitForFinished(240000)) {
            process.kill();
            process.waitForFinished(5000);
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // What reached each media host in the run just ended, by road (the path's second part).
    void expectCookiesOfEveryRoad(int runNumber)
    {
        struct Road {
            QByteArray host;
            QByteArray prefix;
            QList<QByteArray> cookies;
        };
        // site.test: the persistent login, never run 1's session cookie. cdn.test, another site
        // than the page's: its SameSite=None cookie only.
        QList<Road> roads{{"site.test", "/site/sniff", {"login"}}, {"cdn.test", "/cdn/sniff", {"cdnnone"}}};
        for (const QString& road : kRoads) {
            roads.append({"site.test", "/site/" + road.toUtf8() + "/", {"login"}});
            roads.append({"cdn.test", "/cdn/" + road.toUtf8() + "/", {"cdnnone"}});
        }
        const QList<NamedHostProxy::Request> requests = proxy.requests();
        for (const Road& road : roads) {
            int seen = 0;
            for (const NamedHostProxy::Request& request : requests) {
                if (request.host != road.host || !request.path.startsWith(road.prefix))
                    continue;
                ++seen;
                EXPECT_EQ(cookieHeaderNames(request.header("Cookie")), road.cookies)
                    << "run " << runNumber << ": " << request.scheme.constData() << "://" << road.host.constData() << request.path.constData();
            }
            // A playlist and its segments (the sheet: the playlist alone), or the sniffed candidate.
            EXPECT_GE(seen, road.prefix.endsWith("/info/") || !road.prefix.endsWith('/') ? 1 : 3)
                << "run " << runNumber << ": " << road.prefix.constData();
        }
    }

    HttpTestServer server;
    NamedHostProxy proxy;
    QTemporaryDir folder;
};

TEST_F(StoredCookiesTest, LaterRunsCarryTheStoredLoginAndOnlyTheOtherSitesNoneCookie)
{
    ASSERT_TRUE(run("LogIn"));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("data/mirvanta/webengine/storage/Cookies"))));
    for (int runNumber : {2, 3}) {
        proxy.clearRequests();
        ASSERT_TRUE(run("PlayAndDownload")) << "run " << runNumber;
        expectCookiesOfEveryRoad(runNumber);
    }
}

}  // namespace
