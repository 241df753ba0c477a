#pragma once

#include "hls/M3U8ValueReader.h"

#include <QByteArray>
#include <QHash>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// Turns M3U8 text into a nested dictionary of generic tag values, and from there into typed
// records through M3U8ValueReader. It knows nothing of master or media playlists beyond grouping
// lines into stream entries, segment entries, comments and the remaining tags.
//
// Dictionary values are QString, double, bool, QStringList (CODECS), QVariantMap and QVariantList.
// One instance per decode; configure it before decoding, from any one thread. The per-line work
// runs on the global thread pool and on the calling thread; the call returns when all is done.
class VendorM3U8Decoder {
public:
    enum class Error { notPlaylist, badData };
    // "Not Extended M3U Playlist file." / "Bad data."
    static QString rawValue(Error error);
    // The generic text for an error of this type; the raw value is not a user text.
    static QString localizedDescription(Error error);

    struct ParseAction {
        enum class Kind { apply, parse };
        Kind kind = Kind::parse;
        QVariant value; // for apply: the tag's value, used unchanged
        static ParseAction apply(QVariant v) { return {Kind::apply, std::move(v)}; }
        static ParseAction parse() { return {}; }
    };
    // Called from several threads at once; its answer must depend only on its arguments.
    using ParseHandler = std::function<ParseAction(const QString& name, const QString& value)>;

    using KeyDecodingStrategy = M3U8ValueReader::KeyDecodingStrategy;
    using DataDecodingStrategy = M3U8ValueReader::DataDecodingStrategy;

    KeyDecodingStrategy keyStrategy;
    DataDecodingStrategy dataStrategy = DataDecodingStrategy::hex;
    ParseHandler parseHandlerStorage;

    // UTF-8 bytes to text; std::nullopt when they are not valid UTF-8 (the badData case).
    static std::optional<QString> decodeText(const QByteArray& data);

    // The dictionary form of the text, or notPlaylist when the first kept line is not "#EXTM3U".
    std::optional<QVariantMap> decodeToDictionary(const QString& text, Error* error = nullptr) const;

    // A reader over a dictionary with this decoder's key, data and date settings.
    M3U8ValueReader makeReader(QVariant root, std::optional<M3U8DecodingError>* error) const;

    // Lines split at every line end, blanks trimmed; empty raw lines are skipped and reading
    // stops after "#EXT-X-ENDLIST".
    static QStringList enumerateLines(const QString& text);

    // The line of the text (1-based, every line end counted) that holds `tag` for the segment at
    // `segment` of the dictionary form's segment list (its last such line); 0 when there is none.
    static qsizetype segmentTagLine(const QString& text, qsizetype segment, QStringView tag);

    // Generic value of one tag (exposed so the value rules can be checked on their own).
    static QVariant parseTagValue(const QString& name, const QString& value);
    // The generic reading of one attribute or tag value text: hex-prefixed text, number,
    // YES/NO words, else text.
    static QVariant plainValue(const QString& text);
    // Strict standard Base64 (padded, whole alphabet, length a multiple of four).
    static bool isStrictBase64(QStringView text);

    // The seven tags that belong to the next URI line (EXTINF, EXT-X-KEY, ...).
    static bool isSegmentTag(QLatin1StringView name);
    static bool isSegmentTag(QStringView name);

    // The grouping rule for tags outside streams and segments: a tag seen once keeps its value, a
    // repeated tag becomes the list of its values in order, a list tag is a list from its first value.
    class TopLevelTags {
    public:
        void add(const QString& name, QVariant value);
        // Puts every tag into `result`; the collector is empty afterwards.
        void moveInto(QVariantMap& result);

    private:
        QVariantMap m_values;
        QHash<QString, QVariantList> m_repeated; // tags whose value became a list here
    };
};
