#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// An error in the shape the diagnostic texts need: a domain, an integer code, a localised
// description, optionally a failure reason and a recovery suggestion, and extra information
// under text keys (an underlying error sits under `underlyingErrorKey` as a PlatformError).
// Any error of ours (media, network) can be turned into one to be described.
struct PlatformError {
    static inline const QString underlyingErrorKey = QStringLiteral("NSUnderlyingError");

    QString domain;
    qint64 code = 0;
    QString localizedDescription;
    std::optional<QString> localizedFailureReason;
    std::optional<QString> localizedRecoverySuggestion;
    QVariantMap userInfo;

    bool operator==(const PlatformError& other) const = default;
};
Q_DECLARE_METATYPE(PlatformError)

// One line for the user that names what went wrong technically:
// "description=… | domain=… | code=…" then "reason=…" and "suggestion=…" when present and not
// empty, then "userInfo=…" (describeUserInfo) when the extra information has an entry.
// No error gives "error=nil". The description, reason and suggestion are taken as they are.
QString describeError(const std::optional<PlatformError>& error);

// The entries sorted by key (plain text order), each "key=value" with the value's textual
// description (describeValue) and every line feed written as the two characters \n,
// joined by ", ". An empty map gives "".
QString describeUserInfo(const QVariantMap& userInfo);

// The textual description of one extra-information value: text as it is, numbers in the C
// locale (a whole double keeps ".0"), Booleans "true"/"false", a null value "nil", a URL as
// written, raw data as "<n> bytes", a list "[a, b]" (text elements quoted), a map "[k: v]"
// sorted by key, a PlatformError as "Error Domain=D Code=C "description"" followed by
// " UserInfo={…}" when it has extra information.
QString describeValue(const QVariant& value);
