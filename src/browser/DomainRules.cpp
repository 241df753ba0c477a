#include "browser/DomainRules.h"

#include "browser/WebBrowserViewModel.h"

#include <QHash>

#include <algorithm>

namespace DomainRules {

std::optional<QString> normalizedHost(const std::optional<QUrl>& url)
{
    if (!url)
        return std::nullopt;
    QString host = url->host().toLower();
    // Addresses without a host, such as data: ones, give none, and callers then skip the host
    // rules for them.
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

std::optional<QString> normalizeDomain(const QString& input)
{
    const QString trimmed = input.trimmed().toLower();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString text = trimmed;
    text.remove(QStringLiteral("https://"));
    text.remove(QStringLiteral("http://"));
    const QStringList pieces = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    text = pieces.isEmpty() ? trimmed : pieces.first();
    if (text.startsWith(QLatin1String("www.")))
        text.remove(0, 4);
    return text;
}

QStringList normalizeDomainList(const QStringList& domains)
{
    QStringList result;
    for (const QString& domain : domains) {
        const auto normalized = normalizeDomain(domain);
        if (normalized && !result.contains(*normalized))
            result.append(*normalized);
    }
    // Plain comparison of UTF-16 units: byte order for ASCII text.
    std::sort(result.begin(), result.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return result;
}

bool domainMatches(const QString& host, const QStringList& domains)
{
    // The comparison is case-sensitive, so host and list must both be normalised already. The dot
    // stops "myexample.com" from matching "example.com".
    for (const QString& domain : domains) {
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return true;
    }
    return false;
}

Status domainStatus(const QString& host, const QStringList& allowed, const QStringList& blocked)
{
    // Blocked is tested first, so a host on both lists is blocked.
    if (WebBrowserViewModel::domainMatches(host, blocked))
        return Status::blocked;
    if (WebBrowserViewModel::domainMatches(host, allowed))
        return Status::allowed;
    return Status::neutral;
}

bool matchesEnabledMediaFilters(const QUrl& url, const QString& type, const QSet<QString>& enabledOptionalExtensions)
{
    QSet<QString> accepted = WebBrowserViewModel::defaultMediaExtensions;
    accepted.unite(enabledOptionalExtensions);

    const QString extension = WebBrowserViewModel::pathExtension(url).toLower();
    if (!extension.isEmpty() && accepted.contains(extension))
        return true;

    // The path's extension misses names carried in a query: "/get?f=a.mp4&x=1" has none, but
    // ".mp4&" is found here. The follower must be a delimiter, so ".ts" does not match "a.tsv".
    const QString text = url.toString(QUrl::FullyEncoded).toLower();
    for (const QString& e : std::as_const(accepted)) {
        const QString dotted = QLatin1Char('.') + e;
        if (text.endsWith(dotted))
            return true;
        for (const QChar next : {QLatin1Char('?'), QLatin1Char('&'), QLatin1Char('#'), QLatin1Char('%')}) {
            if (text.contains(dotted + next))
                return true;
        }
    }

    // The type counts only when the address has settled nothing. A playlist type passes outright;
    // the others pass only while their extension is accepted, and the first match is final:
    // "application/dash+xml" without "mpd" accepted is refused at once.
    const QString lowered = type.toLower();
    if (lowered.contains(QLatin1String("mpegurl")))
        return true;
    if (lowered.contains(QLatin1String("dash")) || lowered.contains(QLatin1String("mpd")))
        return accepted.contains(QStringLiteral("mpd"));
    if (lowered.contains(QLatin1String("mp4")))
        return accepted.contains(QStringLiteral("mp4"));
    if (lowered.contains(QLatin1String("webm")))
        return accepted.contains(QStringLiteral("webm"));
    if (lowered.contains(QLatin1String("mp2t")))
        return accepted.contains(QStringLiteral("ts"));
    return false;
}

QList<DetectedMediaItem> visibleDetectedMedia(const QList<DetectedMediaItem>& all, const QStringList& allowed,
                                              const QStringList& blocked, const QSet<QString>& enabledOptionalExtensions)
{
    QList<DetectedMediaItem> kept;
    for (const DetectedMediaItem& item : all) {
        if (item.url.scheme().compare(QLatin1String("blob"), Qt::CaseInsensitive) == 0)
            continue;
        // An item without a host passes both lists and is judged by its kind alone.
        if (const auto host = WebBrowserViewModel::normalizedHost(item.url)) {
            if (WebBrowserViewModel::domainMatches(*host, blocked))
                continue;
            if (!allowed.isEmpty() && !WebBrowserViewModel::domainMatches(*host, allowed))
                continue;
        }
        if (!matchesEnabledMediaFilters(item.url, item.type, enabledOptionalExtensions))
            continue;
        kept.append(item);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const DetectedMediaItem& a, const DetectedMediaItem& b) {
        const bool aJW = a.source == DetectedMediaItem::DetectionSource::jwPlayer;
        const bool bJW = b.source == DetectedMediaItem::DetectionSource::jwPlayer;
        if (aJW != bJW)
            return aJW;
        return a.detectedAt > b.detectedAt;
    });
    return kept;
}

QList<DomainSummary> domainSummaries(const QList<std::optional<QUrl>>& tabURLs, const QList<DetectedMediaItem>& media,
                                     const std::optional<QUrl>& activeTabURL, const QStringList& allowed,
                                     const QStringList& blocked)
{
    QHash<QString, DomainSummary> rows;
    // Creates the row at first use. The reference may dangle once another host is inserted, so
    // callers use it at once.
    const auto row = [&](const QString& host) -> DomainSummary& {
        DomainSummary& summary = rows[host];
        summary.domain = host;
        return summary;
    };
    for (const auto& url : tabURLs) {
        if (const auto host = WebBrowserViewModel::normalizedHost(url))
            ++row(*host).tabCount;
    }
    // Hidden media count too: a blocked host keeps its row and its number.
    for (const DetectedMediaItem& item : media) {
        if (const auto host = WebBrowserViewModel::normalizedHost(item.url))
            ++row(*host).mediaCount;
    }
    // The active host only marks a row that the tabs or media made; it adds none.
    const auto activeHost = WebBrowserViewModel::normalizedHost(activeTabURL);
    QList<DomainSummary> result;
    for (DomainSummary& summary : rows) {
        summary.status = domainStatus(summary.domain, allowed, blocked);
        summary.isActiveTabDomain = activeHost && *activeHost == summary.domain;
        result.append(summary);
    }
    // The enum declares allowed, blocked, neutral, which is not the display order, hence a rank of
    // its own.
    const auto rank = [](Status status) {
        switch (status) {
        case Status::neutral: return 0;
        case Status::allowed: return 1;
        case Status::blocked: return 2;
        }
        return 3;
    };
    // Hash order is arbitrary, but each domain has one row, so the final comparison by name makes
    // the order the same every time.
    std::sort(result.begin(), result.end(), [&](const DomainSummary& a, const DomainSummary& b) {
        if (a.isActiveTabDomain != b.isActiveTabDomain)
            return a.isActiveTabDomain;
        if (a.status != b.status)
            return rank(a.status) < rank(b.status);
        if (a.mediaCount != b.mediaCount)
            return a.mediaCount > b.mediaCount;
        return a.domain.compare(b.domain) < 0;
    });
    return result;
}

}  // namespace DomainRules
