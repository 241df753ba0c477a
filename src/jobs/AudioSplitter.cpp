/*
 * Splits a job's WAV file into numbered chunk files and describes them in meta.json. Planning
 * comes first and touches no file: it lays whole-second cuts near speech boundaries, merges a
 * short tail and widens each range by the overlap. The chunks are then copied one after another on
 * a worker thread, each checked for its full length. The manifest is written last, so a new
 * meta.json names only chunks that came out whole.
 */
#include "jobs/AudioSplitter.h"

#include "jobs/PlatformFailure.h"
#include "jobs/TranscriptionChunkManifest.h"
#include "platform/AudioFile.h"
#include "platform/AudioFileWriter.h"
#include "platform/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace SileroVAD {

namespace {

// Both in seconds. The first is the least distance searched on either side of an ideal cut, the
// second the least length of a chunk, which also keeps the planning loop moving.
constexpr double smallestSearchWindow = 5;
constexpr double smallestChunk = 1;
constexpr qint64 copyBlockFrames = 1 << 19;  // 1 MiB of samples per read

// The cores follow each other without gap or overlap and cover the whole audio; the source is the
// core plus overlap, the part really copied. With 5 s of overlap, core 180 to 360 has source 175
// to 365.
struct PlannedChunkRange {
    VADSegment core;
    VADSegment source;
};

// Two copies at once for all splits together. One split awaits each copy before starting the next,
// so it uses a single thread at a time.
QThreadPool& copyPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// Takes the error code as a value, so that building the message cannot disturb errno before it is
// read.
[[noreturn]] void throwSystem(int code, const QString& path, const QString& what)
{
    throw PlatformFailure(PlatformFailure::posixDomain, code,
                          path + QStringLiteral(": ") + what + QStringLiteral(": ")
                              + QString::fromLocal8Bit(std::strerror(code)));
}

// Makes the missing levels of `path`, each private to the user.
void makeFolders(const QString& path)
{
    // An absolute, cleaned path has no ".." or doubled slash, so the levels can be rebuilt one by
    // one from the root.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString level;
    for (const QString& part : parts) {
        level += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(level);
        struct stat info {};
        // stat follows links, so a link to a folder counts as an existing level. Existing levels
        // keep their permissions.
        if (::stat(name.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                throwSystem(ENOTDIR, level, QStringLiteral("cannot create the folder"));
            continue;
        }
        // EEXIST is accepted because another process may make the level between the stat and this
        // call.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            throwSystem(errno, level, QStringLiteral("cannot create the folder"));
    }
}

// For 400 s, a target of 180 and no speech segments, the cuts fall at 180 and 360. A minimum last
// chunk of 60 then merges the 40 s tail, which leaves 0 to 180 and 180 to 400.
QList<PlannedChunkRange> plan(double duration, const QList<VADSegment>& segments, double targetChunkDuration,
                              double boundarySearchWindow, double overlapSeconds, double minLastChunkDuration)
{
    // Written as a negation so that NaN is refused along with zero and negative lengths.
    if (!(duration > 0))
        return {};
    // A sorted copy: findBoundary keeps the first of two equally near times, so the order decides
    // ties. The manifest still gets the caller's order.
    QList<VADSegment> sorted = segments;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VADSegment& a, const VADSegment& b) { return a.startTime < b.startTime; });
    double target = std::round(targetChunkDuration);
    if (target < smallestChunk)
        target = smallestChunk;
    const double window = boundarySearchWindow > smallestSearchWindow ? boundarySearchWindow : smallestSearchWindow;

    QList<VADSegment> cores;
    double cursor = 0;
    for (;;) {
        const double ideal = std::min(cursor + target, duration);
        double cut = duration;
        if (ideal < duration)
            cut = findBoundary(ideal, cursor, sorted, window).value_or(ideal);
        // Cuts are rounded up to whole seconds and the next core starts at that same second: a cut
        // at 178.3 ends this core at 179 and starts the next there. The end lies at least a second
        // past the start, so each pass advances and the loop ends.
        const double start = std::max(0.0, std::floor(cursor));
        double end = std::ceil(cut);
        if (end < start + smallestChunk)
            end = start + smallestChunk;
        // Rounding up can pass the end of the audio: with 400.5 s the last end becomes 401 and is
        // cut back to 400.5.
        cores.append(VADSegment{start, std::min(end, duration)});
        if (end < duration)
            cursor = end;
        else
            break;
    }
    // Merging must precede the widening below, so that the overlap is measured from the merged
    // end.
    cores = mergeShortLastRange(std::move(cores), minLastChunkDuration);

