/*
 * Checks what the artifact writers leave on disk: a chunk's JSON file, and the meta JSON, full
 * subtitle JSON and SubRip file beside the media. The tests build artifacts in memory, write them
 * under a temporary folder and look at the raw bytes first, because key order, slash escaping and
 * spacing are lost once JSON is parsed. The parsed form then shows that reading back gives equal
 * values. The later tests cover cues that SubRip cannot hold, web media, a missing folder and an
 * empty list.
 */
#include "jobs/TranscriptionArtifacts.h"

#include "core/TranscriptionError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

SubtitleCue cue(double start, double end, const QString& text, std::optional<QString> speaker = std::nullopt)
{
    return SubtitleCue{QUuid::createUuid(), start, end, text, speaker};
}

// Gives empty bytes both for an empty file and for one that cannot be opened, so a test that
// expects emptiness must also check that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys of every object in document order, as the file spells them.
QStringList keysInOrder(const QByteArray& json)
{
    QStringList keys;
    // Matches a quoted run of letters followed by a colon and one space. A string value is passed
    // over because a comma or line end follows it, and compact JSON without that space would give
    // an empty list.
    static const QRegularExpression key(QStringLiteral("\"([A-Za-z]+)\": "));
    for (auto it = key.globalMatch(QString::fromUtf8(json)); it.hasNext();)
        keys << it.next().captured(1);
    return keys;
}

class TranscriptionArtifactsTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString media(const QString& name) const { return m_dir.filePath(name); }
};

TEST_F(TranscriptionArtifactsTest, ChunkArtifactKeepsChunkTimesSortsKeysAndEscapesSlashes)
{
    TranscriptionChunk chunk;
    chunk.index = 3;
    chunk.sourceStartTime = 175.5;
    chunk.sourceEndTime = 361.25;
    const TranscriptionChunkJSONArtifact artifact(
        chunk, {cue(0.5, 2.0, QStringLiteral("a/b"), QStringLiteral("narrator")), cue(3, 4.1234, QStringLiteral("둘"))});
    const QString path = media(QStringLiteral("chunk_0003.json"));
    writeJSONArtifact(artifact, path);
    const QByteArray bytes = readAll(path);

    // Keys are sorted within each object, not over the whole file: the keys of both cues stand
    // between "subtitles" and "version", which belong to the outer object.
    EXPECT_EQ(keysInOrder(bytes),
              (QStringList{"chunkEnd", "chunkIndex", "chunkStart", "subtitles", "end", "speaker", "start", "text", "end",
                           "speaker", "start", "text", "version"}));
    EXPECT_TRUE(bytes.contains(R"("chunkStart": "175.500")"));
    EXPECT_TRUE(bytes.contains(R"("chunkEnd": "361.250")"));
    EXPECT_TRUE(bytes.contains(R"("text": "a\/b")"));
    // Cue times stay relative to the chunk: 3 is written as 3.000, not as 178.500 with the chunk
    // start of 175.5 added.
    EXPECT_TRUE(bytes.contains(R"("start": "3.000")"));
    EXPECT_TRUE(bytes.contains(R"("end": "4.123")"));
    // The second cue has no speaker; the key is still written, with an empty text.
    EXPECT_TRUE(bytes.contains(R"("speaker": "")"));
    EXPECT_TRUE(bytes.contains("\"text\": \"둘\""));  // UTF-8, not escaped
    EXPECT_TRUE(bytes.contains(R"("version": 1)"));

    // It reads back as it was written; a file of another shape does not.
    const auto decoded = TranscriptionChunkJSONArtifact::fromJson(QJsonDocument::fromJson(bytes).object());
    ASSERT_TRUE(decoded);
    // This holds although 4.1234 went to disk as 4.123, so equality cannot rest on the unrounded
    // time.
    EXPECT_EQ(*decoded, artifact);
    EXPECT_FALSE(TranscriptionChunkJSONArtifact::fromJson(QJsonObject{{"version", 1}}));
}

