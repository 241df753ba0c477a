/*
 * Turns transcription results into the JSON and SubRip files kept beside a local media file, and
 * reads the JSON back. `writeTranscriptionArtifacts` writes the subtitles first and then a meta
 * record with the size, time and hash of what is on disk; `unchangedEarlierOutputs` later reads
 * that record to tell which files are still as a job left them. Reading is all or nothing: a
 * missing or mistyped required field makes `fromJson` return no value. Writes go through one
 * helper that turns a failure into an exception.
 */
#include "jobs/TranscriptionArtifacts.h"

#include "jobs/PlatformFailure.h"
#include "jobs/SubtitleTextWriter.h"
#include "platform/StoredFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>

namespace {

// Seconds are stored as text with fixed decimals: 12.5 becomes "12.500" and 12.3456 becomes
// "12.346".
QString threeDecimals(double seconds) { return QString::asprintf("%.3f", seconds); }

QJsonArray itemsToJson(const QList<TranscriptionResponseItem>& items)
{
    QJsonArray array;
    for (const TranscriptionResponseItem& item : items)
        array.append(item.toJson());
    return array;
}

// One bad element rejects the whole list, so no caller gets a shortened one. A missing key is not
// an array and fails as well, while an empty array is a valid empty list.
std::optional<QList<TranscriptionResponseItem>> itemsFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<TranscriptionResponseItem> items;
    for (const QJsonValue& element : value.toArray()) {
        auto item = TranscriptionResponseItem::fromJson(element);
        if (!item)
            return std::nullopt;
        items.append(*item);
    }
    return items;
}

std::optional<int> intFromJson(const QJsonValue& value)
{
    // JSON numbers arrive as doubles: 3.0 passes as 3, 2.5 fails the whole-number test, and
    // 3000000000 is whole but above INT_MAX.
    if (!value.isDouble() || value.toDouble() != double(qint64(value.toDouble())) || std::abs(value.toDouble()) > INT_MAX)
        return std::nullopt;
    return int(value.toDouble());
}

// Stops at the first field that is missing or not a string. Earlier outputs have been written by
// then, so a caller must discard its object on false, as the `fromJson` methods here do.
bool readStrings(const QJsonObject& object, std::initializer_list<std::pair<const char*, QString*>> fields)
{
    for (const auto& [key, out] : fields) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            return false;
        *out = value.toString();
    }
    return true;
}

QList<TranscriptionResponseItem> itemsOf(const QList<SubtitleCue>& cues)
{
    QList<TranscriptionResponseItem> items;
    items.reserve(cues.size());
    for (const SubtitleCue& cue : cues)
        items.append(TranscriptionResponseItem::fromCue(cue));
    return items;
}

// Turns the bool and error pair of `StoredFile::replace` into an exception, so a sequence of
// writes stops at the first one that fails.
void writeBytesAtomically(const QByteArray& bytes, const QString& filePath)
{
    FileSystemError error;
    if (!StoredFile::replace(filePath, bytes, &error))
        throw PlatformFailure(PlatformFailure::posixDomain, error.code, error.message);
}

}  // namespace

TranscriptionChunkJSONArtifact::TranscriptionChunkJSONArtifact(const TranscriptionChunk& chunk,
                                                               const QList<SubtitleCue>& cues)
    : chunkIndex(chunk.index),
      chunkStart(threeDecimals(chunk.sourceStartTime)),
      chunkEnd(threeDecimals(chunk.sourceEndTime)),
      subtitles(itemsOf(cues))
{
}

QJsonObject TranscriptionChunkJSONArtifact::toJson() const
{
    return {{QStringLiteral("version"), version},
            {QStringLiteral("chunkIndex"), chunkIndex},
            {QStringLiteral("chunkStart"), chunkStart},
            {QStringLiteral("chunkEnd"), chunkEnd},
            {QStringLiteral("subtitles"), itemsToJson(subtitles)}};
}

