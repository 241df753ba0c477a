#pragma once

#include "core/CodableColor.h"
#include "core/SubtitleFontWeight.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A complete, named look of subtitle text. The player draws the first enabled track with the
// primary style and the second with the secondary style; each style is one of these values.
struct SubtitleStylePreset {
    QUuid id;
    QString name;  // built-in presets store their English name
    double fontSize = 20;
    SubtitleFontWeight fontWeight = SubtitleFontWeight::medium;
    CodableColor textColor;
    CodableColor strokeColor;
    double strokeWidth = 0;
    CodableColor backgroundColor;
    double backgroundOpacity = 0;
    double backgroundCornerRadius = 0;
    CodableColor shadowColor;
    double shadowRadius = 0;
    double shadowOffsetX = 0;
    double shadowOffsetY = 0;  // positive moves the shadow down
    double horizontalPadding = 0;
    double verticalPadding = 0;
    // Fraction of the video height from the top (0.88 is 88 % of the way down).
    double verticalPositionPercent = 0.88;
    bool isBuiltIn = false;

    // Every field, in declaration order.
    bool operator==(const SubtitleStylePreset& other) const = default;

    // The seven built-in presets, Default first (ids ...0001 to ...0007); made once.
    static const QList<SubtitleStylePreset>& builtInPresets();
    // The fallback of the secondary style (id ...0010); not one of the built-in list.
    static SubtitleStylePreset secondaryDefault();

    // A built-in preset's name in the current interface language; a user's preset shows its
    // name as stored.
    QString displayName() const;
    // Same look: every field but id, name and isBuiltIn (plain floating-point equality).
    bool hasSameAppearance(const SubtitleStylePreset& other) const;

    // All eighteen fields under their names; nothing when a number is not finite.
    std::optional<QJsonObject> toJson() const;
    // Every key is required and must have its type.
    static std::optional<SubtitleStylePreset> fromJson(const QJsonValue& value);
    static std::optional<QJsonArray> listToJson(const QList<SubtitleStylePreset>& presets);
    // Fails as a whole when one element fails.
    static std::optional<QList<SubtitleStylePreset>> listFromJson(const QJsonArray& array);
};
