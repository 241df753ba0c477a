/*
 * Answers HTTP requests in the wire format of one AI vendor. Each request the server passes to
 * `handle` is sorted by method and path into an operation, checked for its key, and then answered
 * by the first source that has something: the script, the responder, the default. Tests change
 * that state from their own thread while the server's thread reads it, so one mutex guards the
 * models, the default text, the script and the responder, and it is held just long enough to copy
 * or move a value. Call `start` before `exportBase`, because the exported address contains the
 * port.
 */
#include "support/VendorStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrlQuery>

namespace {

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The status is set after the response is built, so success and error bodies share this one
// helper.
HttpTestServer::Response jsonResponse(int status, const QJsonObject& object)
{
    HttpTestServer::Response response = HttpTestServer::Response::text(json(object), "application/json");
    response.status = status;
    return response;
}

// Looks at parameter names, not values: "/v1/models?key=" already counts as a key in the URL,
// "/v1/models?limit=5" does not.
bool queryHoldsKey(const HttpTestServer::Request& request)
{
    const int q = request.path.indexOf('?');
    if (q < 0)
        return false;
    // Parsing the query compares whole names, so a parameter such as "page_key" does not match
    // "key" as a plain text search would.
    const QUrlQuery query(QString::fromUtf8(request.path.mid(q + 1)));
    return query.hasQueryItem(QStringLiteral("key")) || query.hasQueryItem(QStringLiteral("api_key"));
}

}  // namespace

// Fills the defaults before the handler is installed. The default reply differs in shape by
// vendor: an object with a "subtitles" array for Gemini, a bare array for the other two.
VendorStandIn::VendorStandIn(Vendor vendor, QString apiKey) : m_vendor(vendor), m_apiKey(std::move(apiKey))
{
    switch (vendor) {
    case Vendor::gemini:
        m_models = {{QStringLiteral("gemini-2.5-flash"), QStringLiteral("Gemini 2.5 Flash")},
                    {QStringLiteral("gemini-2.5-pro"), QStringLiteral("Gemini 2.5 Pro")}};
        // This is generated text, so it travels as a JSON string inside the JSON envelope and a
        // client has to parse twice.
        m_defaultReplyText = QStringLiteral(R"({"subtitles": []})");
        break;
    case Vendor::openAI:
        m_models = {{QStringLiteral("gpt-4o-mini"), QStringLiteral("gpt-4o-mini")},
                    {QStringLiteral("gpt-4o"), QStringLiteral("gpt-4o")}};
        m_defaultReplyText = QStringLiteral("[]");
        break;
    case Vendor::anthropic:
        m_models = {{QStringLiteral("claude-sonnet-4-20250514"), QStringLiteral("Claude Sonnet 4")},
                    {QStringLiteral("claude-opus-4-20250514"), QStringLiteral("Claude Opus 4")}};
        m_defaultReplyText = QStringLiteral("[]");
        break;
    }
    // The handler keeps `this`, which works because the class cannot be copied and the server is
    // destroyed before the state the handler uses.
    m_server.setFallback([this](const HttpTestServer::Request& request) { return handle(request); });
}

// Does nothing if no base was exported. Otherwise a variable that had a value gets it back, and
// one that did not exist is removed again instead of being left behind empty.
VendorStandIn::~VendorStandIn()
{
    if (!m_exportedName.isEmpty()) {
        if (m_previousValue)
            qputenv(m_exportedName.constData(), *m_previousValue);
        else
            qunsetenv(m_exportedName.constData());
    }
}

bool VendorStandIn::start() { return m_server.listen(); }

QString VendorStandIn::baseURL() const
{
    // The port comes from the server, so the address is of use once `start` has succeeded.
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.port());
}

void VendorStandIn::exportBase(const char* environmentName)
{
    // The old value is saved on the first call alone. A second call for the same name would
    // otherwise save this server's own address as the value to restore.
    if (m_exportedName.isEmpty()) {
        m_exportedName = environmentName;
        if (qEnvironmentVariableIsSet(environmentName))
            m_previousValue = qgetenv(environmentName);
    }
    qputenv(environmentName, baseURL().toUtf8());
}

void VendorStandIn::setModels(const QList<QPair<QString, QString>>& models)
{
    QMutexLocker lock(&m_mutex);
    m_models = models;
}

// Affects default replies made from now on; replies already queued by `enqueueReplyText` keep
// their text.
void VendorStandIn::setDefaultReplyText(const QString& text)
{
    QMutexLocker lock(&m_mutex);
    m_defaultReplyText = text;
}

// An empty function turns the responder off. A call already running is not disturbed, since
// `handle` works on a copy.
void VendorStandIn::setResponder(Responder responder)
{
    QMutexLocker lock(&m_mutex);
    m_responder = std::move(responder);
}

// Each operation has its own queue, created on first use, so a response queued for one operation
// is not used up by a call to another.
void VendorStandIn::enqueue(Operation operation, Response response)
{
    QMutexLocker lock(&m_mutex);
    m_script[operation].push_back(std::move(response));
}

