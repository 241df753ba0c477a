#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>

// How the settings store a chunk length: clamped to 60...600 seconds, then rounded to the
// nearest multiple of 10 with halves away from zero (64 -> 60, 65 -> 70, 595 -> 600).
inline qint64 storableChunkDurationSeconds(qint64 seconds)
{
    const qint64 clamped = std::clamp<qint64>(seconds, 60, 600);
    return static_cast<qint64>(std::round(double(clamped) / 10.0)) * 10;
}
