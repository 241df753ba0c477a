#include "ai/ondevice/WhisperModelDownloader.h"

#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/WhisperModelFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

namespace {

QString failed(const QString& why)
{
    return QStringLiteral("모델 다운로드에 실패했습니다: ") + why;
}

bool isSafeFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QStringLiteral(".."))
           && !name.startsWith(u'.') && !name.contains(QChar(0));
}

bool isLoopback(const QUrl& url)
{
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

void check(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        throw WhisperModelDownloadError(failed(reply->errorString()));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        throw WhisperModelDownloadError(failed(QStringLiteral("HTTP %1").arg(status)));
}

}  // namespace

WhisperModelDownloader::WhisperModelDownloader(WhisperModelRepository repository)
    : m_repository(std::move(repository)), m_network(std::make_unique<QNetworkAccessManager>())
{
    // https only (the default Qt certificate checks apply), and never a redirect to plain http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

WhisperModelDownloader::~WhisperModelDownloader() = default;

QUrl WhisperModelDownloader::url(const QString& path) const
{
    QUrl url = m_repository.base;
    url.setPath(path);
    return url;
}

QCoro::Task<QString> WhisperModelDownloader::download(QString variant, QString baseFolder, ProgressHandler onProgress)
{
    const QString file = WhisperModelFile::fileName(variant);
    if (!isSafeFileName(variant) || !isSafeFileName(file))
        throw WhisperModelDownloadError(failed(QStringLiteral("잘못된 파일 이름: ") + file));
    if (m_repository.base.scheme() != QStringLiteral("https") && !isLoopback(m_repository.base))
        throw WhisperModelDownloadError(failed(QStringLiteral("https가 아닌 저장소")));

    // The listing names every file with its size and, for large files, its SHA-256.
    QNetworkRequest listingRequest(
        url(QStringLiteral("/api/models/%1/tree/%2").arg(m_repository.repository, m_repository.revision)));
    std::unique_ptr<QNetworkReply> listing(m_network->get(listingRequest));
    co_await qCoro(listing.get()).waitForFinished();
    check(listing.get());
    qint64 expectedSize = -1;
    QByteArray expectedSha;
    const QJsonArray entries = QJsonDocument::fromJson(listing->readAll()).array();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("path")).toString() != file)
            continue;
        const QJsonObject lfs = entry.value(QStringLiteral("lfs")).toObject();
        expectedSize = qint64(lfs.value(QStringLiteral("size")).toDouble(entry.value(QStringLiteral("size")).toDouble(-1)));
        expectedSha = lfs.value(QStringLiteral("oid")).toString().toLatin1().toLower();
    }
    if (expectedSize < 0 || expectedSha.size() != 64)
        throw WhisperModelDownloadError(failed(file + QStringLiteral(" 파일이 저장소 목록에 없습니다")));

    // Hidden, so that the folder rules never take a download in progress for an install.
    QTemporaryDir staging(QDir(baseFolder).filePath(QStringLiteral(".download-") + variant + QStringLiteral("-XXXXXX")));
    if (!staging.isValid())
        throw WhisperModelDownloadError(failed(QStringLiteral("임시 폴더를 만들 수 없습니다")));
    QFile out(staging.filePath(file));
    if (!out.open(QIODevice::WriteOnly))
        throw WhisperModelDownloadError(failed(out.errorString()));

    QNetworkRequest fileRequest(
        url(QStringLiteral("/%1/resolve/%2/%3").arg(m_repository.repository, m_repository.revision, file)));
    std::unique_ptr<QNetworkReply> reply(m_network->get(fileRequest));
    auto progress = std::make_shared<WhisperDownloadProgress>();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    bool writeFailed = false;
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), [&] {
        const QByteArray chunk = reply->readAll();
        if (out.write(chunk) != chunk.size())
            writeFailed = true;
        hash.addData(chunk);
        received += chunk.size();
        progress->setFractionCompleted(expectedSize > 0 ? std::min(1.0, double(received) / double(expectedSize)) : 0.0);
        if (onProgress)
            onProgress(progress);
    });
    co_await qCoro(reply.get()).waitForFinished();
    QObject::disconnect(reply.get(), &QIODevice::readyRead, reply.get(), nullptr);
    check(reply.get());
    const QByteArray rest = reply->readAll();
    if (out.write(rest) != rest.size())
        writeFailed = true;
    hash.addData(rest);
    received += rest.size();
    if (writeFailed || !out.flush())
        throw WhisperModelDownloadError(failed(out.errorString()));
    out.close();
    if (received != expectedSize)
        throw WhisperModelDownloadError(failed(QStringLiteral("크기가 다릅니다 (%1 / %2 바이트)").arg(received).arg(expectedSize)));
    const QByteArray sha = hash.result().toHex();
    if (sha != expectedSha)
        throw WhisperModelDownloadError(failed(QStringLiteral("체크섬이 다릅니다")));
    if (const auto problem = WhisperModelFile::check(out.fileName()))
        throw WhisperModelDownloadError(failed(*problem));
    if (!WhisperModelFile::writeManifest(staging.path(), file, received, sha))
        throw WhisperModelDownloadError(failed(QStringLiteral("설치 기록을 쓸 수 없습니다")));

    const QString target = QDir(baseFolder).filePath(TranscriptionSettings::installedModelFolderPrefix + variant);
    QString replaced;
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        replaced = staging.path() + QStringLiteral(".replaced");
        if (!QDir().rename(target, replaced))
            throw WhisperModelDownloadError(failed(QStringLiteral("이전 모델을 옮길 수 없습니다: ") + target));
    }
    if (!QDir().rename(staging.path(), target)) {
        if (!replaced.isEmpty())
            QDir().rename(replaced, target);
        throw WhisperModelDownloadError(failed(QStringLiteral("모델 폴더를 만들 수 없습니다: ") + target));
    }
    staging.setAutoRemove(false);
    if (!replaced.isEmpty()) {
        if (QFileInfo(replaced).isSymLink())
            QFile::remove(replaced);
        else
            QDir(replaced).removeRecursively();
    }
    progress->setFractionCompleted(1.0);
    co_return target;
}
