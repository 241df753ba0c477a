/*
 * Reads a browser cookie database by way of a throwaway copy. The entry point at the end records
 * the state of the database and its journal, copies both, compares their states again, and only
 * then lets SQLite open the copy. The row reader checks the table's columns, builds its query from
 * them and sorts the rows into persistent and session cookies. Failures travel back as an outcome
 * with a detail text, and small guard types close the SQLite handles and delete the copy on every
 * return path once they hold them.
 */
#include "platform/WebEngineCookieFile.h"

#include "platform/PrivateTempFolder.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QUuid>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WebEngineCookieFile {

namespace {

const QString kFolderName = QStringLiteral("web-cookies");

// The engine counts microseconds from 1601-01-01 UTC.
constexpr qint64 kWindowsToUnixEpochMs = 11644473600000LL;

// Fingerprint of a file, compared field by field. The inode tells a file that was replaced from
// one that was left alone, even if size and time happen to match.
struct FileState {
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 inode = 0;
    bool operator==(const FileState&) const = default;
};

// Any failure of stat gives the default state with `exists` false, so two failed calls compare
// equal: a journal that is missing before and after the copy counts as unchanged.
FileState stateOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, static_cast<qint64>(st.st_size), static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<qint64>(st.st_ino)};
}

// Copies `from` into a new file `to` (0600, never through a link, never over a file).
bool copyFile(const QString& from, const QString& to, QString* error)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = from + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        *error = to + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            // A signal may interrupt the call before any byte is read; nothing is lost, so it is
            // tried again.
            if (errno == EINTR)
                continue;
            *error = from + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            ok = false;
            break;
        }
        // write() may take fewer bytes than offered. With 65536 bytes read and 40000 taken, the
        // next turn offers the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < got && ok;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                *error = to + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
                ok = false;
            } else {
                done += put;
            }
        }
        if (!ok)
            break;
    }
    // A delayed write error can surface only at close, so the result counts. An earlier error
    // keeps its own message, and `out` is closed either way.
    if (::close(out) != 0 && ok) {
        *error = to + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        ok = false;
    }
    ::close(in);
    return ok;
}

// The copy and its journal, removed when the read is over.
struct PrivateCopy {
    QString path;
    ~PrivateCopy()
    {
        // An empty path means the database copy was never completed, so there is nothing to delete
        // here. Removing a journal that was not copied simply fails without effect.
        if (path.isEmpty())
            return;
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
    }
};

struct Connection {
    sqlite3* db = nullptr;
    // SQLite can hand out a handle even when opening fails, and it must be closed as well; closing
    // null does nothing.
    ~Connection() { sqlite3_close_v2(db); }
};

// Declared after its Connection, or in an inner scope, so that it is finalized before the database
// closes.
struct Statement {
    sqlite3_stmt* statement = nullptr;
    ~Statement() { sqlite3_finalize(statement); }
};

