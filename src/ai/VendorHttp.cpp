/*
 * Carries one HTTP request to its end, turning it into a Reply or a thrown error, and supplies the
 * checks that clients apply to a Reply. A keyed call is built by keyedRequest and handed to
 * sendRequiringSuccess, which awaits send and then applies requireSuccess. The JSON helpers build
 * on each other, narrowing a body from a document to an object to an array of objects. The
 * request's secrets travel with it, so that transport errors and API errors can both be redacted.
 */
#include "ai/VendorHttp.h"

#include "ai/JSONReadError.h"
#include "ai/NetworkTransferError.h"
#include "core/LocalizationManager.h"
#include "core/TranscriptionError.h"
#include "platform/CappedBodyReader.h"
#include "platform/ExchangeDeadline.h"
#include "platform/NetworkSession.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QLocale>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VendorHttp {

namespace {

// Qt's codes below 200 are transport failures; 2xx-4xx codes are derived from the HTTP status.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

NetworkTransferError::Code codeOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    // An abort can be read as a time-out only because send rules out the cancel token before it
    // asks for a code.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError: return NetworkTransferError::Code::timedOut;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError: return NetworkTransferError::Code::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError: return NetworkTransferError::Code::networkConnectionLost;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError: return NetworkTransferError::Code::notConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError: return NetworkTransferError::Code::secureConnectionFailed;
    default: return NetworkTransferError::Code::other;
    }
}

NetworkTransferError cancelledError() { return {NetworkTransferError::Code::cancelled, QStringLiteral("cancelled")}; }

NetworkTransferError timedOutError() { return {NetworkTransferError::Code::timedOut, QStringLiteral("The request timed out.")}; }

}  // namespace

QString replyTooLargeText(qint64 capBytes)
{
    const QString cap = CappedBodyReader::sizeText(capBytes);
    return tr3(QStringLiteral("The server's answer is larger than the limit of ") + cap + u'.',
               QStringLiteral("서버 응답이 ") + cap + QStringLiteral(" 제한을 넘었습니다."),
               QStringLiteral("サーバーの応答が上限の") + cap + QStringLiteral("を超えました。"));
}

QString redacted(QString text, const QList<QString>& secrets)
{
    // An empty secret has to be skipped: QString::replace finds an empty string at every position
    // and would scatter "***" through the whole text.
    for (const QString& secret : secrets)
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    return text;
}

QCoro::Task<Reply> send(Request request)
{
    // Tested before anything is created, so a token cancelled earlier costs no request.
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw cancelledError();

    QNetworkRequest networkRequest(request.url);
    const double timeoutMs = request.timeoutSeconds * 1000.0;
    // Kept within 1 and 2.0e9 ms: Qt takes a transfer timeout of 0 as none, and a larger double
    // might not fit an int. 60 s give 60000, 3000000 s are cut to 2.0e9, and NaN or infinity give
    // 1 ms, not an endless wait.
    const int limitMs = std::isfinite(timeoutMs) && timeoutMs >= 1 ? int(std::min(timeoutMs, 2.0e9)) : 1;
    networkRequest.setTransferTimeout(limitMs);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkAccessManager& manager = NetworkSession::shared();
    QNetworkReply* reply = request.body.isEmpty() && request.method == "GET"
                               ? manager.get(networkRequest)
                               : manager.sendCustomRequest(networkRequest, request.method, request.body);
    // Releases the reply on every way out, exceptions included. It is declared before the deadline
    // and the body reader, so it is destroyed after them. Disconnecting first keeps late signals
    // from listeners, and deleteLater is used because the coroutine may have been resumed from
    // inside the reply's own signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) {
        r->disconnect();
        r->deleteLater();
    });
    if (request.cancelToken)
        request.cancelToken->track(reply);
    // The time-out bounds the whole exchange too: a server trickling a byte now and then keeps
    // the transfer timer from ever firing.
    ExchangeDeadline deadline(reply, std::chrono::milliseconds(limitMs));
    CappedBodyReader body(reply, kMaxReplyBytes);

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    body.drain();

    // The causes known here are asked before Qt's error code: an aborted reply reports
    // OperationCanceledError, which codeOf would turn into a time-out. Cancellation comes first,
    // so it wins even when the deadline has passed too.
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw cancelledError();
    if (deadline.passed())
        throw timedOutError();
    if (body.overCap())
        throw NetworkTransferError(NetworkTransferError::Code::other, replyTooLargeText(kMaxReplyBytes));

    const QNetworkReply::NetworkError error = reply->error();
    // An HTTP error status does not stop here: its Qt code is not below ContentAccessDenied, so a
    // 429 goes on to become a Reply.
    if (isTransportFailure(error)) {
        const NetworkTransferError::Code code = codeOf(error);
        if (code == NetworkTransferError::Code::timedOut)
            throw timedOutError();
        const QString description = NetworkTransferError::withoutURLQueries(reply->errorString());
        throw NetworkTransferError(code, redacted(description, request.secrets));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw TranscriptionError::networkError(QStringLiteral("서버 응답 없음"));
    co_return Reply{status.toInt(), body.takeBody(), reply->rawHeader("Retry-After")};
}

Request keyedRequest(const QString& urlText, const QString& vendor, QList<QPair<QByteArray, QByteArray>> headers,
                     const QString& apiKey, double timeoutSeconds, std::shared_ptr<CancelToken> cancelToken)
{
    Request request;
    // An unusable URL throws from this plain function, before any task exists.
    request.url = endpointURL(urlText, vendor);
    request.headers = std::move(headers);
    request.timeoutSeconds = timeoutSeconds;
    request.cancelToken = std::move(cancelToken);
    request.secrets = {apiKey};
    return request;
}