void VendorStandIn::enqueueReplyText(Operation operation, const QString& text)
{
    // The envelope is built here, not when the request arrives. It is also built before `enqueue`
    // takes the lock, which matters for `listModels`: that case reaches `modelList`, which locks
    // the same non-recursive mutex.
    enqueue(operation, replyWithText(operation, text));
}

void VendorStandIn::enqueueJSON(Operation operation, const QJsonObject& body)
{
    // No envelope is added; the object has to be the vendor's complete answer.
    enqueue(operation, jsonResponse(200, body));
}

// Sorts the recorded requests with the same `operationOf` that `handle` uses, so both agree on
// what a request was. Asking for `unknown` gives the requests that were answered with 404.
QList<HttpTestServer::Request> VendorStandIn::requests(Operation operation) const
{
    QList<HttpTestServer::Request> matching;
    for (const HttpTestServer::Request& request : m_server.requests())
        if (operationOf(m_vendor, request) == operation)
            matching.append(request);
    return matching;
}

// Paths are matched exactly and with the method, so POST "/v1/models" or a trailing slash ends as
// `unknown`. The vendor counts too: GET "/v1/models" is a model list for OpenAI and Anthropic but
// `unknown` for Gemini.
VendorStandIn::Operation VendorStandIn::operationOf(Vendor vendor, const HttpTestServer::Request& request)
{
    const QByteArray path = request.pathOnly();
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    switch (vendor) {
    case Vendor::gemini:
        if (get && path == "/v1beta/models")
            return Operation::listModels;
        // The model name between prefix and suffix is not compared with the listed models.
        // "/v1beta/models/gemini-2.5-pro:generateContent" matches; the same path ending in
        // ":streamGenerateContent" does not.
        if (post && path.startsWith("/v1beta/models/") && path.endsWith(":generateContent"))
            return Operation::generateContent;
        break;
    case Vendor::openAI:
        if (get && path == "/v1/models")
            return Operation::listModels;
        if (post && path == "/v1/chat/completions")
            return Operation::chatCompletions;
        if (post && path == "/v1/audio/transcriptions")
            return Operation::audioTranscriptions;
        break;
    case Vendor::anthropic:
        if (get && path == "/v1/models")
            return Operation::listModels;
        if (post && path == "/v1/messages")
            return Operation::messages;
        break;
    }
    return Operation::unknown;
}

// Gives the body alone; the HTTP status that goes with it is chosen in `authFailure`.
QByteArray VendorStandIn::authErrorBody() const
{
    switch (m_vendor) {
    case Vendor::gemini:
        return json({{"error", QJsonObject{{"code", 400},
                                           {"message", "API key not valid. Please pass a valid API key."},
                                           {"status", "INVALID_ARGUMENT"}}}});
    case Vendor::openAI:
        return json({{"error", QJsonObject{{"message", "Incorrect API key provided."},
                                           {"type", "invalid_request_error"},
                                           {"param", QJsonValue::Null},
                                           {"code", "invalid_api_key"}}}});
    case Vendor::anthropic:
        return json({{"type", "error"},
                     {"error", QJsonObject{{"type", "authentication_error"}, {"message", "invalid x-api-key"}}}});
    }
    return {};
}

// No value means the request may go on. The URL is checked before the headers, so a request with
// the right header is still refused if its query holds a key too.
std::optional<VendorStandIn::Response> VendorStandIn::authFailure(const HttpTestServer::Request& request) const
{
    if (queryHoldsKey(request))
        return jsonResponse(400, {{"error", QJsonObject{{"message", "API keys must not be sent in the URL."}}}});
    const QByteArray key = m_apiKey.toUtf8();
    HttpTestServer::Response refused = HttpTestServer::Response::text(authErrorBody(), "application/json");
    switch (m_vendor) {
    case Vendor::gemini:
        if (request.header("x-goog-api-key") != key) {
            refused.status = 400;
            return refused;
        }
        break;
    case Vendor::openAI:
        // The whole header value is compared, including the capital B and the single space after
        // "Bearer".
        if (request.header("Authorization") != "Bearer " + key) {
            refused.status = 401;
            return refused;
        }
        break;
    case Vendor::anthropic:
        if (request.header("x-api-key") != key) {
            refused.status = 401;
            return refused;
        }
        // Comes after the key check, so a request lacking both headers gets 401, not 400. Any
        // value of the version header is accepted.
        if (!request.hasHeader("anthropic-version"))
            return jsonResponse(400, {{"type", "error"},
                                      {"error", QJsonObject{{"type", "invalid_request_error"},
                                                            {"message", "anthropic-version: header is required"}}}});
        break;
    }
    return std::nullopt;
}

