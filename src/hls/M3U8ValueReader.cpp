/*
 * Reads typed values out of a tree of QVariants, looking dictionary entries up by their converted
 * key names. The root reader moves the tree and the settings into a shared context; the readers
 * made by object() and list() point into that same tree and hold the context, so they can outlive
 * their parent. They also share one error slot, supplied by the caller, which has to stay alive as
 * long as they do. The typed getters go through find(), which gives nothing once a failure is
 * recorded. A caller can therefore read several fields in a row and check the error afterwards,
 * since an empty result alone does not tell an absent key from a failed read.
 */
#include "hls/M3U8ValueReader.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

// Segment and key objects hold a handful of keys: a linear scan beats hashing them.
constexpr qsizetype kLinearKeys = 16;

// Words for the mismatch messages. A type not listed here, an integer variant included, is
// reported as null.
QString typeName(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString: return QStringLiteral("a string");
    case QMetaType::Double: return QStringLiteral("a number");
    case QMetaType::Bool: return QStringLiteral("a boolean");
    case QMetaType::QVariantMap: return QStringLiteral("a dictionary");
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return QStringLiteral("an array");
    default: return QStringLiteral("null");
    }
}

} // namespace

// "EXT-X-KEY" becomes "ext_x_key" in snake case and "extXKey" in camel case. Doubled hyphens
// survive as doubled underscores in the first but vanish in the second, where empty pieces are
// skipped. A custom kind with no function set leaves the key as it is.
QString M3U8ValueReader::KeyDecodingStrategy::convert(const QString& key) const
{
    switch (kind) {
    case Kind::custom:
        return custom ? custom(key) : key;
    case Kind::snakeCase: {
        QString out = key.toLower();
        out.replace(QLatin1Char('-'), QLatin1Char('_'));
        return out;
    }
    case Kind::camelCase: {
        const QStringList pieces = key.toLower().split(QLatin1Char('-'), Qt::SkipEmptyParts);
        QString out;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i == 0)
                out += pieces[i];
            else
                out += pieces[i].left(1).toUpper() + pieces[i].mid(1);
        }
        return out;
    }
    }
    return key;
}

M3U8ValueReader::M3U8ValueReader(QVariant root, Settings settings, std::optional<M3U8DecodingError>* error,
                                 QStringList path)
    : m_context(std::make_shared<const Context>(Context{std::move(settings), std::move(root)})), m_error(error),
      m_path(std::move(path))
{
    // Points at the root inside the context, not at the constructor's argument, which has been
    // moved from. The context is const, so the addresses handed to child readers stay good.
    m_value = &m_context->root;
}

// For child readers: `value` must lie within the tree that `context` owns, because only the
// pointer is kept.
M3U8ValueReader::M3U8ValueReader(const QVariant* value, std::shared_ptr<const Context> context,
                                 std::optional<M3U8DecodingError>* error, QStringList path)
    : m_value(value), m_context(std::move(context)), m_error(error), m_path(std::move(path))
{
}

void M3U8ValueReader::fail(M3U8DecodingError::Kind kind, const QString& key, const QString& description)
{
    // The first failure is the one reported; later ones are mostly its consequences and must not
    // overwrite it.
    if (m_error->has_value())
        return;
    QStringList path = m_path;
    // A null key means that the reader's own value is at fault, so the path ends at the reader
    // itself.
    if (!key.isNull())
        path << key;
    *m_error = M3U8DecodingError{kind, path, description};
}

// More than a query: a value that is no dictionary is recorded as a type mismatch.
bool M3U8ValueReader::isObject()
{
    if (m_value->typeId() == QMetaType::QVariantMap)
        return true;
    fail(M3U8DecodingError::Kind::typeMismatch, {},
         QStringLiteral("Expected to decode a dictionary but found %1 instead.").arg(typeName(*m_value)));
    return false;
}

