/*
 * Keeps typed values in a hash and mirrors them to a JSON document. The constructor loads the file
 * and sorts what it finds into decoded entries, entries it cannot decode and foreign members, so
 * that a later write can put all three back together. Setters and removals change the hash, then
 * mark the store dirty and start a timer. When the timer fires, the document is encoded on the
 * store's own thread and the bytes go to a one-thread pool; save() encodes the same way but writes
 * on the calling thread once the pool is idle. Both paths pass through encodedForWrite(), which
 * decides whether the file may be replaced.
 */
#include "Preferences.h"

#include "platform/SecretStore.h"
#include "platform/StoredFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QDebug>
#include <QStandardPaths>

#include <QDateTime>

#include <cerrno>
#include <cmath>
#include <memory>
#include <utility>

#include <sys/stat.h>

namespace {

// The slot is a function-local static, so it is built on the first call and can be emptied and
// refilled by useSharedFile() while shared() keeps handing out whatever it holds.
std::unique_ptr<Preferences>& sharedSlot()
{
    static std::unique_ptr<Preferences> slot;
    return slot;
}

// These strings are the type tags in the file, and typeFromName() searches the same table, so
// changing one makes existing entries with the old tag undecodable. None yields an empty string
// because no entry of that type is written by the setters.
const char* typeName(Preferences::Type type)
{
    switch (type) {
    case Preferences::Type::Bool: return "bool";
    case Preferences::Type::Integer: return "integer";
    case Preferences::Type::Double: return "double";
    case Preferences::Type::String: return "string";
    case Preferences::Type::Array: return "array";
    case Preferences::Type::Dictionary: return "dictionary";
    case Preferences::Type::Data: return "data";
    case Preferences::Type::None: break;
    }
    return "";
}

// The reverse lookup tries each storable type against typeName(). An unknown tag, or the empty
// string that a missing tag produces, matches nothing and comes back as None, which load() takes
// as not decodable.
Preferences::Type typeFromName(const QString& name)
{
    for (auto type : {Preferences::Type::Bool, Preferences::Type::Integer, Preferences::Type::Double,
                      Preferences::Type::String, Preferences::Type::Array, Preferences::Type::Dictionary,
                      Preferences::Type::Data}) {
        if (name == QLatin1String(typeName(type)))
            return type;
    }
    return Preferences::Type::None;
}

// JSON has one number type and no byte type, so Integer and Double both accept a number, and Data
// accepts a string just as String does. The tag is what tells them apart: a double 3.0 may stand
// in the file as plain 3. Whether a Data string is valid Base64 is not checked here.
bool valueMatchesType(Preferences::Type type, const QJsonValue& value)
{
    switch (type) {
    case Preferences::Type::Bool: return value.isBool();
    case Preferences::Type::Integer:
    case Preferences::Type::Double: return value.isDouble();
    case Preferences::Type::String:
    case Preferences::Type::Data: return value.isString();
    case Preferences::Type::Array: return value.isArray();
    case Preferences::Type::Dictionary: return value.isObject();
    case Preferences::Type::None: break;
    }
    return false;
}

// Makes `path` and its missing parents 0700 (mkdir's mode is masked by the umask, which
// only takes bits away from 0700). Folders that exist are left as they are.
bool makePrivateFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    // Parents are made first, since mkdir creates a single level: with only /a present, a call for
    // /a/b/c makes /a/b and then /a/b/c. The comparison ends the recursion at the root, whose
    // parent is itself.
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !makePrivateFolder(parent))
        return false;
    // EEXIST can mean that another process made the folder in the meantime, or that something else
    // has that name. A new QFileInfo settles it, because the one above may still hold its answer
    // from before the mkdir.
    if (::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), 0700) == 0 || errno == EEXIST)
        return QFileInfo(path).isDir();
    return false;
}

}  // namespace

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent), m_path(filePath)
{
    m_writer.setMaxThreadCount(1);
    // A negative timeout keeps the thread from expiring between writes.
    m_writer.setExpiryTimeout(-1);
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(1000);
    connect(&m_writeTimer, &QTimer::timeout, this, &Preferences::writeInBackground);
    // A quit keeps every value set before it (a termination signal quits through the loop too).
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Preferences::flush);
    // A run killed while writing leaves its temporary beside the file; no write lasts a minute.
    StoredFile::removeStaleTemporaries(m_path);
    load();
}

Preferences::~Preferences()
{
    // The flush writes pending changes, but does nothing when the store is not dirty. A background
    // write may still be running in that case, which is why the pool is waited for separately.
    flush();
    m_writer.waitForDone();
}

