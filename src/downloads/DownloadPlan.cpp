/*
 * Turns an HLS playlist into the chunks a download fetches. loadPlaylist gets and parses the text,
 * appendTrack lays the segments of one media playlist out at the end of a chunk list, and
 * containerOf judges from the addresses what kind of file they form; fetchKey gets the key of
 * encrypted segments. Nothing is kept between calls: the caller's chunk list carries the state,
 * and a chunk's index is its position there. Failures are returned as text for the user, not
 * thrown.
 */
#include "downloads/DownloadPlan.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "downloads/DownloadTexts.h"
#include "hls/M3U8Parser.h"
#include "platform/WebAddress.h"

#include <QHash>

#include <algorithm>
#include <cctype>

namespace DownloadPlan {

namespace {

// Playlists larger than this are not playlists a player would load.
constexpr qint64 kMaxPlaylistBytes = 32 * 1024 * 1024;
// Limits key requests as well as playlists.
constexpr auto kPlaylistTimeout = std::chrono::milliseconds(30000);
// More than the 16 bytes a key must have, so that an answer of 40 bytes, say, can still arrive and
// be reported by its length.
constexpr qint64 kMaxKeyBytes = 1024;

bool endsWithAny(const QString& path, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The key of a segment as the chunk carries it: none for no key or METHOD=NONE.
std::variant<std::optional<MediaEncryption>, QString> chunkKey(const std::optional<MediaEncryption>& encryption)
{
    // An empty optional is a success and means plain data; only the QString alternative is a
    // failure.
    if (!encryption || encryption->method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0)
        return std::optional<MediaEncryption>();
    const MediaEncryption& key = *encryption;
    if (!key.isSupportedAES128())
        return LocalizedText::unsupportedEncryption(key.summary());
    if (!key.keyURL)
        return LocalizedText::aes128WithoutKeyURI(key.summary());
    // Refused while planning, so the download does not fetch segments whose key it could not get.
    if (!WebAddress::isWeb(*key.keyURL))
        return DownloadTexts::keyNotAWebAddress(key.summary());
    return std::optional<MediaEncryption>(key);
}

}  // namespace

// The address, context and cancellation are taken by value so that they live in the coroutine
// across the wait. The network manager is a reference, so the caller must keep it alive until the
// task ends.
QCoro::Task<std::variant<M3U8Playlist, QString>> loadPlaylist(QNetworkAccessManager& network, QUrl url,
                                                             std::optional<WebPlaybackContext> context,
                                                             std::shared_ptr<WebContextFetch::Cancellation> cancellation)
{
    WebContextFetch::Request request;
    request.url = url;
    request.context = std::move(context);
    request.timeout = kPlaylistTimeout;
    // One byte above the limit, so that a body of 33554433 bytes can reach the size check below
    // and get its own message, while one of exactly 33554432 is still accepted.
    request.maxBodyBytes = kMaxPlaylistBytes + 1;
    request.cancellation = std::move(cancellation);
    const WebContextFetch::Result result = co_await WebContextFetch::fetch(network, request);
    if (result.error)
        co_return LocalizedText::filePreparationFailed(result.error->localizedDescription);
    // Whole-number division keeps the hundreds: 206 gives 2 and passes, 404 gives 4 and fails. An
    // answer without a status is reported as 0.
    if (!result.statusCode || *result.statusCode / 100 != 2)
        co_return LocalizedText::filePreparationFailed(DownloadTexts::httpStatus(result.statusCode.value_or(0)));
    if (result.body.size() > kMaxPlaylistBytes)
        co_return LocalizedText::filePreparationFailed(
            tr3("The playlist is too large.", "재생목록이 너무 큽니다.", "プレイリストが大きすぎます。"));
    // A sign-in or error page instead of the playlist: the parser would only say it is no playlist.
    const auto firstByte = std::find_if(result.body.cbegin(), result.body.cend(), [](char c) { return !std::isspace(uchar(c)); });
    // Blanks before the first character are skipped; a body that is empty or all blanks has no
    // such character and is left to the parser. The cast to uchar is needed because std::isspace
    // is undefined for the negative values that bytes from 0x80 up can have as char.
    if (firstByte != result.body.cend() && *firstByte == '<')
        co_return LocalizedText::filePreparationFailed(tr3("The address answered with a web page, not a playlist.",
                                                           "주소가 재생목록이 아닌 웹 페이지로 응답했습니다.",
                                                           "アドレスがプレイリストではなくWebページを返しました。"));
    M3U8ParseError error;
    auto playlist = M3U8Parser::parse(result.body, url, &error);
    if (!playlist)
        co_return LocalizedText::filePreparationFailed(error.localizedDescription());
    co_return std::move(*playlist);
}

QCoro::Task<std::variant<QByteArray, QString>> fetchKey(QNetworkAccessManager& network, QUrl url,
                                                       std::optional<WebPlaybackContext> context,
                                                       std::shared_ptr<WebContextFetch::Cancellation> cancellation)
{
    WebContextFetch::Request request;
    request.url = url;
    request.context = std::move(context);
    request.timeout = kPlaylistTimeout;
    request.maxBodyBytes = kMaxKeyBytes;
    request.cancellation = std::move(cancellation);
    const WebContextFetch::Result result = co_await WebContextFetch::fetch(network, request);
    if (result.error)
        co_return LocalizedText::keyFetchFailed(0, result.error->localizedDescription);
    if (!result.statusCode || *result.statusCode / 100 != 2)
        co_return LocalizedText::keyFetchFailed(result.statusCode.value_or(0), result.reasonPhrase);
    // An AES-128 key is 16 raw bytes. A key sent as 32 hex digits, or a short error text, stops
    // here instead of spoiling the decryption later.
    if (result.body.size() != 16)
        co_return LocalizedText::invalidAES128KeyLength(result.body.size());
    co_return result.body;
}

// Called once per track with the same list, so the second track's indexes continue after the
// first's. A returned text can come after some chunks were already appended, so the list must not
// be used as a plan then.
std::optional<QString> appendTrack(const MediaPlaylist& playlist, int track, QList<DownloadChunk>* chunks)
{
    if (playlist.segments.size() > kMaxSegments)
        return DownloadTexts::tooManySegments(playlist.segments.size(), kMaxSegments);
    // Init sections first, each distinct one once.
    QList<DownloadChunk> inits;
    // Looked up by segment.index, so the segments' indexes must lie between 0 and size - 1. An
    // entry is a position in inits, or -1 for a segment without an init section.
    QList<qint64> initOf(playlist.segments.size(), -1);
    for (const MediaSegment& segment : playlist.segments) {
        if (!segment.map)
            continue;
        // Address and byte range must both match: two ranges of one file are two init sections.
        qint64 found = -1;
        for (qsizetype i = 0; i < inits.size() && found < 0; ++i) {
            if (inits.at(i).url == segment.map->url && inits.at(i).byteRange == segment.map->byteRange)
                found = i;
        }
        if (found < 0) {
            if (!WebAddress::isWeb(segment.map->url))
                return DownloadTexts::notAWebAddress();
            auto key = chunkKey(segment.encryption);
            if (auto* text = std::get_if<QString>(&key))
                return *text;
            DownloadChunk init;
            init.track = track;
            init.isInit = true;
            init.url = segment.map->url;
            init.byteRange = segment.map->byteRange;
            // Key and sequence number come from the first segment that uses the init section; the
            // number serves as IV when the key names none.
            init.encryption = std::get<std::optional<MediaEncryption>>(key);
            init.sequenceNumber = segment.sequenceNumber;
            found = inits.size();
            inits.append(init);
        }
        initOf[segment.index] = found;
    }
    // Turns positions in inits into indexes of the whole list. With 10 chunks already there and
    // two init sections, these get 10 and 11, a segment whose initOf is 1 gets initChunk 11, and
    // the first segment gets index 12.
    const qint64 base = chunks->size();
    for (DownloadChunk& init : inits) {
        init.index = chunks->size();
        chunks->append(init);
    }
    for (const MediaSegment& segment : playlist.segments) {
        DownloadChunk chunk;
        chunk.index = chunks->size();
        chunk.track = track;
        chunk.url = segment.url;
        chunk.sequenceNumber = segment.sequenceNumber;
        chunk.byteRange = segment.byteRange;
        chunk.initChunk = initOf.at(segment.index) < 0 ? -1 : base + initOf.at(segment.index);
        // The first loop checked only keys taken over by init sections, so each segment's own key
        // is checked here.
        auto key = chunkKey(segment.encryption);
        if (auto* text = std::get_if<QString>(&key))
            return *text;
        chunk.encryption = std::get<std::optional<MediaEncryption>>(key);
        if (!WebAddress::isWeb(chunk.url))
            return DownloadTexts::notAWebAddress();
        chunks->append(chunk);
    }
    return std::nullopt;
}

// Judges by the first segment alone and by names, not content; unknown means that the names do not
// tell.
SegmentMerger::Container containerOf(const MediaPlaylist& playlist)
{
    if (playlist.segments.isEmpty())
        return SegmentMerger::Container::unknown;
    const MediaSegment& first = playlist.segments.first();
    // Only the path counts, so "a.ts?x=1" still ends in ".ts".
    const QString path = first.url.toUrl().path();
    if (path.endsWith(QLatin1String(".ts"), Qt::CaseInsensitive))
        return SegmentMerger::Container::transportStream;
    if (endsWithAny(path, {".m4s", ".mp4", ".m4v", ".m4a", ".cmfv", ".cmfa", ".cmft"}))
        return SegmentMerger::Container::fragmentedMP4;
    // Reached when the segment's name says nothing. An init section then points to fragmented MP4,
    // unless it is itself a ".ts" file, as MPEG-TS streams may have one too: "/seg/1" with
    // "/init.mp4" is fragmented MP4, with "/init.ts" it stays unknown.
    if (first.map && !first.map->url.path().endsWith(QLatin1String(".ts"), Qt::CaseInsensitive))
        return SegmentMerger::Container::fragmentedMP4;
    return SegmentMerger::Container::unknown;
}

}  // namespace DownloadPlan
