#pragma once

#include <QColor>
#include <QJsonObject>

#include <optional>

// A colour of a subtitle style: sRGB components and opacity, each nominally 0 to 1. Values are
// kept exactly as given; nothing clamps them.
struct CodableColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    bool operator==(const CodableColor& other) const = default;

    // The colour's sRGB components (other colour models are converted); an invalid colour,
    // which has no sRGB form, gives opaque white.
    static CodableColor fromColor(const QColor& color);
    // An sRGB colour with `alpha` as its opacity (extended range when a component is outside 0 to 1).
    QColor toColor() const;

    // {"red", "green", "blue", "alpha"}; nothing when a component is not finite (JSON has no
    // form for it).
    std::optional<QJsonObject> toJson() const;
    // All four keys are required and must be numbers.
    static std::optional<CodableColor> fromJson(const QJsonValue& value);
};

size_t qHash(const CodableColor& color, size_t seed = 0);
