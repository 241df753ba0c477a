// The translation contract as each vendor's engine keeps it: one request, the reply cleaned (or
// not) and checked strictly, cues with the source times.
#include "TranslationEngineHarness.h"

#include "ai/JSONDecodingError.h"
#include "ai/JSONReadError.h"
#include "ai/NetworkTransferError.h"
#include "core/TranscriptionError.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs each test once per entry of kTranslationVendors. Differences between vendors, such as the
// error prefix, the key name or whether fences are removed, are read from GetParam(), so the test
// bodies have no branches by vendor name.
class SubtitleTranslationEngineTest : public TranslationEngineHarness,
                                      public ::testing::WithParamInterface<TranslationVendorCase> {
protected:
    void SetUp() override
    {
        TranslationEngineHarness::SetUp();
        start(GetParam());
    }
};

// Builds the reply by plain text insertion, without escaping. That lets a case pass an index such
// as -1 or a quoted "0", and makes \\n in a C++ literal arrive as a JSON line break escape. A bare
// quote in a text would break the JSON.
QString envelope(const QList<QPair<QString, QString>>& items)
{
    QStringList parts;
    // Both values go into one arg() call, so a text that happened to contain %1 would not be
    // substituted again.
    for (const auto& [index, text] : items)
        parts.append(u"{\"index\": %1, \"translated_text\": \"%2\"}"_s.arg(index, text));
    return u"{\"items\": ["_s + parts.join(u", "_s) + u"]}"_s;
}

