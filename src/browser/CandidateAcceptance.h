#pragma once

#include "browser/BrowserValueTypes.h"

#include <QString>
#include <QUrl>

#include <optional>

// The fixed parts of the browser's candidate test, apart from the enabled extensions: the
// social-video exception (the Threads domain and its two media hosts) and which rejected
// candidates are sniffed for a playlist. The browser model offers them under its own names.
namespace CandidateAcceptance {

bool isSocialVideoCandidate(const QUrl& url, const QString& type, DetectedMediaItem::DetectionSource source,
                            const std::optional<QUrl>& pageURL);
bool isSocialVideoHost(const std::optional<QString>& host);
bool isDirectVideoURL(const QUrl& url);
bool urlTextMentionsExtension(const QString& extension, const QString& lowercasedURLText);
bool shouldSniffPlaylist(const QUrl& url, const QString& type);

}  // namespace CandidateAcceptance