    QList<PlannedChunkRange> ranges;
    ranges.reserve(cores.size());
    for (const VADSegment& core : std::as_const(cores))
        ranges.append({core, VADSegment{std::max(0.0, core.startTime - overlapSeconds),
                                        std::min(duration, core.endTime + overlapSeconds)}});
    return ranges;
}

// Copies frames [first, last) of the job file `source` into a new job file; the reason when
// the file did not come out whole.
std::optional<QString> copyChunk(const QString& source, const QString& destination, qint64 first, qint64 last)
{
    AudioFile input;
    if (const auto error = input.open(source))
        return error->description;
    if (!input.seekFrame(first))
        return QStringLiteral("%1: no sample %2").arg(source).arg(first);
    AudioFileWriter output;
    if (const auto error = output.create(destination))
        return error->description;
    std::vector<char> block(size_t(copyBlockFrames * AudioFile::jobBytesPerFrame));
    for (qint64 at = first; at < last;) {
        const qint64 got = input.readRaw(block.data(), std::min(copyBlockFrames, last - at));
        // Zero means the file ended before `last`. That is a failure too, as the chunk would be
        // shorter than the manifest says.
        if (got <= 0)
            return got < 0 ? input.lastError()->description : QStringLiteral("%1: the audio ended early").arg(source);
        output.appendBytes(block.data(), got * AudioFile::jobBytesPerFrame);
        // Stops reading once a write has failed; finish() and the byte count below judge the
        // outcome.
        if (output.error())
            break;
        at += got;
    }
    if (const auto error = output.finish())
        return error->description;
    if (output.dataBytes() != (last - first) * AudioFile::jobBytesPerFrame)
        return QStringLiteral("%1: %2 of %3 bytes written")
            .arg(destination)
            .arg(output.dataBytes())
            .arg((last - first) * AudioFile::jobBytesPerFrame);
    return std::nullopt;
}

}  // namespace

// Padding to four digits (7 gives "chunk_0007.wav") keeps name order equal to index order up to
// 9999; larger numbers just grow longer.
QString chunkFileName(int index)
{
    return QStringLiteral("chunk_%1.wav").arg(index, 4, 10, QLatin1Char('0'));
}

// Looks for the end of a segment first and for a start only when no end qualifies, even if a start
// is nearer. With ideal 180 and window 15, ends at 172 and 190 give 172, and a start at 181 is
// ignored.
std::optional<double> findBoundary(double ideal, double cursor, const QList<VADSegment>& segments, double window)
{
    const auto nearest = [&](auto time) -> std::optional<double> {
        std::optional<double> best;
        for (const VADSegment& segment : segments) {
            const double x = time(segment);
            // A time must lie more than a second past the cursor, or the chunk would be too short;
            // the negated test also drops NaN.
            if (!(x > cursor + smallestChunk) || x < ideal - window || x > ideal + window)
                continue;
            if (!best || std::abs(x - ideal) < std::abs(*best - ideal))
                best = x;
        }
        return best;
    };
    if (const auto end = nearest([](const VADSegment& s) { return s.endTime; }))
        return end;
    return nearest([](const VADSegment& s) { return s.startTime; });
}

QList<VADSegment> mergeShortLastRange(QList<VADSegment> ranges, double minDuration)
{
    // A lone range is kept however short, as there is nothing to merge it into. A last range of
    // exactly `minDuration` is merged.
    if (ranges.size() >= 2) {
        const VADSegment last = ranges.last();
        if (last.endTime - last.startTime <= minDuration) {
            ranges.removeLast();
            ranges.last().endTime = last.endTime;
        }
    }
    return ranges;
}

