#include "ai/AnthropicAPIClient.h"

#include "ai/JSONReadError.h"
#include "AITestSupport.h"
#include "core/TranscriptionError.h"
#include "support/AwaitBlocking.h"
#include "support/TempPreferences.h"
#include "support/VendorStandIn.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Operation = VendorStandIn::Operation;
using Kind = TranscriptionError::Kind;

namespace {

const QString kKey = u"sk-ant-secret-17"_s;

class AnthropicAPIClientTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        ASSERT_TRUE(m_standIn.start());
    }

    AnthropicAPIClient client() const { return AnthropicAPIClient(u"2023-06-01"_s, m_standIn.baseURL()); }
    QList<AIModelOption> listModels(const QString& key = kKey) { return awaitBlocking(client().listModels(key, 10)); }
    QString message(const QString& system = u"sys"_s)
    {
        return awaitBlocking(client().createMessage(kKey, u"claude-sonnet-4-20250514"_s, system, u"hello"_s, 4096, 10));
    }
    void enqueue(Operation operation, int status, const QByteArray& body)
    {
        VendorStandIn::Response response = VendorStandIn::Response::text(body, "application/json");
        response.status = status;
        m_standIn.enqueue(operation, response);
    }

    VendorStandIn m_standIn{VendorStandIn::Vendor::anthropic, kKey};
};

TEST_F(AnthropicAPIClientTest, ModelListSortedByTheNameShown)
{
    const QJsonArray data{QJsonObject{{"id", "claude-opus-4-20250514"}, {"display_name", "Claude Opus 4"}},
                          QJsonObject{{"id", "claude-unnamed"}},
                          QJsonObject{{"id", "claude-blank"}, {"display_name", ""}},
                          QJsonObject{{"id", ""}, {"display_name", "No id"}},
                          QJsonObject{{"display_name", "Missing id"}},
                          QJsonObject{{"id", "claude-num"}, {"display_name", 4}},
                          QJsonObject{{"id", "claude-sonnet-4-20250514"}, {"display_name", "claude sonnet 4"}}};
    m_standIn.enqueueJSON(Operation::listModels, {{"data", data}});
    // An empty name sorts first; "claude " sorts before "claude-".
    const QList<AIModelOption> expected{{u"claude-blank"_s, u""_s},
                                        {u"claude-opus-4-20250514"_s, u"Claude Opus 4"_s},
                                        {u"claude-sonnet-4-20250514"_s, u"claude sonnet 4"_s},
                                        {u"claude-num"_s, u"claude-num"_s},
                                        {u"claude-unnamed"_s, u"claude-unnamed"_s}};
    EXPECT_EQ(listModels(), expected);
    const auto requests = m_standIn.requests(Operation::listModels);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("x-api-key"), kKey.toUtf8());
    EXPECT_EQ(requests[0].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(requests[0].path, "/v1/models");
}