// The pointer returned leads into the shared tree. An absent key is an error only when `required`
// is set, but a reader whose value is no dictionary fails either way.
const QVariant* M3U8ValueReader::find(const QString& key, bool required)
{
    if (failed() || !isObject())
        return nullptr;
    // The converted names are worked out at the first lookup and kept, so reading many fields
    // converts each key once per reader.
    if (!m_keys) {
        // The value lives inside the QVariant, so pointers to its elements stay valid while the
        // dictionary is not modified.
        const auto& map = *static_cast<const QVariantMap*>(m_value->constData());
        m_keys.emplace();
        m_keys->reserve(map.size());
        // A dictionary of 16 keys is still scanned; one of 17 goes into the index.
        const bool indexed = map.size() > kLinearKeys;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QString converted = m_context->settings.keys.convert(it.key());
            // Two keys that convert alike: the first one in key order is the one read.
            if (indexed) {
                if (!m_keyIndex.contains(converted))
                    m_keyIndex.insert(converted, &it.value());
                // Indexed entries are not added to m_keys, so for a large dictionary the scan
                // further down runs over an empty list.
                continue;
            }
            bool seen = false;
            for (const auto& entry : std::as_const(*m_keys))
                seen = seen || entry.first == converted;
            if (!seen)
                m_keys->append({std::move(converted), &it.value()});
        }
    }
    if (!m_keyIndex.isEmpty()) {
        if (const QVariant* found = m_keyIndex.value(key))
            return found;
    }
    for (const auto& entry : std::as_const(*m_keys)) {
        if (entry.first == key)
            return entry.second;
    }
    if (required)
        fail(M3U8DecodingError::Kind::keyNotFound, key,
             QStringLiteral("No value associated with key \"%1\".").arg(key));
    return nullptr;
}

// As in the other typed getters, `required` set to false excuses only an absent key. A value that
// is there with another type is still an error.
std::optional<QString> M3U8ValueReader::string(const QString& key, bool required)
{
    const QVariant* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (v->typeId() != QMetaType::QString) {
        fail(M3U8DecodingError::Kind::typeMismatch, key,
             QStringLiteral("Expected to decode a string but found %1 instead.").arg(typeName(*v)));
        return std::nullopt;
    }
    return v->toString();
}

std::optional<double> M3U8ValueReader::number(const QString& key, bool required)
{
    const QVariant* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (v->typeId() != QMetaType::Double) {
        fail(M3U8DecodingError::Kind::typeMismatch, key,
             QStringLiteral("Expected to decode a number but found %1 instead.").arg(typeName(*v)));
        return std::nullopt;
    }
    return v->toDouble();
}

// Numbers are held as doubles, so whole values are checked for here: 9.0 gives 9, while 9.5 fails
// as corrupted data.
std::optional<qint64> M3U8ValueReader::integer(const QString& key, bool required)
{
    const std::optional<double> d = number(key, required);
    if (!d)
        return std::nullopt;
    // 2^63 itself is out of range; every double below it is exact when whole.
    if (!std::isfinite(*d) || std::trunc(*d) != *d || *d < -9223372036854775808.0
        || *d >= 9223372036854775808.0) {
        fail(M3U8DecodingError::Kind::dataCorrupted, key,
             QStringLiteral("Parsed JSON number <%1> does not fit in Int64.")
                 .arg(QString::number(*d, 'g', 17)));
        return std::nullopt;
    }
    return static_cast<qint64>(*d);
}

std::optional<bool> M3U8ValueReader::boolean(const QString& key, bool required)
{
    const QVariant* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (v->typeId() != QMetaType::Bool) {
        fail(M3U8DecodingError::Kind::typeMismatch, key,
             QStringLiteral("Expected to decode a boolean but found %1 instead.").arg(typeName(*v)));
        return std::nullopt;
    }
    return v->toBool();
}

