#pragma once

// Small file helpers of the tests that check what ends up on disk.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/stat.h>

// The whole file, or empty when it cannot be read.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes (replacing) the file; false when any byte did not reach it.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The permission bits of the entry itself (a link's own, not its target's); 0 when missing.
inline mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
