/*
 * Copies the video streams of one file and the audio streams of another into a new MP4 or MPEG-TS
 * file without re-encoding. run() opens both inputs, creates an output stream for each one kept
 * and writes the header. It then holds one packet per input, writes whichever is earlier by
 * timeOf() and refills that input with advance(), until both have ended. Errors travel up as text,
 * and join() removes the output when there is one.
 */
#include "downloads/StreamJoiner.h"

#include "platform/FfmpegInput.h"
#include "platform/FfmpegText.h"

#include <QFile>

#include <memory>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace StreamJoiner {

namespace {

using InputPtr = std::unique_ptr<AVFormatContext, FfmpegInput::InputCloser>;
using PacketPtr = std::unique_ptr<AVPacket, FfmpegInput::PacketFreer>;

using OutputPtr = std::unique_ptr<AVFormatContext, FfmpegInput::OutputCloser>;

struct Input {
    InputPtr context;
    // Filled by addStreams(); advance() uses it to skip packets and run() to renumber them.
    std::vector<int> outputIndex;  // per input stream; -1 for a stream that is left out
    PacketPtr next{av_packet_alloc()};
    bool ended = false;
};

std::optional<QString> open(const QString& path, Input* input)
{
    AVDictionary* raw = nullptr;
    FfmpegInput::restrictProtocols(&raw, false);
    std::unique_ptr<AVDictionary, FfmpegInput::DictionaryFreer> options(raw);
    AVFormatContext* context = nullptr;
    const QByteArray location = FfmpegInput::location(QUrl::fromLocalFile(path), false);
    // avformat_open_input replaces the dictionary with the entries it did not use, so ownership is
    // given up here and what comes back is freed by hand, on success and failure alike.
    AVDictionary* opened = options.release();
    int code = avformat_open_input(&context, location.constData(), nullptr, &opened);
    av_dict_free(&opened);
    if (code < 0)
        return ffmpegErrorText(code);
    // Taken over only after success: on failure avformat_open_input has already freed the context.
    input->context.reset(context);
    if ((code = avformat_find_stream_info(context, nullptr)) < 0)
        return ffmpegErrorText(code);
    return std::nullopt;
}

// Adds `input`'s streams of `type` to the output.
std::optional<QString> addStreams(Input& input, AVMediaType type, AVFormatContext* output)
{
    AVFormatContext* context = input.context.get();
    // All streams start as left out; only those of the wanted type get an output index below.
    input.outputIndex.assign(context->nb_streams, -1);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* source = context->streams[i];
        if (source->codecpar->codec_type != type)
            continue;
        AVStream* stream = avformat_new_stream(output, nullptr);
        if (!stream)
            return QStringLiteral("out of memory");
        if (const int code = avcodec_parameters_copy(stream->codecpar, source->codecpar); code < 0)
            return ffmpegErrorText(code);
        stream->codecpar->codec_tag = 0;  // the output container chooses its own tag
        // Only a proposal: writing the header may change it, so run() rescales each packet to the
        // time base the output stream ends up with.
        stream->time_base = source->time_base;
        input.outputIndex[i] = stream->index;
    }
    return std::nullopt;
}

// Reads `input`'s next packet of a kept stream; false at its end.
bool advance(Input& input)
{
    // Passes over packets of streams that are left out. The unref comes first in each round, so a
    // skipped packet's data is released before the next read.
    for (;;) {
        av_packet_unref(input.next.get());
        if (av_read_frame(input.context.get(), input.next.get()) < 0) {
            input.ended = true;
            return false;
        }
        const int index = input.next->stream_index;
        if (index >= 0 && index < int(input.outputIndex.size()) && input.outputIndex[size_t(index)] >= 0)
            return true;
    }
}

// The packet's decoding time in microseconds, for choosing which input goes next.
int64_t timeOf(const Input& input)
{
    const AVPacket* packet = input.next.get();
    // Decoding time is preferred because it rises through a stream, while presentation times may
    // jump back and forth. A dts of 90000 at a time base of 1/90000 gives 1,000,000.
    const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    // A packet without any time sorts before all others, so it is written at once and does not
    // hold its input back.
    if (ts == AV_NOPTS_VALUE)
        return INT64_MIN;
    return av_rescale_q(ts, input.context->streams[packet->stream_index]->time_base, AV_TIME_BASE_Q);
}

