/*
 * Builds errors as chains of causes and compares two chains link by link, by content rather than
 * by pointer.
 */
#include "platform/MediaError.h"

MediaError::MediaError(QString domain_, int code_, QString description_, std::optional<MediaError> underlying_)
    : domain(std::move(domain_))
    , code(code_)
    , description(std::move(description_))
{
    // Without a cause the pointer stays null, which marks the chain's end.
    if (underlying_)
        underlying = std::make_shared<const MediaError>(std::move(*underlying_));
}

bool MediaError::operator==(const MediaError& other) const
{
    if (domain != other.domain || code != other.code || description != other.description)
        return false;
    // Chains ending together are equal; past this check neither pointer is null.
    if (!underlying || !other.underlying)
        return !underlying && !other.underlying;
    return *underlying == *other.underlying;
}
