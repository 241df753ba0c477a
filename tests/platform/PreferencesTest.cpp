/*
 * Runs the preferences store against real files in a temporary folder. A test usually sets values
 * through one instance, gets them written with flush() or by destroying it, and reads them back
 * through a new instance, so the checks see the stored form and not the first instance's memory. A
 * plain set reaches the disk later, from the event loop, so the timing tests keep that loop
 * running before they look. Other tests write the file by hand, or have a child process killed
 * while it writes, and check what the next instance makes of it. The helpers between the tests
 * read raw bytes, permission bits and rename events without going through the store.
 */
#include "platform/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QCryptographicHash>
#include <QProcess>
#include <QThread>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <optional>

#include <csignal>
#include <fcntl.h>

#include <linux/capability.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so each test starts with an empty folder of its
// own, which QTemporaryDir deletes again with the fixture.
class PreferencesTest : public ::testing::Test {
protected:
    // Nothing is at this path until a test or a store writes it. Two instances opened on it share
    // the file but not their values in memory.
    QString path() const { return m_dir.filePath(QStringLiteral("prefs.json")); }
    QTemporaryDir m_dir;
};

TEST_F(PreferencesTest, EveryTypeSurvivesAReloadByANewInstance)
{
    {
        // There is no flush() in this scope: the end of the scope destroys the store, and that has
        // to write the pending sets.
        Preferences p(path());
        p.setArray("empty", QJsonArray{});
        p.setArray("one", QJsonArray{QStringLiteral("x")});
        p.setBool("flag", true);
        p.setInteger("count", 7);
        p.setDouble("ratio", 1.0);  // a whole double must stay a double
        p.setDouble("speed", 1.25);
        p.setString("name", QStringLiteral("자막 字幕"));
        p.setDictionary("dict", QJsonObject{{"k", 2}});
        // The length is given because the data starts with a zero byte; taken as a C string it
        // would be empty.
        p.setData("blob", QByteArray("\x00\x01\xff", 3));
    }
    Preferences p(path());
    EXPECT_EQ(p.typeOf("empty"), Preferences::Type::Array);
    EXPECT_EQ(p.arrayValue("empty").value(), QJsonArray{});
    EXPECT_EQ(p.arrayValue("one").value(), QJsonArray{QStringLiteral("x")});
    EXPECT_EQ(p.typeOf("flag"), Preferences::Type::Bool);
    EXPECT_EQ(p.boolValue("flag"), true);
    EXPECT_EQ(p.typeOf("count"), Preferences::Type::Integer);
    EXPECT_EQ(p.integerValue("count"), 7);
    // JSON has a single number type, so 1.0 could come back as an integer. The type stored beside
    // each value keeps the two apart.
    EXPECT_EQ(p.typeOf("ratio"), Preferences::Type::Double);
    EXPECT_EQ(p.doubleValue("speed"), 1.25);
    EXPECT_EQ(p.stringValue("name"), QStringLiteral("자막 字幕"));
    EXPECT_EQ(p.dictionaryValue("dict").value().value("k").toInt(), 2);
    EXPECT_EQ(p.dataValue("blob").value(), QByteArray("\x00\x01\xff", 3));
}

