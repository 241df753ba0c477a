/*
 * Turns JSON into stored bytes and back, and guards the replacement of a stored document. Reading
 * reduces every failure to an empty optional. Writing asks the caller's decoder about the old
 * entry and copies a rejected one to a free backup key before the new bytes take its place.
 */
#include "StoredDocument.h"

#include "platform/Preferences.h"

#include <QDateTime>

namespace StoredDocument {

namespace {

// Shared by the code that makes backup keys and by isBackupKey(); a changed prefix would leave
// earlier backups unrecognised.
QString backupPrefix(const QString& documentKey) { return documentKey + QStringLiteral(".backup-"); }

QString freeBackupKey(const Preferences& prefs, const QString& documentKey)
{
    const QString base = backupPrefix(documentKey) +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString key = base;
    // The time has whole seconds only, so backups made within one second would share a key. The
    // second gets "-2", the third "-3".
    for (int n = 2; prefs.contains(key); ++n)
        key = base + QLatin1Char('-') + QString::number(n);
    return key;
}

void copyEntry(Preferences& prefs, const QString& from, const QString& to)
{
    // Copying by type keeps an entry of another kind as it was. Each dereference relies on
    // typeOf() having named the type that the getter reads.
    switch (prefs.typeOf(from)) {
    case Preferences::Type::None: break;
    case Preferences::Type::Bool: prefs.setBool(to, *prefs.boolValue(from)); break;
    case Preferences::Type::Integer: prefs.setInteger(to, *prefs.integerValue(from)); break;
    case Preferences::Type::Double: prefs.setDouble(to, *prefs.doubleValue(from)); break;
    case Preferences::Type::String: prefs.setString(to, *prefs.stringValue(from)); break;
    case Preferences::Type::Array: prefs.setArray(to, *prefs.arrayValue(from)); break;
    case Preferences::Type::Dictionary: prefs.setDictionary(to, *prefs.dictionaryValue(from)); break;
    case Preferences::Type::Data: prefs.setData(to, *prefs.dataValue(from)); break;
    }
}

std::optional<QJsonDocument> parse(const QByteArray& bytes)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

}  // namespace

QByteArray encode(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
QByteArray encode(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

std::optional<QJsonObject> parseObject(const QByteArray& bytes)
{
    const auto document = parse(bytes);
    // The kind has to be checked, because object() on an array document returns an empty object
    // that looks like a real empty one.
    if (!document || !document->isObject())
        return std::nullopt;
    return document->object();
}

std::optional<QJsonArray> parseArray(const QByteArray& bytes)
{
    const auto document = parse(bytes);
    if (!document || !document->isArray())
        return std::nullopt;
    return document->array();
}

std::optional<QJsonObject> readObject(const Preferences& prefs, const QString& key)
{
    const auto data = prefs.dataValue(key);
    return data ? parseObject(*data) : std::nullopt;
}

std::optional<QJsonArray> readArray(const Preferences& prefs, const QString& key)
{
    const auto data = prefs.dataValue(key);
    return data ? parseArray(*data) : std::nullopt;
}

std::optional<QString> write(Preferences& prefs, const QString& key, const QByteArray& bytes, const Reader& canRead)
{
    std::optional<QString> backup;
    const Preferences::Type type = prefs.typeOf(key);
    if (type != Preferences::Type::None) {
        // The type test comes first, so the data value is read and handed to `canRead` only when
        // the entry is data. Any other type counts as unreadable.
        const bool readable = type == Preferences::Type::Data && canRead(*prefs.dataValue(key));
        if (!readable) {
            backup = freeBackupKey(prefs, key);
            // Must run before setData() below, which overwrites the same key and with it the only
            // copy.
            copyEntry(prefs, key, *backup);
        }
    }
    prefs.setData(key, bytes);
    return backup;
}

bool isBackupKey(const QString& key, const QString& documentKey)
{
    // Only the prefix is compared; what follows it is not checked to be a time.
    return key.startsWith(backupPrefix(documentKey));
}

}  // namespace StoredDocument
