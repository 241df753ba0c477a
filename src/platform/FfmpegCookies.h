#pragma once

#include "platform/HttpCookie.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

// FFmpeg's `cookies` option text for requests to `urls`: one "name=value; domain=D; path=P" line
// per name, for the first URL whose host the cookie belongs to.
//
// FFmpeg compares D with the request's host[:port] as a plain suffix, exactly as the URL spells
// it, so D is the URL's own host for a host-only cookie, or the cookie's domain without its
// leading dot, followed by ":port" exactly when that URL names a port. A line without a domain
// would go to every host, so there is never one; an empty path becomes "/" (FFmpeg drops a line
// without one). Left out: cookies for none of the URLs' hosts, secure cookies on plain http,
// names or values that would add a line or an attribute, and later cookies of a name already
// written (FFmpeg keeps one per name). Pure function, any thread.
QByteArray ffmpegCookieText(const HttpCookieList& cookies, const QList<QUrl>& urls);
