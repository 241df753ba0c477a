/*
 * Answers questions about parsed playlist values: whether a key is of the supported kind, how it
 * reads in a message, which audio rendition goes with a group, and whether a variant carries sound
 * alone. The methods are const, work from the value's own fields and keep nothing between calls.
 */
#include "hls/M3U8Playlist.h"

#include <QStringList>

#include <algorithm>

bool MediaEncryption::isSupportedAES128() const
{
    return method.toUpper() == QLatin1String("AES-128")
        && (!keyFormat || *keyFormat == QLatin1String("identity"));
}

QString MediaEncryption::summary() const
{
    QStringList parts;
    parts << QStringLiteral("METHOD=") + method.toUpper();
    if (keyFormat && !keyFormat->isEmpty())
        parts << QStringLiteral("KEYFORMAT=") + *keyFormat;
    if (keyURL)
        // Escapes stay as written: a decoded "%20" would print a URL that names another key.
        parts << QStringLiteral("URI=") + keyURL->toString(QUrl::FullyEncoded);
    if (iv)
        parts << QStringLiteral("IV=0x") + hexString(*iv);
    return parts.join(QStringLiteral(", "));
}

bool MediaEncryption::operator==(const MediaEncryption& other) const
{
    return method == other.method && keyURL == other.keyURL && iv == other.iv
        && keyFormat == other.keyFormat;
}

QString hexString(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// Entries without a URL are skipped before the default is considered, so a default that has none
// gives way to the first entry of the group that has one. A usable default wins wherever it stands
// in the list.
std::optional<MediaRendition> MasterPlaylist::audioRendition(const QString& group) const
{
    std::optional<MediaRendition> first;
    for (const MediaRendition& rendition : renditions) {
        if (rendition.type.compare(QLatin1String("AUDIO"), Qt::CaseInsensitive) != 0 || rendition.groupID != group
            || !rendition.url)
            continue;
        if (rendition.isDefault)
            return rendition;
        if (!first)
            first = rendition;
    }
    return first;
}

bool StreamVariant::isAudioOnly() const
{
    if (!codecs)
        return false;
    // Sample entries of sound (RFC 6381 and the HLS authoring rules); anything else may be a picture.
    static const char* const kSound[] = {"mp4a", "ac-3", "ec-3", "ac-4", "opus", "flac", "alac", "mp3", "dtsc", "dtse",
                                         "dtsh", "dtsl", "dtsx", "vorbis", "mha1", "mhm1"};
    const QStringList entries = codecs->split(QLatin1Char(','), Qt::SkipEmptyParts);
    // A value of nothing but commas leaves no entries, and the loop below would then pass it as
    // sound.
    if (entries.isEmpty())
        return false;
    for (const QString& entry : entries) {
        // Only the part before the first dot counts: "mp4a.40.2" gives "mp4a", while "avc1.64001f"
        // gives "avc1", which ends the search with false.
        const QString name = entry.trimmed().section(QLatin1Char('.'), 0, 0).toLower();
        if (std::none_of(std::begin(kSound), std::end(kSound), [&name](const char* s) { return name == QLatin1String(s); }))
            return false;
    }
    return true;
}
