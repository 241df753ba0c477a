#include "jobs/AudioExtractor.h"

#include "jobs/PlatformFailure.h"
#include "platform/AudioConverter.h"

#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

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
    throw AudioExtractorError::exportFailed(error.description);
}
