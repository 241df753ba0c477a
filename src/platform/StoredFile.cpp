/*
 * Replaces, extends and backs up files with direct system calls, so that the errno of each step
 * can reach the caller through `fail()`. `replace()` fills a hidden neighbour of the target and
 * renames it into place; `removeStaleTemporaries()` later recognises such neighbours by the same
 * `temporaryPrefix()`, so a change to the naming concerns both. `keepAsBackup()` and
 * `restoreBackup()` move an entry away and back with a rename that refuses to overwrite. Calls
 * share no state, and each closes the descriptors it opens.
 */
#include "platform/StoredFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the errno by value, so building the message cannot disturb it, and returns false so that
// callers can report and leave in one statement. Without `error` the details are dropped.
bool fail(FileSystemError* error, int code, const QString& path)
{
    if (error)
        *error = FileSystemError{code, path, path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code))};
    return false;
}

// Writes all of `bytes`, retrying short writes and interrupts; the errno of the failure, or 0.
int writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    // If 10 bytes are wanted and the first write takes 4, the next one asks for 6 from offset 4.
    // An empty array skips the loop and succeeds.
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No progress and no errno: trying again could loop forever, so this is reported as an I/O
        // error.
        if (written == 0)
            return EIO;
        data += written;
        left -= written;
    }
    return 0;
}

// The temporary's name has a fixed length, whatever the target's (a target near the 255-byte
// limit of a name must still be writable), and names its target by a digest so that the
// leftovers of one target can be told from those of another.
QString temporaryPrefix(const QString& name)
{
    // The prefix is 10 + 12 + 1 = 23 characters; 16 random digits and ".tmp" make every temporary
    // name 43 bytes long.
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(name), QCryptographicHash::Sha256);
    return QStringLiteral(".mirvanta-") + QString::fromLatin1(digest.toHex().left(12)) + QLatin1Char('-');
}

}  // namespace

namespace StoredFile {

bool replace(const QString& path, const QByteArray& bytes, FileSystemError* error, std::optional<unsigned> mode)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString name = target.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return fail(error, EISDIR, path);

    const QByteArray nativeTarget = QFile::encodeName(path);
    struct stat st {};
    mode_t finalMode = 0666;
    // When set, the exact mode is applied with `fchmod()`, which ignores the umask. Otherwise the
    // mode given to `open()` stands, less the umask.
    bool forceMode = false;
    if (mode) {
        finalMode = mode_t(*mode) & 07777;
        forceMode = true;
    }
    // `lstat()` looks at a link itself, so a link at the path counts as neither folder nor regular
    // file and its replacement gets a new file's mode.
    if (::lstat(nativeTarget.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(error, EISDIR, path);
        // A regular file keeps its mode; a link's target is none of our business.
        if (!forceMode && S_ISREG(st.st_mode)) {
            finalMode = st.st_mode & 07777;
            forceMode = true;
        }
    } else if (errno != ENOENT) {
        return fail(error, errno, path);
    }

    // Created 0600 while it is written, so a partial file is never readable by others.
    QString temporary;
    int fd = -1;
    // Only a name collision (EEXIST) leads to another attempt with new random digits; any other
    // error ends the call at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = folder + QLatin1Char('/') + temporaryPrefix(name)
            + QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
            + QStringLiteral(".tmp");
        fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    forceMode ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(error, errno, path);
    }
    if (fd < 0)
        return fail(error, EEXIST, path);
    const QByteArray nativeTemporary = QFile::encodeName(temporary);

