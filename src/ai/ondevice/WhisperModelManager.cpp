/*
 * Keeps the properties the settings window reads in step with model downloads, installs and
 * deletions. A download takes the single active slot, runs as a coroutine that holds the manager,
 * reports progress through queued calls, and ends either in finishDownload() or in an error or
 * cancelled text. The installed map is a cached reading of TranscriptionSettings, so a change to a
 * recorded folder is followed by refreshInstalledModels(). The active size ties the parts
 * together: it blocks a second download and filters out progress that arrives late.
 */
#include "ai/ondevice/WhisperModelManager.h"

#include "ai/ondevice/ModelFolders.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "platform/CancelToken.h"
#include "jobcontracts/TranscriptionEngineType.h"
#include "jobcontracts/TranscriptionSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cmath>

std::shared_ptr<WhisperModelManager> WhisperModelManager::create(WhisperModelRepository repository)
{
    return create(std::make_unique<WhisperModelDownloader>(std::move(repository)));
}

std::shared_ptr<WhisperModelManager> WhisperModelManager::create(std::unique_ptr<WhisperModelDownloader> downloader)
{
    // The constructor is private, so make_shared cannot be used. The deleter posts the deletion to
    // the event loop, because the last reference may be dropped inside one of the manager's own
    // calls, for example when the download coroutine ends.
    std::shared_ptr<WhisperModelManager> manager(new WhisperModelManager(std::move(downloader)),
                                                 [](WhisperModelManager* m) { m->deleteLater(); });
    // This refresh runs before a caller can connect, so its signal reaches nobody; callers read
    // installedModels() after create().
    manager->refreshInstalledModels();
    return manager;
}

WhisperModelManager::WhisperModelManager(std::unique_ptr<WhisperModelDownloader> downloader)
    : m_downloader(std::move(downloader))
{
}

void WhisperModelManager::refreshInstalledModels()
{
    // Built apart and then compared, so one signal covers all differences. A size without a folder
    // gets no entry, and that absence is what isInstalled() tests.
    QMap<WhisperModelSize, QString> installed;
    for (WhisperModelSize size : allCases<WhisperModelSize>()) {
        if (const std::optional<QString> folder = TranscriptionSettings::installedModelFolder(size))
            installed.insert(size, *folder);
    }
    if (installed != m_installedModels) {
        m_installedModels = installed;
        emit installedModelsChanged();
    }
}

void WhisperModelManager::download(WhisperModelSize size)
{
    if (m_activeDownloadModel)
        return;
    // The slot is taken before the coroutine starts. A QCoro task runs at once up to its first
    // suspension, so an early failure already finds a slot to clear.
    setActiveDownloadModel(size);
    setDownloadProgress(0);
    setStatusMessage(LocalizedText::preparingModelDownload(displayName(size)));
    setErrorMessage(std::nullopt);
    // Each download gets a new token, so cancelling an earlier one cannot carry over.
    m_downloadToken = std::make_shared<CancelToken>();
    // Not stored; the task holds the manager until it ends, and the token stops it.
    performDownload(shared_from_this(), size);
}

void WhisperModelManager::cancelDownload()
{
    // Only raises the token. The slot, progress and texts change when the coroutine receives the
    // resulting error.
    if (m_activeDownloadModel && m_downloadToken)
        m_downloadToken->cancel();
}

void WhisperModelManager::abandonDownload()
{
    if (!m_activeDownloadModel)
        return;
    // The download is told to stop before its folder is taken away.
    cancelDownload();
    m_downloader->removeStagingNow();
}

int WhisperModelManager::removeAbandonedDownloads()
{
    const std::optional<QString> models = OnDeviceFolders::existingModelsDirectory();
    return models ? WhisperModelDownloader::removeAbandonedStaging(*models) : 0;
}

