/*
 * Decodes the first audio track of a media source with FFmpeg and writes it as a job audio file,
 * or only reads the duration. In a conversion, packets go from the demuxer to the decoder, and its
 * frames pass through the resampler into one sample buffer and on to the writer. The lambdas
 * inside the conversion share that buffer, the current frame and the result. At the end the
 * decoder has to be emptied before the resampler, because its last frames still feed the
 * resampler.
 */
#include "platform/AudioConverter.h"
#include "platform/FfmpegInput.h"
#include "platform/FfmpegText.h"

#include "platform/AudioFile.h"
#include "platform/AudioFileWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

using Kind = AudioConverter::Error::Kind;
using namespace FfmpegInput;

// FFmpeg's own text is appended only for a nonzero code; with code 0 the description stays as
// given.
AudioConverter::Error error(Kind kind, const QString& what, int code = 0)
{
    return {kind, code, code != 0 ? what + QStringLiteral(": ") + ffmpegErrorText(code) : what};
}

struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// The resampler for the format of the frames at hand; made again when the decoder's output
// format changes part-way (a stream that switches its rate or channels).
class Resampler {
public:
    // A channel layout can own heap memory, for instance a custom channel map, so it needs its own
    // release besides the context's.
    ~Resampler() { av_channel_layout_uninit(&m_layout); }

    // False until a configure has succeeded, because there is no context yet; the first frame
    // therefore goes through configure.
    bool matches(const AVFrame* frame) const
    {
        return m_context && frame->format == m_format && frame->sample_rate == m_rate
            && av_channel_layout_compare(&frame->ch_layout, &m_layout) == 0;
    }

    // Prepares for `frame`'s format; the caller has drained the previous resampler first.
    int configure(const AVFrame* frame)
    {
        // The old context goes first, so any failure below leaves no context and matches() stays
        // false. Samples it still held are lost here, which is why the caller drains it
        // beforehand.
        m_context.reset();
        av_channel_layout_uninit(&m_layout);
        // Keeps the frame's own layout, not the substitute chosen below. An unspecified layout
        // does not compare equal to a named one, so storing the substitute would rebuild the
        // resampler for every such frame.
        if (const int copied = av_channel_layout_copy(&m_layout, &frame->ch_layout); copied < 0)
            return copied;
        // A layout that names only a channel count gets the usual one for that count.
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* raw = nullptr;
        // The output side is fixed to packed 16-bit mono, which is why callers can pass a single
        // int16_t buffer whatever the input looks like.
        int status = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, AudioFile::jobSampleRate, &in,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        // The context holds its own copy of the layout, so this one can be released before
        // swr_init.
        av_channel_layout_uninit(&in);
        m_context.reset(raw);
        if (status >= 0)
            status = swr_init(m_context.get());
        if (status < 0) {
            m_context.reset();
            return status;
        }
        // Recorded only after success, together with the layout above, as the key that matches()
        // compares.
        m_format = frame->format;
        m_rate = frame->sample_rate;
        return 0;
    }

    SwrContext* get() const { return m_context.get(); }

private:
    std::unique_ptr<SwrContext, ResamplerFreer> m_context;
    AVChannelLayout m_layout{};
    int m_format = -1;
    int m_rate = 0;
};

}  // namespace

