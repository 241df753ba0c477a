/*
 * Feeds whole model replies to parseTranscriptionResponse and checks the cues or the exact error
 * that come back. parse() folds a return or a throw into one Outcome, which expectOutcome
 * compares, so a table row can hold either. The tables separate three results: items dropped one
 * by one, replies refused for their items as a group, and replies that cannot be read at all. The
 * last tests call parseTimestamp directly, then repeat reading and writing under a locale with a
 * decimal comma.
 */
#include "jobcontracts/TranscriptionResponseParser.h"

#include "core/TranscriptionError.h"
#include "jobcontracts/TranscriptionResponseItem.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

// Leaves out the id that a SubtitleCue carries, so expected cues can be written as plain literals.
struct Cue {
    double start;
    double end;
    QString text;
    std::optional<QString> speaker;
};

// A reply gives cues, or a parse error with exactly this message.
using Outcome = std::variant<QList<Cue>, QString>;

// Any exception other than TranscriptionError passes through to gtest and fails the running test.
Outcome parse(const QString& reply)
{
    try {
        QList<Cue> cues;
        for (const SubtitleCue& cue : parseTranscriptionResponse(reply))
            cues.append({cue.startTime, cue.endTime, cue.text, cue.speaker});
        return cues;
    } catch (const TranscriptionError& error) {
        EXPECT_EQ(error.kind(), TranscriptionError::Kind::parseError);
        return error.payload();
    }
}

void expectOutcome(const Outcome& actual, const Outcome& expected, const char* name)
{
    if (std::holds_alternative<QString>(expected)) {
        // A failed ASSERT returns from this helper only, so the caller's loop goes on to its next
        // case.
        ASSERT_TRUE(std::holds_alternative<QString>(actual)) << name;
        EXPECT_EQ(std::get<QString>(actual), std::get<QString>(expected)) << name;
        return;
    }
    // The streamed text is evaluated only on failure, and then the variant can hold nothing but
    // the QString.
    ASSERT_TRUE(std::holds_alternative<QList<Cue>>(actual)) << name << ": " << std::get<QString>(actual).toStdString();
    const auto& got = std::get<QList<Cue>>(actual);
    const auto& want = std::get<QList<Cue>>(expected);
    // Must stop on a mismatch, since the loop indexes both lists by the size of one.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].start, want[i].start) << name << " #" << i;
        EXPECT_DOUBLE_EQ(got[i].end, want[i].end) << name << " #" << i;
        EXPECT_EQ(got[i].text, want[i].text) << name << " #" << i;
        EXPECT_EQ(got[i].speaker, want[i].speaker) << name << " #" << i;
    }
}

// An unreadable reply gives kFailed, then a reason these tests do not compare, then kHead and the
// quoted text.
const QString kFailed = u"전사 JSON 파싱 실패: "_s;
const QString kHead = u"\n응답 앞부분: "_s;