TEST_F(PreferencesTest, ABatchWritesItsSetsOnceWhenItEnds)
{
    Preferences p(path());
    p.setInteger("before", 1);
    // Puts "before" on disk now, so the count starts from a known 1 and no earlier write is left
    // to land inside the batch.
    p.flush();
    // Opens a new instance on each call and so counts the keys in the file. Asking p would count
    // the sets of the running batch as well.
    const auto onDisk = [&] { return Preferences(path()).keys().size(); };
    ASSERT_EQ(onDisk(), 1);
    QSignalSpy changed(&p, &Preferences::changed);
    {
        Preferences::WriteBatch outer(p);
        p.setBool("flag", true);
        {
            // Ends before the checks below, which would therefore notice a nested batch that let
            // the write go while the outer one still lives.
            Preferences::WriteBatch inner(p);
            p.setString("name", QStringLiteral("x"));
            p.remove("before");
        }
        // Values and signals at once; the file only when the outermost batch ends.
        EXPECT_EQ(p.boolValue("flag"), true);
        EXPECT_EQ(p.stringValue("name"), QStringLiteral("x"));
        EXPECT_FALSE(p.contains("before"));
        // One signal for each of setBool, setString and remove; batching delays the file, not the
        // signals.
        EXPECT_EQ(changed.count(), 3);
        // No write is scheduled while the batch lives.
        QTest::qWait(1300);
        // Writes are spaced about a second apart, so 1300 ms is long enough for a scheduled one to
        // have landed.
        EXPECT_EQ(onDisk(), 1);
        EXPECT_EQ(Preferences(path()).integerValue("before"), 1);
    }
    // Its end schedules one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return onDisk() == 2; }, 3000));
    const Preferences reloaded(path());
    // One key before the batch, two added and one removed: 1 + 2 - 1 = 2.
    EXPECT_EQ(reloaded.keys().size(), 2);
    EXPECT_EQ(reloaded.boolValue("flag"), true);
    EXPECT_EQ(reloaded.stringValue("name"), QStringLiteral("x"));

    // A batch without a set writes nothing; sets after it are written as usual again.
    QFile::remove(path());
    { Preferences::WriteBatch idle(p); }
    // With the file removed beforehand, a write by the idle batch would show as the file coming
    // back.
    QTest::qWait(1300);
    EXPECT_FALSE(QFileInfo::exists(path()));
    p.setInteger("after", 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Preferences(path()).integerValue("after") == 2; }, 3000));
}

TEST_F(PreferencesTest, MissingAndMistypedValuesFallBack)
{
    Preferences p(path());
    p.setString("s", QStringLiteral("text"));
    p.setBool("b", false);
    p.setInteger("i", 3);

    // The ...Value getters return an empty optional both for a missing key and for a value of
    // another type; the ...Or getters turn both cases into the fallback.
    EXPECT_FALSE(p.boolValue("missing").has_value());
    EXPECT_TRUE(p.boolOr("missing", true));
    EXPECT_FALSE(p.boolValue("s").has_value());   // a string is not a Boolean
    EXPECT_FALSE(p.integerValue("b").has_value()); // nor is a Boolean a number
    EXPECT_FALSE(p.stringValue("i").has_value());
    // A refused conversion would give the fallback 9.0, so 3.0 proves that the stored integer was
    // read.
    EXPECT_EQ(p.doubleOr("i", 9.0), 3.0);         // numbers read as each other
    EXPECT_EQ(p.integerOr("s", 42), 42);
    EXPECT_FALSE(p.dataValue("s").has_value());
    EXPECT_FALSE(p.arrayValue("s").has_value());
}

TEST_F(PreferencesTest, EverySetAndRemoveSignalsItsKey)
{
    Preferences p(path());
    QSignalSpy spy(&p, &Preferences::changed);
    p.setBool("a", true);
    p.setBool("a", true);  // same value: still an assignment
    p.remove("a");
    ASSERT_EQ(spy.count(), 3);
    // The third signal is the one from remove(), and its first argument is the key.
    EXPECT_EQ(spy.at(2).at(0).toString(), QStringLiteral("a"));
    p.flush();
    // The store holds no key by now, and the file is still expected to exist.
    EXPECT_TRUE(QFileInfo::exists(path()));
    EXPECT_FALSE(Preferences(path()).contains("a"));
}

