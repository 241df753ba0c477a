#include "hls/M3U8Parser.h"

#include "hls/VendorM3U8Decoder.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>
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

struct DecodedMediaSegment {
    std::optional<DecodedExtInf> extinf;
    std::optional<DecodedKeyInfo> key;
    QString uri;
};

const QString kStreams = QStringLiteral("streams");
const QString kSegments = QStringLiteral("segments");
const QString kUri = QStringLiteral("uri");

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
        stream.uri = item.string(kUri, true).value_or(QString());
        if (root.failed())
            return std::nullopt;
        out.append(std::move(stream));
    }
    return out;
}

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
    if (std::optional<M3U8ValueReader> key = item.object(QStringLiteral("ext_x_key"), false)) {
        DecodedKeyInfo info;
        info.method = key->string(QStringLiteral("method"), false);
        info.uri = key->string(kUri, false);
        info.iv = key->bytes(QStringLiteral("iv"), false);
        info.keyformat = key->string(QStringLiteral("keyformat"), false);
        segment.key = std::move(info);
    }
    segment.uri = item.string(kUri, true).value_or(QString());
    if (item.failed())
        return std::nullopt;
    return segment;
}

bool isUnencrypted(const MediaEncryption& e)
{
    return e.method.toUpper() == QLatin1String("NONE");
}

M3U8DecodingError outOfRange(const QString& what)
{
    return M3U8DecodingError{M3U8DecodingError::Kind::dataCorrupted, {},
                             QStringLiteral("%1 does not fit in Int64.").arg(what)};
}

} // namespace

QString M3U8Parser::localizedDescription(M3U8Error error)
{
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
    QString path = base.path(QUrl::FullyDecoded);
    path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (path.isEmpty())
        path = QStringLiteral("/");
    out.setQuery(QString());
    out.setFragment(QString());
    out.setPath(path + uri, QUrl::DecodedMode);
    return out;
}

std::optional<M3U8Playlist> M3U8Parser::parse(const QByteArray& data, const QUrl& baseURL,
                                              M3U8ParseError* error, const Log& log)
{
    auto failWith = [&](M3U8ParseError e) -> std::optional<M3U8Playlist> {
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
        std::optional<M3U8DecodingError> masterError;
        M3U8ValueReader reader = decoder.makeReader(root, &masterError);
        std::optional<QList<DecodedVariantStream>> streams = readStreams(reader);
        if (masterError && log)
            log(QStringLiteral("not a master playlist: ") + masterError->debugDescription);
        if (!masterError && streams && !streams->isEmpty()) {
            MasterPlaylist master;
            master.variants.reserve(streams->size());
            for (const DecodedVariantStream& s : std::as_const(*streams)) {
                StreamVariant v;
                v.id = QUuid::createUuid();
                v.url = resolveHLSURI(s.uri, baseURL);
                v.bandwidth = s.info.bandwidth.value_or(0);
                if (s.info.resolution)
                    v.resolution = QString::number(s.info.resolution->width) + QLatin1Char('x')
                        + QString::number(s.info.resolution->height);
                v.name = s.info.name;
                master.variants.append(std::move(v));
            }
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
    QList<DecodedMediaSegment> decoded;
    if (M3U8ValueReader reader = decoder.makeReader(std::exchange(root, QVariant()), &mediaError); reader.isObject()) {
        targetDuration = reader.number(QStringLiteral("ext_x_targetduration"), false);
        mediaSequence = reader.integer(QStringLiteral("ext_x_media_sequence"), false);
        if (std::optional<QList<M3U8ValueReader>> items = reader.list(kSegments, false)) {
            decoded.reserve(items->size());
            for (M3U8ValueReader& item : *items) {
                std::optional<DecodedMediaSegment> segment = readSegment(item);
                if (!segment)
                    break;
                decoded.append(std::move(*segment));
            }
        }
    }
    if (mediaError)
        return failWith({*mediaError});

    const qint64 sequenceBase = mediaSequence.value_or(0);
    qint64 lastSequence = 0;
    if (__builtin_add_overflow(sequenceBase, std::max<qint64>(0, decoded.size() - 1), &lastSequence))
        return failWith({outOfRange(QStringLiteral("The media sequence number"))});

    // Keys are few: resolve them in order, then build the segments in parallel (URL resolution
    // and identifiers dominate the cost of long playlists).
    QList<std::optional<MediaEncryption>> keys(decoded.size());
    std::optional<MediaEncryption> current;
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        if (const std::optional<DecodedKeyInfo>& k = decoded[i].key) {
            MediaEncryption e;
            e.method = k->method.value_or(QStringLiteral("UNKNOWN"));
            if (k->uri)
                e.keyURL = resolveHLSURI(*k->uri, baseURL);
            e.iv = k->iv;
            e.keyFormat = k->keyformat;
            current = std::move(e);
        }
        keys[i] = current;
    }

    media.segments.resize(decoded.size());
    std::vector<qsizetype> indexes(static_cast<size_t>(decoded.size()));
    std::iota(indexes.begin(), indexes.end(), qsizetype(0));
    QtConcurrent::blockingMap(indexes, [&](qsizetype i) {
        const DecodedMediaSegment& d = decoded[i];
        MediaSegment& s = media.segments[i];
        s.id = QUuid::createUuid();
        s.index = i;
        s.sequenceNumber = sequenceBase + i;
        s.url = resolveHLSURI(d.uri, baseURL);
        if (d.extinf) {
            s.duration = d.extinf->duration;
            s.title = d.extinf->title;
        }
        s.encryption = keys[i];
    });

    for (const MediaSegment& s : std::as_const(media.segments)) {
        if (!media.encryption && s.encryption && !isUnencrypted(*s.encryption))
            media.encryption = s.encryption;
        media.totalDuration += s.duration;
    }
    media.isEncrypted = media.encryption.has_value();
    media.targetDuration = targetDuration.value_or(0);
    return M3U8Playlist(std::in_place_type<MediaPlaylist>, std::move(media));
}
