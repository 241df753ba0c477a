#pragma once

#include "hls/M3U8DecodingError.h"
#include "hls/VendorM3U8Decoder.h"

#include <QString>

#include <variant>

// Why M3U8Parser::parse gave no playlist: the decoder's own error (not UTF-8, not a playlist)
// or a typed record that could not be read from the decoded dictionary. Passed on unchanged.
struct M3U8ParseError {
    std::variant<VendorM3U8Decoder::Error, M3U8DecodingError> reason;

    QString localizedDescription() const;
    bool operator==(const M3U8ParseError&) const = default;
};
