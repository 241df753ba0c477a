/*
 * Checks the conversions of the browser's value types directly, with no page or web engine
 * involved. Favourites go to JSON and back, and detection sources and deep scan types are turned
 * into texts and read from them. The texts come in several spellings for different uses, and the
 * checks pin down which function accepts which spelling and what it gives for an unknown one.
 * Display names depend on the language held by the shared LocalizationManager, so a test has to
 * set it before it compares them.
 */
#include "browser/BrowserValueTypes.h"

#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

class BrowserValueTypesTest : public TempPreferencesTest {};

TEST_F(BrowserValueTypesTest, AFavouriteRoundTripsAndNeedsAllFourKeys)
{
    // The time is a whole second in UTC, so no fraction can get lost on the way through JSON.
    BrowserBookmark bookmark{QUuid::createUuid(), QStringLiteral("Docs"), QUrl(QStringLiteral("https://site.test/docs?a=1")),
                             QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)};
    const QJsonObject json = bookmark.toJson();
    // QUuid writes lower-case digits, so the stored form, upper case without braces, needs the
    // extra toUpper().
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), bookmark.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(json.value(QStringLiteral("url")).toString(), QStringLiteral("https://site.test/docs?a=1"));
    // The stored number is the Unix time less 978307200: 1700000000 is written as 721692800.
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("createdAt")).toDouble(), 1700000000.0 - 978307200.0);
    EXPECT_EQ(BrowserBookmark::fromJson(json), bookmark);

    QJsonObject extra = json;
    extra.insert(QStringLiteral("folder"), QStringLiteral("ignored"));
    EXPECT_EQ(BrowserBookmark::fromJson(extra), bookmark);
    // Each round starts from a fresh copy, so exactly one key is missing at a time.
    for (const char* key : {"id", "title", "url", "createdAt"}) {
        QJsonObject missing = json;
        missing.remove(QString::fromLatin1(key));
        EXPECT_FALSE(BrowserBookmark::fromJson(missing)) << key;
    }
    // The key is present but holds a text where a number is needed, which is refused like a
    // missing key.
    QJsonObject textDate = json;
    textDate.insert(QStringLiteral("createdAt"), QStringLiteral("2023-01-01"));
    EXPECT_FALSE(BrowserBookmark::fromJson(textDate));

    BrowserBookmark other = bookmark;
    other.id = QUuid::createUuid();
    EXPECT_NE(other, bookmark);  // items differing only in id are not equal
}

TEST_F(BrowserValueTypesTest, DetectionSourcesAndDeepScanTypes)
{
    using Source = DetectedMediaItem::DetectionSource;
    EXPECT_EQ(DetectedMediaItem::fromRawValue(QStringLiteral("jw_player")), Source::jwPlayer);
    // The raw value is "jw_player" with an underscore; the spelling used in messages is not
    // accepted here and gives no value.
    EXPECT_EQ(DetectedMediaItem::fromRawValue(QStringLiteral("jwplayer")), std::nullopt);
    EXPECT_EQ(DetectedMediaItem::fromMessageText(QStringLiteral("jwplayer")), Source::jwPlayer);
    EXPECT_EQ(DetectedMediaItem::fromMessageText(QStringLiteral("networkFetch")), Source::networkFetch);
    // Message texts are matched with their case, and one that is not known falls back to videoTag
    // instead of failing.
    EXPECT_EQ(DetectedMediaItem::fromMessageText(QStringLiteral("NetworkFetch")), Source::videoTag);
    EXPECT_EQ(DetectedMediaItem::fromMessageText(QStringLiteral("whatever")), Source::videoTag);
    EXPECT_EQ(DetectedMediaItem::rawValue(Source::networkXHR), QStringLiteral("xhr"));

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(DetectedMediaItem::displayName(Source::periodicScan), QStringLiteral("주기적 스캔"));
    EXPECT_EQ(DetectedMediaItem::displayName(Source::jwPlayer), QStringLiteral("JW Player"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(DetectedMediaItem::displayName(Source::threadsNetwork), QStringLiteral("Threadsネットワーク"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(DetectedMediaItem::displayName(Source::networkXHR), QStringLiteral("XHR Request"));

    using Type = DeepScanItem::SourceType;
    // The label is Korean although the language was just set to English: it is a fixed text, not a
    // translated one.
    EXPECT_EQ(DeepScanItem::label(Type::iframeCrossOrigin), QStringLiteral("iframe (교차 출처)"));
    EXPECT_EQ(DeepScanItem::fromLabel(QStringLiteral("data-* 속성")), Type::dataAttribute);
    // fromLabel() reads back only what label() gives; the plain type name belongs to
    // fromJsonText().
    EXPECT_EQ(DeepScanItem::fromLabel(QStringLiteral("dataAttribute")), std::nullopt);
    EXPECT_EQ(DeepScanItem::fromJsonText(QStringLiteral("jwPlayer")), Type::jwPlayer);

    DetectedMediaItem a{QUuid::createUuid(), QUuid::createUuid(), QUrl(QStringLiteral("http://127.0.0.1/a.m3u8")),
                        QString(), Source::videoTag, QDateTime::currentDateTimeUtc(), std::nullopt};
    DetectedMediaItem b = a;
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);
}

}  // namespace
