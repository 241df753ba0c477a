#include "ai/GeminiAPIClient.h"

#include "ai/JSONReadError.h"
#include "ai/NetworkTransferError.h"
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

const QString kKey = u"AIza-gemini-secret-41"_s;

class GeminiAPIClientTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        ASSERT_TRUE(m_standIn.start());
    }

    GeminiAPIClient client() const { return GeminiAPIClient(m_standIn.baseURL()); }

    QList<AIModelOption> listModels(const QString& key = kKey)
    {
        return awaitBlocking(client().listModels(key, 10));
    }
    QString generate(const QString& model = u"gemini-2.5-flash"_s, QList<QJsonObject> extra = {},
                     std::optional<QJsonObject> schema = std::nullopt)
    {
        return awaitBlocking(client().generateContent(kKey, model, u"Say hi"_s, extra, schema, 10));
    }
    void enqueue(Operation operation, int status, const QByteArray& body)
    {
        VendorStandIn::Response response = VendorStandIn::Response::text(body, "application/json");
        response.status = status;
        m_standIn.enqueue(operation, response);
    }

    VendorStandIn m_standIn{VendorStandIn::Vendor::gemini, kKey};
};

QJsonObject model(const QJsonObject& fields, bool generates = true)
{
    QJsonObject entry = fields;
    if (generates)
        entry.insert("supportedGenerationMethods", QJsonArray{"countTokens", "generateContent"});
    return entry;
}

TEST_F(GeminiAPIClientTest, ModelListKeepsGeneratingModelsWithAnIDSortedByName)
{
    const QJsonArray models{
        model({{"name", "models/gemini-2.5-pro"}, {"displayName", "Gemini 2.5 Pro"}}),
        model({{"name", "models/embedding-001"}, {"displayName", "Embedding"}}, false),
        model({{"name", "models/no-methods"}, {"displayName", "No methods"},
               {"supportedGenerationMethods", "generateContent"}}, false),
        model({{"name", "models/mixed"}, {"displayName", "Mixed list"},
               {"supportedGenerationMethods", QJsonArray{"generateContent", 3}}}, false),
        model({{"name", "models/tuned-a"}, {"baseModelId", ""}, {"displayName", "Empty base id"}}),
        model({{"name", "models/tuned-n"}, {"baseModelId", QJsonValue::Null}, {"displayName", "Null base id"}}),
        model({{"name", "models/tunedModels/models-v2"}, {"displayName", "Inner models/ kept"}}),
        model({{"name", "learnlm-models/x"}, {"displayName", "No prefix"}}),
        model({{"name", "models/tuned-b"}, {"baseModelId", "gemini-base"}, {"displayName", "based on"}}),
        model({{"name", "models/unnamed"}}),
        model({{"displayName", "No id at all"}}),
        model({{"name", "models/"}, {"displayName", "Only the prefix"}}),
        model({{"name", "models/zeta"}, {"displayName", "zeta"}}),
        model({{"name", "models/alpha-upper"}, {"displayName", "ALPHA"}}),
        model({{"name", "models/alpha-lower"}, {"displayName", "alpha"}}),
    };
    m_standIn.enqueueJSON(Operation::listModels, {{"models", models}});
    const QList<AIModelOption> expected{
        {u"alpha-upper"_s, u"ALPHA"_s},  // equal names keep the reply's order
        {u"alpha-lower"_s, u"alpha"_s},
        {u"gemini-base"_s, u"based on"_s},
        {u"tuned-a"_s, u"Empty base id"_s},  // an empty base id falls back to the name
        {u"gemini-2.5-pro"_s, u"Gemini 2.5 Pro"_s},
        {u"tunedModels/models-v2"_s, u"Inner models/ kept"_s},  // only the leading prefix goes
        {u"learnlm-models/x"_s, u"No prefix"_s},
        {u"tuned-n"_s, u"Null base id"_s},
        {u"unnamed"_s, u"unnamed"_s},
        {u"zeta"_s, u"zeta"_s},
    };
    EXPECT_EQ(listModels(), expected);

    const auto requests = m_standIn.requests(Operation::listModels);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, "/v1beta/models") << "no query: the key travels in its header";
    EXPECT_EQ(requests[0].header("x-goog-api-key"), kKey.toUtf8());
}

