#pragma once

#include <QString>
#include <QStringList>

// Why a typed record could not be read from a decoded playlist dictionary: a required key that
// is missing, a value of the wrong kind, or a value that does not read (a date, an integer
// beyond 64 bits).
struct M3U8DecodingError {
    enum class Kind { keyNotFound, typeMismatch, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    QStringList codingPath;  // converted keys and list positions leading to the value
    QString debugDescription;

    QString localizedDescription() const;
    bool operator==(const M3U8DecodingError&) const = default;
};
