#include "downloads/SegmentFetch.h"

#include "core/LocalizedText.h"
#include "downloads/DownloadTexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkReply>

#include <qcoro/qcorotimer.h>

namespace {

// What a reply holds of a segment's body before the network side waits for us.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// A range is cut from a whole copy in pieces of this much.
constexpr qint64 kCutPieceBytes = 256 * 1024;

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
    const auto deadlineFor = [base = m_target.deadlineBase, rate = std::max<qint64>(1, m_target.deadlineBytesPerSecond)](
                                 std::optional<qint64> bytes) {
        return bytes ? base + std::chrono::milliseconds(*bytes * 1000 / rate) : std::chrono::milliseconds(0);
    };
    const auto expected = [receiver = m_receiver, cap = m_target.expectation.maxUnannouncedBytes] {
        const std::optional<qint64> length = receiver->expectedLength();
        return length ? length : cap >= 0 ? std::optional<qint64>(cap) : std::nullopt;
    };
    // Until the head tells the length, the range's (or the base alone).
    request.deadline = deadlineFor(m_target.range ? std::optional<qint64>(m_target.range->length) : std::optional<qint64>(0));
    request.deadlineForHead = [deadlineFor, expected, range = m_target.range](const QNetworkReply& reply) {
        // A whole answer to a range is read up to the range's end.
        if (range && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            return deadlineFor(range->offset + range->length);
        return deadlineFor(expected());
    };
    // The disk sets the pace: while the file's queue is full the reply is not read, and the
    // network side waits once the reply's read buffer is full too.
    request.readBufferSize = kReadBufferBytes;
    request.pacing = std::make_shared<WebContextFetch::Pacing>([file = m_file] { return file->full(); });
    m_file->setRoomCallback([pacing = std::weak_ptr<WebContextFetch::Pacing>(request.pacing)] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [pacing] {
            if (const auto alive = pacing.lock())
                alive->resume();
        }, Qt::QueuedConnection);
    });
    // The sinks hold the receiver and the file themselves: a late piece never finds them gone.
    request.headSink = [receiver = m_receiver, headCheck = std::move(headCheck)](const QNetworkReply& reply) {
        if (!receiver->acceptHead(ChunkReceiver::Head::of(reply)))
            return false;
        return headCheck(receiver->expectedLength());
    };
    request.bodySink = [receiver = m_receiver, file = m_file, stopped = m_stopped,
                        counted = std::move(counted)](const QByteArray& received) {
        QByteArray piece;
        const bool more = receiver->take(received, &piece);
        if (file->failed() || receiver->failure() || *stopped)
            return false;
        file->write(piece);
        if (!counted(piece.size()))
            return true;
        return more && !*stopped;
    };
    co_return co_await WebContextFetch::fetch(network, std::move(request));
}

QCoro::Task<WebContextFetch::Result> SegmentFetch::cutFrom(QString copyPath, PieceCount counted)
{
    WebContextFetch::Result result;
    result.statusCode = 206;
    const ByteRange range = m_target.range.value_or(ByteRange{});
    ChunkReceiver::Head head;
    head.status = 206;
    head.contentLength = range.length;
    head.contentRange = "bytes " + QByteArray::number(range.offset) + '-' + QByteArray::number(range.offset + range.length - 1) + '/';
    QFile copy(copyPath);
    // A copy that is gone or short gives fewer bytes than the range: the try fails as incomplete.
    if (!m_receiver->acceptHead(head) || !copy.open(QIODevice::ReadOnly) || !copy.seek(range.offset))
        co_return result;
    std::shared_ptr<SegmentFile> file = m_file;
    for (qint64 left = range.length; left > 0;) {
        if (m_target.cancellation && m_target.cancellation->isCancelled())
            co_return result;
        while (file->full())
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        const QByteArray piece = copy.read(std::min<qint64>(left, kCutPieceBytes));
        if (piece.isEmpty())
            break;
        left -= piece.size();
        QByteArray kept;
        const bool more = m_receiver->take(piece, &kept);
        if (m_receiver->failure())
            break;
        file->write(kept);
        if (!counted(kept.size()) || !more)
            break;
    }
    co_return result;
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
