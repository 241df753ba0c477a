/*
 * Checks two helpers of the transcription engine: estimating a chunk's length from its file size,
 * and writing cues back as the normalized JSON reply.
 */
#include "ai/TranscriptionEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(TranscriptionEngine, ChunkLengthEstimateFromTheWavSize)
{
    struct Case {
        qint64 bytes;
        qint64 seconds;
    };
    // Seconds are (bytes - 44) / 32000, rounded half up, and sizes below 44 give 0 and not a
    // negative length. For 48043 that is 47999 / 32000, just under 1.5, so 1; one byte more gives
    // 2.
    const Case cases[] = {
        {0, 0},        {43, 0},       {44, 0},
        {16043, 0},    {16044, 1},  // exactly half a second rounds up
        {32044, 1},    {48043, 1},    {48044, 2},
        {44 + 183 * 32000, 183},      {44 + 600 * 32000 + 15999, 600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(estimatedChunkSeconds(c.bytes), c.seconds) << c.bytes;
}

TEST(TranscriptionEngine, NormalizedReplyOfTheCues)
{
    const QList<SubtitleCue> cues{{QUuid::createUuid(), 1.5, 2.25, QStringLiteral("둘"), QStringLiteral("B")},
                                  {QUuid::createUuid(), 0, 1, QStringLiteral("one"), std::nullopt}};
    const QString text = normalizedTranscriptionReply(cues);
    const QJsonArray items = QJsonDocument::fromJson(text.toUtf8()).object().value("subtitles").toArray();
    ASSERT_EQ(items.size(), 2);
    // Comparing the whole object also proves that the cue's id stays out of the reply and that
    // times are strings with three decimals.
    EXPECT_EQ(items[0].toObject(), (QJsonObject{{"start", "1.500"}, {"end", "2.250"}, {"text", "둘"}, {"speaker", "B"}}));
    EXPECT_EQ(items[1].toObject().value("speaker").toString(), QString()) << "cue order kept; no speaker is \"\"";
    EXPECT_TRUE(text.contains('\n'));
}

}  // namespace
