#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One model of a vendor that the user can choose: the id the vendor's API expects and the name
// the pickers show. Identified by `id`; equal when both fields are.
struct AIModelOption {
    QString id;
    QString displayName;

    bool operator==(const AIModelOption& other) const = default;

    // {"id", "displayName"}.
    QJsonObject toJson() const;
    // Needs both keys as strings; other keys are ignored.
    static std::optional<AIModelOption> fromJson(const QJsonValue& value);
    // Fails as a whole when one element fails.
    static std::optional<QList<AIModelOption>> listFromJson(const QByteArray& data);
    // A compact JSON array.
    static QByteArray listToJson(const QList<AIModelOption>& options);
};

size_t qHash(const AIModelOption& option, size_t seed = 0);
