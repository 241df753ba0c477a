/*
 * Fetches a URL just far enough to judge its first line, with one loop turn for each request of a
 * redirect chain. While a reply arrives, its signal handlers fill shared state: judgeHead can
 * settle the outcome from status and length, readLine gathers the line, and the handlers abort the
 * transfer once enough is known. The coroutine wakes when the reply finishes and reads that state
 * before the reply's error, since an abort of our own also ends as an error.
 */
#include "browser/PlaylistSniffer.h"

#include "platform/WebAddress.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace PlaylistSniffer {

namespace {

constexpr int kMaxRedirects = 10;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The verdict reached while a hop's answer arrives.
struct Hop {
    // Empty while undecided. The head alone can only rule a playlist out, so the one value stored
    // is false; true comes from the first line.
    std::optional<bool> verdict;
};

}  // namespace

bool isPlaylistFirstLine(const QByteArray& line)
{
    if (line.isEmpty())
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(line);
    if (decoder.hasError())
        return false;
    // Whitespace around the marker is allowed, but nothing else: "#EXTM3U " passes and "#EXTM3U8"
    // does not.
    return text.trimmed() == QLatin1String("#EXTM3U");
}

QCoro::Task<bool> sniff(QNetworkAccessManager& manager, QUrl url, std::optional<WebPlaybackContext> context,
                        std::chrono::milliseconds timeout)
{
    for (int hop = 0;; ++hop) {
        if (!WebAddress::isWeb(url))
            co_return false;
        QNetworkRequest request(url);
        request.setTransferTimeout(int(timeout.count()));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // The manager's cookie jar neither adds nor stores cookies, so the ones sent are those
        // that the context applies.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        if (context)
            request = context->apply(request);

        QNetworkReply* reply = manager.get(request);
        // Runs at every exit from the loop body, the next hop included; disconnecting first keeps
        // the handlers from running on a reply that waits for deletion.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) {
            r->disconnect();
            r->deleteLater();
        });

        auto state = std::make_shared<Hop>();
        auto line = std::make_shared<QByteArray>();
        auto lineEnded = std::make_shared<bool>(false);
        const auto status = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); };
        // The status and the announced length decide before any byte of the body is read.
        const auto judgeHead = [reply, state, status] {
            if (state->verdict)
                return;
            const QVariant code = status();
            // A redirect stays undecided here, since its status is outside 200-299 but the loop
            // still has to follow it.
            if (!code.isValid() || isRedirect(code.toInt()))
                return;
            if (code.toInt() < 200 || code.toInt() > 299) {
                state->verdict = false;
                return;
            }
            // 1048576 bytes pass and 1048577 do not; a reply that announces no length is read on.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > maxAnnouncedLength)
                state->verdict = false;
        };
        const auto readLine = [reply, state, line, lineEnded, status] {
            if (state->verdict || *lineEnded)
                return;
            const QVariant code = status();
            if (!code.isValid() || code.toInt() < 200 || code.toInt() > 299)
                return;
            char byte = 0;
            while (!*lineEnded && reply->getChar(&byte)) {
                // Stopping at either character covers LF, CR and CRLF endings.
                if (byte == '\n' || byte == '\r') {
                    *lineEnded = true;
                    break;
                }
                line->append(byte);
                if (line->size() >= maxFirstLineBytes)
                    *lineEnded = true;
            }
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, judgeHead, state] {
            judgeHead();
            if (state->verdict)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, judgeHead, readLine, state, lineEnded] {
            judgeHead();
            readLine();
            if (state->verdict || *lineEnded)
                reply->abort();
        });
        if (!reply->isFinished())
            co_await qCoro(reply).waitForFinished();

        // Needed again after the wait, for a reply that finished before the handlers were
        // connected.
        judgeHead();
        if (state->verdict)
            co_return *state->verdict;
        if (*lineEnded)
            co_return isPlaylistFirstLine(*line);
        const QVariant code = status();
        if (reply->error() != QNetworkReply::NoError || !code.isValid())
            co_return false;
        if (isRedirect(code.toInt())) {
            const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (location.isEmpty())
                co_return false;
            const QUrl next = url.resolved(location);
            const bool downgrade = url.scheme().toLower() == QLatin1String("https")
                && next.scheme().toLower() != QLatin1String("https");
            // Hop 0 is the first request, so ten redirects are followed and an eleventh, answered
            // at hop 10, gives false.
            if (downgrade || hop >= kMaxRedirects)
                co_return false;
            url = next;
            continue;
        }
        // The whole body came without a line break.
        readLine();
        co_return isPlaylistFirstLine(*line);
    }
}

}  // namespace PlaylistSniffer
