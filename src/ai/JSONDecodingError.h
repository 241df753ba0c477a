#pragma once

#include "core/DescribedError.h"

#include <QString>

// JSON that was read but is not the value expected: a key missing, a null, a value of another
// type. The description says which, and where, in English like the reader's own errors.
class JSONDecodingError : public DescribedError {
public:
    enum class Kind { keyNotFound, valueNotFound, typeMismatch };

    JSONDecodingError(Kind kind, QString path, QString detail)
        : m_kind(kind), m_path(std::move(path)), m_detail(std::move(detail))
    {
    }

    Kind kind() const { return m_kind; }
    // Where in the value, e.g. "items[2].translated_text".
    QString path() const { return m_path; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
    QString m_path;
    QString m_detail;
};
