/*
 * Drives GeminiTranscriptionEngine over HTTP against a VendorStandIn server and checks its cues,
 * requests, progress, log lines and retries. The fixture passes the engine a sleeper that records
 * the requested wait instead of sleeping, so a test of several attempts runs without that delay.
 * Replies have to be queued before transcribe and are used up in order, one per attempt. Recorded
 * progress, logs and waits pile up over the calls of one test, so a test that compares them call
 * by call clears them first. Retry-After parsing and the choice of retryable errors are also
 * checked directly, without the fixture.
 */
#include "ai/GeminiTranscriptionEngine.h"

#include "ai/AIProviderSettings.h"
#include "ai/FileReadError.h"
#include "ai/JSONReadError.h"
#include "ai/NetworkTransferError.h"
#include "AITestSupport.h"
#include "core/LocalizationManager.h"
#include "core/TranscriptionError.h"
#include "jobcontracts/TranscriptionPrompt.h"
#include "platform/Preferences.h"
#include "support/AwaitBlocking.h"
#include "support/TempPreferences.h"
#include "support/VendorStandIn.h"

#include "ai/VendorHttp.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QJsonArray>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Operation = VendorStandIn::Operation;

namespace {

const QString kKey = u"AIza-engine-secret-93"_s;
// The times are strings and the text has spaces around it, so a passing test shows both being
// converted: "0.500" becomes 0.5 and the text comes out trimmed.
const QString kReply = uR"({"subtitles": [{"s": "0.500", "e": "1.250", "t": " 안녕 ", "p": "A"}]})"_s;

class GeminiTranscriptionEngineTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        // The configuration message and the "Parse error" prefix are compared in English, so the
        // language is fixed here; the Korean texts are expected under English as well.
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        ASSERT_TRUE(m_standIn.start());
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, kKey);
        // At 32000 a second this makes a 3-second chunk: the prompt is expected to name 3, and the
        // limit on cues follows from the same length.
        m_wav = makeWav(3 * 32000);
        ASSERT_TRUE(writeFile(tempPath(u"chunk_000.wav"_s), m_wav));
    }

    GeminiTranscriptionEngine engine()
    {
        // Records the wait and returns without suspending, so no time passes. The hook runs after
        // the wait is recorded and before the next attempt, which is where a test can cancel the
        // token or change a preference.
        GeminiTranscriptionEngine::Sleeper sleeper = [this](double seconds,
                                                            std::shared_ptr<CancelToken> token) -> QCoro::Task<> {
            m_waits.append(seconds);
            if (m_onWait)
                m_onWait(token);
            co_return;
        };
        return GeminiTranscriptionEngine(GeminiAPIClient(m_standIn.baseURL()), sleeper);
    }

    QList<SubtitleCue> transcribe(std::shared_ptr<CancelToken> token = {},
                                  const QString& file = u"chunk_000.wav"_s)
    {
        GeminiTranscriptionEngine e = engine();
        return awaitBlocking(e.transcribe(
            QUrl::fromLocalFile(tempPath(file)), TranscriptionLanguage::japanese,
            [this](double p) { m_progress.append(p); }, [this](const QString& text) { m_logs.append(text); },
            std::move(token)));
    }

    // The body matters as well as the status: for a failed request the engine puts it at the end
    // of the error text, so 503 with "down" ends in "(503): down".
    void enqueueStatus(int status, const QByteArray& body = "{}")
    {
        VendorStandIn::Response response = VendorStandIn::Response::text(body, "application/json");
        response.status = status;
        m_standIn.enqueue(Operation::generateContent, response);
    }

    static QString failureLine(int attempt, const QString& description, bool retryable)
    {
        // The number goes in first and the two strings together in a second call. Passing both to
        // one arg fills them in a single pass, so a percent sign with a digit in the description
        // is not taken for a placeholder.
        return u"Gemini attempt %1 실패: %2 (재시도 가능: %3)"_s.arg(attempt).arg(description,
                                                                    retryable ? u"true"_s : u"false"_s);
    }

    VendorStandIn m_standIn{VendorStandIn::Vendor::gemini, kKey};
    QByteArray m_wav;
    QList<double> m_progress;
    QStringList m_logs;
    QList<double> m_waits;
    std::function<void(const std::shared_ptr<CancelToken>&)> m_onWait;
};