// Sends one reply after another through the same engine contract and sorts each result by what
// comes out: cues, a failed check, text that is not JSON, or JSON of the wrong shape. The
// exception type decides which of the four it was.
TEST_P(SubtitleTranslationEngineTest, ReplyTable)
{
    const TranslationVendorCase& v = GetParam();
    const QString good = envelope({{u"0"_s, u"하나"_s}, {u"1"_s, u"둘"_s}, {u"2"_s, u"셋"_s}});
    enum class Outcome { cues, check, notJSON, notEnvelope };
    struct Case {
        const char* name;
        QString reply;
        Outcome outcome;
        QStringList texts;  // the cues' texts, or the check text's ending
        QList<double> starts = {};
    };
    // Only some vendors strip code fences before parsing; for the others the same fenced reply is
    // not JSON at all.
    const Outcome fenced = v.cleansFences ? Outcome::cues : Outcome::notJSON;
    // The source cues start at 0, 2 and 4 seconds, and a translated cue takes its times from the
    // index in the reply, not from its position. The order 2, 0, 1 therefore gives starts 4, 0, 2,
    // and the indices 0, 0, 2 give 0, 0, 4, because repeats pass. With three cues the valid
    // indices are 0 to 2, so 3 and -1 both fail. Fence stripping also reaches into the texts,
    // turning a```b into ab for the vendors that do it.
    const Case cases[] = {
        {"bare", good, Outcome::cues, {u"하나"_s, u"둘"_s, u"셋"_s}, {0, 2, 4}},
        {"fenced", u"```json\n"_s + good + u"\n```"_s, fenced, {u"하나"_s, u"둘"_s, u"셋"_s}, {0, 2, 4}},
        {"upper-case fence word stays", u"```JSON\n"_s + good + u"\n```"_s, Outcome::notJSON, {}},
        {"prose around", u"Here you go: "_s + good, Outcome::notJSON, {}},
        {"not JSON", u"Sorry, I can't."_s, Outcome::notJSON, {}},
        {"fences inside a text", envelope({{u"0"_s, u"a```b"_s}, {u"1"_s, u"x"_s}, {u"2"_s, u"y"_s}}), Outcome::cues,
         {v.cleansFences ? u"ab"_s : u"a```b"_s, u"x"_s, u"y"_s}},
        {"reply order, source times", envelope({{u"2"_s, u"셋"_s}, {u"0"_s, u"하나"_s}, {u"1"_s, u"둘"_s}}),
         Outcome::cues, {u"셋"_s, u"하나"_s, u"둘"_s}, {4, 0, 2}},
        {"a repeated index is not looked for", envelope({{u"0"_s, u"a"_s}, {u"0"_s, u"b"_s}, {u"2"_s, u"c"_s}}),
         Outcome::cues, {u"a"_s, u"b"_s, u"c"_s}, {0, 0, 4}},
        {"trimmed, inner line break kept", envelope({{u"0"_s, u"  a\\nb \\n"_s}, {u"1"_s, u"x"_s}, {u"2"_s, u"y"_s}}),
         Outcome::cues, {u"a\nb"_s, u"x"_s, u"y"_s}},
        {"one too few", envelope({{u"0"_s, u"a"_s}, {u"1"_s, u"b"_s}}), Outcome::check,
         {u" 번역 결과 개수가 입력 자막과 다릅니다"_s}},
        {"one too many", envelope({{u"0"_s, u"a"_s}, {u"1"_s, u"b"_s}, {u"2"_s, u"c"_s}, {u"1"_s, u"d"_s}}),
         Outcome::check, {u" 번역 결과 개수가 입력 자막과 다릅니다"_s}},
        {"index equal to the count", envelope({{u"0"_s, u"a"_s}, {u"1"_s, u"b"_s}, {u"3"_s, u"c"_s}}), Outcome::check,
         {u" 번역 결과 index가 잘못되었습니다"_s}},
        {"negative index", envelope({{u"-1"_s, u"a"_s}, {u"1"_s, u"b"_s}, {u"2"_s, u"c"_s}}), Outcome::check,
         {u" 번역 결과 index가 잘못되었습니다"_s}},
        {"empty translation", envelope({{u"0"_s, u"a"_s}, {u"1"_s, u" \\n "_s}, {u"2"_s, u"c"_s}}), Outcome::check,
         {u" 번역 결과에 빈 텍스트가 있습니다"_s}},
        {"missing index", uR"({"items": [{"translated_text": "a"}, {"index": 1, "translated_text": "b"}, {"index": 2, "translated_text": "c"}]})"_s,
         Outcome::notEnvelope, {}},
        {"index as text", envelope({{u"\"0\""_s, u"a"_s}, {u"1"_s, u"b"_s}, {u"2"_s, u"c"_s}}), Outcome::notEnvelope, {}},
        {"no items", u"{\"translations\": []}"_s, Outcome::notEnvelope, {}},
    };
    for (const Case& c : cases) {
        reply(c.reply);
        try {
            const QList<SubtitleCue> cues = translate(m_cues);
            // Reaching this line means nothing was thrown, so a case that expected an error has to
            // stop here.
            ASSERT_EQ(c.outcome, Outcome::cues) << c.name << " gave cues";
            QStringList texts;
            for (const SubtitleCue& out : cues) {
                texts.append(out.text);
                EXPECT_EQ(out.speaker, std::nullopt) << c.name;
                // Compared with every source cue, not just its counterpart, since the reply may be
                // in another order.
                for (const SubtitleCue& in : m_cues)
                    EXPECT_NE(out.id, in.id) << c.name;
            }
            EXPECT_EQ(texts, c.texts) << c.name;
            // Cases that leave starts empty skip the time checks; the second bound keeps a short
            // result from being read past its end.
            for (qsizetype i = 0; i < c.starts.size() && i < cues.size(); ++i) {
                EXPECT_EQ(cues[i].startTime, c.starts[i]) << c.name;
                // Each source cue lasts one second, so the end is expected at start plus one.
                EXPECT_EQ(cues[i].endTime, c.starts[i] + 1) << c.name;
            }
            EXPECT_EQ(m_progress, (QList<double>{0.1, 0.3, 0.8, 1.0})) << c.name;
        } catch (const TranscriptionError& error) {
            ASSERT_EQ(c.outcome, Outcome::check) << c.name << ": " << error.what();
            // A count, index or empty text failure carries the vendor's prefix followed by the
            // listed ending. value(0) gives an empty string, not a crash, if a case lists no text.
            EXPECT_EQ(error, TranscriptionError::parseError(v.prefix + c.texts.value(0))) << c.name;
            EXPECT_EQ(m_progress, (QList<double>{0.1, 0.3, 0.8, 1.0})) << c.name << ": 1.0 comes before the checks";
        } catch (const JSONReadError&) {
            EXPECT_EQ(c.outcome, Outcome::notJSON) << c.name;
            // Stopping at 0.8 shows that parsing and decoding come after that step and before 1.0.
            // The full list is compared, so m_progress has to start empty for each case.
            EXPECT_EQ(m_progress, (QList<double>{0.1, 0.3, 0.8})) << c.name;
        } catch (const JSONDecodingError&) {
            EXPECT_EQ(c.outcome, Outcome::notEnvelope) << c.name;
            EXPECT_EQ(m_progress, (QList<double>{0.1, 0.3, 0.8})) << c.name;
        }
    }
    EXPECT_EQ(requests().size(), qsizetype(std::size(cases))) << "one request per chunk, never retried";
}

