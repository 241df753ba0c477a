/*
 * Turns the loudness of a recording into a list of time spans. One pass over the file yields a
 * start time and an RMS level per frame, in two parallel vectors, and the later steps work on
 * these without the samples. The order of the steps matters: the threshold needs the complete set
 * of levels, short silences are filled in before segments are formed, and long segments are cut
 * before neighbours are joined, so that a join can respect the length limit.
 */
#include "jobs/SpeechDetector.h"

#include "platform/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace SileroVAD {

namespace {

constexpr double windowSeconds = 0.032;
constexpr double hopSeconds = 0.016;
// Merge gaps become frame counts with this fixed frame time, whatever the sample rate.
constexpr double gapFrameSeconds = 0.016;
constexpr float thresholdFactor = 3.0f;
constexpr qint64 readBlockFrames = 1 << 16;

// The sum of squares in single precision, in eight lanes so that it runs in vector registers
// (the order of the additions is all that differs from a plain loop).
float sumOfSquares(const float* x, qint64 n)
{
    float lanes[8] = {};
    qint64 i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int j = 0; j < 8; ++j)
            lanes[j] += x[i + j] * x[i + j];
    }
    float sum = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
    for (; i < n; ++i)
        sum += x[i] * x[i];
    return sum;
}

}  // namespace