TEST_F(GeminiTranscriptionEngineTest, SendsTheChunkInlineAndLogsTheReplies)
{
    m_standIn.enqueueReplyText(Operation::generateContent, kReply);
    const QList<SubtitleCue> cues = transcribe();
    ASSERT_EQ(cues.size(), 1);
    EXPECT_EQ(cues[0].startTime, 0.5);
    EXPECT_EQ(cues[0].endTime, 1.25);
    EXPECT_EQ(cues[0].text, u"안녕"_s);

    const auto requests = m_standIn.requests(Operation::generateContent);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].pathOnly(), "/v1beta/models/gemini-2.5-flash:generateContent");
    EXPECT_EQ(requests[0].path, requests[0].pathOnly()) << "no query";
    const QJsonObject body = jsonBody(requests[0].body);
    const QJsonArray parts = body["contents"][0]["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0]["text"].toString(), makeTranscriptionPrompt(TranscriptionLanguage::japanese, 3));
    EXPECT_EQ(parts[1].toObject(),
              (QJsonObject{{"inline_data", QJsonObject{{"mime_type", "audio/wav"},
                                                       {"data", QString::fromLatin1(m_wav.toBase64())}}}}));
    EXPECT_EQ(body["generationConfig"]["responseSchema"].toObject(), makeTranscriptionResponseSchema());

    // 0.01 is reported at the start, 0.8 once a reply has arrived and 1.0 when its cues are read.
    EXPECT_EQ(m_progress, (QList<double>{0.01, 0.8, 1.0}));
    EXPECT_EQ(m_logs, (QStringList{u"Gemini raw response (attempt 1)\n"_s + kReply,
                                   u"Gemini normalized response\n"_s + normalizedTranscriptionReply(cues)}));
    EXPECT_TRUE(m_waits.isEmpty());
}

TEST_F(GeminiTranscriptionEngineTest, A429IsRetriedAfterThreeSeconds)
{
    enqueueStatus(429, R"({"error":"busy"})");
    m_standIn.enqueueReplyText(Operation::generateContent, kReply);
    const QList<SubtitleCue> cues = transcribe();
    EXPECT_EQ(cues.size(), 1);
    EXPECT_EQ(m_waits, (QList<double>{3}));
    EXPECT_EQ(m_progress, (QList<double>{0.01, 0.8, 1.0}));
    ASSERT_EQ(m_logs.size(), 4);
    EXPECT_EQ(m_logs[0], failureLine(1, u"Gemini API 오류 (429): {\"error\":\"busy\"}"_s, true));
    EXPECT_EQ(m_logs[1], u"Gemini 재시도 1/2 (3초 대기)"_s);
    EXPECT_EQ(m_logs[2], u"Gemini raw response (attempt 2)\n"_s + kReply);
    EXPECT_TRUE(m_logs[3].startsWith(u"Gemini normalized response\n"_s));
    EXPECT_EQ(m_standIn.requests(Operation::generateContent).size(), 2);
}

