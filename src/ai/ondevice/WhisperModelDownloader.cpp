/*
 * Fetches one pinned model file from a repository and installs it as a folder. A download asks for
 * the repository's file listing, compares the listed size with the pin, streams the file into a
 * hidden staging folder while hashing it, checks the result, writes the install record and then
 * renames the folder into place. The staging folder stays locked while its download runs, and the
 * cleanup of leftovers uses that lock to tell a live folder from an abandoned one. Both requests
 * have an inactivity timeout, an overall deadline and a byte cap, whose verdicts are turned into
 * one error after the transfer.
 */
#include "ai/ondevice/WhisperModelDownloader.h"

#include "ai/VendorHttp.h"
#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/WhisperModelFile.h"
#include "core/LocalizationManager.h"
#include "platform/CancelToken.h"
#include "platform/CappedBodyReader.h"
#include "platform/ExchangeDeadline.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString failed(const QString& why)
{
    return tr3(QStringLiteral("Model download failed: "), QStringLiteral("모델 다운로드에 실패했습니다: "),
               QStringLiteral("モデルのダウンロードに失敗しました: "))
           + why;
}

// The second argument sets a cancel apart from the failures, which are built without it.
WhisperModelDownloadError cancelledError()
{
    return WhisperModelDownloadError(tr3(QStringLiteral("Model download cancelled"),
                                         QStringLiteral("모델 다운로드를 취소했습니다"),
                                         QStringLiteral("モデルのダウンロードをキャンセルしました")),
                                     true);
}

QString timedOutText()
{
    return tr3(QStringLiteral("the server did not answer in time"), QStringLiteral("서버가 제때 응답하지 않았습니다"),
               QStringLiteral("サーバーが時間内に応答しませんでした"));
}

// These names become parts of local paths and the file name also part of the address, so
// separators, "..", a leading dot and NUL are refused. "large-v3" passes and "../x" does not.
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

// A reply finishes inside its own abort() and resumes the coroutine there; it is deleted later.
struct LaterDeleter {
    void operator()(QNetworkReply* reply) const
    {
        // Signals are cut first, so nothing connected to the reply is called while it waits for
        // the event loop to delete it.
        reply->disconnect();
        reply->deleteLater();
    }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, LaterDeleter>;

// Qt takes the timeout as an int and reads 0 as no timeout, so zero becomes 1 ms and a very long
// duration stops at INT_MAX.
int milliseconds(std::chrono::milliseconds duration)
{
    return int(std::clamp<qint64>(duration.count(), 1, INT_MAX));
}

void throwIfCancelled(const std::shared_ptr<CancelToken>& token)
{
    if (token && token->isCancelled())
        throw cancelledError();
}

// How one request ended, the reader's and the deadline's verdicts first: their aborts look like
// any other cancelled transfer to Qt.
void check(QNetworkReply* reply, const ExchangeDeadline& deadline, const CappedBodyReader& body,
           const std::shared_ptr<CancelToken>& token, const QString& overCapText, const QString& writeError)
{
    throwIfCancelled(token);
    if (deadline.passed())
        throw WhisperModelDownloadError(failed(timedOutText()));
    if (body.overCap())
        throw WhisperModelDownloadError(failed(overCapText));
    if (body.sinkFailed())
        throw WhisperModelDownloadError(failed(writeError));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Judged before the reply's error, because Qt reports a status such as 404 as an error too and
    // the short "HTTP 404" is the text wanted here.
    if (status.isValid() && status.toInt() != 200)
        throw WhisperModelDownloadError(failed(QStringLiteral("HTTP %1").arg(status.toInt())));
    // With the checks above done, a cancelled transfer is the transfer timeout's.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        throw WhisperModelDownloadError(failed(timedOutText()));
    if (reply->error() != QNetworkReply::NoError)
        throw WhisperModelDownloadError(failed(reply->errorString()));
    // A missing status is judged last: a failed connection has none either, and its own error text
    // above says more.
    if (!status.isValid())
        throw WhisperModelDownloadError(failed(QStringLiteral("HTTP")));
}

}  // namespace

