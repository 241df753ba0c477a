#include "ui/player/PlaybackTimeFormatter.h"

#include <cmath>
#include <cstdio>

QString formatPlaybackTime(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("00:00");
    // Beyond this the value no longer fits the integer arithmetic; such lengths do not occur.
    const long long s = static_cast<long long>(std::min(seconds, 9.0e15));
    char text[48];
    if (s < 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld", (s % 3600) / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    return QString::fromLatin1(text);
}