// While alive, the calling thread loses the capabilities that let root open any file, so a
// file without read permission is unreadable for the tests even when they run as root.
class WithoutFileAccessOverride {
public:
    // Saves the thread's capability sets, then installs a copy with two bits cleared in the
    // effective set only. The permitted set is left alone, which is what allows the destructor to
    // raise the bits again. Another user than root is bound by file permissions anyway, so nothing
    // is changed for one. After a failed call m_active stays false and the destructor restores
    // nothing.
    WithoutFileAccessOverride()
    {
        if (::geteuid() != 0)
            return;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have numbers below 32 and so sit in the first of the two words: bits 1
        // and 2, a mask of 6.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutFileAccessOverride()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // False means root could still read the file, and a test relying on this object would then
    // prove nothing.
    bool ok() const { return ::geteuid() != 0 || m_active; }

private:
    // A pid of 0 addresses the calling thread. Version 3 of the interface passes two 32-bit words
    // per set, hence the arrays of two.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

// Gives an empty array for a file that cannot be opened as well as for an empty one, so compare
// the result with content that is not empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Follows links and keeps only the nine permission bits. The result is 0 when stat fails, which no
// expected mode here equals.
unsigned modeOf(const QString& path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0u;
}

// Missing files, broken JSON and a "values" of another type all end as an empty object, because
// Qt's JSON conversions fall back to empty values.
QJsonObject storedValues(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path)).object().value("values").toObject();
}

// Each row loads one kind of input, sets two values and flushes. Understood input needs no copy,
// and input understood in part or not at all must leave one exact copy before the file is
// rewritten. A file that could not even be read is neither copied nor replaced.
TEST_F(PreferencesTest, InputNotFullyUnderstoodIsCopiedFirstAndNeverLost)
{
    const QByteArray fine = R"({"version":1,"values":{"a":{"type":"bool","value":true}}})";
    const struct {
        const char* name;
        QByteArray bytes;
        bool unreadable;
        bool expectCopy;
        bool expectA;          // "a" reads back as true
        const char* keptEntry; // an entry written back as it was read
    } cases[] = {
        {"understood", fine, false, false, true, nullptr},
        {"truncated", fine.left(fine.size() - 7), false, true, false, nullptr},
        {"values not an object", R"({"version":1,"values":[{"type":"bool","value":true}]})", false, true, false,
         nullptr},
        {"unknown type", R"({"version":1,"values":{"a":{"type":"bool","value":true},)"
                         R"("tint":{"type":"color","value":[1,0,0]}}})",
         false, true, true, "tint"},
        {"mistyped value", R"({"version":1,"values":{"a":{"type":"bool","value":true},)"
                           R"("n":{"type":"integer","value":"7"}}})",
         false, true, true, "n"},
        {"version 2", R"({"version":2,"values":{"a":{"type":"bool","value":true}},"profiles":{"x":1}})", false,
         true, true, nullptr},
        {"unreadable", fine, true, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per row, so that copies kept for an earlier row are not counted again.
        QTemporaryDir dir;
        const QString file = dir.filePath("prefs.json");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // Parsed from the original bytes, to compare later with what the store wrote back for an
        // entry it could not decode.
        const QJsonObject before = QJsonDocument::fromJson(c.bytes).object().value("values").toObject();
        // The store is built inside one of two branches but used after both, which the optional
        // makes possible.
        std::optional<Preferences> p;
        if (c.unreadable) {
            QFile::setPermissions(file, {});
            // Only the load runs with the capabilities lowered. The later write replaces the file
            // by a rename, which needs no permission on the file itself, so an unchanged file
            // shows that the store held back on its own.
            WithoutFileAccessOverride noOverride;
            ASSERT_TRUE(noOverride.ok()) << "cannot drop the file access capabilities";
            p.emplace(file);
        } else {
            p.emplace(file);
        }
        EXPECT_EQ(p->boolValue("a").value_or(false), c.expectA);
        if (c.keptEntry) {
            EXPECT_FALSE(p->contains(c.keptEntry));  // reads as missing
        }

        p->setBool("x", true);
        p->setInteger("y", 2);
        p->flush();

        // The store still works for this run.
        EXPECT_EQ(p->boolValue("x"), true);
        QDir folder(dir.path());
        const QStringList copies = folder.entryList({"prefs.json.unreadable-*"}, QDir::Files);
        if (c.unreadable) {
            // Makes the file readable again for the comparison; otherwise readAll() would return
            // nothing for an ordinary user.
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            EXPECT_EQ(readAll(file), c.bytes) << "a file that could not be read was written over";
            // The values set above live in memory only, and sync() has to report that.
            EXPECT_FALSE(p->sync());
            EXPECT_TRUE(copies.isEmpty());
            continue;
        }
        ASSERT_EQ(copies.size(), c.expectCopy ? 1 : 0);
        EXPECT_EQ(p->keptCopies().size(), copies.size());
        if (c.expectCopy) {
            EXPECT_EQ(readAll(folder.filePath(copies.first())), c.bytes);
            EXPECT_EQ(modeOf(folder.filePath(copies.first())), 0600u);
        }
        const Preferences again(file);
        EXPECT_EQ(again.boolValue("x"), true);
        EXPECT_EQ(again.integerValue("y"), 2);
        EXPECT_EQ(again.boolValue("a").value_or(false), c.expectA);
        if (c.keptEntry) {
            // Compares the whole entry, type included: for "n" the mistyped "7" has to come back
            // as a string and not as the number 7.
            EXPECT_EQ(storedValues(file).value(c.keptEntry), before.value(c.keptEntry));
        }
    }
}

// The second round starts while the first round's copy is still in the folder, so its copy must
// get a different name. In the first round "k" is an entry of unknown type, and setting it has to
// replace that entry instead of writing the old one back.
TEST_F(PreferencesTest, EachStartKeepsItsOwnCopyAndASetReplacesAnUndecodedEntry)
{
    const QByteArray first = R"({"version":1,"values":{"k":{"type":"color","value":1}}})";
    const QByteArray second = "{ not json";
    for (const QByteArray& bytes : {first, second}) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing puts the bytes on disk before the store opens the same path.
        f.close();
        Preferences p(path());
        p.setString("k", "text");
        p.flush();
        EXPECT_EQ(Preferences(path()).stringValue("k"), QStringLiteral("text"));
    }
    const QStringList copies = QDir(m_dir.path()).entryList({"prefs.json.unreadable-*"}, QDir::Files, QDir::Name);
    ASSERT_EQ(copies.size(), 2);
    // Matched by content, so the test does not rely on how the names of the copies sort.
    QList<QByteArray> kept;
    for (const QString& name : copies)
        kept.append(readAll(m_dir.filePath(name)));
    EXPECT_TRUE(kept.contains(first));
    EXPECT_TRUE(kept.contains(second));
}

