/*
 * Cuts a language token from the subtitle's file name and looks it up, falling back to the default
 * result when nothing is recognised.
 */
#include "playback/SubtitleFileLanguage.h"

#include "core/LocalizationManager.h"
#include "core/SubtitleTrack.h"

#include <QRegularExpression>

namespace SubtitleFileLanguage {

namespace {

Result defaultResult()
{
    return {QString(), tr3(QStringLiteral("Default"), QStringLiteral("기본"), QStringLiteral("デフォルト")), true};
}

std::optional<Result> recognised(const QString& token)
{
    if (const auto info = SubtitleTrack::languageInfo(token))
        return Result{info->code, info->displayName, false};
    return std::nullopt;
}

}  // namespace

Result subtitleLanguage(const QString& fileBaseName, const std::optional<QString>& videoBaseName)
{
    if (videoBaseName) {
        if (fileBaseName.compare(*videoBaseName, Qt::CaseInsensitive) == 0)
            return defaultResult();
        const QString lowerName = fileBaseName.toLower();
        const QString lowerVideo = videoBaseName->toLower();
        for (const QChar separator : {u'-', u'.', u'_'}) {
            // For the video "Movie", "movie.en" passes with "." and leaves "en"; "Movie2.en"
            // passes with no separator and ends as the default.
            if (!lowerName.startsWith(lowerVideo + separator))
                continue;
            if (auto result = recognised(fileBaseName.mid(videoBaseName->size() + 1)))
                return *result;
        }
        return defaultResult();
    }
    static const QRegularExpression separators(QStringLiteral("[-._]"));
    // The split yields at least one piece, so last() is valid even for an empty name; a name
    // without separators is looked up whole.
    const QString last = fileBaseName.split(separators).last();
    return recognised(last).value_or(defaultResult());
}

}  // namespace SubtitleFileLanguage
