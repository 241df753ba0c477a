/*
 * Copies the audio and video packets of several byte ranges of one file, each a complete MP4, into
 * a single MPEG-TS file. `join` feeds the ranges in order to one `Run`; `section` opens each
 * through a `SectionInput`, whose `RangeReader` shows FFmpeg that range alone, then matches its
 * streams to the output's tracks. Packets go from `section` through `write`, which applies the
 * bitstream filter, to `put`, which settles times and hands them to the muxer. The output, the
 * tracks and the end time live on from section to section, so the first section must come first
 * because it creates them, and `finish` comes after the last.
 */
#include "downloads/SectionJoiner.h"

#include "platform/FfmpegInput.h"
#include "platform/FfmpegText.h"

#include <QFile>

#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace SectionJoiner {

namespace {

using PacketPtr = std::unique_ptr<AVPacket, FfmpegInput::PacketFreer>;

constexpr int kReadBufferBytes = 64 * 1024;

// One section of the file, read by FFmpeg through callbacks: it sees a file of its own.
struct RangeReader {
    QFile file;
    qint64 start = 0;
    qint64 length = 0;
    // Counted from the section's start, not the file's: with `start` 1000 and `position` 200 the
    // next byte read is at 1200 in the file.
    qint64 position = 0;

    static int read(void* opaque, uint8_t* buffer, int size)
    {
        auto* range = static_cast<RangeReader*>(opaque);
        // Clips the request at the section's end, or FFmpeg would run on into the next MP4. With
        // `length` 500 and `position` 480 a request for 65536 bytes gets 20, and the next one gets
        // end of file.
        const qint64 wanted = std::min<qint64>(size, range->length - range->position);
        if (wanted <= 0)
            return AVERROR_EOF;
        // Needed before each read, because `seek` below changes `position` and leaves the file's
        // own offset where it was.
        if (!range->file.seek(range->start + range->position))
            return AVERROR(EIO);
        const qint64 got = range->file.read(reinterpret_cast<char*>(buffer), wanted);
        // Nothing read although bytes were wanted means the file is shorter than the section
        // claims; that counts as its end, while a negative result is a disk error.
        if (got <= 0)
            return got == 0 ? AVERROR_EOF : AVERROR(EIO);
        range->position += got;
        return int(got);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* range = static_cast<RangeReader*>(opaque);
        // FFmpeg may add this flag to `whence`; left in, it would make the comparisons below miss.
        whence &= ~AVSEEK_FORCE;
        // A question about the size, not a move: `position` must stay as it is.
        if (whence == AVSEEK_SIZE)
            return range->length;
        const qint64 target = whence == SEEK_SET ? offset
            : whence == SEEK_CUR                 ? range->position + offset
            : whence == SEEK_END                 ? range->length + offset
                                                 : -1;
        // Also catches the -1 of an unknown `whence`. A target equal to `length` is allowed, and
        // the next read then reports the end.
        if (target < 0 || target > range->length)
            return AVERROR(EINVAL);
        range->position = target;
        return target;
    }
};

// The I/O context keeps a pointer to `range`, so an object must stay at its address once `open`
// has run.
struct SectionInput {
    RangeReader range;
    AVIOContext* io = nullptr;
    AVFormatContext* context = nullptr;