TEST_F(AnthropicAPIClientTest, ModelListFailures)
{
    struct Case {
        const char* name;
        QByteArray body;
        QString text;
    };
    const Case cases[] = {
        {"empty list", R"({"data": []})", u"Anthropic에서 사용 가능한 모델을 찾지 못했습니다"_s},
        {"no usable id", R"({"data": [{"id": ""}, {"type": "model"}]})", u"Anthropic에서 사용 가능한 모델을 찾지 못했습니다"_s},
        {"no data", R"({"models": []})", u"Anthropic 모델 목록을 파싱할 수 없습니다"_s},
        {"data not objects", R"({"data": [null]})", u"Anthropic 모델 목록을 파싱할 수 없습니다"_s},
    };
    for (const Case& c : cases) {
        enqueue(Operation::listModels, 200, c.body);
        const auto error = errorOf<TranscriptionError>([&] { listModels(); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, TranscriptionError::parseError(c.text)) << c.name;
    }
    const auto refused = errorOf<TranscriptionError>([&] { listModels(u"sk-ant-wrong"_s); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, TranscriptionError::apiError(u"Anthropic API 오류 (401): "_s
                                                     + QString::fromUtf8(m_standIn.authErrorBody())));
    EXPECT_FALSE(refused->localizedDescription().contains(u"sk-ant-wrong"_s));

    enqueue(Operation::listModels, 200, "<!doctype html>");
    EXPECT_TRUE(errorOf<JSONReadError>([&] { listModels(); }));
}

TEST_F(AnthropicAPIClientTest, MessageRequestHeadersAndBody)
{
    message(u""_s);
    const auto requests = m_standIn.requests(Operation::messages);
    ASSERT_EQ(requests.size(), 1);
    const auto& request = requests[0];
    EXPECT_EQ(request.header("x-api-key"), kKey.toUtf8());
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    bool lowerCaseContentType = false;
    for (const auto& [name, value] : request.headers)
        lowerCaseContentType = lowerCaseContentType || (name == "content-type" && value == "application/json");
    EXPECT_TRUE(lowerCaseContentType) << "the content type is sent under its lower-case name";
    const QJsonObject expected{
        {"model", "claude-sonnet-4-20250514"},
        {"max_tokens", 4096},
        {"system", ""},
        {"messages", QJsonArray{QJsonObject{{"role", "user"},
                                            {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "hello"}}}}}}}};
    EXPECT_EQ(jsonBody(request.body), expected) << "an empty system text is still sent";
}

TEST_F(AnthropicAPIClientTest, MessageReplies)
{
    auto blocks = [](const QJsonArray& content) {
        return QJsonDocument(QJsonObject{{"content", content}, {"stop_reason", "max_tokens"}}).toJson();
    };
    auto text = [](const QString& t) { return QJsonObject{{"type", "text"}, {"text", t}}; };
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QString> result;
        QString error;
    };
    const QString empty = u"Anthropic 응답 텍스트가 비어 있습니다"_s;
    const QString shape = u"Anthropic 응답을 파싱할 수 없습니다"_s;
    const Case cases[] = {
        {"two blocks joined in order", blocks({text(u"one"_s), text(u"two"_s)}), u"one\ntwo"_s, {}},
        {"other blocks skipped",
         blocks({QJsonObject{{"type", "thinking"}, {"text", "hmm"}}, QJsonObject{{"text", "untyped"}},
                 text(u"kept"_s)}),
         u"kept"_s, {}},
        {"outer blank lines trimmed, inner kept", blocks({text(u"\n\n a\n\nb \n"_s)}), u"a\n\nb"_s, {}},
        {"an empty block still joins", blocks({text(u"x"_s), text(u""_s), text(u"y"_s)}), u"x\n\ny"_s, {}},
        {"only blank text", blocks({text(u"  \n"_s), text(u" "_s)}), std::nullopt, empty},
        {"no text block", blocks({QJsonObject{{"type", "tool_use"}}}), std::nullopt, empty},
        {"no content", R"({"type": "message"})", std::nullopt, shape},
        {"content not objects", R"({"content": ["text"]})", std::nullopt, shape},
        {"top level array", "[]", std::nullopt, shape},
    };
    for (const Case& c : cases) {
        enqueue(Operation::messages, 200, c.body);
        if (c.result) {
            EXPECT_EQ(message(), *c.result) << c.name;
            continue;
        }
        const auto error = errorOf<TranscriptionError>([&] { message(); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, TranscriptionError::parseError(c.error)) << c.name;
    }

    enqueue(Operation::messages, 529, R"({"type":"error","error":{"type":"overloaded_error"}})");
    const auto overloaded = errorOf<TranscriptionError>([&] { message(); });
    ASSERT_TRUE(overloaded);
    EXPECT_EQ(overloaded->payload(), u"Anthropic API 오류 (529): {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\"}}"_s);
}

TEST_F(AnthropicAPIClientTest, AURLThatCannotBeFormed)
{
    const AnthropicAPIClient broken(u"2023-06-01"_s, u"http://bad host"_s);
    const auto error = errorOf<TranscriptionError>([&] { awaitBlocking(broken.listModels(kKey, 5)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TranscriptionError::invalidConfiguration(u"잘못된 Anthropic API URL"_s));
}

}  // namespace
