#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <optional>

// The process-wide preferences store: typed values under string keys, kept in one JSON file.
//
// Contract:
// - Main thread only. `shared()` is created on first use and lives for the process.
// - Every set changes the value and emits `changed(key)` at once; a set that stores the same
//   value still emits, because observers rely on "an assignment happened", not on a difference.
//   The file is written whole and atomically (StoredFile), coalesced: at most once a second, a
//   second after the first set that followed the last write, by a writer thread, so the main
//   thread never waits on the disk. What is pending is written at once (on the calling thread)
//   by `flush()` and `sync()`, when the application is about to quit and when the store goes.
//   While a `WriteBatch` of the store lives, no write is scheduled; its end schedules one.
// - Values keep their type across a reload: each entry is stored with a type tag, so an integer,
//   a double, a Boolean, a string, an array, a dictionary and raw data all read back as they
//   were written (the INI format of QSettings would read them back as text).
// - Typed reads follow the usual preference fallbacks: a missing key or a value of another type
//   gives std::nullopt (or the default in the `...Or` forms). Integers and doubles read as each
//   other, as a number is a number.
// - The file holds recent paths and web addresses: it is written 0600, and folders made for it
//   0700, whatever the umask.
// - Nothing on disk is thrown away. Input that is not fully understood (not JSON, another
//   shape, another version, entries of an unknown type) is copied byte for byte beside the file
//   ("preferences.json.unreadable-<UTC time>") before the first write replaces it; entries that
//   do not decode are written back as they were (and read as missing); members of the document
//   other than "version" and "values" are kept too. A file that exists but cannot be read is
//   never written: the store then works from memory for the run and `sync()` reports false.
// - The names of `SecretStore::secretNames()` (API keys) are refused: a set of one of them stores
//   nothing, writes nothing and emits nothing, and such an entry in the file is not read (the next
//   write drops it, and a kept copy of the file leaves it out).
class Preferences : public QObject {
    Q_OBJECT
public:
    enum class Type { None, Bool, Integer, Double, String, Array, Dictionary, Data };

    // A store backed by `filePath`; it loads the file at once.
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);
    ~Preferences() override;

    // The application's store (XDG config folder, "mirvanta/preferences.json"), unless
    // `useSharedFile` chose another file first.
    static Preferences& shared();
    // Replaces the shared store by one on `filePath` (tests; the command line). Objects that
    // hold a reference to the old store must not outlive this call.
    static void useSharedFile(const QString& filePath);
    static QString defaultFilePath();

    QString filePath() const { return m_path; }

    bool contains(const QString& key) const;
    Type typeOf(const QString& key) const;
    QStringList keys() const;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QJsonArray> arrayValue(const QString& key) const;
    std::optional<QJsonObject> dictionaryValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;

    bool boolOr(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    qint64 integerOr(const QString& key, qint64 fallback) const { return integerValue(key).value_or(fallback); }
    double doubleOr(const QString& key, double fallback) const { return doubleValue(key).value_or(fallback); }
    QString stringOr(const QString& key, const QString& fallback) const { return stringValue(key).value_or(fallback); }

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setArray(const QString& key, const QJsonArray& value);
    void setDictionary(const QString& key, const QJsonObject& value);
    void setData(const QString& key, const QByteArray& value);
    void remove(const QString& key);

    // Writes the whole state now (after any write under way); false when the file could not be
    // written (or must not be).
    bool sync();
    // Writes now what is pending, if anything.
    void flush();

    // Holds the file writes of a run of sets (a model writing its stored values back as it
    // starts: one write instead of one per value). Main thread; must not outlive its store.
    class WriteBatch {
    public:
        explicit WriteBatch(Preferences& store);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;

    private:
        Preferences& m_store;
    };

    // The copies of not understood input this store made so far (absolute paths).
    QStringList keptCopies() const { return m_keptCopies; }

signals:
    void changed(const QString& key);

private:
    struct Entry {
        Type type = Type::None;
        QJsonValue value;  // Data is kept as Base64 text
    };
    void set(const QString& key, Type type, const QJsonValue& value);
    void load();
    // The bytes of the whole file, or none when it must not be written.
    std::optional<QByteArray> encodedForWrite();
    // Writes at once, after any write under way.
    bool save();
    // Schedules a write, unless a batch holds the writes.
    void write();
    void writeInBackground();
    bool keepOriginal();

    QString m_path;
    QHash<QString, Entry> m_entries;
    // Entries whose type tag or value this version does not know, as they were read.
    QJsonObject m_undecoded;
    // Members of the document beside "version" and "values".
    QJsonObject m_otherMembers;
    // The bytes read, while they still need a copy before the first write.
    std::optional<QByteArray> m_originalToKeep;
    QStringList m_keptCopies;
    bool m_writable = true;
    int m_batchDepth = 0;
    bool m_writeHeld = false;
    // A change not yet handed to the writer.
    bool m_dirty = false;
    QTimer m_writeTimer;
    // One thread: the writes reach the disk in the order they were made.
    QThreadPool m_writer;
};
