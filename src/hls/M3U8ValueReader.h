#pragma once

#include "hls/M3U8DecodingError.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Reads typed fields out of a decoded playlist dictionary, the way a JSON decoder would read
// them from the dictionary's JSON text: object keys are converted by the key strategy before they
// are matched, numbers must be numbers, integers whole and within 64 bits, byte strings are read
// by the data strategy and dates by the two ISO 8601 forms.
//
// A read that fails records the first failure in the shared error slot and returns an empty
// value; callers check `failed()` once the record is read. A reader points into the dictionary it
// tree shares one error slot, which must outlive it. Not thread-safe; one reader tree per decode.
class M3U8ValueReader {
public:
    struct KeyDecodingStrategy {
        enum class Kind { custom, snakeCase, camelCase };
        Kind kind = Kind::snakeCase;
        std::function<QString(const QString&)> custom; // for Kind::custom; thread-safe
        QString convert(const QString& key) const;
    };
    enum class DataDecodingStrategy { hex, base64 };

    struct Settings {
        KeyDecodingStrategy keys;
        DataDecodingStrategy data = DataDecodingStrategy::hex;
    };

    // The root reader keeps its own (shared) copy of the dictionary; the readers it hands out
    // share that copy, so they stay valid however long they are kept.
    // `path` prefixes the coding path of every failure (for a reader over one element of a
    // larger dictionary).
    M3U8ValueReader(QVariant root, Settings settings, std::optional<M3U8DecodingError>* error,
                    QStringList path = {});

    bool failed() const { return m_error->has_value(); }
    const QVariant& value() const { return *m_value; }

    // Keyed access on an object. A missing key fails only the required forms.
    bool isObject();
    std::optional<QString> string(const QString& key, bool required);
    std::optional<double> number(const QString& key, bool required);
    std::optional<qint64> integer(const QString& key, bool required);
    std::optional<bool> boolean(const QString& key, bool required);
    std::optional<QByteArray> bytes(const QString& key, bool required);
    std::optional<QDateTime> date(const QString& key, bool required);
    std::optional<M3U8ValueReader> object(const QString& key, bool required);
    // The readers of a list's elements (each must then be read as what it should be).
    std::optional<QList<M3U8ValueReader>> list(const QString& key, bool required);
    // The list's elements themselves (shared, not copied), for readers that go through them
    // apart, on other threads.
    std::optional<QVariantList> listValues(const QString& key, bool required);

    // The two date forms: with milliseconds, then without; both with a zone.
    static std::optional<QDateTime> parseDate(const QString& text);
    static QByteArray hexBytes(QStringView text);

private:
    struct Context {
        Settings settings;
        QVariant root;
    };
    M3U8ValueReader(const QVariant* value, std::shared_ptr<const Context> context,
                    std::optional<M3U8DecodingError>* error, QStringList path);
    const QVariant* find(const QString& key, bool required);
    void fail(M3U8DecodingError::Kind kind, const QString& key, const QString& description);

    const QVariant* m_value;
    std::shared_ptr<const Context> m_context;
    std::optional<M3U8DecodingError>* m_error;
    QStringList m_path;
    // Converted keys of the object, made on first keyed access.
    std::optional<QList<std::pair<QString, const QVariant*>>> m_keys;
    // Index of m_keys for objects with many keys (a long attribute list), so reads stay linear.
    QHash<QString, const QVariant*> m_keyIndex;
};
