/*
 * Checks what OpenAIAPIClient sends for the model list, chat and audio transcription, and how it
 * turns each reply into a result or an error. The fixture's helpers wrap a call in awaitBlocking,
 * so a test queues a reply, calls the helper and then reads the recorded requests back. A call
 * with nothing queued gets VendorStandIn's own answer, which the tests of the sent body rely on.
 * JSON of the wrong shape gives a TranscriptionError with fixed text, while a body that is not
 * JSON at all gives a JSONReadError. The strict schema conversion is tested as a plain function.
 */
#include "ai/OpenAIAPIClient.h"

#include "ai/FileReadError.h"
#include "ai/JSONReadError.h"
#include "AITestSupport.h"
#include "core/TranscriptionError.h"
#include "support/AwaitBlocking.h"
#include "support/TempPreferences.h"
#include "support/VendorStandIn.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Operation = VendorStandIn::Operation;
using Kind = TranscriptionError::Kind;

namespace {

const QString kKey = u"sk-openai-secret-58"_s;

class OpenAIAPIClientTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        ASSERT_TRUE(m_standIn.start());
    }

    OpenAIAPIClient client() const { return OpenAIAPIClient(m_standIn.baseURL()); }
    // The temporary client lives to the end of the full expression, so it outlasts the coroutine
    // that awaitBlocking runs. Storing the task first and awaiting it in a later statement would
    // lose that.
    QList<AIModelOption> listModels(const QString& key = kKey) { return awaitBlocking(client().listModels(key, 10)); }
    QString chat(std::optional<QString> name = std::nullopt, std::optional<QJsonObject> schema = std::nullopt)
    {
        return awaitBlocking(client().chatCompletion(kKey, u"gpt-4o-mini"_s, u"sys"_s, u"usr"_s, name, schema, 10));
    }
    OpenAIAPIClient::Transcription upload(std::optional<QString> prompt, const QString& file = u"clip.wav"_s)
    {
        return awaitBlocking(client().transcribeAudio(kKey, QUrl::fromLocalFile(tempPath(file)), u"ko"_s, prompt,
                                                      u"whisper-1"_s, 10));
    }
    void enqueue(Operation operation, int status, const QByteArray& body)
    {
        VendorStandIn::Response response = VendorStandIn::Response::text(body, "application/json");
        response.status = status;
        m_standIn.enqueue(operation, response);
    }

    // It is given the key it should expect: a call with another key is answered with 401 without
    // anything being queued.
    VendorStandIn m_standIn{VendorStandIn::Vendor::openAI, kKey};
};

TEST_F(OpenAIAPIClientTest, ModelListOffersEveryIDSortedByID)
{
    // Three entries have no usable id, an empty one, none at all and a number, and are left out
    // without failing the list. The other five stay, whatever the model is for. Sorting ignores
    // case: by character code GPT-4o would come before dall-e-3.
    const QJsonArray data{QJsonObject{{"id", "gpt-4o"}},       QJsonObject{{"id", ""}},
                          QJsonObject{{"object", "model"}},    QJsonObject{{"id", 7}},
                          QJsonObject{{"id", "Whisper-1"}},    QJsonObject{{"id", "dall-e-3"}},
                          QJsonObject{{"id", "whisper-1"}},    QJsonObject{{"id", "GPT-4o"}}};
    m_standIn.enqueueJSON(Operation::listModels, {{"data", data}});
    const QList<AIModelOption> expected{{u"dall-e-3"_s, u"dall-e-3"_s},
                                        {u"gpt-4o"_s, u"gpt-4o"_s},
                                        {u"GPT-4o"_s, u"GPT-4o"_s},  // ids equal but for case keep the reply's order
                                        {u"Whisper-1"_s, u"Whisper-1"_s},
                                        {u"whisper-1"_s, u"whisper-1"_s}};
    EXPECT_EQ(listModels(), expected);
    const auto requests = m_standIn.requests(Operation::listModels);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + kKey.toUtf8());
    EXPECT_EQ(requests[0].path, "/v1/models");
}

