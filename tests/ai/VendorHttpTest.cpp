#include "ai/VendorHttp.h"

#include "ai/JSONReadError.h"
#include "ai/NetworkTransferError.h"
#include "ai/VendorEndpoint.h"
#include "core/TranscriptionError.h"
#include "support/AwaitBlocking.h"
#include "support/VendorStandIn.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using Operation = VendorStandIn::Operation;

namespace {

const QString kKey = u"AIza-test-secret-77"_s;

// Each test gets a new fixture and so a new server, which is why request counts start at zero.
class VendorHttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(m_gemini.start());
        m_gemini.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
    }

    // The key goes in twice: as the header the vendor reads, and in secrets so that error texts
    // can have it blanked out. The base is looked up on each call, after SetUp has exported it;
    // before that it would name the production host.
    VendorHttp::Request listRequest(const QString& key = kKey) const
    {
        VendorHttp::Request request;
        request.url = QUrl(VendorEndpoint::baseURL(VendorEndpoint::Vendor::gemini) + u"/v1beta/models"_s);
        request.headers = {{"x-goog-api-key", key.toUtf8()}};
        request.timeoutSeconds = 10;
        request.secrets = {key};
        return request;
    }

    static VendorHttp::Reply send(VendorHttp::Request request) { return awaitBlocking(VendorHttp::send(std::move(request))); }

    VendorStandIn m_gemini{VendorStandIn::Vendor::gemini, kKey};
};

// Returns a copy of the thrown error, or nothing when the work ends normally. An exception of
// another type is not caught here and passes on to the test.
template <typename Error>
std::optional<Error> errorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

TEST_F(VendorHttpTest, A200ReplyIsReadAsAJSONObject)
{
    const VendorHttp::Reply reply = send(listRequest());
    EXPECT_EQ(reply.statusCode, 200);
    // The prefix ends in an open bracket because requireSuccess() adds the status, the closing
    // bracket, a colon and the body.
    EXPECT_NO_THROW(VendorHttp::requireSuccess(reply, u"Gemini API 오류 ("_s));
    const QJsonObject object = VendorHttp::requireJSONObject(reply.body, u"shape"_s);
    EXPECT_EQ(object.value("models").toArray().size(), 2);

    const auto requests = m_gemini.requests(Operation::listModels);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("x-goog-api-key"), kKey.toUtf8());
    EXPECT_FALSE(requests[0].path.contains(kKey.toUtf8())) << "the key travels in a header, never in the URL";
    EXPECT_TRUE(requests[0].header("Cookie").isEmpty());
}

// Qt reports 4xx and 5xx as errors; the status is what counts, and only 200 is success.
TEST_F(VendorHttpTest, EveryStatusButExactly200IsAnAPIErrorCarryingTheStatus)
{
    struct Case {
        int status;
        QByteArray body;
        QString expected;
    };
    // An empty body leaves nothing after the colon, a body that is not valid UTF-8 is replaced as
    // a whole by a fixed text, and the key becomes ***. The 201 row shows that even another 2xx
    // status fails.
    const Case cases[] = {
        {429, R"({"error":{"code":429,"message":"Resource exhausted"}})",
         u"Gemini API 오류 (429): {\"error\":{\"code\":429,\"message\":\"Resource exhausted\"}}"_s},
        {500, "internal", u"Gemini API 오류 (500): internal"_s},
        {503, "", u"Gemini API 오류 (503): "_s},
        {201, "{}", u"Gemini API 오류 (201): {}"_s},
        {302, "moved", u"Gemini API 오류 (302): moved"_s},
        {500, QByteArray("\xff\xfe bad", 6), u"Gemini API 오류 (500): 알 수 없는 오류"_s},
        // A body cut inside a character is not valid UTF-8 either.
        {500, QByteArray("ok \xea\xb0", 5), u"Gemini API 오류 (500): 알 수 없는 오류"_s},
        {401, "key " + kKey.toUtf8() + " is invalid", u"Gemini API 오류 (401): key *** is invalid"_s},
    };
    for (const Case& c : cases) {
        VendorStandIn::Response response = VendorStandIn::Response::text(c.body, "application/json");
        response.status = c.status;
        // The Location header gives the client a target it could follow; the 302 has to come back
        // unchanged all the same.
        if (c.status == 302)
            response.header("Location", "http://127.0.0.2:1/elsewhere");
        m_gemini.enqueue(Operation::listModels, response);
        const VendorHttp::Reply reply = send(listRequest());
        EXPECT_EQ(reply.statusCode, c.status);
        // requireSuccess() is given the reply and not the request, so the key to blank out is
        // handed over separately.
        const auto error = errorOf<TranscriptionError>([&] { VendorHttp::requireSuccess(reply, u"Gemini API 오류 ("_s, {kKey}); });
        ASSERT_TRUE(error) << c.status;
        EXPECT_EQ(error->kind(), TranscriptionError::Kind::apiError);
        EXPECT_EQ(error->payload(), c.expected);
    }
    EXPECT_EQ(m_gemini.server().requestCount("/elsewhere"), 0) << "redirects are not followed";
}

