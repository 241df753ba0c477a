/*
 * Converts favourites to and from JSON, and detection sources and deep scan types to and from
 * their texts. The enum conversions walk two constant tables, each comparing one column and
 * answering from the same row. They differ on a miss: fromRawValue(), fromLabel() and
 * fromJsonText() return nothing, label() returns an empty text, and fromMessageText() falls back
 * to the video tag.
 */
#include "browser/BrowserValueTypes.h"

#include "core/LocalizationManager.h"
#include "core/MediaItem.h"

#include <QJsonValue>

#include <array>

QJsonObject BrowserBookmark::toJson() const
{
    // The address is written percent-encoded, a form the strict parser in fromJson() accepts.
    return QJsonObject{{QStringLiteral("id"), JsonForm::uuidToJson(id)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("url"), url.toString(QUrl::FullyEncoded)},
                       {QStringLiteral("createdAt"), JsonForm::dateToJson(createdAt)}};
}

// A missing title, url or createdAt reads as an undefined value and fails its type test, so a
// partial object is refused, not filled with defaults.
std::optional<BrowserBookmark> BrowserBookmark::fromJson(const QJsonObject& object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue url = object.value(QStringLiteral("url"));
    const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));
    const auto uuid = JsonForm::uuidFromJson(id);
    if (!uuid || !title.isString() || !url.isString() || !createdAt.isDouble())
        return std::nullopt;
    const QUrl parsed(url.toString(), QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    return BrowserBookmark{*uuid, title.toString(), parsed, JsonForm::dateFromJson(createdAt.toDouble())};
}

namespace {

using Source = DetectedMediaItem::DetectionSource;

// raw and message are separate vocabularies: the same source is "jw_player" in one and "jwplayer"
// in the other.
struct SourceRow {
    Source source;
    const char* raw;
    const char* message;
    const char* english;
    const char* korean;
    const char* japanese;
};

// The size must change along with the rows: too small does not compile, too large adds rows with
// null texts.
constexpr std::array<SourceRow, 8> kSources{{
    {Source::videoTag, "video_tag", "videoTag", "Video Tag", "video 태그", "videoタグ"},
    {Source::sourceTag, "source_tag", "sourceTag", "Source Tag", "source 태그", "sourceタグ"},
    {Source::jwPlayer, "jw_player", "jwplayer", "JW Player", "JW Player", "JW Player"},
    {Source::networkXHR, "xhr", "networkXHR", "XHR Request", "XHR 요청", "XHRリクエスト"},
    {Source::networkFetch, "fetch", "networkFetch", "Fetch Request", "Fetch 요청", "Fetchリクエスト"},
    {Source::periodicScan, "periodic_scan", "periodicScan", "Periodic Scan", "주기적 스캔", "定期スキャン"},
    {Source::threadsFeed, "threads_feed", "threadsFeed", "Threads Feed", "Threads 피드", "Threadsフィード"},
    {Source::threadsNetwork, "threads_network", "threadsNetwork", "Threads Network", "Threads 네트워크", "Threadsネットワーク"},
}};

const SourceRow& rowOf(Source source)
{
    for (const SourceRow& row : kSources) {
        if (row.source == source)
            return row;
    }
    // A source without a row is given the first one, so the video tag has to stay at the top.
    return kSources.front();
}

using Type = DeepScanItem::SourceType;

// label is not translated, and fromLabel() matches it back, so a changed label no longer leads to
// its type.
struct TypeRow {
    Type type;
    const char* json;
    const char* label;
};

constexpr std::array<TypeRow, 7> kTypes{{
    {Type::videoTag, "videoTag", "video 태그"},
    {Type::audioTag, "audioTag", "audio 태그"},
    {Type::sourceTag, "sourceTag", "source 태그"},
    {Type::jwPlayer, "jwPlayer", "JW Player"},
    {Type::iframeSrc, "iframeSrc", "iframe"},
    {Type::iframeCrossOrigin, "iframeCrossOrigin", "iframe (교차 출처)"},
    {Type::dataAttribute, "dataAttribute", "data-* 속성"},
}};

}  // namespace

QString DetectedMediaItem::rawValue(DetectionSource source) { return QString::fromLatin1(rowOf(source).raw); }

// The match is exact and case-sensitive: "xhr" gives networkXHR, "XHR" gives nothing.
std::optional<DetectedMediaItem::DetectionSource> DetectedMediaItem::fromRawValue(const QString& raw)
{
    for (const SourceRow& row : kSources) {
        if (raw == QLatin1String(row.raw))
            return row.source;
    }
    return std::nullopt;
}

// "networkFetch" gives networkFetch, while the raw form "fetch" is unknown here and gives
// videoTag.
DetectedMediaItem::DetectionSource DetectedMediaItem::fromMessageText(const QString& text)
{
    for (const SourceRow& row : kSources) {
        if (text == QLatin1String(row.message))
            return row.source;
    }
    return DetectionSource::videoTag;
}

QString DetectedMediaItem::displayName(DetectionSource source)
{
    const SourceRow& row = rowOf(source);
    return tr3(QString::fromUtf8(row.english), QString::fromUtf8(row.korean), QString::fromUtf8(row.japanese));
}

QString DeepScanItem::label(SourceType type)
{
    for (const TypeRow& row : kTypes) {
        if (row.type == type)
            return QString::fromUtf8(row.label);
    }
    return {};
}

std::optional<DeepScanItem::SourceType> DeepScanItem::fromLabel(const QString& label)
{
    for (const TypeRow& row : kTypes) {
        // Some labels hold Korean text, so they are decoded as UTF-8; the json column is plain
        // ASCII, and Latin-1 is enough for it.
        if (label == QString::fromUtf8(row.label))
            return row.type;
    }
    return std::nullopt;
}

// Case matters here too: "jwPlayer" matches, the message form "jwplayer" does not.
std::optional<DeepScanItem::SourceType> DeepScanItem::fromJsonText(const QString& text)
{
    for (const TypeRow& row : kTypes) {
        if (text == QLatin1String(row.json))
            return row.type;
    }
    return std::nullopt;
}
