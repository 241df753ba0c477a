/*
 * Exercises the subtitle reader from the smallest piece outward: single timestamps, one SubRip
 * block, whole SubRip and WebVTT texts, and finally files on disk. Tables of inputs pin what is
 * accepted; refused input shows as nullopt or as a missing cue, not as an error. Times are
 * compared in seconds within a tolerance and cue texts exactly. The file tests use a fixture that
 * owns a temporary folder, while the others work on strings in memory.
 */
#include "playback/SubtitleFileReader.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Reader = SubtitleFileReader;

// An expected cue with its times in seconds. It has no id, because ids differ from one read to the
// next.
struct Timed {
    double start;
    double end;
    QString text;
};

// Compares in list order, so it also pins the order in which cues come out.
void expectCues(const QList<SubtitleCue>& cues, const QList<Timed>& expected)
{
    // A fatal failure leaves this function but not the calling test. It is needed here because the
    // loop indexes both lists by the size of one.
    ASSERT_EQ(cues.size(), expected.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(cues[i].startTime, expected[i].start, 1e-9);
        EXPECT_NEAR(cues[i].endTime, expected[i].end, 1e-9);
        EXPECT_EQ(cues[i].text, expected[i].text);
        // A parsed cue names no speaker but must carry an id, whatever format it came from.
        EXPECT_FALSE(cues[i].speaker);
        EXPECT_FALSE(cues[i].id.isNull());
    }
}

TEST(SubtitleFileReaderTest, Timestamps)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Comma and point both start the fraction. "01:02:03.004" is 1 * 3600 + 2 * 60 + 3 + 0.004 =
    // 3723.004. With four fields the first two count as minutes and seconds, so "1:02:03:04" is 1
    // * 60 + 2 = 62.
    const Case cases[] = {
        {"00:00:01,000", 1.0},
        {"00:01.500", 1.5},
        {"01:02:03.004", 3723.004},
        {"1:02:03:04", 62.0},          // four fields: minutes and seconds
        {"00:00:04.000 align:start", 4.0},
        {"  00:00:02,250\t", 2.25},
        {"00:00:01.5", 1.5},           // a decimal fraction, as many places as written
        {"00:00:01.05", 1.05},
        {"00:00:01.123456", 1.123456},
        {"00:00:01", 1.0},
        {"00:00:01.abc", 1.0},         // a fraction that is not plain digits counts 0
        {"00:00:01.5e2", 1.0},
        {"00:00:01.-500", 1.0},
        {"00:00:01.", 1.0},
        {"00:00:01,000.5", 1.0},       // pieces after the fraction are ignored
        {"123456789012345678:00:00", 123456789012345678.0 * 3600},
        // Only plain digits: no sign, exponent, hexadecimal, infinity or NaN.
        {"-01:00:00.000", std::nullopt},
        {"00:00:-01.000", std::nullopt},
        {"+00:00:01.000", std::nullopt},
        {"00:00:1e1", std::nullopt},
        {"00:00:0x10", std::nullopt},
        {"00:00:inf", std::nullopt},
        {"00:infinity:00", std::nullopt},
        {"00:00:nan", std::nullopt},
        {"00:1.5:00", std::nullopt},     // a point inside hours or minutes
        {"1,5:00:00", std::nullopt},
        {"01", std::nullopt},
        {"", std::nullopt},
        {"aa:00:01", std::nullopt},
        {"00: 01:02", std::nullopt},   // leading blank inside a field
        {"00:01x:02", std::nullopt},
        {"00:00:01\n", std::nullopt},  // line breaks are not trimmed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto seconds = Reader::parseSubtitleTimestamp(QString::fromUtf8(c.text));
        // Fatal, because the comparison below dereferences the parsed value whenever a time is
        // expected.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (c.seconds) {
            // The tolerance grows with the value. The largest case is about 4.4e20 seconds, where
            // neighbouring doubles lie 65536 apart, so a fixed 1e-9 would demand an exact match
            // there.
            EXPECT_NEAR(*seconds, *c.seconds, 1e-9 * std::max(1.0, *c.seconds));
        }
    }
    // Digits beyond what a double holds give no time rather than an infinite one.
    EXPECT_EQ(Reader::parseSubtitleTimestamp(QString(400, u'9') + QStringLiteral(":00:00")), std::nullopt);
    // A fraction of that many digits still reads as a fraction.
    EXPECT_EQ(Reader::parseSubtitleTimestamp(QStringLiteral("00:00:01.") + QString(400, u'0')), 1.0);
    // The double nearest to 1.999... with 400 nines is 2.0 itself, so the exact comparison holds.
    EXPECT_EQ(Reader::parseSubtitleTimestamp(QStringLiteral("00:00:01.") + QString(400, u'9')), 2.0);
    EXPECT_EQ(Reader::parseSubtitleTimestamp(QStringLiteral("00:00:01.25") + QString(400, u'0')), 1.25);
}

