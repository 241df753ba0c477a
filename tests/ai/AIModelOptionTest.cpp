#include "ai/AIModelOption.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(AIModelOption, JsonListRoundTripAndStrictDecoding)
{
    const QList<AIModelOption> options{{"gemini-2.5-pro", "Gemini 2.5 Pro"}, {"x", "한국어 이름"}};
    EXPECT_EQ(AIModelOption::listFromJson(AIModelOption::listToJson(options)), options);
    EXPECT_FALSE(AIModelOption::listToJson(options).contains('\n')) << "compact";

    struct Case {
        const char* json;
        std::optional<QList<AIModelOption>> expected;
    };
    const Case cases[] = {
        {R"([{"id":"a","displayName":"A","extra":1}])", QList<AIModelOption>{AIModelOption{"a", "A"}}},
        {R"([])", QList<AIModelOption>{}},
        {R"([{"id":"a","displayName":"A"},{"id":"b"}])", std::nullopt},  // one bad element fails all
        {R"([{"id":"a","displayName":2}])", std::nullopt},
        {R"({"id":"a","displayName":"A"})", std::nullopt},
        {R"(not json)", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AIModelOption::listFromJson(c.json), c.expected) << c.json;
}

TEST(AIModelOption, EqualityAndHashUseBothFields)
{
    const AIModelOption a{"id", "Name"};
    EXPECT_EQ(a, (AIModelOption{"id", "Name"}));
    EXPECT_NE(a, (AIModelOption{"id", "Other"}));
    QSet<AIModelOption> set{a, {"id", "Other"}, {"id", "Name"}};
    EXPECT_EQ(set.size(), 2);
}

}  // namespace