// The shared pointer is taken by value so that the coroutine's frame owns a reference across the
// suspension. Exceptions are turned into `failure`, which leaves one place after the try block to
// decide the final state.
QCoro::Task<> WhisperModelManager::performDownload(std::shared_ptr<WhisperModelManager> self, WhisperModelSize size)
{
    std::optional<QString> failure;
    bool cancelled = false;
    QString folder;
    // A copy of its own, compared by identity below.
    const std::shared_ptr<CancelToken> token = self->m_downloadToken;
    try {
        // Looked up inside the try block, since the lookup can throw; remove() guards the same
        // call.
        const QString models = TranscriptionSettings::localModelsDirectory();
        // The handler must not hold the manager strongly: the manager owns the downloader, and a
        // strong reference kept there would form a cycle.
        std::weak_ptr<WhisperModelManager> weak = self;
        WhisperModelDownloader::ProgressHandler onProgress = [weak, size](std::shared_ptr<WhisperDownloadProgress> progress) {
            const std::shared_ptr<WhisperModelManager> manager = weak.lock();
            if (!manager)
                return;
            // Its own turn of the main thread, reading the fraction when it runs.
            QMetaObject::invokeMethod(
                manager.get(),
                [weak, progress, size] {
                    // Locked a second time, as the manager may go between the posting and the
                    // running of this call.
                    if (const std::shared_ptr<WhisperModelManager> m = weak.lock())
                        m->applyDownloadProgress(progress, size);
                },
                Qt::QueuedConnection);
        };
        QCoro::Task<QString> download = self->m_downloader->download(rawValue(size), models, onProgress, token);
        folder = co_await download;
    } catch (const WhisperModelDownloadError& error) {
        // A cancel arrives as an error too, but has to end in a status text, so it is remembered
        // apart from the message.
        cancelled = error.isCancelled();
        failure = error.localizedDescription();
    } catch (const DescribedError& error) {
        failure = error.localizedDescription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (self->m_downloadToken == token)
        self->m_downloadToken.reset();
    if (failure) {
        // The slot is cleared before the progress: reports still queued then fail the size check
        // in applyDownloadProgress() and cannot overwrite the zero.
        self->setActiveDownloadModel(std::nullopt);
        self->setDownloadProgress(0);
        if (cancelled) {
            const QString name = displayName(size);
            self->setErrorMessage(std::nullopt);
            self->setStatusMessage(tr3(name + QStringLiteral(" model download cancelled"),
                                       name + QStringLiteral(" 모델 다운로드 취소됨"),
                                       name + QStringLiteral("モデルのダウンロードをキャンセルしました")));
        } else {
            self->setErrorMessage(failure);
            self->setStatusMessage(std::nullopt);
        }
        co_return;
    }
    self->finishDownload(size, folder);
}

void WhisperModelManager::applyDownloadProgress(const std::shared_ptr<WhisperDownloadProgress>& progress,
                                                WhisperModelSize size)
{
    // A report that arrives after its download ended would overwrite the final state.
    if (m_activeDownloadModel != size)
        return;
    setDownloadProgress(progress->fractionCompleted());
    // Truncated, not rounded: 0.427 shows 42 and 0.999 shows 99, so 100 appears only once the
    // fraction reaches 1.
    const qint64 percent = qint64(std::trunc(progress->fractionCompleted() * 100.0));
    setStatusMessage(LocalizedText::downloadingModel(displayName(size), percent));
}

void WhisperModelManager::finishDownload(WhisperModelSize size, const QString& folder)
{
    setActiveDownloadModel(std::nullopt);
    setDownloadProgress(1.0);
    setStatusMessage(LocalizedText::modelDownloadComplete(displayName(size)));
    // Recorded before the refresh, which reads the setting back to build the map.
    TranscriptionSettings::setInstalledModelFolder(folder, size);
    refreshInstalledModels();
    // A manually chosen folder gives way only when the installed size is the selected one;
    // installing another size leaves it alone.
    if (TranscriptionSettings::whisperModelSize() == size)
        TranscriptionSettings::setManualModelFolder(QString());
}

void WhisperModelManager::remove(WhisperModelSize size)
{
    const auto found = m_installedModels.constFind(size);
    if (found == m_installedModels.constEnd())
        return;
    // Copied out, because the refresh at the end replaces the map this iterator points into.
    const QString folder = *found;

    std::optional<QString> failure;
    QString models;
    try {
        models = TranscriptionSettings::localModelsDirectory();
    } catch (const DescribedError& error) {
        failure = error.localizedDescription();
    }
    const QFileInfo entry(folder);
    // Empty when the path no longer exists, which the check below refuses.
    const QString resolved = entry.canonicalFilePath();
    if (!failure) {
        const QFileInfo resolvedInfo(resolved);
        // The resolved folder must sit directly in the models folder, and both the entry and its
        // target need the prefix. With models in /m, /m/openai_whisper-base passes, while
        // /m/openai_whisper-base/sub fails on its parent.
        const bool confined = !resolved.isEmpty() && resolvedInfo.absolutePath() == QDir(models).canonicalPath()
                              && resolvedInfo.fileName().startsWith(TranscriptionSettings::installedModelFolderPrefix)
                              && entry.fileName().startsWith(TranscriptionSettings::installedModelFolderPrefix);
        if (!confined)
            failure = kOnDeviceRecognizerLabel + QStringLiteral(" 모델 폴더 밖의 항목은 삭제하지 않습니다: ") + folder;
    }
    if (!failure) {
        // Links are tested first because isDir() follows them. Only the link itself is deleted; a
        // recursive removal would empty its target.
        const bool removed = entry.isSymLink() ? QFile::remove(folder)
                             : entry.isDir()   ? QDir(folder).removeRecursively()
                                               : QFile::remove(folder);
        if (!removed)
            failure = QStringLiteral("삭제할 수 없습니다: ") + folder;
    }
    if (failure) {
        // Stops before the setting is touched, so the model stays listed as installed.
        setErrorMessage(failure);
        return;
    }
    TranscriptionSettings::setInstalledModelFolder(std::nullopt, size);
    if (TranscriptionSettings::whisperModelSize() == size)
        TranscriptionSettings::setManualModelFolder(QString());
    setStatusMessage(LocalizedText::modelDeleted(displayName(size)));
    setErrorMessage(std::nullopt);
    refreshInstalledModels();
}

void WhisperModelManager::setActiveDownloadModel(std::optional<WhisperModelSize> size)
{
    // The member is set before the signal, here and in the setters below, so a slot that reads the
    // property sees the new value.
    if (size != m_activeDownloadModel) {
        m_activeDownloadModel = size;
        emit activeDownloadModelChanged();
    }
}

void WhisperModelManager::setDownloadProgress(double progress)
{
    if (progress != m_downloadProgress) {
        m_downloadProgress = progress;
        emit downloadProgressChanged();
    }
}

void WhisperModelManager::setStatusMessage(std::optional<QString> text)
{
    if (text != m_statusMessage) {
        m_statusMessage = std::move(text);
        emit statusMessageChanged();
    }
}

void WhisperModelManager::setErrorMessage(std::optional<QString> text)
{
    if (text != m_errorMessage) {
        m_errorMessage = std::move(text);
        emit errorMessageChanged();
    }
}
