/*
 * Turns playlist bytes into a MasterPlaylist or a MediaPlaylist by one of two routes. The direct
 * route builds media segments straight from scanned lines and gives up without an error on
 * anything it cannot read. The dictionary route then decodes the whole text and tries the result
 * first as a master and then as a media playlist. Both fill the segments in parallel chunks, each
 * writing only its own index range. What depends on earlier segments, such as inherited keys and
 * follow-on byte ranges, is settled in playlist order after the dictionary route's chunks have
 * finished.
 */
#include "hls/M3U8Parser.h"

#include "core/ItemUuid.h"
#include "hls/HLSURIResolver.h"
#include "hls/M3U8SegmentLines.h"
#include "hls/VendorM3U8Decoder.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <vector>
#include <utility>

namespace {

// The records read out of the decoder's dictionary; field names are the converted keys.
struct DecodedResolution {
    qint64 width = 0;
    qint64 height = 0;
};

struct DecodedStreamInfo {
    std::optional<qint64> bandwidth;
    std::optional<DecodedResolution> resolution;
    std::optional<QString> name;
};

struct DecodedVariantStream {
    DecodedStreamInfo info;
    QString uri;
    std::optional<QString> audioGroup;
    std::optional<QString> codecs;
};

// An empty start depends on the owner: a segment's range then follows on from the previous
// segment's, while an init section's range begins at 0.
struct DecodedByteRange {
    qint64 length = 0;
    std::optional<qint64> start;
};

struct DecodedMap {
    QString uri;
    std::optional<DecodedByteRange> byteRange;
};

struct DecodedExtInf {
    double duration = 0;
    std::optional<QString> title;
};

struct DecodedKeyInfo {
    std::optional<QString> method;
    std::optional<QString> uri;
    std::optional<QByteArray> iv;
    std::optional<QString> keyformat;
};

// Holds what the segment's own dictionary entry carries. Keys and init sections inherited from
// earlier segments are filled in later by parseThroughDictionary.
struct DecodedMediaSegment {
    std::optional<DecodedExtInf> extinf;
    std::optional<DecodedKeyInfo> key;
    std::optional<DecodedByteRange> byteRange;
    std::optional<DecodedMap> map;
    QString uri;
};

// An attribute of a tag's raw value read as text, whatever the decoder made of it; none when
// absent or not text-like. Read apart from the typed records, so an odd value never fails them.
std::optional<QString> attributeText(const QVariant& tag, const char* attribute)
{
    // toMap gives an empty map for a value that is not a map, so the lookup yields an invalid
    // QVariant and the default case answers.
    const QVariant value = tag.toMap().value(QString::fromLatin1(attribute));
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
        // Seventeen significant digits are enough to read the same double back, and 'g' drops
        // trailing zeros: 2.0 becomes "2".
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    default:
        return std::nullopt;
    }
}

// The EXT-X-MEDIA entries of a master playlist; an entry without TYPE or GROUP-ID is skipped.
QList<MediaRendition> readRenditions(const QVariant& root, const HLSURIResolver& resolver)
{
    QList<MediaRendition> out;
    const QVariant tags = root.toMap().value(QStringLiteral("EXT-X-MEDIA"));
    // A single tag is wrapped so that it takes the same loop as a list. An absent tag becomes one
    // invalid entry, which has no TYPE and is skipped.
    const QVariantList entries = tags.typeId() == QMetaType::QVariantList ? tags.toList() : QVariantList{tags};
    for (const QVariant& entry : entries) {
        const std::optional<QString> type = attributeText(entry, "TYPE");
        const std::optional<QString> group = attributeText(entry, "GROUP-ID");
        if (!type || !group)
            continue;
        MediaRendition rendition;
        rendition.type = *type;
        rendition.groupID = *group;
        rendition.name = attributeText(entry, "NAME").value_or(QString());
        rendition.language = attributeText(entry, "LANGUAGE");
        const QVariant isDefault = entry.toMap().value(QStringLiteral("DEFAULT"));
        // Only a real Boolean counts; a DEFAULT held as text or as a number leaves the rendition
        // non-default.
        rendition.isDefault = isDefault.typeId() == QMetaType::Bool && isDefault.toBool();
        if (const std::optional<QString> uri = attributeText(entry, "URI"))
            rendition.url = resolver.resolve(*uri);
        out.append(std::move(rendition));
    }
    return out;
}

