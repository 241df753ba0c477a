#include "Preferences.h"

#include "platform/SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QDebug>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <memory>

namespace {

std::unique_ptr<Preferences>& sharedSlot()
{
    static std::unique_ptr<Preferences> slot;
    return slot;
}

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

}  // namespace

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent), m_path(filePath)
{
    load();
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
    sharedSlot() = std::make_unique<Preferences>(filePath);
}

void Preferences::load()
{
    m_entries.clear();
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // Keep what we could not read instead of writing over it on the next set.
        QFile::remove(m_path + QStringLiteral(".corrupt"));
        QFile::copy(m_path, m_path + QStringLiteral(".corrupt"));
        return;
    }
    const QJsonObject values = document.object().value(QStringLiteral("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonObject tagged = it.value().toObject();
        const Type type = typeFromName(tagged.value(QStringLiteral("type")).toString());
        const QJsonValue value = tagged.value(QStringLiteral("value"));
        if (type == Type::None || !valueMatchesType(type, value) || SecretStore::isSecretName(it.key()))
            continue;
        m_entries.insert(it.key(), Entry{type, value});
    }
}

bool Preferences::save()
{
    QJsonObject values;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        QJsonObject tagged;
        tagged.insert(QStringLiteral("type"), QString::fromLatin1(typeName(it->type)));
        tagged.insert(QStringLiteral("value"), it->value);
        values.insert(it.key(), tagged);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("values"), values);

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return file.commit();
}

bool Preferences::sync() { return save(); }

bool Preferences::contains(const QString& key) const { return m_entries.contains(key); }

Preferences::Type Preferences::typeOf(const QString& key) const
{
    auto it = m_entries.constFind(key);
    return it == m_entries.cend() ? Type::None : it->type;
}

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
    if (it->type == Type::Integer)
        return it->value.toInteger();
    if (it->type == Type::Double) {
        const double d = it->value.toDouble();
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

std::optional<QByteArray> Preferences::dataValue(const QString& key) const
{
    auto it = m_entries.constFind(key);
    if (it == m_entries.cend() || it->type != Type::Data)
        return std::nullopt;
    return QByteArray::fromBase64(it->value.toString().toLatin1());
}

void Preferences::set(const QString& key, Type type, const QJsonValue& value)
{
    if (SecretStore::isSecretName(key)) {
        qWarning().noquote() << "Preferences: refusing to store the secret" << key << "in the preferences file";
        return;
    }
    m_entries.insert(key, Entry{type, value});
    save();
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
void Preferences::setData(const QString& key, const QByteArray& value)
{
    set(key, Type::Data, QString::fromLatin1(value.toBase64()));
}

void Preferences::remove(const QString& key)
{
    m_entries.remove(key);
    save();
    emit changed(key);
}

// The meta-object is built into this file, so code that needs only the preferences (the playlist
// parser through its localised texts, the benchmarks) does not pull in the rest of the layer.
#include "moc_Preferences.cpp"
