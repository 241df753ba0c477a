/*
 * Formats an error code in a stack buffer and copies it.
 */
#include "platform/FfmpegText.h"

extern "C" {
#include <libavutil/error.h>
}

QString ffmpegErrorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}
