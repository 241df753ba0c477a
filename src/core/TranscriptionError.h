#pragma once

#include "core/DescribedError.h"

#include <QString>

#include <optional>

// The one error type of all AI work: vendor clients, transcription and translation engines,
// the reply parser and the job models. Thrown by value.
//
// Every case but `cancelled` carries one text. The technical texts are Korean in every
// interface language; `localizedDescription()` adds the localised prefix of the network, parse
// and process cases and shows configuration and API texts unchanged.
class TranscriptionError : public DescribedError {
public:
    enum class Kind { apiKeyMissing, invalidConfiguration, networkError, apiError, parseError, processError, cancelled };

    static TranscriptionError apiKeyMissing(const QString& vendor) { return {Kind::apiKeyMissing, vendor}; }
    static TranscriptionError invalidConfiguration(const QString& message) { return {Kind::invalidConfiguration, message}; }
    static TranscriptionError networkError(const QString& detail) { return {Kind::networkError, detail}; }
    static TranscriptionError apiError(const QString& message) { return {Kind::apiError, message}; }
    static TranscriptionError parseError(const QString& detail) { return {Kind::parseError, detail}; }
    static TranscriptionError processError(const QString& detail) { return {Kind::processError, detail}; }
    static TranscriptionError cancelled() { return {Kind::cancelled, {}}; }

    Kind kind() const { return m_kind; }
    // The carried text (the vendor name for `apiKeyMissing`; empty for `cancelled`).
    QString payload() const { return m_payload; }

    // How long the server asked the caller to wait before trying again (an HTTP Retry-After),
    // in seconds; only an API error can carry it. Not part of the error's identity.
    std::optional<double> retryAfterSeconds() const { return m_retryAfterSeconds; }
    TranscriptionError withRetryAfter(std::optional<double> seconds) const
    {
        TranscriptionError copy = *this;
        copy.m_retryAfterSeconds = seconds;
        return copy;
    }

    // In the interface language of the moment it is called (main thread).
    QString localizedDescription() const override;

    bool operator==(const TranscriptionError& other) const
    {
        return m_kind == other.m_kind && m_payload == other.m_payload;
    }

private:
    TranscriptionError(Kind kind, QString payload) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind m_kind;
    QString m_payload;
    std::optional<double> m_retryAfterSeconds;
};
