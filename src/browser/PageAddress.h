#pragma once

#include <QUrl>

// Which addresses that a page names may go where. A page, any of its frames, or a script
// posting to our message bridge can name any scheme; file:, data:, javascript:, ftp: and the
// like must never reach a player, the download manager or a network request of ours.
namespace PageAddress {

// http or https with a host: the only addresses handed to the players and the downloads.
bool isWebAddress(const QUrl& url);

// What detection records: web addresses, and blob: addresses (kept, but never listed, because
// nothing outside the page can read them).
bool isDetectableAddress(const QUrl& url);

}  // namespace PageAddress