TEST_F(GeminiAPIClientTest, ModelListFailures)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        Kind kind;
        QString text;
    };
    const Case cases[] = {
        {"empty list", 200, R"({"models": []})", Kind::parseError, u"Gemini에서 사용 가능한 모델을 찾지 못했습니다"_s},
        {"nothing usable", 200, R"({"models": [{"name": "models/x"}]})", Kind::parseError,
         u"Gemini에서 사용 가능한 모델을 찾지 못했습니다"_s},
        {"no models key", 200, R"({"other": []})", Kind::parseError, u"Gemini 모델 목록을 파싱할 수 없습니다"_s},
        {"models not objects", 200, R"({"models": ["gemini"]})", Kind::parseError,
         u"Gemini 모델 목록을 파싱할 수 없습니다"_s},
        {"top level array", 200, R"([{"models": []}])", Kind::parseError, u"Gemini 모델 목록을 파싱할 수 없습니다"_s},
        {"refused", 403, R"({"error": "denied"})", Kind::apiError, u"Gemini API 오류 (403): {\"error\": \"denied\"}"_s},
    };
    for (const Case& c : cases) {
        enqueue(Operation::listModels, c.status, c.body);
        const auto error = errorOf<TranscriptionError>([&] { listModels(); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), c.kind) << c.name;
        EXPECT_EQ(error->payload(), c.text) << c.name;
    }

    enqueue(Operation::listModels, 200, "<html>");
    EXPECT_TRUE(errorOf<JSONReadError>([&] { listModels(); })) << "a body that is not JSON: the reader's error";
}

TEST_F(GeminiAPIClientTest, ContentRequestCarriesThePromptPartsAndSettings)
{
    const QJsonObject extra{{"inline_data", QJsonObject{{"mime_type", "audio/wav"}, {"data", "AAAA"}}}};
    const QJsonObject schema{{"type", "OBJECT"}};
    m_standIn.enqueueReplyText(Operation::generateContent, u"one"_s);
    EXPECT_EQ(generate(u"gemini-2.5-flash"_s, {extra}, schema), u"one"_s);
    m_standIn.enqueueReplyText(Operation::generateContent, u"two"_s);
    EXPECT_EQ(generate(), u"two"_s);

    const auto requests = m_standIn.requests(Operation::generateContent);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, "/v1beta/models/gemini-2.5-flash:generateContent");
    EXPECT_EQ(requests[0].header("x-goog-api-key"), kKey.toUtf8());
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    const QJsonObject withSchema{
        {"contents", QJsonArray{QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", "Say hi"}}, extra}}}}},
        {"generationConfig", QJsonObject{{"temperature", 0.1},
                                         {"maxOutputTokens", 65536},
                                         {"responseMimeType", "application/json"},
                                         {"responseSchema", schema}}}};
    EXPECT_EQ(jsonBody(requests[0].body), withSchema);
    const QJsonObject plain = jsonBody(requests[1].body);
    EXPECT_FALSE(plain["generationConfig"].toObject().contains("responseSchema"));
    EXPECT_EQ(plain["generationConfig"]["responseMimeType"].toString(), u"application/json"_s);
    EXPECT_EQ(plain["contents"][0]["parts"].toArray().size(), 1);
}

TEST_F(GeminiAPIClientTest, TheModelIDIsOneEncodedPathSegment)
{
    generate(u"a/b?key=x#c d"_s);
    const auto requests = m_standIn.requests(Operation::generateContent);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, "/v1beta/models/a%2Fb%3Fkey%3Dx%23c%20d:generateContent");
}

