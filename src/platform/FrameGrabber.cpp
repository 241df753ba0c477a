/*
 * Opens a media file or web address with FFmpeg and returns the video frame shown at a given time
 * as an upright RGB image. A web request with cookies first gets a relay on the main thread and
 * then decodes from the relay's address; other requests decode directly. Decoding seeks back to a
 * key frame, runs forward to the wanted time, converts the chosen frame and applies its display
 * matrix. Failures come back as a result with a null image and an error. The asynchronous form
 * runs the same path on a small private thread pool.
 */
#include "platform/FrameGrabber.h"
#include "platform/FfmpegInput.h"
#include "platform/FfmpegText.h"

#include "platform/LocalPlaylistServer.h"
#include "platform/MediaRelay.h"
#include "platform/NetworkSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

using Kind = FrameGrabber::Error::Kind;
using namespace FfmpegInput;

// A code of 0 means there is no FFmpeg error behind the failure, so the text stands alone;
// otherwise FFmpeg's description follows after a colon.
FrameGrabber::Result failure(Kind kind, const QString& what, int code = 0)
{
    FrameGrabber::Error error;
    error.kind = kind;
    error.code = code;
    error.description = code != 0 ? what + QStringLiteral(": ") + ffmpegErrorText(code) : what;
    return {QImage(), error};
}

struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// An exact comparison is enough, since QUrl keeps schemes in lower case.
bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A byte that would end a header line or a cookie attribute early, letting a value add its own.
bool breaksLine(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// Joins the fields into CRLF-ended lines. An unusable field is dropped on its own and the rest are
// still sent.
QByteArray headerBlock(const QList<QPair<QByteArray, QByteArray>>& fields)
{
    QByteArray block;
    for (const auto& [name, value] : fields) {
        const QByteArray trimmed = name.trimmed();
        if (trimmed.isEmpty() || trimmed.contains(':') || breaksLine(trimmed) || breaksLine(value))
            continue;
        // A fixed Cookie header would go to every host and switch FFmpeg's scoped cookies off.
        if (trimmed.compare("cookie", Qt::CaseInsensitive) == 0)
            continue;
        block += trimmed + ": " + value + "\r\n";
    }
    return block;
}

// The stream's display matrix, or the first frame's when the stream has none.
const int32_t* displayMatrix(const AVStream* stream, const AVFrame* frame)
{
    // The pointer returned leads into the stream or the frame, so both must stay alive while it is
    // used.
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit numbers; shorter data is passed over.
    if (data && size >= 9 * sizeof(int32_t))
        return reinterpret_cast<const int32_t*>(data);
    if (const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX);
        side && side->size >= 9 * sizeof(int32_t))
        return reinterpret_cast<const int32_t*>(side->data);
    return nullptr;
}

// Applies the display matrix, snapped to the nearest quarter turn with or without mirroring.
// The matrix maps source to display points as row vectors in a y-down frame, the same layout
// as QTransform: x' = m[0]·x + m[3]·y, y' = m[1]·x + m[4]·y.
QImage orient(const QImage& image, const int32_t* matrix)
{
    if (!matrix)
        return image;
    const auto sign = [](int32_t v) { return v < 0 ? -1 : 1; };
    int a = 0, b = 0, c = 0, d = 0;
    // The heavier pair decides: a dominant diagonal means no turn or a half turn, a dominant
    // off-diagonal a quarter turn. Only signs are kept, so scale drops out. Doubles are used
    // because the absolute value of the smallest int32 does not fit in an int32.
    if (std::abs(double(matrix[0])) + std::abs(double(matrix[4]))
        >= std::abs(double(matrix[1])) + std::abs(double(matrix[3]))) {
        a = sign(matrix[0]);
        d = sign(matrix[4]);
    } else {
        b = sign(matrix[1]);
        c = sign(matrix[3]);
    }
    if (a == 1 && d == 1)
        return image;
    // M = F·R with F a horizontal mirror when M reverses orientation; R is then a rotation.
    const bool mirror = a * d - b * c < 0;
    // With the mirror taken out, a and b alone give the angle. For a vertical flip, a = 1 and d =
    // -1: the determinant is -1, a becomes -1 and the angle is 180, so the image is mirrored
    // horizontally and then turned by half.
    if (mirror) {
        a = -a;
        b = -b;
    }
    // Example: a = 0, b = 1, c = -1, d = 0 has determinant 1, so there is no mirror, and atan2(1,
    // 0) gives 90 degrees, clockwise in a y-down frame.
    const int degrees = qRound(std::atan2(double(b), double(a)) * 180.0 / M_PI);
    QImage result = mirror ? image.mirrored(true, false) : image;
    if (degrees != 0)
        result = result.transformed(QTransform().rotate(degrees));
    return result;
}