const QString kStreams = QStringLiteral("streams");
// Also heads the coding path given to each segment's reader, so that a decoding error names the
// list and the position in it.
const QString kSegments = QStringLiteral("segments");
const QString kUri = QStringLiteral("uri");

// Gives the variants, or nothing as soon as one entry cannot be read; the caller takes that as
// "not a master playlist" and not as a failure of the parse.
std::optional<QList<DecodedVariantStream>> readStreams(M3U8ValueReader& root)
{
    std::optional<QList<M3U8ValueReader>> items = root.list(kStreams, false);
    if (!items)
        return std::nullopt;
    QList<DecodedVariantStream> out;
    out.reserve(items->size());
    for (M3U8ValueReader& item : *items) {
        DecodedVariantStream stream;
        if (!item.isObject())
            return std::nullopt;
        std::optional<M3U8ValueReader> inf = item.object(QStringLiteral("ext_x_stream_inf"), true);
        if (!inf)
            return std::nullopt;
        stream.info.bandwidth = inf->integer(QStringLiteral("bandwidth"), false);
        if (std::optional<M3U8ValueReader> res = inf->object(QStringLiteral("resolution"), false)) {
            const std::optional<qint64> w = res->integer(QStringLiteral("width"), true);
            const std::optional<qint64> h = res->integer(QStringLiteral("height"), true);
            if (w && h)
                stream.info.resolution = DecodedResolution{*w, *h};
        }
        stream.info.name = inf->string(QStringLiteral("name"), false);
        // The raw entry is searched by the attribute's own spelling, while the typed calls above
        // use converted keys such as ext_x_stream_inf.
        stream.audioGroup = attributeText(inf->value(), "AUDIO");
        // The decoder splits CODECS at its commas; joined again, it reads as written.
        if (const QVariant codecs = inf->value().toMap().value(QStringLiteral("CODECS")); codecs.canConvert<QStringList>())
            stream.codecs = codecs.toStringList().join(QLatin1Char(','));
        // The empty string stands in for a missing URI only until the check below, which rejects
        // the whole list.
        stream.uri = item.string(kUri, true).value_or(QString());
        // Asking root about a failure in item or inf relies on nested readers reporting into the
        // same error slot.
        if (root.failed())
            return std::nullopt;
        out.append(std::move(stream));
    }
    return out;
}

// None of the four fields is required, so a key with none of them still gives a record. The result
// is empty only when the reader has failed.
std::optional<DecodedKeyInfo> readKeyInfo(M3U8ValueReader& key)
{
    DecodedKeyInfo info;
    info.method = key.string(QStringLiteral("method"), false);
    info.uri = key.string(kUri, false);
    info.iv = key.bytes(QStringLiteral("iv"), false);
    info.keyformat = key.string(QStringLiteral("keyformat"), false);
    if (key.failed())
        return std::nullopt;
    return info;
}

MediaEncryption encryptionOf(const DecodedKeyInfo& k, const HLSURIResolver& resolver)
{
    MediaEncryption e;
    // A key without a method counts as encrypted, because isUnencrypted accepts nothing but NONE.
    e.method = k.method.value_or(QStringLiteral("UNKNOWN"));
    if (k.uri)
        e.keyURL = resolver.resolve(*k.uri);
    e.iv = k.iv;
    e.keyFormat = k.keyformat;
    return e;
}

// The length is required, and the 0 put in its place is thrown away by the failed() check. The
// start stays optional, so the caller can tell a missing offset from an offset of 0.
std::optional<DecodedByteRange> readByteRange(M3U8ValueReader& range)
{
    DecodedByteRange out;
    out.length = range.integer(QStringLiteral("length"), true).value_or(0);
    out.start = range.integer(QStringLiteral("start"), false);
    if (range.failed())
        return std::nullopt;
    return out;
}

