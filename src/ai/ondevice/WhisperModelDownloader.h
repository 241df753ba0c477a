#pragma once

#include "core/DescribedError.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;

// Where models come from: the public whisper.cpp model repository on the model hub, at a fixed
// revision. Tests point `base` at a loopback stand-in; anything else must be https.
struct WhisperModelRepository {
    QUrl base = QUrl(QStringLiteral("https://huggingface.co"));
    QString repository = QStringLiteral("ggerganov/whisper.cpp");
    QString revision = QStringLiteral("main");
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
    explicit WhisperModelDownloadError(QString message) : m_message(std::move(message)) {}
    QString localizedDescription() const override { return m_message; }

private:
    QString m_message;
};

// Downloads the model file of a variant ("ggml-<variant>.bin") into
// <base folder>/openai_whisper-<variant>/ and returns that folder.
//
// The file is fetched into a hidden temporary folder of the base folder, checked against the
// size and SHA-256 that the repository's listing gives and against the model format, recorded
// (WhisperModelFile's install record) and only then renamed into place, replacing an older
// install of the variant. A failure leaves nothing that looks installed. Only the one expected
// file name is ever written; names with path separators or ".." are refused. Main thread.
class WhisperModelDownloader {
public:
    using ProgressHandler = std::function<void(std::shared_ptr<WhisperDownloadProgress>)>;

    explicit WhisperModelDownloader(WhisperModelRepository repository = {});
    virtual ~WhisperModelDownloader();

    virtual QCoro::Task<QString> download(QString variant, QString baseFolder, ProgressHandler onProgress);

private:
    QUrl url(const QString& path) const;
    WhisperModelRepository m_repository;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
