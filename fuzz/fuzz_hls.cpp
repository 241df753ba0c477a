// Feeds arbitrary bytes to the playlist decoder and parser. Both must return a value or an
// error for every input, and never crash, hang or touch memory they do not own.
#include "hls/M3U8Parser.h"
#include "hls/VendorM3U8Decoder.h"

#include <QByteArray>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

namespace {

// Plain media playlists are built straight from their lines: whatever the input, that must give
// exactly what the dictionary form gives (identifiers aside, which are new on every parse).
void checkSameAsDictionary(const QByteArray& bytes, const QUrl& base, const std::optional<M3U8Playlist>& direct,
                           const M3U8ParseError& directError)
{
    // The second parse fills its own error, so the outcomes of both paths can be compared below. A
    // mismatch calls std::abort, which libFuzzer reports as a crash and saves together with the
    // input that caused it.
    M3U8ParseError error;
    const std::optional<M3U8Playlist> other = M3U8Parser::parseThroughDictionary(bytes, base, &error);
    if (direct.has_value() != other.has_value())
        std::abort();
    // Both parses failed if this is reached without a value, and they must then fail with equal
    // errors. The return also keeps the code below from dereferencing an empty optional.
    if (!direct) {
        if (!(directError == error))
            std::abort();
        return;
    }
    // Equal indexes mean the same kind of playlist, so the std::get on the other result below
    // cannot throw. For master playlists the comparison ends here; their contents are not
    // compared.
    if (direct->index() != other->index())
        std::abort();
    if (const auto* a = std::get_if<MediaPlaylist>(&*direct)) {
        const auto& b = std::get<MediaPlaylist>(*other);
        // Durations are compared without a tolerance, so both paths have to arrive at the very
        // same double. The segment counts must match before the loop, which indexes both lists
        // with one counter.
        if (a->targetDuration != b.targetDuration || a->isEncrypted != b.isEncrypted || !(a->encryption == b.encryption)
            || a->totalDuration != b.totalDuration || a->segments.size() != b.segments.size())
            std::abort();
        for (qsizetype i = 0; i < a->segments.size(); ++i) {
            const MediaSegment& x = a->segments[i];
            const MediaSegment& y = b.segments[i];
            if (x.index != y.index || x.sequenceNumber != y.sequenceNumber || x.url != y.url
                || x.url.toString(QUrl::FullyEncoded) != y.url.toString(QUrl::FullyEncoded) || x.duration != y.duration
                || x.title != y.title || !(x.encryption == y.encryption))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Wraps the fuzzer's buffer without copying it, so these bytes are valid only during this call
    // and need not end in a zero byte.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                     static_cast<qsizetype>(size));
    static const QUrl base(QStringLiteral("https://cdn.example.test/live/stream/index.m3u8?token=1"));

    M3U8ParseError error;
    const std::optional<M3U8Playlist> playlist = M3U8Parser::parse(bytes, base, &error);
    checkSameAsDictionary(bytes, base, playlist, error);
    if (playlist) {
        // The invariants every consumer relies on.
        if (const auto* media = std::get_if<MediaPlaylist>(&*playlist)) {
            // Summed in list order from 0, because the total is compared exactly and
            // floating-point addition depends on the order: (0.1 + 0.2) + 0.3 gives
            // 0.6000000000000001, while 0.1 + (0.2 + 0.3) gives 0.6.
            double total = 0;
            for (qsizetype i = 0; i < media->segments.size(); ++i) {
                if (media->segments[i].index != i)
                    std::abort();
                total += media->segments[i].duration;
                if (media->segments[i].encryption)
                    (void)media->segments[i].encryption->summary();
            }
            if (total != media->totalDuration || media->isEncrypted != media->encryption.has_value())
                std::abort();
        } else {
            const auto& master = std::get<MasterPlaylist>(*playlist);
            // Bandwidths may not rise along the list, but equal neighbours are fine: 5000, 3000,
            // 3000 passes, while 3000, 5000 aborts at i = 1. Starting at 1 leaves empty and
            // single-entry lists without a pair to check.
            for (qsizetype i = 1; i < master.variants.size(); ++i) {
                if (master.variants[i - 1].bandwidth < master.variants[i].bandwidth)
                    std::abort();
            }
        }
    }

    // The decoder on its own, with the other key and data settings and a parse handler.
    if (const std::optional<QString> text = VendorM3U8Decoder::decodeText(bytes)) {
        VendorM3U8Decoder decoder;
        decoder.keyStrategy.kind = VendorM3U8Decoder::KeyDecodingStrategy::Kind::camelCase;
        decoder.dataStrategy = VendorM3U8Decoder::DataDecodingStrategy::base64;
        // The choice depends on the length of the name alone, so an input behaves the same when it
        // is replayed. A name of length 0, 7 or 14 gets a list holding the name as its value; one
        // of length 8 goes through normal parsing.
        decoder.parseHandlerStorage = [](const QString& name, const QString&) {
            return name.size() % 7 == 0 ? VendorM3U8Decoder::ParseAction::apply(QVariantList{name})
                                        : VendorM3U8Decoder::ParseAction::parse();
        };
        if (const std::optional<QVariantMap> dict = decoder.decodeToDictionary(*text)) {
            // The values read from here on are discarded and readError is not examined. This part
            // only exercises the conversions, so a wrong value goes unnoticed while a crash or a
            // hang does not.
            std::optional<M3U8DecodingError> readError;
            M3U8ValueReader reader = decoder.makeReader(QVariant(*dict), &readError);
            if (auto segments = reader.list(QStringLiteral("segments"), false)) {
                for (M3U8ValueReader& s : *segments) {
                    if (auto key = s.object(QStringLiteral("extXKey"), false))
                        (void)key->bytes(QStringLiteral("iv"), false);
                    (void)s.date(QStringLiteral("extXProgramDateTime"), false);
                }
            }
        }
    }
    return 0;
}