TEST(TranscriptionResponseParser, RepliesAndWhatTheyGive)
{
    const QString item = uR"({"s": "0.000", "e": "1.500", "t": " 안녕하세요 ", "p": "A"})"_s;
    struct Case {
        const char* name;
        QString reply;
        Outcome expected;
    };
    // An item with a bad time or blank text is dropped by itself, and the rest keep the order of
    // the reply: "late" at 5 s stays ahead of "early" at 0 s. It is an error only when items were
    // given and none is left, as with the three blank texts. An empty list is a valid reply with
    // no cues.
    const Case cases[] = {
        {"envelope", u"{\"subtitles\": ["_s + item + u"]}"_s, QList<Cue>{{0, 1.5, u"안녕하세요"_s, u"A"_s}}},
        {"fenced json block", u"```json\n{\"subtitles\": ["_s + item + u"]}\n```"_s,
         QList<Cue>{{0, 1.5, u"안녕하세요"_s, u"A"_s}}},
        {"plain fences and prose first", u"Sure! ```\n{\"subtitles\": ["_s + item + u"]}```"_s,
         QList<Cue>{{0, 1.5, u"안녕하세요"_s, u"A"_s}}},
        {"bare list", uR"([{"s": "1:02.500", "e": "1:05", "t": "x", "p": ""}])"_s, QList<Cue>{{62.5, 65, u"x"_s, {}}}},
        {"empty envelope", uR"({"subtitles": []})"_s, QList<Cue>{}},
        {"empty list", u"[]"_s, QList<Cue>{}},
        {"stored keys with specker",
         uR"([{"start": "0", "end": "1", "text": "a", "specker": "Bob"},
              {"start": "1", "end": "2", "text": "b", "speaker": "Ann", "specker": "Bob"},
              {"start": "2", "end": "3", "text": "c", "speaker": null, "specker": "Cy"}])"_s,
         QList<Cue>{{0, 1, u"a"_s, u"Bob"_s}, {1, 2, u"b"_s, u"Ann"_s}, {2, 3, u"c"_s, u"Cy"_s}}},
        {"speakers trimmed, blank is none",
         uR"({"subtitles": [{"s": "0", "e": "1", "t": "a", "p": "  Bob  "},
                            {"s": "1", "e": "2", "t": "b", "p": " \n "},
                            {"s": "2", "e": "3", "t": "c", "p": null},
                            {"s": "3", "e": "4", "t": "d"}]})"_s,
         QList<Cue>{{0, 1, u"a"_s, u"Bob"_s}, {1, 2, u"b"_s, {}}, {2, 3, u"c"_s, {}}, {3, 4, u"d"_s, {}}}},
        {"invalid items skipped, order kept",
         uR"({"subtitles": [{"s": "5", "e": "6", "t": "late", "p": ""},
                            {"s": "2", "e": "2", "t": "zero length", "p": ""},
                            {"s": "1", "e": "x", "t": "bad time", "p": ""},
                            {"s": "0", "e": "1", "t": "early", "p": ""}]})"_s,
         QList<Cue>{{5, 6, u"late"_s, {}}, {0, 1, u"early"_s, {}}}},
        {"all blank texts",
         uR"({"subtitles": [{"s": "0", "e": "1", "t": " ", "p": ""}, {"s": "1", "e": "2", "t": "", "p": ""},
                            {"s": "2", "e": "3", "t": "\n", "p": ""}]})"_s,
         u"전사 JSON 응답의 모든 자막(3개)이 유효하지 않습니다"_s},
    };
    for (const Case& c : cases)
        expectOutcome(parse(c.reply), c.expected, c.name);
}