TEST(SubtitleFileReaderTest, SubRipBlocks)
{
    struct Case {
        const char* block;
        std::optional<QString> text;  // none: no cue
    };
    // A block needs three lines, and the cue's text is everything after its first timing line. The
    // line before the timing is free text: "anything" serves as well as a number. The arrow needs
    // blanks around it and may appear once in the line. Trailing white space of the text goes,
    // while inner indentation and tags stay. A text of white space alone gives no cue, and an end
    // equal to the start is allowed.
    const Case cases[] = {
        {"1\n00:00:01,000 --> 00:00:04,000\nHello", QStringLiteral("Hello")},
        {"00:00:01,000 --> 00:00:04,000\nOnly two lines", std::nullopt},
        {"anything\n00:00:01,000 --> 00:00:04,000\n<i>two</i>\n  lines ", QStringLiteral("<i>two</i>\n  lines")},
        {"00:00:01,000 --> 00:00:04,000\nfirst\nsecond", QStringLiteral("first\nsecond")},  // three lines, no number
        {"1\n00:00:01,000-->00:00:04,000\nNo blanks", std::nullopt},
        {"1\n00:00:01,000 --> 00:00:02,000 --> 00:00:03,000\nTwo arrows", std::nullopt},
        {"1\n00:00:01,000 --> 00:00:04,000\n   \n\t", std::nullopt},
        {"1\nxx --> 00:00:04,000\nBad start", std::nullopt},
        {"1\nxx --> 00:00:04,000\n00:00:01,000 --> 00:00:02,000\nOnly the first timing line counts", std::nullopt},
        {"1\n00:00:04,000 --> 00:00:01,000\nEnds before it starts", std::nullopt},
        {"1\n00:00:01,000 --> 00:00:01,000\nEnds as it starts", QStringLiteral("Ends as it starts")},
        {"1\n00:00:01,000 --> 99:59:59,999\nLong", QStringLiteral("Long")},
        {"1\n00:00:01,000 --> 00:00:inf\nFor ever", std::nullopt},
        {"1\n-00:00:05,000 --> 00:00:01,000\nNegative", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const auto cue = Reader::parseSubRipBlock(QString::fromUtf8(c.block));
        // Presence is compared first and fatally, so that a cue without an expected text stops
        // here instead of dereferencing an empty optional.
        ASSERT_EQ(cue.has_value(), c.text.has_value());
        if (cue) {
            EXPECT_EQ(cue->text, *c.text);
        }
    }
    // The two-line block a SubRip file skips is a cue in WebVTT.
    EXPECT_TRUE(Reader::parseWebVTTBlock(QStringLiteral("00:00:01.000 --> 00:00:04.000\nOnly two lines")));
}

TEST(SubtitleFileReaderTest, SubRipTextKeepsFileOrderAndSkipsBadBlocks)
{
    // An empty line ends a block, but a line holding one blank does not, so block 4 swallows block
    // 5 with its number and timing line. The piece "after a blank line" stands as a block of its
    // own without timing and is dropped. The cue at 5 seconds stays first because nothing is
    // sorted by time.
    const QString srt = QStringLiteral(
        "1\r\n00:00:05,000 --> 00:00:06,000\r\nLater first\r\n\r\n"
        "2\n00:00:01,000 --> 00:00:00,500\nEnds before it starts: skipped\n\n\n"
        "3\n00:00:02,000 --> 00:00:03,000\nText\n\nafter a blank line\n\n\n\n"
        "4\n00:00:01,000 --> 00:00:02,000\nJoined\n \n5\n00:00:03,000 --> 00:00:04,000\nwith the next\n\n"
        "6\n00:00:-01,000 --> 00:00:01,000\nNegative");
    expectCues(Reader::parseSubRipCues(srt),
               {{5, 6, QStringLiteral("Later first")},
                {2, 3, QStringLiteral("Text")},
                {1, 2, QStringLiteral("Joined\n \n5\n00:00:03,000 --> 00:00:04,000\nwith the next")}});

    // Lone CR line ends: one block without any line break, so no cue.
    EXPECT_TRUE(Reader::parseSubRipCues(QStringLiteral("1\r00:00:01,000 --> 00:00:02,000\rText\r\r")).isEmpty());
}

TEST(SubtitleFileReaderTest, ACuesTextIsCappedInLinesAndCharacters)
{
    // The caps come from the reader, so the expected texts follow when its limits change.
    const qsizetype maxLines = Reader::kMaxCueLines;
    const qsizetype maxCharacters = Reader::kMaxCueCharacters;
    QStringList manyLines;
    for (int i = 0; i < 20000; ++i)
        manyLines << QStringLiteral("line %1").arg(i);
    // The white-space line sits at index maxLines - 1, the last one the cap keeps. Trimming after
    // the cut removes it too, which leaves maxLines - 1 lines.
    QStringList blankAtTheCut = manyLines.mid(0, maxLines + 5);
    blankAtTheCut[maxLines - 1] = QStringLiteral("   ");
    // Placed after maxCharacters - 1 letters, its first unit would be the last one allowed and its
    // second the first one cut. Half a surrogate pair is not a character, so the whole emoji has
    // to go.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // In the last case the cut falls after three of the six blanks. Those three are then trimmed,
    // so the text ends at the last x and is three units shorter than the cap.
    const Case cases[] = {
        {"lines", manyLines.join(u'\n'), manyLines.mid(0, maxLines).join(u'\n')},
        {"lines at the cap", manyLines.mid(0, maxLines).join(u'\n'), manyLines.mid(0, maxLines).join(u'\n')},
        {"blank last line at the cut", blankAtTheCut.join(u'\n'), blankAtTheCut.mid(0, maxLines - 1).join(u'\n')},
        {"characters", QString(maxCharacters * 10, u'x'), QString(maxCharacters, u'x')},
        {"characters at the cap", QString(maxCharacters, u'x'), QString(maxCharacters, u'x')},
        {"a pair not split", QString(maxCharacters - 1, u'x') + emoji, QString(maxCharacters - 1, u'x')},
        {"blanks at the cut", QString(maxCharacters - 3, u'x') + QStringLiteral("      y"), QString(maxCharacters - 3, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString block = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n") + c.text;
        const auto cue = Reader::parseSubRipBlock(block);
        ASSERT_TRUE(cue);
        EXPECT_EQ(cue->text, c.expected);
        // The same through a whole file, with CR LF line ends.
        const auto cues = Reader::parseSubRipCues(QString(block).replace(u'\n', QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nnext"));
        // The second cue shows that the cap drops the rest of its own block and not what follows
        // in the file.
        ASSERT_EQ(cues.size(), 2);
        EXPECT_EQ(cues[0].text, c.expected);
        EXPECT_EQ(cues[1].text, QStringLiteral("next"));
    }
}

TEST(SubtitleFileReaderTest, WebVTTHeaderAndBlocks)
{
    // The header with its Kind line, the NOTE and the STYLE block hold no timing line and give no
    // cue. The name "intro" before a timing line is passed over, as are the settings after the end
    // time. The second cue has no name and uses the short time form without hours.
    const QString vtt = QStringLiteral(
        "WEBVTT - title\nKind: captions\n\n"
        "NOTE a comment\n\nSTYLE\n::cue { color: red }\n\n"
        "intro\n00:00:01.000 --> 00:00:04.000 align:start position:10%\nHello\n\n"
        "00:05.500 --> 00:06.000\nShort form");
    expectCues(Reader::parseWebVTTCues(vtt), {{1, 4, QStringLiteral("Hello")}, {5.5, 6, QStringLiteral("Short form")}});

    // No header line: parsed all the same.
    EXPECT_EQ(Reader::parseWebVTTCues(QStringLiteral("00:00:01.000 --> 00:00:02.000\nA")).size(), 1);
    // "WEBVTT" first inside a cue's text: everything up to the next blank line goes.
    const QString late = QStringLiteral(
        "00:00:01.000 --> 00:00:02.000\nsays WEBVTT here\n\n00:00:03.000 --> 00:00:04.000\nKept");
    // The search for the header word hits the first cue's text, so that cue is lost with its
    // timing line. Parsing goes on after the blank line, at the cue from 3 to 4 seconds.
    expectCues(Reader::parseWebVTTCues(late), {{3, 4, QStringLiteral("Kept")}});
}

// Gives each test its own folder for real files.
class SubtitleFileReaderFileTest : public ::testing::Test {
protected:
    // Returns a local file URL, the form loadSubtitleCues takes. The file is closed when the
    // function returns, so the bytes are on disk before the reader opens it.
    QUrl write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // ASSERT_TRUE would not compile here, because it returns without a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }
    // Removes the folder and its files when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(SubtitleFileReaderFileTest, FilesByExtensionAndEncoding)
{
    const QString srt = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n자막 字幕\n");
    const QByteArray utf8 = srt.toUtf8();
    // Writes the same text in UTF-16 with a byte order mark. Even with the mark such files give no
    // cues, since the reader accepts UTF-8 alone.
    auto encoded = [&](QStringConverter::Encoding encoding) {
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder.encode(srt));
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        qsizetype cues;
    };
    // The extension decides, in either letter case: the bytes that give a cue as .srt give none as
    // .txt. One byte that is not valid UTF-8 drops the whole file, not just its line. Cutting five
    // bytes off the end removes the line feed, the three bytes of the last character and one byte
    // of the character before it.
    const Case cases[] = {
        {"movie.srt", utf8, 1},
        {"movie.SRT", utf8, 1},
        {"crlf.srt", QByteArray(utf8).replace("\n", "\r\n"), 1},
        {"bom.srt", "\xEF\xBB\xBF" + utf8, 1},
        {"movie.vtt", "WEBVTT\n\n" + utf8, 1},
        {"movie.txt", utf8, 0},
        {"utf16le.srt", encoded(QStringConverter::Utf16LE), 0},
        {"utf16be.srt", encoded(QStringConverter::Utf16BE), 0},
        {"latin1.srt", "1\n00:00:01,000 --> 00:00:02,000\ncaf\xE9\n", 0},
        {"truncated.srt", utf8.left(utf8.size() - 5), 0},  // cut inside a multi-byte character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cues = Reader::loadSubtitleCues(write(QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(cues.size(), c.cues);
        if (c.cues == 1) {
            EXPECT_EQ(cues[0].text, QStringLiteral("자막 字幕"));
        }
    }
    EXPECT_TRUE(Reader::loadSubtitleCues(QUrl::fromLocalFile(m_dir.filePath("missing.srt"))).isEmpty());
    EXPECT_TRUE(Reader::loadSubtitleCues(QUrl::fromLocalFile(m_dir.path())).isEmpty());  // a folder

    // A new id on every read; the same times and texts.
    const QUrl url = write(QStringLiteral("again.srt"), utf8);
    const auto first = Reader::loadSubtitleCues(url);
    const auto second = Reader::loadSubtitleCues(url);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_EQ(first[0].text, second[0].text);
}

}  // namespace