WhisperModelDownloader::WhisperModelDownloader(WhisperModelRepository repository, WhisperModelPins pins,
                                               WhisperDownloadLimits limits)
    : m_repository(std::move(repository)), m_pins(std::move(pins)), m_limits(limits),
      m_network(std::make_unique<QNetworkAccessManager>())
{
    // https only (the default Qt certificate checks apply), and never a redirect to plain http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

WhisperModelDownloader::~WhisperModelDownloader() = default;

// setPath replaces a path in the base address; it does not extend it.
QUrl WhisperModelDownloader::url(const QString& path) const
{
    QUrl url = m_repository.base;
    url.setPath(path);
    return url;
}

// Returns the path of the installed folder. baseFolder must already exist, as the staging folder
// is made inside it. The new file is worked on in staging until the final renames, so an earlier
// install stays in place until the new one has passed its checks.
QCoro::Task<QString> WhisperModelDownloader::download(QString variant, QString baseFolder, ProgressHandler onProgress,
                                                      std::shared_ptr<CancelToken> cancelToken)
{
    const std::optional<WhisperModelPin> pin = WhisperModelPinTable::find(m_pins, variant);
    // An unknown variant gets a file name as well, so the name check can run first and has a name
    // to show.
    const QString file = pin ? pin->file : WhisperModelFile::fileName(variant);
    if (!isSafeFileName(variant) || !isSafeFileName(file))
        throw WhisperModelDownloadError(failed(QStringLiteral("잘못된 파일 이름: ") + file));
    if (!pin)
        throw WhisperModelDownloadError(failed(QStringLiteral("알 수 없는 모델: ") + variant));
    if (m_repository.base.scheme() != QStringLiteral("https") && !isLoopback(m_repository.base))
        throw WhisperModelDownloadError(failed(QStringLiteral("https가 아닌 저장소")));
    throwIfCancelled(cancelToken);
    // Before any byte moves: a full disk would otherwise be found only after most of the model.
    const qint64 needed = (pin->size >= 0 ? pin->size : pin->maxSize) + kFreeSpaceMargin;
    // If statvfs fails, this test is skipped and a full disk shows up at the write instead.
    // f_bavail counts the blocks open to ordinary users: 2,000,000 blocks of 4096 bytes are
    // 8,192,000,000 bytes.
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(baseFolder).constData(), &fs) == 0
        && qint64(fs.f_bavail) * qint64(fs.f_frsize) < needed) {
        const qint64 available = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        // Rounds up to whole units of 1024 * 1024 bytes, so 1,048,577 bytes are shown as 2.
        const auto megabytes = [](qint64 bytes) { return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024)); };
        throw WhisperModelDownloadError(failed(
            tr3(QStringLiteral("not enough free space in %1: the model needs about %2 MB, %3 MB are free"),
                QStringLiteral("%1에 여유 공간이 부족합니다: 모델에 약 %2MB가 필요하지만 %3MB만 남아 있습니다"),
                QStringLiteral("%1 の空き容量が足りません: モデルには約 %2 MB 必要ですが、空きは %3 MB です"))
                .arg(baseFolder, megabytes(needed), megabytes(available))));
    }

    // The listing names every file with its size and, for large files, its SHA-256.
    QNetworkRequest listingRequest(
        url(QStringLiteral("/api/models/%1/tree/%2").arg(m_repository.repository, m_repository.revision)));
    listingRequest.setTransferTimeout(milliseconds(m_limits.inactivity));
    ReplyHandle listing(m_network->get(listingRequest));
    if (cancelToken)
        cancelToken->track(listing.get());
    ExchangeDeadline listingDeadline(listing.get(), m_limits.listingDeadline);
    CappedBodyReader listingBody(listing.get(), kMaxListingBytes);
    if (!listing->isFinished())
        co_await qCoro(listing.get()).waitForFinished();
    listingBody.drain();
    check(listing.get(), listingDeadline, listingBody, cancelToken, VendorHttp::replyTooLargeText(kMaxListingBytes), {});
    // These values stand for a file that was not found. A reply that is not valid JSON parses to
    // an empty array and so ends in the same error as a missing entry.
    qint64 expectedSize = -1;
    QByteArray expectedSha;
    const QJsonArray entries = QJsonDocument::fromJson(listingBody.body()).array();
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("path")).toString() != file)
            continue;
        const QJsonObject lfs = entry.value(QStringLiteral("lfs")).toObject();
        // The size in the lfs object wins, the entry's own size is the fallback, and -1 remains
        // when neither is a number.
        expectedSize = qint64(lfs.value(QStringLiteral("size")).toDouble(entry.value(QStringLiteral("size")).toDouble(-1)));
        expectedSha = lfs.value(QStringLiteral("oid")).toString().toLatin1().toLower();
    }
    // A SHA-256 in hex has 64 digits. A file listed without lfs data has no digest to compare with
    // and is refused.
    if (expectedSize < 0 || expectedSha.size() != 64)
        throw WhisperModelDownloadError(failed(file + QStringLiteral(" 파일이 저장소 목록에 없습니다")));
    // A pinned size must match exactly; a negative one leaves maxSize as the ceiling. With size -1
    // and maxSize 500, a listed 500 passes and 501 fails.
    if ((pin->size >= 0 && expectedSize != pin->size) || (pin->size < 0 && expectedSize > pin->maxSize))
        throw WhisperModelDownloadError(failed(tr3(QStringLiteral("the repository lists another size for "),
                                                   QStringLiteral("저장소 목록의 크기가 다릅니다: "),
                                                   QStringLiteral("リポジトリの一覧のサイズが異なります: "))
                                               + file));

    // Hidden, so that the folder rules never take a download in progress for an install.
    QTemporaryDir staging(QDir(baseFolder).filePath(QStringLiteral(".download-") + variant + QStringLiteral("-XXXXXX")));
    // From here on a throw makes the QTemporaryDir delete the folder with whatever was written;
    // this is switched off after the rename into place.
    if (!staging.isValid())
        throw WhisperModelDownloadError(failed(QStringLiteral("임시 폴더를 만들 수 없습니다")));
    // Held while this download runs; a later start removes the folder once no one holds it. The
    // lock goes with the folder when it is renamed into place, and with the process.
    const int stagingLock = ::open(QFile::encodeName(staging.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Runs on the throws as well. Clearing the path keeps removeStagingNow from acting on a folder
    // whose download has ended.
    const auto unlock = qScopeGuard([&] {
        if (stagingLock >= 0)
            ::close(stagingLock);
        m_stagingPath.clear();
    });
    // LOCK_NB makes a lock that cannot be had an error at once instead of a wait.
    if (stagingLock < 0 || ::flock(stagingLock, LOCK_EX | LOCK_NB) != 0)
        throw WhisperModelDownloadError(failed(QStringLiteral("임시 폴더를 만들 수 없습니다")));
    m_stagingPath = staging.path();
    QFile out(staging.filePath(file));
    // Unbuffered: a full disk fails the very write that does not fit.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw WhisperModelDownloadError(failed(out.errorString()));

    QNetworkRequest fileRequest(
        url(QStringLiteral("/%1/resolve/%2/%3").arg(m_repository.repository, m_repository.revision, file)));
    fileRequest.setTransferTimeout(milliseconds(m_limits.inactivity));
    ReplyHandle reply(m_network->get(fileRequest));
    if (cancelToken)
        cancelToken->track(reply.get());
    // At least 1, as the next line divides by it.
    const qint64 rate = std::max<qint64>(m_limits.slowestBytesPerSecond, 1);
    // The time allowed grows with the size: 100,000,000 bytes at 50,000 bytes per second add 2000
    // seconds to the fixed part.
    ExchangeDeadline fileDeadline(reply.get(), m_limits.fileDeadline + std::chrono::seconds(expectedSize / rate));
    auto progress = std::make_shared<WhisperDownloadProgress>();
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    qint64 received = 0;
    // Writes and hashes each piece as it arrives, so the file need not be read again for its
    // digests. The lambda refers to locals declared before the reader; they are destroyed after it
    // and must stay above it.
    CappedBodyReader body(reply.get(), expectedSize, [&](const QByteArray& piece) {
        // A short write is retried, so that a full disk is reported by the write that fails.
        for (qint64 done = 0; done < piece.size();) {
            const qint64 written = out.write(piece.constData() + done, piece.size() - done);
            if (written <= 0)
                return false;
            done += written;
        }
        sha256.addData(piece);
        sha1.addData(piece);
        received += piece.size();
        // 50 of 200 bytes give 0.25; the test for zero avoids a division by zero when the listed
        // size is 0.
        progress->setFractionCompleted(expectedSize > 0 ? std::min(1.0, double(received) / double(expectedSize)) : 0.0);
        if (onProgress)
            onProgress(progress);
        return true;
    });
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    body.drain();
    check(reply.get(), fileDeadline, body, cancelToken,
          tr3(QStringLiteral("the file is larger than the %1 bytes the repository lists"),
              QStringLiteral("파일이 저장소 목록의 %1 바이트보다 큽니다"),
              QStringLiteral("ファイルがリポジトリの一覧の%1バイトより大きいです"))
              .arg(expectedSize),
          out.errorString());
    // close returns nothing, so a late write error has to be found by flush before it.
    if (!out.flush())
        throw WhisperModelDownloadError(failed(out.errorString()));
    out.close();
    // The byte cap has already refused a longer body; this finds one that ended early.
    if (received != expectedSize)
        throw WhisperModelDownloadError(failed(QStringLiteral("크기가 다릅니다 (%1 / %2 바이트)").arg(received).arg(expectedSize)));
    // toHex gives lower case, which is why the listed digest was lowered when it was read.
    const QByteArray sha = sha256.result().toHex();
    if (sha != expectedSha)
        throw WhisperModelDownloadError(failed(QStringLiteral("체크섬이 다릅니다")));
    // The SHA-256 above ties the bytes to what the repository lists now. This one ties them to the
    // pin, so a file replaced in the repository together with its listing is still refused.
    if (sha1.result().toHex() != pin->sha1Hex.toLower())
        throw WhisperModelDownloadError(failed(tr3(QStringLiteral("the file is not the one this version was made for (SHA-1 differs)"),
                                                   QStringLiteral("이 버전이 기대하는 파일이 아닙니다 (SHA-1이 다릅니다)"),
                                                   QStringLiteral("このバージョンが想定するファイルではありません (SHA-1が異なります)"))));
    if (const auto problem = WhisperModelFile::check(out.fileName()))
        throw WhisperModelDownloadError(failed(*problem));
    // Written before the rename, so the folder appears under its final name with its record
    // already inside; the backend checks the model against that record when loading.
    if (!WhisperModelFile::writeManifest(staging.path(), file, received, sha))
        throw WhisperModelDownloadError(failed(QStringLiteral("설치 기록을 쓸 수 없습니다")));
    // The last point where a cancel counts. No await follows, so the renames run without other
    // work of this thread in between.
    throwIfCancelled(cancelToken);

    const QString target = QDir(baseFolder).filePath(TranscriptionSettings::installedModelFolderPrefix + variant);
    QString replaced;
    // exists follows links and gives false for one whose target is gone, yet the name is still
    // taken; isSymLink covers that case.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        // The earlier install is moved aside because a rename cannot replace a folder that has
        // files in it, and so that it can be put back if the next rename fails. The name keeps its
        // ".download-" beginning, so removeAbandonedStaging finds it if the process ends before it
        // is deleted.
        replaced = staging.path() + QStringLiteral(".replaced");
        if (!QDir().rename(target, replaced))
            throw WhisperModelDownloadError(failed(QStringLiteral("이전 모델을 옮길 수 없습니다: ") + target));
    }
    if (!QDir().rename(staging.path(), target)) {
        if (!replaced.isEmpty())
            QDir().rename(replaced, target);
        throw WhisperModelDownloadError(failed(QStringLiteral("모델 폴더를 만들 수 없습니다: ") + target));
    }
    // The folder now lives under its final name, so the temporary object must no longer remove
    // anything at the old path.
    staging.setAutoRemove(false);
    if (!replaced.isEmpty()) {
        // A link is removed itself; removeRecursively would empty the folder it points to.
        if (QFileInfo(replaced).isSymLink())
            QFile::remove(replaced);
        else
            QDir(replaced).removeRecursively();
    }
    // No onProgress call follows; whoever kept the shared object sees the final value there.
    progress->setFractionCompleted(1.0);
    co_return target;
}

