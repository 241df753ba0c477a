/*
 * Reads a file whole and reports a failed open and a failed read through one exception type, whose
 * text names the bare file name.
 */
#include "ai/FileReadError.h"

#include <QFile>
#include <QFileInfo>

QString FileReadError::localizedDescription() const
{
    return QStringLiteral("The file \u201C") + m_fileName + QStringLiteral("\u201D couldn\u2019t be read: ") + m_reason;
}

QByteArray FileReadError::readAll(const QString& path)
{
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly))
        throw FileReadError(name, file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() can return bytes and still have failed, so only the error state shows a broken
    // read.
    if (file.error() != QFileDevice::NoError)
        throw FileReadError(name, file.errorString());
    return bytes;
}
