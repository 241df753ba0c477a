/*
 * Follows one reply item through decoding, turning into a cue, and encoding back to JSON. Decoding
 * takes either the short keys of a reply (s, e, t, p) or the long stored ones, while encoding
 * writes the long ones. A wrong shape makes fromJson return nullopt, but wrong values are found
 * later, when makeCue throws, so an item can decode well and still give no cue.
 */
#include "jobcontracts/TranscriptionResponseItem.h"

#include "core/TranscriptionError.h"
#include "jobcontracts/TranscriptionResponseEnvelope.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Item = TranscriptionResponseItem;

namespace {

TEST(TranscriptionResponseItem, DecodingReplyAndStoredKeys)
{
    struct Case {
        const char* json;
        std::optional<Item> expected;
    };
    // The two key sets do not mix: "s" with "end" matches neither. An empty "speaker" still wins
    // over "specker", because the key is there. A number in place of a text refuses the whole
    // item, while an unknown key such as "extra" is ignored.
    const Case cases[] = {
        {R"({"s":"1","e":"2","t":"a","p":"P"})", Item{u"1"_s, u"2"_s, u"a"_s, u"P"_s}},
        {R"({"s":"1","e":"2","t":"a"})", Item{u"1"_s, u"2"_s, u"a"_s, std::nullopt}},
        {R"({"s":"1","e":"2","t":"a","p":null,"speaker":"ignored"})", Item{u"1"_s, u"2"_s, u"a"_s, std::nullopt}},
        {R"({"s":"1","end":"2","t":"a"})", std::nullopt},
        {R"({"s":1,"e":"2","t":"a"})", std::nullopt},
        {R"({"start":"1","end":"2","text":"a","speaker":"S"})", Item{u"1"_s, u"2"_s, u"a"_s, u"S"_s}},
        {R"({"start":"1","end":"2","text":"a","specker":"K"})", Item{u"1"_s, u"2"_s, u"a"_s, u"K"_s}},
        {R"({"start":"1","end":"2","text":"a","speaker":"S","specker":"K"})", Item{u"1"_s, u"2"_s, u"a"_s, u"S"_s}},
        {R"({"start":"1","end":"2","text":"a","speaker":"","specker":"K"})", Item{u"1"_s, u"2"_s, u"a"_s, u""_s}},
        {R"({"start":"1","end":"2","text":"a","speaker":7})", std::nullopt},
        {R"({"start":"1","end":"2"})", std::nullopt},
        {R"({"start":"1","end":"2","text":"a","extra":5})", Item{u"1"_s, u"2"_s, u"a"_s, std::nullopt}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Item::fromJson(QJsonDocument::fromJson(c.json).object()), c.expected) << c.json;
    EXPECT_EQ(Item::fromJson(QJsonValue(u"text"_s)), std::nullopt);
}

TEST(TranscriptionResponseItem, EncodingAlwaysUsesTheStoredKeys)
{
    const SubtitleCue cue{QUuid::createUuid(), 62.5, 3930.0004, u"말"_s, std::nullopt};
    const Item item = Item::fromCue(cue);
    // Times are rounded to three decimals, so 3930.0004 becomes "3930.000". A cue without a
    // speaker gives an empty string, not null, and the key is still written.
    EXPECT_EQ(item, (Item{u"62.500"_s, u"3930.000"_s, u"말"_s, u""_s}));
    EXPECT_EQ(item.toJson(), QJsonDocument::fromJson(R"({"start":"62.500","end":"3930.000","text":"말","speaker":""})").object());

    const TranscriptionResponseEnvelope envelope{{item}};
    const QByteArray pretty = envelope.toPrettyJson();
    EXPECT_EQ(TranscriptionResponseEnvelope::fromJson(QJsonDocument::fromJson(pretty).object()), envelope);
    // Comparing objects says nothing about the order of keys in the text, so the positions in the
    // bytes are compared.
    EXPECT_LT(pretty.indexOf("\"end\""), pretty.indexOf("\"speaker\"")) << "sorted keys";
    EXPECT_TRUE(pretty.contains('\n'));
    EXPECT_EQ(TranscriptionResponseEnvelope::fromJson(QJsonDocument::fromJson(R"({"other":[]})").object()), std::nullopt);
}

TEST(TranscriptionResponseItem, MakingACueValidatesInOrder)
{
    struct Case {
        Item item;
        std::optional<QString> error;
    };
    const QString badTime = u"전사 JSON 응답의 시간 형식이 올바르지 않습니다"_s;
    const QString blankText = u"전사 JSON 응답에 빈 text가 포함되어 있습니다"_s;
    const Case cases[] = {
        {Item{u"1"_s, u"2"_s, u" a "_s, u" S "_s}, std::nullopt},
        {Item{u"2"_s, u"2"_s, u"a"_s, {}}, badTime},
        {Item{u"3"_s, u"2"_s, u"a"_s, {}}, badTime},
        {Item{u"x"_s, u"2"_s, u""_s, {}}, badTime},  // times are checked before the text
        {Item{u"0"_s, u"inf"_s, u"a"_s, {}}, badTime},
        {Item{u"1"_s, u"2"_s, u" \n"_s, {}}, blankText},
    };
    for (const Case& c : cases) {
        try {
            const SubtitleCue cue = c.item.makeCue();
            // Reached when makeCue returned, so a case that expects an error fails here. One case
            // is valid, which is why the trimmed "a" and "S" below can be fixed values.
            EXPECT_FALSE(c.error) << c.item.start.toStdString();
            EXPECT_EQ(cue.text, u"a"_s);
            EXPECT_EQ(cue.speaker, u"S"_s);
            EXPECT_FALSE(cue.id.isNull());
        } catch (const TranscriptionError& error) {
            // Wrapping the payload in an optional makes an unexpected throw fail too: the valid
            // case holds nullopt, which equals no message.
            EXPECT_EQ(std::optional<QString>(error.payload()), c.error);
            EXPECT_EQ(error.kind(), TranscriptionError::Kind::parseError);
        }
    }
}

}  // namespace
