/*
 * Pins down how a model's JSON answer becomes a list of index and text pairs, and how bad input is
 * reported. Well-formed input is compared as a whole envelope, while malformed input runs through
 * a table that expects an error kind and the path of the place at fault. Removing code fences is
 * checked apart from decoding, since it is a separate static step on text.
 */
#include "ai/SubtitleTranslationResponseEnvelope.h"

#include "ai/JSONDecodingError.h"
#include "ai/JSONReadError.h"
#include "AITestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Envelope = SubtitleTranslationResponseEnvelope;
using Kind = JSONDecodingError::Kind;

namespace {

TEST(SubtitleTranslationResponseEnvelope, DecodesOnlyTheEnvelope)
{
    // Unknown keys, here note and extra, are ignored both in an item and at the top level.
    EXPECT_EQ(Envelope::decode(R"({"items": [{"index": 2, "translated_text": "b", "note": 1}], "extra": true})"),
              (Envelope{{{2, u"b"_s}}}));
    EXPECT_EQ(Envelope::decode(R"({"items": [{"index": 1.0, "translated_text": ""}]})"), (Envelope{{{1, u""_s}}}))
        << "a whole number written with a fraction is still an integer";
    EXPECT_EQ(Envelope::decode(R"({"items": []})"), Envelope{});

    // The path depends on the kind: a missing or null field reports its container, a wrong type
    // reports the value itself. A missing index in the second item gives items[1], while a text
    // index in the first gives items[0].index.
    struct Case {
        const char* name;
        QByteArray json;
        Kind kind;
        QString path;
    };
    const Case cases[] = {
        {"no items", R"({"item": []})", Kind::keyNotFound, u""_s},
        {"null items", R"({"items": null})", Kind::valueNotFound, u""_s},
        {"items not a list", R"({"items": {}})", Kind::typeMismatch, u"items"_s},
        {"top level list", R"([{"index": 0, "translated_text": "a"}])", Kind::typeMismatch, u""_s},
        {"item not an object", R"({"items": ["a"]})", Kind::typeMismatch, u"items[0]"_s},
        {"no index", R"({"items": [{"index": 0, "translated_text": "a"}, {"translated_text": "b"}]})", Kind::keyNotFound,
         u"items[1]"_s},
        {"index as text", R"({"items": [{"index": "0", "translated_text": "a"}]})", Kind::typeMismatch, u"items[0].index"_s},
        {"fractional index", R"({"items": [{"index": 0.5, "translated_text": "a"}]})", Kind::typeMismatch,
         u"items[0].index"_s},
        {"null text", R"({"items": [{"index": 0, "translated_text": null}]})", Kind::valueNotFound, u"items[0]"_s},
        {"text as number", R"({"items": [{"index": 0, "translated_text": 5}]})", Kind::typeMismatch,
         u"items[0].translated_text"_s},
    };
    for (const Case& c : cases) {
        const auto error = errorOf<JSONDecodingError>([&] { Envelope::decode(c.json); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), c.kind) << c.name;
        EXPECT_EQ(error->path(), c.path) << c.name;
        EXPECT_FALSE(error->localizedDescription().isEmpty());
    }
    // Text after the closing brace makes the input invalid JSON, so it surfaces as a read error
    // and not as a decoding error.
    EXPECT_TRUE(errorOf<JSONReadError>([] { Envelope::decode("{\"items\": [] } trailing"); }));
}

TEST(SubtitleTranslationResponseEnvelope, CodeFences)
{
    // Fences go wherever they stand, even inside a JSON string, and the line breaks left at both
    // ends are trimmed.
    EXPECT_EQ(Envelope::withoutCodeFences(u"\n```json\n{\"a\": \"x```y\"}\n```\n"_s), u"{\"a\": \"xy\"}"_s);
    EXPECT_EQ(Envelope::withoutCodeFences(u"```JSON {}```"_s), u"JSON {}"_s) << "only the lower-case word goes";
    EXPECT_EQ(Envelope::withoutCodeFences(u"``json``"_s), u"``json``"_s);
}

}  // namespace