// Replies judged against the length of their chunk: more than 20 items per second of audio
// (at least one second counted) is a model repeating itself, refused so the engine retries.
TEST(TranscriptionResponseParser, RepliesWithMoreCuesThanTheChunkCanHold)
{
    // Each item is valid by itself, lasting 0.04 s, so a refusal can only come from the count. The
    // starts repeat 0, 1, 2, 3 through i % 4, and one arg() call fills both %1 marks.
    const auto reply = [](int count) {
        QStringList items;
        for (int i = 0; i < count; ++i)
            items << u"{\"s\": \"%1.000\", \"e\": \"%1.040\", \"t\": \"again\", \"p\": \"\"}"_s.arg(i % 4);
        return u"{\"subtitles\": ["_s + items.join(u',') + u"]}"_s;
    };
    const auto tooMany = [](int count) {
        return u"전사 JSON 응답의 자막 수("_s + QString::number(count) + u"개)가 청크 길이에 비해 너무 많습니다"_s;
    };
    struct Case {
        const char* name;
        int items;
        std::optional<double> chunkSeconds;
        std::optional<QString> error;
    };
    // The limit is 20 times the length, with the length raised to at least 1 s: 4.0 s allows 80,
    // so 81 fails, and 0.2 s counts as 1 s and allows 20, so 21 fails. Without a length even 4000
    // items pass.
    const Case cases[] = {
        {"80 cues in 4 s is the most allowed", 80, 4.0, std::nullopt},
        {"81 cues in 4 s", 81, 4.0, tooMany(81)},
        {"4,000 cues in 4 s", 4000, 4.0, tooMany(4000)},
        {"a chunk shorter than a second still holds 20", 20, 0.2, std::nullopt},
        {"21 cues in a 0.2 s chunk", 21, 0.2, tooMany(21)},
        {"without a chunk length nothing is counted", 4000, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        try {
            const QList<SubtitleCue> cues = parseTranscriptionResponse(reply(c.items), c.chunkSeconds);
            // A reply that was accepted although the case names an error fails here; the opposite
            // mistake stops at the ASSERT in the catch.
            EXPECT_FALSE(c.error) << c.name;
            EXPECT_EQ(cues.size(), c.items) << c.name;
        } catch (const TranscriptionError& error) {
            ASSERT_TRUE(c.error) << c.name << ": " << error.payload().toStdString();
            EXPECT_EQ(error.kind(), TranscriptionError::Kind::parseError) << c.name;
            EXPECT_EQ(error.payload(), *c.error) << c.name;
        }
    }
}

// Replies that cannot be read as a whole: the message quotes the text from where the JSON was
// taken to start.
TEST(TranscriptionResponseParser, UnreadableRepliesQuoteTheirStart)
{
    struct Case {
        const char* name;
        QString reply;
        QString quoted;
    };
    const QString good = uR"({"s": "1", "e": "2", "t": "b", "p": ""})"_s;
    // The JSON is taken to start at the first [ or {, so the bracket of "[draft]" hides the object
    // after it. A wrong type or an incomplete key set refuses the whole reply, even when another
    // item is good, unlike a bad time text, which costs only its own item. Text after the JSON is
    // not cut off either, so a closing "Thanks!" makes the reply unreadable.
    const Case cases[] = {
        {"a [ before the object", u"Note [draft]: {\"subtitles\": ["_s + good + u"]}"_s,
         u"[draft]: {\"subtitles\": ["_s + good + u"]}"_s},
        {"numeric times fail every item",
         u"{\"subtitles\": [{\"s\": 0, \"e\": 1.5, \"t\": \"a\", \"p\": \"\"}, "_s + good + u"]}"_s,
         u"{\"subtitles\": [{\"s\": 0, \"e\": 1.5, \"t\": \"a\", \"p\": \"\"}, "_s + good + u"]}"_s},
        {"short keys are all or nothing", uR"({"subtitles": [{"s": "0", "end": "1", "t": "a"}]})"_s,
         uR"({"subtitles": [{"s": "0", "end": "1", "t": "a"}]})"_s},
        {"a numeric speaker", uR"([{"s": "0", "e": "1", "t": "a", "p": 3}])"_s,
         uR"([{"s": "0", "e": "1", "t": "a", "p": 3}])"_s},
        {"nothing is cut after the JSON", uR"({"subtitles": []} Thanks!)"_s, uR"({"subtitles": []} Thanks!)"_s},
        {"an object without subtitles", uR"({"items": []})"_s, uR"({"items": []})"_s},
        {"no JSON at all", u"  I could not hear anything. "_s, u"I could not hear anything."_s},
    };
    for (const Case& c : cases) {
        const Outcome outcome = parse(c.reply);
        ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << c.name;
        const QString message = std::get<QString>(outcome);
        EXPECT_TRUE(message.startsWith(kFailed)) << c.name << ": " << message.toStdString();
        // endsWith also proves that nothing follows the quoted text.
        EXPECT_TRUE(message.endsWith(kHead + c.quoted)) << c.name << ": " << message.toStdString();
    }

    // Only the first 200 characters of the text are quoted.
    const QString longProse = u"가"_s.repeated(150) + u"[ "_s + u"x"_s.repeated(300) + u"{"_s;
    // The 150 characters of prose are skipped and do not count towards the 200. The quote starts
    // at "[ ", which takes two, leaving room for 198 of the 300 x's.
    const QString message = std::get<QString>(parse(longProse));
    EXPECT_TRUE(message.endsWith(kHead + u"[ "_s + u"x"_s.repeated(198))) << message.toStdString();
}

TEST(TranscriptionResponseParser, TimestampTexts)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Up to three parts are joined by sixties: "1:05:30.000" is 3600 + 300 + 30 = 3930. A sign
    // belongs to its own part, so "-1:30" is -60 + 30 = -30. Spaces around the whole text are
    // dropped, but a space next to a colon is refused. The result must be finite as well as the
    // parts: 1e308 is a valid number, but times 60 it overflows, so "1e308:0" gives nothing.
    const Case cases[] = {
        {"62.500", 62.5},        {"  62.5 \n", 62.5},    {"1:02.500", 62.5},     {"1:05:30.000", 3930},
        {"0:00:00.250", 0.25},   {"-1:30", -30},         {"+5", 5},              {"1e2", 100},
        {"0x10", 16},            {"1:30 ", 90},          {"1.", 1},              {"1: 02", std::nullopt},
        {"1 :02", std::nullopt}, {"1:2:3:4", std::nullopt}, {":30", std::nullopt}, {"1:", std::nullopt},
        {"1,5", std::nullopt},   {"", std::nullopt},     {"  ", std::nullopt},   {"abc", std::nullopt},
        {"1_000", std::nullopt}, {"inf", std::nullopt},  {"nan", std::nullopt},  {"-infinity", std::nullopt},
        {"1e999", std::nullopt}, {"1e308:0", std::nullopt}, {"1:nan", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> parsed = parseTimestamp(QString::fromUtf8(c.text));
        // Once both sides are known to agree, checking parsed alone is enough before reading
        // either value.
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << '"' << c.text << '"';
        if (parsed) {
            EXPECT_DOUBLE_EQ(*parsed, *c.seconds) << c.text;
        }
    }
    EXPECT_EQ(parseTimestamp(u"１２"_s), std::nullopt) << "full-width digits are not a number";
}

// Times are read and written with a decimal point whatever the user's numeric locale.
TEST(TranscriptionResponseParser, TimesUnderADecimalCommaLocale)
{
    // The locale is built into a temporary directory, so the test does not depend on de_DE being
    // installed.
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start(u"localedef"_s, {u"-i"_s, u"de_DE"_s, u"-f"_s, u"UTF-8"_s, locales.filePath(u"de_DE.UTF-8"_s)});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without localedef skips the test instead of failing it.
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        GTEST_SKIP() << "localedef cannot build de_DE here";
    // The C library looks at LOCPATH while setlocale runs, so it must be set before that call. It
    // is removed straight afterwards to keep later locale lookups as they were.
    qputenv("LOCPATH", locales.path().toLocal8Bit());
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    qunsetenv("LOCPATH");
    ASSERT_TRUE(german);
    // Shows that the comma is really in force; with a decimal point the checks below would pass
    // without proving anything.
    ASSERT_EQ(*std::localeconv()->decimal_point, ',');

    // A function that follows the locale, such as strtod, would stop at the point here and read
    // 62.
    EXPECT_EQ(parseTimestamp(u"62.500"_s), 62.5);
    EXPECT_EQ(parseTimestamp(u"1:02.5"_s), 62.5);
    EXPECT_EQ(parseTimestamp(u"62,5"_s), std::nullopt);
    // Parsing and formatting must both run before the locale is put back, since they are what is
    // tested. Their results are kept in cues and item and compared afterwards.
    const auto cues = parseTranscriptionResponse(uR"([{"s": "0.250", "e": "1.750", "t": "a", "p": ""}])"_s);
    const TranscriptionResponseItem item = TranscriptionResponseItem::fromCue(cues.at(0));
    // setlocale acts on the whole process, so the change would otherwise reach the tests that run
    // later.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(cues.at(0).startTime, 0.25);
    EXPECT_EQ(item.start, u"0.250"_s);
    EXPECT_EQ(item.end, u"1.750"_s);
}

}  // namespace
