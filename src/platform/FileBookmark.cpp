/*
 * Saves a file's path and identity as compact JSON and later turns them back into a URL. Resolving
 * tries the stored path first, then scans its folder for the identity, and last falls back to the
 * old path.
 */
#include "FileBookmark.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

constexpr int kVersion = 1;

struct Identity {
    qint64 device = 0;
    qint64 inode = 0;
};

std::optional<Identity> identityOf(const QString& path)
{
    // lstat looks at a link itself, so a symbolic link is identified by its own inode and a
    // dangling one still counts as present.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Identity{static_cast<qint64>(st.st_dev), static_cast<qint64>(st.st_ino)};
}

}  // namespace

std::optional<QByteArray> FileBookmark::create(const QUrl& fileUrl)
{
    if (!fileUrl.isLocalFile())
        return std::nullopt;
    const QString path = QFileInfo(fileUrl.toLocalFile()).absoluteFilePath();
    const auto identity = identityOf(path);
    if (!identity)
        return std::nullopt;
    // Kept as text, the 64-bit numbers survive JSON readers that hold numbers as doubles.
    QJsonObject doc{{"version", kVersion},
                    {"path", path},
                    {"device", QString::number(identity->device)},
                    {"inode", QString::number(identity->inode)}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

std::optional<FileBookmark::Resolved> FileBookmark::resolve(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject obj = doc.object();
    if (obj.value("version").toInt() != kVersion || !obj.value("path").isString())
        return std::nullopt;
    const QString path = obj.value("path").toString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    // A missing or unreadable number becomes 0; it does not reject the bookmark.
    const qint64 device = obj.value("device").toString().toLongLong();
    const qint64 inode = obj.value("inode").toString().toLongLong();

    const auto current = identityOf(path);
    // Whatever is at the old path wins, even with another identity (a file replaced on saving); it
    // is then stale.
    if (current)
        return Resolved{QUrl::fromLocalFile(path), current->device != device || current->inode != inode};

    // Renamed within its folder: the same inode is still there under another name.
    const QString folder = QFileInfo(path).absolutePath();
    // System makes the listing include dangling links, which lstat can identify too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString candidate = it.next();
        const auto id = identityOf(candidate);
        if (id && id->device == device && id->inode == inode)
            return Resolved{QUrl::fromLocalFile(candidate), true};
    }
    return Resolved{QUrl::fromLocalFile(path), true};
}