QCoro::Task<QList<SplitChunkResult>> splitAudio(QUrl audioURL, QList<VADSegment> segments, QUrl outputDirectory,
                                                double targetChunkDuration, double boundarySearchWindow,
                                                double overlapSeconds, double minLastChunkDuration)
{
    if (!outputDirectory.isLocalFile())
        throwSystem(EINVAL, outputDirectory.toDisplayString(), QStringLiteral("not a local folder"));
    const QString folder = outputDirectory.toLocalFile();
    makeFolders(folder);

    if (!audioURL.isLocalFile())
        throwSystem(EINVAL, audioURL.toDisplayString(), QStringLiteral("not a local file"));
    const QString audioPath = audioURL.toLocalFile();
    double duration = 0;
    qint64 frames = 0;
    {
        // The block closes this file once its length is known; each copy opens the source again
        // for itself.
        AudioFile audio;
        if (const auto error = audio.open(audioPath)) {
            if (error->kind == AudioFile::Error::Kind::noData)
                throw VADError::splitFailed(QStringLiteral("오디오 트랙 없음"));
            throw PlatformFailure(PlatformFailure::posixDomain, error->code, error->description);
        }
        // The chunks are copied as raw samples without conversion, and positions are computed from
        // the job sample rate, so another format would give wrong cuts.
        if (!audio.format().isJobFormat())
            throw VADError::invalidAudioFormat();
        duration = audio.duration();
        frames = audio.frameCount();
    }
    // A negative overlap would make each source narrower than its core and lose audio between
    // chunks.
    if (!std::isfinite(targetChunkDuration) || !std::isfinite(overlapSeconds) || overlapSeconds < 0)
        throw VADError::splitFailed(QStringLiteral("잘못된 분할 설정"));

    const QList<PlannedChunkRange> ranges =
        plan(duration, segments, targetChunkDuration, boundarySearchWindow, overlapSeconds, minLastChunkDuration);

    QList<SplitChunkResult> results;
    TranscriptionChunkManifest manifest;
    // Clamped first, because casting a double outside the range of qint64 is undefined.
    manifest.targetChunkDuration = qint64(std::trunc(std::clamp(targetChunkDuration, -9.0e18, 9.0e18)));
    manifest.vadSegments = segments;
    const QDir dir(folder);
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const PlannedChunkRange& range = ranges[i];
        const QString name = chunkFileName(int(i));
        const QString path = dir.filePath(name);
        if (const auto error = AudioFileWriter::removeExisting(path))
            throw PlatformFailure(PlatformFailure::posixDomain, error->code, error->description);

        // Seconds to sample index: 175 s is sample 2,800,000 at 16 kHz. The end is held to the
        // real frame count, which rounding could otherwise pass.
        const qint64 first = std::llround(range.source.startTime * AudioFile::jobSampleRate);
        const qint64 last = std::min(frames, std::llround(range.source.endTime * AudioFile::jobSampleRate));
        // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
        auto copy = [audioPath, path, first, last] { return copyChunk(audioPath, path, first, last); };
        QFuture<std::optional<QString>> copied = QtConcurrent::run(&copyPool(), std::move(copy));
        const std::optional<QString> failure = co_await copied;
        // Throwing here leaves the chunks copied so far on disk, without a new meta.json to
        // describe them.
        if (failure)
            throw VADError::splitFailed(name + QStringLiteral(" 쓰기 실패: ") + *failure);

        TranscriptionChunkMetadata row;
        row.index = int(i);
        row.audioFileName = name;
        // Start and end come from the core, while the duration and the millisecond fields describe
        // the copied audio. Core 180 to 360 with 5 s of overlap gives a duration of 190 and 175000
        // to 365000 ms.
        row.startTime = range.core.startTime;
        row.endTime = range.core.endTime;
        row.duration = range.source.endTime - range.source.startTime;
        row.sourceStartTimeMS = std::llround(range.source.startTime * 1000);
        row.sourceEndTimeMS = std::llround(range.source.endTime * 1000);
        manifest.chunks.append(row);
        results.append(SplitChunkResult{QUrl::fromLocalFile(path), row});
    }

    FileSystemError metaError;
    // With no ranges the manifest is still written, with an empty chunk list.
    if (!StoredFile::replace(dir.filePath(QStringLiteral("meta.json")), manifest.encoded(), &metaError))
        throw PlatformFailure(PlatformFailure::posixDomain, metaError.code, metaError.message);
    co_return results;
}

}  // namespace SileroVAD
