/*
 * Derives a medium's duplicate key from its URL; the path extension, in any letter case, tells
 * playlists from the rest.
 */
#include "browser/MediaKey.h"

namespace MediaKey {

QString pathExtension(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension: ".m3u8" gives none, "a.b.ts" gives "ts".
    if (dot <= 0)
        return QString();
    return last.mid(dot + 1);
}

QString of(const QUrl& url)
{
    const QString extension = pathExtension(url).toLower();
    if (extension == QLatin1String("m3u8") || extension == QLatin1String("m3u")) {
        QUrl withoutQuery = url;
        // A null string removes the query with its question mark; an empty one would leave the
        // mark in the key.
        withoutQuery.setQuery(QString());
        withoutQuery.setFragment(QString());
        const QString text = withoutQuery.toString(QUrl::FullyEncoded);
        if (!text.isEmpty())
            return text;
    }
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace MediaKey
