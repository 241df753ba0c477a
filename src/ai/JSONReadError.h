#pragma once

#include "core/DescribedError.h"

#include <QJsonParseError>
#include <QString>

// A vendor reply body that is not JSON at all (a reply of the wrong JSON shape is a
// TranscriptionError parse error of the operation instead). The Gemini transcription engine
// does not retry it: its retries are for temporary failures and for replies it could not use.
class JSONReadError : public DescribedError {
public:
    explicit JSONReadError(const QJsonParseError& error) : m_error(error) {}

    QJsonParseError::ParseError code() const { return m_error.error; }
    qint64 offset() const { return m_error.offset; }
    // Qt's text of the reader's error and the byte offset, in English.
    QString localizedDescription() const override;

private:
    QJsonParseError m_error;
};
