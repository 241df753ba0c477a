#pragma once

#include "browser/BrowserValueTypes.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The rules that decide which detected media the browser lists, as pure functions of the rule
// lists, the enabled extensions and the media: a blocked host's media is hidden (blocked wins),
// and a non-empty allow list admits only its hosts. The browser model offers them under its
// own names; nothing here keeps state.
namespace DomainRules {

enum class Status { allowed, blocked, neutral };

// One row per host of the open tabs and the detected media.
struct DomainSummary {
    QString domain;
    int tabCount = 0;
    int mediaCount = 0;
    Status status = Status::neutral;
    bool isActiveTabDomain = false;

    bool operator==(const DomainSummary&) const = default;
};

// Host and domain normalisation: a URL's host as the rules see it (lower case, one leading
// "www." removed), the domain a user's typed text stands for, a normalised list (unique,
// sorted), and the match of a host against a list (equal, or a sub-host).
std::optional<QString> normalizedHost(const std::optional<QUrl>& url);
std::optional<QString> normalizeDomain(const QString& text);
QStringList normalizeDomainList(const QStringList& domains);
bool domainMatches(const QString& host, const QStringList& domains);

Status domainStatus(const QString& host, const QStringList& allowed, const QStringList& blocked);

// Whether a medium of `url` and `type` is of an accepted kind: the playlist extensions always,
// the optional ones while enabled.
bool matchesEnabledMediaFilters(const QUrl& url, const QString& type, const QSet<QString>& enabledOptionalExtensions);

// `all` without blob URLs, blocked hosts, hosts outside a non-empty allow list and kinds that
// are not enabled; JW Player items first, then the newest first, stable.
QList<DetectedMediaItem> visibleDetectedMedia(const QList<DetectedMediaItem>& all, const QStringList& allowed,
                                              const QStringList& blocked, const QSet<QString>& enabledOptionalExtensions);

// Rows for every host of `tabURLs` and of `media`; the active host first, then neutral,
// allowed, blocked, then more media first, then by name.
QList<DomainSummary> domainSummaries(const QList<std::optional<QUrl>>& tabURLs, const QList<DetectedMediaItem>& media,
                                     const std::optional<QUrl>& activeTabURL, const QStringList& allowed,
                                     const QStringList& blocked);

}  // namespace DomainRules
