// The web engine's cookie file read through a private copy: files in the engine's layout (the
// table as Qt WebEngine 6.4 writes it) with the rows that need care, files of another layout,
// files in change, and the copy's folder.
#include "platform/WebEngineCookieFile.h"

#include "platform/PrivateTempFolder.h"
#include "support/ScopedEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using Outcome = WebEngineCookieFile::Outcome;
using SameSite = HttpCookie::SameSite;

// The table exactly as the engine creates it (schema version 17).
const char* const kEngineTable
    = "CREATE TABLE cookies(creation_utc INTEGER NOT NULL,host_key TEXT NOT NULL,top_frame_site_key TEXT NOT NULL,"
      "name TEXT NOT NULL,value TEXT NOT NULL,encrypted_value BLOB NOT NULL,path TEXT NOT NULL,expires_utc INTEGER NOT NULL,"
      "is_secure INTEGER NOT NULL,is_httponly INTEGER NOT NULL,last_access_utc INTEGER NOT NULL,has_expires INTEGER NOT NULL,"
      "is_persistent INTEGER NOT NULL,priority INTEGER NOT NULL,samesite INTEGER NOT NULL,source_scheme INTEGER NOT NULL,"
      "source_port INTEGER NOT NULL,is_same_party INTEGER NOT NULL);"
      "CREATE UNIQUE INDEX cookies_unique_index ON cookies(host_key, top_frame_site_key, name, path);";

// Microseconds since 1601-01-01 UTC, as the engine stores times.
qint64 engineTime(const QDateTime& time)
{
    // Shifts Unix milliseconds by the span from 1601 to 1970, then scales to microseconds: the
    // Unix epoch itself becomes 11644473600000000.
    return (time.toMSecsSinceEpoch() + 11644473600000LL) * 1000;
}

// Runs every statement in the string, so the table and its index can go in one call. A failure is
// recorded with its SQL and also returned, which lets callers stop with ASSERT_TRUE or skip the
// remaining rows.
bool execute(sqlite3* db, const QByteArray& sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        ADD_FAILURE() << sql.constData() << ": " << (error ? error : "?");
    // SQLite allocated the message, so SQLite has to free it, and only after it has been printed;
    // freeing null does nothing.
    sqlite3_free(error);
    return rc == SQLITE_OK;
}

// The tests fill this by position, so reordering the fields would silently change the meaning of
// their rows.
struct Row {
    QByteArray host;
    QByteArray name;
    QByteArray value;
    // Goes between the quotes of an X'...' literal, so it needs an even number of hex digits; left
    // empty it makes a zero-length blob, which still satisfies NOT NULL.
    QByteArray encrypted;  // hex
    qint64 expires = 0;    // engine time; 0: a session cookie
    int secure = 0;
    int httpOnly = 0;
    // As the first test expects them back: -1 unspecified, 0 none, 1 lax, 2 strict, and an unknown
    // number such as 7 unspecified.
    int sameSite = -1;
    // Stored as top_frame_site_key; empty for a cookie that is not partitioned.
    QByteArray partition;
};

// The values follow the column order of kEngineTable, all 18 of them, so this works only with that
// schema. Texts are pasted in without escaping and must hold no single quote.
QByteArray insertOf(const Row& r)
{
    // Fills both has_expires and is_persistent, so a row with expires 0 is marked as a session
    // cookie in all three columns.
    const QByteArray persistent = r.expires > 0 ? "1" : "0";
    return "INSERT INTO cookies VALUES(13300000000000000,'" + r.host + "','" + r.partition + "','" + r.name + "','" + r.value
        + "',X'" + r.encrypted + "','/'," + QByteArray::number(r.expires) + "," + QByteArray::number(r.secure) + ","
        + QByteArray::number(r.httpOnly) + ",13300000000000000," + persistent + "," + persistent + ",1,"
        + QByteArray::number(r.sameSite) + ",1,80,0);";
}

// Adds to a database that already exists at the path. After the first failure the remaining rows
// are skipped, but the connection is closed either way, so no handle of this function is open when
// the file is read.
bool writeFile(const QString& path, const QByteArray& schema, const QList<Row>& rows)
{
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    bool ok = opened && execute(db, schema);
    for (const Row& row : rows)
        ok = ok && execute(db, insertOf(row));
    sqlite3_close(db);
    return ok;
}

// One string for the whole list, so a single comparison checks which cookies came back and in what
// order.
QByteArray names(const HttpCookieList& cookies)
{
    QByteArrayList out;
    for (const HttpCookie& c : cookies)
        out.append(c.name);
    return out.join(',');
}

class WebEngineCookieFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment variable is already set by now, as members are initialised before
        // SetUp() runs; a fatal failure here keeps the test body from running.
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(profile.isValid());
    }
    QString cookieFile() const { return profile.filePath(QStringLiteral("Cookies")); }
    // The private copies are gone after every read.
    void expectNoCopyLeft() const
    {
        // A folder that was never created lists as empty, so this also holds for reads that made
        // no copy.
        const QString folder = PrivateTempFolder::path(QStringLiteral("web-cookies"));
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
        if (QFileInfo::exists(folder)) {
            // Qt's permission flags are hexadecimal digits, not octal ones: 0x0070 covers the
            // group and 0x0007 everyone else.
            EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "the copies' folder is the user's alone";
        }
    }

    // The order of these members matters: the variable takes its value from this folder's path,
    // and on destruction it goes first, so the environment stops naming the folder before the
    // folder is deleted.
    QTemporaryDir runtime;
    ScopedEnvironmentVariable runtimeVariable{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())};
    QTemporaryDir profile;
};

TEST_F(WebEngineCookieFileTest, StoredRowsComeBackWithTheirAttributesAndTheRowsThatCannotBeUsedStayOut)
{
    const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
    const qint64 later = engineTime(tomorrow);
    const qint64 earlier = engineTime(QDateTime::currentDateTimeUtc().addSecs(-60));
    // Nine rows go in. Five come back as persistent and one as a session row; "sealed", with no
    // plain value, is only counted as encrypted, and "expired" and "partitioned" appear in neither
    // list.
    ASSERT_TRUE(writeFile(cookieFile(), kEngineTable,
                          {
                              {"site.test", "login", "L1", "", later, 0, 1, -1, ""},
                              {".site.test", "domainwide", "D1", "", later, 1, 0, 0, ""},
                              {"cdn.test", "strict", "S1", "", later, 1, 0, 2, ""},
                              {"cdn.test", "lax", "X1", "", later, 0, 0, 1, ""},
                              {"cdn.test", "oddmark", "O1", "", later, 0, 0, 7, ""},
                              {"site.test", "session", "E1", "", 0, 0, 0, 2, ""},
                              {"site.test", "expired", "P1", "", earlier, 0, 0, 1, ""},
                              {"site.test", "sealed", "", "7631300102030405", later, 0, 0, 1, ""},
                              {"cdn.test", "partitioned", "Q1", "", later, 1, 0, 0, "https://site.test"},
                          }));

    const WebEngineCookieFile::Snapshot snapshot = WebEngineCookieFile::read(cookieFile());
    ASSERT_EQ(snapshot.outcome, Outcome::read) << snapshot.detail.toStdString();
    EXPECT_EQ(names(snapshot.persistent), "login,domainwide,strict,lax,oddmark");
    EXPECT_EQ(names(snapshot.sessionRows), "session");
    EXPECT_EQ(snapshot.encryptedRows, 1);

    struct Expected {
        const char* name;
        QString domain;
        bool hostOnly;
        bool secure;
        bool httpOnly;
        SameSite sameSite;
        QByteArray value;
    };
    // In the order the rows were inserted. A leading dot in the host is kept in the domain and
    // makes hostOnly false; a host without one gives a host-only cookie.
    const QList<Expected> expected{
        {"login", QStringLiteral("site.test"), true, false, true, SameSite::unspecified, "L1"},
        {"domainwide", QStringLiteral(".site.test"), false, true, false, SameSite::none, "D1"},
        {"strict", QStringLiteral("cdn.test"), true, true, false, SameSite::strict, "S1"},
        {"lax", QStringLiteral("cdn.test"), true, false, false, SameSite::lax, "X1"},
        {"oddmark", QStringLiteral("cdn.test"), true, false, false, SameSite::unspecified, "O1"},
    };
    // Fatal, because the loop indexes both lists by the same number.
    ASSERT_EQ(snapshot.persistent.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const HttpCookie& got = snapshot.persistent.at(i);
        const Expected& want = expected.at(i);
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.domain, want.domain);
        EXPECT_EQ(got.hostOnly, want.hostOnly);
        EXPECT_EQ(got.secure, want.secure);
        EXPECT_EQ(got.httpOnly, want.httpOnly);
        EXPECT_EQ(got.sameSite, want.sameSite);
        EXPECT_EQ(got.value, want.value);
        EXPECT_EQ(got.path, QStringLiteral("/"));
        // Allows one millisecond for the trip through engine time and back.
        EXPECT_LE(std::abs(got.expires.toMSecsSinceEpoch() - tomorrow.toMSecsSinceEpoch()), 1);
    }
    EXPECT_EQ(snapshot.sessionRows.first().sameSite, SameSite::strict);
    // A stored expiry of 0 must come back as an invalid date, not as a moment in 1601, while the
    // other attributes are still read.
    EXPECT_FALSE(snapshot.sessionRows.first().expires.isValid());
    expectNoCopyLeft();
}

