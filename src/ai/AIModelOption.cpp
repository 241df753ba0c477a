/*
 * Converts model options to and from JSON, one at a time or as a list, and hashes them. The list
 * functions go through the single-option ones, so both share one format. Reading gives either a
 * complete result or nullopt.
 */
#include "ai/AIModelOption.h"

#include <QHashFunctions>
#include <QJsonDocument>

QJsonObject AIModelOption::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("displayName"), displayName}};
}

std::optional<AIModelOption> AIModelOption::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("displayName"));
    // A missing key yields an undefined value, which is not a string and fails here too. Empty
    // strings pass.
    if (!id.isString() || !name.isString())
        return std::nullopt;
    return AIModelOption{id.toString(), name.toString()};
}

std::optional<QList<AIModelOption>> AIModelOption::listFromJson(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Empty data is a parse error and gives nullopt, while "[]" gives an empty list.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<AIModelOption> options;
    for (const QJsonValue& element : document.array()) {
        auto option = fromJson(element);
        if (!option)
            return std::nullopt;
        options.append(*option);
    }
    return options;
}

QByteArray AIModelOption::listToJson(const QList<AIModelOption>& options)
{
    QJsonArray array;
    for (const AIModelOption& option : options)
        array.append(option.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

size_t qHash(const AIModelOption& option, size_t seed)
{
    // Hashes the same fields that operator== compares, so equal options get equal hashes.
    return qHashMulti(seed, option.id, option.displayName);
}
