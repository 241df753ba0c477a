#pragma once

#include "platform/HttpCookie.h"

#include <QString>

// The web engine's own cookie store on disk: the profile's "Cookies" file, an SQLite database
// with one row per stored cookie and its real SameSite attribute. Qt WebEngine 6.4 reports
// neither the cookies stored in earlier runs nor any cookie's SameSite, so this file is where
// they are read.
//
// - The engine's files are never opened in place and never written: the file and its rollback
//   journal are copied into a private folder (PrivateTempFolder "web-cookies", 0700), the copy
//   is opened read-only and removed after the read. When either file changed while it was
//   copied, or the copy holds an unfinished transaction (a hot journal, which a read-only
//   connection cannot roll back) or reads as damaged, the outcome is `unsettled`: read again
//   later.
// - The table's columns are checked before the read (host_key, name, value, encrypted_value,
//   path, expires_utc, is_secure, is_httponly, samesite); without one of them the outcome is
//   `unexpectedSchema`. The query names only fixed columns.
// - A row whose value is held only in encrypted form (empty value, non-empty encrypted_value)
//   cannot be used and is counted in `encryptedRows`; Qt WebEngine 6.4 on Linux stores values in
//   the clear. A partitioned row (non-empty top_frame_site_key) belongs to one top-level site
//   only and is left out. An expired row is left out.
// - Rows without an expiry (session cookies of whichever run wrote them) come apart, in
//   `sessionRows`: the engine drops them when it starts, so they are no cookies of this run, but
//   they tell the SameSite of a session cookie this run reported.
// Thread-safe: it touches only the files named and its own private folder; call it off the
// main thread.
namespace WebEngineCookieFile {

enum class Outcome { read, absent, unsettled, unexpectedSchema, failed };

struct Snapshot {
    Outcome outcome = Outcome::failed;
    HttpCookieList persistent;   // valid stored cookies, in the file's row order
    HttpCookieList sessionRows;  // rows stored without an expiry
    int encryptedRows = 0;
    QString detail;  // why it was not read (for the log; never holds a cookie's value)
};

// Reads the file at `cookieFilePath` ("<profile storage>/Cookies"); its journal is the file of
// the same name with "-journal" appended. A missing file is `absent` (nothing stored yet).
Snapshot read(const QString& cookieFilePath);

}  // namespace WebEngineCookieFile
