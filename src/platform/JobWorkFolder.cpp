#include "platform/JobWorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kJobsFolder = QStringLiteral("jobs");
constexpr auto kPlace = PrivateTempFolder::Place::cache;

// The folders this process made, each with the descriptor that holds its lock.
QHash<QString, int>& heldFolders()
{
    static QHash<QString, int> folders;
    return folders;
}

FileSystemError makeError(int code, const QString& path)
{
    return FileSystemError{code, path, path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code))};
}

// Removes a real folder of ours with everything in it; a link in its place is removed itself.
void removeEntry(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(native.constData());
        return;
    }
    if (st.st_uid != ::geteuid())
        return;
    // removeRecursively removes links inside as entries and never descends through them.
    QDir(path).removeRecursively();
}

}  // namespace

QString JobWorkFolder::parentPath()
{
    return PrivateTempFolder::path(kJobsFolder, kPlace);
}

QString JobWorkFolder::path(const QString& name)
{
    return parentPath() + QLatin1Char('/') + name;
}

QString JobWorkFolder::create(const QString& name, FileSystemError* error)
{
    FileSystemError local;
    FileSystemError* err = error ? error : &local;
    *err = {};
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
        *err = makeError(EINVAL, name);
        return {};
    }
    const QString parent = PrivateTempFolder::ensure(kJobsFolder, err, kPlace);
    if (parent.isEmpty())
        return {};
    const QString folder = parent + QLatin1Char('/') + name;
    const QByteArray native = QFile::encodeName(folder);
    // mkdir fails on anything already there, a planted link included.
    if (::mkdir(native.constData(), 0700) != 0) {
        *err = makeError(errno, folder);
        return {};
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *err = makeError(errno, folder);
        if (fd >= 0)
            ::close(fd);
        ::rmdir(native.constData());
        return {};
    }
    heldFolders().insert(folder, fd);
    return folder;
}

bool JobWorkFolder::isHeld(const QString& path)
{
    return heldFolders().contains(path);
}

void JobWorkFolder::remove(const QString& path)
{
    const auto it = heldFolders().find(path);
    if (it == heldFolders().end())
        return;
    // Only the folder made here: a real folder, reached through folders of ours. Anything put
    // in its place is left alone.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && PrivateTempFolder::holds(kJobsFolder, path, kPlace))
        removeEntry(path);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        ::close(it.value());
        heldFolders().erase(it);
    }
}

void JobWorkFolder::release(const QString& path)
{
    const auto it = heldFolders().find(path);
    if (it == heldFolders().end())
        return;
    ::close(it.value());
    heldFolders().erase(it);
}

int JobWorkFolder::removeAbandoned()
{
    const QString parent = parentPath();
    struct stat st {};
    // Only a real folder of ours is swept; nothing is created here.
    if (::lstat(QFile::encodeName(parent).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || !PrivateTempFolder::holds(kJobsFolder, parent + QStringLiteral("/x"), kPlace))
        return 0;
    int removed = 0;
    const QStringList names = QDir(parent).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString entry = parent + QLatin1Char('/') + name;
        if (heldFolders().contains(entry))
            continue;
        const QByteArray native = QFile::encodeName(entry);
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            // A running instance holds the lock of each of its folders.
            const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (abandoned)
                removeEntry(entry);
            ::close(fd);
            if (!abandoned)
                continue;
        } else {
            removeEntry(entry);
        }
        ++removed;
    }
    return removed;
}