// Returns a deep copy, since SQLite's pointer is valid only until the next step or finalize. NULL
// and zero-length columns both come back empty.
QByteArray columnBytes(sqlite3_stmt* statement, int column)
{
    const void* data = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

HttpCookie::SameSite sameSiteOf(sqlite3_int64 stored)
{
    switch (stored) {
    case 0: return HttpCookie::SameSite::none;
    case 1: return HttpCookie::SameSite::lax;
    case 2: return HttpCookie::SameSite::strict;
    default: return HttpCookie::SameSite::unspecified;
    }
}

// `db` may be null when SQLite could not allocate a handle; the message then comes from the code
// alone.
Snapshot sqliteFailure(sqlite3* db, int code, const char* step)
{
    Snapshot out;
    // Whatever SQLite cannot read in a copy taken as a whole is a copy of a file in change (a
    // hot journal, a page written half): the next copy is read instead.
    out.outcome = Outcome::unsettled;
    out.detail = QString::fromLatin1(step) + QStringLiteral(": ")
        + QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    return out;
}

// Rows already collected are dropped if a later step fails, so the result is either the whole
// table or a failure.
Snapshot readCopy(const QString& path)
{
    Connection connection;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &connection.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return sqliteFailure(connection.db, rc, "open");

    QSet<QByteArray> columns;
    {
        Statement info;
        rc = sqlite3_prepare_v2(connection.db, "PRAGMA table_info(cookies)", -1, &info.statement, nullptr);
        if (rc != SQLITE_OK)
            return sqliteFailure(connection.db, rc, "table_info");
        // Column 1 of table_info is the column's name. A table that does not exist yields no rows
        // rather than an error, which is how the empty set below comes to mean that there is no
        // table.
        while ((rc = sqlite3_step(info.statement)) == SQLITE_ROW)
            columns.insert(columnBytes(info.statement, 1));
        if (rc != SQLITE_DONE)
            return sqliteFailure(connection.db, rc, "table_info");
    }
    static const char* const required[] = {"host_key", "name", "value", "encrypted_value", "path",
                                           "expires_utc", "is_secure", "is_httponly", "samesite"};
    QStringList missing;
    for (const char* column : required) {
        if (!columns.contains(column))
            missing.append(QString::fromLatin1(column));
    }
    if (!missing.isEmpty()) {
        Snapshot out;
        out.outcome = Outcome::unexpectedSchema;
        out.detail = columns.isEmpty() ? QStringLiteral("no cookies table")
                                       : QStringLiteral("the cookies table lacks ") + missing.join(QStringLiteral(", "));
        return out;
    }

    // Fixed text only: the optional columns are chosen from the names checked above.
    const QByteArray sql = QByteArray("SELECT host_key, name, value, length(encrypted_value), path, expires_utc, is_secure, "
                                      "is_httponly, samesite, ")
        + (columns.contains("top_frame_site_key") ? "top_frame_site_key" : "''") + ", "
        + (columns.contains("is_persistent") ? "is_persistent" : "expires_utc != 0") + " FROM cookies";
    Statement rows;
    rc = sqlite3_prepare_v2(connection.db, sql.constData(), -1, &rows.statement, nullptr);
    if (rc != SQLITE_OK)
        return sqliteFailure(connection.db, rc, "select");

    Snapshot out;
    out.outcome = Outcome::read;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    while ((rc = sqlite3_step(rows.statement)) == SQLITE_ROW) {
        // Column numbers here and below follow the order of the SELECT list, 0 to 10; a change to
        // that list must be matched in this loop.
        if (!columnBytes(rows.statement, 9).isEmpty())
            continue;
        HttpCookie cookie;
        cookie.value = columnBytes(rows.statement, 2);
        // A row with neither a clear nor an encrypted value is a real cookie with an empty value,
        // and is kept.
        if (cookie.value.isEmpty() && sqlite3_column_int64(rows.statement, 3) > 0) {
            ++out.encryptedRows;
            continue;
        }
        const QString host = QString::fromUtf8(columnBytes(rows.statement, 0));
        if (host.isEmpty())
            continue;
        cookie.name = columnBytes(rows.statement, 1);
        // As the store reports it: a domain cookie with its leading dot, a host-only one bare.
        cookie.domain = host;
        cookie.hostOnly = !host.startsWith(QLatin1Char('.'));
        cookie.path = QString::fromUtf8(columnBytes(rows.statement, 4));
        cookie.secure = sqlite3_column_int64(rows.statement, 6) != 0;
        cookie.httpOnly = sqlite3_column_int64(rows.statement, 7) != 0;
        cookie.sameSite = sameSiteOf(sqlite3_column_int64(rows.statement, 8));
        const sqlite3_int64 expires = sqlite3_column_int64(rows.statement, 5);
        // Both conditions are needed: a row flagged persistent but with an expiry of 0 goes to the
        // session rows.
        const bool persistent = sqlite3_column_int64(rows.statement, 10) != 0 && expires > 0;
        if (!persistent) {
            out.sessionRows.append(cookie);
            continue;
        }
        // Microseconds to milliseconds, then a shift to the Unix epoch: 13350000000000000 / 1000 -
        // 11644473600000 = 1705526400000. A cookie that expires at this very millisecond is
        // already dropped.
        const qint64 expiresMs = expires / 1000 - kWindowsToUnixEpochMs;
        if (expiresMs <= now)
            continue;
        cookie.expires = QDateTime::fromMSecsSinceEpoch(expiresMs, Qt::UTC);
        out.persistent.append(cookie);
    }
    // The loop also ends on an error, and only SQLITE_DONE proves that the last row was reached.
    if (rc != SQLITE_DONE)
        return sqliteFailure(connection.db, rc, "select");
    return out;
}

}  // namespace

Snapshot read(const QString& cookieFilePath)
{
    const QString journalPath = cookieFilePath + QStringLiteral("-journal");
    // Both states are taken before the first byte is copied, so that a change at any point of the
    // copying shows in the comparison after it.
    const FileState fileBefore = stateOf(cookieFilePath);
    if (!fileBefore.exists) {
        Snapshot out;
        out.outcome = Outcome::absent;
        return out;
    }
    const FileState journalBefore = stateOf(journalPath);

    FileSystemError folderError;
    const QString folder = PrivateTempFolder::ensure(kFolderName, &folderError);
    if (folder.isEmpty()) {
        Snapshot out;
        // The outcome stays at its default, `failed`.
        out.detail = folderError.message;
        return out;
    }
    PrivateCopy copy;
    const QString copyPath = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString copyError;
    if (!copyFile(cookieFilePath, copyPath, &copyError)) {
        // The guard does not hold the path yet, so a half-written copy is removed by hand.
        QFile::remove(copyPath);
        Snapshot out;
        // The engine may have replaced the file just then.
        out.outcome = stateOf(cookieFilePath) == fileBefore ? Outcome::failed : Outcome::unsettled;
        out.detail = copyError;
        return out;
    }
    // From here the guard deletes the copy and its journal on each return, including a journal
    // copied only in part.
    copy.path = copyPath;
    if (journalBefore.exists && !copyFile(journalPath, copyPath + QStringLiteral("-journal"), &copyError)) {
        Snapshot out;
        // A journal that vanished in the meantime means the engine was at work on it, so a later
        // try may succeed; one still there points to a real copy error.
        out.outcome = stateOf(journalPath).exists ? Outcome::failed : Outcome::unsettled;
        out.detail = copyError;
        return out;
    }
    // This also catches a journal that appeared after the first look and so was not copied.
    if (stateOf(cookieFilePath) != fileBefore || stateOf(journalPath) != journalBefore) {
        Snapshot out;
        out.outcome = Outcome::unsettled;
        out.detail = QStringLiteral("the file changed while it was copied");
        return out;
    }
    // The reader closes its connection before it returns, and the guard removes the files after
    // that.
    return readCopy(copyPath);
}

}  // namespace WebEngineCookieFile