// Failures are not tested after each tag. They gather in the error slot, and the check at the end
// turns the half-filled record into no record. This relies on the readers for the nested tags
// sharing that slot with item.
std::optional<DecodedMediaSegment> readSegment(M3U8ValueReader& item)
{
    if (!item.isObject())
        return std::nullopt;
    DecodedMediaSegment segment;
    if (std::optional<M3U8ValueReader> inf = item.object(QStringLiteral("extinf"), false)) {
        const std::optional<double> duration = inf->number(QStringLiteral("duration"), true);
        std::optional<QString> title = inf->string(QStringLiteral("title"), false);
        if (duration)
            segment.extinf = DecodedExtInf{*duration, std::move(title)};
    }
    if (std::optional<M3U8ValueReader> key = item.object(QStringLiteral("ext_x_key"), false))
        segment.key = readKeyInfo(*key);
    if (std::optional<M3U8ValueReader> range = item.object(QStringLiteral("ext_x_byterange"), false))
        segment.byteRange = readByteRange(*range);
    if (std::optional<M3U8ValueReader> map = item.object(QStringLiteral("ext_x_map"), false)) {
        DecodedMap decoded;
        decoded.uri = map->string(kUri, true).value_or(QString());
        if (std::optional<M3U8ValueReader> range = map->object(QStringLiteral("byterange"), false))
            decoded.byteRange = readByteRange(*range);
        segment.map = std::move(decoded);
    }
    segment.uri = item.string(kUri, true).value_or(QString());
    if (item.failed())
        return std::nullopt;
    return segment;
}

bool isUnencrypted(const MediaEncryption& e)
{
    // The comparison ignores case, so "none" counts as unencrypted too.
    return e.method.toUpper() == QLatin1String("NONE");
}

M3U8DecodingError outOfRange(const QString& what)
{
    // The coding path stays empty because the value at fault is a computed sum, not one entry of
    // the dictionary.
    return M3U8DecodingError{M3U8DecodingError::Kind::dataCorrupted, {},
                             QStringLiteral("%1 does not fit in Int64.").arg(what)};
}

} // namespace

QString M3U8Parser::localizedDescription(M3U8Error error)
{
    // noSegments leaves the switch and shares the closing return with values outside the enum.
    switch (error) {
    case M3U8Error::notM3U8:
        return QStringLiteral("유효한 M3U8 파일이 아닙니다.");
    case M3U8Error::invalidEncoding:
        return QStringLiteral("파일 인코딩을 읽을 수 없습니다.");
    case M3U8Error::noSegments:
        break;
    }
    return QStringLiteral("재생 가능한 세그먼트가 없습니다.");
}

// A URI with a scheme is returned as parsed, and one without is resolved against base: with a base
// path of /v/list.m3u8, "a.ts" gives /v/a.ts and "../a.ts" gives /a.ts. Text that strict parsing
// rejects is joined to the folder by hand. An empty URI takes that last way too, since QUrl calls
// an empty URL invalid, and gives the folder itself.
QUrl resolveHLSURI(const QString& uri, const QUrl& base)
{
    const QUrl parsed(uri, QUrl::StrictMode);
    if (parsed.isValid()) {
        if (!parsed.scheme().isEmpty())
            return parsed;
        return base.resolved(parsed);
    }
    // Not a URL at all (blanks, stray characters): keep it as a path in the playlist's folder.
    QUrl out = base;
    // The path is read decoded here and set in DecodedMode below, so "%", "?" and "#" in the URI
    // are taken as literal path characters and not as an escape or a delimiter.
    QString path = base.path(QUrl::FullyDecoded);
    // Keeps everything up to the last slash: /v/list.m3u8 becomes /v/. Without a slash the index
    // is -1, the length 0, and the empty path becomes "/" below.
    path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (path.isEmpty())
        path = QStringLiteral("/");
    // out began as a copy of base, so the playlist's own query and fragment would otherwise end up
    // on the segment's URL.
    out.setQuery(QString());
    out.setFragment(QString());
    out.setPath(path + uri, QUrl::DecodedMode);
    return out;
}