QList<VADSegment> detectSpeechSegments(const QUrl& audioURL, double mergeGap, double maxSegmentDuration)
{
    if (!audioURL.isLocalFile())
        throw VADError::audioReadFailed();
    AudioFile file;
    if (const auto error = file.open(audioURL.toLocalFile()))
        throw error->kind == AudioFile::Error::Kind::unsupportedFormat ? VADError::invalidAudioFormat()
                                                                       : VADError::audioReadFailed();

    const double sampleRate = file.format().sampleRate;
    const qint64 length = file.frameCount();
    const double duration = double(length) / sampleRate;
    if (duration <= 0)
        return {};

    const auto frameSize = static_cast<uint32_t>(sampleRate * windowSeconds);
    const auto hop = static_cast<uint32_t>(sampleRate * hopSeconds);
    if (hop == 0 || frameSize == 0)
        throw VADError::invalidAudioFormat();

    // Frame levels, through one buffer that slides along the file.
    std::vector<double> times;
    std::vector<float> levels;
    // Rounds up, which is exactly the number of loop passes: 1000 samples with a hop of 256 give 4
    // frames, at 0, 256, 512 and 768.
    const qint64 expectedFrames = (length + hop - 1) / hop;
    times.reserve(size_t(expectedFrames));
    levels.reserve(size_t(expectedFrames));
    // The extra frameSize leaves room for the kept tail, which is shorter than one window, so a
    // refill can still ask for a full read block.
    std::vector<float> buffer(size_t(readBlockFrames + frameSize));
    qint64 bufferStart = 0;
    qint64 bufferEnd = 0;
    // Windows overlap by half: the second half of one window is the first half of the next.
    const bool halves = frameSize == 2 * hop;
    // The previous window's second-half sum, reused as the first half of the next one. At 16 kHz
    // the sizes are 512 and 256 and this applies; at 44.1 kHz they truncate to 1411 and 705, so
    // each window is summed afresh.
    std::optional<float> carried;
    for (qint64 position = 0; position < length; position += hop) {
        const qint64 n = std::min<qint64>(length - position, frameSize);
        if (position + n > bufferEnd) {
            // The samples already read from position onwards are moved to the front, since the
            // file is read strictly forwards and cannot supply them again. Source and target may
            // overlap, hence memmove.
            const qint64 keep = std::max<qint64>(0, bufferEnd - position);
            if (keep > 0)
                std::memmove(buffer.data(), buffer.data() + (position - bufferStart), size_t(keep) * sizeof(float));
            bufferStart = position;
            bufferEnd = position + keep;
            const qint64 want = std::min<qint64>(qint64(buffer.size()) - keep, length - bufferEnd);
            const qint64 got = file.readFirstChannel(buffer.data() + keep, want);
            if (got < 0)
                break;  // the frames measured so far stand
            bufferEnd += got;
            // A short read is fine as long as it covers the current window; otherwise the scan
            // ends here with the levels gathered so far.
            if (position + n > bufferEnd)
                break;
        }
        const float* window = buffer.data() + (position - bufferStart);
        float sum;
        if (halves && n == frameSize) {
            const float first = carried ? *carried : sumOfSquares(window, hop);
            const float second = sumOfSquares(window + hop, hop);
            sum = first + second;
            carried = second;
        } else {
            sum = sumOfSquares(window, n);
            carried.reset();
        }
        times.push_back(double(position) / sampleRate);
        // Dividing by n, not frameSize, keeps a shorter window at the end of the file from looking
        // quieter than it is.
        levels.push_back(std::sqrt(sum / float(n)));
    }
    file.close();

    if (levels.empty())
        return {VADSegment{0, duration}};

    // Classification against the noise floor.
    const size_t count = levels.size();
    std::vector<float> sorted = levels;
    // With 100 frames the rank is 9, the tenth-lowest level. nth_element puts only that one in its
    // sorted place, so it works on a copy and levels keeps its time order.
    const size_t rank = count >= 10 ? count / 10 - 1 : 0;
    std::nth_element(sorted.begin(), sorted.begin() + qsizetype(rank), sorted.end());
    const float threshold = thresholdFactor * sorted[rank];
    std::vector<uint8_t> speech(count);
    for (size_t i = 0; i < count; ++i)
        speech[i] = levels[i] > threshold;

    // Bridging silences shorter than the merge gap.
    const double gapFrames = std::isfinite(mergeGap) ? mergeGap / gapFrameSeconds : 0.0;
    // The cap is applied before the conversion so that a huge gap cannot overflow the integer;
    // count + 1 is longer than any run, so every silence is bridged. A mergeGap of 0.1 gives 6.25,
    // truncated to 6: runs of up to 5 frames are filled.
    const qint64 minSilence = gapFrames <= 0 ? 0 : gapFrames >= double(count) + 1 ? qint64(count) + 1 : qint64(gapFrames);
    for (size_t i = 0; i < count;) {
        if (speech[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < count && !speech[end])
            ++end;
        if (qint64(end - i) < minSilence)
            std::fill(speech.begin() + qsizetype(i), speech.begin() + qsizetype(end), uint8_t(1));
        i = end;
    }

    // Segments.
    QList<VADSegment> segments;
    std::optional<double> open;
    for (size_t i = 0; i < count; ++i) {
        if (speech[i] && !open)
            open = times[i];
        else if (!speech[i] && open) {
            segments.append(VADSegment{*open, times[i]});
            open.reset();
        }
    }
    if (open)
        segments.append(VADSegment{*open, duration});
    if (segments.isEmpty())
        segments.append(VADSegment{0, duration});

    // Cutting long segments.
    const bool limited = maxSegmentDuration > 0 && std::isfinite(maxSegmentDuration);
    // The lower bound keeps the cutting loop advancing by at least one hop time per piece.
    // Infinity makes the length tests below never cut and never refuse a join.
    const double maxLength = limited ? std::max(maxSegmentDuration, hopSeconds) : std::numeric_limits<double>::infinity();
    QList<VADSegment> pieces;
    for (const VADSegment& segment : std::as_const(segments)) {
        double start = segment.startTime;
        // With a limit of 10, a segment 0–25 becomes 0–10, 10–20 and 20–25.
        while (segment.endTime - start > maxLength) {
            pieces.append(VADSegment{start, start + maxLength});
            start += maxLength;
        }
        pieces.append(VADSegment{start, segment.endTime});
    }

    // Merging neighbours.
    const double joinGap = std::isfinite(mergeGap) ? mergeGap : 0.0;
    QList<VADSegment> result;
    for (const VADSegment& piece : std::as_const(pieces)) {
        if (!result.isEmpty()) {
            VADSegment& last = result.last();
            // Pieces of one cut segment touch, so the length test is what keeps full ones apart.
            // The shorter rest may still grow: with a limit of 10 and a gap of 0.3, 20–25 and
            // 25.1–28 become 20–28.
            if (piece.startTime - last.endTime < joinGap && piece.endTime - last.startTime <= maxLength) {
                last.endTime = piece.endTime;
                continue;
            }
        }
        result.append(piece);
    }
    return result;
}

}  // namespace SileroVAD
