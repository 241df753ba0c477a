#pragma once

#include "ai/AIModelOption.h"
#include "ai/VendorEndpoint.h"
#include "platform/CancelToken.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The OpenAI API: the model list, chat completions (optionally held to a JSON schema) and the
// upload of one audio file for transcription with segment times. Follows the conventions of
// every vendor client (GeminiAPIClient.h); the key travels as "Authorization: Bearer <key>".
class OpenAIAPIClient {
public:
    struct Transcription {
        // The reply body as text ("" when it is not valid UTF-8).
        QString text;
        // The reply's "segments", unchanged, possibly empty.
        QList<QJsonObject> segments;
    };

    explicit OpenAIAPIClient(QString baseURL = VendorEndpoint::baseURL(VendorEndpoint::Vendor::openAI));

    QString baseURL() const { return m_baseURL; }

    // GET /v1/models: every entry with a non-empty "id", as both id and name, sorted by id.
    QCoro::Task<QList<AIModelOption>> listModels(QString apiKey, double timeoutSeconds,
                                                 std::shared_ptr<CancelToken> cancelToken = {}) const;

    // POST /v1/chat/completions with the system and the user message and temperature 0.2; with
    // both a schema name and a schema, a strict json_schema response format carrying
    // `strictSchema(schema)`. Returns the first choice's message content unchanged.
    QCoro::Task<QString> chatCompletion(QString apiKey, QString model, QString system, QString user,
                                        std::optional<QString> schemaName, std::optional<QJsonObject> schema,
                                        double timeoutSeconds, std::shared_ptr<CancelToken> cancelToken = {}) const;

    // POST /v1/audio/transcriptions: reads the whole file first (FileReadError; nothing is sent),
    // then uploads it as "audio.wav" in a multipart form with a fresh boundary.
    QCoro::Task<Transcription> transcribeAudio(QString apiKey, QUrl fileURL, QString language,
                                               std::optional<QString> prompt, QString model, double timeoutSeconds,
                                               std::shared_ptr<CancelToken> cancelToken = {}) const;

    static QJsonObject chatRequestBody(const QString& model, const QString& system, const QString& user,
                                       const std::optional<QString>& schemaName,
                                       const std::optional<QJsonObject>& schema);
    // The schema in the form strict structured output accepts (it refuses any other): type names
    // in lower case, and every object schema with "additionalProperties": false and, when it has
    // properties, all of them required. Schemas given in Gemini's upper-case form
    // ("OBJECT", "STRING") are turned into it; a strict schema stays as it is.
    static QJsonObject strictSchema(const QJsonObject& schema);
    // The form, byte for byte: model, language, response_format=verbose_json, the prompt only
    // when it is not empty, timestamp_granularities[]=segment, then the file as audio/wav.
    static QByteArray multipartBody(const QByteArray& boundary, const QString& model, const QString& language,
                                    const std::optional<QString>& prompt, const QByteArray& file);
    // A new boundary: the text of a random UUID.
    static QByteArray makeBoundary();

    static QList<AIModelOption> readModelList(const QByteArray& body);
    static QString readChatReply(const QByteArray& body);
    static Transcription readTranscription(const QByteArray& body);

private:
    QString m_baseURL;
};