TEST_F(PreferencesTest, FolderAndFileArePrivateUnderAnOpenUmask)
{
    // Under this mask, default creation gives folders 0755 (0777 without 022) and files 0644, so
    // the private modes below must be asked for by the store. The mask belongs to the whole
    // process and is put back after the last write.
    const mode_t previous = ::umask(022);
    const QString file = m_dir.filePath("config/mirvanta/prefs.json");
    {
        Preferences p(file);
        p.setString("recent", "https://example.test/v.m3u8?sig=secret");
    }
    // A file left 0644 by an earlier version is made private by the next write.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    ASSERT_EQ(modeOf(file), 0644u);
    // The unnamed store is destroyed at the end of this statement, and that writes the set.
    Preferences(file).setBool("again", true);
    ::umask(previous);

    EXPECT_EQ(modeOf(m_dir.filePath("config")), 0700u);
    EXPECT_EQ(modeOf(m_dir.filePath("config/mirvanta")), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
}

// API keys belong to the secret store: the names are refused on write and skipped on read.
TEST_F(PreferencesTest, SecretNamesAreNeverStored)
{
    {
        // Written by hand, since the store itself would refuse to create such an entry.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version": 1, "values": {
            "openai_api_key": {"type": "string", "value": "sk-old-plain"},
            "openai_text_model_id": {"type": "string", "value": "gpt-4o"}}})");
    }
    Preferences p(path());
    EXPECT_FALSE(p.contains(QStringLiteral("openai_api_key")));
    // This name shares its beginning with the refused one and is still read, so the provider
    // prefix alone does not make a name secret.
    EXPECT_EQ(p.stringValue(QStringLiteral("openai_text_model_id")), QStringLiteral("gpt-4o"));

    QSignalSpy changed(&p, &Preferences::changed);
    for (const QString& name : {QStringLiteral("gemini_api_key"), QStringLiteral("anthropic_api_key")})
        p.setString(name, QStringLiteral("secret-value"));
    // A refused set is no assignment, so it signals nothing.
    EXPECT_EQ(changed.count(), 0);
    // An accepted set gives the flush a change to write, and with it the file is rebuilt without
    // the old key.
    p.setString(QStringLiteral("other"), QStringLiteral("x"));
    p.flush();

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("secret-value"));
    EXPECT_FALSE(bytes.contains("sk-old-plain")) << "the next write drops an old plain-text key";
    EXPECT_TRUE(bytes.contains("other"));

    // A file kept aside because it is not understood leaves the key out too.
    const QString other = m_dir.filePath("other.json");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"version": 2, "values": {
            "gemini_api_key": {"type": "string", "value": "sk-old-plain"},
            "tint": {"type": "color", "value": 3}}})");
    }
    Preferences q(other);
    q.setBool("x", true);
    q.flush();
    ASSERT_EQ(q.keptCopies().size(), 1);
    const QByteArray kept = readAll(q.keptCopies().first());
    EXPECT_FALSE(kept.contains("sk-old-plain"));
    // Only the secret is left out of the copy; the entry and the version that caused it to be kept
    // are still there.
    EXPECT_TRUE(kept.contains("tint"));
    EXPECT_TRUE(kept.contains("\"version\": 2"));
    EXPECT_FALSE(readAll(other).contains("sk-old-plain"));
}

