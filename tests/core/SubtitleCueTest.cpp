/*
 * Checks the JSON form of a subtitle cue, alone and in lists. Cues are written, compared key by
 * key and read back, then damaged one key at a time to show which input is refused. Reading gives
 * an empty optional on failure, for a single cue as for a list.
 */
#include "core/SubtitleCue.h"

#include <gtest/gtest.h>

namespace {

// A fixed id, given in lower case with braces, lets the test show that JSON holds it in upper case
// without them.
const QUuid cueId = QUuid::fromString(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));

TEST(SubtitleCueTest, JsonFormWritesSpeakerOnlyWhenPresent)
{
    SubtitleCue cue{cueId, 1.5, 3.25, "Hello\nthere", std::nullopt};
    QJsonObject object = cue.toJson();
    EXPECT_EQ(object.value("id").toString(), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    EXPECT_EQ(object.value("startTime").toDouble(), 1.5);
    EXPECT_EQ(object.value("endTime").toDouble(), 3.25);
    EXPECT_EQ(object.value("text").toString(), QStringLiteral("Hello\nthere"));
    EXPECT_FALSE(object.contains("speaker"));
    EXPECT_EQ(SubtitleCue::fromJson(object), cue);

    cue.speaker = "A";
    EXPECT_EQ(cue.toJson().value("speaker").toString(), QStringLiteral("A"));
    EXPECT_EQ(SubtitleCue::fromJson(cue.toJson()), cue);
}

// A null speaker counts as absent and unknown keys are ignored, but a speaker of the wrong type
// makes the whole cue fail.
TEST(SubtitleCueTest, ReadingRequiresEveryKeyButSpeaker)
{
    const QJsonObject valid = SubtitleCue{cueId, 0, 1, "x", std::nullopt}.toJson();
    QJsonObject nullSpeaker = valid;
    nullSpeaker.insert("speaker", QJsonValue::Null);
    nullSpeaker.insert("unknown", 5);
    const auto read = SubtitleCue::fromJson(nullSpeaker);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->speaker);

    for (const char* key : {"id", "startTime", "endTime", "text"}) {
        QJsonObject missing = valid;
        missing.remove(key);
        EXPECT_FALSE(SubtitleCue::fromJson(missing)) << key;
    }
    QJsonObject numericSpeaker = valid;
    numericSpeaker.insert("speaker", 3);
    EXPECT_FALSE(SubtitleCue::fromJson(numericSpeaker));
}

TEST(SubtitleCueTest, ListsCompareByIdAndFailAsAWhole)
{
    const QList<SubtitleCue> cues{{QUuid::createUuid(), 0, 1, "a", std::nullopt},
                                  {QUuid::createUuid(), 1, 2, "b", "S"}};
    EXPECT_EQ(SubtitleCue::listFromJson(SubtitleCue::listToJson(cues)), cues);
    QList<SubtitleCue> otherIds = cues;
    // Iterating the non-const copy detaches it, so cues keeps its own ids and the lists differ in
    // nothing else.
    for (auto& cue : otherIds)
        cue.id = QUuid::createUuid();
    EXPECT_NE(otherIds, cues);
    QJsonArray array = SubtitleCue::listToJson(cues);
    // One entry without id and times makes the read fail, instead of returning the two good cues.
    array.append(QJsonObject{{"text", "no times"}});
    EXPECT_FALSE(SubtitleCue::listFromJson(array));
}

}  // namespace
