// Subtitle files beside a video and imported ones, on real files in a temporary folder.
#include "playback/SubtitleTrackLoader.h"

#include "support/TempPreferences.h"

#include "playback/SubtitleFileReader.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// A complete SubRip file with one cue, which is what makes a file count as a subtitle in these
// tests.
const QByteArray kCue = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";


class SubtitleTrackLoaderTest : public TempPreferencesTest {
protected:
    // The file is closed on return, before a test scans the folder. The content defaults to one
    // valid cue, so a test passes bytes only where the content itself matters.
    QUrl write(const QString& name, const QByteArray& bytes = kCue)
    {
        QFile file(tempPath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(tempPath(name));
    }
    // Works for tracks that came from files, since it dereferences the URL.
    QStringList fileNames(const QList<SubtitleTrack>& tracks)
    {
        QStringList names;
        for (const auto& track : tracks)
            names << track.fileURL->fileName();
        return names;
    }
};

// The rule compares two names and reads no file, so it runs without the fixture.
TEST(SubtitleTrackLoaderRuleTest, ASubtitleBelongsByItsNameOrOneLanguageToken)
{
    // After the video's name, compared without regard to case, there may be nothing, or a
    // separator and one known language token. "Movie." has the separator but no token, "Movies"
    // has no separator, "Movie.xx" names no known language, and "Movie.en.forced" has one token
    // too many.
    const struct {
        const char* subtitle;
        bool belongs;
    } cases[] = {
        {"Movie", true},         {"movie", true},          {"MOVIE", true},          {"Movie.en", true},
        {"Movie-ja", true},      {"Movie_kor", true},      {"movie.EN", true},       {"Movie.english", true},
        {"Movie.forced", false}, {"Movie.en.forced", false}, {"Movie-2", false},     {"Movie trailer", false},
        {"Movie.", false},       {"Movies", false},        {"Other.en", false},      {"Movie.xx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtitle);
        EXPECT_EQ(SubtitleTrackLoader::belongsToVideo(QString::fromUtf8(c.subtitle), QStringLiteral("Movie")), c.belongs);
    }
}

TEST_F(SubtitleTrackLoaderTest, FindsTheVideosFilesUntaggedFirstThenByLanguageName)
{
    // The content is plain text, so detection has to go by the name and the folder.
    const QUrl video = write(QStringLiteral("Movie.mp4"), "not a video");
    // The four files that count are written in the reverse of the expected order, so the order
    // checked below must come from sorting.
    write(QStringLiteral("Movie_kor.vtt"), "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n");
    write(QStringLiteral("Movie-ja.srt"));
    write(QStringLiteral("Movie.en.srt"));
    write(QStringLiteral("movie.SRT"));
    // None of these are loaded.
    for (const char* name : {"Movie.forced.srt", "Movie.en.forced.srt", "Movie-2.srt", "Movie trailer.srt",
                             ".Movie.srt", "Movie.ass", "Other.srt"})
        write(QString::fromUtf8(name));
    write(QStringLiteral("Movie.vtt"), "");                 // no cue
    // The byte 0xff does not occur in UTF-8. If the file were accepted all the same, a second
    // English track would show up.
    write(QStringLiteral("Movie-en.srt"), "\xff\xfe bad");  // not UTF-8

    const auto tracks = SubtitleTrackLoader::detectSubtitleTracks(video);
    ASSERT_TRUE(tracks);
    // English, Japanese, Korean: the language names of the C locale, in plain text order.
    EXPECT_EQ(fileNames(*tracks), (QStringList{"movie.SRT", "Movie.en.srt", "Movie-ja.srt", "Movie_kor.vtt"}));
    // Same order as the file names above. The untagged file has an empty code, not a missing one.
    const QStringList codes{QString(), "en", "ja", "ko"};
    for (qsizetype i = 0; i < tracks->size(); ++i) {
        SCOPED_TRACE(i);
        const SubtitleTrack& track = tracks->at(i);
        EXPECT_EQ(track.languageCode, codes[i]);
        // Only the first track starts enabled, so a video with several subtitle files shows one of
        // them.
        EXPECT_EQ(track.isEnabled, i == 0);
        EXPECT_EQ(track.source, SubtitleTrackSource::autoDetected);
        EXPECT_EQ(track.cues.size(), 1);
        EXPECT_TRUE(track.currentText.isEmpty());
    }
    EXPECT_EQ(tracks->at(0).displayName, QStringLiteral("Default"));
    EXPECT_LT(tracks->at(1).displayName, tracks->at(2).displayName);
}

TEST_F(SubtitleTrackLoaderTest, OnlyRegularFilesOfBoundedSizeAreRead)
{
    // The make function creates whatever should stand at the subtitle's path. A failed ASSERT
    // inside it ends just that function, not the test.
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        bool givesTrack;
    };
    // Lies outside the "case" folder, so emptying that folder between cases leaves the link's
    // target in place.
    const QString regular = tempPath("regular.txt");
    write(QStringLiteral("regular.txt"));
    // Reading the devices never reaches an end, and opening a FIFO without a writer blocks, so the
    // kind of file has to be checked before it is opened and read. A link is judged by its target:
    // the one to a regular file gives a track.
    const Case cases[] = {
        {"link to a device", [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }, false},
        {"link to an endless random device",
         [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), path)); }, false},
        {"100 MB sparse file",
         [](const QString& path) {
             // The file begins with a valid cue and is then extended with zeros. A reader that
             // merely stopped early would still find the cue, so the file has to be refused for
             // its size.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(kCue + "\n");
             ASSERT_TRUE(file.resize(100 * 1000 * 1000));
         },
         false},
        {"just above the size cap",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(kCue + "\n");
             // One byte over the cap is the smallest size that must be refused.
             ASSERT_TRUE(file.resize(SubtitleFileReader::kMaxFileBytes + 1));
         },
         false},
        {"FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, false},
        {"link to a folder", [this](const QString& path) { ASSERT_TRUE(QFile::link(tempPath(""), path)); }, false},
        {"link to a regular file", [&](const QString& path) { ASSERT_TRUE(QFile::link(regular, path)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the same path, and a link or FIFO cannot be created where one already
        // stands.
        QDir(tempPath("case")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tempPath("case")));
        c.make(tempPath("case/Movie.srt"));
        // This video is never created; its folder and base name are enough.
        const QUrl video = QUrl::fromLocalFile(tempPath("case/Movie.mp4"));

        const auto tracks = SubtitleTrackLoader::detectSubtitleTracks(video);
        ASSERT_TRUE(tracks);
        EXPECT_EQ(tracks->size(), c.givesTrack ? 1 : 0);
        // An import names the file directly and skips the folder scan, yet it has to refuse the
        // same files.
        EXPECT_EQ(SubtitleTrackLoader::importedTrack(QUrl::fromLocalFile(tempPath("case/Movie.srt")), true).has_value(),
                  c.givesTrack);

        // The outer optional tells whether the task has ended, the inner one whether the folder
        // could be listed.
        std::optional<std::optional<QList<SubtitleTrack>>> background;
        auto task = SubtitleTrackLoader::detectSubtitleTracksInBackground(video).then(
            [&background](std::optional<QList<SubtitleTrack>> tracks) { background = std::move(tracks); });
        // Waiting this way keeps the event loop running, which the background result needs to
        // arrive. The limit turns a read that hangs into a failure.
        ASSERT_TRUE(QTest::qWaitFor([&] { return background.has_value(); }, 5000));
        ASSERT_TRUE(*background);
        EXPECT_EQ((*background)->size(), c.givesTrack ? 1 : 0);
    }
}

TEST_F(SubtitleTrackLoaderTest, AFolderThatCannotBeListedGivesNothing)
{
    // A folder that cannot be listed gives nullopt, while one without matching files gives an
    // empty list, so callers can tell the two apart.
    EXPECT_EQ(SubtitleTrackLoader::detectSubtitleTracks(QUrl::fromLocalFile(tempPath("missing/Movie.mp4"))), std::nullopt);
}

TEST_F(SubtitleTrackLoaderTest, AnImportedFileIsNamedFromItsOwnName)
{
    // No video is involved, so the token at the end of the name is enough. The second argument
    // becomes the track's isEnabled.
    const auto tagged = SubtitleTrackLoader::importedTrack(write(QStringLiteral("show.en.srt")), true);
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->languageCode, QStringLiteral("en"));
    EXPECT_EQ(tagged->source, SubtitleTrackSource::file);
    EXPECT_TRUE(tagged->isEnabled);

    const auto untagged = SubtitleTrackLoader::importedTrack(write(QStringLiteral("show.srt")), false);
    ASSERT_TRUE(untagged);
    EXPECT_TRUE(untagged->languageCode.isEmpty());
    EXPECT_EQ(untagged->displayName, QStringLiteral("Default"));
    EXPECT_FALSE(untagged->isEnabled);

    // A file without cues gives no track at all, not an empty one.
    EXPECT_EQ(SubtitleTrackLoader::importedTrack(write(QStringLiteral("empty.srt"), ""), true), std::nullopt);
}

}  // namespace