    ~SectionInput()
    {
        // Comes before the I/O context is freed, since the demuxer still refers to it. When `open`
        // stopped early, `context` is null and this does nothing.
        avformat_close_input(&context);  // leaves a caller's own I/O context alone
        if (io) {
            // Freed through the context and not through the pointer from `open`, because FFmpeg
            // may have replaced the buffer with another one meanwhile.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    std::optional<QString> open(const QString& path, const Section& section)
    {
        range.file.setFileName(path);
        if (!range.file.open(QIODevice::ReadOnly))
            return range.file.errorString();
        range.start = section.offset;
        range.length = section.length;
        // Must come from FFmpeg's allocator, which is also the one that frees or replaces it.
        auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
        if (!buffer)
            return QStringLiteral("out of memory");
        io = avio_alloc_context(buffer, kReadBufferBytes, 0, &range, &RangeReader::read, nullptr, &RangeReader::seek);
        if (!io) {
            // Until the I/O context exists nothing else owns the buffer; from then on the
            // destructor frees it.
            av_free(buffer);
            return QStringLiteral("out of memory");
        }
        context = avformat_alloc_context();
        if (!context)
            return QStringLiteral("out of memory");
        context->pb = io;
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        AVDictionary* options = nullptr;
        // Nothing but our own reader: an MP4's references to other files are not followed.
        FfmpegInput::restrictProtocols(&options, false);
        // The format is named, not probed, and the null address is fine because `pb` is already
        // set. On failure FFmpeg frees the context and nulls the pointer, which leaves just the
        // I/O context to the destructor.
        int code = avformat_open_input(&context, nullptr, av_find_input_format("mp4"), &options);
        av_dict_free(&options);
        if (code < 0)
            return ffmpegErrorText(code);
        // Reads some packets ahead to complete the stream parameters; FFmpeg keeps them and
        // `av_read_frame` still delivers them.
        if ((code = avformat_find_stream_info(context, nullptr)) < 0)
            return ffmpegErrorText(code);
        return std::nullopt;
    }
};

using OutputPtr = std::unique_ptr<AVFormatContext, FfmpegInput::OutputCloser>;

struct FilterFreer {
    void operator()(AVBSFContext* filter) const { av_bsf_free(&filter); }
};
using FilterPtr = std::unique_ptr<AVBSFContext, FilterFreer>;

// H.264 and HEVC leave MP4 with their parameter sets in the init section; in MPEG-TS they go
// in the stream, and each section brings its own.
const char* annexBFilter(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_H264:
        return "h264_mp4toannexb";
    case AV_CODEC_ID_HEVC:
        return "hevc_mp4toannexb";
    default:
        // Null means the codec's packets go to the output unchanged; `continues` and `section`
        // both rely on that.
        return nullptr;
    }
}

bool sameBytes(const AVCodecParameters* a, const AVCodecParameters* b)
{
    // The sizes are compared first, so `memcmp` never reads past the shorter block nor touches a
    // null pointer when both are empty.
    return a->extradata_size == b->extradata_size
        && (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)) == 0);
}

// Whether a later section's stream can go on in the output stream that `first` began.
bool continues(const AVCodecParameters* first, const AVCodecParameters* later)
{
    if (first->codec_type != later->codec_type || first->codec_id != later->codec_id)
        return false;
    // H.264 going from 1280x720 to 1920x1080 continues, as its filter puts the new parameter sets
    // in the stream. A codec without a filter must keep both its size and its setup bytes.
    if (first->codec_type == AVMEDIA_TYPE_VIDEO)
        return annexBFilter(first->codec_id) || (sameBytes(first, later) && first->width == later->width
                                                 && first->height == later->height);
    // The output writes every audio frame's header from the first section's configuration.
    return first->sample_rate == later->sample_rate && first->ch_layout.nb_channels == later->ch_layout.nb_channels
        && sameBytes(first, later);
}

// A track's place in `m_tracks` is also its output stream's number. `input` and `filter` are
// replaced for each section, while `lastDts` lives on so that times keep rising across the joins.
struct Track {
    int input = -1;            // the stream of the current section
    FilterPtr filter;          // the current section's, for H.264 and HEVC
    int64_t lastDts = AV_NOPTS_VALUE;  // in the output's time base
};

class Run {
public:
    // With the "file:" prefix FFmpeg takes the rest as a path, even when it has a colon that would
    // otherwise look like a protocol.
    explicit Run(const QString& outputPath) : m_location(QByteArray("file:") + QFile::encodeName(outputPath)) {}