// Each outcome calls for a different setup: no file at all, a valid database with the wrong tables
// or columns, or bytes SQLite cannot read. None of them may yield cookies or leave a copy behind.
TEST_F(WebEngineCookieFileTest, AFileOfAnotherLayoutOrNoneIsToldApart)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> schema;  // none: no file; empty: bytes that are no database
        Outcome outcome;
        const char* detail;
    };
    const QList<Case> cases{
        {"no file yet", std::nullopt, Outcome::absent, ""},
        {"no cookies table", QByteArray("CREATE TABLE meta(key TEXT, value TEXT);"), Outcome::unexpectedSchema, "no cookies table"},
        {"a column missing",
         QByteArray("CREATE TABLE cookies(host_key TEXT, name TEXT, value TEXT, encrypted_value BLOB, path TEXT, "
                    "expires_utc INTEGER, is_secure INTEGER, is_httponly INTEGER);"),
         Outcome::unexpectedSchema, "samesite"},
        {"no database", QByteArray(), Outcome::unsettled, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, writeFile would add its table to the database left by the case before.
        QFile::remove(cookieFile());
        if (c.schema && c.schema->isEmpty()) {
            QFile file(cookieFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // These bytes lack SQLite's file header. The expected outcome is unsettled, the same
            // as for a file caught in mid-transaction, and not unexpectedSchema, which is for
            // databases that do open.
            file.write(QByteArray(8192, 'x'));
        } else if (c.schema) {
            ASSERT_TRUE(writeFile(cookieFile(), *c.schema, {}));
        }
        const WebEngineCookieFile::Snapshot snapshot = WebEngineCookieFile::read(cookieFile());
        EXPECT_EQ(snapshot.outcome, c.outcome) << snapshot.detail.toStdString();
        EXPECT_TRUE(snapshot.detail.contains(QString::fromLatin1(c.detail))) << snapshot.detail.toStdString();
        EXPECT_TRUE(snapshot.persistent.isEmpty());
        expectNoCopyLeft();
    }
}

// A read during the transaction reports unsettled and returns no cookies, not even the login row
// committed earlier. It is the test that reads a second time after the commit.
TEST_F(WebEngineCookieFileTest, AFileCaughtInTheMiddleOfATransactionIsReadAgainAfterIt)
{
    const qint64 later = engineTime(QDateTime::currentDateTimeUtc().addDays(1));
    ASSERT_TRUE(writeFile(cookieFile(), kEngineTable, {{"site.test", "login", "L1", "", later, 0, 1, -1, ""}}));
    // Taken before the writer starts, to prove further down that uncommitted pages really got into
    // the file; otherwise the test could pass without meeting the case it is about.
    const QByteArray before = [&] {
        QFile file(cookieFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // A writer whose transaction spills pages into the file before it commits: the file holds
    // half-written pages and the journal the pages they replaced.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(cookieFile()).constData(), &writer), SQLITE_OK);
    // With room for about one page in its cache, SQLite has to write changed pages to the file
    // before the commit.
    ASSERT_TRUE(execute(writer, "PRAGMA cache_size=1; BEGIN;"));
    // 400 values of 200 bytes are 80000 bytes, many pages' worth. The numbered names keep the rows
    // apart under the unique index on host, partition, name and path.
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(execute(writer, insertOf({"site.test", "bulk" + QByteArray::number(i), QByteArray(200, 'v'), "", later, 0, 0, 1, ""})));
    QFile current(cookieFile());
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    ASSERT_NE(current.readAll(), before) << "the transaction must have reached the file";
    current.close();
    // A journal with content beside the database is what tells a reader that the pages in the file
    // may not be final.
    ASSERT_GT(QFileInfo(cookieFile() + QStringLiteral("-journal")).size(), 0);

    const auto bytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // File and journal are saved just before the read and compared just after it, while the writer
    // is idle, so any difference would come from the read itself.
    const QByteArray fileDuring = bytes(cookieFile());
    const QByteArray journalDuring = bytes(cookieFile() + QStringLiteral("-journal"));
    const WebEngineCookieFile::Snapshot during = WebEngineCookieFile::read(cookieFile());
    EXPECT_EQ(during.outcome, Outcome::unsettled) << during.detail.toStdString();
    EXPECT_TRUE(during.persistent.isEmpty());
    // Never opened in place: a connection there would have rolled the writer's pages back.
    EXPECT_EQ(bytes(cookieFile()), fileDuring);
    EXPECT_EQ(bytes(cookieFile() + QStringLiteral("-journal")), journalDuring);
    expectNoCopyLeft();

    // Committing makes the spilled pages final and, in SQLite's default journal mode, deletes the
    // journal, so the next read finds a settled file.
    ASSERT_TRUE(execute(writer, "COMMIT;"));
    sqlite3_close(writer);
    const WebEngineCookieFile::Snapshot after = WebEngineCookieFile::read(cookieFile());
    ASSERT_EQ(after.outcome, Outcome::read) << after.detail.toStdString();
    // The login row from the start plus the 400 bulk rows.
    EXPECT_EQ(after.persistent.size(), 401);
    expectNoCopyLeft();
}

}  // namespace
