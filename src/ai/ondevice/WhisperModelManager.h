#pragma once

#include "ai/ondevice/WhisperModelDownloader.h"
#include "jobcontracts/WhisperModelSize.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class CancelToken;

// Installs, lists and deletes the on-device models for the settings window. Main thread. Made
// through `create()`: a running download holds the manager, so the download finishes and
// records its folder even when the window that started it has closed; progress reports that
// arrive after the manager is gone are dropped. Each property emits its signal only when its
// value changes.
class WhisperModelManager : public QObject, public std::enable_shared_from_this<WhisperModelManager> {
    Q_OBJECT
public:
    static std::shared_ptr<WhisperModelManager> create(WhisperModelRepository repository = {});
    static std::shared_ptr<WhisperModelManager> create(std::unique_ptr<WhisperModelDownloader> downloader);

    QMap<WhisperModelSize, QString> installedModels() const { return m_installedModels; }
    std::optional<WhisperModelSize> activeDownloadModel() const { return m_activeDownloadModel; }
    double downloadProgress() const { return m_downloadProgress; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }

    void refreshInstalledModels();
    bool isInstalled(WhisperModelSize size) const { return m_installedModels.contains(size); }
    // Starts a download of `size` unless one is running (then nothing happens, no text).
    void download(WhisperModelSize size);
    // Stops the running download: it ends at once as idle with progress 0, no error and the
    // cancelled text as status; nothing is installed. Without a download, nothing happens.
    void cancelDownload();
    // The application quits: stops the running download and removes its hidden folder at once
    // (its coroutine never unwinds once the event loop has ended).
    void abandonDownload();
    // At start: removes the hidden folders of downloads that a run which ended without
    // cleaning up (killed, crashed) left in the models folder, which no running download holds.
    static int removeAbandonedDownloads();
    // Deletes the installed folder of `size`. Only a folder named "openai_whisper-…" directly in
    // the models folder (after resolving links) is removed; anything else is refused with an
    // error text.
    void remove(WhisperModelSize size);

signals:
    void installedModelsChanged();
    void activeDownloadModelChanged();
    void downloadProgressChanged();
    void statusMessageChanged();
    void errorMessageChanged();

private:
    explicit WhisperModelManager(std::unique_ptr<WhisperModelDownloader> downloader);
    static QCoro::Task<> performDownload(std::shared_ptr<WhisperModelManager> self, WhisperModelSize size);
    void applyDownloadProgress(const std::shared_ptr<WhisperDownloadProgress>& progress, WhisperModelSize size);
    void finishDownload(WhisperModelSize size, const QString& folder);

    void setActiveDownloadModel(std::optional<WhisperModelSize> size);
    void setDownloadProgress(double progress);
    void setStatusMessage(std::optional<QString> text);
    void setErrorMessage(std::optional<QString> text);

    std::unique_ptr<WhisperModelDownloader> m_downloader;
    std::shared_ptr<CancelToken> m_downloadToken;
    QMap<WhisperModelSize, QString> m_installedModels;
    std::optional<WhisperModelSize> m_activeDownloadModel;
    double m_downloadProgress = 0;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_errorMessage;
};