    std::optional<Failure> section(const QString& path, const Section& section, bool first)
    {
        // A parameter mismatch is reported with the flag and an empty reason; other failures carry
        // a text.
        const auto failure = [&section](QString reason, bool parameters = false) {
            return std::optional<Failure>(Failure{section.firstIndex, parameters, std::move(reason)});
        };
        SectionInput input;
        if (auto error = input.open(path, section))
            return failure(*error);
        AVFormatContext* context = input.context;
        // Maps output stream numbers to input ones: for data, video and audio streams it holds 1
        // and 2, so output stream 0 is fed from input stream 1.
        std::vector<int> kept;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVMediaType type = context->streams[i]->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
                kept.push_back(int(i));
        }
        if (first) {
            if (auto error = begin(context, kept))
                return failure(*error);
        } else if (kept.size() != m_tracks.size()) {
            return failure(QString(), true);
        }
        // Streams are paired by their order, so a later section that has audio before video, where
        // the first had video before audio, is refused by `continues`.
        for (size_t t = 0; t < kept.size(); ++t) {
            const AVStream* source = context->streams[kept[t]];
            if (!first && !continues(m_output->streams[t]->codecpar, source->codecpar))
                return failure(QString(), true);
            m_tracks[t].input = kept[t];
            // The old filter holds the previous section's parameter sets and must not see this
            // section's packets.
            m_tracks[t].filter.reset();
            if (const char* name = annexBFilter(source->codecpar->codec_id)) {
                AVBSFContext* raw = nullptr;
                int code = av_bsf_alloc(av_bsf_get_by_name(name), &raw);
                if (code < 0)
                    return failure(ffmpegErrorText(code));
                m_tracks[t].filter.reset(raw);
                if ((code = avcodec_parameters_copy(raw->par_in, source->codecpar)) < 0)
                    return failure(ffmpegErrorText(code));
                raw->time_base_in = source->time_base;
                if ((code = av_bsf_init(raw)) < 0)
                    return failure(ffmpegErrorText(code));
                // The output stream must describe what the filter emits, not the MP4 form that
                // `begin` copied. The filter's result is known once it is initialised.
                if (first && (code = avcodec_parameters_copy(m_output->streams[t]->codecpar, raw->par_out)) < 0)
                    return failure(ffmpegErrorText(code));
            }
            // The tag belongs to MP4; zero lets the MPEG-TS muxer choose its own.
            if (first)
                m_output->streams[t]->codecpar->codec_tag = 0;
        }
        // Waits until the loop above has settled the parameters of all tracks, because the header
        // is written from them.
        if (first) {
            if (auto error = openOutput())
                return failure(*error);
        }

        // Each section starts where the one before it ended. The first keeps its times: the
        // other track of a download, rewritten alike, keeps its place beside it.
        const int64_t start = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
        // In microseconds. With the output at 10000000 and a section that begins at 500000 the
        // shift is 9500000, so its first packet lands at 10 seconds.
        const int64_t shift = first ? 0 : m_end - start;
        PacketPtr packet(av_packet_alloc());
        for (;;) {
            const int code = av_read_frame(context, packet.get());
            if (code == AVERROR_EOF)
                break;
            if (code < 0)
                return failure(ffmpegErrorText(code));
            size_t t = 0;
            while (t < m_tracks.size() && m_tracks[t].input != packet->stream_index)
                ++t;
            if (t == m_tracks.size()) {
                av_packet_unref(packet.get());
                continue;
            }
            const AVRational base = context->streams[packet->stream_index]->time_base;
            // The shift in the stream's own ticks: 9500000 microseconds in a base of 1/90000 are
            // 855000.
            const int64_t offset = av_rescale_q(shift, AV_TIME_BASE_Q, base);
            if (packet->pts != AV_NOPTS_VALUE) {
                packet->pts += offset;
                // A maximum, because presentation times don't arrive in order and one track may
                // outlast the other. The next section then starts after the longest of them.
                m_sectionEnd = std::max(m_sectionEnd, av_rescale_q(packet->pts + packet->duration, base, AV_TIME_BASE_Q));
            }
            if (packet->dts != AV_NOPTS_VALUE)
                packet->dts += offset;
            if (auto error = write(t, base, packet.get()))
                return failure(*error);
        }
        // A filter may still hold packets; they must come out before the next section replaces it,
        // and while this section's time base can still be read.
        for (size_t t = 0; t < m_tracks.size(); ++t) {
            if (m_tracks[t].filter) {
                if (auto error = write(t, context->streams[m_tracks[t].input]->time_base, nullptr))
                    return failure(*error);
            }
        }
        // Set once the whole section is through, so a failed section never moves the starting
        // point.
        m_end = m_sectionEnd;
        return std::nullopt;
    }

    std::optional<QString> finish()
    {
        // Also writes out the packets the muxer still holds back for interleaving.
        int code = av_write_trailer(m_output.get());
        if (code < 0)
            return ffmpegErrorText(code);
        // Closing flushes the last buffered bytes, so a write error, such as a full disk, may show
        // up only here.
        if ((code = avio_closep(&m_output->pb)) < 0)
            return ffmpegErrorText(code);
        return std::nullopt;
    }

