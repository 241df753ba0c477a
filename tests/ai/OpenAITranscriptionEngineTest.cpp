/*
 * Runs the OpenAI transcription engine against a local HTTP server and checks what is uploaded,
 * which cues come back, and what is logged and reported as progress. Each test queues a reply,
 * calls transcribe() on a small WAV file written by the fixture, then inspects the recorded
 * requests. Progress and log lines pile up in the fixture across calls within one test, so
 * expectations on them depend on how many calls came before. The API key lives in the temporary
 * preferences, where tests can blank it to reach the unconfigured state.
 */
#include "ai/OpenAITranscriptionEngine.h"

#include "ai/AIProviderSettings.h"
#include "ai/FileReadError.h"
#include "AITestSupport.h"
#include "core/LocalizationManager.h"
#include "core/TranscriptionError.h"
#include "jobcontracts/TranscriptionPrompt.h"
#include "support/AwaitBlocking.h"
#include "support/TempPreferences.h"
#include "support/VendorStandIn.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Operation = VendorStandIn::Operation;

namespace {

// One constant serves as the stored key, the key given to the server and the text searched for in
// logs, paths and bodies, so all of these must stay the same value.
const QString kKey = u"sk-whisper-secret-62"_s;

class OpenAITranscriptionEngineTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        // The configuration message is compared as English text, so the language is fixed here and
        // not left to the machine's locale.
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        ASSERT_TRUE(m_standIn.start());
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::openAIAPIKeyName, kKey);
        // At 32000 bytes per second the 80000 bytes last 2.5 seconds; the prompt test relies on
        // the rounded 3.
        m_wav = makeWav(2 * 32000 + 16000);  // 2.5 s: rounds to 3
        ASSERT_TRUE(writeFile(tempPath(u"chunk_001.wav"_s), m_wav));
    }

    // Builds a new engine for each call and blocks until its result is ready; a failure comes out
    // as an exception, which the tests catch with errorOf. The file name is resolved inside the
    // temporary directory, so a name that was not written there gives a missing file.
    QList<SubtitleCue> transcribe(TranscriptionLanguage language = TranscriptionLanguage::japanese,
                                  const QString& file = u"chunk_001.wav"_s)
    {
        OpenAITranscriptionEngine engine(OpenAIAPIClient(m_standIn.baseURL()));
        return awaitBlocking(engine.transcribe(
            QUrl::fromLocalFile(tempPath(file)), language, [this](double p) { m_progress.append(p); },
            [this](const QString& text) { m_logs.append(text); }));
    }
    void enqueueSegments(const QJsonArray& segments)
    {
        // The top-level text is a fixed "all" that differs from the segments' texts, so a cue
        // built from it would show up as a mismatch.
        m_standIn.enqueueJSON(Operation::audioTranscriptions, {{"text", "all"}, {"segments", segments}});
    }

    VendorStandIn m_standIn{VendorStandIn::Vendor::openAI, kKey};
    QByteArray m_wav;
    QList<double> m_progress;
    QStringList m_logs;
};

// The value of one form field of a recorded upload.
QByteArray formField(const QByteArray& body, const QByteArray& name)
{
    // The blank line after the part's header belongs to the marker, so the value starts right
    // behind it. For "model", the bytes between that blank line and the next "\r\n--" are
    // "whisper-1".
    const QByteArray marker = "name=\"" + name + "\"\r\n\r\n";
    const int start = body.indexOf(marker);
    // An absent field gives an empty array, the same result as a field sent with an empty value.
    if (start < 0)
        return {};
    const int from = start + marker.size();
    return body.mid(from, body.indexOf("\r\n--", from) - from);
}