TEST_F(TranscriptionArtifactsTest, JobArtifactsBesideTheMediaAndTheSubRipFromTheItemsReadBack)
{
    const QUrl mediaURL = QUrl::fromLocalFile(media(QStringLiteral("my.talk.mp4")));
    // 1.0004 becomes the text 1.000 and then 00:00:01,000 in SubRip. 3661.5 is one hour, one
    // minute and 1.5 seconds, which exercises all the time fields.
    const QList<SubtitleCue> cues{cue(1.0004, 2.5, QStringLiteral("  Hello. "), QStringLiteral("A")),
                                  cue(3661.5, 3662, QStringLiteral("/two/"))};
    TranscriptionMetaJSONArtifact meta;
    meta.mediaTitle = QStringLiteral("My talk");
    meta.mediaURL = mediaURL.toLocalFile();
    meta.generatedAt = artifactTimestamp();
    meta.chunkManifest.targetChunkDuration = 180;
    meta.chunkManifest.vadSegments = {{0.5, 2.75}};
    meta.chunkManifest.chunks = {{0, QStringLiteral("chunk_0000.wav"), 0, 180, 185, 0, 185000}};
    for (const SubtitleCue& c : cues)
        meta.alignedSubtitles.append(TranscriptionResponseItem::fromCue(c));
    const FullSubtitleJSONArtifact full(meta.mediaTitle, mediaURL, cues);

    // Starts at a value no count can have, so the 0 expected below must have been written by the
    // call.
    int skipped = -1;
    const QList<QUrl> files = writeTranscriptionArtifacts(mediaURL, meta, full, &skipped);
    const QString base = media(QStringLiteral("my.talk"));
    ASSERT_EQ(files, (QList<QUrl>{QUrl::fromLocalFile(base + ".meta.json"), QUrl::fromLocalFile(base + ".full_subtitle.json"),
                                  QUrl::fromLocalFile(base + ".srt")}));
    EXPECT_EQ(skipped, 0);

    // Times come from the three-decimal texts and texts are trimmed; no final line break.
    EXPECT_EQ(QString::fromUtf8(readAll(base + ".srt")),
              QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\nHello.\n\n2\n01:01:01,500 --> 01:01:02,000\n/two/"));

    const QByteArray metaBytes = readAll(base + ".meta.json");
    EXPECT_EQ(keysInOrder(metaBytes).mid(0, 2), (QStringList{"alignedSubtitles", "end"}));
    const QStringList topLevel = {"alignedSubtitles", "chunkManifest", "generatedAt", "mediaTitle", "mediaURL", "outputs",
                                  "version"};
    // QJsonObject returns its keys sorted whatever the file's order, so this checks which keys
    // exist; the order is checked on the raw bytes.
    EXPECT_EQ(QJsonDocument::fromJson(metaBytes).object().keys(), topLevel);
    QStringList manifestKeys = keysInOrder(metaBytes);
    const qsizetype manifestAt = manifestKeys.indexOf("chunkManifest");
    // The twelve keys are "chunks", seven for its single entry, "targetChunkDuration",
    // "vadSegments" and two for its single segment. Another chunk or segment in the test data
    // would lengthen this run.
    EXPECT_EQ(manifestKeys.mid(manifestAt + 1, 12),
              (QStringList{"chunks", "audioFileName", "duration", "endTime", "index", "sourceEndTimeMS",
                           "sourceStartTimeMS", "startTime", "targetChunkDuration", "vadSegments", "endTime", "startTime"}));
    // The path is a plain path with every slash escaped.
    QString escaped = mediaURL.toLocalFile();
    escaped.replace(QLatin1String("/"), QLatin1String("\\/"));
    EXPECT_TRUE(metaBytes.contains("\"mediaURL\": \"" + escaped.toUtf8() + "\""));
    EXPECT_FALSE(metaBytes.contains("file:"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"("generatedAt": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")"))
                    .match(QString::fromUtf8(metaBytes))
                    .hasMatch());

    const QByteArray fullBytes = readAll(base + ".full_subtitle.json");
    EXPECT_EQ(QJsonDocument::fromJson(fullBytes).object().keys(),
              (QStringList{"generatedAt", "mediaTitle", "mediaURL", "subtitles", "version"}));
    EXPECT_TRUE(fullBytes.contains(R"("text": "\/two\/")"));
    const auto decodedFull = FullSubtitleJSONArtifact::fromJson(QJsonDocument::fromJson(fullBytes).object());
    ASSERT_TRUE(decodedFull);
    EXPECT_EQ(*decodedFull, full);
    const auto decodedMeta = TranscriptionMetaJSONArtifact::fromJson(QJsonDocument::fromJson(metaBytes).object());
    ASSERT_TRUE(decodedMeta);
    // Written last, it records the other two as they are on disk.
    EXPECT_EQ(decodedMeta->outputs, (QList<RecordedOutput>{*RecordedOutput::of(base + ".full_subtitle.json"),
                                                           *RecordedOutput::of(base + ".srt")}));
    // The outputs are in the written file but not in the caller's meta, so they are cleared before
    // the rest is compared.
    TranscriptionMetaJSONArtifact withoutOutputs = *decodedMeta;
    withoutOutputs.outputs.clear();
    EXPECT_EQ(withoutOutputs, meta);
}

TEST_F(TranscriptionArtifactsTest, ItemsThatCannotBecomeCuesAreLeftOutOfTheSubRipOnly)
{
    const QUrl mediaURL = QUrl::fromLocalFile(media(QStringLiteral("talk")));  // no extension
    // 5.0001 and 5.0004 both print as 5.000: start and end alike.
    const QList<SubtitleCue> cues{cue(1, 2, QStringLiteral("kept")), cue(5.0001, 5.0004, QStringLiteral("too short")),
                                  cue(6, 7, QStringLiteral("   ")), cue(8, 9, QStringLiteral("also kept"))};
    const FullSubtitleJSONArtifact full(QStringLiteral("talk"), mediaURL, cues);
    // makeCues refuses the whole list when an item cannot become a cue, whereas the writer below
    // skips such items and counts them.
    EXPECT_THROW(full.makeCues(), TranscriptionError);

    int skipped = 0;
    const QList<QUrl> files = writeTranscriptionArtifacts(mediaURL, TranscriptionMetaJSONArtifact{}, full, &skipped);
    EXPECT_EQ(skipped, 2);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[2].toLocalFile(), media(QStringLiteral("talk.srt")));
    // SubRip numbers follow the cues that were kept: the fourth item gets number 2, leaving no gap
    // for the two that were skipped.
    EXPECT_EQ(QString::fromUtf8(readAll(media(QStringLiteral("talk.srt")))),
              QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nkept\n\n2\n00:00:08,000 --> 00:00:09,000\nalso kept"));
    EXPECT_EQ(QJsonDocument::fromJson(readAll(media(QStringLiteral("talk.full_subtitle.json")))).object()["subtitles"].toArray().size(), 4);
}

TEST_F(TranscriptionArtifactsTest, WebMediaWritesNothingAndFailuresAreThrown)
{
    const QUrl web(QStringLiteral("https://example.com/video.mp4"));
    EXPECT_TRUE(writeTranscriptionArtifacts(web, {}, FullSubtitleJSONArtifact(QStringLiteral("t"), web, {})).isEmpty());
    // The returned list alone would not show a stray file, so the folder itself must still be
    // empty.
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty());

    const QUrl missingFolder = QUrl::fromLocalFile(media(QStringLiteral("nowhere/talk.mp4")));
    EXPECT_THROW(writeTranscriptionArtifacts(missingFolder, {}, {}), DescribedError);
    // An empty list makes an empty SubRip file.
    const QUrl mediaURL = QUrl::fromLocalFile(media(QStringLiteral(".talk")));
    writeTranscriptionArtifacts(mediaURL, {}, {});
    // Existence is checked first because readAll gives empty bytes for a missing file too. The
    // name also shows that a leading dot is not taken as the start of an extension: .talk becomes
    // .talk.srt.
    EXPECT_TRUE(QFile::exists(media(QStringLiteral(".talk.srt"))));
    EXPECT_EQ(readAll(media(QStringLiteral(".talk.srt"))), QByteArray());
}

}  // namespace