// The keyed call every client makes: the key goes in the vendor's header, a 200 gives the body,
// any other status fails with the key blanked out of the text, and a base that makes no URL is
// refused before anything is sent.
TEST_F(VendorHttpTest, AKeyedCallSendsTheHeadersAndRequiresSuccess)
{
    const QString base = VendorEndpoint::baseURL(VendorEndpoint::Vendor::gemini);
    // No secrets are passed to sendRequiringSuccess() here; the key given to keyedRequest() is
    // what gets blanked out of the 401 text below.
    const auto call = [&](const QString& urlText) {
        VendorHttp::Request request = VendorHttp::keyedRequest(urlText + u"/v1beta/models"_s, u"Gemini"_s,
                                                               {{"x-goog-api-key", kKey.toUtf8()}}, kKey, 10, nullptr);
        return awaitBlocking(VendorHttp::sendRequiringSuccess(std::move(request), u"Gemini API 오류 ("_s));
    };

    const QByteArray body = call(base);
    EXPECT_EQ(VendorHttp::requireJSONObject(body, u"shape"_s).value("models").toArray().size(), 2);
    const auto requests = m_gemini.requests(Operation::listModels);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("x-goog-api-key"), kKey.toUtf8());
    EXPECT_EQ(requests[0].method, "GET");

    VendorStandIn::Response refused = VendorStandIn::Response::text("key " + kKey.toUtf8() + " is invalid", "text/plain");
    refused.status = 401;
    m_gemini.enqueue(Operation::listModels, refused);
    const auto apiError = errorOf<TranscriptionError>([&] { call(base); });
    ASSERT_TRUE(apiError);
    EXPECT_EQ(apiError->kind(), TranscriptionError::Kind::apiError);
    EXPECT_EQ(apiError->payload(), u"Gemini API 오류 (401): key *** is invalid"_s);

    // The text becomes "not a url/v1beta/models", and the failure counts as a configuration error,
    // not as an API error.
    const auto badBase = errorOf<TranscriptionError>([&] { call(u"not a url"_s); });
    ASSERT_TRUE(badBase);
    EXPECT_EQ(badBase->kind(), TranscriptionError::Kind::invalidConfiguration);
    // The successful call and the 401 make two; the refused base adds none.
    EXPECT_EQ(m_gemini.requests(Operation::listModels).size(), 2);
}

TEST_F(VendorHttpTest, TheStandInRefusesAWrongKeyTheVendorsWay)
{
    // A bad key gets 400 here, not 401, and send() returns it as a reply without throwing.
    const VendorHttp::Reply reply = send(listRequest(u"wrong"_s));
    EXPECT_EQ(reply.statusCode, 400);
    EXPECT_TRUE(reply.body.contains("API key not valid"));
}

TEST_F(VendorHttpTest, ABodyThatIsNotJSONOrNotAnObject)
{
    m_gemini.enqueue(Operation::listModels, VendorStandIn::Response::text("<html>busy</html>", "text/html"));
    const VendorHttp::Reply html = send(listRequest());
    // Text that cannot be parsed is a read error, while valid JSON of the wrong shape, such as the
    // array below, is a TranscriptionError carrying the text the caller passed.
    const auto readError = errorOf<JSONReadError>([&] { VendorHttp::requireJSONObject(html.body, u"shape"_s); });
    ASSERT_TRUE(readError);
    EXPECT_FALSE(readError->localizedDescription().isEmpty());

    m_gemini.enqueue(Operation::listModels, VendorStandIn::Response::text("[1, 2]", "application/json"));
    const VendorHttp::Reply array = send(listRequest());
    const auto shape = errorOf<TranscriptionError>([&] { VendorHttp::requireJSONObject(array.body, u"모양이 다릅니다"_s); });
    ASSERT_TRUE(shape);
    EXPECT_EQ(*shape, TranscriptionError::parseError(u"모양이 다릅니다"_s));
}