QString Preferences::defaultFilePath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/mirvanta/preferences.json");
}

Preferences& Preferences::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<Preferences>(defaultFilePath());
    return *slot;
}

void Preferences::useSharedFile(const QString& filePath)
{
    // The old store writes what it holds before the new one reads the file.
    sharedSlot().reset();
    // The assignment alone would construct the new store before destroying the old one, so the
    // file would be read without the old store's pending changes.
    sharedSlot() = std::make_unique<Preferences>(filePath);
}

// A missing file leaves an empty, writable store. A file that cannot be read leaves an empty store
// that refuses to write. Anything else is decoded as far as possible, and m_originalToKeep is set
// when some part was not understood, which makes the first write keep a copy.
void Preferences::load()
{
    m_entries.clear();
    m_undecoded = {};
    m_otherMembers = {};
    m_originalToKeep.reset();
    m_writable = true;
    if (!QFileInfo::exists(m_path))
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Treating it as empty would write over whatever it holds on the first set.
        m_writable = false;
        qWarning("Preferences: %s cannot be read (%s); changes are kept for this run only",
                 qPrintable(m_path), qPrintable(file.errorString()));
        return;
    }
    // An error halfway through the read leaves only part of the bytes, so it is handled like a
    // failed open; decoding the fragment could lead to the full file being replaced by less.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_writable = false;
        qWarning("Preferences: reading %s failed (%s); changes are kept for this run only", qPrintable(m_path),
                 qPrintable(file.errorString()));
        return;
    }
    file.close();

    // Starts false so that a parse error or a root that is not an object falls through to the copy
    // at the end. Below, one foreign member or one undecodable entry is enough to turn it false
    // again.
    bool understood = false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject root = document.object();
        const QJsonValue values = root.value(QStringLiteral("values"));
        // Another version does not stop the decoding: entries that match the known tags are still
        // loaded, the original is marked for a copy, and the next write labels the document
        // version 1.
        understood = root.value(QStringLiteral("version")) == QJsonValue(1) && values.isObject();
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (it.key() != QLatin1String("version") && it.key() != QLatin1String("values")) {
                m_otherMembers.insert(it.key(), it.value());
                understood = false;
            }
        }
        // toObject() gives an empty object for anything that is not one, so a missing or misshapen
        // "values" simply skips the loop.
        QJsonObject entries = values.toObject();
        QStringList secrets;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // A secret never lives here: it is dropped, not kept aside.
            if (SecretStore::isSecretName(it.key())) {
                secrets.append(it.key());
                continue;
            }
            // An entry that is not an object becomes an empty one here, gets type None and lands
            // among the undecoded. So does a tag that contradicts its value, such as type
            // "integer" with the value "5", which is a string.
            const QJsonObject tagged = it.value().toObject();
            const Type type = typeFromName(tagged.value(QStringLiteral("type")).toString());
            const QJsonValue value = tagged.value(QStringLiteral("value"));
            if (type == Type::None || !valueMatchesType(type, value)) {
                m_undecoded.insert(it.key(), it.value());
                understood = false;
                continue;
            }
            m_entries.insert(it.key(), Entry{type, value});
        }
        // This must return before the raw bytes are stored below, since those still contain the
        // secrets. When secrets were the only oddity, understood is still true and no copy is
        // made.
        if (!understood && !secrets.isEmpty()) {
            // The copy keeps everything but the secrets, so it cannot be byte for byte.
            for (const QString& name : secrets)
                entries.remove(name);
            QJsonObject copy = root;
            copy.insert(QStringLiteral("values"), entries);
            m_originalToKeep = QJsonDocument(copy).toJson(QJsonDocument::Indented);
            return;
        }
    }
    if (!understood)
        m_originalToKeep = bytes;
}

