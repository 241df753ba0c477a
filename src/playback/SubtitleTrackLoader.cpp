#include "playback/SubtitleTrackLoader.h"

#include "playback/LibraryListing.h"
#include "playback/SubtitleFileLanguage.h"
#include "playback/SubtitleFileReader.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace SubtitleTrackLoader {

namespace {

// The last path component without its last extension ("Movie.en.srt" gives "Movie.en").
QString baseName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}


// A new track of a subtitle file, named after its language.
SubtitleTrack trackOf(const SubtitleFileLanguage::Result& language, const QUrl& fileURL, SubtitleTrackSource source,
                      const QList<SubtitleCue>& cues, bool isEnabled)
{
    SubtitleTrack track;
    track.id = QUuid::createUuid();
    track.languageCode = language.languageCode;
    track.displayName = language.displayName;
    track.fileURL = fileURL;
    track.source = source;
    track.cues = cues;
    track.isEnabled = isEnabled;
    return track;
}

}  // namespace

bool belongsToVideo(const QString& subtitleBaseName, const QString& videoBaseName)
{
    if (subtitleBaseName.compare(videoBaseName, Qt::CaseInsensitive) == 0)
        return true;
    const QString lowerName = subtitleBaseName.toLower();
    const QString lowerVideo = videoBaseName.toLower();
    for (const QChar separator : {u'-', u'.', u'_'}) {
        if (lowerName.startsWith(lowerVideo + separator)
            && SubtitleTrack::languageInfo(subtitleBaseName.mid(videoBaseName.size() + 1)))
            return true;
    }
    return false;
}

std::optional<QList<SubtitleTrack>> detectSubtitleTracks(const QUrl& videoURL)
{
    const QFileInfo video(videoURL.toLocalFile());
    const QString videoBaseName = baseName(video.fileName());
    QDir folder = video.absoluteDir();
    if (!folder.exists() || !folder.isReadable())
        return std::nullopt;
    // Hidden files are left out (QDir lists them only with QDir::Hidden).
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);

    QList<SubtitleTrack> tracks;
    for (const QFileInfo& entry : entries) {
        const QString extension = entry.suffix().toLower();
        if (extension != QLatin1String("srt") && extension != QLatin1String("vtt"))
            continue;
        const QString subtitleBaseName = baseName(entry.fileName());
        if (!belongsToVideo(subtitleBaseName, videoBaseName))
            continue;
        const QUrl fileURL = QUrl::fromLocalFile(entry.absoluteFilePath());
        const QList<SubtitleCue> cues = SubtitleFileReader::loadSubtitleCues(fileURL);
        if (cues.isEmpty())
            continue;
        const auto language = SubtitleFileLanguage::subtitleLanguage(subtitleBaseName, videoBaseName);
        tracks << trackOf(language, fileURL, SubtitleTrackSource::autoDetected, cues, language.isDefault);
    }
    LibraryListing::sortDetectedSubtitleTracks(tracks);
    return tracks;
}

std::optional<SubtitleTrack> importedTrack(const QUrl& url, bool isEnabled)
{
    const QList<SubtitleCue> cues = SubtitleFileReader::loadSubtitleCues(url);
    if (cues.isEmpty())
        return std::nullopt;
    const auto language = SubtitleFileLanguage::subtitleLanguage(baseName(url.fileName(QUrl::FullyDecoded)));
    return trackOf(language, url, SubtitleTrackSource::file, cues, isEnabled);
}

}  // namespace SubtitleTrackLoader
