/*
 * Checks how subtitle cues turn into text and how that text reaches a file. The first tests call
 * plain functions for timestamps, whole SRT and WebVTT documents, and file names made from titles,
 * mostly as tables of input and expected text. The later ones run the save coroutine: two let a
 * test responder answer in place of the file panel, and the last drives a real QFileDialog through
 * the event loop. The responder is state shared by the whole process, so the fixture clears it
 * after each of its tests.
 */
#include "jobs/SubtitleTextWriter.h"

#include "platform/FileChooser.h"

#include "support/AwaitBlocking.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The id is random for each call, so two cues built from the same values still differ; the tests
// compare the produced text instead.
SubtitleCue cue(double start, double end, const QString& text, std::optional<QString> speaker = std::nullopt)
{
    return SubtitleCue{QUuid::createUuid(), start, end, text, speaker};
}

TEST(SubtitleTextWriter, TimestampsRoundToWholeMilliseconds)
{
    struct Case {
        double seconds;
        const char* srt;
        const char* vtt;
    };
    // Halves round up: 0.0025 s is 2.5 ms and gives 003, while 0.4 ms gives 000. Rounding comes
    // before the split into fields, so 59.9995 s carries into the minute instead of showing 60
    // seconds. Hours grow past two digits (360000 / 3600 = 100), and negative or NaN input becomes
    // zero.
    const Case cases[] = {
        {3661.5, "01:01:01,500", "01:01:01.500"},
        {0.0025, "00:00:00,003", "00:00:00.003"},
        {0.0004, "00:00:00,000", "00:00:00.000"},
        {360000, "100:00:00,000", "100:00:00.000"},
        {59.9995, "00:01:00,000", "00:01:00.000"},
        {-3, "00:00:00,000", "00:00:00.000"},
        {std::nan(""), "00:00:00,000", "00:00:00.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatSRTTimestamp(c.seconds), QString::fromLatin1(c.srt)) << c.seconds;
        EXPECT_EQ(formatWebVTTTimestamp(c.seconds), QString::fromLatin1(c.vtt)) << c.seconds;
    }
}

TEST(SubtitleTextWriter, SubRipAndWebVTTTexts)
{
    // The first cue has a speaker and the second a line break: the speaker appears in neither
    // format, and the break is kept as it is.
    const QList<SubtitleCue> cues{cue(1.0, 2.5, QStringLiteral("Hello."), QStringLiteral("narrator")),
                                  cue(3661.5, 3663.25, QStringLiteral("two\nlines"))};
    // SRT entries are joined by a blank line with nothing after the last one, whereas WebVTT below
    // ends with a newline.
    EXPECT_EQ(makeSRTText(cues), QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\nHello.\n\n"
                                                "2\n01:01:01,500 --> 01:01:03,250\ntwo\nlines"));
    EXPECT_EQ(makeWebVTTText(cues), QStringLiteral("WEBVTT\n\n"
                                                   "1\n00:00:01.000 --> 00:00:02.500\nHello.\n\n"
                                                   "2\n01:01:01.500 --> 01:01:03.250\ntwo\nlines\n"));
    EXPECT_EQ(makeWebVTTText({cues.first()}), QStringLiteral("WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.500\nHello.\n"));
    // With no cues SRT is an empty text, but WebVTT still needs its header line.
    EXPECT_EQ(makeSRTText({}), QString());
    EXPECT_EQ(makeWebVTTText({}), QStringLiteral("WEBVTT\n"));
}

