#pragma once

#include <QFont>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

// The weight of the subtitle font; each stands for the font weight of the same name.
enum class SubtitleFontWeight { regular, medium, semibold, bold, heavy };

namespace SubtitleFontWeights {

inline constexpr std::array<SubtitleFontWeight, 5> allCases{
    SubtitleFontWeight::regular, SubtitleFontWeight::medium, SubtitleFontWeight::semibold,
    SubtitleFontWeight::bold, SubtitleFontWeight::heavy};

// "regular", "medium", "semibold", "bold", "heavy": the JSON form.
QString rawValue(SubtitleFontWeight weight);
// Reads a stored weight: the Korean labels written by earlier versions first, then the exact raw
// values; any other string is medium. Nothing when the value is not a string.
std::optional<SubtitleFontWeight> fromJson(const QJsonValue& value);
// The label in the current interface language.
QString displayName(SubtitleFontWeight weight);
QFont::Weight fontWeight(SubtitleFontWeight weight);

}  // namespace SubtitleFontWeights
