#pragma once

#include "core/WebPlaybackContext.h"
#include "platform/ErrorDescription.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One request of ours to a web address, sent the way the page would send it: the context's
// header fields (user agent, the cookies for the URL, Referer, Origin) are set on the request
// and set again for every redirect hop, so each hop carries exactly the cookies of its own URL.
// Main thread only (the manager lives there).
namespace WebContextFetch {

// What came back. With `error` nothing else is set; without it the exchange completed, with
// `statusCode` and `responseHeaders` when the answer was an HTTP response (every status counts:
// a 404 page is an answer, not a failure).
struct Result {
    std::optional<qint64> statusCode;
    QVariantMap responseHeaders;  // field name as sent -> value (repeated fields joined by ", ")
    QByteArray body;
    std::optional<PlatformError> error;
    QString reasonPhrase;  // of the status line, as the server wrote it
};

// Stops a fetch from outside: `cancel()` aborts the request in flight, which then ends with the
// cancellation error. Shared between the fetch and its owner.
class Cancellation {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    void track(QNetworkReply* reply);

private:
    bool m_cancelled = false;
    QPointer<QNetworkReply> m_reply;
};

// Paces a body sink that takes the bytes slower than they may arrive (a file on a slow disk).
// While `sinkFull` says so, the body waits in the reply, whose read buffer (Request's
// `readBufferSize`) then fills and makes the network side wait; `resume()` goes on reading
// once the sink has room again. Shared between the fetch and the sink's owner.
class Pacing {
public:
    explicit Pacing(std::function<bool()> sinkFull) : m_sinkFull(std::move(sinkFull)) {}
    // Main thread; does nothing once the fetch is over.
    void resume();
    bool sinkFull() const { return m_sinkFull(); }
    void track(QNetworkReply* reply, std::function<void()> pull);

private:
    std::function<bool()> m_sinkFull;
    QPointer<QNetworkReply> m_reply;
    std::function<void()> m_pull;
};

struct Request {
    QUrl url;
    QByteArray method = "GET";
    std::optional<WebPlaybackContext> context;
    // Set after the context's fields (the probe's Range).
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    // With no byte transferred for this long the request fails with a time-out.
    std::chrono::milliseconds timeout{15000};
    // The whole exchange, redirects included, fails with a time-out after this long however
    // steadily bytes arrive; the time a paced sink keeps the body waiting is not counted.
    // Zero: no such bound.
    std::chrono::milliseconds deadline{0};
    // More body than this is not read: the request ends successfully with these bytes.
    // Negative: the whole body.
    qint64 maxBodyBytes = -1;
    // A body longer than this fails the request (UnknownContentError) as soon as the excess
    // arrives, so an endless answer cannot fill the memory. Negative: no such bound. Only
    // with a negative `maxBodyBytes` and no `bodySink`.
    qint64 failAboveBodyBytes = -1;
    std::shared_ptr<Cancellation> cancellation;
    // When set, the body of a 2xx answer goes here piece by piece as it arrives instead of
    // into Result::body (large files are never held in memory). Returning false stops the
    // transfer, which then ends with an error. Other answers' bodies are kept in Result::body.
    std::function<bool(const QByteArray& piece)> bodySink;
    // With `bodySink`: called once with a 2xx answer before any of its body goes to the sink
    // (its status and header fields are there to read). Returning false stops the transfer,
    // which then ends with an error.
    std::function<bool(const QNetworkReply& reply)> headSink;
    // With `bodySink`: what the reply holds before the network side waits for the sink to read
    // (zero: Qt's default, no bound) and the pacing of the sink (none: it takes every piece at once).
    qint64 readBufferSize = 0;
    std::shared_ptr<Pacing> pacing;
    // With `headSink`: the deadline of the whole exchange, counted from its start, once a head
    // is accepted (an answer's announced length may call for more or less time than
    // `deadline`). Zero: no such bound from then on.
    std::function<std::chrono::milliseconds(const QNetworkReply& reply)> deadlineForHead;
};

// Redirects (301, 302, 303, 307, 308) are followed to http and https addresses only, at most
// ten hops; a 303 turns the method into GET. Never throws: every outcome is a Result.
QCoro::Task<Result> fetch(QNetworkAccessManager& manager, Request request);

// The error of a failed reply as the diagnostic texts describe it.
PlatformError errorOf(const QNetworkReply& reply);

}  // namespace WebContextFetch
