#include "platform/NetworkSession.h"

#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The application ends while the shared manager still has a request in flight and another
// just aborted: checked in a child process, whose whole exit is the point. A sanitizer build
// fails the child on anything the manager's HTTP thread leaves behind; every build fails it on
// a crash at exit.
TEST(NetworkSessionTest, TheApplicationEndsCleanlyWithRequestsInFlight)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVANTA_NETWORK_SESSION_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=NetworkSessionTest.DISABLED_ChildEndsWithRequestsInFlight")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST(NetworkSessionTest, DISABLED_ChildEndsWithRequestsInFlight)
{
    if (qEnvironmentVariable("MIRVANTA_NETWORK_SESSION_CHILD") != QLatin1String("1"))
        GTEST_SKIP() << "runs only as the child of TheApplicationEndsCleanlyWithRequestsInFlight";
    // Never closed, so the requests are still waiting on it as the application ends.
    static HttpTestServer* const held = new HttpTestServer;
    HttpTestServer& server = *held;
    ASSERT_TRUE(server.listen());
    HttpTestServer::Response silent;
    silent.noResponse = true;
    server.route("/silent", silent);

    QNetworkAccessManager& manager = NetworkSession::shared();
    QNetworkReply* running = manager.get(QNetworkRequest(server.url(QStringLiteral("/silent"))));
    QNetworkReply* aborted = manager.get(QNetworkRequest(server.url(QStringLiteral("/silent"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/silent") == 2; }, 10000));
    EXPECT_FALSE(running->isFinished());
    aborted->abort();
    aborted->deleteLater();
}

}  // namespace
