/*
 * Creates media items from URLs and converts them to and from JSON. fromFileURL gathers what the
 * file system tells about a file, and toJson writes that down with absent fields left out.
 * fromJson reverses it and rejects the whole object at the first bad field, so a caller gets a
 * complete item or none. The JsonForm helpers fix how dates and ids are written, and both
 * directions must use the same ones for a stored item to read back.
 */
#include "MediaItem.h"

#include "core/ItemUuid.h"

#include "platform/FileBookmark.h"

#include <QFileInfo>
#include <QTimeZone>
#include <QHashFunctions>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace JsonForm {

namespace {
// Built on the first call and shared afterwards. It is fixed in UTC, so stored seconds do not
// shift with the machine's time zone.
const QDateTime& referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}
}  // namespace

// Dates before the reference give negative values, and milliseconds survive as the fraction: 1500
// ms after it gives 1.5.
double dateToJson(const QDateTime& date)
{
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromJson(double secondsSinceReference)
{
    // Rounding undoes binary fraction error: 1.005 * 1000.0 comes out just below 1005, and a plain
    // cast would lose a millisecond.
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(secondsSinceReference * 1000.0)));
}

QString uuidToJson(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> uuidFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // QUuid::fromString also takes braces and answers malformed text with a null id instead of an
    // error, so the shape is checked first.
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString text = value.toString();
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

}  // namespace JsonForm

bool MediaItem::operator==(const MediaItem& other) const
{
    // An absent optional equals only another absent one, so an unknown size differs from a size of
    // 0.
    return id == other.id && url == other.url && title == other.title && duration == other.duration &&
           fileSize == other.fileSize && lastModifiedAt == other.lastModifiedAt &&
           bookmarkData == other.bookmarkData;
}

size_t qHash(const MediaItem& item, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, item.url);
    seed = combine(seed, item.title);
    seed = combine(seed, item.duration.value_or(-1.0));
    seed = combine(seed, item.fileSize.value_or(-1));
    seed = combine(seed, item.lastModifiedAt ? item.lastModifiedAt->toMSecsSinceEpoch() : 0);
    seed = combine(seed, item.bookmarkData.value_or(QByteArray()));
    return seed;
}

QString MediaItem::titleFor(const QUrl& url)
{
    // A path ending in "/" names its last folder (a stream's address often does).
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    // Skipping empty parts drops the piece after a trailing slash. A URL with no path leaves no
    // parts and gets an empty title.
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString name = components.isEmpty() ? QString() : components.last();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 is not an extension, so ".hidden" stays whole; with no dot the index is -1
    // and nothing is cut.
    if (dot > 0)
        name.truncate(dot);
    return name;
}

MediaItem MediaItem::fromFileURL(const QUrl& fileUrl)
{
    MediaItem item;
    item.id = ItemUuid::make();
    item.url = fileUrl;

    item.title = titleFor(fileUrl);

    // Set before any check, so web addresses and missing files carry a size of 0 rather than no
    // size. The duration is left absent.
    item.fileSize = 0;
    if (fileUrl.isLocalFile()) {
        const QFileInfo info(fileUrl.toLocalFile());
        if (info.exists()) {
            item.fileSize = info.size();
            item.lastModifiedAt = info.lastModified().toUTC();
        }
    }
    if (auto bookmark = FileBookmark::create(fileUrl))
        item.bookmarkData = *bookmark;
    return item;
}

std::optional<QUrl> MediaItem::resolvedURL() const
{
    if (!bookmarkData)
        return std::nullopt;
    auto resolved = FileBookmark::resolve(*bookmarkData);
    if (!resolved)
        return std::nullopt;
    return resolved->url;  // staleness is ignored: the stored bookmark is never refreshed
}

QJsonObject MediaItem::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), JsonForm::uuidToJson(id));
    object.insert(QStringLiteral("url"), QString::fromUtf8(url.toEncoded()));
    object.insert(QStringLiteral("title"), title);
    // JSON has no infinity or NaN, so such a duration is left out and reads back as absent.
    if (duration && std::isfinite(*duration))
        object.insert(QStringLiteral("duration"), *duration);
    if (fileSize)
        object.insert(QStringLiteral("fileSize"), *fileSize);
    if (lastModifiedAt)
        object.insert(QStringLiteral("lastModifiedAt"), JsonForm::dateToJson(*lastModifiedAt));
    if (bookmarkData)
        object.insert(QStringLiteral("bookmarkData"), QString::fromLatin1(bookmarkData->toBase64()));
    return object;
}

std::optional<MediaItem> MediaItem::fromJson(const QJsonObject& object)
{
    MediaItem item;
    const auto id = JsonForm::uuidFromJson(object.value(QStringLiteral("id")));
    if (!id)
        return std::nullopt;
    item.id = *id;

    const QJsonValue url = object.value(QStringLiteral("url"));
    if (!url.isString())
        return std::nullopt;
    // Strict parsing refuses malformed text instead of repairing it; toJson writes the encoded
    // form, which suits this.
    item.url = QUrl(url.toString(), QUrl::StrictMode);
    if (!item.url.isValid() || url.toString().isEmpty())
        return std::nullopt;

    const QJsonValue title = object.value(QStringLiteral("title"));
    if (!title.isString())
        return std::nullopt;
    item.title = title.toString();

    // Missing and null both count as absent and succeed without calling assign. A value of another
    // type returns false, which makes fromJson fail.
    const auto optionalNumber = [&](const char* key, auto assign) -> bool {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isDouble())
            return false;
        assign(v);
        return true;
    };
    if (!optionalNumber("duration", [&](const QJsonValue& v) { item.duration = v.toDouble(); }))
        return std::nullopt;
    {
        const QJsonValue v = object.value(QStringLiteral("fileSize"));
        if (!v.isUndefined() && !v.isNull()) {
            const double d = v.toDouble();
            if (!v.isDouble() || d != std::floor(d))
                return std::nullopt;
            item.fileSize = v.toInteger();
        }
    }
    if (!optionalNumber("lastModifiedAt",
                        [&](const QJsonValue& v) { item.lastModifiedAt = JsonForm::dateFromJson(v.toDouble()); }))
        return std::nullopt;
    {
        const QJsonValue v = object.value(QStringLiteral("bookmarkData"));
        if (!v.isUndefined() && !v.isNull()) {
            if (!v.isString())
                return std::nullopt;
            // A character outside Base64 fails the item instead of being skipped, which would
            // yield altered bookmark bytes.
            auto decoded = QByteArray::fromBase64Encoding(v.toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            item.bookmarkData = *decoded;
        }
    }
    return item;
}
