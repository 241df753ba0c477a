#include "core/PlaybackTimeFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

QString formatPlaybackTime(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("00:00");
    // A finite value past the 64-bit range would make the conversion undefined; such a time is
    // never real, so it reads as the largest representable one.
    constexpr double limit = 9.0e18;
    const std::int64_t s = seconds >= limit ? std::numeric_limits<std::int64_t>::max()
                                            : static_cast<std::int64_t>(seconds);
    const long long minutes = static_cast<long long>(s % 3600 / 60);
    const long long secs = static_cast<long long>(s % 60);
    char buffer[48];
    if (s < 3600)
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", minutes, secs);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600), minutes, secs);
    return QString::fromLatin1(buffer);
}
