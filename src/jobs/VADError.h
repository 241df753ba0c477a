#pragma once

#include "core/DescribedError.h"

#include <QString>

namespace SileroVAD {

// The error of speech detection and chunk splitting. Its texts are Korean in every interface
// language, as the job consoles show them.
class VADError : public DescribedError {
public:
    enum class Case { splitFailed, audioReadFailed, invalidAudioFormat };

    static VADError splitFailed(QString message) { return {Case::splitFailed, std::move(message)}; }
    static VADError audioReadFailed() { return {Case::audioReadFailed, {}}; }
    static VADError invalidAudioFormat() { return {Case::invalidAudioFormat, {}}; }

    Case errorCase() const { return m_case; }
    const QString& message() const { return m_message; }  // splitFailed only
    QString localizedDescription() const override;

private:
    VADError(Case errorCase, QString message) : m_case(errorCase), m_message(std::move(message)) {}
    Case m_case;
    QString m_message;
};

}  // namespace SileroVAD