namespace {

qsizetype chunkCount(qsizetype n, qsizetype chunkSize)
{
    // Rounds up: with chunks of 4096, 4097 items give 8192 / 4096 = 2 chunks, and 0 items give
    // 4095 / 4096 = 0.
    return (n + chunkSize - 1) / chunkSize;
}

// Runs work(chunk) for every chunk, on the global pool when there is more than one.
template <typename Work>
void forEachChunk(qsizetype chunks, Work work)
{
    // A single chunk runs on the calling thread, without the cost of the pool, and zero chunks run
    // nothing.
    if (chunks == 1) {
        work(0);
    } else if (chunks > 1) {
        std::vector<qsizetype> indexes(static_cast<size_t>(chunks));
        for (qsizetype i = 0; i < chunks; ++i)
            indexes[static_cast<size_t>(i)] = i;
        // Capturing by reference works because blockingMap returns only after the last chunk. All
        // threads call the same work object, so it must bear concurrent calls.
        QtConcurrent::blockingMap(indexes, [&](qsizetype chunk) { work(chunk); });
    }
}

// A media playlist built straight from its lines; std::nullopt when the playlist holds anything
// the direct reading leaves to the dictionary form (which then gives the result or the error).
std::optional<M3U8Playlist> parseMediaDirectly(const QByteArray& data, const QUrl& baseURL)
{
    std::optional<M3U8SegmentLines> lines = M3U8SegmentLines::scan(data);
    if (!lines)
        return std::nullopt;

    // These settings match the decoder's in parseThroughDictionary; if one changes alone, the two
    // routes read the same playlist differently.
    M3U8ValueReader::Settings settings;
    settings.keys.kind = M3U8ValueReader::KeyDecodingStrategy::Kind::snakeCase;
    settings.data = M3U8ValueReader::DataDecodingStrategy::hex;
    // Shared by the top-level reader and the key readers. Its content is dropped, since an error
    // here only ends the direct route.
    std::optional<M3U8DecodingError> readError;
    M3U8ValueReader top(QVariant(std::move(lines->topLevel)), settings, &readError);
    const std::optional<double> targetDuration = top.number(QStringLiteral("ext_x_targetduration"), false);
    const std::optional<qint64> mediaSequence = top.integer(QStringLiteral("ext_x_media_sequence"), false);
    if (readError)
        return std::nullopt;

    const HLSURIResolver resolver(baseURL);
    std::vector<MediaEncryption> encryptions;
    // Entry i must stay key i of lines->keys, because the segments refer to keys by that index. A
    // key that cannot be read therefore ends the route and is not skipped.
    encryptions.reserve(static_cast<size_t>(lines->keys.size()));
    for (QVariant& value : lines->keys) {
        M3U8ValueReader key(std::move(value), settings, &readError);
        if (!key.isObject())
            return std::nullopt;
        std::optional<DecodedKeyInfo> info = readKeyInfo(key);
        if (!info)
            return std::nullopt;
        encryptions.push_back(encryptionOf(*info, resolver));
    }

    const auto& segments = lines->segments;
    const qsizetype n = static_cast<qsizetype>(segments.size());
    const qint64 sequenceBase = mediaSequence.value_or(0);
    qint64 lastSequence = 0;
    // Checking the highest number once lets the workers add sequenceBase + i without a test of
    // their own. A base equal to the Int64 maximum passes with one segment and fails with two. The
    // max keeps an empty list from subtracting 1.
    if (__builtin_add_overflow(sequenceBase, std::max<qsizetype>(0, n - 1), &lastSequence))
        return std::nullopt;

    MediaPlaylist media;
    media.segments.resize(n);
    // The list gets its full size first, and the pointer is taken before the threads start: the
    // workers then write to separate elements and never go through QList's detaching access.
    MediaSegment* out = media.segments.data();
    // Any chunk may set this. Relaxed order is enough, because it is read only after forEachChunk
    // has waited for all the chunks.
    std::atomic<bool> unusual{false};
    constexpr qsizetype chunkSize = 4096;
    forEachChunk(chunkCount(n, chunkSize), [&](qsizetype chunk) {
        const qsizetype begin = chunk * chunkSize;
        // The last chunk may be shorter: with 5000 segments, chunk 1 covers 4096 up to but not
        // including 5000.
        const qsizetype end = std::min(n, begin + chunkSize);
        qsizetype textBytes = 0;
        for (qsizetype i = begin; i < end; ++i)
            textBytes += segments[static_cast<size_t>(i)].uriSize;
        SegmentURL::Builder urls(resolver, textBytes);
        // The chunk's own copy of each key: its segments then share a counter no other thread touches.
        qint32 keyIndex = -1;
        SharedOptional<MediaEncryption> key;
        for (qsizetype i = begin; i < end; ++i) {
            const M3U8SegmentLines::Segment& line = segments[static_cast<size_t>(i)];
            MediaSegment& s = out[i];
            if (line.hasExtInf()) {
                QUtf8StringView title;
                // Giving up stops this chunk only. The others run on, and the half-filled list is
                // dropped after the loop.
                if (!lines->readExtInf(line, &s.duration, &title)) {
                    unusual.store(true, std::memory_order_relaxed);
                    return;
                }
                // The title is only a view, so toString makes the text the segment keeps. An empty
                // title leaves s.title as it was.
                if (!title.isEmpty())
                    s.title = title.toString();
            }
            s.id = ItemUuid::make();
            s.index = i;
            s.sequenceNumber = sequenceBase + i;
            s.url = urls.add(lines->uri(line));
            if (line.key >= 0) {
                // Copies an encryption only where the index changes: for segments with key indexes
                // 0, 0, 1 the copy is made twice. The starting -1 matches no key, so the first one
                // is always copied.
                if (line.key != keyIndex) {
                    keyIndex = line.key;
                    key = encryptions[static_cast<size_t>(line.key)];
                }
                s.encryption = key;
            }
        }
    });
    if (unusual.load())
        return std::nullopt;

    // Every key is carried by its own segment at least, so the first one that is not NONE is the
    // first such encryption in segment order.
    for (const MediaEncryption& e : encryptions) {
        if (!isUnencrypted(e)) {
            media.encryption = e;
            break;
        }
    }
    // Durations are added after the parallel part, in index order: floating-point sums depend on
    // the order, and the dictionary route adds them in the same one.
    for (qsizetype i = 0; i < n; ++i)
        media.totalDuration += out[i].duration;
    // Only a method other than NONE fills media.encryption, so a playlist whose keys are all NONE
    // is reported as unencrypted.
    media.isEncrypted = media.encryption.has_value();
    media.targetDuration = targetDuration.value_or(0);
    media.hasEndList = lines->endList;
    return M3U8Playlist(std::in_place_type<MediaPlaylist>, std::move(media));
}

} // namespace