    // From here `code` keeps the first error and later steps run only while it is 0. The close is
    // the exception: it comes first in its condition, so the descriptor is released after a
    // failure too.
    int code = writeAll(fd, bytes);
    if (code == 0 && forceMode && ::fchmod(fd, finalMode) != 0)
        code = errno;
    // A full disk may only show here (delayed allocation), or at close on network file systems.
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    // Renaming only after the sync keeps the target's name from pointing at contents that a crash
    // could still lose.
    if (code == 0 && ::rename(nativeTemporary.constData(), nativeTarget.constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(nativeTemporary.constData());
        return fail(error, code, path);
    }
    // The rename itself lasts once the folder reaches the disk; a failure here loses nothing.
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

int removeStaleTemporaries(const QString& path, int unchangedSeconds)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    if (name.isEmpty())
        return 0;
    const QString prefix = temporaryPrefix(name);
    const QString olderPrefix = QLatin1Char('.') + name.left(200) + QLatin1Char('.');
    const auto isOurs = [&](const QString& entry) {
        if (!entry.endsWith(QLatin1String(".tmp")))
            return false;
        QStringView middle;
        if (entry.startsWith(prefix))
            middle = QStringView(entry).mid(prefix.size(), entry.size() - prefix.size() - 4);
        else if (entry.startsWith(olderPrefix))
            middle = QStringView(entry).mid(olderPrefix.size(), entry.size() - olderPrefix.size() - 4);
        else
            return false;
        // The random part: hex digits now, base-36 digits before.
        return !middle.isEmpty() && middle.size() <= 16
            && std::all_of(middle.begin(), middle.end(), [](QChar c) {
                   return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
               });
    };

    const int folderFd = ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    // `fdopendir()` takes over the descriptor it gets and `closedir()` closes it, so it receives a
    // copy; `folderFd` stays open for the calls relative to the folder.
    const int listFd = ::dup(folderFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(folderFd);
        return 0;
    }
    // At time 1000 with 60 seconds the limit is 940: a file last changed at 940 is removed, one
    // changed at 941 stays.
    const time_t limit = ::time(nullptr) - unchangedSeconds;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' || !isOurs(QFile::decodeName(entry->d_name)))
            continue;
        struct stat st {};
        // Looked up relative to the open folder, as is the removal below, so both act in the
        // folder being listed even if its path changes meanwhile.
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || st.st_mtime > limit)
            continue;
        if (::unlinkat(folderFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    ::close(folderFd);
    return removed;
}

bool append(const QString& path, const QByteArray& bytes, FileSystemError* error, std::optional<unsigned> mode)
{
    // The mode matters only when the file is created, and the umask still reduces it. With
    // O_NONBLOCK, opening a FIFO that has no reader fails at once instead of hanging.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          mode_t(mode.value_or(0600)) & 07777);
    if (fd < 0)
        return fail(error, errno, path);
    // Not blocking on a FIFO planted at the path: only a regular file is written.
    struct stat st {};
    // A failed `fstat()` gives its errno and anything but a regular file gives EINVAL; in both
    // cases nothing is written, but the descriptor is still closed below.
    int code = ::fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
    if (code == 0)
        code = writeAll(fd, bytes);
    // Nothing is synced here, unlike in `replace()`: success means that the writes and the close
    // reported no error.
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0)
        return fail(error, code, path);
    return true;
}

QString keepAsBackup(const QString& path, FileSystemError* error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        fail(error, errno, path);
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        fail(error, EISDIR, path);
        return {};
    }
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QStringLiteral(".backup-") + stamp;
    // The names tried are the plain stamp, then "-2" up to "-999". The stamp counts whole seconds,
    // so two backups of one path within a second need this.
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        const QByteArray target = QFile::encodeName(candidate);
        // The kernel checks and renames in one step, so an entry that appears at the last moment
        // is not overwritten.
        if (::renameat2(AT_FDCWD, native.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EEXIST)
            continue;
        // EINVAL and ENOSYS are taken to mean that the exclusive rename is unsupported. Any other
        // error is final, since another candidate name would not cure it.
        if (errno != EINVAL && errno != ENOSYS) {
            fail(error, errno, path);
            return {};
        }
        // A file system without exclusive renames: look first, then rename.
        struct stat taken {};
        if (::lstat(target.constData(), &taken) == 0)
            continue;
        if (::rename(native.constData(), target.constData()) == 0)
            return candidate;
        fail(error, errno, path);
        return {};
    }
    fail(error, EEXIST, path);
    return {};
}

bool restoreBackup(const QString& backup, const QString& path)
{
    const QByteArray from = QFile::encodeName(backup);
    const QByteArray to = QFile::encodeName(path);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    // Only ENOENT proves the path free; if the lookup fails for another reason, such as a denied
    // permission, the backup stays where it is.
    return ::lstat(to.constData(), &st) != 0 && errno == ENOENT && ::rename(from.constData(), to.constData()) == 0;
}

}  // namespace StoredFile
