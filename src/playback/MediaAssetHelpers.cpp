/*
 * Builds the asset a PlayerItem is created from, judges from an address whether it is an HLS
 * playlist, and words a player error for the user. PlayerOpening calls makeAsset with the page's
 * context when it opens a URL, and userFacingMessage when an item's status turns to failed. The
 * functions share no state; each result comes from the arguments, and for messages also from the
 * interface language.
 */
#include "playback/MediaAssetHelpers.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"

#include <QFileInfo>

namespace MediaAssetHelpers {

MediaAsset makeAsset(const QUrl& url, const std::optional<WebPlaybackContext>& context)
{
    MediaAsset asset{url, std::nullopt};
    if (url.isLocalFile() || !context)
        return asset;
    MediaAssetOptions options;
    // Set once an option really holds a value, so an asset with nothing to pass on keeps
    // std::nullopt instead of an empty options object.
    bool any = false;
    if (context->userAgent && !context->userAgent->isEmpty()) {
        options.httpUserAgent = *context->userAgent;
        any = true;
    }
    HttpCookieList cookies;
    for (const HttpCookie& cookie : context->cookies)
        if (WebPlaybackContext::cookie(cookie, url))
            cookies.append(cookie);
    if (!cookies.isEmpty()) {
        options.httpCookies = cookies;
        any = true;
    }
    if (any)
        asset.options = options;
    return asset;
}

bool isHLSURL(const QUrl& url)
{
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    if (extension == QLatin1String("m3u8") || extension == QLatin1String("m3u"))
        return true;
    // The playlist may be named inside the query, which the suffix test does not see:
    // "/play?src=a.m3u8&t=1" has no path extension but holds ".m3u8&".
    const QString text = url.toString(QUrl::FullyEncoded).toLower();
    for (const char* marker : {".m3u8?", ".m3u8&", ".m3u?", ".m3u&"})
        if (text.contains(QLatin1String(marker)))
            return true;
    return false;
}

QString userFacingMessage(const std::optional<MediaError>& error)
{
    if (!error)
        return tr3(QStringLiteral("An unknown error occurred."), QStringLiteral("알 수 없는 오류가 발생했습니다."),
                   QStringLiteral("不明なエラーが発生しました。"));
    switch (error->code) {
    case MediaError::unknownCode:
        return LocalizedText::cannotPlayMedia(error->description);
    case MediaError::serverCannotServeCode:
        return tr3(QStringLiteral("Server configuration error: cannot serve media. (CORS or server config issue)"),
                   QStringLiteral("서버 설정 오류: 미디어를 제공할 수 없습니다. (CORS 또는 서버 구성 문제)"),
                   QStringLiteral("サーバー設定エラー: メディアを提供できません。(CORSまたはサーバー構成の問題)"));
    case MediaError::mediaServicesResetCode:
        return tr3(QStringLiteral("Media services were reset. Please try again."),
                   QStringLiteral("미디어 서비스가 재설정되었습니다. 다시 시도해 주세요."),
                   QStringLiteral("メディアサービスがリセットされました。もう一度お試しください。"));
    case MediaError::noLongerPlayableCode:
        return tr3(QStringLiteral("This media is no longer playable."),
                   QStringLiteral("더 이상 재생할 수 없는 미디어입니다."),
                   QStringLiteral("このメディアはもう再生できません。"));
    default:
        // Only the first underlying error is added: "Open failed" over "Timed out" gives "Open
        // failed (Timed out)".
        if (error->underlying)
            return error->description + QStringLiteral(" (") + error->underlying->description + QLatin1Char(')');
        return error->description;
    }
}

}  // namespace MediaAssetHelpers
