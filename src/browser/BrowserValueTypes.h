#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// A favourite page of the browser's favourites bar.
struct BrowserBookmark {
    QUuid id;
    QString title;
    QUrl url;
    QDateTime createdAt;

    bool operator==(const BrowserBookmark&) const = default;

    // {"id": upper-case UUID, "title", "url": absolute text, "createdAt": seconds since
    // 2001-01-01 UTC}. Reading needs all four keys (others are ignored).
    QJsonObject toJson() const;
    static std::optional<BrowserBookmark> fromJson(const QJsonObject& object);
};

// A media URL found on a page.
struct DetectedMediaItem {
    // How the page scripts found it. `rawValue` is the stored form, `messageText` what the
    // scripts post; display names follow the interface language at each read.
    enum class DetectionSource { videoTag, sourceTag, jwPlayer, networkXHR, networkFetch, periodicScan, threadsFeed, threadsNetwork };

    QUuid id;
    std::optional<QUuid> tabID;
    QUrl url;
    QString type;  // as the page reported it; "application/vnd.apple.mpegurl" after a positive sniff
    DetectionSource source = DetectionSource::videoTag;
    QDateTime detectedAt;
    std::optional<QUrl> posterURL;
    // Set when it was found in a frame of another site than its page's (or of an origin that
    // could not be told): the requests made for it (sniff, play, preview, download) are that
    // frame's, another site's, with the frame's address as written (empty: none) as Referer
    // and Origin. None: the page's own.
    std::optional<QString> foreignFrameURL = std::nullopt;

    bool operator==(const DetectedMediaItem&) const = default;

    static QString rawValue(DetectionSource source);
    static std::optional<DetectionSource> fromRawValue(const QString& raw);
    // The source a message names; any text that is not one of the scripts' names is a video tag.
    static DetectionSource fromMessageText(const QString& text);
    static QString displayName(DetectionSource source);
};

// A finding of a deep scan of a page and its frames.
struct DeepScanItem {
    // `label` (the raw value) is what the deep-scan sheet shows, the same in every language.
    enum class SourceType { videoTag, audioTag, sourceTag, jwPlayer, iframeSrc, iframeCrossOrigin, dataAttribute };

    QUuid id;
    SourceType sourceType = SourceType::videoTag;
    QString url;  // as the page produced it; not parsed
    int depth = 0;
    QString parentFrameURL;
    QString tagName;
    QMap<QString, QString> attributes;
    bool isAlreadyDetected = false;

    bool operator==(const DeepScanItem&) const = default;

    static QString label(SourceType type);
    static std::optional<SourceType> fromLabel(const QString& label);
    // The deep-scan script's JSON text ("videoTag", "iframeCrossOrigin", …).
    static std::optional<SourceType> fromJsonText(const QString& text);
};