// Qt ends both a transfer time-out and an abort with OperationCanceledError; they must stay apart
// (a time-out is retried, a cancel never).
TEST_F(VendorHttpTest, ATimeOutAndACancelAreToldApart)
{
    // The server takes the request and never answers, so the exchange can end only by the time-out
    // or the token.
    VendorStandIn::Response silent;
    silent.noResponse = true;
    m_gemini.enqueue(Operation::listModels, silent);
    VendorHttp::Request slow = listRequest();
    slow.timeoutSeconds = 0.3;
    // This token never fires: merely having one must not turn a time-out into a cancel.
    slow.cancelToken = std::make_shared<CancelToken>();
    const auto timedOut = errorOf<NetworkTransferError>([&] { send(slow); });
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->code(), NetworkTransferError::Code::timedOut);

    m_gemini.enqueue(Operation::listModels, silent);
    VendorHttp::Request cancelled = listRequest();
    cancelled.timeoutSeconds = 30;
    cancelled.cancelToken = std::make_shared<CancelToken>();
    // The timer fires after 200 ms, far ahead of the 30 s time-out. It needs the event loop, which
    // therefore has to keep running while send() is awaited.
    QTimer::singleShot(200, cancelled.cancelToken.get(), &CancelToken::cancel);
    QElapsedTimer clock;
    clock.start();
    const auto cancel = errorOf<NetworkTransferError>([&] { send(cancelled); });
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->code(), NetworkTransferError::Code::cancelled);
    EXPECT_LT(clock.elapsed(), 10000) << "the abort ends the wait";

    // A token cancelled beforehand sends nothing.
    m_gemini.server().clearRequests();
    // Copying the request shares its token through the shared_ptr, so this call starts with one
    // that is already cancelled.
    const auto early = errorOf<NetworkTransferError>([&] { send(cancelled); });
    ASSERT_TRUE(early);
    EXPECT_EQ(early->code(), NetworkTransferError::Code::cancelled);
    EXPECT_TRUE(m_gemini.server().requests().isEmpty());
}

// Bytes that keep coming, one now and then, never trip the inactivity timer: the time-out is
// also the limit of the whole exchange.
TEST_F(VendorHttpTest, ATricklingServerTimesOutAtTheCallsTimeOut)
{
    VendorStandIn::Response trickle;
    trickle.header("Content-Type", "application/json");
    // One byte every 100 ms keeps the connection active, and the 1 s limit cuts in after about ten
    // of the 50 bytes.
    trickle.streamChunk = " ";
    trickle.streamIntervalMs = 100;
    trickle.streamLimitBytes = 50;  // ends after 5 s: without the limit, a reply
    m_gemini.enqueue(Operation::listModels, trickle);
    VendorHttp::Request request = listRequest();
    request.timeoutSeconds = 1;
    QElapsedTimer clock;
    clock.start();
    const auto error = errorOf<NetworkTransferError>([&] { send(request); });
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(error) << "the trickle was taken for an answer";
    EXPECT_EQ(error->code(), NetworkTransferError::Code::timedOut);
    EXPECT_EQ(error->localizedDescription(), u"The request timed out."_s);
    // The lower bound leaves room for coarse timers, and the upper one lies well short of the 5 s
    // the stream would last.
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 2000);
    EXPECT_GT(m_gemini.server().streamedBytes(), 3) << "the server did trickle";
}

TEST_F(VendorHttpTest, ACutTransferIsALostConnectionNotAReply)
{
    // The connection drops long before the 4000 bytes are through. Handing back the part that
    // arrived would pass off a truncated body as the answer.
    VendorStandIn::Response cut = VendorStandIn::Response::text(QByteArray(4000, 'x'), "application/json");
    cut.dropAfterBytes = 100;
    m_gemini.enqueue(Operation::listModels, cut);
    const auto error = errorOf<NetworkTransferError>([&] { send(listRequest()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NetworkTransferError::Code::networkConnectionLost);
}

// Qt's error strings quote the URL; a query (where a key could sit) and the request's secrets
// never reach the text.
TEST_F(VendorHttpTest, NoKeyInATransferErrorText)
{
    // The probe lets the system choose a free port and releases it at the end of the block, so
    // nothing is listening there when the request goes out.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    VendorHttp::Request request = listRequest();
    // The key is put in the query on purpose, so that an error text quoting the full URL would
    // show it.
    request.url = QUrl(u"http://127.0.0.1:%1/v1beta/models?key=%2"_s.arg(closedPort).arg(kKey));
    const auto error = errorOf<NetworkTransferError>([&] { send(request); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NetworkTransferError::Code::cannotConnectToHost);
    EXPECT_FALSE(error->localizedDescription().contains(kKey)) << error->localizedDescription().toStdString();
    // The whole query has to go, not just the key's value.
    EXPECT_FALSE(error->localizedDescription().contains(u"key="_s));

    // Removal runs from the question mark to the next space, so the words after the URL survive.
    EXPECT_EQ(NetworkTransferError::withoutURLQueries(
                  u"Error transferring https://h.example/v1/m?key=abc&x=1 - server replied: Bad"_s),
              u"Error transferring https://h.example/v1/m - server replied: Bad"_s);
}

}  // namespace