QByteArray M3U8ValueReader::hexBytes(QStringView text)
{
    auto nibble = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    };
    // Every non-overlapping pair of hex digits, left to right; anything else (a "0x" prefix
    // included) is skipped, and an odd last digit is dropped.
    QByteArray out;
    out.reserve(text.size() / 2);
    // With "0x0A1", the pair "0x" fails and the index moves by one, "x0" fails likewise, "0A"
    // gives the byte 10, and the final "1" has no partner.
    qsizetype i = 0;
    while (i + 1 < text.size()) {
        const int hi = nibble(text[i]);
        const int lo = hi < 0 ? -1 : nibble(text[i + 1]);
        if (hi >= 0 && lo >= 0) {
            out.append(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

std::optional<QByteArray> M3U8ValueReader::bytes(const QString& key, bool required)
{
    const std::optional<QString> text = string(key, required);
    if (!text)
        return std::nullopt;
    if (m_context->settings.data == DataDecodingStrategy::hex)
        return hexBytes(*text);
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The length test also refuses text whose padding was left out, such as "QQ" for "QQ==".
    if (!decoded || text->size() % 4 != 0) {
        fail(M3U8DecodingError::Kind::dataCorrupted, key,
             QStringLiteral("Encountered Data is not valid Base64."));
        return std::nullopt;
    }
    return *decoded;
}

// Takes a date and time with a mandatory zone, either Z or a signed hh:mm offset; a fraction must
// have exactly three digits, read as milliseconds.
std::optional<QDateTime> M3U8ValueReader::parseDate(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]{3}))?"
                       "(?:(Z)|([+-])([0-9]{2}):([0-9]{2}))$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     m.captured(7).isEmpty() ? 0 : m.captured(7).toInt());
    // The pattern checks only the digits' layout, so 30 February or hour 25 gets this far and is
    // turned away here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    // Without a Z the offset groups are filled: "+09:00" gives 32400 seconds and "-05:30" gives
    // -19800. With a Z the offset stays 0.
    if (m.captured(8).isEmpty()) {
        offset = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
        if (m.captured(9) == QLatin1String("-"))
            offset = -offset;
    }
    return QDateTime(date, time, QTimeZone(offset));
}

std::optional<QDateTime> M3U8ValueReader::date(const QString& key, bool required)
{
    const std::optional<QString> text = string(key, required);
    if (!text)
        return std::nullopt;
    std::optional<QDateTime> parsed = parseDate(*text);
    if (!parsed)
        fail(M3U8DecodingError::Kind::dataCorrupted, key, QStringLiteral("Invalid date: ") + *text);
    return parsed;
}

std::optional<M3U8ValueReader> M3U8ValueReader::object(const QString& key, bool required)
{
    const QVariant* v = find(key, required);
    if (!v)
        return std::nullopt;
    // The key goes into the child's path before the type check, so a mismatch is reported at the
    // child's place and not at the parent's.
    M3U8ValueReader child(v, m_context, m_error, m_path + QStringList{key});
    if (!child.isObject())
        return std::nullopt;
    return child;
}

// Hands out the raw elements for callers that need no reader for each; their types are not checked
// here.
std::optional<QVariantList> M3U8ValueReader::listValues(const QString& key, bool required)
{
    const QVariant* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (v->typeId() != QMetaType::QVariantList) {
        fail(M3U8DecodingError::Kind::typeMismatch, key,
             QStringLiteral("Expected to decode an array but found %1 instead.").arg(typeName(*v)));
        return std::nullopt;
    }
    return *static_cast<const QVariantList*>(v->constData());
}

std::optional<QList<M3U8ValueReader>> M3U8ValueReader::list(const QString& key, bool required)
{
    const QVariant* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (v->typeId() != QMetaType::QVariantList) {
        fail(M3U8DecodingError::Kind::typeMismatch, key,
             QStringLiteral("Expected to decode an array but found %1 instead.").arg(typeName(*v)));
        return std::nullopt;
    }
    // Bound by reference because the readers below keep the addresses of these elements after the
    // call returns.
    const auto& items = *static_cast<const QVariantList*>(v->constData());
    QList<M3U8ValueReader> out;
    out.reserve(items.size());
    const QStringList base = m_path + QStringList{key};
    // The position joins the path, so an error in the fourth element ends in the key, then "3",
    // then the field. An element that is no dictionary is noticed only when something is looked up
    // in it.
    for (qsizetype i = 0; i < items.size(); ++i)
        out.append(M3U8ValueReader(&items[i], m_context, m_error, base + QStringList{QString::number(i)}));
    return out;
}