std::optional<double> AudioConverter::probeDuration(const QUrl& source)
{
    const bool web = source.scheme() == QLatin1String("http") || source.scheme() == QLatin1String("https");
    if (!source.isValid() || !(web || source.isLocalFile()))
        return std::nullopt;
    const QByteArray address = location(source, web);
    AVDictionary* rawOptions = nullptr;
    restrictProtocols(&rawOptions, web);
    AVFormatContext* rawInput = nullptr;
    const int status = avformat_open_input(&rawInput, address.constData(), nullptr, &rawOptions);
    // avformat_open_input leaves the options it did not use in the dictionary, so the remainder
    // needs an owner on success and failure alike.
    std::unique_ptr<AVDictionary, DictionaryFreer> leftover(rawOptions);
    if (status < 0)
        return std::nullopt;
    // Wrapped only after the status check, because a failed open has already freed the context.
    std::unique_ptr<AVFormatContext, InputCloser> input(rawInput);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    AVStream* stream = nullptr;
    for (unsigned i = 0; i < input->nb_streams && !stream; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            stream = input->streams[i];
    if (!stream)
        return std::nullopt;
    // The container's duration counts in units of 1/AV_TIME_BASE, that is microseconds: 90500000
    // gives 90.5 s.
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        return double(input->duration) / AV_TIME_BASE;
    // The fallback counts in the stream's own time base: 441000 ticks of 1/44100 give 10 s.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return double(stream->duration) * av_q2d(stream->time_base);
    return std::nullopt;
}

AudioConverter::Result AudioConverter::convert(const QUrl& source, const QString& destinationPath,
                                               const Progress& progress)
{
    Result result;
    // Returns a copy of the shared result, so a failure part-way still carries the sample count
    // and source duration reached so far.
    const auto fail = [&result](Error e) {
        result.error = std::move(e);
        return result;
    };

    const bool web = source.scheme() == QLatin1String("http") || source.scheme() == QLatin1String("https");
    if (!source.isValid() || !(web || source.isLocalFile()))
        return fail(error(Kind::open, QStringLiteral("Unsupported URL scheme \"%1\"").arg(source.scheme())));
    const QByteArray address = location(source, web);

    AVDictionary* rawOptions = nullptr;
    restrictProtocols(&rawOptions, web);
    AVFormatContext* rawInput = nullptr;
    int status = avformat_open_input(&rawInput, address.constData(), nullptr, &rawOptions);
    std::unique_ptr<AVDictionary, DictionaryFreer> leftover(rawOptions);
    if (status < 0)
        return fail(error(Kind::open, QStringLiteral("Cannot open the media"), status));
    std::unique_ptr<AVFormatContext, InputCloser> input(rawInput);
    if ((status = avformat_find_stream_info(input.get(), nullptr)) < 0)
        return fail(error(Kind::open, QStringLiteral("Cannot read the media's streams"), status));

    AVStream* stream = nullptr;
    // Runs over all streams, unlike the search in probeDuration, because those after the chosen
    // one must be marked for discarding as well; a second audio track lands in the else branch
    // too.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* candidate = input->streams[i];
        if (!stream && candidate->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            stream = candidate;
        else
            candidate->discard = AVDISCARD_ALL;
    }
    if (!stream)
        return fail(error(Kind::noAudioTrack, QStringLiteral("The media has no audio track")));

    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        result.sourceDuration = double(input->duration) / AV_TIME_BASE;
    else if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        result.sourceDuration = double(stream->duration) * av_q2d(stream->time_base);
    // 10 s give 160000 samples. An unknown duration gives 0, which turns off both progress and the
    // leading silence below.
    const double expectedSamples = result.sourceDuration * AudioFile::jobSampleRate;

    // Where the track ends, when the container states it (not an estimate from timestamps or
    // the bit rate, which can fall short of the real end): the decoder's padding after that
    // point is cut off, and a file whose packets stop well before it was cut short (demuxers
    // report such a file as an ordinary end of file).
    const AVRational timeBase = stream->time_base;
    std::optional<int64_t> trackEnd;
    // In track ticks, with a missing start time counted as 0: at 1/48000, a start of 1024 and a
    // duration of 480000 put the end at 481024.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0
        && input->duration_estimation_method == AVFMT_DURATION_FROM_STREAM)
        trackEnd = (stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0) + stream->duration;
    // Stays empty while no packet carries a timestamp, and the check for a shortened file is then
    // skipped.
    std::optional<int64_t> packetsEnd;

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail(error(Kind::decoder, QStringLiteral("No decoder for the audio codec \"%1\"")
                                             .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id)))));
    std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return fail(error(Kind::decoder, QStringLiteral("Cannot create the audio decoder"), AVERROR(ENOMEM)));
    if ((status = avcodec_parameters_to_context(decoder.get(), stream->codecpar)) < 0)
        return fail(error(Kind::decoder, QStringLiteral("Cannot set up the audio decoder"), status));
    // Tells the decoder the unit of the packet timestamps. The frame timestamps are rescaled from
    // the same time base further down.
    decoder->pkt_timebase = stream->time_base;
    if ((status = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return fail(error(Kind::decoder, QStringLiteral("Cannot open the audio decoder"), status));

    // The destination is first touched here, so a source that cannot be opened or decoded leaves
    // an existing file in place.
    if (const auto removed = AudioFileWriter::removeExisting(destinationPath))
        return fail({Kind::removeDestination, removed->code, removed->description});
    AudioFileWriter writer;
    if (const auto created = writer.create(destinationPath))
        return fail({Kind::createDestination, created->code, created->description});

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return fail(error(Kind::resampler, QStringLiteral("Out of memory"), AVERROR(ENOMEM)));

    Resampler resampler;
    // Scratch space shared by silence, conversion and draining. It only grows, so its size can
    // exceed the number of valid samples; the count passed to written() is what matters.
    std::vector<int16_t> output;
    bool started = false;
    // Passes the first `samples` entries of the buffer to the writer. Write errors are not looked
    // at here; the packet loop checks for them after each packet.
    const auto written = [&](int samples) {
        if (samples <= 0)
            return;
        writer.append(output.data(), samples);
        result.samplesWritten += samples;
        if (progress && expectedSamples > 0) {
            // Capped because the stated duration can be shorter than the audio actually decoded.
            progress(std::min(1.0, double(result.samplesWritten) / expectedSamples));
        }
    };
    // Everything the resampler still holds (its filter delay), written out.
    const auto drain = [&]() -> int {
        // Without a resampler no frame has been converted yet, so there is nothing to flush.
        if (!resampler.get())
            return 0;
        for (;;) {
            // The floor of 1024 leaves room to write even when the estimate is 0 or an error code;
            // the loop ends when swr_convert itself returns 0.
            const int capacity = std::max(1024, swr_get_out_samples(resampler.get(), 0));
            if (output.size() < size_t(capacity))
                output.resize(size_t(capacity));
            uint8_t* out = reinterpret_cast<uint8_t*>(output.data());
            const int n = swr_convert(resampler.get(), &out, capacity, nullptr, 0);
            if (n < 0)
                return n;
            if (n == 0)
                return 0;
            written(n);
        }
    };
    const auto convertFrame = [&]() -> std::optional<Error> {
        if (!resampler.matches(frame.get())) {
            // Flushes the old resampler before it is replaced, so its delayed samples land ahead
            // of those in the new format.
            if (const int drained = drain(); drained < 0)
                return error(Kind::resampler, QStringLiteral("Converting the audio failed"), drained);
            if (const int configured = resampler.configure(frame.get()); configured < 0)
                return error(Kind::resampler, QStringLiteral("Cannot convert the audio to 16 kHz mono"), configured);
        }
        // Input samples to use from this frame; lowered below when the frame runs past the track's
        // end.
        int count = frame->nb_samples;
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        if (!started) {
            // Set before the timestamp is looked at: only the first frame may add silence, even if
            // it has no timestamp.
            started = true;
            // The file's first sample is the media's time zero (where the player's timeline
            // starts): audio that begins later is preceded by silence.
            if (pts != AV_NOPTS_VALUE) {
                // The container's start time is in microseconds and has to be brought to track
                // ticks before it can be subtracted from pts.
                const int64_t origin = input->start_time != AV_NOPTS_VALUE
                    ? av_rescale_q(input->start_time, AV_TIME_BASE_Q, timeBase)
                    : 0;
                // With an origin of 0 and a time base of 1/48000, a first pts of 24000 is 0.5 s
                // and gives 8000 samples of silence.
                int64_t lead = av_rescale_q(pts - origin, timeBase, AVRational{1, AudioFile::jobSampleRate});
                // A lead that reaches the expected length of the whole output adds no silence,
                // which bounds what an odd timestamp can write.
                if (lead > 0 && double(lead) < expectedSamples) {
                    // resize() zeroes only the elements it adds, so those already there are
                    // cleared first.
                    std::fill(output.begin(), output.end(), int16_t(0));
                    output.resize(std::max<size_t>(output.size(), 4096), 0);
                    while (lead > 0) {
                        // Written in blocks of the buffer's size: 8000 samples go out as 4096 and
                        // then 3904 from a 4096-sample buffer.
                        const int block = int(std::min<int64_t>(lead, int64_t(output.size())));
                        written(block);
                        lead -= block;
                    }
                }
            }
        }
        if (trackEnd && pts != AV_NOPTS_VALUE && frame->sample_rate > 0) {
            // Samples from this frame's start to the track's end, at the frame's rate. With the
            // end at 481024, a pts of 480512 and 1/48000 ticks at 48000 Hz, 512 are left, so a
            // frame of 1024 keeps its first half.
            const int64_t left = av_rescale_q(*trackEnd - pts, timeBase, AVRational{1, frame->sample_rate});
            // A frame that starts at or after the end clamps to 0 and is dropped without an error.
            count = int(std::clamp<int64_t>(left, 0, count));
            if (count == 0)
                return std::nullopt;
        }
        // An upper bound that includes input the resampler is still holding, so one call can take
        // the whole frame.
        const int capacity = swr_get_out_samples(resampler.get(), count);
        if (capacity < 0)
            return error(Kind::resampler, QStringLiteral("Converting the audio failed"), capacity);
        if (output.size() < size_t(capacity))
            output.resize(size_t(capacity));
        uint8_t* out = reinterpret_cast<uint8_t*>(output.data());
        // extended_data holds a pointer for each plane, also for planar audio with more channels
        // than the frame's fixed data array has room for. The return value n can be below the
        // capacity, or 0 while the filter fills.
        const int n = swr_convert(resampler.get(), &out, capacity,
                                  const_cast<const uint8_t**>(frame->extended_data), count);
        if (n < 0)
            return error(Kind::resampler, QStringLiteral("Converting the audio failed"), n);
        written(n);
        return std::nullopt;
    };
    // Takes every frame the decoder has ready. A frame that fails to decode is skipped.
    const auto receive = [&]() -> std::optional<Error> {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            // EAGAIN means the decoder wants another packet, EOF that it is empty after the final
            // flush; both end the loop normally.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return std::nullopt;
            if (got < 0)
                continue;
            auto failed = convertFrame();
            // Released before the error is examined, so both outcomes drop the frame's buffers.
            av_frame_unref(frame.get());
            if (failed)
                return failed;
        }
    };

    for (;;) {
        status = av_read_frame(input.get(), packet.get());
        if (status == AVERROR_EOF)
            break;
        if (status < 0)
            return fail(error(Kind::read, QStringLiteral("Reading the media failed"), status));
        // Packets of other streams may still arrive despite the discard flag, and must not reach
        // this decoder.
        if (packet->stream_index == stream->index) {
            // Keeps the furthest end seen, so a packet with an earlier timestamp cannot move it
            // back. A negative duration counts as 0.
            if (packet->pts != AV_NOPTS_VALUE)
                packetsEnd = std::max(packetsEnd.value_or(INT64_MIN), packet->pts + std::max<int64_t>(0, packet->duration));
            // A damaged packet is skipped; the packets after it may still decode.
            int sent = avcodec_send_packet(decoder.get(), packet.get());
            // EAGAIN means the packet was not taken because decoded frames are waiting. They are
            // collected first, then the same packet is offered again; otherwise its audio would be
            // missing.
            if (sent == AVERROR(EAGAIN)) {
                if (auto failed = receive())
                    return fail(*failed);
                sent = avcodec_send_packet(decoder.get(), packet.get());
            }
            av_packet_unref(packet.get());
            if (sent >= 0) {
                if (auto failed = receive())
                    return fail(*failed);
            }
        } else {
            av_packet_unref(packet.get());
        }
        // Stops reading once writing has failed. The checks below are then skipped and finish() is
        // left to report the error.
        if (writer.error())
            break;
    }
    // Half a second is 24000 ticks at 1/48000, so with a track end of 481024 the conversion fails
    // when the packets end before 457024.
    if (!writer.error() && trackEnd && packetsEnd
        && *packetsEnd < *trackEnd - av_rescale_q(AV_TIME_BASE / 2, AV_TIME_BASE_Q, timeBase)) {
        return fail(error(Kind::read, QStringLiteral("The media ends at %1 s, before its audio track does at %2 s")
                                          .arg(double(*packetsEnd) * av_q2d(timeBase), 0, 'f', 3)
                                          .arg(double(*trackEnd) * av_q2d(timeBase), 0, 'f', 3)));
    }
    if (!writer.error()) {
        // A null packet switches the decoder to flushing, and receive() then collects the frames
        // it held back. Only after that is the resampler's remainder complete.
        avcodec_send_packet(decoder.get(), nullptr);
        if (auto failed = receive())
            return fail(*failed);
        if (const int drained = drain(); drained < 0)
            return fail(error(Kind::resampler, QStringLiteral("Converting the audio failed"), drained));
    }
    // Called on the write-error path too, so such failures come out as Kind::write.
    if (const auto finished = writer.finish())
        return fail({Kind::write, finished->code, finished->description});
    return result;
}
