#pragma once

#include "core/SubtitleCue.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// Where a subtitle track came from. Never stored. The player makes `file` tracks (imported
// files, cues applied from a subtitle job) and `autoDetected` ones (files found beside a video).
enum class SubtitleTrackSource { file, autoDetected, transcription, translation };

// One loaded subtitle: its cues and what the player shows of it now.
struct SubtitleTrack {
    QUuid id;
    QString languageCode;  // "ko", "en", ...; empty when the file name gives no language
    QString displayName;
    std::optional<QUrl> fileURL;  // absent for a track made from applied cues
    SubtitleTrackSource source = SubtitleTrackSource::file;
    QList<SubtitleCue> cues;
    bool isEnabled = false;
    QString currentText;  // the cue showing now; written only by the player's tick

    // All eight fields, currentText included.
    bool operator==(const SubtitleTrack& other) const = default;

    struct LanguageInfo {
        QString code;
        QString displayName;
        bool operator==(const LanguageInfo& other) const = default;
    };

    // The language a file-name token names ("KOR", "english", "chi", ...), compared lower-cased
    // and untrimmed against a fixed table of ten languages. The name is the system's name of the
    // two-letter code in `localeName` (empty: the user's current locale), or the code in upper
    // case when the system has none.
    static std::optional<LanguageInfo> languageInfo(const QString& token, const QString& localeName = {});
    // The flag of one of those ten two-letter codes (any case); the globe with meridians for
    // anything else.
    static QString flagEmoji(const QString& languageCode);
};