// Runs ahead of each write and returns at once when nothing awaits a copy. The bytes are released
// only after a complete copy, so a failed attempt blocks that write and is tried again at the next
// one.
bool Preferences::keepOriginal()
{
    if (!m_originalToKeep)
        return true;
    // One copy per start that met such a file: an earlier copy is never replaced.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = m_path + QStringLiteral(".unreadable-") + stamp;
    // The first try uses the plain stamped name and later ones add a number, from "-1" up to
    // "-99", for copies made within the same second.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = attempt == 0 ? base : base + QLatin1Char('-') + QString::number(attempt);
        QFile copy(name);
        // NewOnly makes the open fail if the name is taken, so checking and creating are one step.
        // A taken name moves on to the next number; the symlink test is needed because exists() is
        // false for a dangling link. Any other failure, such as a folder without write permission,
        // would repeat for each name, so the loop ends.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(name) || QFileInfo(name).isSymLink())
                continue;
            break;
        }
        // The mode is narrowed while the file is still empty, before any content goes in.
        copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // QFile buffers its writes, so a full disk may show up only at the flush; without it a
        // short copy could count as complete.
        const bool written = copy.write(*m_originalToKeep) == m_originalToKeep->size() && copy.flush();
        copy.close();
        if (!written) {
            QFile::remove(name);
            break;
        }
        m_keptCopies.append(QFileInfo(name).absoluteFilePath());
        m_originalToKeep.reset();
        return true;
    }
    qWarning("Preferences: no copy of %s could be kept; it is left as it is", qPrintable(m_path));
    return false;
}

// Turns the whole state into bytes, or gives nullopt when the file must stay as it is. The dirty
// flag is cleared and the timer stopped in either case, so after a refusal the next attempt comes
// with another change or a sync(). Encoding here means the writer thread receives finished bytes
// and does not touch the hash.
std::optional<QByteArray> Preferences::encodedForWrite()
{
    m_dirty = false;
    m_writeTimer.stop();
    if (!m_writable)
        return std::nullopt;
    if (!makePrivateFolder(QFileInfo(m_path).absolutePath()))
        return std::nullopt;
    // Without a copy of what could not be understood, the file is not replaced.
    if (!keepOriginal())
        return std::nullopt;

    // Undecoded entries go in first and decoded ones on top. A key is in one of the two at most,
    // because set() and remove() take it out of m_undecoded.
    QJsonObject values = m_undecoded;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        QJsonObject tagged;
        tagged.insert(QStringLiteral("type"), QString::fromLatin1(typeName(it->type)));
        tagged.insert(QStringLiteral("value"), it->value);
        values.insert(it.key(), tagged);
    }
    QJsonObject root = m_otherMembers;
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("values"), values);

    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {

// Always private, whatever mode an older file had. On a failure (a full disk) the old file
// stays as it was and the values stay in memory for the run.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    FileSystemError error;
    // The result reaches the caller of sync() through save(), but a background write discards it,
    // so there the warning is the one sign of a failure.
    if (!StoredFile::replace(path, bytes, &error, 0600)) {
        qWarning("Preferences: %s", qPrintable(error.message));
        return false;
    }
    return true;
}

}  // namespace

bool Preferences::save()
{
    const std::optional<QByteArray> bytes = encodedForWrite();
    // An older background write may still be under way; finishing it first keeps it from landing
    // after, and replacing, the newer bytes written here.
    m_writer.waitForDone();
    return bytes && writeFile(m_path, *bytes);
}

// The lambda holds its own path and bytes and no pointer to the store, so later changes on the
// main thread cannot affect a write in progress.
void Preferences::writeInBackground()
{
    std::optional<QByteArray> bytes = encodedForWrite();
    if (bytes)
        m_writer.start([path = m_path, bytes = std::move(*bytes)] { writeFile(path, bytes); });
}

// Unlike flush(), this writes even when nothing is dirty, so its result reflects a real attempt.
bool Preferences::sync() { return save(); }

void Preferences::flush()
{
    // A clean flag means the last change was handed over, not that it is on disk; flush() does not
    // wait for a background write in that case.
    if (m_dirty)
        save();
}

Preferences::WriteBatch::WriteBatch(Preferences& store) : m_store(store) { ++m_store.m_batchDepth; }

// Batches nest by counting. With two open and three sets made, the inner end takes the depth from
// 2 to 1 and stops there; the outer end reaches 0, clears the held flag and schedules one write.
// The flag is examined only at depth 0, so an inner end cannot consume it.
Preferences::WriteBatch::~WriteBatch()
{
    if (--m_store.m_batchDepth == 0 && std::exchange(m_store.m_writeHeld, false))
        m_store.write();
}

