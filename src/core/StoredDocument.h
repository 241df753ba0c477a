#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class Preferences;

// JSON documents kept as data values in the preferences store, shared by the library stores
// and the subtitle style accessors.
//
// A store that cannot read its document reads it as empty, and its next write would replace
// it: everything the user made in it would be gone. So before a write replaces an entry that
// does not decode, that entry is copied, with its type, to "<key>.backup-<UTC time>" (a
// "-<n>" suffix keeps earlier backups), and only then is the new document written.
namespace StoredDocument {

// A decoder of the whole document: true when the bytes are a document this store can read.
using Reader = std::function<bool(const QByteArray&)>;

// The bytes of a JSON object or array, compact.
QByteArray encode(const QJsonObject& object);
QByteArray encode(const QJsonArray& array);

// `bytes` parsed as one JSON object or array; nothing for other JSON or text that is not JSON.
std::optional<QJsonObject> parseObject(const QByteArray& bytes);
std::optional<QJsonArray> parseArray(const QByteArray& bytes);

// The data under `key` parsed as one JSON object or array; nothing when the entry is missing,
// is not data, or is not that kind of JSON.
std::optional<QJsonObject> readObject(const Preferences& prefs, const QString& key);
std::optional<QJsonArray> readArray(const Preferences& prefs, const QString& key);

// Stores `bytes` as data under `key`, first keeping aside an entry there that `canRead`
// rejects (or that is not data at all). Returns the backup key used, if any.
std::optional<QString> write(Preferences& prefs, const QString& key, const QByteArray& bytes,
                             const Reader& canRead);

// Whether `key` names a backup made by `write` for `documentKey`.
bool isBackupKey(const QString& key, const QString& documentKey);

}  // namespace StoredDocument