QCoro::Task<QByteArray> sendRequiringSuccess(Request request, QString errorPrefix)
{
    // Copied before the request is moved away; requireSuccess still needs the secrets, as a server
    // may repeat a key in its error body.
    const QList<QString> secrets = request.secrets;
    const Reply reply = co_await send(std::move(request));
    requireSuccess(reply, errorPrefix, secrets);
    co_return reply.body;
}

void requireSuccess(const Reply& reply, const QString& prefix, const QList<QString>& secrets)
{
    if (reply.statusCode == 200)
        return;
    // The prefix leaves a parenthesis open and the text added here closes it: "Gemini API 오류 ("
    // with status 500 and body "x" reads "Gemini API 오류 (500): x".
    const QString body = strictUTF8(reply.body).value_or(QStringLiteral("알 수 없는 오류"));
    const TranscriptionError error = TranscriptionError::apiError(prefix + QString::number(reply.statusCode)
                                                                  + QStringLiteral("): ") + redacted(body, secrets));
    // For other statuses the header is dropped: a 503 with a Retry-After throws the plain error.
    if (reply.statusCode == 429 && !reply.retryAfter.isEmpty())
        throw error.withRetryAfter(retryAfterSeconds(reply.retryAfter, QDateTime::currentDateTimeUtc()));
    throw error;
}

std::optional<double> retryAfterSeconds(const QByteArray& value, const QDateTime& now)
{
    const QByteArray text = value.trimmed();
    // Needed before the digit test, because all_of is true for an empty range: empty text would
    // then fail to convert and come out as the longest wait.
    if (text.isEmpty())
        return std::nullopt;
    // Digits alone count as a number. "-5" or "1.5" goes on to the date formats, matches none and
    // gives nothing.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const qulonglong seconds = text.toULongLong(&ok);
        // A number too long for 64 bits is still "a very long wait".
        return ok ? double(seconds) : std::numeric_limits<double>::max();
    }
    // HTTP dates are always in English and GMT, whatever the locale. The day's name goes first:
    // it adds nothing, and a wrong one would make the whole date unreadable.
    const QLocale c = QLocale::c();
    // Collapsing spaces matters for the asctime form, which pads the day: "Sun Nov  6 08:49:37
    // 1994" ends up as "Nov 6 08:49:37 1994", which fits "MMM d".
    QString date = QString::fromLatin1(text).simplified();
    date = date.mid(date.indexOf(QLatin1Char(' ')) + 1);
    QDateTime when;
    bool twoDigitYear = false;
    for (const char* format : {"dd MMM yyyy HH:mm:ss 'GMT'", "dd-MMM-yy HH:mm:ss 'GMT'", "MMM d HH:mm:ss yyyy"}) {
        when = c.toDateTime(date, QString::fromLatin1(format));
        if (when.isValid()) {
            // Qt reads a two-digit year as 19yy, so this form is marked for the correction below:
            // with now in 2025, "30" is first 1930, which is before 1975 and becomes 2030, while
            // "80" stays 1980. The dash in the pattern matters, as "yy " also occurs in "yyyy ".
            twoDigitYear = QByteArrayView(format).contains("-yy ");
            break;
        }
    }
    if (!when.isValid())
        return std::nullopt;
    // 'GMT' was matched as plain letters, so the parsed value counts as local time. Its date and
    // time are relabelled as UTC without shifting the clock.
    when = QDateTime(when.date(), when.time(), Qt::UTC);
    // Two-digit years of the obsolete RFC 850 form lie within 50 years of now; a four-digit year
    // means what it says, however old.
    if (twoDigitYear && when.date().year() < now.date().year() - 50)
        when = when.addYears(100);
    return std::max(0.0, double(now.msecsTo(when)) / 1000.0);
}

std::optional<QString> strictUTF8(const QByteArray& bytes)
{
    // Stateless: a stateful decoder would keep a cut final sequence back without an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The assignment to QString is what runs the decoding, as decode() returns a lazy proxy;
    // hasError() tells nothing before it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QJsonDocument readJSON(const QByteArray& body)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A failed parse also yields a document, an empty one, so the error is what must be tested.
    if (error.error != QJsonParseError::NoError)
        throw JSONReadError(error);
    return document;
}

QJsonObject requireJSONObject(const QByteArray& body, const QString& shapeMessage)
{
    const QJsonDocument document = readJSON(body);
    if (!document.isObject())
        throw TranscriptionError::parseError(shapeMessage);
    return document.object();
}

QUrl endpointURL(const QString& text, const QString& vendor)
{
    // Strict mode refuses malformed text instead of repairing it. The host test then catches valid
    // URLs that name no server, such as "/v1/models".
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw TranscriptionError::invalidConfiguration(QStringLiteral("잘못된 ") + vendor + QStringLiteral(" API URL"));
    return url;
}

QJsonArray requireArrayOfObjects(const QByteArray& body, QLatin1StringView key, const QString& shapeMessage)
{
    // A missing key gives an undefined value, which arrayOfObjects refuses, so it ends in the same
    // parseError as a member of the wrong type.
    const auto array = arrayOfObjects(requireJSONObject(body, shapeMessage).value(key));
    if (!array)
        throw TranscriptionError::parseError(shapeMessage);
    return *array;
}

std::optional<QJsonArray> arrayOfObjects(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    // An empty array passes, so callers must be ready for no elements.
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

}  // namespace VendorHttp