// Having no cues is no shortcut: the request still goes out and the reply is held to the same
// count rule.
TEST_P(SubtitleTranslationEngineTest, AnEmptyChunkStillAsks)
{
    reply(u"{\"items\": []}"_s);
    EXPECT_TRUE(translate({}).isEmpty());
    // One item against zero cues breaks the count, so even here the reply is not simply ignored.
    reply(envelope({{u"0"_s, u"a"_s}}));
    const auto error = errorOf<TranscriptionError>([&] { translate({}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TranscriptionError::parseError(GetParam().prefix + u" 번역 결과 개수가 입력 자막과 다릅니다"_s));
    EXPECT_EQ(requests().size(), 2);
}

TEST_P(SubtitleTranslationEngineTest, ClientErrorsPassUnchanged)
{
    // The body repeats the key, so the checks below can tell that it was removed from the message
    // while "slow down" was kept.
    VendorStandIn::Response busy = VendorStandIn::Response::text("slow down " + kKey.toUtf8(), "text/plain");
    busy.status = 429;
    m_standIn->enqueue(GetParam().operation, busy);
    const auto error = errorOf<TranscriptionError>([&] { translate(m_cues); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TranscriptionError::Kind::apiError);
    EXPECT_TRUE(error->payload().contains(u"(429): slow down"_s)) << error->payload().toStdString();
    EXPECT_FALSE(error->localizedDescription().contains(kKey));
    // Without 0.8 in the list, the failure is seen to come before any reply handling.
    EXPECT_EQ(m_progress, (QList<double>{0.1, 0.3}));
    EXPECT_EQ(requests().size(), 1);
    for (const auto& request : requests())
        EXPECT_FALSE(request.path.contains(kKey.toUtf8()));

    // The server accepts this request but does not answer, so translate() can end only through the
    // cancellation.
    VendorStandIn::Response silent;
    silent.noResponse = true;
    m_standIn->enqueue(GetParam().operation, silent);
    auto token = std::make_shared<CancelToken>();
    // The timer fires from the event loop while translate() waits. Using the token as context ties
    // the timer to it, so it cannot call cancel() on a destroyed object.
    QTimer::singleShot(100, token.get(), &CancelToken::cancel);
    const auto cancelled = errorOf<NetworkTransferError>([&] { translate(m_cues, SubtitleTranslationLanguage::english, token); });
    // Cancelling surfaces as a network error with its own code, not as a TranscriptionError, so
    // callers can tell it from a vendor failure.
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->code(), NetworkTransferError::Code::cancelled);
}

TEST_P(SubtitleTranslationEngineTest, WithoutAKeyNothingHappens)
{
    AIProviderSettings::setStoredAPIKey(GetParam().keyName, u""_s);
    // Created while the key is empty and kept until the end, so the later checks show the same
    // object becoming usable once a key is stored.
    const std::shared_ptr<SubtitleTranslationEngine> engine = makeEngine(GetParam().vendor);
    EXPECT_FALSE(engine->isConfigured());
    EXPECT_EQ(engine->configurationMessage(), u"Set "_s + GetParam().word + u" API key in Settings"_s);
    const auto error = errorOf<TranscriptionError>([&] { translate(m_cues); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TranscriptionError::apiKeyMissing(GetParam().word));
    EXPECT_EQ(error->localizedDescription(), GetParam().word + u" API key is not set"_s);
    EXPECT_TRUE(m_progress.isEmpty());
    // The key is checked before the first progress step and before any connection.
    EXPECT_TRUE(m_standIn->server().requests().isEmpty());

    AIProviderSettings::setStoredAPIKey(GetParam().keyName, kKey);
    EXPECT_TRUE(engine->isConfigured()) << "the key is read at every call";
    EXPECT_EQ(engine->configurationMessage(), std::nullopt);
    EXPECT_NO_THROW(awaitBlocking(engine->prepare()));
}

// The vendor's name becomes the test name suffix, so each name must be unique and made of letters,
// digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Vendors, SubtitleTranslationEngineTest, ::testing::ValuesIn(kTranslationVendors),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
