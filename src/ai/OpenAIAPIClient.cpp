/*
 * Talks to three OpenAI endpoints: the model list, chat completions and audio transcription. Each
 * coroutine forms a keyed request, suspends in VendorHttp and passes the body of a successful
 * reply to a static reader, which throws a parse error on a wrong shape. Chat requests are JSON,
 * and a reply schema is first rewritten by a recursive pass into the form strict mode accepts.
 * Transcriptions are sent as a multipart form put together by hand, with one boundary shared by
 * the header and the body.
 */
#include "ai/OpenAIAPIClient.h"

#include "ai/FileReadError.h"
#include "ai/VendorHttp.h"
#include "ai/VendorModelSort.h"
#include "core/TranscriptionError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace {

// Ends with an open bracket because the status and the closing bracket are appended directly to
// it.
const QString kErrorPrefix = u"OpenAI API 오류 ("_s;
const QString kModelListShape = u"OpenAI 모델 목록을 파싱할 수 없습니다"_s;
const QString kChatShape = u"OpenAI 응답을 파싱할 수 없습니다"_s;
const QString kTranscriptionShape = u"OpenAI 전사 응답을 파싱할 수 없습니다"_s;

QByteArray bearer(const QString& apiKey) { return "Bearer " + apiKey.toUtf8(); }

// Appends one text field of the form. The empty line ends the part's headers, and the last line
// break belongs to the delimiter that follows, not to the value. Name and value are written
// without escaping, so neither may contain the boundary, and the name may not contain a quote.
void appendField(QByteArray& body, const QByteArray& boundary, const QByteArray& name, const QByteArray& value)
{
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
    body += value + "\r\n";
}

// Declared ahead because the two helpers below call it and it calls them, one level deeper each
// time.
QJsonValue strictNode(const QJsonValue& node);

QJsonArray strictEach(const QJsonArray& array)
{
    QJsonArray result;
    for (const QJsonValue& element : array)
        result.append(strictNode(element));
    return result;
}

// The keys here are names chosen by the schema's author, not schema keywords, so only the values
// are rewritten. A property that happens to be called "type" is therefore treated as a schema like
// the others.
QJsonObject strictValues(const QJsonObject& object)
{
    QJsonObject result;
    for (auto it = object.begin(); it != object.end(); ++it)
        result.insert(it.key(), strictNode(it.value()));
    return result;
}

// Rewrites one schema node and the nodes below it. For example {"type": "OBJECT", "properties":
// {"b": {"type": "STRING"}, "a": {"type": "INTEGER"}}} gets lower-case types,
// "additionalProperties": false and "required": ["a", "b"], in that order because QJsonObject
// returns its keys sorted. The argument is left unchanged, since the work is done on a copy.
QJsonValue strictNode(const QJsonValue& node)
{
    // A schema position may also hold a plain boolean, which has nothing to rewrite.
    if (!node.isObject())
        return node;
    QJsonObject schema = node.toObject();
    bool isObject = false;
    const QJsonValue type = schema.value("type"_L1);
    if (type.isString()) {
        // JSON Schema knows the type names only in lower case, while a schema may arrive with
        // names such as "OBJECT".
        schema.insert("type"_L1, type.toString().toLower());
        isObject = type.toString().toLower() == "object"_L1;
    } else if (type.isArray()) {
        // A list of types counts as an object if one of its names is "object", so ["OBJECT",
        // "NULL"] also gets the object rules below. Entries that are not text are kept as they
        // are.
        QJsonArray names;
        for (const QJsonValue& name : type.toArray()) {
            names.append(name.isString() ? QJsonValue(name.toString().toLower()) : name);
            isObject = isObject || name.toString().toLower() == "object"_L1;
        }
        schema.insert("type"_L1, names);
    }
    // These keywords hold a map from names to schemas, the next group holds lists of schemas, and
    // "items" holds a single one. Each is touched only if it has the expected JSON type.
    for (const char* key : {"properties", "$defs", "definitions"})
        if (schema.value(QLatin1String(key)).isObject())
            schema.insert(QLatin1String(key), strictValues(schema.value(QLatin1String(key)).toObject()));
    for (const char* key : {"anyOf", "oneOf", "allOf", "prefixItems"})
        if (schema.value(QLatin1String(key)).isArray())
            schema.insert(QLatin1String(key), strictEach(schema.value(QLatin1String(key)).toArray()));
    if (schema.value("items"_L1).isObject())
        schema.insert("items"_L1, strictNode(schema.value("items"_L1)));
    if (isObject) {
        // Strict mode accepts an object only if it forbids extra properties and requires each one
        // it declares. A "required" list already present is replaced, so properties that were
        // optional become required. An object without "properties" gets only the first rule.
        schema.insert("additionalProperties"_L1, false);
        const QJsonValue properties = schema.value("properties"_L1);
        if (properties.isObject())
            schema.insert("required"_L1, QJsonArray::fromStringList(properties.toObject().keys()));
    }
    return schema;
}

}  // namespace

