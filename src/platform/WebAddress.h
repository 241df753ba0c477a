#pragma once

#include <QUrl>

namespace WebAddress {

// http or https (in any case) with a host: the only remote addresses that the player, the
// downloads and our own requests take.
bool isWeb(const QUrl& url);

}  // namespace WebAddress
