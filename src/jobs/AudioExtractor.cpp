/*
 * Runs the blocking audio conversion on a small thread pool of its own, awaits it, and turns the
 * converter's error kinds into exceptions. The space check is a separate step meant to come first:
 * it probes the duration on the same pool, estimates the bytes a job will write and compares them
 * with what the file system has free. Whatever it cannot measure it lets through, leaving the
 * extraction to report the real fault.
 */
#include "jobs/AudioExtractor.h"

#include "jobs/PlatformFailure.h"
#include "platform/AudioConverter.h"
#include "core/LocalizationManager.h"

#include <QFile>

#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cmath>

#include <sys/statvfs.h>

namespace {

// Extractions and duration probes share these four threads; a fifth task waits in the queue. The
// pool is never deleted, so process exit does not wait in its destructor for a running conversion.
QThreadPool& extractionPool()
{
    // Apart from the global pool, which other work can fill: each extraction gets a thread.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

}  // namespace

AudioExtractor::AudioExtractorError AudioExtractor::AudioExtractorError::readerCreationFailed(QString underlyingDescription)
{
    return {Case::readerCreationFailed, std::move(underlyingDescription)};
}

AudioExtractor::AudioExtractorError AudioExtractor::AudioExtractorError::writerCreationFailed(QString underlyingDescription)
{
    return {Case::writerCreationFailed, std::move(underlyingDescription)};
}

AudioExtractor::AudioExtractorError AudioExtractor::AudioExtractorError::exportFailed(QString message)
{
    return {Case::exportFailed, std::move(message)};
}

AudioExtractor::AudioExtractorError AudioExtractor::AudioExtractorError::noAudioTrack()
{
    return {Case::noAudioTrack, {}};
}

QString AudioExtractor::AudioExtractorError::localizedDescription() const
{
    switch (m_case) {
    case Case::readerCreationFailed: return QStringLiteral("오디오 리더 생성 실패: ") + m_detail;
    case Case::writerCreationFailed: return QStringLiteral("오디오 라이터 생성 실패: ") + m_detail;
    case Case::exportFailed: return QStringLiteral("오디오 추출 실패: ") + m_detail;
    case Case::noAudioTrack: return QStringLiteral("이 파일에는 오디오 트랙이 없습니다");
    }
    return {};
}

QCoro::Task<> AudioExtractor::extractAudio(QUrl from, QUrl to, ProgressHandler onProgress)
{
    using Kind = AudioConverter::Error::Kind;
    // Checked before any work starts, since toLocalFile gives an empty path for a URL that is not
    // local.
    if (!to.isLocalFile())
        throw AudioExtractorError::writerCreationFailed(
            QStringLiteral("The destination is not a local file: ") + to.toDisplayString());
    const QString destination = to.toLocalFile();

    // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
    auto work = [from, destination, onProgress = std::move(onProgress)] {
        return AudioConverter::convert(from, destination, onProgress);
    };
    QFuture<AudioConverter::Result> future = QtConcurrent::run(&extractionPool(), std::move(work));
    const AudioConverter::Result result = co_await future;
    if (result.ok())
        co_return;

    const AudioConverter::Error& error = *result.error;
    // Failures to open the media or remove the old destination keep their numeric code, each in
    // its own domain; the other kinds keep only their text.
    switch (error.kind) {
    case Kind::open:
        throw PlatformFailure(PlatformFailure::mediaDomain, error.code, error.description);
    case Kind::removeDestination:
        throw PlatformFailure(PlatformFailure::posixDomain, error.code, error.description);
    case Kind::noAudioTrack:
        throw AudioExtractorError::noAudioTrack();
    case Kind::decoder:
        throw AudioExtractorError::readerCreationFailed(error.description);
    case Kind::createDestination:
        throw AudioExtractorError::writerCreationFailed(error.description);
    case Kind::resampler:
    case Kind::read:
        throw AudioExtractorError::exportFailed(error.description);
    case Kind::write:
        throw AudioExtractorError::exportFailed(error.description.isEmpty() ? QStringLiteral("쓰기 완료 실패")
                                                                             : error.description);
    }
    // Reached only by a kind the switch does not list; it makes sure that a failed conversion can
    // never return as a success.
    throw AudioExtractorError::exportFailed(error.description);
}

// For 600 s: the audio takes 19,200,044 bytes, ten chunks take 22,400,440 with their overlaps and
// headers, and the 16 MiB reserve brings the total to 58,377,700.
std::optional<qint64> AudioExtractor::spaceNeededForJob(double durationSeconds)
{
    if (!std::isfinite(durationSeconds) || durationSeconds <= 0)
        return std::nullopt;
    constexpr double bytesPerSecond = 32000;
    // Chunks of at least 60 s, each with up to 5 s of overlap on either side.
    const double chunks = std::ceil(durationSeconds / 60.0);
    const double audio = durationSeconds * bytesPerSecond + 44;
    const double chunkAudio = durationSeconds * bytesPerSecond + chunks * (10 * bytesPerSecond + 44);
    return qint64(std::ceil(audio + chunkAudio)) + 16 * 1024 * 1024;
}

QCoro::Task<> AudioExtractor::requireSpaceForJob(QUrl media, QString folder)
{
    // Probing has to open the media, which may be slow or remote, so it runs on the pool and not
    // on the caller's thread.
    auto probe = [media] { return AudioConverter::probeDuration(media); };
    QFuture<std::optional<double>> probing = QtConcurrent::run(&extractionPool(), std::move(probe));
    const std::optional<double> duration = co_await probing;
    // An unreadable duration and one that is zero, negative or not finite both end up as "nothing
    // needed is known", and the job goes on.
    const std::optional<qint64> needed = duration ? spaceNeededForJob(*duration) : std::nullopt;
    if (!needed)
        co_return;
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        co_return;
    // f_bavail leaves out the blocks reserved for the superuser, and it counts in units of
    // f_frsize. Both are widened first so that the product is made in 64 bits.
    const qint64 available = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    if (available >= *needed)
        co_return;
    // Rounds up, so 58,377,700 bytes show as 56 MB and a single byte as 1 MB.
    const auto megabytes = [](qint64 bytes) { return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024)); };
    // The three texts go into one arg call, which fills all places in a single pass; with chained
    // calls a "%2" in the folder's name would be replaced too.
    throw PlatformFailure(PlatformFailure::posixDomain, ENOSPC,
                          tr3(QStringLiteral("Not enough free space in %1: the job needs about %2 MB, %3 MB are free")
                                  .arg(folder, megabytes(*needed), megabytes(available)),
                              QStringLiteral("%1에 여유 공간이 부족합니다: 작업에 약 %2MB가 필요하지만 %3MB만 남아 있습니다")
                                  .arg(folder, megabytes(*needed), megabytes(available)),
                              QStringLiteral("%1 の空き容量が足りません: ジョブには約 %2 MB 必要ですが、空きは %3 MB です")
                                  .arg(folder, megabytes(*needed), megabytes(available))));
}
