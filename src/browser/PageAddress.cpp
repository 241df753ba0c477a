/*
 * Sorts addresses by scheme: a web address passes both tests, a blob: address only the second.
 */
#include "browser/PageAddress.h"

#include "platform/WebAddress.h"

namespace PageAddress {

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && WebAddress::isWeb(url);
}

bool isDetectableAddress(const QUrl& url)
{
    return isWebAddress(url) || url.scheme().compare(QLatin1String("blob"), Qt::CaseInsensitive) == 0;
}

}  // namespace PageAddress