TEST_F(GeminiAPIClientTest, ContentReplyCases)
{
    auto candidate = [](const QJsonObject& fields) { return QJsonObject{{"candidates", QJsonArray{fields}}}; };
    auto parts = [](const QJsonArray& list) { return QJsonObject{{"parts", list}, {"role", "model"}}; };
    auto json = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };

    // A body longer than 500 bytes whose 500th byte ends inside a three-byte character.
    QByteArray cutInside = R"({"candidates": [], "note": ")";
    while (cutInside.size() < 499)
        cutInside.append('x');
    cutInside.append("가나다\"}");  // bytes 499..507 hold the characters
    QByteArray longASCII = R"({"candidates": [], "note": ")" + QByteArray(600, 'y') + "\"}";

    struct Case {
        const char* name;
        int status;
        QByteArray body;
        std::optional<Kind> kind;  // none: the text is returned
        QString text;
    };
    const Case cases[] = {
        {"first part only, not trimmed", 200,
         json(candidate({{"finishReason", "STOP"},
                         {"content", parts({QJsonObject{{"text", " hi\n"}}, QJsonObject{{"text", "later"}}})}})),
         std::nullopt, u" hi\n"_s},
        {"empty text", 200, json(candidate({{"content", parts({QJsonObject{{"text", ""}}})}})), std::nullopt, u""_s},
        {"block wins over a usable candidate", 200,
         json({{"promptFeedback", QJsonObject{{"blockReason", "OTHER"}}},
               {"candidates", QJsonArray{QJsonObject{{"content", parts({QJsonObject{{"text", "x"}}})}}}}}),
         Kind::apiError, u"Gemini가 요청을 차단했습니다: OTHER"_s},
        {"empty candidates", 200, R"({"candidates": []})", Kind::parseError,
         u"Gemini 응답에 candidates가 없습니다: {\"candidates\": []}"_s},
        {"candidates not objects", 200, R"({"candidates": [1]})", Kind::parseError,
         u"Gemini 응답에 candidates가 없습니다: {\"candidates\": [1]}"_s},
        {"long body: 500 bytes", 200, longASCII, Kind::parseError,
         u"Gemini 응답에 candidates가 없습니다: "_s + QString::fromLatin1(longASCII.left(500))},
        {"cut inside a character", 200, cutInside, Kind::parseError, u"Gemini 응답에 candidates가 없습니다: 응답 없음"_s},
        {"token limit even with text", 200,
         json(candidate({{"finishReason", "MAX_TOKENS"}, {"content", parts({QJsonObject{{"text", "partial"}}})}})),
         Kind::apiError, u"Gemini 응답이 토큰 제한으로 잘렸습니다. 청크 길이를 줄여보세요."_s},
        {"safety with its summary", 200,
         json(candidate({{"finishReason", "SAFETY"},
                         {"safetyRatings", QJsonArray{QJsonObject{{"category", "HARM_A"}, {"probability", "HIGH"}},
                                                      QJsonObject{{"category", "HARM_B"}, {"probability", "LOW"}},
                                                      QJsonObject{{"category", "HARM_C"}, {"probability", "NEGLIGIBLE"}},
                                                      QJsonObject{{"category", "HARM_D"}, {"probability", 3}},
                                                      QJsonObject{{"category", "HARM_E"}, {"probability", "MEDIUM"}}}}})),
         Kind::apiError, u"Gemini 안전 필터에 의해 차단되었습니다: HARM_A: HIGH, HARM_E: MEDIUM"_s},
        {"safety without ratings", 200, json(candidate({{"finishReason", "SAFETY"}})), Kind::apiError,
         u"Gemini 안전 필터에 의해 차단되었습니다: 알 수 없음"_s},
        {"safety with only low ratings", 200,
         json(candidate({{"finishReason", "SAFETY"},
                         {"safetyRatings", QJsonArray{QJsonObject{{"category", "HARM_B"}, {"probability", "LOW"}}}}})),
         Kind::apiError, u"Gemini 안전 필터에 의해 차단되었습니다: "_s},
        {"recitation", 200, json(candidate({{"finishReason", "RECITATION"}})), Kind::apiError,
         u"Gemini가 저작권 관련 제한으로 응답을 거부했습니다."_s},
        {"no finish reason, no text", 200, json(candidate({{"index", 0}})), Kind::parseError,
         u"Gemini 응답에서 텍스트를 추출할 수 없습니다 (finishReason: )"_s},
        {"no parts", 200, json(candidate({{"finishReason", "STOP"}, {"content", parts({})}})), Kind::parseError,
         u"Gemini 응답에서 텍스트를 추출할 수 없습니다 (finishReason: STOP)"_s},
        {"text not a string", 200,
         json(candidate({{"finishReason", "OTHER"}, {"content", parts({QJsonObject{{"text", 5}}})}})), Kind::parseError,
         u"Gemini 응답에서 텍스트를 추출할 수 없습니다 (finishReason: OTHER)"_s},
        {"top level array", 200, "[]", Kind::parseError, u"Gemini 응답 JSON을 파싱할 수 없습니다"_s},
        {"201 is no success", 201, json(candidate({{"content", parts({QJsonObject{{"text", "x"}}})}})),
         Kind::apiError, u"Gemini API 오류 (201): "_s + QString::fromUtf8(json(candidate({{"content", parts({QJsonObject{{"text", "x"}}})}})))},
        {"204 is no success", 204, "", Kind::apiError, u"Gemini API 오류 (204): "_s},
        {"429 with its body", 429, R"({"error":{"code":429}})", Kind::apiError,
         u"Gemini API 오류 (429): {\"error\":{\"code\":429}}"_s},
    };
    for (const Case& c : cases) {
        enqueue(Operation::generateContent, c.status, c.body);
        if (!c.kind) {
            EXPECT_EQ(generate(), c.text) << c.name;
            continue;
        }
        const auto error = errorOf<TranscriptionError>([&] { generate(); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), *c.kind) << c.name;
        EXPECT_EQ(error->payload(), c.text) << c.name;
    }
}

