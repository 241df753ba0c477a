/*
 * Ties each model size to its stored text, its label and its place in lists. The raw text is what
 * the settings store, so changing one makes an existing preference unrecognised and the size falls
 * back to base.
 */
#include "jobcontracts/WhisperModelSize.h"

QString rawValue(WhisperModelSize size)
{
    switch (size) {
    case WhisperModelSize::base: return QStringLiteral("base");
    case WhisperModelSize::small: return QStringLiteral("small");
    case WhisperModelSize::medium: return QStringLiteral("medium");
    case WhisperModelSize::largeV3: return QStringLiteral("large-v3");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString displayName(WhisperModelSize size)
{
    switch (size) {
    case WhisperModelSize::base: return QStringLiteral("Base");
    case WhisperModelSize::small: return QStringLiteral("Small");
    case WhisperModelSize::medium: return QStringLiteral("Medium");
    case WhisperModelSize::largeV3: return QStringLiteral("Large V3");
    }
    return {};
}

template <>
QList<WhisperModelSize> allCases<WhisperModelSize>()
{
    // The compiler does not check this list, so a new size must be added here by hand.
    return {WhisperModelSize::base, WhisperModelSize::small, WhisperModelSize::medium, WhisperModelSize::largeV3};
}

template <>
std::optional<WhisperModelSize> fromRawValue<WhisperModelSize>(const QString& text)
{
    return matchRawValue<WhisperModelSize>(text);
}
