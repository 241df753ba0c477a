/*
 * Sends one web request hop by hop: `fetch` is a coroutine whose loop sends a request, waits for
 * the reply, then either follows a redirect or builds the Result. During the wait, handlers on the
 * reply move the body into a sink, a capped buffer or a buffer with a failure limit, and note in
 * local flags why they aborted. The code after the wait has to read those flags, because an
 * aborted reply itself reports only a cancellation. Cancellation and Pacing hold the current hop's
 * reply, so that their owners can stop the fetch or restart a paused body from outside.
 */
#include "playback/WebContextFetch.h"

#include "platform/WebAddress.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>

namespace WebContextFetch {

namespace {

// Hops count from 0 and a redirect is refused once `hop` is 10, so ten redirects are followed,
// with eleven requests at most.
constexpr int kMaxRedirects = 10;
// A paced sink takes the body in pieces of at most this much, so that it can stop in time.
constexpr qint64 kPacedPieceBytes = 256 * 1024;

// Transport failures (no connection, time-out, cancellation, TLS, proxy) have codes below 200;
// an HTTP error status is an answer.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // ContentAccessDenied is 201, so a 404, reported as ContentNotFoundError (203), is no
    // transport failure, while a time-out (4) is.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Also serves the failures that `fetch` detects itself, so they carry the same domain and codes as
// errors read from a reply.
PlatformError plainError(QNetworkReply::NetworkError code, const QString& description)
{
    PlatformError error;
    error.domain = QStringLiteral("QNetworkReply");
    error.code = code;
    error.localizedDescription = description;
    return error;
}

Result failedWith(PlatformError error)
{
    Result result;
    result.error = std::move(error);
    return result;
}

}  // namespace

// The flag is set before abort(), which can emit finished() at once and resume the fetch; the
// fetch must then see isCancelled().
void Cancellation::cancel()
{
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

void Cancellation::track(QNetworkReply* reply) { m_reply = reply; }

// readyRead is not repeated for bytes already waiting in the reply, so a paused body moves on only
// through this call or when more data arrives.
void Pacing::resume()
{
    if (!m_reply || !m_pull)
        return;
    // A copy: the pull may end the fetch, whose hop then lets go of m_pull.
    const std::function<void()> pull = m_pull;
    pull();
}

void Pacing::track(QNetworkReply* reply, std::function<void()> pull)
{
    m_reply = reply;
    m_pull = std::move(pull);
}

PlatformError errorOf(const QNetworkReply& reply)
{
    return plainError(reply.error(), reply.errorString());
}

// `request` is taken by value because the handlers refer to it across suspensions; `manager` is a
// reference and has to outlive the fetch. What is declared before the loop lasts for the whole
// exchange, what is declared inside it for one hop.
QCoro::Task<Result> fetch(QNetworkAccessManager& manager, Request request)
{
    QUrl url = request.url;
    QByteArray method = request.method;
    // Zero is mapped to Forever explicitly, since a QDeadlineTimer made from 0 has already
    // expired.
    QDeadlineTimer deadline = request.deadline.count() > 0 ? QDeadlineTimer(request.deadline)
                                                           : QDeadlineTimer(QDeadlineTimer::Forever);
    QElapsedTimer started;
    started.start();
    for (int hop = 0;; ++hop) {
        // A cancel made while no reply is tracked leaves only its flag, so it is checked before
        // each send, as is a deadline used up by earlier hops.
        if (request.cancellation && request.cancellation->isCancelled())
            co_return failedWith(plainError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled")));
        if (deadline.hasExpired())
            co_return failedWith(plainError(QNetworkReply::TimeoutError, QStringLiteral("The request took too long.")));
        QNetworkRequest networkRequest(url);
        networkRequest.setTransferTimeout(int(request.timeout.count()));
        // Redirects are left to the loop, which checks each target and builds a fresh request for
        // it; Qt following them itself would bypass both.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Manual handling keeps the manager's cookie jar out both ways: it adds no cookies to the
        // request and stores none from the answer.
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        if (request.context)
            networkRequest = request.context->apply(networkRequest);
        for (const auto& [name, value] : request.extraHeaders)
            networkRequest.setRawHeader(name, value);

        QNetworkReply* reply = manager.sendCustomRequest(networkRequest, method);
        // The coroutine can resume inside the reply's own finished() signal, so the reply is
        // deleted later from the event loop, not here while it is still emitting.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) {
            r->disconnect();
            r->deleteLater();
        });
        if (request.cancellation)
            request.cancellation->track(reply);
        // The pacing's pull reads this frame's locals: it goes with the hop.
        struct PacingRelease {
            // Null when the request has no pacing. Declared after `owner`, the guard is destroyed
            // first, so the pacing lets go before the reply is released.
            Pacing* pacing;
            ~PacingRelease()
            {
                if (pacing)
                    pacing->track(nullptr, {});
            }
        } pacingRelease{request.pacing.get()};
        // Also created when only `deadlineForHead` is set, because `passHead` starts or stops it
        // without a null check.
        QTimer* deadlineTimer = nullptr;
        if (!deadline.isForever() || request.deadlineForHead)
            deadlineTimer = new QTimer(reply);

        QByteArray body;
        bool truncated = false;
        bool sinkRefused = false;
        const auto isSuccess = [reply] {
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 2;
        };
        bool headSeen = false;
        // The head hook first, once; false when it refused the answer.
        const auto passHead = [reply, &request, &headSeen, &sinkRefused, &deadline, &started, deadlineTimer] {
            // Later calls, from the next piece or from the end of the fetch, return true without
            // running the hook again.
            if (std::exchange(headSeen, true) || !request.headSink)
                return true;
            if (!request.headSink(*reply)) {
                // Set before abort(), since finished() can resume and end the fetch inside that
                // call; nothing of the frame may be used afterwards. The handlers below keep the
                // same order.
                sinkRefused = true;
                reply->abort();
                return false;
            }
            if (request.deadlineForHead) {
                const std::chrono::milliseconds whole = request.deadlineForHead(*reply);
                if (whole.count() > 0) {
                    // Counted from the start of the exchange, earlier hops included: 60000 ms
                    // allowed with 4000 ms gone leaves 56000. The floor of 1 keeps an overspent
                    // limit from going negative, where -1 would mean no limit at all.
                    deadline = QDeadlineTimer(std::max<qint64>(1, whole.count() - started.elapsed()));
                    deadlineTimer->start(std::max<qint64>(1, deadline.remainingTime()));
                } else {
                    deadline = QDeadlineTimer(QDeadlineTimer::Forever);
                    deadlineTimer->stop();
                }
            }
            return true;
        };
        // What was left of the deadline when the sink filled: the time the body waits for the
        // sink (a slow disk) is not the server's, so the deadline stands still meanwhile.
        std::optional<qint64> heldDeadline;
        if (request.bodySink) {
            // Bounded from the start: the network side may run far ahead before the first piece.
            if (request.readBufferSize > 0)
                reply->setReadBufferSize(request.readBufferSize);
            // Runs from readyRead and from the pacing's resume(). Returning on a full sink leaves
            // the unread bytes in the reply, where a later call or the code after the wait finds
            // them.
            const auto pull = [reply, &request, &sinkRefused, isSuccess, passHead, &deadline, &heldDeadline, deadlineTimer] {
                if (sinkRefused)
                    return;
                // Without a body cap nothing reads this body before the reply has finished, so a
                // bounded buffer would fill and stall a long error page.
                if (!isSuccess()) {
                    // Not the body: an error page or a redirect's is kept whole, read at the end.
                    if (reply->readBufferSize() != 0)
                        reply->setReadBufferSize(0);
                    return;
                }
                if (!passHead())
                    return;
                while (reply->bytesAvailable() > 0) {
                    // The rest waits in the reply; the pacing's resume() comes back here.
                    if (request.pacing && request.pacing->sinkFull()) {
                        // With 20000 ms left when the sink fills, a 5 s pause costs nothing and
                        // the timer restarts at 20000. readyRead can come again while the sink is
                        // still full, and the saved value must then stay.
                        if (!heldDeadline && deadlineTimer && !deadline.isForever()) {
                            heldDeadline = std::max<qint64>(1, deadline.remainingTime());
                            deadline = QDeadlineTimer(QDeadlineTimer::Forever);
                            deadlineTimer->stop();
                        }
                        return;
                    }
                    if (heldDeadline) {
                        deadline = QDeadlineTimer(*heldDeadline);
                        deadlineTimer->start(*heldDeadline);
                        heldDeadline.reset();
                    }
                    // With pacing, 1 MiB waiting goes out in four pieces, and sinkFull() is asked
                    // before each.
                    const QByteArray piece = request.pacing ? reply->read(kPacedPieceBytes) : reply->readAll();
                    if (!request.bodySink(piece)) {
                        sinkRefused = true;
                        reply->abort();
                        return;
                    }
                }
            };
            if (request.pacing)
                request.pacing->track(reply, pull);
            QObject::connect(reply, &QNetworkReply::readyRead, reply, pull);
        }
        if (request.maxBodyBytes >= 0) {
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &body, &truncated, &request, isSuccess] {
                // A redirect's own body is not the answer and must not fill the cap.
                if (truncated || (request.bodySink && isSuccess()) || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 3)
                    return;
                // Reads no more than the room left: with a cap of 1024 and 1000 bytes held, at
                // most 24. `truncated` later tells this abort from a failure.
                body += reply->read(request.maxBodyBytes - body.size());
                if (body.size() >= request.maxBodyBytes) {
                    truncated = true;
                    reply->abort();
                }
            });
        }
        bool tooLarge = false;
        bool tooLong = false;
        // Pointers to the frame's locals: the handlers never outlive this hop's reply.
        QByteArray* const bodyPtr = &body;
        bool* const tooLargePtr = &tooLarge;
        bool* const tooLongPtr = &tooLong;
        // The limit applies only when neither a cap nor a sink governs the body; -1 turns it off
        // here and in the final check.
        const qint64 failAbove = request.maxBodyBytes < 0 && !request.bodySink ? request.failAboveBodyBytes : -1;
        if (failAbove >= 0) {
            // Read as it arrives; the small read buffer makes the network side wait for us, so
            // neither the reply nor its download thread gathers more than that meanwhile.
            reply->setReadBufferSize(1024 * 1024);
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, bodyPtr, tooLargePtr, failAbove] {
                if (*tooLargePtr)
                    return;
                // Read before the redirect test, because an unread redirect body could fill the
                // buffer and stall the reply.
                const QByteArray chunk = reply->readAll();
                // A redirect's own body is not the answer.
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 3)
                    return;
                // Tested before appending, so `body` never grows past the limit; exactly
                // `failAbove` bytes still pass.
                if (bodyPtr->size() + chunk.size() > failAbove) {
                    *tooLargePtr = true;
                    bodyPtr->clear();
                    bodyPtr->squeeze();
                    reply->abort();
                    return;
                }
                *bodyPtr += chunk;
            });
        }
        if (deadlineTimer) {
            deadlineTimer->setSingleShot(true);
            QObject::connect(deadlineTimer, &QTimer::timeout, reply, [reply, tooLongPtr] {
                *tooLongPtr = true;
                reply->abort();
            });
            if (!deadline.isForever())
                deadlineTimer->start(std::max<qint64>(1, deadline.remainingTime()));
        }
        if (!reply->isFinished())
            co_await qCoro(reply).waitForFinished();

        if (tooLarge)
            co_return failedWith(plainError(QNetworkReply::UnknownContentError,
                                            QStringLiteral("The response is larger than %1 bytes.").arg(failAbove)));
        if (tooLong)
            co_return failedWith(plainError(QNetworkReply::TimeoutError, QStringLiteral("The request took too long.")));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool cancelled = request.cancellation && request.cancellation->isCancelled();
        if (sinkRefused)
            co_return failedWith(plainError(QNetworkReply::UnknownContentError, QStringLiteral("The answer could not be stored.")));
        // A 404 has a status and a code above the transport range, so it goes on as an answer. A
        // capped body goes on too, although its abort left an error in the reply.
        if (cancelled || (!truncated && (isTransportError(reply->error()) || !status.isValid()) && reply->error() != QNetworkReply::NoError))
            co_return failedWith(errorOf(*reply));

        const int code = status.isValid() ? status.toInt() : 0;
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!truncated && (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) && !location.isEmpty()) {
            // The target may be relative, so it is resolved against this hop's URL, not the first
            // one; the check that follows needs the absolute result.
            const QUrl next = url.resolved(location);
            if (!WebAddress::isWeb(next))
                co_return failedWith(plainError(QNetworkReply::InsecureRedirectError,
                                                        QStringLiteral("Redirected to an address that is not on the web.")));
            if (hop >= kMaxRedirects)
                co_return failedWith(plainError(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects.")));
            // HEAD stays HEAD on a 303; the other redirect codes keep whatever method was in use.
            if (code == 303 && method != "HEAD")
                method = "GET";
            url = next;
            continue;
        }

        Result result;
        if (status.isValid()) {
            result.statusCode = code;
            result.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            for (const auto& [name, value] : reply->rawHeaderPairs()) {
                const QString key = QString::fromLatin1(name);
                const QString text = QString::fromUtf8(value);
                // "a" followed by "b" under one name gives "a, b"; an empty earlier value is
                // replaced, so no leading comma appears.
                const QString existing = result.responseHeaders.value(key).toString();
                result.responseHeaders.insert(key, existing.isEmpty() ? text : existing + QStringLiteral(", ") + text);
            }
        }
        if (request.bodySink && code / 100 == 2) {
            // An answer with an empty body may finish without a readyRead, so the head hook gets
            // its call here at the latest.
            if (!passHead())
                co_return failedWith(plainError(QNetworkReply::UnknownContentError, QStringLiteral("The answer could not be stored.")));
            // Includes bytes held back by a full sink when the transfer ended; they go out in one
            // piece without asking the pacing.
            const QByteArray rest = reply->readAll();
            if (!rest.isEmpty() && !request.bodySink(rest))
                co_return failedWith(plainError(QNetworkReply::UnknownContentError, QStringLiteral("The answer could not be stored.")));
        } else if (!truncated) {
            // Collects what no handler has read, such as a whole error page during a sink fetch,
            // under the same cap or limit. A truncated body is already complete.
            const QByteArray rest = request.maxBodyBytes >= 0 ? reply->read(request.maxBodyBytes - body.size()) : reply->readAll();
            if (failAbove >= 0 && body.size() + rest.size() > failAbove)
                co_return failedWith(plainError(QNetworkReply::UnknownContentError,
                                                QStringLiteral("The response is larger than %1 bytes.").arg(failAbove)));
            body += rest;
        }
        result.body = body;
        co_return result;
    }
}

}  // namespace WebContextFetch
