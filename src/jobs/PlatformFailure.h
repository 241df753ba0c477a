#pragma once

#include "core/DescribedError.h"

#include <QString>

// An error of the file system or the media library, passed on as it was reported: the step
// that failed and the system's or FFmpeg's own reason in the description. The audio steps of
// the jobs throw it where they hand a lower layer's failure on unchanged.
class PlatformFailure : public DescribedError {
public:
    static inline const QString posixDomain = QStringLiteral("NSPOSIXErrorDomain");
    static inline const QString mediaDomain = QStringLiteral("MirvantaFFmpegErrorDomain");

    PlatformFailure(QString domain, qint64 code, QString description)
        : m_domain(std::move(domain)), m_code(code), m_description(std::move(description))
    {
    }

    const QString& domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    QString localizedDescription() const override { return m_description; }

private:
    QString m_domain;
    qint64 m_code;
    QString m_description;
};
