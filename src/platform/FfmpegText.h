#pragma once

#include <QString>

// FFmpeg's own description of one of its error codes (av_strerror), for error texts and logs.
// Thread-safe.
QString ffmpegErrorText(int code);