VendorStandIn::Response VendorStandIn::handle(const HttpTestServer::Request& request)
{
    const Operation operation = operationOf(m_vendor, request);
    // Decided before the key is looked at: a wrong path gives 404 even with a wrong key.
    if (operation == Operation::unknown)
        return jsonResponse(404, {{"error", QJsonObject{{"message", "Not found"}}}});
    // A refused request returns here and leaves the script untouched, so the queued response still
    // waits for the next accepted call.
    if (auto refused = authFailure(request))
        return *refused;
    {
        // Test and removal happen under one lock, so two requests cannot take the same response.
        // The lookup itself may insert an empty queue into the map, which needs the lock as well.
        QMutexLocker lock(&m_mutex);
        auto& queue = m_script[operation];
        if (!queue.empty()) {
            Response scripted = std::move(queue.front());
            queue.pop_front();
            return scripted;
        }
    }
    // Copied under the lock but called outside it, so a responder may itself call `enqueue` or a
    // setter without blocking on the mutex.
    Responder responder;
    {
        QMutexLocker lock(&m_mutex);
        responder = m_responder;
    }
    // A responder that returns no value leaves this request to the default answer.
    if (responder)
        if (std::optional<Response> built = responder(operation, request))
            return *built;
    return defaultAnswer(operation, request);
}

VendorStandIn::Response VendorStandIn::defaultAnswer(Operation operation, const HttpTestServer::Request& request) const
{
    if (operation == Operation::listModels)
        return modelList();
    if (operation == Operation::audioTranscriptions) {
        if (!request.header("Content-Type").startsWith("multipart/form-data"))
            return jsonResponse(400, {{"error", QJsonObject{{"message", "Expected a multipart form."}}}});
    } else {
        // Valid JSON is not enough: "[1]" parses but is an array, so it gets 400 like an empty or
        // broken body.
        QJsonParseError error{};
        if (!QJsonDocument::fromJson(request.body, &error).isObject())
            return jsonResponse(400, {{"error", QJsonObject{{"message", "The body is not a JSON object."}}}});
    }
    QString text;
    {
        QMutexLocker lock(&m_mutex);
        text = m_defaultReplyText;
    }
    return replyWithText(operation, text);
}

// An empty list is a normal 200 answer with an empty array.
VendorStandIn::Response VendorStandIn::modelList() const
{
    QList<QPair<QString, QString>> models;
    {
        QMutexLocker lock(&m_mutex);
        models = m_models;
    }
    QJsonArray entries;
    for (const auto& [id, name] : models) {
        switch (m_vendor) {
        case Vendor::gemini:
            // Gemini names carry a prefix: the id "gemini-2.5-pro" is listed as
            // "models/gemini-2.5-pro".
            entries.append(QJsonObject{{"name", "models/" + id},
                                       {"displayName", name},
                                       {"supportedGenerationMethods", QJsonArray{"generateContent", "countTokens"}}});
            break;
        case Vendor::openAI:
            // This entry has no field for a display name, so the second half of the pair is
            // dropped.
            entries.append(QJsonObject{{"id", id}, {"object", "model"}, {"created", 1700000000}, {"owned_by", "system"}});
            break;
        case Vendor::anthropic:
            entries.append(QJsonObject{{"type", "model"}, {"id", id}, {"display_name", name},
                                       {"created_at", "2025-05-14T00:00:00Z"}});
            break;
        }
    }
    if (m_vendor == Vendor::gemini)
        return jsonResponse(200, {{"models", entries}});
    if (m_vendor == Vendor::openAI)
        return jsonResponse(200, {{"object", "list"}, {"data", entries}});
    // "has_more" is false because the list is always one page; a client that follows pages stops
    // here.
    return jsonResponse(200, {{"data", entries}, {"has_more", false}});
}

// The operation picks the envelope, not the vendor member, so callers must pass an operation that
// belongs to this vendor.
VendorStandIn::Response VendorStandIn::replyWithText(Operation operation, const QString& text) const
{
    switch (operation) {
    case Operation::generateContent:
        return jsonResponse(200, {{"candidates", QJsonArray{QJsonObject{
                                                     {"content", QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", text}}}},
                                                                             {"role", "model"}}},
                                                     {"finishReason", "STOP"},
                                                     {"index", 0}}}}});
    case Operation::chatCompletions:
        return jsonResponse(200, {{"id", "chatcmpl-standin"},
                                  {"object", "chat.completion"},
                                  {"choices", QJsonArray{QJsonObject{
                                                  {"index", 0},
                                                  {"message", QJsonObject{{"role", "assistant"}, {"content", text}}},
                                                  {"finish_reason", "stop"}}}}});
    case Operation::audioTranscriptions:
        // The whole text goes into "text" and the segment list stays empty; a test that needs
        // timed segments has to queue its own body.
        return jsonResponse(200, {{"task", "transcribe"}, {"text", text}, {"segments", QJsonArray{}}});
    case Operation::messages:
        return jsonResponse(200, {{"id", "msg_standin"},
                                  {"type", "message"},
                                  {"role", "assistant"},
                                  {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                                  {"stop_reason", "end_turn"}});
    case Operation::listModels:
        // `text` is ignored here: a model list has no place for it.
        return modelList();
    case Operation::unknown: break;
    }
    return HttpTestServer::Response::withStatus(404);
}