int colourSpaceOf(const AVFrame* frame)
{
    // Tags not listed here fall to the size test as well: 1280×720 takes BT.709, 720×576 the
    // default.
    switch (frame->colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG: return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE170M: return SWS_CS_SMPTE170M;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default:
        // Untagged: high-definition sizes are BT.709 in practice, smaller ones BT.601.
        return frame->width >= 1280 || frame->height > 576 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    }
}

bool isFullRange(const AVFrame* frame)
{
    if (frame->color_range == AVCOL_RANGE_JPEG)
        return true;
    // These formats imply full range by themselves, even when the frame's range tag does not say
    // so.
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return false;
    }
}

FrameGrabber::Result toImage(const AVFrame* frame)
{
    if (frame->width <= 0 || frame->height <= 0)
        return failure(Kind::Convert, QStringLiteral("The decoded frame has no size"));
    // RGB888 has the same byte order as AV_PIX_FMT_RGB24, so the scaler can write straight into
    // the image.
    QImage image(frame->width, frame->height, QImage::Format_RGB888);
    // QImage reports a failed allocation as a null image, not by throwing.
    if (image.isNull())
        return failure(Kind::Convert, QStringLiteral("No memory for a %1×%2 image").arg(frame->width).arg(frame->height));
    // Source and target sizes are equal, so this converts pixels without resizing.
    std::unique_ptr<SwsContext, ScalerFreer> scaler(sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width, frame->height,
        AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scaler)
        return failure(Kind::Convert, QStringLiteral("Cannot convert the pixel format %1 to RGB")
                                          .arg(QString::fromLatin1(av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)))));
    // Has to be set before scaling; otherwise the scaler's default matrix and range would shift
    // the colours of BT.709 or full-range video. The last three arguments are neutral brightness,
    // contrast and saturation, where 1 << 16 is 1.0 in fixed point.
    const int* coefficients = sws_getCoefficients(colourSpaceOf(frame));
    sws_setColorspaceDetails(scaler.get(), coefficients, isFullRange(frame) ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    // QImage pads rows to a multiple of four bytes, so the stride can exceed three bytes per
    // pixel: 101 pixels need 303 bytes but take 304.
    const int destinationStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, destination, destinationStride);
    if (rows <= 0)
        return failure(Kind::Convert, QStringLiteral("Converting the frame to RGB failed"), rows < 0 ? rows : 0);
    return {image, std::nullopt};
}