std::optional<QString> run(const QString& videoPath, const QString& audioPath, const QString& outputPath, Format format)
{
    Input inputs[2];
    if (auto error = open(videoPath, &inputs[0]))
        return error;
    if (auto error = open(audioPath, &inputs[1]))
        return error;

    AVFormatContext* rawOutput = nullptr;
    const char* muxer = format == Format::mp4 ? "mp4" : "mpegts";
    const QByteArray location = QByteArray("file:") + QFile::encodeName(outputPath);
    if (const int code = avformat_alloc_output_context2(&rawOutput, nullptr, muxer, location.constData()); code < 0)
        return ffmpegErrorText(code);
    OutputPtr output(rawOutput);
    if (auto error = addStreams(inputs[0], AVMEDIA_TYPE_VIDEO, output.get()))
        return error;
    // Noted before the sound is added, so that the check below can tell a missing picture (0) from
    // missing sound (a count that has not grown).
    const unsigned videoStreams = output->nb_streams;
    if (auto error = addStreams(inputs[1], AVMEDIA_TYPE_AUDIO, output.get()))
        return error;
    if (videoStreams == 0 || output->nb_streams == videoStreams)
        return QStringLiteral("no picture or no sound to join");

    AVDictionary* openOptions = nullptr;
    FfmpegInput::restrictProtocols(&openOptions, false);
    int code = avio_open2(&output->pb, location.constData(), AVIO_FLAG_WRITE, nullptr, &openOptions);
    av_dict_free(&openOptions);
    if (code < 0)
        return ffmpegErrorText(code);
    if ((code = avformat_write_header(output.get(), nullptr)) < 0)
        return ffmpegErrorText(code);

    // The joined file starts at 0: the earliest start of the two is taken off every timestamp
    // (each track keeps its offset to the other).
    int64_t origin = AV_NOPTS_VALUE;
    // With the picture starting at 1,400,000 microseconds and the sound at 1,380,000, the origin
    // is 1,380,000: the sound then starts at 0 and the picture at 20,000. An input of unknown
    // start has no say.
    for (const Input& input : inputs) {
        const int64_t start = input.context->start_time;
        if (start != AV_NOPTS_VALUE && (origin == AV_NOPTS_VALUE || start < origin))
            origin = start;
    }
    if (origin == AV_NOPTS_VALUE)
        origin = 0;

    // Both inputs need a packet in hand before their times can be compared.
    for (Input& input : inputs)
        advance(input);
    for (;;) {
        Input* next = nullptr;
        for (Input& input : inputs) {
            // On equal times the picture goes first, since a later input has to be strictly
            // earlier to replace it.
            if (!input.ended && (!next || timeOf(input) < timeOf(*next)))
                next = &input;
        }
        if (!next)
            break;
        AVPacket* packet = next->next.get();
        const AVStream* source = next->context->streams[packet->stream_index];
        // The origin in the packet's own units: 1,380,000 microseconds at 1/90000 are 124,200.
        const int64_t shift = av_rescale_q(origin, AV_TIME_BASE_Q, source->time_base);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= shift;
        // From here the index means an output stream, so the source stream had to be looked up
        // before. timeOf() must not see this packet again, which the advance() at the end of the
        // round ensures.
        packet->stream_index = next->outputIndex[size_t(packet->stream_index)];
        av_packet_rescale_ts(packet, source->time_base, output->streams[packet->stream_index]->time_base);
        // The byte position belonged to the input file and means nothing in the output.
        packet->pos = -1;
        // Takes the packet's data; the packet is blank again afterwards.
        if ((code = av_interleaved_write_frame(output.get(), packet)) < 0)
            return ffmpegErrorText(code);
        advance(*next);
    }
    // Writes out the packets still held for interleaving and completes the container, so it must
    // come before the output is closed.
    if ((code = av_write_trailer(output.get())) < 0)
        return ffmpegErrorText(code);
    // Closing flushes the last buffered bytes, so a failure here means that the file is
    // incomplete.
    if ((code = avio_closep(&output->pb)) < 0)
        return ffmpegErrorText(code);
    return std::nullopt;
}

}  // namespace

std::optional<QString> join(const QString& videoPath, const QString& audioPath, const QString& outputPath, Format format)
{
    // Checked before run(), because any error after this point removes whatever is at outputPath,
    // which would include a file that was there before.
    if (QFile::exists(outputPath))
        return outputPath + QStringLiteral(": exists");
    std::optional<QString> error = run(videoPath, audioPath, outputPath, format);
    if (error)
        QFile::remove(outputPath);
    return error;
}

}  // namespace StreamJoiner
