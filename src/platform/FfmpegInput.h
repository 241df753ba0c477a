#pragma once

#include <QByteArray>
#include <QUrl>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// What every reader of media through FFmpeg's own demuxers shares (and the joiners that write
// what they read): owners of its objects and the input set-up for a file or an http(s) address.
namespace FfmpegInput {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct DictionaryFreer {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
// An output context of the muxers, with the file it writes when it has one open.
struct OutputCloser {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

// What FFmpeg opens: the encoded address of a web URL, "file:" and the path of a local file (the
// file protocol does not percent-decode).
QByteArray location(const QUrl& url, bool web);
// Adds the protocols the input may use (http, https and what they need, or the file alone)
// and, for the web, the stall time-out.
void restrictProtocols(AVDictionary** options, bool web);

}  // namespace FfmpegInput
