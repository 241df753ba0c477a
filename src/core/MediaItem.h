#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One playable thing: a local file or a web address, with what was known when it was added.
struct MediaItem {
    QUuid id;
    QUrl url;
    QString title;
    std::optional<double> duration;
    std::optional<qint64> fileSize;
    std::optional<QDateTime> lastModifiedAt;
    std::optional<QByteArray> bookmarkData;

    // Equality covers every field: two items made from one file at different times differ.
    bool operator==(const MediaItem& other) const;

    // A new item for `fileUrl` (any URL is accepted): new id, the last path component without
    // its last extension as title, the file's size (0 when unreadable) and modification date,
    // and a bookmark when the file exists.
    static MediaItem fromFileURL(const QUrl& fileUrl);
    // The title an item of `url` gets: its last non-empty path component ("live" for
    // "https://h/live/") without its last extension ("clip.final.mkv" -> "clip.final").
    static QString titleFor(const QUrl& url);
    // The URL the bookmark leads to now, or nothing without a bookmark or when it fails.
    std::optional<QUrl> resolvedURL() const;

    // JSON form: "id" (upper-case UUID), "url", "title", and the optional "duration",
    // "fileSize", "lastModifiedAt" (seconds since 2001-01-01 UTC), "bookmarkData" (Base64),
    // written only when present.
    QJsonObject toJson() const;
    // Fails (no value) without a valid "id", "url" or "title", or on a field of the wrong type.
    static std::optional<MediaItem> fromJson(const QJsonObject& object);
};

size_t qHash(const MediaItem& item, size_t seed = 0);

// Conversions shared by every JSON form of the library stores.
namespace JsonForm {
// Seconds since 2001-01-01 00:00:00 UTC, the reference date of the stored documents.
double dateToJson(const QDateTime& date);
QDateTime dateFromJson(double secondsSinceReference);
QString uuidToJson(const QUuid& id);             // upper case, with hyphens
std::optional<QUuid> uuidFromJson(const QJsonValue& value);  // either case; fails on anything else
}  // namespace JsonForm
