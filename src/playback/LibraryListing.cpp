/*
 * Decides by name which files count as video, and supplies the comparisons behind the library's
 * sorted lists. Two kinds of order are kept apart: folders follow the system locale through a
 * collator, while plain text follows code points and comes out the same on every machine. Folder
 * names are taken from the URL's last path component, so no order reads the disk.
 */
#include "playback/LibraryListing.h"

#include <QCollator>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace {

QString lastComponent(const QUrl& url)
{
    QString path = url.path();
    // fileName is empty for a path ending in a slash, so "/tv/Show/" has to become "/tv/Show"
    // first. The size test leaves "/" as it is.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QFileInfo(path).fileName();
}

}  // namespace

namespace LibraryListing {

bool isPlayableMediaFile(const QUrl& fileUrl)
{
    static const QSet<QString> videoExtensions{
        QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"), QStringLiteral("avi"),
        QStringLiteral("mkv"), QStringLiteral("wmv"), QStringLiteral("flv"), QStringLiteral("webm"),
        QStringLiteral("mpeg"), QStringLiteral("mpg"), QStringLiteral("3gp"), QStringLiteral("ts"),
    };
    const QString name = QFileInfo(fileUrl.path()).fileName().toLower();
    // Must come before the suffix test, which sees just "ts" in "index.d.ts", the ending of
    // TypeScript declaration files.
    if (name.endsWith(QLatin1String(".d.ts")))
        return false;
    const QString extension = QFileInfo(name).suffix();
    if (!videoExtensions.contains(extension))
        return false;
    // The other extensions are accepted by name alone, without asking whether the file exists.
    if (extension != QLatin1String("ts"))
        return true;
    if (!fileUrl.isLocalFile())
        return false;
    // A folder named "x.ts" or a link to one is not a file; a link to a file is followed.
    const QFileInfo info(fileUrl.toLocalFile());
    return info.exists() && info.isFile() && info.size() >= 1048576;
}

bool subfolderComesBefore(const QUrl& a, const QUrl& b)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    return collator.compare(lastComponent(a), lastComponent(b)) < 0;
}

bool plainTextLessThan(const QString& a, const QString& b)
{
    // Comparing code points differs from comparing UTF-16 units: U+FF21 sorts before U+1F600 here,
    // although the latter's first surrogate, D83D, is the smaller unit. Normalising first makes
    // "e" plus a combining acute equal to the single letter "é".
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

void sortSubfolders(QList<QUrl>& folders)
{
    // One collator serves the whole sort, where calling subfolderComesBefore would build one per
    // comparison. Its settings must stay the same as there, or the two orders drift apart. Names
    // that compare equal keep their incoming order.
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::stable_sort(folders.begin(), folders.end(), [&](const QUrl& a, const QUrl& b) {
        return collator.compare(lastComponent(a), lastComponent(b)) < 0;
    });
}

}  // namespace LibraryListing