TEST_F(GeminiAPIClientTest, AURLThatCannotBeFormedSendsNothing)
{
    const GeminiAPIClient broken(u"http://exa mple.invalid"_s);
    const auto error = errorOf<TranscriptionError>([&] { awaitBlocking(broken.listModels(kKey, 5)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TranscriptionError::invalidConfiguration(u"잘못된 Gemini API URL"_s));
    const auto content = errorOf<TranscriptionError>(
        [&] { awaitBlocking(broken.generateContent(kKey, u"m"_s, u"p"_s, {}, std::nullopt, 5)); });
    ASSERT_TRUE(content);
    EXPECT_EQ(content->kind(), Kind::invalidConfiguration);
}

TEST_F(GeminiAPIClientTest, NoKeyInAFailingCallsErrorText)
{
    // The vendor refuses a wrong key; an echoing body and a lost connection do not leak it either.
    const auto refused = errorOf<TranscriptionError>([&] { listModels(kKey + u"-wrong"_s); });
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->payload().startsWith(u"Gemini API 오류 (400): "_s));

    enqueue(Operation::generateContent, 400, "bad key " + kKey.toUtf8());
    const auto echoed = errorOf<TranscriptionError>([&] { generate(); });
    ASSERT_TRUE(echoed);
    EXPECT_FALSE(echoed->localizedDescription().contains(kKey));

    VendorStandIn::Response cut = VendorStandIn::Response::text(QByteArray(2000, 'x'));
    cut.dropAfterBytes = 10;
    m_standIn.enqueue(Operation::generateContent, cut);
    const auto lost = errorOf<NetworkTransferError>([&] { generate(); });
    ASSERT_TRUE(lost);
    EXPECT_FALSE(lost->localizedDescription().contains(kKey));
    for (const auto& request : m_standIn.server().requests())
        EXPECT_FALSE(request.path.contains(kKey.toUtf8()));
}

}  // namespace
