#pragma once

#include "jobcontracts/RawValue.h"

#include <QString>

// The on-device model sizes, in the order every list of sizes uses.
enum class WhisperModelSize { base, small, medium, largeV3 };

// "base", "small", "medium", "large-v3".
QString rawValue(WhisperModelSize size);
// "Base", "Small", "Medium", "Large V3" in every interface language.
QString displayName(WhisperModelSize size);

template <>
std::optional<WhisperModelSize> fromRawValue<WhisperModelSize>(const QString& text);
template <>
QList<WhisperModelSize> allCases<WhisperModelSize>();
