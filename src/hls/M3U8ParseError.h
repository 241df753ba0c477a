#pragma once

#include "hls/M3U8DecodingError.h"
#include "hls/VendorM3U8Decoder.h"

#include <QString>

#include <variant>

// Why M3U8Parser::parse gave no playlist: the decoder's own error (not UTF-8, not a playlist),
// a typed record that could not be read from the decoded dictionary (both passed on unchanged),
// or a line that breaks a rule of the HLS format which makes the whole playlist invalid.
struct M3U8ParseError {
    struct InvalidLine {
        enum class Rule {
            // EXT-X-BYTERANGE without an offset where the segment before it is not a range of
            // the same URI (RFC 8216, 4.3.2.2): where the range starts is unknown.
            byteRangeWithoutPreviousRange,
        };
        Rule rule = Rule::byteRangeWithoutPreviousRange;
        qsizetype line = 0;  // 1-based, as an editor counts; 0 when unknown
        bool operator==(const InvalidLine&) const = default;
    };

    std::variant<VendorM3U8Decoder::Error, M3U8DecodingError, InvalidLine> reason;

    QString localizedDescription() const;
    bool operator==(const M3U8ParseError&) const = default;
};