// Success is told by the result alone: *error is written only on failure, and only by the
// dictionary route, so after a success it still holds whatever the caller had in it.
std::optional<M3U8Playlist> M3U8Parser::parse(const QByteArray& data, const QUrl& baseURL,
                                              M3U8ParseError* error, const Log& log)
{
    // Byte ranges and init sections are read from the dictionary form only.
    const bool rangesOrMaps = data.contains("#EXT-X-BYTERANGE") || data.contains("#EXT-X-MAP");
    // No direct result is not a failure yet: the same bytes are read again from the start by the
    // other route, which also reports any error.
    if (std::optional<M3U8Playlist> direct = rangesOrMaps ? std::nullopt : parseMediaDirectly(data, baseURL))
        return direct;
    return parseThroughDictionary(data, baseURL, error, log);
}

// The steps build on each other: decode the text, try it as a master, read the media segments in
// parallel, then pass over them in order for keys, for init sections and byte ranges, and for the
// totals. A failure at any step but the master attempt ends the parse through failWith.
std::optional<M3U8Playlist> M3U8Parser::parseThroughDictionary(const QByteArray& data, const QUrl& baseURL,
                                                               M3U8ParseError* error, const Log& log)
{
    auto failWith = [&](M3U8ParseError e) -> std::optional<M3U8Playlist> {
        // Logging comes first because e is moved into *error afterwards. Both the log function and
        // the error pointer may be empty.
        if (log)
            log(QStringLiteral("playlist parse failed: ") + e.localizedDescription());
        if (error)
            *error = std::move(e);
        return std::nullopt;
    };

    VendorM3U8Decoder decoder;
    decoder.keyStrategy.kind = VendorM3U8Decoder::KeyDecodingStrategy::Kind::snakeCase;
    decoder.dataStrategy = VendorM3U8Decoder::DataDecodingStrategy::hex;

    // Decoding is deterministic, so the master and the media attempts share one dictionary.
    // Each stage's input is released before the next one grows, which bounds the peak memory
    // of long playlists.
    QVariant root;
    {
        std::optional<QString> text = VendorM3U8Decoder::decodeText(data);
        if (!text)
            return failWith({VendorM3U8Decoder::Error::badData});
        VendorM3U8Decoder::Error decoderError{};
        std::optional<QVariantMap> dictionary = decoder.decodeToDictionary(*text, &decoderError);
        if (!dictionary)
            return failWith({decoderError});
        text.reset();
        root = QVariant(std::move(*dictionary));
    }

    // Master attempt: any failure here only means "not a master playlist".
    {
        // Kept apart from mediaError, so that a failed master attempt can be logged without
        // reaching the caller.
        std::optional<M3U8DecodingError> masterError;
        // root is not moved here, since readRenditions and the media attempt still need it. The
        // reader ends with this block, before the dictionary is handed on.
        M3U8ValueReader reader = decoder.makeReader(root, &masterError);
        std::optional<QList<DecodedVariantStream>> streams = readStreams(reader);
        if (masterError && log)
            log(QStringLiteral("not a master playlist: ") + masterError->debugDescription);
        // The streams list is optional to the reader, so a media playlist can get here without an
        // error; an absent or empty list sends it on to the media attempt.
        if (!masterError && streams && !streams->isEmpty()) {
            MasterPlaylist master;
            master.variants.reserve(streams->size());
            const HLSURIResolver resolver(baseURL);
            for (const DecodedVariantStream& s : std::as_const(*streams)) {
                StreamVariant v;
                v.id = ItemUuid::make();
                v.url = resolver.resolve(s.uri);
                v.bandwidth = s.info.bandwidth.value_or(0);
                if (s.info.resolution)
                    v.resolution = QString::number(s.info.resolution->width) + QLatin1Char('x')
                        + QString::number(s.info.resolution->height);
                v.name = s.info.name;
                v.audioGroup = s.audioGroup;
                v.codecs = s.codecs;
                master.variants.append(std::move(v));
            }
            master.renditions = readRenditions(root, resolver);
            // Highest bandwidth first, with equal ones kept in playlist order: 800000, 2000000,
            // 800000 puts the second variant first and leaves the other two as they were. A
            // variant without a bandwidth counts as 0.
            std::stable_sort(master.variants.begin(), master.variants.end(),
                             [](const StreamVariant& a, const StreamVariant& b) { return a.bandwidth > b.bandwidth; });
            return M3U8Playlist(std::in_place_type<MasterPlaylist>, std::move(master));
        }
    }

    // Media attempt: its failures reach the caller.
    std::optional<M3U8DecodingError> mediaError;
    MediaPlaylist media;
    std::optional<double> targetDuration;
    std::optional<qint64> mediaSequence;
    QVariantList items;
    // Must be read before the next statement, which empties root. The raw tag name is looked up
    // here, not a converted key.
    media.hasEndList = root.toMap().contains(QStringLiteral("EXT-X-ENDLIST"));
    // The exchange leaves root empty, and the reader lives only as long as this if statement, so
    // nothing here keeps the dictionary alive beyond it.
    if (M3U8ValueReader reader = decoder.makeReader(std::exchange(root, QVariant()), &mediaError); reader.isObject()) {
        targetDuration = reader.number(QStringLiteral("ext_x_targetduration"), false);
        mediaSequence = reader.integer(QStringLiteral("ext_x_media_sequence"), false);
        items = reader.listValues(kSegments, false).value_or(QVariantList());
    }
    if (mediaError)
        return failWith({*mediaError});
    // The reader and its dictionary are gone: the segment list is ours alone, and each element
    // can be moved out and released by the worker that reads it.
    items.detach();

    const qint64 sequenceBase = mediaSequence.value_or(0);
    qint64 lastSequence = 0;
    // The same check as in parseMediaDirectly, but here an overflow is the caller's error and not
    // a reason to try another route.
    if (__builtin_add_overflow(sequenceBase, std::max<qint64>(0, items.size() - 1), &lastSequence))
        return failWith({outOfRange(QStringLiteral("The media sequence number"))});

    // Segments are read and built in parallel chunks (URL resolution dominates
    // the cost of long playlists); each chunk stops at its first failure, and the first failing
    // chunk's error is the one a reading in playlist order would have met.
    const qsizetype n = items.size();
    const M3U8ValueReader::Settings settings{decoder.keyStrategy, decoder.dataStrategy};
    media.segments.resize(n);
    // These three lists run parallel to media.segments and hold what cannot be settled inside a
    // chunk, because it may depend on a segment in an earlier one. All are sized before the
    // threads start, so the workers only assign to their own indexes.
    QList<std::optional<DecodedKeyInfo>> keyInfos(n);
    QList<std::optional<DecodedByteRange>> byteRanges(n);
    QList<std::optional<DecodedMap>> maps(n);
    constexpr qsizetype chunkSize = 1024;
    std::vector<qsizetype> chunkStarts;
    for (qsizetype i = 0; i < n; i += chunkSize)
        chunkStarts.push_back(i);
    // One slot for each chunk lets the workers report without a lock; the chunk that begins at
    // 2048 writes to slot 2048 / 1024 = 2.
    std::vector<std::optional<M3U8DecodingError>> chunkErrors(chunkStarts.size());
    QVariant* elements = items.data();
    const HLSURIResolver resolver(baseURL);
    auto readChunk = [&](qsizetype begin) {
        std::optional<M3U8DecodingError>& chunkError = chunkErrors[static_cast<size_t>(begin / chunkSize)];
        const qsizetype end = std::min(n, begin + chunkSize);
        SegmentURL::Builder urls(resolver, 0);
        for (qsizetype i = begin; i < end; ++i) {
            // Moving the element out lets its part of the dictionary go when item ends, one
            // segment at a time. The path given here makes an error point to "segments" and this
            // index.
            M3U8ValueReader item(std::move(elements[i]), settings, &chunkError, {kSegments, QString::number(i)});
            std::optional<DecodedMediaSegment> d = readSegment(item);
            // A refused segment must have left its error in chunkError, because the check after
            // the workers looks at nothing else.
            if (!d)
                return;
            MediaSegment& s = media.segments[i];
            s.id = ItemUuid::make();
            s.index = i;
            s.sequenceNumber = sequenceBase + i;
            s.url = urls.add(d->uri);
            if (d->extinf) {
                s.duration = d->extinf->duration;
                s.title = std::move(d->extinf->title);
            }
            keyInfos[i] = std::move(d->key);
            byteRanges[i] = std::move(d->byteRange);
            maps[i] = std::move(d->map);
        }
    };
    // Up to 1024 segments are read on the calling thread. An empty playlist has no chunk at all,
    // hence the test of n.
    if (chunkStarts.size() <= 1) {
        if (n > 0)
            readChunk(0);
    } else {
        QtConcurrent::blockingMap(chunkStarts, readChunk);
    }
    for (const std::optional<M3U8DecodingError>& e : chunkErrors) {
        if (e)
            return failWith({*e});
    }
    items.clear();

    // Keys are few: resolve them in order; every segment carries the latest one at or before it.
    SharedOptional<MediaEncryption> current;
    // With keys at segments 0 and 5, segments 0 to 4 carry the first and the rest the second. A
    // key with method NONE replaces the current one like any other, so the segments after it carry
    // NONE and not an empty encryption.
    for (qsizetype i = 0; i < n; ++i) {
        if (const std::optional<DecodedKeyInfo>& k = keyInfos[i])
            current = encryptionOf(*k, resolver);
        if (current)
            media.segments[i].encryption = current;
    }

    // Init sections hold from their segment on; a range without an offset follows on from the
    // segment before it, which must be a range of the same URI: otherwise where it starts is
    // unknown and the playlist is invalid (RFC 8216, 4.3.2.2).
    SharedOptional<MediaInitSection> currentMap;
    // Has to run in ascending order: a range without an offset needs the previous segment's range
    // already completed with its own offset.
    for (qsizetype i = 0; i < n; ++i) {
        MediaSegment& s = media.segments[i];
        if (const std::optional<DecodedMap>& m = maps[i]) {
            MediaInitSection map;
            map.url = resolver.resolve(m->uri);
            // Without an offset an init section's range starts at 0; it does not follow on from
            // any segment's range.
            if (m->byteRange)
                map.byteRange = ByteRange{m->byteRange->length, m->byteRange->start.value_or(0)};
            currentMap = std::move(map);
        }
        s.map = currentMap;
        if (const std::optional<DecodedByteRange>& r = byteRanges[i]) {
            qint64 offset = 0;
            if (r->start) {
                offset = *r->start;
            } else {
                // The first segment has nothing to follow, so a range without an offset is invalid
                // there.
                const MediaSegment* previous = i > 0 ? &media.segments[i - 1] : nullptr;
                // The resolved URLs are compared, not the text of the lines, so a relative and an
                // absolute spelling of one address can match.
                if (!previous || !previous->byteRange || !(previous->url == s.url)) {
                    // The decoded text was released early to save memory, so it is decoded again,
                    // on this failure path only, to find the line number. If that fails, 0 stands
                    // for an unknown line.
                    const std::optional<QString> text = VendorM3U8Decoder::decodeText(data);
                    const qsizetype line = text ? VendorM3U8Decoder::segmentTagLine(*text, i, u"EXT-X-BYTERANGE") : 0;
                    return failWith({M3U8ParseError::InvalidLine{
                        M3U8ParseError::InvalidLine::Rule::byteRangeWithoutPreviousRange, line}});
                }
                // The new range starts where the previous one ended: after 1000 bytes at offset 0,
                // a range of 500 starts at 1000 and the one after it at 1500.
                if (__builtin_add_overflow(previous->byteRange->offset, previous->byteRange->length, &offset))
                    return failWith({outOfRange(QStringLiteral("The byte range end"))});
            }
            s.byteRange = ByteRange{r->length, offset};
        }
    }
    byteRanges.clear();
    maps.clear();

    // as_const keeps the loop on QList's const iterators, so it cannot detach and copy the list.
    for (const MediaSegment& s : std::as_const(media.segments)) {
        // Takes the first encryption in segment order that is not NONE; later ones stay on their
        // segments only.
        if (!media.encryption && s.encryption && !isUnencrypted(*s.encryption))
            media.encryption = *s.encryption;
        media.totalDuration += s.duration;
    }
    media.isEncrypted = media.encryption.has_value();
    media.targetDuration = targetDuration.value_or(0);
    return M3U8Playlist(std::in_place_type<MediaPlaylist>, std::move(media));
}
