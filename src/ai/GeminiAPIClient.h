#pragma once

#include "ai/AIModelOption.h"
#include "ai/VendorEndpoint.h"
#include "platform/CancelToken.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The Gemini API: the model list (which also verifies a key) and content generation.
//
// What every vendor client (Gemini, OpenAI, Anthropic) keeps to:
// - A small value holding only its API base; any number of calls may be in flight at once.
//   Main thread; every call goes through VendorHttp on the shared network manager. A call copies
//   what it needs before its first suspension, so the client may go away while it runs.
// - The key is used as the caller passes it (the engines check for an empty key first). It
//   travels only in a header, never in the URL, and is blanked out of every error text.
// - A URL that cannot be formed: TranscriptionError::invalidConfiguration with the vendor's
//   text ("잘못된 Gemini API URL"); nothing is sent.
// - Replies: an answer without a status is TranscriptionError::networkError("서버 응답 없음");
//   every status but 200 is TranscriptionError::apiError(vendor prefix + status + "): " + body);
//   a body that is not JSON throws JSONReadError; JSON of the wrong shape is the operation's own
//   TranscriptionError::parseError. Transfer errors (NetworkTransferError: time-out, lost
//   connection, cancel) pass through unchanged. The clients never retry.
// - Model lists are one request, no paging, sorted by VendorModelSort; an empty result is the
//   vendor's parse error. The technical texts are Korean in every interface language.
class GeminiAPIClient {
public:
    explicit GeminiAPIClient(QString baseURL = VendorEndpoint::baseURL(VendorEndpoint::Vendor::gemini));

    QString baseURL() const { return m_baseURL; }

    // GET /v1beta/models. Keeps the entries that support "generateContent"; the id is
    // "baseModelId" when it is a string (an empty one drops the entry), else "name" without
    // "models/"; the name shown is "displayName", else the id. Sorted by display name.
    QCoro::Task<QList<AIModelOption>> listModels(QString apiKey, double timeoutSeconds,
                                                 std::shared_ptr<CancelToken> cancelToken = {}) const;

    // POST /v1beta/models/<model, percent-encoded>:generateContent with one content whose parts
    // are the prompt's text part and then `extraParts` unchanged; temperature 0.1, at most 65536
    // output tokens, JSON output, and `responseSchema` when given. Returns the first candidate's
    // first part's text unchanged; see `readContentReply` for the failures.
    QCoro::Task<QString> generateContent(QString apiKey, QString model, QString prompt, QList<QJsonObject> extraParts,
                                         std::optional<QJsonObject> responseSchema, double timeoutSeconds,
                                         std::shared_ptr<CancelToken> cancelToken = {}) const;

    // The request body of `generateContent`.
    static QJsonObject contentRequestBody(const QString& prompt, const QList<QJsonObject>& extraParts,
                                          const std::optional<QJsonObject>& responseSchema);
    // Reads a 200 reply body of a content call, first match deciding: not an object (parse
    // error); a prompt block reason (API error); no candidates (parse error with the body's first
    // 500 bytes, or "응답 없음" when they are not valid UTF-8); the first candidate's finish reason
    // MAX_TOKENS, SAFETY (with the ratings above LOW) or RECITATION (API errors); its first part's
    // text; else a parse error naming the finish reason.
    static QString readContentReply(const QByteArray& body);
    // Reads a 200 reply body of the model list.
    static QList<AIModelOption> readModelList(const QByteArray& body);

private:
    QString m_baseURL;
};
