/*
 * Probes a web stream address with a HEAD request and, after certain answers, a GET, and reports
 * each result by signal. `start` launches the coroutine `probeWebPlayback`, which awaits
 * `performWebProbe` for each verb; that one turns the fetch's answer or error into a record. The
 * coroutine shares the cancellation object with the probe, so it can still tell that it was
 * stopped once the probe is gone.
 */
#include "playback/WebPlaybackProbe.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QStringDecoder>

namespace {

constexpr qint64 kPreviewBytes = 256;
// The GET asks for 1024 bytes; a server that ignores the range is not read further.
constexpr qint64 kProbeBodyLimit = 1024;

}  // namespace

WebPlaybackProbe::WebPlaybackProbe(QNetworkAccessManager& manager, QObject* parent)
    : QObject(parent)
    , m_manager(manager)
{
}

// The abort can resume the waiting coroutine inside this call, while its QPointer is not yet null;
// the cancelled flag makes it return without a signal.
WebPlaybackProbe::~WebPlaybackProbe() { m_cancellation->cancel(); }

void WebPlaybackProbe::start(const QUrl& url, const std::optional<WebPlaybackContext>& context)
{
    probeWebPlayback(url, context);
}

void WebPlaybackProbe::cancel()
{
    m_cancellation->cancel();
    if (!m_finished) {
        // Set before the signal, so a listener that calls `cancel` again causes no second one.
        m_finished = true;
        emit finished();
    }
}

std::optional<QString> WebPlaybackProbe::bodyPreview(const QByteArray& body)
{
    if (body.isEmpty())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body.left(kPreviewBytes));
    // A character cut at the end is as invalid as a wrong byte.
    if (decoder.hasError())
        return std::nullopt;
    // Trimmed before the replacement, so "\n#EXTM3U\n" gives "#EXTM3U" without escaped line feeds
    // at its ends. White space alone gives an empty text, not none.
    text = text.trimmed();
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

QCoro::Task<WebPlaybackProbe::Result> WebPlaybackProbe::performWebProbe(
    QNetworkAccessManager& manager, QUrl url, std::optional<WebPlaybackContext> context, QString method,
    QMap<QString, QString> requestHeaders, std::shared_ptr<WebContextFetch::Cancellation> cancellation)
{
    WebContextFetch::Request request;
    request.url = url;
    request.method = method.toLatin1();
    request.context = context;
    if (method == QLatin1String("GET"))
        request.extraHeaders.append(qMakePair(QByteArray("Range"), QByteArray("bytes=0-1023")));
    request.timeout = std::chrono::milliseconds(15000);
    request.maxBodyBytes = kProbeBodyLimit;
    request.cancellation = std::move(cancellation);
    const WebContextFetch::Result reply = co_await WebContextFetch::fetch(manager, request);

    Result result;
    result.url = url;
    result.method = method;
    result.requestHeaders = requestHeaders;
    if (reply.error) {
        result.errorDescription = describeError(*reply.error);
        co_return result;
    }
    result.statusCode = reply.statusCode;
    result.responseHeaders = reply.responseHeaders;
    result.bodyPreview = bodyPreview(reply.body);
    co_return result;
}

QCoro::Task<> WebPlaybackProbe::probeWebPlayback(QUrl url, std::optional<WebPlaybackContext> context)
{
    // The frame keeps its own copies of what it needs across a wait, since the probe may be
    // deleted meanwhile.
    QPointer<WebPlaybackProbe> self(this);
    QNetworkAccessManager& manager = m_manager;
    const auto cancellation = m_cancellation;
    QMap<QString, QString> headers;
    if (context)
        for (const auto& [name, value] : context->httpHeaders(url))
            headers.insert(QString::fromLatin1(name), QString::fromUtf8(value));

    for (const char* verb : {"HEAD", "GET"}) {
        const QString method = QString::fromLatin1(verb);
        const Result result = co_await performWebProbe(manager, url, context, method, headers, cancellation);
        // A cancelled probe belongs to an opening that is gone: its record would mislead the next.
        if (!self || cancellation->isCancelled())
            co_return;
        emit recorded(result);
        // A listener of `recorded` may have cancelled or deleted the probe.
        if (!self || cancellation->isCancelled())
            co_return;
        // A HEAD that gets a 404, or fails without a status, ends the probe after one record; a
        // 405 leads on to the GET, which is the last request whatever it returns.
        if (!result.statusCode || (*result.statusCode != 405 && *result.statusCode != 501))
            break;
    }
    m_finished = true;
    emit finished();
}
