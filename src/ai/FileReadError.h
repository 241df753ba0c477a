#pragma once

#include "core/DescribedError.h"

#include <QByteArray>
#include <QString>

// A file that the AI work had to read whole (a chunk's audio) could not be read. The text names
// the file by its name only (job folders are private; the name says which chunk) and gives Qt's
// reason, in English like the other system texts of the transfer.
class FileReadError : public DescribedError {
public:
    FileReadError(QString fileName, QString reason) : m_fileName(std::move(fileName)), m_reason(std::move(reason)) {}

    QString fileName() const { return m_fileName; }
    QString localizedDescription() const override;

    // The whole file, or throws FileReadError.
    static QByteArray readAll(const QString& path);

private:
    QString m_fileName;
    QString m_reason;
};