TEST(SubtitleTextWriter, PreciseAndPlaybackTimes)
{
    struct Case {
        double seconds;
        const char* precise;
        const char* playback;
    };
    // The two formats differ on purpose at the edge of an hour: 3599.9996 s rounds to 3600.000 in
    // the precise form and so gains an hour field, while the playback form drops the fraction and
    // stays at 59:59. The hour is shown from 3600 s on, without a leading zero. Negative and
    // infinite times show as zero.
    const Case cases[] = {
        {3599.9996, "1:00:00.000", "59:59"},
        {0.0005, "00:00.001", "00:00"},
        {59.9, "00:59.900", "00:59"},
        {3599.99, "59:59.990", "59:59"},
        {3600, "1:00:00.000", "1:00:00"},
        {-1, "00:00.000", "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00.000", "00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatPreciseTime(c.seconds), QString::fromLatin1(c.precise)) << c.seconds;
        EXPECT_EQ(formatPlaybackTime(c.seconds), QString::fromLatin1(c.playback)) << c.seconds;
    }
}

TEST(SubtitleTextWriter, HostileTitlesBecomeOneSafeFileName)
{
    struct Case {
        QString title;
        QString expected;
    };
    // Both kinds of slash become underscores and leading dots go, so "../../" starts the result as
    // "_.._"; dots further in stay. Control characters turn into spaces, and a title with nothing
    // left falls back to "subtitles".
    const Case cases[] = {
        {QStringLiteral("talk"), QStringLiteral("talk")},
        {QStringLiteral("../../.ssh/authorized_keys"), QStringLiteral("_.._.ssh_authorized_keys")},
        {QStringLiteral("..\\..\\evil"), QStringLiteral("_.._evil")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b\nc\x1b[31m"), QStringLiteral("a b c [31m")},
        {QStringLiteral("  ..  "), QStringLiteral("subtitles")},
        {QString(), QStringLiteral("subtitles")},
        {QStringLiteral("한국어 제목"), QStringLiteral("한국어 제목")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeSubtitleFileName(c.title), c.expected) << c.title.toStdString();

    // Long titles are cut at a character boundary within 200 bytes.
    const QString longTitle = QString(150, QChar(0xAC00));  // 3 bytes each
    const QString cut = safeSubtitleFileName(longTitle);
    EXPECT_LE(cut.toUtf8().size(), 200);
    // 66 characters of 3 bytes make 198 bytes; a 67th would make 201 and pass the limit.
    EXPECT_EQ(cut, QString(66, QChar(0xAC00)));
    const QString emoji = QString::fromUtf8("😀").repeated(60);  // 4 bytes, two UTF-16 units each
    const QString emojiCut = safeSubtitleFileName(emoji);
    // 50 emoji of 4 bytes fill the 200 bytes exactly, so the limit itself is allowed, and no
    // surrogate pair is split.
    EXPECT_EQ(emojiCut, QString::fromUtf8("😀").repeated(50));
}

class SaveSubtitleTextTest : public ::testing::Test {
protected:
    // The responders capture locals of the test by reference. Left in place, one would be called
    // with dangling references, and the real-panel test would get no dialog.
    void TearDown() override { FileChooser::setTestResponder({}); }
    QTemporaryDir m_dir;
};

TEST_F(SaveSubtitleTextTest, OffersTheSafeNameInAWindowModalPanelAndWritesTheText)
{
    std::optional<FileChooser::Request> asked;
    const QString target = m_dir.filePath(QStringLiteral("chosen.srt"));
    FileChooser::setTestResponder([&](const FileChooser::Request& request) {
        asked = request;
        return QList<QUrl>{QUrl::fromLocalFile(target)};
    });
    QWidget window;
    window.show();
    window.activateWindow();
    awaitBlocking(saveSubtitleText(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n안녕"), QStringLiteral("srt"),
                                   QStringLiteral("web/../title")));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->kind, FileChooser::Kind::SaveFile);
    // The dots stay here because they follow "web_" and so do not lead the name.
    EXPECT_EQ(asked->proposedName, QStringLiteral("web_.._title.srt"));
    EXPECT_EQ(asked->allowedSuffixes, QStringList{QStringLiteral("srt")});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n안녕"));
}

TEST_F(SaveSubtitleTextTest, UnknownExtensionLeavesThePanelUnrestrictedAndCancelWritesNothing)
{
    std::optional<FileChooser::Request> asked;
    FileChooser::setTestResponder([&](const FileChooser::Request& request) {
        asked = request;
        // An empty list stands for a cancelled panel.
        return QList<QUrl>{};
    });
    awaitBlocking(saveSubtitleText(QStringLiteral("x"), QStringLiteral("zzqx"), QStringLiteral("talk")));
    ASSERT_TRUE(asked);
    // The extension is still added to the proposed name even though no suffix filter is set for
    // it.
    EXPECT_EQ(asked->proposedName, QStringLiteral("talk.zzqx"));
    EXPECT_TRUE(asked->allowedSuffixes.isEmpty());
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
}

TEST_F(SaveSubtitleTextTest, RealPanelIsWindowModalToTheActiveWindow)
{
    QWidget window;
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    // The dialog takes its parent from the active window, so the parent check below means nothing
    // unless this window is active first.
    ASSERT_EQ(QApplication::activeWindow(), &window);

    const QString target = m_dir.filePath(QStringLiteral("talk.vtt"));
    bool finished = false;
    // The coroutine reaches its captures through the closure, so the lambda is kept in a named
    // local that outlives the task; a temporary one would leave them dangling.
    auto run = [&]() -> QCoro::Task<> {
        co_await saveSubtitleText(QStringLiteral("WEBVTT\n"), QStringLiteral("vtt"), QStringLiteral("talk"));
        finished = true;
    };
    QCoro::Task<> task = run();
    QFileDialog* dialog = nullptr;
    // The dialog may need several turns of the event loop to appear; the bound makes a missing
    // dialog fail the test instead of hanging it.
    for (int i = 0; i < 200 && !dialog; ++i) {
        QApplication::processEvents();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible())
                dialog = found;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->setDirectory(m_dir.path());
    dialog->selectFile(target);
    // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    for (int i = 0; i < 200 && !finished; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(finished);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("WEBVTT\n"));
}

}  // namespace