QJsonObject OpenAIAPIClient::strictSchema(const QJsonObject& schema) { return strictNode(schema).toObject(); }

OpenAIAPIClient::OpenAIAPIClient(QString baseURL) : m_baseURL(std::move(baseURL)) {}

QCoro::Task<QList<AIModelOption>> OpenAIAPIClient::listModels(QString apiKey, double timeoutSeconds,
                                                              std::shared_ptr<CancelToken> cancelToken) const
{
    VendorHttp::Request request = VendorHttp::keyedRequest(m_baseURL + u"/v1/models"_s, u"OpenAI"_s,
                                                           {{"Authorization", bearer(apiKey)}}, apiKey, timeoutSeconds,
                                                           std::move(cancelToken));
    const QByteArray body = co_await VendorHttp::sendRequiringSuccess(std::move(request), kErrorPrefix);
    co_return readModelList(body);
}

QList<AIModelOption> OpenAIAPIClient::readModelList(const QByteArray& body)
{
    const QJsonArray entries = VendorHttp::requireArrayOfObjects(body, "data"_L1, kModelListShape);
    QList<AIModelOption> options;
    for (const QJsonValue& element : entries) {
        const QJsonValue id = element.toObject().value("id"_L1);
        // The list gives no separate name to show, so the id serves as both. Entries without a
        // usable id are skipped and do not fail the whole list.
        if (id.isString() && !id.toString().isEmpty())
            options.append({id.toString(), id.toString()});
    }
    if (options.isEmpty())
        throw TranscriptionError::parseError(u"OpenAI에서 사용 가능한 모델을 찾지 못했습니다"_s);
    VendorModelSort::byID(options);
    return options;
}

QJsonObject OpenAIAPIClient::chatRequestBody(const QString& model, const QString& system, const QString& user,
                                             const std::optional<QString>& schemaName,
                                             const std::optional<QJsonObject>& schema)
{
    QJsonObject body{{"model"_L1, model},
                     {"messages"_L1, QJsonArray{QJsonObject{{"role"_L1, u"system"_s}, {"content"_L1, system}},
                                                QJsonObject{{"role"_L1, u"user"_s}, {"content"_L1, user}}}},
                     {"temperature"_L1, 0.2}};
    // The name and the schema are needed together; if either is missing, the request goes out
    // without a format and the reply is free text.
    if (schemaName && schema) {
        body.insert("response_format"_L1,
                    QJsonObject{{"type"_L1, u"json_schema"_s},
                                {"json_schema"_L1,
                                 QJsonObject{{"name"_L1, *schemaName}, {"strict"_L1, true}, {"schema"_L1, strictSchema(*schema)}}}});
    }
    return body;
}

QCoro::Task<QString> OpenAIAPIClient::chatCompletion(QString apiKey, QString model, QString system, QString user,
                                                     std::optional<QString> schemaName,
                                                     std::optional<QJsonObject> schema, double timeoutSeconds,
                                                     std::shared_ptr<CancelToken> cancelToken) const
{
    VendorHttp::Request request = VendorHttp::keyedRequest(
        m_baseURL + u"/v1/chat/completions"_s, u"OpenAI"_s,
        {{"Authorization", bearer(apiKey)}, {"Content-Type", "application/json"}}, apiKey, timeoutSeconds,
        std::move(cancelToken));
    request.method = "POST";
    request.body = QJsonDocument(chatRequestBody(model, system, user, schemaName, schema)).toJson(QJsonDocument::Compact);
    const QByteArray body = co_await VendorHttp::sendRequiringSuccess(std::move(request), kErrorPrefix);
    co_return readChatReply(body);
}