QThreadPool& grabberPool()
{
    // Apart from the global pool: a slow web stream must not hold up unrelated work.
    static QThreadPool* pool = [] {
        // Left allocated until the process ends, so its destructor, which waits for running work,
        // does not hold up the exit.
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

}  // namespace

FrameGrabber::FrameGrabber(QUrl url, WebContext context)
    : m_url(std::move(url))
    , m_context(std::move(context))
{
}

FrameGrabber::Result FrameGrabber::grab(double seconds) const
{
    // An invalid URL or time skips the relay and goes to grabDirect(), which names the exact
    // error.
    if (isWebScheme(m_url.scheme()) && m_url.isValid() && !m_context.cookies.isEmpty()
        && std::isfinite(seconds) && seconds >= 0)
        return grabThroughRelay(seconds);
    return grabDirect(seconds);
}

FrameGrabber::Result FrameGrabber::grabThroughRelay(double seconds) const
{
    // FFmpeg would send the cookies too widely: a relay on the main thread makes every request
    // with exactly its own cookies, and FFmpeg reads from it without any.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return failure(Kind::Open, QStringLiteral("Cannot open the media without an event loop for its requests"));
    MediaRelay::Settings settings;
    // Values that would break a header line are left out one by one; the grab itself goes on.
    if (!breaksLine(m_context.userAgent.toUtf8()))
        settings.userAgent = m_context.userAgent;
    for (const auto& [name, value] : m_context.headerFields)
        if (!breaksLine(name) && !breaksLine(value))
            settings.headerFields.append({name, value});
    if (!m_context.referer.isEmpty() && !breaksLine(m_context.referer.toUtf8()))
        settings.headerFields.append({"Referer", m_context.referer.toUtf8()});
    settings.cookies = m_context.cookies;
    settings.timeout = std::chrono::seconds(15);

    MediaRelay* relay = nullptr;
    QUrl relayed;
    // Has to run on the main thread. It writes to local variables by reference, so this function
    // must wait until it has finished.
    const auto start = [&] {
        relay = new MediaRelay(settings, NetworkSession::shared(), LocalPlaylistServer::shared());
        relayed = relay->relayURL(m_url);
    };
    if (QThread::currentThread() == application->thread()) {
        start();
        Result result = failure(Kind::Open, QStringLiteral("Cannot open the media"));
        if (!relayed.isEmpty()) {
            // The relay answers from this thread: decode elsewhere and keep the loop running.
            QFutureWatcher<Result> watcher;
            QEventLoop loop;
            // Connected before the future is set, so the finish cannot be missed.
            QObject::connect(&watcher, &QFutureWatcher<Result>::finished, &loop, &QEventLoop::quit);
            // grabDirect() is called because the relay's address is itself a web address, and the
            // grabber made from it carries none of the original context.
            watcher.setFuture(QtConcurrent::run(&grabberPool(), [grabber = FrameGrabber(relayed), seconds] {
                return grabber.grabDirect(seconds);
            }));
            if (!watcher.isFinished())
                loop.exec();
            result = watcher.result();
        }
        // Deleted only now, when the decoding thread has stopped reading from it.
        delete relay;
        return result;
    }
    // Blocks until the main thread has run start, after which relay and relayed are set. On the
    // main thread itself this call would deadlock, hence the separate branch above.
    QMetaObject::invokeMethod(application, start, Qt::BlockingQueuedConnection);
    Result result = relayed.isEmpty() ? failure(Kind::Open, QStringLiteral("Cannot open the media"))
                                      : FrameGrabber(relayed).grabDirect(seconds);
    // The relay is deleted on the thread that created it. The pointer is captured by value because
    // this function may have returned by then.
    QMetaObject::invokeMethod(application, [relay] { delete relay; }, Qt::QueuedConnection);
    return result;
}

FrameGrabber::Result FrameGrabber::grabDirect(double seconds) const
{
    const QString scheme = m_url.scheme();
    const bool web = isWebScheme(scheme);
    if (!m_url.isValid() || !(web || m_url.isLocalFile()))
        return failure(Kind::UnsupportedURL, QStringLiteral("Unsupported URL scheme \"%1\"").arg(scheme));
    if (!std::isfinite(seconds) || seconds < 0)
        return failure(Kind::InvalidTime, QStringLiteral("Invalid time %1").arg(seconds));

    const QByteArray address = location(m_url, web);

    // av_dict_set may allocate or move the dictionary, so the raw pointer is filled first and
    // handed to its owner afterwards.
    AVDictionary* rawOptions = nullptr;
    restrictProtocols(&rawOptions, web);
    if (web) {
        if (!m_context.userAgent.isEmpty() && !breaksLine(m_context.userAgent.toUtf8()))
            av_dict_set(&rawOptions, "user_agent", m_context.userAgent.toUtf8().constData(), 0);
        if (!m_context.referer.isEmpty() && !breaksLine(m_context.referer.toUtf8()))
            av_dict_set(&rawOptions, "referer", m_context.referer.toUtf8().constData(), 0);
        if (const QByteArray headers = headerBlock(m_context.headerFields); !headers.isEmpty())
            av_dict_set(&rawOptions, "headers", headers.constData(), 0);
    }
    std::unique_ptr<AVDictionary, DictionaryFreer> options(rawOptions);

    AVFormatContext* rawInput = nullptr;
    // Opening takes out the options it used and leaves the rest in a possibly different
    // dictionary, so ownership is released before the call and taken back after it, on failure
    // too.
    AVDictionary* optionsInOut = options.release();
    int status = avformat_open_input(&rawInput, address.constData(), nullptr, &optionsInOut);
    options.reset(optionsInOut);
    if (status < 0)
        return failure(Kind::Open, QStringLiteral("Cannot open the media"), status);
    // A failed open frees the context itself, so ownership starts only after success.
    std::unique_ptr<AVFormatContext, InputCloser> input(rawInput);

    if ((status = avformat_find_stream_info(input.get(), nullptr)) < 0)
        return failure(Kind::Open, QStringLiteral("Cannot read the media's streams"), status);

    // Cover art of an audio file is a still picture, not a video frame at a time.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
            input->streams[i]->discard = AVDISCARD_ALL;
    const AVCodec* decoderCodec = nullptr;
    int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoderCodec, 0);
    // The chosen stream is checked once more, so that cover art is reported as no video even if it
    // was picked.
    if (streamIndex >= 0 && (input->streams[streamIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        streamIndex = AVERROR_STREAM_NOT_FOUND;
    if (streamIndex < 0 || !decoderCodec)
        return failure(Kind::NoVideo, QStringLiteral("The media has no decodable video stream"),
                       streamIndex < 0 ? streamIndex : 0);
    AVStream* stream = input->streams[streamIndex];

    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(decoderCodec));
    if (!decoder)
        return failure(Kind::NoVideo, QStringLiteral("Cannot create the video decoder"), AVERROR(ENOMEM));
    if ((status = avcodec_parameters_to_context(decoder.get(), stream->codecpar)) < 0)
        return failure(Kind::NoVideo, QStringLiteral("Cannot set up the video decoder"), status);
    decoder->pkt_timebase = stream->time_base;
    // 0 lets FFmpeg choose the number of threads.
    decoder->thread_count = 0;
    if ((status = avcodec_open2(decoder.get(), decoderCodec, nullptr)) < 0)
        return failure(Kind::NoVideo, QStringLiteral("Cannot open the video decoder"), status);

    // Media time 0 is the start of the whole input, as the player counts it.
    const AVRational timeBase = stream->time_base;
    const int64_t origin = input->start_time != AV_NOPTS_VALUE
        ? av_rescale_q(input->start_time, AV_TIME_BASE_Q, timeBase)
        : (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0);
    // Example: with a time base of 1/90000, an input starting at 1 s and 2.5 seconds asked for,
    // the origin is 90000 and the target 90000 + 225000 = 315000.
    const int64_t target = origin + std::llround(seconds * timeBase.den / timeBase.num);

    // When seeking fails (an unseekable input) the frames are decoded from the start instead.
    av_seek_frame(input.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFreer> best(av_frame_alloc());
    if (!packet || !frame || !best)
        return failure(Kind::Decode, QStringLiteral("Out of memory"), AVERROR(ENOMEM));

    // The seek aims for a key frame at or before the target, so decoding runs forward from there
    // and best holds the latest acceptable frame so far.
    bool haveBest = false;
    bool done = false;
    bool draining = false;
    int lastError = 0;
    while (!done) {
        if (!draining) {
            status = av_read_frame(input.get(), packet.get());
            if (status < 0) {
                // A read error is only noted: the frames still inside the decoder are drained and
                // may yet give a picture.
                if (status != AVERROR_EOF)
                    lastError = status;
                draining = true;
                // A null packet tells the decoder that the input has ended, so it gives out the
                // frames it still holds.
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == streamIndex) {
                    // A damaged packet is skipped; the frames after it may still decode.
                    if (const int sent = avcodec_send_packet(decoder.get(), packet.get()); sent < 0 && sent != AVERROR(EAGAIN))
                        lastError = sent;
                }
                // Packets of other streams are released here too; each read hands over a new
                // reference.
                av_packet_unref(packet.get());
            }
        }
        // One packet may give no frame or several, so frames are taken until the decoder asks for
        // more input.
        for (;;) {
            status = avcodec_receive_frame(decoder.get(), frame.get());
            if (status == AVERROR(EAGAIN)) {
                done = draining;  // a drained decoder has nothing more to give
                break;
            }
            if (status == AVERROR_EOF) {
                done = true;
                break;
            }
            if (status < 0) {
                lastError = status;
                if (draining)
                    done = true;
                break;
            }
            int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE)
                pts = frame->pts;
            // A frame without a timestamp counts as not past the target, so it replaces the one
            // before it.
            const bool after = pts != AV_NOPTS_VALUE && pts > target;
            // Example: for target 315000 and frames at 312000, 315000 and 318000, the second is
            // kept and the third ends the search.
            if (after && haveBest) {
                done = true;
                av_frame_unref(frame.get());
                break;
            }
            // The target of a move must be empty, or its old buffers would leak; the move itself
            // copies no pixels.
            av_frame_unref(best.get());
            av_frame_move_ref(best.get(), frame.get());
            haveBest = true;
            if (after) {  // the first frame already lies past the time: it is the nearest one
                done = true;
                break;
            }
        }
    }

    // When no error was noted, lastError is 0 and the text carries no FFmpeg description.
    if (!haveBest)
        return failure(Kind::Decode, QStringLiteral("No video frame could be decoded"), lastError);

    Result result = toImage(best.get());
    // The matrix is read while the input and the frame are still open. Turning comes after
    // conversion, so a quarter turn swaps the width and height of the finished image.
    if (result.ok())
        result.image = orient(result.image, displayMatrix(stream, best.get()));
    return result;
}

QFuture<FrameGrabber::Result> FrameGrabber::grabAsync(double seconds) const
{
    // The work holds its own copy of the grabber, so this object may be destroyed before the
    // result is ready.
    return QtConcurrent::run(&grabberPool(), [grabber = *this, seconds] { return grabber.grab(seconds); });
}