TEST_F(OpenAIAPIClientTest, ModelListFailures)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        Kind kind;
        QString text;
    };
    // Two messages tell two failures apart: a list that is well formed but yields no id, and a
    // reply whose data is missing or does not hold objects.
    const Case cases[] = {
        {"empty list", 200, R"({"data": []})", Kind::parseError, u"OpenAI에서 사용 가능한 모델을 찾지 못했습니다"_s},
        {"no ids", 200, R"({"data": [{"object": "model"}, {"id": ""}]})", Kind::parseError,
         u"OpenAI에서 사용 가능한 모델을 찾지 못했습니다"_s},
        {"no data", 200, R"({"object": "list"})", Kind::parseError, u"OpenAI 모델 목록을 파싱할 수 없습니다"_s},
        {"data not objects", 200, R"({"data": ["gpt-4o"]})", Kind::parseError, u"OpenAI 모델 목록을 파싱할 수 없습니다"_s},
    };
    for (const Case& c : cases) {
        enqueue(Operation::listModels, c.status, c.body);
        const auto error = errorOf<TranscriptionError>([&] { listModels(); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind(), c.kind) << c.name;
        EXPECT_EQ(error->payload(), c.text) << c.name;
    }

    // Nothing is queued here; the wrong key alone brings the 401, and the body of that reply is
    // carried into the error text unchanged.
    const auto refused = errorOf<TranscriptionError>([&] { listModels(u"sk-wrong"_s); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, TranscriptionError::apiError(u"OpenAI API 오류 (401): "_s
                                                     + QString::fromUtf8(m_standIn.authErrorBody())));

    // The parse fails before the shape is looked at, so the error is the JSON reader's and not one
    // of the texts above.
    enqueue(Operation::listModels, 200, "not json");
    EXPECT_TRUE(errorOf<JSONReadError>([&] { listModels(); }));
}

TEST_F(OpenAIAPIClientTest, ChatSendsTheSchemaOnlyWithItsName)
{
    const QJsonObject schema{{"type", "object"}};
    // A response_format needs both a name and a schema. The three calls give both, the name alone
    // and the schema alone; the last two must send the same body, without that field.
    chat(u"subtitle_translation_response"_s, schema);
    chat(u"named"_s, std::nullopt);
    chat(std::nullopt, schema);
    const auto requests = m_standIn.requests(Operation::chatCompletions);
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + kKey.toUtf8());
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    const QJsonObject messages{
        {"model", "gpt-4o-mini"},
        {"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", "sys"}},
                                QJsonObject{{"role", "user"}, {"content", "usr"}}}},
        {"temperature", 0.2}};
    // The schema arrives converted: the bare object type gains additionalProperties false. It has
    // no properties, so no required list is expected.
    QJsonObject strict = messages;
    strict.insert("response_format",
                  QJsonObject{{"type", "json_schema"},
                              {"json_schema", QJsonObject{{"name", "subtitle_translation_response"},
                                                          {"strict", true},
                                                          {"schema", QJsonObject{{"type", "object"},
                                                                                 {"additionalProperties", false}}}}}});
    EXPECT_EQ(jsonBody(requests[0].body), strict);
    EXPECT_EQ(jsonBody(requests[1].body), messages);
    EXPECT_EQ(jsonBody(requests[2].body), messages);
}

