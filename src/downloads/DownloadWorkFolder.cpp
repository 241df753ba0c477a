#include "downloads/DownloadWorkFolder.h"

#include "downloads/DownloadFileName.h"
#include "platform/PrivateTempFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace DownloadWorkFolder {

namespace {

const QString kHiddenFolder = QStringLiteral(".mirvanta-downloads");
const char kLockName[] = ".lock";
// A download makes its folder and then takes its lock; a folder changed this recently may be
// one of those, so it is left for the next start.
constexpr time_t kSettleSeconds = 10;

QString reason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Opens (making it first when missing) the folder `name` inside the folder open at `parent`
// and checks that it is ours and private. Returns the descriptor, or -1 with `error` set.
int openOwnedFolder(int parent, const QByteArray& name, const QString& fullPath, QString* error)
{
    FileSystemError failure;
    const int fd = PrivateTempFolder::openOwnedFolder(parent, QFile::decodeName(name), fullPath, &failure);
    if (fd < 0)
        *error = failure.message;
    return fd;
}

// The hidden folder, opened; -1 with `error` set when it cannot be had.
int openRoot(const QString& downloadFolder, QString* error)
{
    const int parent = ::open(QFile::encodeName(downloadFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        *error = downloadFolder + QStringLiteral(": ") + reason(errno);
        return -1;
    }
    const int fd = openOwnedFolder(parent, QFile::encodeName(kHiddenFolder), rootPath(downloadFolder), error);
    ::close(parent);
    return fd;
}

}  // namespace

QString hiddenFolderName() { return kHiddenFolder; }

QString rootPath(const QString& downloadFolder) { return downloadFolder + QLatin1Char('/') + kHiddenFolder; }

Lease::Lease(QString path, QString root, int lockFd)
    : m_path(std::move(path)), m_root(std::move(root)), m_lockFd(lockFd)
{
}

Lease::~Lease()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void Lease::remove()
{
    if (m_path.isEmpty())
        return;
    // Made by us and checked when made; QDir removes links inside it without following them.
    QDir(m_path).removeRecursively();
    if (m_lockFd >= 0)
        ::close(std::exchange(m_lockFd, -1));
    // Fails harmlessly while another download's folder is still in it.
    ::rmdir(QFile::encodeName(m_root).constData());
    m_path.clear();
}

std::shared_ptr<Lease> create(const QString& downloadFolder, const QString& name, QString* error)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
        *error = name + QStringLiteral(": not a folder name");
        return nullptr;
    }
    const QString root = rootPath(downloadFolder);
    const QString path = root + QLatin1Char('/') + name;
    // Two tries: a download that just finished may remove the empty hidden folder meanwhile.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int rootFd = openRoot(downloadFolder, error);
        if (rootFd < 0)
            return nullptr;
        const QByteArray native = QFile::encodeName(name);
        if (::mkdirat(rootFd, native.constData(), 0700) != 0) {
            const int code = errno;
            ::close(rootFd);
            if (code == ENOENT && attempt == 0)
                continue;
            *error = path + QStringLiteral(": ") + reason(code);
            return nullptr;
        }
        const int folderFd = openOwnedFolder(rootFd, native, path, error);
        ::close(rootFd);
        if (folderFd < 0)
            return nullptr;
        const int lockFd = ::openat(folderFd, kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        ::close(folderFd);
        if (lockFd < 0 || ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
            *error = path + QStringLiteral(": ") + reason(errno);
            if (lockFd >= 0)
                ::close(lockFd);
            QDir(path).removeRecursively();
            return nullptr;
        }
        return std::shared_ptr<Lease>(new Lease(path, root, lockFd));
    }
    return nullptr;
}

namespace {

// The partial files that merges of a killed run left in the download folder itself.
int removeStalePartialFiles(const QString& downloadFolder)
{
    int removed = 0;
    const int folderFd = ::open(QFile::encodeName(downloadFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    const QStringList names = QDir(downloadFolder).entryList({QStringLiteral(".mirvanta-*.part")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (!DownloadFileName::isTemporaryName(name))
            continue;
        const QByteArray native = QFile::encodeName(name);
        struct stat st {};
        if (::fstatat(folderFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || st.st_mtime > ::time(nullptr) - kSettleSeconds)
            continue;
        const int fd = ::openat(folderFd, native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(folderFd, native.constData(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::close(folderFd);
    return removed;
}

}  // namespace

int removeStale(const QString& downloadFolder)
{
    const int partialFiles = removeStalePartialFiles(downloadFolder);
    const QString root = rootPath(downloadFolder);
    struct stat st {};
    if (::lstat(QFile::encodeName(root).constData(), &st) != 0)
        return partialFiles;  // no folder was left
    QString error;
    const int rootFd = openRoot(downloadFolder, &error);
    if (rootFd < 0)
        return partialFiles;  // not ours: left alone
    int removed = partialFiles;
    const int listFd = ::dup(rootFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    QStringList stale;
    while (dir) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat entrySt {};
        // Another user's entry is none of ours to remove (as root, too).
        if (::fstatat(rootFd, name.constData(), &entrySt, AT_SYMLINK_NOFOLLOW) != 0 || entrySt.st_uid != ::geteuid())
            continue;
        if (!S_ISDIR(entrySt.st_mode)) {
            ::unlinkat(rootFd, name.constData(), 0);  // nothing but folders belongs here
            continue;
        }
        const int folderFd = ::openat(rootFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        const int lockFd = ::openat(folderFd, kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        ::close(folderFd);
        // No lock file (a run killed between making the folder and its lock) or a lock that no
        // one holds: the run that made it is gone, unless the folder is being made just now.
        bool held = entrySt.st_mtime > ::time(nullptr) - kSettleSeconds;
        if (lockFd >= 0) {
            held = held || (::flock(lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK);
            ::close(lockFd);
        }
        if (!held)
            stale.append(root + QLatin1Char('/') + QFile::decodeName(name));
    }
    if (dir)
        ::closedir(dir);
    ::close(rootFd);
    for (const QString& folder : std::as_const(stale))
        removed += QDir(folder).removeRecursively() ? 1 : 0;
    ::rmdir(QFile::encodeName(root).constData());
    return removed;
}

std::optional<qint64> freeBytes(const QString& folder)
{
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &vfs) != 0)
        return std::nullopt;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

}  // namespace DownloadWorkFolder
