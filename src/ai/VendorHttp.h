#pragma once

#include "platform/CancelToken.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The one way the vendor clients talk HTTP. Every call goes through the application's shared
// QNetworkAccessManager (NetworkSession::shared()), on the main thread.
//
// How a call ends, in this order:
// 1. The cancel token was cancelled (before or during the transfer): NetworkTransferError with
//    code `cancelled`; the reply is aborted at once.
// 2. The transfer failed before a complete HTTP answer (refused, lost, TLS, no byte moved for
//    `timeoutSeconds`, or the whole exchange took longer than `timeoutSeconds`, however the
//    bytes trickled): NetworkTransferError with its code; a time-out is `timedOut`, never
//    `cancelled` (Qt reports both as OperationCanceledError; the token tells them apart).
//    A body above kMaxReplyBytes is cut off there: code `other`, the text naming the limit.
// 3. An answer without an HTTP status: TranscriptionError::networkError("서버 응답 없음").
// 4. Otherwise a Reply with the status and the whole body. The status is read before Qt's error
//    code, because Qt reports 4xx and 5xx as errors too: a 429 stays a 429.
// Then the client applies `requireSuccess` (only 200 is success) and `requireJSONObject`.
//
// Secrets: keys go in headers, never in the URL (a URL reaches error texts and logs). Every
// text listed in `secrets` is blanked out of the error texts built here, and URL queries are
// removed from Qt's error strings. Nothing here logs.
//
// Redirects are not followed (a 3xx is an answer like any other non-200 status), cookies are
// neither sent nor kept, TLS certificate errors are never ignored.
namespace VendorHttp {

struct Request {
    QUrl url;
    QByteArray method = "GET";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The caller's timeout of the operation: the longest time without any byte moving, and the
    // longest the whole exchange may take.
    double timeoutSeconds = 60;
    std::shared_ptr<CancelToken> cancelToken;
    // Texts (API keys) that must never appear in an error text.
    QList<QString> secrets;
};

struct Reply {
    int statusCode = 0;
    QByteArray body;
    // The raw Retry-After header, when the answer had one.
    QByteArray retryAfter;
};

// No vendor answer the clients read is anywhere near this; a larger one is refused.
inline constexpr qint64 kMaxReplyBytes = qint64(64) << 20;

QCoro::Task<Reply> send(Request request);

// The request of one keyed vendor call: `urlText` made an endpoint by endpointURL (which throws
// as it says), the vendor's own headers, the caller's timeout and cancel token, and the API key
// listed among the secrets. A GET; a call with a body sets the method and the body itself.
Request keyedRequest(const QString& urlText, const QString& vendor, QList<QPair<QByteArray, QByteArray>> headers,
                     const QString& apiKey, double timeoutSeconds, std::shared_ptr<CancelToken> cancelToken);

// `send`, then `requireSuccess` with the vendor's prefix and the request's secrets: the body of
// the 200 answer.
QCoro::Task<QByteArray> sendRequiringSuccess(Request request, QString errorPrefix);

// "The server's answer is larger than the limit of 64 MiB." in the interface language.
QString replyTooLargeText(qint64 capBytes);

// Throws TranscriptionError::apiError(prefix + status + "): " + body as UTF-8) for every status
// but 200 (a 429 carries its Retry-After, read by `retryAfterSeconds`, as the error's wait); a body that is not valid UTF-8 (also one cut inside a character) reads "알 수 없는 오류".
// `prefix` is the vendor's, e.g. "Gemini API 오류 (".
void requireSuccess(const Reply& reply, const QString& prefix, const QList<QString>& secrets = {});

// The wait a Retry-After value asks for, in seconds from `now`: a whole number of seconds, or an
// HTTP date (the IMF form "Sun, 06 Nov 1994 08:49:37 GMT", and the obsolete RFC 850 and asctime
// forms); a date already past is 0. Nothing for any other text.
std::optional<double> retryAfterSeconds(const QByteArray& value, const QDateTime& now);

// Reads the body as JSON: a body that is not JSON throws JSONReadError; JSON whose top level is
// not an object throws TranscriptionError::parseError(shapeMessage).
QJsonObject requireJSONObject(const QByteArray& body, const QString& shapeMessage);
// The `key` member of the body's top-level object, an array whose every element is an object:
// a body that is not JSON throws JSONReadError, any other shape parseError(shapeMessage).
QJsonArray requireArrayOfObjects(const QByteArray& body, QLatin1StringView key, const QString& shapeMessage);
// Reads the body as JSON of any shape; throws JSONReadError when it is not JSON.
QJsonDocument readJSON(const QByteArray& body);

// The bytes as text when they are valid UTF-8 as a whole (a sequence cut at the end is invalid,
// not held back for more input), else nothing.
std::optional<QString> strictUTF8(const QByteArray& bytes);

// `text` with every secret replaced by "***".
QString redacted(QString text, const QList<QString>& secrets);

// The URL of a vendor endpoint; throws invalidConfiguration ("잘못된 <vendor> API URL") when the
// text makes no URL with a host.
QUrl endpointURL(const QString& text, const QString& vendor);

// `value` when it is an array whose every element is an object, else nothing.
std::optional<QJsonArray> arrayOfObjects(const QJsonValue& value);

}  // namespace VendorHttp