std::optional<TranscriptionChunkJSONArtifact> TranscriptionChunkJSONArtifact::fromJson(const QJsonObject& object)
{
    TranscriptionChunkJSONArtifact artifact;
    // The version is only required to be an integer; it is kept as read and not compared with a
    // supported one.
    const auto version = intFromJson(object.value(QLatin1String("version")));
    const auto index = intFromJson(object.value(QLatin1String("chunkIndex")));
    auto items = itemsFromJson(object.value(QLatin1String("subtitles")));
    if (!version || !index || !items
        || !readStrings(object, {{"chunkStart", &artifact.chunkStart}, {"chunkEnd", &artifact.chunkEnd}}))
        return std::nullopt;
    artifact.version = *version;
    artifact.chunkIndex = *index;
    artifact.subtitles = std::move(*items);
    return artifact;
}

QJsonObject RecordedOutput::toJson() const
{
    // JSON has only doubles for numbers. They hold integers exactly up to 2^53, far above real
    // file sizes and millisecond times.
    return {{QStringLiteral("name"), name},
            {QStringLiteral("size"), double(size)},
            {QStringLiteral("modifiedMs"), double(modifiedMs)},
            {QStringLiteral("sha256"), sha256}};
}

std::optional<RecordedOutput> RecordedOutput::fromJson(const QJsonValue& value)
{
    // A value that is no object becomes an empty one here, and the missing size then rejects it
    // below.
    const QJsonObject object = value.toObject();
    const QJsonValue size = object.value(QLatin1String("size"));
    const QJsonValue modified = object.value(QLatin1String("modifiedMs"));
    RecordedOutput output;
    if (!size.isDouble() || !modified.isDouble()
        || !readStrings(object, {{"name", &output.name}, {"sha256", &output.sha256}}))
        return std::nullopt;
    output.size = qint64(size.toDouble());
    output.modifiedMs = qint64(modified.toDouble());
    return output;
}

