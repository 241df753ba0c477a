/*
 * Covers three helpers around opening a media address: the request options built from a web page's
 * context, the test for HLS playlist addresses, and the text shown for a playback error. makeAsset
 * takes the URL first and the context second, and hands back options only when an agent or at
 * least one applying cookie is left to send. The message tests switch the shared interface
 * language for each row, since some texts are translated and others pass through unchanged.
 */
#include "playback/MediaAssetHelpers.h"

#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

#include <gtest/gtest.h>

namespace {

using namespace MediaAssetHelpers;

// hostOnly is left at its default, so the tests vary only the name, the domain and the secure
// flag.
HttpCookie cookie(const char* name, const QString& domain, bool secure = false)
{
    HttpCookie c;
    c.name = name;
    c.value = "v";
    c.domain = domain;
    c.path = QStringLiteral("/");
    c.secure = secure;
    return c;
}

TEST(MediaAssetHelpersTest, AssetOptionsCarryTheAgentAndTheApplyingCookiesOnly)
{
    WebPlaybackContext context;
    context.userAgent = QStringLiteral("Agent/1");
    // For cdn.example.com the first cookie fits through its parent domain, the second belongs
    // elsewhere, the third is limited to https and the fourth names the host itself.
    context.cookies = {cookie("a", QStringLiteral(".example.com")), cookie("other", QStringLiteral("other.org")),
                       cookie("s", QStringLiteral("example.com"), true), cookie("b", QStringLiteral("cdn.example.com"))};
    context.pageURL = QStringLiteral("https://example.com/page");

    // A file URL never has options.
    EXPECT_EQ(makeAsset(QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4")), context).options, std::nullopt);
    // No context: no options.
    EXPECT_EQ(makeAsset(QUrl(QStringLiteral("https://cdn.example.com/v.mp4")), std::nullopt).options, std::nullopt);

    const auto https = makeAsset(QUrl(QStringLiteral("https://cdn.example.com/v.mp4")), context);
    ASSERT_TRUE(https.options);
    EXPECT_EQ(https.options->httpUserAgent, QStringLiteral("Agent/1"));
    ASSERT_TRUE(https.options->httpCookies);
    QList<QByteArray> names;
    for (const auto& c : *https.options->httpCookies)
        names.append(c.name);
    EXPECT_EQ(names, (QList<QByteArray>{"a", "s", "b"}));  // list order; the secure one over https

    const auto http = makeAsset(QUrl(QStringLiteral("http://cdn.example.com/v.mp4")), context);
    // The same cookies for the same host over plain http: only the secure one, s, drops out.
    ASSERT_TRUE(http.options && http.options->httpCookies);
    names.clear();
    for (const auto& c : *http.options->httpCookies)
        names.append(c.name);
    EXPECT_EQ(names, (QList<QByteArray>{"a", "b"}));

    // Empty agent and only foreign cookies: no options at all, not empty ones.
    WebPlaybackContext foreign;
    foreign.userAgent = QString();
    foreign.cookies = {cookie("other", QStringLiteral("other.org"))};
    EXPECT_EQ(makeAsset(QUrl(QStringLiteral("https://example.com/v.mp4")), foreign).options, std::nullopt);
    // The agent alone.
    foreign.userAgent = QStringLiteral("Agent/2");
    const auto agentOnly = makeAsset(QUrl(QStringLiteral("https://example.com/v.mp4")), foreign);
    ASSERT_TRUE(agentOnly.options);
    // No applying cookie leaves httpCookies unset rather than an empty list.
    EXPECT_FALSE(agentOnly.options->httpCookies);
}

TEST(MediaAssetHelpersTest, HlsAddressTest)
{
    // The ending must close the path, or stand inside the query as in watch.php?file=a.m3u8. Found
    // in the middle of a path, or without its dot as in watchm3u8, it does not count.
    const std::pair<const char*, bool> cases[] = {
        {"https://a.example/live/INDEX.M3U8", true},
        {"https://a.example/list.m3u", true},
        {"https://a.example/index.m3u8?token=1", true},
        {"https://a.example/watch.php?file=a.m3u8&x=1", true},
        {"https://a.example/a.m3u8#start", true},
        {"https://a.example/a.m3u8/next", false},
        {"https://a.example/m3u8/video.mp4", false},
        {"https://a.example/watchm3u8", false},
        {"https://a.example/video.mp4", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isHLSURL(QUrl(QString::fromLatin1(text))), expected) << text;
}

class UserFacingMessageTest : public TempPreferencesTest {};

TEST_F(UserFacingMessageTest, CodesChooseTheTextInTheInterfaceLanguage)
{
    // The two differ only in the description, which is appended as it is: an absent one still
    // leaves the prefix with its colon.
    const MediaError generic(MediaError::mediaDomain, -11800, QStringLiteral("The file does not exist."));
    const MediaError empty(MediaError::mediaDomain, -11800, QString());
    // With an underlying error its description is added in brackets; its domain and code do not
    // show.
    const MediaError withUnderlying(QStringLiteral("AnyDomain"), -1, QStringLiteral("Outer"),
                                    MediaError(QStringLiteral("Inner"), 2, QStringLiteral("inner cause")));
    const MediaError plain(QStringLiteral("AnyDomain"), 42, QStringLiteral("Only this"));

    struct Case {
        AppLanguage language;
        std::optional<MediaError> error;
        QString expected;
    };
    const Case cases[] = {
        {AppLanguage::english, std::nullopt, QStringLiteral("An unknown error occurred.")},
        {AppLanguage::korean, std::nullopt, QStringLiteral("알 수 없는 오류가 발생했습니다.")},
        {AppLanguage::japanese, std::nullopt, QStringLiteral("不明なエラーが発生しました。")},
        {AppLanguage::english, generic, QStringLiteral("Cannot play media: The file does not exist.")},
        {AppLanguage::english, empty, QStringLiteral("Cannot play media: ")},
        {AppLanguage::korean, generic, QStringLiteral("미디어를 재생할 수 없습니다: The file does not exist.")},
        {AppLanguage::english, MediaError(QString(), -11828, QStringLiteral("x")),
         QStringLiteral("Server configuration error: cannot serve media. (CORS or server config issue)")},
        {AppLanguage::japanese, MediaError(QString(), -11849, QStringLiteral("x")),
         QStringLiteral("メディアサービスがリセットされました。もう一度お試しください。")},
        {AppLanguage::korean, MediaError(QString(), -11850, QStringLiteral("x")),
         QStringLiteral("더 이상 재생할 수 없는 미디어입니다.")},
        {AppLanguage::english, withUnderlying, QStringLiteral("Outer (inner cause)")},
        {AppLanguage::korean, plain, QStringLiteral("Only this")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Set for every row, because the manager is shared and keeps the language of the row
        // before.
        LocalizationManager::shared().setCurrentLanguage(c.language);
        EXPECT_EQ(userFacingMessage(c.error), c.expected);
    }
}

}  // namespace
