#pragma once

#include "ai/ondevice/WhisperModelPins.h"
#include "core/DescribedError.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class CancelToken;
class QNetworkAccessManager;

// Where models come from: the public whisper.cpp model repository on the model hub, at a fixed
// revision. Tests point `base` at a loopback stand-in; anything else must be https.
struct WhisperModelRepository {
    QUrl base = QUrl(QStringLiteral("https://huggingface.co"));
    QString repository = QStringLiteral("ggerganov/whisper.cpp");
    QString revision = QStringLiteral("main");
};

// How long the two requests of a download may take. A request fails as timed out when no byte
// moved for `inactivity`, and when it is not over by its deadline however the bytes trickle:
// `listingDeadline` for the listing; for the file `fileDeadline` plus one second for every
// `slowestBytesPerSecond` bytes it is expected to have.
struct WhisperDownloadLimits {
    std::chrono::milliseconds inactivity = std::chrono::seconds(60);
    std::chrono::milliseconds listingDeadline = std::chrono::minutes(2);
    std::chrono::milliseconds fileDeadline = std::chrono::minutes(15);
    qint64 slowestBytesPerSecond = 100 * 1024;
};

// The completed fraction of one download, updated by the downloader as bytes arrive.
class WhisperDownloadProgress {
public:
    double fractionCompleted() const { return m_fraction.load(); }
    void setFractionCompleted(double fraction) { m_fraction.store(fraction); }

private:
    std::atomic<double> m_fraction{0};
};

class WhisperModelDownloadError : public DescribedError {
public:
    explicit WhisperModelDownloadError(QString message, bool cancelled = false)
        : m_message(std::move(message)), m_cancelled(cancelled)
    {
    }
    QString localizedDescription() const override { return m_message; }
    // The download was stopped through its cancel token.
    bool isCancelled() const { return m_cancelled; }

private:
    QString m_message;
    bool m_cancelled;
};

// Downloads the model file of a variant (its pinned file, WhisperModelPinTable) into
// <base folder>/openai_whisper-<variant>/ and returns that folder.
//
// The listing of the repository is read (at most kMaxListingBytes) for the file's size and
// SHA-256. The file is fetched into a hidden temporary folder of the base folder, the transfer
// stopping at the first failed write and as soon as more bytes arrive than expected; then it
// is checked against the listing's size and SHA-256, the pinned SHA-1 (and size, where pinned)
// and the model format, recorded (WhisperModelFile's install record, the only time the file
// is hashed) and only then renamed into place, replacing an older install of the variant. A
// failure, a time-out (WhisperDownloadLimits) or a cancel removes the temporary folder and
// leaves nothing that looks installed. Only the one pinned file name is ever written; names
// with path separators or ".." are refused. Main thread.
class WhisperModelDownloader {
public:
    using ProgressHandler = std::function<void(std::shared_ptr<WhisperDownloadProgress>)>;

    explicit WhisperModelDownloader(WhisperModelRepository repository = {},
                                    WhisperModelPins pins = WhisperModelPinTable::production(),
                                    WhisperDownloadLimits limits = {});
    virtual ~WhisperModelDownloader();

    // A cancelled token stops the download at once with an error whose isCancelled() is true.
    // Before any request the base folder must have the pinned size (or the largest allowed)
    // plus kFreeSpaceMargin free; else it fails naming the folder and the space needed.
    virtual QCoro::Task<QString> download(QString variant, QString baseFolder, ProgressHandler onProgress,
                                          std::shared_ptr<CancelToken> cancelToken = {});

    // Removes the hidden folder of the running download now, with its partial file (the
    // application quits: the download's own clean-up, when it unwinds, would never run).
    void removeStagingNow();

    // Removes the hidden ".download-*" folders (and ".download-*.replaced" ones) in `baseFolder`
    // that no running download holds: each download holds its folder with flock while it runs.
    // Entries of another user and links are left alone. Returns how many were removed. Any thread.
    static int removeAbandonedStaging(const QString& baseFolder);

    static constexpr qint64 kMaxListingBytes = qint64(8) << 20;
    // Room left beside the model: the install record and the file system's own needs.
    static constexpr qint64 kFreeSpaceMargin = qint64(32) << 20;

private:
    QUrl url(const QString& path) const;
    // The hidden folder of the running download, while there is one.
    QString m_stagingPath;
    WhisperModelRepository m_repository;
    WhisperModelPins m_pins;
    WhisperDownloadLimits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