TEST_F(OpenAITranscriptionEngineTest, SegmentsBecomeCuesInReplyOrder)
{
    struct Segment {
        QJsonObject json;
        std::optional<QString> text;  // the cue's text, none when the segment is dropped
    };
    // A segment needs a numeric start, a numeric end and a text that is not blank once trimmed;
    // "1.0" as a string or 3 as a text drops it. Order and plausibility are not checked: the first
    // entry starts at 4.0 yet stays first, an end before its start survives, and so does an end of
    // 999 in a 2.5 second file. Trimming touches the outer whitespace and leaves the inner line
    // break.
    const Segment segments[] = {
        {{{"start", 4.0}, {"end", 5.0}, {"text", " later first "}, {"speaker", "S"}}, u"later first"_s},
        {{{"start", 0.0}, {"end", 1.0}, {"text", " \n"}}, std::nullopt},
        {{{"end", 2.0}, {"text", "no start"}}, std::nullopt},
        {{{"start", 1.0}, {"text", "no end"}}, std::nullopt},
        {{{"start", 1.0}, {"end", 2.0}}, std::nullopt},
        {{{"start", "1.0"}, {"end", 2.0}, {"text", "start as text"}}, std::nullopt},
        {{{"start", 1.0}, {"end", 2.0}, {"text", 3}}, std::nullopt},
        {{{"start", 3.5}, {"end", 3.2}, {"text", "backwards"}}, u"backwards"_s},
        {{{"start", 0}, {"end", 999}, {"text", "two\nlines"}}, u"two\nlines"_s},
    };
    QJsonArray reply;
    QStringList expected;
    for (const Segment& s : segments) {
        reply.append(s.json);
        if (s.text)
            expected.append(*s.text);
    }
    enqueueSegments(reply);
    const QList<SubtitleCue> cues = transcribe();
    QStringList texts;
    for (const SubtitleCue& cue : cues) {
        texts.append(cue.text);
        // The first segment carries a speaker "S", so this shows that the field is ignored.
        EXPECT_EQ(cue.speaker, std::nullopt);
        EXPECT_FALSE(cue.id.isNull());
    }
    EXPECT_EQ(texts, expected);
    ASSERT_EQ(cues.size(), 3);
    EXPECT_EQ(cues[0].startTime, 4.0);
    EXPECT_EQ(cues[1].startTime, 3.5) << "times are passed on as they come";
    EXPECT_EQ(cues[1].endTime, 3.2);
    EXPECT_NE(cues[0].id, cues[1].id);
}

TEST_F(OpenAITranscriptionEngineTest, OneUploadWithTheLanguageAndPrompt)
{
    enqueueSegments({QJsonObject{{"start", 0.25}, {"end", 1.5}, {"text", "こんにちは"}}});
    const QList<SubtitleCue> cues = transcribe();
    const auto requests = m_standIn.requests(Operation::audioTranscriptions);
    ASSERT_EQ(requests.size(), 1);
    const QByteArray body = requests[0].body;
    EXPECT_EQ(formField(body, "model"), "whisper-1");
    EXPECT_EQ(formField(body, "language"), "ja");
    // The 3 is the 2.5 second length rounded up to whole seconds, so changing the size of the WAV
    // in SetUp changes this expectation too.
    EXPECT_EQ(formField(body, "prompt"), makeTranscriptionPrompt(TranscriptionLanguage::japanese, 3).toUtf8());
    // The file's bytes appear in the multipart body unaltered, with no re-encoding.
    EXPECT_TRUE(body.contains(m_wav));

    // 0.01 comes before the upload, since a failed one reports it too; 0.8 and 1.0 follow only
    // when a reply has arrived.
    EXPECT_EQ(m_progress, (QList<double>{0.01, 0.8, 1.0}));
    ASSERT_EQ(m_logs.size(), 2);
    // The stand-in writes its JSON compact with sorted keys; the log holds the body as it came.
    EXPECT_EQ(m_logs[0], u"OpenAI raw response\n{\"segments\":[{\"end\":1.5,\"start\":0.25,\"text\":\"こんにちは\"}],"
                         u"\"text\":\"all\"}"_s);
    EXPECT_EQ(m_logs[1], u"OpenAI normalized response\n"_s + normalizedTranscriptionReply(cues));

    transcribe(TranscriptionLanguage::chinese);
    // The earlier upload is still recorded, so last() picks the Chinese one.
    EXPECT_EQ(formField(m_standIn.requests(Operation::audioTranscriptions).last().body, "language"), "zh");
}

