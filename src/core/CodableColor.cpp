/*
 * Converts a stored colour to and from QColor and JSON, and hashes it. QColor works in float here,
 * so a double component such as 0.1 comes back from a round trip slightly changed, whereas the
 * JSON path keeps doubles throughout.
 */
#include "CodableColor.h"

#include <QHashFunctions>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

CodableColor CodableColor::fromColor(const QColor& color)
{
    if (!color.isValid())
        return {1, 1, 1, 1};
    // An extended colour skips toRgb(), whose plain RGB form cannot hold components outside 0 to
    // 1.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    float r = 0, g = 0, b = 0, a = 0;
    rgb.getRgbF(&r, &g, &b, &a);
    return {r, g, b, a};
}

QColor CodableColor::toColor() const
{
    // Components outside 0 to 1 give an extended-range colour; opacity has no such range.
    return QColor::fromRgbF(float(red), float(green), float(blue), float(std::clamp(alpha, 0.0, 1.0)));
}

std::optional<QJsonObject> CodableColor::toJson() const
{
    if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue) || !std::isfinite(alpha))
        return std::nullopt;
    return QJsonObject{{"red", red}, {"green", green}, {"blue", blue}, {"alpha", alpha}};
}

std::optional<CodableColor> CodableColor::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    CodableColor color;
    const std::pair<const char*, double*> fields[] = {
        {"red", &color.red}, {"green", &color.green}, {"blue", &color.blue}, {"alpha", &color.alpha}};
    for (const auto& [key, target] : fields) {
        const QJsonValue v = object.value(QLatin1String(key));
        // A missing key yields an undefined value, which fails this test just as a string or null
        // does, so no partly filled colour is returned.
        if (!v.isDouble())
            return std::nullopt;
        *target = v.toDouble();
    }
    return color;
}

size_t qHash(const CodableColor& color, size_t seed)
{
    return qHashMulti(seed, color.red, color.green, color.blue, color.alpha);
}
