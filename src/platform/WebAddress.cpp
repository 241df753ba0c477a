/*
 * Judges a URL by its scheme and host alone, so a relative URL fails.
 */
#include "platform/WebAddress.h"

namespace WebAddress {

bool isWeb(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace WebAddress