// A 429 that names its wait is retried after the longer of that and the scheduled wait, never
// after more than a minute.
TEST_F(GeminiTranscriptionEngineTest, A429WaitsAsLongAsItsRetryAfterAsks)
{
    // The C locale keeps day and month names in English whatever the machine's locale, as an HTTP
    // date requires.
    const QByteArray inForty = QLocale::c()
                                   .toString(QDateTime::currentDateTimeUtc().addSecs(40), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'"_s)
                                   .toLatin1();
    struct Case {
        const char* name;
        QByteArray retryAfter;
        double firstWait;
    };
    // The expected wait is the larger of the 3 seconds scheduled and the header's value, cut at
    // 60: 1 gives 3, 30 stays 30, 3600 gives 60. A past date counts as 0 and an unreadable value
    // as absent, so both fall back to 3.
    const Case cases[] = {
        {"seconds", "30", 30},
        {"fewer seconds than scheduled", "1", 3},
        {"more than a minute", "3600", 60},
        {"an HTTP date", inForty, 40},
        {"a date in the past", "Sun, 06 Nov 1994 08:49:37 GMT", 3},
        {"the epoch", "Thu, 01 Jan 1970 00:00:00 GMT", 3},
        {"not a wait", "soon", 3},
    };
    for (const Case& c : cases) {
        m_waits.clear();
        VendorStandIn::Response busy = VendorStandIn::Response::text(R"({"error":"busy"})", "application/json");
        busy.status = 429;
        busy.header("Retry-After", c.retryAfter);
        m_standIn.enqueue(Operation::generateContent, busy);
        m_standIn.enqueueReplyText(Operation::generateContent, kReply);
        EXPECT_EQ(transcribe().size(), 1) << c.name;
        ASSERT_EQ(m_waits.size(), 1) << c.name;
        // The date is read to the second, and a second may pass before it is compared.
        EXPECT_GE(m_waits[0], c.firstWait - 1) << c.name;
        EXPECT_LE(m_waits[0], c.firstWait) << c.name;
    }
}

TEST(VendorHttpRetryAfter, SecondsAndHTTPDates)
{
    // A fixed present lets each result be worked out by hand: a date 45 seconds after noon gives
    // 45.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);
    struct Case {
        const char* value;
        std::optional<double> seconds;
    };
    // Zero and nullopt mean different things: zero is a wait that is already over, nullopt a value
    // that names no wait, as with a minus sign, a fraction, a word or nothing. The dates cover the
    // three forms HTTP knows: the fixed format, RFC 850 and asctime. Of the two-digit years, 30 is
    // read as 2030, while 76, which as 2076 would be exactly fifty years ahead, is read as 1976
    // and gives 0.
    const Case cases[] = {
        {"30", 30},
        {" 0 ", 0},
        {"Sun, 01 Mar 2026 12:00:45 GMT", 45},
        {"Sunday, 01-Mar-26 12:01:00 GMT", 60},
        {"Sun Mar  1 12:00:10 2026", 10},
        {"Sun, 01 Mar 2026 11:00:00 GMT", 0},
        // Four-digit years older than fifty years are in the past, not the next century.
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Mon, 01 Mar 1960 12:00:00 GMT", 0},
        {"Thu Jan  1 00:00:00 1970", 0},
        // A two-digit year lies within fifty years of now.
        {"Friday, 01-Mar-30 12:00:00 GMT", 0.0 + QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC).secsTo(QDateTime(QDate(2030, 3, 1), QTime(12, 0, 0), Qt::UTC))},
        {"Monday, 01-Mar-76 12:00:00 GMT", 0},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"tomorrow", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VendorHttp::retryAfterSeconds(c.value, now), c.seconds) << c.value;
}