TEST_F(OpenAITranscriptionEngineTest, NoUsableSegmentIsAnEmptyResultStillLogged)
{
    enqueueSegments({QJsonObject{{"start", 0}, {"end", 1}, {"text", "   "}}});
    EXPECT_TRUE(transcribe().isEmpty());
    ASSERT_EQ(m_logs.size(), 2);
    EXPECT_TRUE(m_logs[1].startsWith(u"OpenAI normalized response\n"_s));
    // Everything after the first line break is the JSON part of the log entry; the heading before
    // it would not parse.
    EXPECT_EQ(jsonBody(m_logs[1].mid(m_logs[1].indexOf('\n') + 1).toUtf8())["subtitles"].toArray().size(), 0);
    EXPECT_EQ(m_progress, (QList<double>{0.01, 0.8, 1.0}));
}

TEST_F(OpenAITranscriptionEngineTest, AFailedUploadIsNeverRetried)
{
    VendorStandIn::Response busy = VendorStandIn::Response::text(R"({"error":"rate"})", "application/json");
    busy.status = 429;
    m_standIn.enqueue(Operation::audioTranscriptions, busy);
    const auto error = errorOf<TranscriptionError>([&] { transcribe(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TranscriptionError::apiError(u"OpenAI API 오류 (429): {\"error\":\"rate\"}"_s));
    // A 429 is a status that clients often retry, so a count of one shows that the engine passes
    // the error on at once.
    EXPECT_EQ(m_standIn.requests(Operation::audioTranscriptions).size(), 1);
    // The raw reply is logged only on success; the error body reaches the caller through the
    // exception instead.
    EXPECT_TRUE(m_logs.isEmpty());
    EXPECT_EQ(m_progress, (QList<double>{0.01}));
}

TEST_F(OpenAITranscriptionEngineTest, NoKeyOrNoFileFailsBeforeAnything)
{
    // This engine outlives the key change below, so its changed answers show that the key is
    // looked up at each call and not kept from construction.
    OpenAITranscriptionEngine engine(OpenAIAPIClient(m_standIn.baseURL()));
    EXPECT_TRUE(engine.isConfigured());
    EXPECT_EQ(engine.configurationMessage(), std::nullopt);
    // The key is still set here, so the failure comes from the file alone. The empty progress list
    // at the end covers this call as well, which means the file is read before 0.01 is reported.
    EXPECT_TRUE(errorOf<FileReadError>([&] { transcribe(TranscriptionLanguage::korean, u"gone.wav"_s); }));

    AIProviderSettings::setStoredAPIKey(AIProviderSettings::openAIAPIKeyName, u""_s);
    EXPECT_FALSE(engine.isConfigured());
    EXPECT_EQ(engine.configurationMessage(), u"Set OpenAI API key in Settings"_s);
    const auto missing = errorOf<TranscriptionError>([&] { transcribe(); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, TranscriptionError::apiKeyMissing(u"OpenAI"_s));
    EXPECT_TRUE(m_progress.isEmpty());
    EXPECT_TRUE(m_logs.isEmpty());
    // Looks at every request the server received, whatever the endpoint, so a call to some other
    // path would fail here too.
    EXPECT_TRUE(m_standIn.server().requests().isEmpty());
}

TEST_F(OpenAITranscriptionEngineTest, TheKeyIsInNoURLLogOrErrorText)
{
    // The server echoes the key in its error body, so a client copying that body unfiltered into
    // its error would expose it.
    VendorStandIn::Response echo = VendorStandIn::Response::text("Incorrect API key " + kKey.toUtf8(), "text/plain");
    echo.status = 401;
    m_standIn.enqueue(Operation::audioTranscriptions, echo);
    const auto error = errorOf<TranscriptionError>([&] { transcribe(); });
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().contains(kKey));
    // A failed upload logs nothing, so a successful one is needed to give the loop below lines to
    // look at.
    enqueueSegments({QJsonObject{{"start", 0}, {"end", 1}, {"text", "ok"}}});
    transcribe();
    for (const QString& line : std::as_const(m_logs))
        EXPECT_FALSE(line.contains(kKey));
    // Both uploads are checked, in path and body; headers are left out.
    for (const auto& request : m_standIn.server().requests()) {
        EXPECT_FALSE(request.path.contains(kKey.toUtf8()));
        EXPECT_FALSE(request.body.contains(kKey.toUtf8()));
    }
}

}  // namespace
