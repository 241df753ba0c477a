/*
 * Turns the favourites into one stored JSON array and back, and brings typed addresses into a
 * uniform form. save() writes the list in the order it is given, while load() sorts what it reads,
 * so the stored order need not be trusted. decode() serves twice: load() takes its result, and
 * save() uses it to test whether the value already stored is readable.
 */
#include "browser/BrowserBookmarkList.h"

#include "core/StoredDocument.h"
#include "platform/Preferences.h"

#include <QCollator>
#include <QJsonArray>

#include <algorithm>

QByteArray BrowserBookmarkList::encode(const QList<BrowserBookmark>& bookmarks)
{
    QJsonArray array;
    for (const BrowserBookmark& bookmark : bookmarks)
        array.append(bookmark.toJson());
    return StoredDocument::encode(array);
}

// An empty array gives an empty list, not nullopt, so having no favourites stays distinct from an
// unreadable value.
std::optional<QList<BrowserBookmark>> BrowserBookmarkList::decode(const QByteArray& data)
{
    const auto array = StoredDocument::parseArray(data);
    if (!array)
        return std::nullopt;
    QList<BrowserBookmark> bookmarks;
    for (const QJsonValue& value : *array) {
        // One malformed entry spoils the whole list, as the stored form is read as a whole.
        if (!value.isObject())
            return std::nullopt;
        const auto bookmark = BrowserBookmark::fromJson(value.toObject());
        if (!bookmark)
            return std::nullopt;
        bookmarks.append(*bookmark);
    }
    return bookmarks;
}

QList<BrowserBookmark> BrowserBookmarkList::load(const Preferences& prefs)
{
    const auto data = prefs.dataValue(QString::fromLatin1(kKey));
    if (!data)
        return {};
    auto bookmarks = decode(*data);
    if (!bookmarks)
        return {};
    sort(*bookmarks);
    return *bookmarks;
}

void BrowserBookmarkList::save(Preferences& prefs, const QList<BrowserBookmark>& bookmarks)
{
    StoredDocument::write(prefs, QString::fromLatin1(kKey), encode(bookmarks),
                          [](const QByteArray& stored) { return decode(stored).has_value(); });
}

void BrowserBookmarkList::sort(QList<BrowserBookmark>& bookmarks)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as characters: "Part 10" comes before "Part 2".
    collator.setNumericMode(false);
    std::stable_sort(bookmarks.begin(), bookmarks.end(), [&](const BrowserBookmark& a, const BrowserBookmark& b) {
        return collator.compare(a.title, b.title) < 0;
    });
}

std::optional<QUrl> BrowserBookmarkList::normalizedBookmarkURL(const QString& input)
{
    QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}