void Preferences::write()
{
    // Set even inside a batch, so that a flush() during the batch still saves the changes made so
    // far.
    m_dirty = true;
    // A running timer is left alone rather than restarted, so a steady stream of sets cannot
    // postpone the write: sets at 0, 300 and 900 ms share the write due at about 1000 ms.
    if (m_batchDepth > 0)
        m_writeHeld = true;
    else if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

bool Preferences::contains(const QString& key) const { return m_entries.contains(key); }

Preferences::Type Preferences::typeOf(const QString& key) const
{
    auto it = m_entries.constFind(key);
    return it == m_entries.cend() ? Type::None : it->type;
}

// The order is that of the hash, thus unspecified. Entries that could not be decoded are not
// listed, although they are still in the file.
QStringList Preferences::keys() const { return m_entries.keys(); }

std::optional<bool> Preferences::boolValue(const QString& key) const
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || it->type != Type::Bool)
        return std::nullopt;
    return it->value.toBool();
}

std::optional<qint64> Preferences::integerValue(const QString& key) const
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return std::nullopt;
    // The tag vouches for an integer but the file may hold a fraction; toInteger() then gives its
    // default, so a stored 2.5 tagged "integer" reads as 0.
    if (it->type == Type::Integer)
        return it->value.toInteger();
    if (it->type == Type::Double) {
        const double d = it->value.toDouble();
        // Casting a double outside the qint64 range is undefined, and the limit of 9.2e18 lies
        // just inside 2^63, about 9.223e18. Within it the cast drops the fraction towards zero:
        // 2.9 gives 2 and -2.9 gives -2.
        if (!std::isfinite(d) || d > 9.2e18 || d < -9.2e18)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    return std::nullopt;
}

std::optional<double> Preferences::doubleValue(const QString& key) const
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend())
        return std::nullopt;
    if (it->type == Type::Double)
        return it->value.toDouble();
    // Integers beyond 2^53 may be rounded, as a double cannot hold them all: 9007199254740993
    // reads as 9007199254740992.
    if (it->type == Type::Integer)
        return static_cast<double>(it->value.toInteger());
    return std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString& key) const
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || it->type != Type::String)
        return std::nullopt;
    return it->value.toString();
}

std::optional<QJsonArray> Preferences::arrayValue(const QString& key) const
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || it->type != Type::Array)
        return std::nullopt;
    return it->value.toArray();
}

std::optional<QJsonObject> Preferences::dictionaryValue(const QString& key) const
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || it->type != Type::Dictionary)
        return std::nullopt;
    return it->value.toObject();
}

// Returns the bytes behind the Base64 text. Characters outside the alphabet are skipped by
// fromBase64(), so damaged text yields other bytes rather than nullopt.
std::optional<QByteArray> Preferences::dataValue(const QString& key) const
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || it->type != Type::Data)
        return std::nullopt;
    return QByteArray::fromBase64(it->value.toString().toLatin1());
}

// The typed setters all end here, so the secret check covers each of them. The warning names the
// key but not the value. The signal comes last, when the entry is in place and the write is
// scheduled, so a slot can read the new value or call a setter itself.
void Preferences::set(const QString& key, Type type, const QJsonValue& value)
{
    if (SecretStore::isSecretName(key)) {
        qWarning().noquote() << "Preferences: refusing to store the secret" << key << "in the preferences file";
        return;
    }
    m_entries.insert(key, Entry{type, value});
    m_undecoded.remove(key);
    write();
    emit changed(key);
}

void Preferences::setBool(const QString& key, bool value) { set(key, Type::Bool, value); }
void Preferences::setInteger(const QString& key, qint64 value) { set(key, Type::Integer, value); }
void Preferences::setDouble(const QString& key, double value)
{
    // JSON has no NaN or infinity; such a value cannot be stored faithfully, so it is removed.
    if (!std::isfinite(value)) {
        remove(key);
        return;
    }
    set(key, Type::Double, value);
}
void Preferences::setString(const QString& key, const QString& value) { set(key, Type::String, value); }
void Preferences::setArray(const QString& key, const QJsonArray& value) { set(key, Type::Array, value); }
void Preferences::setDictionary(const QString& key, const QJsonObject& value) { set(key, Type::Dictionary, value); }
// Base64 is plain ASCII, so the Latin-1 conversion loses nothing: the bytes 01 02 are stored as
// "AQI=".
void Preferences::setData(const QString& key, const QByteArray& value)
{
    set(key, Type::Data, QString::fromLatin1(value.toBase64()));
}

// Emits and schedules a write even if the key was absent. The undecoded entry has to go too, or
// the next write would put it back in the file.
void Preferences::remove(const QString& key)
{
    m_entries.remove(key);
    m_undecoded.remove(key);
    write();
    emit changed(key);
}

// The meta-object is built into this file, so code that needs only the preferences (the playlist
// parser through its localised texts, the benchmarks) does not pull in the rest of the layer.
#include "moc_Preferences.cpp"
