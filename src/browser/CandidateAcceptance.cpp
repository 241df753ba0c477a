/*
 * Decides two things about a reported address: whether it passes as social video whatever
 * extensions are enabled, and whether it is worth fetching to look for a playlist. The first
 * answer needs a social page or media host, and then evidence of video from the source, the type
 * or the address text. MediaDetector asks it before the general media filters, and asks
 * shouldSniffPlaylist() only after both have turned the candidate down.
 */
#include "browser/CandidateAcceptance.h"

#include "browser/DomainRules.h"
#include "browser/MediaKey.h"
#include "browser/WebBrowserViewModel.h"

namespace CandidateAcceptance {

bool isSocialVideoCandidate(const QUrl& url, const QString& type,
                                                 DetectedMediaItem::DetectionSource source,
                                                 const std::optional<QUrl>& pageURL)
{
    // Either side is enough: the page's host, tested against the Threads domain alone, or the
    // media's own host, tested against the media domains too.
    const auto pageHost = DomainRules::normalizedHost(pageURL);
    const bool onThreadsPage = pageHost && (*pageHost == WebBrowserViewModel::threadsDomain || pageHost->endsWith(QLatin1Char('.') + WebBrowserViewModel::threadsDomain));
    const bool onSocialHost = isSocialVideoHost(DomainRules::normalizedHost(url));
    if (!onThreadsPage && !onSocialHost)
        return false;
    // These two sources count as proof of video by themselves, so a report with an empty type and
    // no extension in its address still passes.
    if (source == DetectedMediaItem::DetectionSource::threadsFeed
        || source == DetectedMediaItem::DetectionSource::threadsNetwork)
        return true;
    const QString lowered = type.toLower();
    if (lowered.startsWith(QLatin1String("video/")) || lowered.contains(QLatin1String("mp4"))
        || lowered.contains(QLatin1String("webm")) || lowered.contains(QLatin1String("quicktime")))
        return true;
    return isDirectVideoURL(url);
}

bool isSocialVideoHost(const std::optional<QString>& host)
{
    if (!host)
        return false;
    QStringList domains{WebBrowserViewModel::threadsDomain};
    domains += WebBrowserViewModel::threadsMediaDomains;
    for (const QString& domain : domains) {
        // The added dot keeps the match on a label boundary: for "example.com", "cdn.example.com"
        // matches and "myexample.com" does not.
        if (*host == domain || host->endsWith(QLatin1Char('.') + domain))
            return true;
    }
    return false;
}

bool isDirectVideoURL(const QUrl& url)
{
    if (WebBrowserViewModel::directVideoExtensions.contains(MediaKey::pathExtension(url).toLower()))
        return true;
    const QString text = url.toString(QUrl::FullyEncoded).toLower();
    for (const QString& extension : WebBrowserViewModel::directVideoExtensions) {
        if (urlTextMentionsExtension(extension, text))
            return true;
    }
    return false;
}

bool urlTextMentionsExtension(const QString& extension, const QString& text)
{
    const QString dotted = QLatin1Char('.') + extension;
    // Finds an extension outside the path's end: "/get?f=a.mp4&x=1" matches through ".mp4&", and
    // "a.mp4%3fx" through the percent sign of an encoded "?". A longer word such as ".mp4x" does
    // not match. The text must already be lower case.
    for (const char* follower : {"?", "&", "#", "%"}) {
        if (text.contains(dotted + QLatin1String(follower)))
            return true;
    }
    return text.endsWith(dotted);
}

bool shouldSniffPlaylist(const QUrl& url, const QString& type)
{
    const QString extension = MediaKey::pathExtension(url).toLower();
    // An address that already names a playlist needs no request to find that out.
    if (extension == QLatin1String("m3u8") || extension == QLatin1String("m3u"))
        return false;
    const QString lowered = type.toLower();
    return lowered.contains(QLatin1String("text/plain")) || lowered.contains(QLatin1String("application/vnd.apple.mpegurl"));
}

}  // namespace CandidateAcceptance
