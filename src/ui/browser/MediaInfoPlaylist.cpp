/*
 * Fetches and parses an HLS playlist, reduces it to a small summary, and turns that summary into
 * display lines. read() makes one fetch for a media playlist and a second one for the first
 * variant of a master playlist, since the encryption is taken from a media playlist. Failures
 * travel as functions that return a text, so lines() asks for the words only when it draws. The
 * summary is plain data, and lines() can be called on it again after a language change.
 */
#include "ui/browser/MediaInfoPlaylist.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "downloads/DownloadTexts.h"
#include "hls/M3U8Parser.h"
#include "playback/MediaAssetHelpers.h"

namespace MediaInfoPlaylist {

namespace {

// Playlists larger than this are not playlists a player would load.
constexpr qint64 kMaxPlaylistBytes = 32 * 1024 * 1024;
constexpr auto kTimeout = std::chrono::milliseconds(15000);
// Both limits go into each request, so the second fetch for a master playlist starts with fresh
// ones.
constexpr auto kDeadline = std::chrono::milliseconds(30000);

// After fetchPlaylist() exactly one of the two is set: the playlist on success, the error
// otherwise.
struct Fetched {
    std::optional<M3U8Playlist> playlist;
    std::function<QString()> error;
};

// Apart from the network manager, the arguments are taken by value because the coroutine outlives
// the call expression while it is suspended. The manager is a reference and must stay alive until
// the task ends.
QCoro::Task<Fetched> fetchPlaylist(QNetworkAccessManager& network, QUrl url, std::optional<WebPlaybackContext> context,
                                   std::shared_ptr<WebContextFetch::Cancellation> cancellation)
{
    WebContextFetch::Request request;
    request.url = url;
    request.context = std::move(context);
    request.timeout = kTimeout;
    request.deadline = kDeadline;
    request.failAboveBodyBytes = kMaxPlaylistBytes;
    request.cancellation = std::move(cancellation);
    const WebContextFetch::Result result = co_await WebContextFetch::fetch(network, request);
    Fetched out;
    if (result.error) {
        out.error = [text = result.error->localizedDescription] { return text; };
        co_return out;
    }
    // Integer division accepts 200 to 299: 206 / 100 is 2, while 304 / 100 is 3 and fails. A
    // response without a status counts as a failure and is reported as 0.
    if (!result.statusCode || *result.statusCode / 100 != 2) {
        // Stores the number rather than the finished text, so the message is built anew each time
        // it is asked for.
        out.error = [status = result.statusCode.value_or(0)] { return DownloadTexts::httpStatus(status); };
        co_return out;
    }
    M3U8ParseError error;
    out.playlist = M3U8Parser::parse(result.body, url, &error);
    if (!out.playlist)
        out.error = [error] { return error.localizedDescription(); };
    co_return out;
}

}  // namespace

// Either test is enough. The type is trimmed and lowercased but must then match in full, so "
// Audio/MpegURL " counts, whereas the same type followed by a parameter does not.
bool isHLS(const QUrl& url, const QString& type)
{
    const QString lowered = type.trimmed().toLower();
    return MediaAssetHelpers::isHLSURL(url) || lowered == QLatin1String("application/vnd.apple.mpegurl")
        || lowered == QLatin1String("application/x-mpegurl") || lowered == QLatin1String("audio/mpegurl");
}

QCoro::Task<Summary> read(QNetworkAccessManager& network, QUrl url, std::optional<WebPlaybackContext> context,
                          std::shared_ptr<WebContextFetch::Cancellation> cancellation)
{
    Summary summary;
    // The context is copied, not moved, as the variant fetch below needs it again.
    Fetched fetched = co_await fetchPlaylist(network, url, context, cancellation);
    if (!fetched.playlist) {
        // The kind stays at its default, failed, which makes lines() show only this reason.
        summary.error = std::move(fetched.error);
        co_return summary;
    }
    if (const auto* media = std::get_if<MediaPlaylist>(&*fetched.playlist)) {
        summary.kind = Summary::Kind::media;
        summary.segments = media->segments.size();
        summary.encryption = media->encryption;
        co_return summary;
    }
    const auto& master = std::get<MasterPlaylist>(*fetched.playlist);
    summary.kind = Summary::Kind::master;
    summary.variants = master.variants.size();
    // A cancelled read returns here with neither an encryption nor an error, which lines() would
    // show as "None". A caller that cancels must therefore discard the summary, as MediaInfoSheet
    // does.
    if (master.variants.isEmpty() || (cancellation && cancellation->isCancelled()))
        co_return summary;
    // Copied out before the next statement, because `master` refers into `fetched`, which is about
    // to be overwritten. `master` must not be used after that.
    const QUrl variantURL = master.variants.first().url;
    fetched = co_await fetchPlaylist(network, variantURL, context, cancellation);
    // A failure from here on keeps the kind master: the variant count is still known, and only the
    // encryption line shows the reason.
    if (fetched.playlist) {
        if (const auto* media = std::get_if<MediaPlaylist>(&*fetched.playlist))
            summary.encryption = media->encryption;
        else
            summary.error = [] {
                return tr3(QStringLiteral("The variant stream is not a media playlist."),
                           QStringLiteral("변형 스트림이 미디어 재생목록이 아닙니다."),
                           QStringLiteral("バリアントストリームがメディアプレイリストではありません。"));
            };
    } else {
        summary.error = std::move(fetched.error);
    }
    co_return summary;
}

// Gives one line while reading or after a failure, otherwise three: the kind of playlist, a count,
// and the encryption.
QList<QPair<QString, QString>> lines(const std::optional<Summary>& summary)
{
    const QString playlist = tr3(QStringLiteral("Playlist"), QStringLiteral("재생목록"), QStringLiteral("プレイリスト"));
    if (!summary)
        return {{playlist, tr3(QStringLiteral("Reading…"), QStringLiteral("읽는 중…"), QStringLiteral("読み込み中…"))}};
    if (summary->kind == Summary::Kind::failed)
        return {{playlist, summary->error ? summary->error() : QString()}};

    QList<QPair<QString, QString>> out;
    if (summary->kind == Summary::Kind::master) {
        out.append({playlist, tr3(QStringLiteral("Master playlist"), QStringLiteral("마스터 재생목록"), QStringLiteral("マスタープレイリスト"))});
        out.append({tr3(QStringLiteral("Variant streams"), QStringLiteral("변형 스트림"), QStringLiteral("バリアントストリーム")),
                    LocalizedText::count(summary->variants)});
    } else {
        out.append({playlist, tr3(QStringLiteral("Media playlist"), QStringLiteral("미디어 재생목록"), QStringLiteral("メディアプレイリスト"))});
        out.append({tr3(QStringLiteral("Segments"), QStringLiteral("세그먼트"), QStringLiteral("セグメント")),
                    LocalizedText::count(summary->segments)});
    }
    // The order of these tests matters. An empty master playlist and a variant that could not be
    // read both leave `encryption` unset, so they have to be handled before an unset value may be
    // taken to mean "None".
    QString encryption;
    if (summary->kind == Summary::Kind::master && summary->variants == 0)
        encryption = QStringLiteral("—");
    else if (summary->error)
        encryption = summary->error();
    else if (!summary->encryption)
        encryption = tr3(QStringLiteral("None"), QStringLiteral("없음"), QStringLiteral("なし"));
    else if (summary->encryption->isSupportedAES128())
        encryption = tr3(QStringLiteral("AES-128: can be downloaded and decrypted"), QStringLiteral("AES-128: 다운로드 및 복호화 가능"),
                         QStringLiteral("AES-128: ダウンロードして復号できます"));
    else
        encryption = LocalizedText::unsupportedEncryption(summary->encryption->summary());
    out.append({tr3(QStringLiteral("Encryption"), QStringLiteral("암호화"), QStringLiteral("暗号化")), encryption});
    return out;
}

}  // namespace MediaInfoPlaylist