private:
    std::optional<QString> begin(AVFormatContext* context, const std::vector<int>& kept)
    {
        AVFormatContext* raw = nullptr;
        if (const int code = avformat_alloc_output_context2(&raw, nullptr, "mpegts", m_location.constData()); code < 0)
            return ffmpegErrorText(code);
        // Handed over at once, so that the early returns below don't leak it.
        m_output.reset(raw);
        if (kept.empty())
            return QStringLiteral("no picture and no sound");
        m_tracks.resize(kept.size());
        for (const int index : kept) {
            AVStream* stream = avformat_new_stream(raw, nullptr);
            if (!stream)
                return QStringLiteral("out of memory");
            if (const int code = avcodec_parameters_copy(stream->codecpar, context->streams[index]->codecpar); code < 0)
                return ffmpegErrorText(code);
            // A wish, not a promise: the muxer may set another base when the header is written,
            // which is why `put` rescales to the stream's base at that time.
            stream->time_base = context->streams[index]->time_base;
        }
        return std::nullopt;
    }

    std::optional<QString> openOutput()
    {
        AVDictionary* options = nullptr;
        FfmpegInput::restrictProtocols(&options, false);
        int code = avio_open2(&m_output->pb, m_location.constData(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
        if (code < 0)
            return ffmpegErrorText(code);
        // The first decoding times of a picture with B-frames come before 0; moving this file's
        // times on to make them positive would move it against the other track's file.
        m_output->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
        if ((code = avformat_write_header(m_output.get(), nullptr)) < 0)
            return ffmpegErrorText(code);
        return std::nullopt;
    }

    // Sends one packet (null: the end of the section) through the track's filter, if any, to
    // the output.
    std::optional<QString> write(size_t t, AVRational base, AVPacket* packet)
    {
        Track& track = m_tracks[t];
        // Without a filter nothing is held back, so the end of a section needs no work.
        if (!track.filter)
            return packet ? put(t, base, packet) : std::nullopt;
        int code = av_bsf_send_packet(track.filter.get(), packet);
        if (code < 0)
            return ffmpegErrorText(code);
        PacketPtr out(av_packet_alloc());
        // One packet in may give none or several out, so the filter is emptied before it gets the
        // next.
        while ((code = av_bsf_receive_packet(track.filter.get(), out.get())) >= 0) {
            if (auto error = put(t, base, out.get()))
                return error;
        }
        // The two normal ways for the loop to end: the filter wants more input, or it has been
        // drained after the null packet.
        if (code != AVERROR(EAGAIN) && code != AVERROR_EOF)
            return ffmpegErrorText(code);
        return std::nullopt;
    }

    std::optional<QString> put(size_t t, AVRational base, AVPacket* packet)
    {
        AVStream* stream = m_output->streams[t];
        packet->stream_index = int(t);
        // The byte position was the one in the input and means nothing in the output.
        packet->pos = -1;
        av_packet_rescale_ts(packet, base, stream->time_base);
        // Where a section's first decoding times reach back before the last one of the section
        // before it, they are moved on by a tick (never past their presentation).
        Track& track = m_tracks[t];
        // The muxer refuses decoding times that don't rise. After 900000, a packet with dts 899000
        // and pts 899500 gets 900001 for both; a following dts of 899900 becomes 900002.
        if (packet->dts != AV_NOPTS_VALUE && track.lastDts != AV_NOPTS_VALUE && packet->dts <= track.lastDts) {
            packet->dts = track.lastDts + 1;
            if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts)
                packet->pts = packet->dts;
        }
        if (packet->dts != AV_NOPTS_VALUE)
            track.lastDts = packet->dts;
        // Takes the packet's data; the packet is blank again afterwards.
        if (const int code = av_interleaved_write_frame(m_output.get(), packet); code < 0)
            return ffmpegErrorText(code);
        return std::nullopt;
    }

    QByteArray m_location;
    OutputPtr m_output;
    std::vector<Track> m_tracks;
    int64_t m_end = 0;         // where the next section starts, in microseconds
    int64_t m_sectionEnd = 0;  // the latest end of a packet so far
};

}  // namespace

std::optional<Failure> join(const QString& inputPath, const QList<Section>& sections, const QString& outputPath)
{
    // Returns before the clean-up below, so a file that was already there is not deleted.
    if (QFile::exists(outputPath))
        return Failure{-1, false, outputPath + QStringLiteral(": exists")};
    std::optional<Failure> failure;
    {
        // The inner block ends the `Run`, and with it its hold on the output, before the file is
        // removed.
        Run run(outputPath);
        for (qsizetype i = 0; i < sections.size() && !failure; ++i)
            failure = run.section(inputPath, sections.at(i), i == 0);
        if (!failure) {
            if (auto error = run.finish())
                failure = Failure{-1, false, *error};
        }
    }
    // A failure before the output was opened leaves no file; the removal then does nothing, and
    // its result is ignored.
    if (failure)
        QFile::remove(outputPath);
    return failure;
}

}  // namespace SectionJoiner
