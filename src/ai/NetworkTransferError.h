#pragma once

#include "core/DescribedError.h"

#include <QString>

class QNetworkReply;

// A vendor request that ended without an HTTP answer: the transfer failed, timed out or was
// cancelled. The engines decide on retries by `code()` (a time-out or a lost connection is
// retried, a cancel never).
//
// The description is Qt's errorString() with the query of every URL in it removed (a query can
// carry credentials), and with the request's secrets blanked out.
class NetworkTransferError : public DescribedError {
public:
    enum class Code {
        timedOut,
        cancelled,
        cannotConnectToHost,
        networkConnectionLost,
        notConnectedToInternet,
        secureConnectionFailed,
        other,
    };

    NetworkTransferError(Code code, QString description) : m_code(code), m_description(std::move(description)) {}

    Code code() const { return m_code; }
    QString localizedDescription() const override { return m_description; }

    // Removes "?..." after every http(s) URL in `text`.
    static QString withoutURLQueries(const QString& text);

private:
    Code m_code;
    QString m_description;
};