TEST_F(GeminiTranscriptionEngineTest, ThreeFailuresAtMost)
{
    // One failure more than the engine may use. A fourth attempt would meet the fourth 503 and
    // show up in the request count below, which has to stay at 3.
    for (int i = 0; i < 4; ++i)
        enqueueStatus(503, "down");
    const auto error = errorOf<TranscriptionError>([&] { transcribe(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TranscriptionError::apiError(u"Gemini API 오류 (503): down"_s));
    EXPECT_EQ(m_standIn.requests(Operation::generateContent).size(), 3);
    EXPECT_EQ(m_waits, (QList<double>{3, 6}));
    const QString failure = u"Gemini API 오류 (503): down"_s;
    // The last line still says true: the flag tells what kind of failure it was, not whether
    // another attempt follows.
    EXPECT_EQ(m_logs, (QStringList{failureLine(1, failure, true), u"Gemini 재시도 1/2 (3초 대기)"_s,
                                   failureLine(2, failure, true), u"Gemini 재시도 2/2 (6초 대기)"_s,
                                   failureLine(3, failure, true)}));
    EXPECT_EQ(m_progress, (QList<double>{0.01}));
}

TEST_F(GeminiTranscriptionEngineTest, FailuresThatAreNotRetried)
{
    const QJsonObject part{{"text", "{"}};
    // The candidate's text is a lone brace, which would fail as JSON. Parse errors are retried, so
    // the finish reason has to be noticed first for this case to end after one attempt.
    const QJsonObject candidate{{"finishReason", "MAX_TOKENS"},
                                {"content", QJsonObject{{"parts", QJsonArray{part}}}}};
    const QJsonObject cut{{"candidates", QJsonArray{candidate}}};
    struct Case {
        const char* name;
        VendorStandIn::Response response;
        QString description;
    };
    VendorStandIn::Response tokenLimit = VendorStandIn::Response::text(QJsonDocument(cut).toJson(), "application/json");
    VendorStandIn::Response badRequest = VendorStandIn::Response::text("no", "application/json");
    badRequest.status = 400;
    VendorStandIn::Response notJSON = VendorStandIn::Response::text("<html>", "text/html");
    const Case cases[] = {
        {"token limit", tokenLimit, u"Gemini 응답이 토큰 제한으로 잘렸습니다. 청크 길이를 줄여보세요."_s},
        {"400", badRequest, u"Gemini API 오류 (400): no"_s},
        {"a body that is not JSON", notJSON, {}},
    };
    for (const Case& c : cases) {
        m_logs.clear();
        // Requests are cleared so that the count of 1 is for this case alone; m_waits is left to
        // grow, so the check after the loop covers all three cases.
        m_standIn.server().clearRequests();
        m_standIn.enqueue(Operation::generateContent, c.response);
        // A retry would get the stand-in's default, an empty transcript, and succeed.
        EXPECT_ANY_THROW(transcribe()) << c.name;
        EXPECT_EQ(m_standIn.requests(Operation::generateContent).size(), 1) << c.name;
        // The single line is the failure itself: no raw response was logged, not even for the
        // token limit, whose reply did carry text.
        ASSERT_EQ(m_logs.size(), 1) << c.name;
        EXPECT_TRUE(m_logs[0].endsWith(u"(재시도 가능: false)"_s)) << c.name;
        if (!c.description.isEmpty()) {
            EXPECT_EQ(m_logs[0], failureLine(1, c.description, false)) << c.name;
        }
    }
    EXPECT_TRUE(m_waits.isEmpty());
}

TEST_F(GeminiTranscriptionEngineTest, AnUnusableReplyIsRetriedLikeATemporaryFailure)
{
    for (int i = 0; i < 3; ++i)
        m_standIn.enqueueReplyText(Operation::generateContent, u"not a transcript"_s);
    const auto error = errorOf<TranscriptionError>([&] { transcribe(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TranscriptionError::Kind::parseError);
    // Each attempt gets a reply and so reports 0.8 before its text turns out to be unusable; 1.0
    // is never reached.
    EXPECT_EQ(m_progress, (QList<double>{0.01, 0.8, 0.8, 0.8}));
    EXPECT_EQ(m_logs.filter(u"Gemini raw response (attempt "_s).size(), 3);
    EXPECT_TRUE(m_logs.last().startsWith(u"Gemini attempt 3 실패: Parse error: "_s)) << m_logs.last().toStdString();
}

// A model stuck repeating itself: more cues than 20 a second of the 3 s chunk is refused and
// asked again.
TEST_F(GeminiTranscriptionEngineTest, AReplyWithMoreCuesThanTheChunkHoldsIsRetried)
{
    // 3 seconds at 20 a second allow 60 cues, so 61 is the smallest count refused. Each item is
    // well formed, which leaves the count as the reason.
    QStringList items;
    for (int i = 0; i < 61; ++i)
        items << u"{\"s\": \"0.100\", \"e\": \"0.200\", \"t\": \"again\", \"p\": \"\"}"_s;
    m_standIn.enqueueReplyText(Operation::generateContent, u"{\"subtitles\": ["_s + items.join(u',') + u"]}"_s);
    m_standIn.enqueueReplyText(Operation::generateContent, kReply);
    EXPECT_EQ(transcribe().size(), 1);
    EXPECT_EQ(m_waits, (QList<double>{3}));
    ASSERT_GE(m_logs.size(), 2);
    EXPECT_TRUE(m_logs[1].contains(u"(61개)"_s)) << m_logs[1].toStdString();
}

TEST_F(GeminiTranscriptionEngineTest, ALostConnectionIsRetried)
{
    // The reply breaks off after 20 bytes, far short of its 5000. It has to be seen as a lost
    // connection: taken as a finished body it would be a reply that is not JSON, which is not
    // retried.
    VendorStandIn::Response cut = VendorStandIn::Response::text(QByteArray(5000, 'x'), "application/json");
    cut.dropAfterBytes = 20;
    m_standIn.enqueue(Operation::generateContent, cut);
    m_standIn.enqueueReplyText(Operation::generateContent, kReply);
    EXPECT_EQ(transcribe().size(), 1);
    EXPECT_EQ(m_waits, (QList<double>{3}));
    EXPECT_TRUE(m_logs[0].endsWith(u"(재시도 가능: true)"_s)) << m_logs[0].toStdString();
}

TEST_F(GeminiTranscriptionEngineTest, EachAttemptReadsTheChosenModelAgain)
{
    enqueueStatus(500);
    m_standIn.enqueueReplyText(Operation::generateContent, kReply);
    // The preference changes during the wait, between the two attempts, so the second path shows
    // that the model is not kept from the start of the call.
    m_onWait = [](const std::shared_ptr<CancelToken>&) {
        Preferences::shared().setString(AIProviderSettings::geminiSelectedModelKey, u"gemini-2.5-pro"_s);
    };
    transcribe();
    const auto requests = m_standIn.requests(Operation::generateContent);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].pathOnly(), "/v1beta/models/gemini-2.5-flash:generateContent");
    EXPECT_EQ(requests[1].pathOnly(), "/v1beta/models/gemini-2.5-pro:generateContent");
}

TEST_F(GeminiTranscriptionEngineTest, ACancelStopsTheRetries)
{
    // Cancelled while waiting: the cancel, not the failed attempt, ends the call.
    enqueueStatus(503);
    auto token = std::make_shared<CancelToken>();
    // The sleeper itself returns normally after the cancel, so the engine has to look at the token
    // before it sends again.
    m_onWait = [](const std::shared_ptr<CancelToken>& t) { t->cancel(); };
    const auto waiting = errorOf<TranscriptionError>([&] { transcribe(token); });
    ASSERT_TRUE(waiting);
    EXPECT_EQ(*waiting, TranscriptionError::cancelled());
    EXPECT_EQ(m_standIn.requests(Operation::generateContent).size(), 1);

    // Cancelled during a request: the transfer's cancel, never retried.
    m_onWait = nullptr;
    m_logs.clear();
    VendorStandIn::Response silent;
    silent.noResponse = true;
    m_standIn.enqueue(Operation::generateContent, silent);
    auto during = std::make_shared<CancelToken>();
    // The timer fires while awaitBlocking waits. The delay leaves time for the request to reach
    // the server, which the count of 2 below depends on. The token is the context object, so the
    // timer does not fire once the token is gone.
    QTimer::singleShot(200, during.get(), &CancelToken::cancel);
    const auto aborted = errorOf<NetworkTransferError>([&] { transcribe(during); });
    ASSERT_TRUE(aborted);
    EXPECT_EQ(aborted->code(), NetworkTransferError::Code::cancelled);
    EXPECT_EQ(m_standIn.requests(Operation::generateContent).size(), 2);
    ASSERT_EQ(m_logs.size(), 1);
    EXPECT_TRUE(m_logs[0].endsWith(u"(재시도 가능: false)"_s));
}

TEST_F(GeminiTranscriptionEngineTest, TheDefaultWaitEndsAtACancel)
{
    auto token = std::make_shared<CancelToken>();
    QTimer::singleShot(50, token.get(), &CancelToken::cancel);
    QElapsedTimer clock;
    clock.start();
    // Runs the real timer, not the fixture's sleeper. A cancel makes the wait end early by
    // returning, not by throwing, so a caller has to ask the token why it ended. The 30-second
    // bound is loose enough for a slow machine yet half of the full wait.
    awaitBlocking(GeminiTranscriptionEngine::sleepOnTimer(60, token));
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(token->isCancelled());
}

TEST_F(GeminiTranscriptionEngineTest, NoKeyOrNoFileFailsBeforeAnything)
{
    // Kept across the key change below: the same object turns from configured to not configured,
    // so the key is looked up when asked and not stored at construction.
    GeminiTranscriptionEngine configured = engine();
    EXPECT_TRUE(configured.isConfigured());
    EXPECT_EQ(configured.configurationMessage(), std::nullopt);

    const auto unreadable = errorOf<FileReadError>([&] { transcribe({}, u"missing.wav"_s); });
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->fileName(), u"missing.wav"_s);

    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, u""_s);
    EXPECT_FALSE(configured.isConfigured());
    EXPECT_EQ(configured.configurationMessage(), u"Set Gemini API key in Settings"_s);
    const auto missing = errorOf<TranscriptionError>([&] { transcribe(); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, TranscriptionError::apiKeyMissing(u"Gemini"_s));

    EXPECT_TRUE(m_progress.isEmpty());
    EXPECT_TRUE(m_logs.isEmpty());
    EXPECT_TRUE(m_standIn.server().requests().isEmpty());
}

TEST_F(GeminiTranscriptionEngineTest, TheKeyIsInNoURLLogOrErrorText)
{
    // Both replies repeat the key. The 500 is retried and its text goes to the log; the 400 ends
    // the call, so its text reaches both the log and the thrown error.
    enqueueStatus(500, "internal for " + kKey.toUtf8());
    enqueueStatus(400, "bad key " + kKey.toUtf8());
    const auto error = errorOf<TranscriptionError>([&] { transcribe(); });
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().contains(kKey));
    EXPECT_EQ(m_logs.size(), 3);
    for (const QString& line : std::as_const(m_logs))
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
    for (const auto& request : m_standIn.requests(Operation::generateContent)) {
        EXPECT_FALSE(request.path.contains(kKey.toUtf8()));
        EXPECT_EQ(request.header("x-goog-api-key"), kKey.toUtf8());
    }
}