// Deletes the current staging folder without waiting for the coroutine to finish. It does nothing
// while no staging folder is in use, and a second call finds the path cleared.
void WhisperModelDownloader::removeStagingNow()
{
    if (m_stagingPath.isEmpty())
        return;
    // Made by the download itself; QDir removes links inside it without following them.
    QDir(m_stagingPath).removeRecursively();
    QDir(m_stagingPath + QStringLiteral(".replaced")).removeRecursively();
    m_stagingPath.clear();
}

// Returns how many folders were removed, or 0 when baseFolder cannot be opened.
int WhisperModelDownloader::removeAbandonedStaging(const QString& baseFolder)
{
    const int folderFd = ::open(QFile::encodeName(baseFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    // Tests the lock by trying to take it: EWOULDBLOCK means that a download holds it. This works
    // inside one process too, since flock belongs to the open file and not to the process. A
    // folder that cannot be opened, such as one already gone, counts as not held, and closing the
    // descriptor gives back a lock taken by the test.
    const auto held = [folderFd](const QByteArray& name) {
        const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return locked;
    };
    const QStringList names = QDir(baseFolder).entryList({QStringLiteral(".download-*")},
                                                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    QStringList stale;
    for (const QString& name : names) {
        const QByteArray native = QFile::encodeName(name);
        struct stat st {};
        // Skips links, plain files and folders of other users, whatever their names; the link
        // itself is examined and not its target.
        if (::fstatat(folderFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)
            || st.st_uid != ::geteuid())
            continue;
        // An earlier install moved aside belongs to the download whose folder has its name; it
        // goes once that one is no longer held (or gone).
        const QString suffix = QStringLiteral(".replaced");
        // For ".download-base-AbC123.replaced" the lock of ".download-base-AbC123" is tested.
        const QByteArray owner = name.endsWith(suffix) ? QFile::encodeName(name.chopped(suffix.size())) : native;
        if (!held(owner))
            stale.append(QDir(baseFolder).filePath(name));
    }
    ::close(folderFd);
    // A folder that could be removed only in part is not counted, and a later call finds it again.
    int removed = 0;
    for (const QString& folder : std::as_const(stale))
        removed += QDir(folder).removeRecursively() ? 1 : 0;
    return removed;
}