TEST_F(PreferencesTest, NonFiniteDoublesAreNotStored)
{
    Preferences p(path());
    p.setDouble("d", 2.0);
    p.flush();
    // Shows that 2.0 had reached the file, so its absence later is the work of the NaN.
    ASSERT_TRUE(Preferences(path()).contains("d"));
    // JSON has no form for NaN. The earlier 2.0 has to go too, or the next start would bring back
    // a value that was already replaced.
    p.setDouble("d", std::numeric_limits<double>::quiet_NaN());
    p.flush();
    EXPECT_FALSE(Preferences(path()).contains("d"));
}

// The renames that put a new file at `name` in `folder`, as inotify sees them: one per write.
class WriteCounter {
public:
    // The watch reports only what happens after it is added, so create the counter before the
    // store. IN_NONBLOCK lets count() stop at an empty queue instead of waiting for the next
    // event.
    WriteCounter(const QString& folder, QString name) : m_name(std::move(name))
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    ~WriteCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    // Drains the queued events and adds the matching ones to a running total, so each call returns
    // the renames since construction, not since the last call.
    int count()
    {
        // The records are read in place through a pointer cast, so the buffer needs the alignment
        // of inotify_event.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && QFile::decodeName(event->name) == m_name)
                    ++m_count;
                // Records vary in length: len counts the name with its padding. A 16-byte header
                // with a len of 16 moves on by 32.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    QString m_name;
    int m_fd = -1;
    int m_count = 0;
};

// Writes are coalesced to at most one a second; nothing set is lost when the store goes (a
// quit), and the next start reads every last value.
TEST_F(PreferencesTest, ABurstOfSetsIsWrittenAtMostTwiceAndAllOfItIsKept)
{
    WriteCounter writes(m_dir.path(), QStringLiteral("prefs.json"));
    ASSERT_TRUE(writes.ok());
    {
        Preferences p(path());
        for (int i = 0; i < 100; ++i) {
            p.setInteger(QStringLiteral("position"), i);
            // The 100 rounds reuse ten keys, so each keeps only its last value: key0 ends at
            // "value 90" and key9 at "value 99".
            p.setString(QStringLiteral("key%1").arg(i % 10), QStringLiteral("value %1").arg(i));
            if (i % 10 == 0)
                QCoreApplication::processEvents();
        }
        EXPECT_EQ(writes.count(), 0) << "a set waits for the disk";
        EXPECT_TRUE(QTest::qWaitFor([&] { return writes.count() >= 1; }, 3000));
        QTest::qWait(1500);
        // The first write may come early in the burst's wait, and the further 1500 ms leave time
        // for a second; more than two would mean sets are not being merged.
        EXPECT_LE(writes.count(), 2);
        EXPECT_EQ(Preferences(path()).integerValue(QStringLiteral("position")), 99);

        // Set just before the store goes, as at a quit: written then, not a second later.
        p.setInteger(QStringLiteral("position"), 1000);
        p.setBool(QStringLiteral("last"), true);
    }
    const Preferences next(path());
    EXPECT_EQ(next.integerValue(QStringLiteral("position")), 1000);
    EXPECT_EQ(next.boolValue(QStringLiteral("last")), true);
    EXPECT_EQ(next.stringValue(QStringLiteral("key9")), QStringLiteral("value 99"));
}

// Writes killed at random moments leave temporaries beside the file; the next start removes those
// left a minute ago and more, and never one a write may still be filling.
TEST_F(PreferencesTest, TemporariesOfKilledWritesAreRemovedAtTheNextStart)
{
    const QString file = path();
    for (int kill = 0; kill < 30; ++kill) {
        QProcess writer;
        writer.start(QStringLiteral(MIRVANTA_PREFERENCES_WRITER), {file});
        // Waits for output, so the random delay counts from a running writer and not from the
        // launch of the process.
        ASSERT_TRUE(writer.waitForReadyRead(10000)) << writer.errorString().toStdString();
        // From 0 up to 19999 microseconds, which spreads the kills over different stages of a
        // write.
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        // Once the process is gone, nothing changes the folder behind the checks below.
        ASSERT_TRUE(writer.waitForFinished(10000));
    }
    const auto temporaries = [&] {
        // The names start with a dot, so they are listed only with QDir::Hidden.
        return QDir(m_dir.path()).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    };
    // As an earlier version named them, too.
    const QString older = m_dir.filePath(QStringLiteral(".prefs.json.1x2y3z.tmp"));
    ASSERT_TRUE(QFile(older).open(QIODevice::WriteOnly));
    const QStringList left = temporaries();
    // One less than the list, which includes the file made by hand just above.
    std::printf("%lld temporaries left by the killed writes\n", qlonglong(left.size() - 1));
    // All of them a while ago, then one that a write of another process is filling now.
    for (const QString& name : left) {
        // Sets access and modification time 120 seconds back, well past the one-minute limit.
        const struct timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(m_dir.filePath(name)).constData(), old, 0), 0);
    }
    // The middle part is the first 12 hex digits of the SHA-256 of the file name, which ties this
    // temporary to prefs.json. Its age alone must save it.
    const QString underWay = m_dir.filePath(QStringLiteral(".mirvanta-")
                                             + QString::fromLatin1(QCryptographicHash::hash("prefs.json", QCryptographicHash::Sha256).toHex().left(12))
                                             + QStringLiteral("-00000000000000ff.tmp"));
    ASSERT_TRUE(QFile(underWay).open(QIODevice::WriteOnly));

    const Preferences started(file);  // the next start
    // No event loop runs in between, so the removal has to be done by the constructor.
    EXPECT_EQ(temporaries(), QStringList{QFileInfo(underWay).fileName()});
    // Every kill left the file whole: the last complete write.
    EXPECT_TRUE(started.integerValue(QStringLiteral("counter")).has_value());
    // A file cut short by a kill would lack part of these 4096 characters or fail to parse.
    EXPECT_EQ(started.stringValue(QStringLiteral("payload")), QString(4096, QLatin1Char('p')));
    EXPECT_TRUE(started.keptCopies().isEmpty());
}

}  // namespace
