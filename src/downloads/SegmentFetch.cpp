#include "downloads/SegmentFetch.h"

#include "core/LocalizedText.h"
#include "downloads/DownloadTexts.h"

#include <QNetworkReply>

namespace {

// A stalled transfer ends with Qt's transfer time-out, which reports itself as cancelled.
bool isTimeout(const PlatformError& error, bool cancelledByUs)
{
    return error.code == QNetworkReply::TimeoutError
        || (error.code == QNetworkReply::OperationCanceledError && !cancelledByUs);
}

}  // namespace

std::shared_ptr<SegmentFetch> SegmentFetch::open(Target target, const QString& path, QString* failure)
{
    QString openError;
    auto file = SegmentFile::create(path, &openError);
    if (!file) {
        *failure = LocalizedText::fileWriteFailed(openError);
        return nullptr;
    }
    return std::shared_ptr<SegmentFetch>(new SegmentFetch(std::move(target), std::move(file)));
}

SegmentFetch::SegmentFetch(Target target, std::shared_ptr<SegmentFile> file)
    : m_target(std::move(target))
    , m_file(std::move(file))
    , m_receiver(std::make_shared<ChunkReceiver>(m_target.expectation))
{
}

QCoro::Task<WebContextFetch::Result> SegmentFetch::run(QNetworkAccessManager& network, HeadCheck headCheck,
                                                       PieceCount counted)
{
    WebContextFetch::Request request;
    request.url = m_target.url;
    request.context = m_target.context;
    request.timeout = m_target.timeout;
    request.cancellation = m_target.cancellation;
    if (m_target.range)
        request.extraHeaders.append({"Range", ChunkReceiver::rangeHeader(*m_target.range)});
    // The sinks hold the receiver and the file themselves: a late piece never finds them gone.
    request.headSink = [receiver = m_receiver, headCheck = std::move(headCheck)](const QNetworkReply& reply) {
        if (!receiver->acceptHead(ChunkReceiver::Head::of(reply)))
            return false;
        return headCheck(receiver->expectedLength());
    };
    request.bodySink = [receiver = m_receiver, file = m_file, counted = std::move(counted)](const QByteArray& received) {
        QByteArray piece;
        const bool more = receiver->take(received, &piece);
        if (file->failed() || receiver->failure())
            return false;
        file->write(piece);
        if (!counted(piece.size()))
            return true;
        return more;
    };
    co_return co_await WebContextFetch::fetch(network, std::move(request));
}

SegmentFetch::Verdict SegmentFetch::verdict(const WebContextFetch::Result& result)
{
    using Kind = Verdict::Kind;
    if (m_file->failed())
        return {Kind::writeFailed, LocalizedText::fileWriteFailed(m_file->error())};
    // A whole answer stopped once its range was in ends with an error of our own making.
    const bool cut = m_receiver->rangeComplete();
    if (m_receiver->failure())
        return {Kind::failedTry, *m_receiver->failure()};
    if (result.error && !cut) {
        return {Kind::failedTry, isTimeout(*result.error, m_target.cancellation && m_target.cancellation->isCancelled())
                                     ? DownloadTexts::timedOut()
                                     : LocalizedText::networkError(result.error->localizedDescription)};
    }
    if (!cut && (!result.statusCode || *result.statusCode / 100 != 2))
        return {Kind::failedTry, LocalizedText::networkError(DownloadTexts::httpStatus(result.statusCode.value_or(0)))};
    if (!m_receiver->finishBody())
        return {Kind::failedTry, *m_receiver->failure()};
    return {};
}