// Strict structured output refuses upper-case type names and objects that allow further keys.
TEST(OpenAIAPIClientStrictSchema, SchemasBecomeTheStrictForm)
{
    const QJsonObject gemini{
        {"type", "OBJECT"},
        {"properties",
         QJsonObject{{"items", QJsonObject{{"type", "ARRAY"},
                                           {"items", QJsonObject{{"type", "OBJECT"},
                                                                 {"properties", QJsonObject{{"index", QJsonObject{{"type", "INTEGER"}}},
                                                                                            {"note", QJsonObject{{"type", QJsonArray{"STRING", "NULL"}}}}}},
                                                                 {"required", QJsonArray{"index"}}}}}}}},
        {"required", QJsonArray{"items"}}};
    // Types are lowered at each depth, also inside a type array. The required list is rebuilt from
    // the property names, so index alone becomes index and note; that note may be missing a value
    // is then told by its null type. additionalProperties false goes on the objects, not on the
    // array.
    const QJsonObject strict{
        {"type", "object"},
        {"properties",
         QJsonObject{{"items", QJsonObject{{"type", "array"},
                                           {"items", QJsonObject{{"type", "object"},
                                                                 {"properties", QJsonObject{{"index", QJsonObject{{"type", "integer"}}},
                                                                                            {"note", QJsonObject{{"type", QJsonArray{"string", "null"}}}}}},
                                                                 {"required", QJsonArray{"index", "note"}},
                                                                 {"additionalProperties", false}}}}}}},
        {"required", QJsonArray{"items"}},
        {"additionalProperties", false}};
    EXPECT_EQ(OpenAIAPIClient::strictSchema(gemini), strict);
    EXPECT_EQ(OpenAIAPIClient::strictSchema(strict), strict) << "a strict schema stays as it is";
    // A property that is itself called "type" or "properties" is a name, not a keyword.
    const QJsonObject named{{"type", "OBJECT"}, {"properties", QJsonObject{{"type", QJsonObject{{"type", "STRING"}}}}}};
    EXPECT_EQ(OpenAIAPIClient::strictSchema(named),
              (QJsonObject{{"type", "object"},
                           {"properties", QJsonObject{{"type", QJsonObject{{"type", "string"}}}}},
                           {"required", QJsonArray{"type"}},
                           {"additionalProperties", false}}));
}

TEST_F(OpenAIAPIClientTest, ChatReplies)
{
    // Wraps any JSON value as the message of a single choice, so a string can be put where an
    // object belongs.
    auto choice = [](const QJsonValue& message) {
        return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}}).toJson();
    };
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<QString> text;  // none: the parse error
    };
    // Content is handed back as it came, with its outer space and line break. An empty string is a
    // valid answer, while null is a parse error.
    const Case cases[] = {
        {"content unchanged", choice(QJsonObject{{"content", " {\"items\": []}\n"}}), u" {\"items\": []}\n"_s},
        {"empty content", choice(QJsonObject{{"content", ""}}), u""_s},
        {"null content", choice(QJsonObject{{"content", QJsonValue::Null}}), std::nullopt},
        {"message not an object", choice(u"text"_s), std::nullopt},
        {"no choices", R"({"choices": []})", std::nullopt},
        {"choices not objects", R"({"choices": [1]})", std::nullopt},
        {"top level array", "[]", std::nullopt},
    };
    for (const Case& c : cases) {
        enqueue(Operation::chatCompletions, 200, c.body);
        // Tests whether a text is given, not whether it is empty, so the empty content case takes
        // this branch.
        if (c.text) {
            EXPECT_EQ(chat(), *c.text) << c.name;
            continue;
        }
        const auto error = errorOf<TranscriptionError>([&] { chat(); });
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(*error, TranscriptionError::parseError(u"OpenAI 응답을 파싱할 수 없습니다"_s)) << c.name;
    }
}

TEST_F(OpenAIAPIClientTest, TheUploadFormByteForByte)
{
    // The explicit length is needed because the literal holds a zero byte: a length taken from the
    // C string would stop after 4 of the 6 bytes.
    const QByteArray audio = makeWav(100) + QByteArray("\r\n--\0\xff", 6);  // any bytes, also ones that look like a form
    ASSERT_TRUE(writeFile(tempPath(u"clip.wav"_s), audio));
    // Quotes, a line break and non-ASCII letters are expected in the form as plain UTF-8, without
    // escaping.
    const QString prompt = u"말하기 \"quoted\"\nline"_s;
    upload(prompt);
    upload(std::nullopt);
    upload(u""_s);

    const auto requests = m_standIn.requests(Operation::audioTranscriptions);
    ASSERT_EQ(requests.size(), 3);
    QList<QByteArray> boundaries;
    for (const auto& request : requests) {
        const QByteArray type = request.header("Content-Type");
        ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.constData();
        const QByteArray boundary = type.mid(int(qstrlen("multipart/form-data; boundary=")));
        // The boundary has the shape of an upper-case UUID. It changes between uploads, so the
        // expected bodies below are built from the value each request declared.
        EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                        .match(QString::fromLatin1(boundary))
                        .hasMatch())
            << boundary.constData();
        boundaries.append(boundary);
        EXPECT_EQ(request.header("Authorization"), "Bearer " + kKey.toUtf8());
    }
    EXPECT_NE(boundaries[0], boundaries[1]) << "a fresh boundary for every upload";

    // Spells out the whole body, so the order of the parts counts as well as their content: the
    // prompt, if there is one, stands between response_format and timestamp_granularities[]. Each
    // part has a blank line before its value, and the final boundary ends in two dashes. The file
    // name sent is audio.wav although the file on disk is clip.wav.
    auto expected = [&](const QByteArray& b, bool withPrompt) {
        QByteArray body = "--" + b + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n"
                          "--" + b + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nko\r\n"
                          "--" + b + "\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\nverbose_json\r\n";
        if (withPrompt)
            body += "--" + b + "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\n" + prompt.toUtf8() + "\r\n";
        body += "--" + b + "\r\nContent-Disposition: form-data; name=\"timestamp_granularities[]\"\r\n\r\nsegment\r\n"
                "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                "Content-Type: audio/wav\r\n\r\n" + audio + "\r\n"
                "--" + b + "--\r\n";
        return body;
    };
    EXPECT_EQ(requests[0].body, expected(boundaries[0], true));
    EXPECT_EQ(requests[1].body, expected(boundaries[1], false));
    EXPECT_EQ(requests[2].body, expected(boundaries[2], false)) << "an empty prompt is left out";
}