// Describes the file as it is on disk now. No value means that it is missing, a link, not a
// regular file or not readable.
std::optional<RecordedOutput> RecordedOutput::of(const QString& path)
{
    const QFileInfo info(path);
    // `isFile` follows links, so a link has to be ruled out separately.
    if (info.isSymLink() || !info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads from the open file piece by piece instead of loading it whole, and returns false on a
    // read error.
    if (!hash.addData(&file))
        return std::nullopt;
    return RecordedOutput{info.fileName(), info.size(), info.lastModified().toMSecsSinceEpoch(),
                          QString::fromLatin1(hash.result().toHex())};
}

QJsonObject TranscriptionMetaJSONArtifact::toJson() const
{
    QJsonObject object{{QStringLiteral("version"), version},
                       {QStringLiteral("mediaTitle"), mediaTitle},
                       {QStringLiteral("mediaURL"), mediaURL},
                       {QStringLiteral("generatedAt"), generatedAt},
                       {QStringLiteral("chunkManifest"), chunkManifest.toJson()},
                       {QStringLiteral("alignedSubtitles"), itemsToJson(alignedSubtitles)}};
    // The key is left out when there is nothing to record; `fromJson` reads a missing key as an
    // empty list, so both forms load alike.
    if (!outputs.isEmpty()) {
        QJsonArray array;
        for (const RecordedOutput& output : outputs)
            array.append(output.toJson());
        object.insert(QStringLiteral("outputs"), array);
    }
    return object;
}

std::optional<TranscriptionMetaJSONArtifact> TranscriptionMetaJSONArtifact::fromJson(const QJsonObject& object)
{
    TranscriptionMetaJSONArtifact artifact;
    const auto version = intFromJson(object.value(QLatin1String("version")));
    const QJsonValue manifestValue = object.value(QLatin1String("chunkManifest"));
    // A missing or mistyped manifest gives no value here and rejects the record below.
    const auto manifest = manifestValue.isObject() ? TranscriptionChunkManifest::fromJson(manifestValue.toObject())
                                                   : std::nullopt;
    auto items = itemsFromJson(object.value(QLatin1String("alignedSubtitles")));
    if (!version || !manifest || !items
        || !readStrings(object, {{"mediaTitle", &artifact.mediaTitle},
                                 {"mediaURL", &artifact.mediaURL},
                                 {"generatedAt", &artifact.generatedAt}}))
        return std::nullopt;
    artifact.version = *version;
    artifact.chunkManifest = *manifest;
    artifact.alignedSubtitles = std::move(*items);
    // Optional: records of earlier versions have none.
    for (const QJsonValue& value : object.value(QLatin1String("outputs")).toArray()) {
        // The list as a whole may be missing, but a malformed entry in it rejects the entire
        // record.
        const std::optional<RecordedOutput> output = RecordedOutput::fromJson(value);
        if (!output)
            return std::nullopt;
        artifact.outputs.append(*output);
    }
    return artifact;
}

// A local URL is stored as its file path; any other keeps only the path part, without scheme, host
// or query. The timestamp is the moment of construction, not of writing.
FullSubtitleJSONArtifact::FullSubtitleJSONArtifact(const QString& title, const QUrl& url, const QList<SubtitleCue>& cues)
    : mediaTitle(title), mediaURL(url.isLocalFile() ? url.toLocalFile() : url.path()), generatedAt(artifactTimestamp()), subtitles(itemsOf(cues))
{
}

// `makeCue` can throw, and here one bad item ends the whole conversion.
// `writeTranscriptionArtifacts` converts item by item for that reason.
QList<SubtitleCue> FullSubtitleJSONArtifact::makeCues() const
{
    QList<SubtitleCue> cues;
    cues.reserve(subtitles.size());
    for (const TranscriptionResponseItem& item : subtitles)
        cues.append(item.makeCue());
    return cues;
}

QJsonObject FullSubtitleJSONArtifact::toJson() const
{
    return {{QStringLiteral("version"), version},
            {QStringLiteral("mediaTitle"), mediaTitle},
            {QStringLiteral("mediaURL"), mediaURL},
            {QStringLiteral("generatedAt"), generatedAt},
            {QStringLiteral("subtitles"), itemsToJson(subtitles)}};
}

std::optional<FullSubtitleJSONArtifact> FullSubtitleJSONArtifact::fromJson(const QJsonObject& object)
{
    FullSubtitleJSONArtifact artifact;
    const auto version = intFromJson(object.value(QLatin1String("version")));
    auto items = itemsFromJson(object.value(QLatin1String("subtitles")));
    if (!version || !items
        || !readStrings(object, {{"mediaTitle", &artifact.mediaTitle},
                                 {"mediaURL", &artifact.mediaURL},
                                 {"generatedAt", &artifact.generatedAt}}))
        return std::nullopt;
    artifact.version = *version;
    artifact.subtitles = std::move(*items);
    return artifact;
}

QString artifactTimestamp()
{
    // UTC in ISO 8601 form with whole seconds, so the text ends in "Z" and does not depend on the
    // local time zone.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QByteArray encodeArtifact(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted. A "/" byte in UTF-8 JSON can only sit inside a
    // string, so escaping every one keeps the document valid.
    QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // Turns "a/b" into "a\/b", which a JSON parser reads back as the same string.
    bytes.replace('/', QByteArrayLiteral("\\/"));
    return bytes;
}

void writeJSONArtifact(const TranscriptionChunkJSONArtifact& artifact, const QString& filePath)
{
    writeBytesAtomically(encodeArtifact(artifact.toJson()), filePath);
}

void writeJSONArtifact(const TranscriptionMetaJSONArtifact& artifact, const QString& filePath)
{
    writeBytesAtomically(encodeArtifact(artifact.toJson()), filePath);
}

void writeJSONArtifact(const FullSubtitleJSONArtifact& artifact, const QString& filePath)
{
    writeBytesAtomically(encodeArtifact(artifact.toJson()), filePath);
}

void writeTextAtomically(const QString& text, const QString& filePath)
{
    writeBytesAtomically(text.toUtf8(), filePath);
}

// For "/a/clip.mp4" the last slash is at 2, the dot at 7 and the size is 11, so 7 > 3 and 7 < 10
// give "/a/clip". "/a/.clip", "/a/clip." and "/a.b/clip" come back unchanged.
QString mediaPathWithoutExtension(const QUrl& mediaURL)
{
    const QString path = mediaURL.toLocalFile();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must sit inside the last component, after its first character.
    if (dot > slash + 1 && dot < path.size() - 1)
        return path.left(dot);
    return path;
}

// Throws when a write fails and leaves the files already written in place. The returned order is
// meta record, full subtitles, SubRip.
QList<QUrl> writeTranscriptionArtifacts(const QUrl& mediaURL, const TranscriptionMetaJSONArtifact& meta,
                                        const FullSubtitleJSONArtifact& fullSubtitle, int* skippedItems)
{
    // Set before the early return, so the caller reads a defined count for media that is not local
    // too.
    if (skippedItems)
        *skippedItems = 0;
    if (!mediaURL.isLocalFile())
        return {};
    const QString base = mediaPathWithoutExtension(mediaURL);
    const QString metaPath = base + QStringLiteral(".meta.json");
    const QString fullPath = base + QStringLiteral(".full_subtitle.json");
    const QString srtPath = base + QStringLiteral(".srt");

    // Both subtitle files precede the record. If either write throws, any record already on disk
    // is still the earlier one and does not describe the new files.
    writeJSONArtifact(fullSubtitle, fullPath);

    // One item that cannot become a cue must not cost the user the whole SubRip file.
    QList<SubtitleCue> cues;
    cues.reserve(fullSubtitle.subtitles.size());
    int skipped = 0;
    for (const TranscriptionResponseItem& item : fullSubtitle.subtitles) {
        try {
            cues.append(item.makeCue());
        } catch (const DescribedError&) {
            // Counted instead of passed on; the skipped item is still in the full JSON written
            // above.
            ++skipped;
        }
    }
    if (skippedItems)
        *skippedItems = skipped;
    writeTextAtomically(makeSRTText(cues), srtPath);
    // The record last, with the two files as they now are, so that the next job knows them.
    TranscriptionMetaJSONArtifact record = meta;
    // Outputs handed in with `meta` are dropped and measured again from disk. A file that cannot
    // be read back is left out of the record, so it will not be reported as unchanged later.
    record.outputs.clear();
    for (const QString& path : {fullPath, srtPath})
        if (const std::optional<RecordedOutput> output = RecordedOutput::of(path))
            record.outputs.append(*output);
    writeJSONArtifact(record, metaPath);
    return {QUrl::fromLocalFile(metaPath), QUrl::fromLocalFile(fullPath), QUrl::fromLocalFile(srtPath)};
}

// An empty result means there is no usable record, so nothing beside the media can be attributed
// to an earlier job.
QList<QString> unchangedEarlierOutputs(const QUrl& mediaURL)
{
    if (!mediaURL.isLocalFile())
        return {};
    const QString base = mediaPathWithoutExtension(mediaURL);
    const QString metaPath = base + QStringLiteral(".meta.json");
    const QFileInfo metaInfo(metaPath);
    if (metaInfo.isSymLink() || !metaInfo.isFile())
        return {};
    QFile file(metaPath);
    // A job record is small; anything much larger is not one of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > (qint64(64) << 20))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const std::optional<TranscriptionMetaJSONArtifact> record =
        document.isObject() ? TranscriptionMetaJSONArtifact::fromJson(document.object()) : std::nullopt;
    // Media that differ only in extension, such as clip.mp4 and clip.mov, share the same output
    // names; comparing the stored path keeps one from claiming the other's files. A record without
    // outputs cannot vouch for anything and is refused too.
    if (!record || record->outputs.isEmpty() || record->mediaURL != mediaURL.toLocalFile())
        return {};
    // The record itself is listed once it is accepted, even if neither subtitle file still
    // matches.
    QList<QString> unchanged{metaPath};
    for (const QString& path : {base + QStringLiteral(".full_subtitle.json"), base + QStringLiteral(".srt")}) {
        const QString name = QFileInfo(path).fileName();
        const auto recorded = std::find_if(record->outputs.cbegin(), record->outputs.cend(),
                                           [&](const RecordedOutput& output) { return output.name == name; });
        // The file is measured afresh and compared with its entry. A file that is gone or has
        // become a link gives no value, which never equals a recorded one.
        if (recorded != record->outputs.cend() && RecordedOutput::of(path) == *recorded)
            unchanged.append(path);
    }
    return unchanged;
}
