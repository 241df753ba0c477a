#include "platform/FfmpegInput.h"

namespace {

// Network reads that stall longer than this fail instead of holding a thread for good.
constexpr const char* kNetworkTimeoutMicroseconds = "15000000";

}  // namespace

namespace FfmpegInput {

QByteArray location(const QUrl& url, bool web)
{
    return web ? url.toEncoded() : QByteArray("file:") + url.toLocalFile().toUtf8();
}

void restrictProtocols(AVDictionary** options, bool web)
{
    av_dict_set(options, "protocol_whitelist", web ? "http,https,tcp,tls,crypto" : "file", 0);
    if (web)
        av_dict_set(options, "rw_timeout", kNetworkTimeoutMicroseconds, 0);
}

}  // namespace FfmpegInput
