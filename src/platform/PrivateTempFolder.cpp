/*
 * Builds and checks a two-level private folder beneath a root taken from the environment. ensure()
 * picks the root, creates it if it is the cache folder, and then descends one level at a time
 * through open descriptors, with openOwnedFolder() creating and checking each level. The path it
 * returns starts from the canonical root, and holds() rebuilds that same path to compare it with a
 * file's resolved parent. No state is kept between calls, so a changed environment can lead to
 * another root.
 */
#include "platform/PrivateTempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kAppFolder = QStringLiteral("mirvanta");

// Keeps a name from reaching outside the application's folder: "a/b" and ".." are refused.
bool isSingleComponent(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

// Without a reason the system's text for the code is used; with one, the message reads like
// "/run/user/1000/mirvanta: is owned by another user".
FileSystemError makeError(int code, const QString& path, const QString& reason = {})
{
    const QString text = reason.isEmpty() ? QString::fromLocal8Bit(std::strerror(code)) : reason;
    return FileSystemError{code, path, path + QStringLiteral(": ") + text};
}

// Creates the missing folders of an absolute path with 0700, as QDir::mkpath would with a
// private mode (mkpath itself uses 0777 less the umask).
int makePathPrivate(const QString& path)
{
    QString built;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(built);
        // Existing levels report EEXIST and are passed over with their mode unchanged. A plain
        // file in the way does so too, but then the next mkdir fails, or the O_DIRECTORY open in
        // ensure() does.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

QString chooseRoot(PrivateTempFolder::Place place, bool* isRuntime)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR counts as unset and leads to the cache folder, as the result
    // would otherwise depend on the working directory.
    const bool useRuntime = place == PrivateTempFolder::Place::runtime && !runtime.isEmpty() && QDir::isAbsolutePath(runtime);
    if (isRuntime)
        *isRuntime = useRuntime;
    if (useRuntime)
        return QDir::cleanPath(runtime);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation));
}

}  // namespace

QString PrivateTempFolder::rootDirectory(Place place)
{
    return chooseRoot(place, nullptr);
}

// Only joins text: nothing is checked or resolved, so the result can differ from that of ensure()
// when the root is reached through a link.
QString PrivateTempFolder::path(const QString& name, Place place)
{
    return rootDirectory(place) + QLatin1Char('/') + kAppFolder + QLatin1Char('/') + name;
}

QString PrivateTempFolder::ensure(const QString& name, FileSystemError* error, Place place)
{
    FileSystemError local;
    FileSystemError* err = error ? error : &local;
    *err = {};
    if (!isSingleComponent(name)) {
        *err = makeError(EINVAL, name, QStringLiteral("is not a folder name"));
        return {};
    }

    bool isRuntime = false;
    const QString root = chooseRoot(place, &isRuntime);
    // XDG_RUNTIME_DIR is made by the session; only the cache folder is ours to create.
    if (!isRuntime) {
        if (const int code = makePathPrivate(root)) {
            *err = makeError(code, root);
            return {};
        }
    }
    // The root itself may be a link and is followed. Resolving it before the open also leaves
    // errno as open() set it for the error below.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const int rootFd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0 || canonicalRoot.isEmpty()) {
        *err = makeError(rootFd < 0 ? errno : ENOENT, root);
        if (rootFd >= 0)
            ::close(rootFd);
        return {};
    }

    const QString appPath = canonicalRoot + QLatin1Char('/') + kAppFolder;
    // Each level is opened relative to its parent's descriptor, so renaming or relinking the path
    // in between cannot redirect the next step.
    const int appFd = PrivateTempFolder::openOwnedFolder(rootFd, kAppFolder, appPath, err);
    ::close(rootFd);
    if (appFd < 0)
        return {};
    const QString folderPath = appPath + QLatin1Char('/') + name;
    const int folderFd = PrivateTempFolder::openOwnedFolder(appFd, name, folderPath, err);
    ::close(appFd);
    if (folderFd < 0)
        return {};
    ::close(folderFd);
    return folderPath;
}

// The file itself need not exist, since just its parent is resolved. Inside the folder, "a.m3u" is
// accepted, while "sub/a.m3u" fails because its parent is one level too deep.
bool PrivateTempFolder::holds(const QString& name, const QString& filePath, Place place)
{
    if (!isSingleComponent(name) || filePath.isEmpty())
        return false;
    const QFileInfo file(filePath);
    const QString fileName = file.fileName();
    // A path ending in a slash has an empty file name, and "." or ".." names a folder rather than
    // an entry in it.
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return false;
    const QString canonicalRoot = QFileInfo(rootDirectory(place)).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return false;
    const QString expected = canonicalRoot + QLatin1Char('/') + kAppFolder + QLatin1Char('/') + name;
    // A folder replaced by a link resolves elsewhere and so no longer matches.
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    return !parent.isEmpty() && parent == expected;
}

int PrivateTempFolder::openOwnedFolder(int parent, const QString& name, const QString& fullPath, FileSystemError* error)
{
    const QByteArray native = QFile::encodeName(name);
    if (::mkdirat(parent, native.constData(), 0700) != 0 && errno != EEXIST) {
        *error = makeError(errno, fullPath);
        return -1;
    }
    // O_DIRECTORY refuses a plain file and O_NOFOLLOW a link in the last component. The checks
    // after this use the descriptor, so they concern the very folder that was opened.
    const int fd = ::openat(parent, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once because fstatat() may overwrite errno. That second look is there to name a
        // link clearly, as the open may report it merely as not a directory.
        const int code = errno;
        struct stat st {};
        if (::fstatat(parent, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            *error = makeError(ELOOP, fullPath, QStringLiteral("is a symbolic link"));
        else
            *error = makeError(code, fullPath);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        *error = makeError(errno, fullPath);
        ::close(fd);
        return -1;
    }
    if (st.st_uid != ::geteuid()) {
        *error = makeError(EPERM, fullPath, QStringLiteral("is owned by another user"));
        ::close(fd);
        return -1;
    }
    // The mask includes the setuid, setgid and sticky bits, so 02700 is reset as well as 0755. It
    // also restores owner bits that a strict umask took away in mkdirat().
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        *error = makeError(errno, fullPath);
        ::close(fd);
        return -1;
    }
    return fd;
}
