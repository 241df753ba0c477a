/*
 * Turns the media's audio tracks into labelled entries. Each language tag is first reduced by
 * languageCode, and the result drives two name lookups: one in the interface language, one in the
 * language itself. Positions in the input list tie the results together: describe stores them as
 * index, and selectedIndex returns one.
 */
#include "playback/AudioTrackDescriptions.h"

#include "core/AppLanguage.h"
#include "core/ItemUuid.h"
#include "core/LocalizationManager.h"
#include "platform/LanguageNames.h"

#include <QLocale>
#include <QUuid>

namespace AudioTrackDescriptions {

QString languageCode(const QString& tag)
{
    const QString trimmed = tag.trimmed().toLower();
    if (trimmed.isEmpty() || trimmed == QLatin1String("und"))
        return {};
    const QLocale::Language language = QLocale::codeToLanguage(trimmed, QLocale::AnyLanguageCode);
    // Tags Qt cannot map keep their own form: "en-US" is not a bare code and gives "en-us", while
    // "eng" goes on to become "en".
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return trimmed;
    const QString twoLetter = QLocale::languageToCode(language, QLocale::ISO639Part1);
    return twoLetter.isEmpty() ? trimmed : twoLetter;
}

QList<AudioTrackInfo> describe(const QList<AudioTrack>& tracks)
{
    const QString interfaceLocale = AppLanguages::rawValue(LocalizationManager::shared().currentLanguage());
    QList<AudioTrackInfo> result;
    for (int i = 0; i < tracks.size(); ++i) {
        const AudioTrack& track = tracks[i];
        AudioTrackInfo info;
        info.id = ItemUuid::make();
        info.index = i;
        info.languageCode = languageCode(track.language);
        info.name = track.title;
        // A code without a known name leaves the name empty, so the numbered fallback below still
        // applies. That one counts from 1: index 0 reads "Track 1".
        if (info.name.isEmpty() && !info.languageCode.isEmpty())
            info.name = LanguageNames::displayName(info.languageCode, interfaceLocale).value_or(QString());
        if (info.name.isEmpty()) {
            const QString n = QString::number(i + 1);
            info.name = tr3(QStringLiteral("Track ") + n, QStringLiteral("트랙 ") + n, QStringLiteral("トラック ") + n);
        }
        const QString ownName = info.languageCode.isEmpty()
            ? QString()
            : LanguageNames::displayName(info.languageCode, info.languageCode).value_or(QString());
        info.displayName = ownName.isEmpty() ? info.name : info.name + QStringLiteral(" (") + ownName + QLatin1Char(')');
        result.append(info);
    }
    return result;
}

std::optional<int> selectedIndex(const QList<AudioTrack>& tracks)
{
    for (int i = 0; i < tracks.size(); ++i)
        if (tracks[i].isSelected)
            return i;
    return std::nullopt;
}

}  // namespace AudioTrackDescriptions
