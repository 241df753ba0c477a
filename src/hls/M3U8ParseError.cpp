#include "hls/M3U8ParseError.h"

QString M3U8ParseError::localizedDescription() const
{
    if (const auto* decoder = std::get_if<VendorM3U8Decoder::Error>(&reason))
        return VendorM3U8Decoder::localizedDescription(*decoder);
    return std::get<M3U8DecodingError>(reason).localizedDescription();
}