// The engine's own time-out is minutes long; a client call with a short one gives the same
// transfer error, which the engine retries.
TEST_F(GeminiTranscriptionEngineTest, ATimedOutRequestIsRetryable)
{
    VendorStandIn::Response silent;
    silent.noResponse = true;
    m_standIn.enqueue(Operation::generateContent, silent);
    const GeminiAPIClient client(m_standIn.baseURL());
    try {
        awaitBlocking(client.generateContent(kKey, u"gemini-2.5-flash"_s, u"p"_s, {}, std::nullopt, 0.3));
        ADD_FAILURE() << "no time-out";
    } catch (const NetworkTransferError& error) {
        EXPECT_EQ(error.code(), NetworkTransferError::Code::timedOut);
        EXPECT_TRUE(GeminiTranscriptionEngine::isRetryable(error));
    }
}

TEST(GeminiTranscriptionEngineRetry, WhichErrorsAreRetried)
{
    struct Case {
        const char* name;
        // Each case throws its own error, so the loop can catch it by std::exception reference
        // with its real type intact; a stored std::exception copy would lose it.
        std::function<void()> raise;
        bool retryable;
    };
    using NTE = NetworkTransferError;
    // The answer depends on type, code and text. A retryable status in parentheses in the text
    // decides first, even for a parse error that names MAX_TOKENS or a transfer error of code
    // other; a bare 503 does not count. Without one, parse errors are retried unless they name
    // MAX_TOKENS, and transfer errors go by their code: timed out, lost and offline yes, cancelled
    // and refused no.
    const Case cases[] = {
        {"429", [] { throw TranscriptionError::apiError(u"Gemini API 오류 (429): busy"_s); }, true},
        {"502", [] { throw TranscriptionError::apiError(u"Gemini API 오류 (502): "_s); }, true},
        {"400", [] { throw TranscriptionError::apiError(u"Gemini API 오류 (400): "_s); }, false},
        {"a code without parentheses", [] { throw TranscriptionError::apiError(u"status 503"_s); }, false},
        {"parse error", [] { throw TranscriptionError::parseError(u"전사 JSON 파싱 실패"_s); }, true},
        {"parse error naming MAX_TOKENS", [] { throw TranscriptionError::parseError(u"cut at MAX_TOKENS"_s); }, false},
        {"a code wins over MAX_TOKENS", [] { throw TranscriptionError::parseError(u"MAX_TOKENS (500)"_s); }, true},
        {"token limit", [] { throw TranscriptionError::apiError(u"Gemini 응답이 토큰 제한으로 잘렸습니다."_s); }, false},
        {"network error", [] { throw TranscriptionError::networkError(u"서버 응답 없음"_s); }, false},
        {"timed out", [] { throw NTE(NTE::Code::timedOut, u"The request timed out."_s); }, true},
        {"connection lost", [] { throw NTE(NTE::Code::networkConnectionLost, u"closed"_s); }, true},
        {"no network", [] { throw NTE(NTE::Code::notConnectedToInternet, u"offline"_s); }, true},
        {"cancelled", [] { throw NTE(NTE::Code::cancelled, u"cancelled"_s); }, false},
        {"refused", [] { throw NTE(NTE::Code::cannotConnectToHost, u"refused"_s); }, false},
        {"transfer text with a code", [] { throw NTE(NTE::Code::other, u"replied (503)"_s); }, true},
        {"not JSON", [] { throw JSONReadError(QJsonParseError{0, QJsonParseError::IllegalValue}); }, false},
        {"file", [] { throw FileReadError(u"a.wav"_s, u"gone"_s); }, false},
        {"cancel between attempts", [] { throw TranscriptionError::cancelled(); }, false},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << c.name;
        } catch (const std::exception& error) {
            EXPECT_EQ(GeminiTranscriptionEngine::isRetryable(error), c.retryable) << c.name;
        }
    }
}

}  // namespace
