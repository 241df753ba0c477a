#include "ai/TranscriptionEngine.h"

#include <algorithm>
#include <cmath>

qint64 estimatedChunkSeconds(qint64 wavByteCount)
{
    const qint64 audioBytes = std::max<qint64>(0, wavByteCount - 44);
    return static_cast<qint64>(std::round(static_cast<double>(audioBytes) / 32000.0));
}
