#include "browser/PageAddress.h"

namespace PageAddress {

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool isDetectableAddress(const QUrl& url)
{
    return isWebAddress(url) || url.scheme().compare(QLatin1String("blob"), Qt::CaseInsensitive) == 0;
}

}  // namespace PageAddress