// Returns the first choice's message text unchanged, even when it is empty. A null content, an
// absent message and an empty list of choices all give the same parse error.
QString OpenAIAPIClient::readChatReply(const QByteArray& body)
{
    const QJsonArray choices = VendorHttp::requireArrayOfObjects(body, "choices"_L1, kChatShape);
    if (choices.isEmpty())
        throw TranscriptionError::parseError(kChatShape);
    const QJsonValue message = choices.first().toObject().value("message"_L1);
    if (!message.isObject())
        throw TranscriptionError::parseError(kChatShape);
    const QJsonValue content = message.toObject().value("content"_L1);
    if (!content.isString())
        throw TranscriptionError::parseError(kChatShape);
    return content.toString();
}

// A new random UUID for each request, 36 characters of upper-case hex digits and hyphens. Its
// randomness is what keeps it from turning up inside the audio, as the body is not searched for
// it.
QByteArray OpenAIAPIClient::makeBoundary() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1(); }

QByteArray OpenAIAPIClient::multipartBody(const QByteArray& boundary, const QString& model, const QString& language,
                                          const std::optional<QString>& prompt, const QByteArray& file)
{
    QByteArray body;
    // The extra 1024 bytes leave room for the fields around the audio and save copying it when the
    // body grows. A long prompt may exceed them; the array then simply grows.
    body.reserve(file.size() + 1024);
    appendField(body, boundary, "model", model.toUtf8());
    appendField(body, boundary, "language", language.toUtf8());
    // The verbose format is the one that carries segments, and readTranscription throws without
    // them.
    appendField(body, boundary, "response_format", "verbose_json");
    if (prompt && !prompt->isEmpty())
        appendField(body, boundary, "prompt", prompt->toUtf8());
    appendField(body, boundary, "timestamp_granularities[]", "segment");
    // The file part is written out here because, unlike the fields above, it needs a file name and
    // a content type. The audio bytes go in raw, without base64.
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n";
    body += "Content-Type: audio/wav\r\n\r\n";
    body += file;
    body += "\r\n";
    // The two hyphens after the boundary mark the end of the form; without them the last part
    // would look unfinished to the server.
    body += "--" + boundary + "--\r\n";
    return body;
}

QCoro::Task<OpenAIAPIClient::Transcription> OpenAIAPIClient::transcribeAudio(QString apiKey, QUrl fileURL,
                                                                             QString language,
                                                                             std::optional<QString> prompt,
                                                                             QString model, double timeoutSeconds,
                                                                             std::shared_ptr<CancelToken> cancelToken) const
{
    // The file is read before a request exists, so an unreadable one throws FileReadError and
    // nothing is sent. The whole audio stays in memory, and for a while twice: here and in the
    // body.
    const QByteArray file = FileReadError::readAll(fileURL.toLocalFile());
    const QByteArray boundary = makeBoundary();
    VendorHttp::Request request = VendorHttp::keyedRequest(
        m_baseURL + u"/v1/audio/transcriptions"_s, u"OpenAI"_s,
        {{"Authorization", bearer(apiKey)}, {"Content-Type", "multipart/form-data; boundary=" + boundary}}, apiKey,
        timeoutSeconds, std::move(cancelToken));
    request.method = "POST";
    // Must use the same boundary as the Content-Type header above, or the server cannot split the
    // parts.
    request.body = multipartBody(boundary, model, language, prompt, file);
    const QByteArray body = co_await VendorHttp::sendRequiringSuccess(std::move(request), kErrorPrefix);
    co_return readTranscription(body);
}

OpenAIAPIClient::Transcription OpenAIAPIClient::readTranscription(const QByteArray& body)
{
    Transcription result;
    // This takes the whole reply body, not its "text" entry, and is empty if the body is not valid
    // UTF-8.
    result.text = VendorHttp::strictUTF8(body).value_or(QString());
    // Throws if the list is missing or holds something other than objects. An empty list passes
    // and gives a result without segments; the fields inside a segment are not checked here.
    const QJsonArray segments = VendorHttp::requireArrayOfObjects(body, "segments"_L1, kTranscriptionShape);
    for (const QJsonValue& segment : segments)
        result.segments.append(segment.toObject());
    return result;
}