TEST_F(OpenAIAPIClientTest, TranscriptionReplies)
{
    ASSERT_TRUE(writeFile(tempPath(u"clip.wav"_s), makeWav(10)));
    const QByteArray good = R"({"text": "안녕", "segments": [{"start": 0, "end": 1.5, "text": "안녕", "extra": 1}]})";
    enqueue(Operation::audioTranscriptions, 200, good);
    const OpenAIAPIClient::Transcription result = upload(std::nullopt);
    // The result's text is the whole reply body, not the field of the same name, and a segment
    // keeps its fields unchanged, extra included.
    EXPECT_EQ(result.text, QString::fromUtf8(good));
    ASSERT_EQ(result.segments.size(), 1);
    EXPECT_EQ(result.segments[0], jsonBody(good)["segments"][0].toObject());

    // An empty segment list is a result without segments, not an error; the shapes below, where
    // the list is missing or holds no objects, are errors.
    enqueue(Operation::audioTranscriptions, 200, R"({"text": "", "segments": []})");
    const OpenAIAPIClient::Transcription empty = upload(std::nullopt);
    EXPECT_TRUE(empty.segments.isEmpty());
    EXPECT_EQ(empty.text, u"{\"text\": \"\", \"segments\": []}"_s);

    const QByteArray shapes[] = {R"({"text": "no segments"})", R"({"segments": ["x"]})", "[]"};
    for (const QByteArray& body : shapes) {
        enqueue(Operation::audioTranscriptions, 200, body);
        const auto error = errorOf<TranscriptionError>([&] { upload(std::nullopt); });
        ASSERT_TRUE(error) << body.constData();
        EXPECT_EQ(*error, TranscriptionError::parseError(u"OpenAI 전사 응답을 파싱할 수 없습니다"_s));
    }

    // A refusal is reported with the raw body; the message inside it is not picked out.
    enqueue(Operation::audioTranscriptions, 400, R"({"error": {"message": "Invalid file format."}})");
    const auto refused = errorOf<TranscriptionError>([&] { upload(std::nullopt); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->payload(), u"OpenAI API 오류 (400): {\"error\": {\"message\": \"Invalid file format.\"}}"_s);
}

TEST_F(OpenAIAPIClientTest, AMissingFileSendsNothing)
{
    // The file is read before anything is sent, so a missing one leaves no request behind.
    const auto error = errorOf<FileReadError>([&] { upload(u"p"_s, u"absent.wav"_s); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(m_standIn.server().requests().isEmpty());
}

TEST_F(OpenAIAPIClientTest, AURLThatCannotBeFormed)
{
    // A space in the host makes the URL invalid. The client reports that as a configuration error
    // and not as a failed transfer.
    const OpenAIAPIClient broken(u"http://bad host"_s);
    const auto error = errorOf<TranscriptionError>([&] { awaitBlocking(broken.listModels(kKey, 5)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TranscriptionError::invalidConfiguration(u"잘못된 OpenAI API URL"_s));
}

}  // namespace
