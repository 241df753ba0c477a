#pragma once

#include "support/HttpTestServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>

// A local stand-in for one AI vendor's HTTP API, on an HttpTestServer at 127.0.0.1. It speaks
// the part of each API that our clients use:
//
//   Gemini     GET  /v1beta/models                       model list
//              POST /v1beta/models/<model>:generateContent
//   OpenAI     GET  /v1/models                           model list
//              POST /v1/chat/completions
//              POST /v1/audio/transcriptions             multipart form, verbose JSON answer
//   Anthropic  GET  /v1/models                           model list
//              POST /v1/messages
//
// - Authentication is checked as the vendor does: Gemini "x-goog-api-key", OpenAI
//   "Authorization: Bearer <key>", Anthropic "x-api-key" plus "anthropic-version". A wrong or
//   missing key gets the vendor's own error status and JSON body (400, 401, 401). A key in the
//   URL query is refused with 400: keys never travel in URLs.
// - Every request is recorded (`requests(operation)`), also refused ones.
// - Each operation answers from its script first: `enqueue` adds one scripted response (any
//   status, body, delay, dropped connection, no answer at all) for the next call of that
//   operation, consumed in order. With an empty script an operation gives its default answer:
//   the model list of `setModels`, or a reply carrying `defaultReplyText` in the vendor's
//   envelope.
// - `exportBase(name)` sets the environment variable through which the clients find their API
//   base (VendorEndpoint::environmentName) to this server; the destructor restores it.
class VendorStandIn {
public:
    enum class Vendor { gemini, openAI, anthropic };
    enum class Operation { listModels, generateContent, chatCompletions, audioTranscriptions, messages, unknown };
    using Response = HttpTestServer::Response;

    explicit VendorStandIn(Vendor vendor, QString apiKey = QStringLiteral("test-key-123"));
    ~VendorStandIn();
    VendorStandIn(const VendorStandIn&) = delete;
    VendorStandIn& operator=(const VendorStandIn&) = delete;

    // Starts listening; false when it could not.
    bool start();
    // "http://127.0.0.1:<port>", no trailing slash.
    QString baseURL() const;
    void exportBase(const char* environmentName);
    QString apiKey() const { return m_apiKey; }
    HttpTestServer& server() { return m_server; }

    // (id, displayName) pairs listed by the model list, in this order.
    void setModels(const QList<QPair<QString, QString>>& models);
    void setDefaultReplyText(const QString& text);

    void enqueue(Operation operation, Response response);
    // A 200 whose vendor envelope carries `text` (the generated text, or the transcript).
    void enqueueReplyText(Operation operation, const QString& text);
    // A 200 with this JSON object as the whole body.
    void enqueueJSON(Operation operation, const QJsonObject& body);

    // Builds an answer from the request (called on the server's thread, after the script and
    // before the default answer; nothing falls through to the default). Set it before requests
    // arrive.
    using Responder = std::function<std::optional<Response>(Operation, const HttpTestServer::Request&)>;
    void setResponder(Responder responder);
    // A 200 whose vendor envelope carries `text`, for a responder to return.
    Response replyResponse(Operation operation, const QString& text) const { return replyWithText(operation, text); }

    QList<HttpTestServer::Request> requests(Operation operation) const;
    static Operation operationOf(Vendor vendor, const HttpTestServer::Request& request);

    // The vendor's body for a rejected key.
    QByteArray authErrorBody() const;

private:
    Response handle(const HttpTestServer::Request& request);
    std::optional<Response> authFailure(const HttpTestServer::Request& request) const;
    Response defaultAnswer(Operation operation, const HttpTestServer::Request& request) const;
    Response replyWithText(Operation operation, const QString& text) const;
    Response modelList() const;

    Vendor m_vendor;
    QString m_apiKey;
    mutable QMutex m_mutex;
    QList<QPair<QString, QString>> m_models;
    QString m_defaultReplyText;
    std::map<Operation, std::deque<Response>> m_script;
    Responder m_responder;
    QByteArray m_exportedName;
    std::optional<QByteArray> m_previousValue;
    // Last, so it stops (and its thread stops calling `handle`) before the state above goes.
    HttpTestServer m_server;
};
