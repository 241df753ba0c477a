/*
 * Maps the subtitle font weight to its stored text, its label and Qt's font weight, and reads
 * stored text back. Reading tries a table of Korean labels and then compares with rawValue over
 * allCases, so the spellings it accepts there are the ones that are written.
 */
#include "SubtitleFontWeight.h"

#include "core/LocalizationManager.h"

namespace SubtitleFontWeights {

QString rawValue(SubtitleFontWeight weight)
{
    switch (weight) {
    case SubtitleFontWeight::regular: return QStringLiteral("regular");
    case SubtitleFontWeight::medium: return QStringLiteral("medium");
    case SubtitleFontWeight::semibold: return QStringLiteral("semibold");
    case SubtitleFontWeight::bold: return QStringLiteral("bold");
    case SubtitleFontWeight::heavy: return QStringLiteral("heavy");
    }
    // Reached only by a value outside the five enumerators; medium is also what fromJson falls
    // back to.
    return QStringLiteral("medium");
}

std::optional<SubtitleFontWeight> fromJson(const QJsonValue& value)
{
    // An empty result makes SubtitleStylePreset::fromJson reject the preset, whereas an unknown
    // string becomes medium and the preset survives.
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // These labels match stored data, so they must stay as they are even if the wording in
    // displayName changes.
    static const std::pair<QString, SubtitleFontWeight> korean[] = {
        {QStringLiteral("보통"), SubtitleFontWeight::regular},
        {QStringLiteral("중간"), SubtitleFontWeight::medium},
        {QStringLiteral("세미볼드"), SubtitleFontWeight::semibold},
        {QStringLiteral("볼드"), SubtitleFontWeight::bold},
        {QStringLiteral("헤비"), SubtitleFontWeight::heavy},
    };
    for (const auto& [label, weight] : korean)
        if (text == label)
            return weight;
    // The comparison is exact: "Bold" with a capital matches nothing here and ends as medium.
    for (SubtitleFontWeight weight : allCases)
        if (text == rawValue(weight))
            return weight;
    return SubtitleFontWeight::medium;
}

QString displayName(SubtitleFontWeight weight)
{
    switch (weight) {
    case SubtitleFontWeight::regular: return tr3("Regular", "보통", "標準");
    case SubtitleFontWeight::medium: return tr3("Medium", "중간", "ミディアム");
    case SubtitleFontWeight::semibold: return tr3("Semibold", "세미볼드", "セミボールド");
    case SubtitleFontWeight::bold: return tr3("Bold", "볼드", "ボールド");
    case SubtitleFontWeight::heavy: return tr3("Heavy", "헤비", "ヘビー");
    }
    return {};
}

QFont::Weight fontWeight(SubtitleFontWeight weight)
{
    switch (weight) {
    case SubtitleFontWeight::regular: return QFont::Normal;
    case SubtitleFontWeight::medium: return QFont::Medium;
    case SubtitleFontWeight::semibold: return QFont::DemiBold;
    case SubtitleFontWeight::bold: return QFont::Bold;
    // ExtraBold is one step below Qt's heaviest named weight, Black.
    case SubtitleFontWeight::heavy: return QFont::ExtraBold;
    }
    return QFont::Medium;
}

}  // namespace SubtitleFontWeights
