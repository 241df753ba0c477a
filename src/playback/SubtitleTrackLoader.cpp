#include "playback/SubtitleTrackLoader.h"

#include "playback/LibraryListing.h"
#include "playback/SubtitleFileLanguage.h"
#include "playback/SubtitleFileReader.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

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

namespace {

// A subtitle file beside the video that belongs to it, with its cues (none: not kept).
struct FoundFile {
    QUrl url;
    QString baseName;
    QList<SubtitleCue> cues;
};

struct FoundFiles {
    QString videoBaseName;
    QList<FoundFile> files;
};

// Lists and reads; touches no interface state, so it may run on any thread.
std::optional<FoundFiles> readFilesBeside(const QUrl& videoURL)
{
    const QFileInfo video(videoURL.toLocalFile());
    FoundFiles found;
    found.videoBaseName = baseName(video.fileName());
    QDir folder = video.absoluteDir();
    if (!folder.exists() || !folder.isReadable())
        return std::nullopt;
    // Hidden files are left out (QDir lists them only with QDir::Hidden). The reader itself
    // takes regular files only, whatever the listing lets through.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString extension = entry.suffix().toLower();
        if (extension != QLatin1String("srt") && extension != QLatin1String("vtt"))
            continue;
        const QString subtitleBaseName = baseName(entry.fileName());
        if (!belongsToVideo(subtitleBaseName, found.videoBaseName))
            continue;
        const QUrl fileURL = QUrl::fromLocalFile(entry.absoluteFilePath());
        QList<SubtitleCue> cues = SubtitleFileReader::loadSubtitleCues(fileURL);
        if (cues.isEmpty())
            continue;
        found.files.append(FoundFile{fileURL, subtitleBaseName, std::move(cues)});
    }
    return found;
}

QList<SubtitleTrack> tracksOf(const FoundFiles& found)
{
    QList<SubtitleTrack> tracks;
    for (const FoundFile& file : found.files) {
        const auto language = SubtitleFileLanguage::subtitleLanguage(file.baseName, found.videoBaseName);
        tracks << trackOf(language, file.url, SubtitleTrackSource::autoDetected, file.cues, language.isDefault);
    }
    LibraryListing::sortDetectedSubtitleTracks(tracks);
    return tracks;
}

}  // namespace

std::optional<QList<SubtitleTrack>> detectSubtitleTracks(const QUrl& videoURL)
{
    const std::optional<FoundFiles> found = readFilesBeside(videoURL);
    if (!found)
        return std::nullopt;
    return tracksOf(*found);
}

namespace {

// Kept out of the coroutine: GCC 12 destroys a lambda that is a temporary of a co_await
// expression twice (with its captured copy of the URL).
QFuture<std::optional<FoundFiles>> readFilesBesideInBackground(const QUrl& videoURL)
{
    return QtConcurrent::run([videoURL] { return readFilesBeside(videoURL); });
}

}  // namespace

QCoro::Task<std::optional<QList<SubtitleTrack>>> detectSubtitleTracksInBackground(QUrl videoURL)
{
    QFuture<std::optional<FoundFiles>> reading = readFilesBesideInBackground(videoURL);
    const std::optional<FoundFiles> found = co_await reading;
    if (!found)
        co_return std::nullopt;
    co_return tracksOf(*found);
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
