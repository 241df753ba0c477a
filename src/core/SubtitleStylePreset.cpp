/*
 * Defines the built-in subtitle looks and converts presets to and from JSON. Built-in presets
 * start as compact table rows that make expands, and their stored name is also the key to their
 * translated label. Encoding and decoding walk the same lists of key and member pointer, so number
 * and colour fields cannot differ between the two directions. Either direction gives an empty
 * optional as soon as one field or element is unusable, so a caller never receives a partial
 * preset or list.
 */
#include "SubtitleStylePreset.h"

#include "core/LocalizationManager.h"
#include "core/MediaItem.h"

#include <cmath>

namespace {

// The ids are constants rather than generated, so an id saved in one run names the same preset in
// the next. Exactly two hex digits are needed to fill the last group of twelve: "07" gives ten
// zeros followed by 07.
QUuid fixedId(const char* lastTwoDigits)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-0000000000") + QLatin1String(lastTwoDigits));
}

// One built-in preset in a form that fits a table. Rows are initialised by position, so the member
// order here must match every row; many neighbours are doubles, and two swapped values would still
// compile.
struct Row {
    const char* id;
    const char* name;
    double fontSize;
    SubtitleFontWeight weight;
    CodableColor text, stroke;
    double strokeWidth;
    CodableColor background;
    double backgroundOpacity, cornerRadius;
    CodableColor shadow;
    double shadowRadius, shadowX, shadowY, hPad, vPad, position;
};

SubtitleStylePreset make(const Row& r)
{
    SubtitleStylePreset p;
    p.id = fixedId(r.id);
    p.name = QString::fromUtf8(r.name);
    p.fontSize = r.fontSize;
    p.fontWeight = r.weight;
    p.textColor = r.text;
    p.strokeColor = r.stroke;
    p.strokeWidth = r.strokeWidth;
    p.backgroundColor = r.background;
    p.backgroundOpacity = r.backgroundOpacity;
    p.backgroundCornerRadius = r.cornerRadius;
    p.shadowColor = r.shadow;
    p.shadowRadius = r.shadowRadius;
    p.shadowOffsetX = r.shadowX;
    p.shadowOffsetY = r.shadowY;
    p.horizontalPadding = r.hPad;
    p.verticalPadding = r.vPad;
    p.verticalPositionPercent = r.position;
    // Makes displayName translate the name. The secondary default gets the flag too, although
    // builtInPresets does not contain it.
    p.isBuiltIn = true;
    return p;
}

using W = SubtitleFontWeight;
// Where a row uses clear for the background or the shadow, the opacity or radius right after it is
// 0 as well.
constexpr CodableColor white{1, 1, 1, 1}, black{0, 0, 0, 1}, clear{0, 0, 0, 0};

// Read by position: size 17, no stroke, background opacity 0.5 with corner radius 6, shadow radius
// 2 with offsets 0 and 1, padding 12 by 6. Position 0.15 puts it near the top, while the built-in
// rows sit at 0.88 or 0.9, so the two default styles are far apart.
const Row secondaryRow{"10", "Secondary Default", 17, W::regular, white, black, 0, black, 0.5, 6,
                       {0, 0, 0, 0.6}, 2, 0, 1, 12, 6, 0.15};

// Display names of the built-in presets, by stored name.
struct Name { const char* stored; const char* en; const char* ko; const char* ja; };
// The stored name must equal the name in the preset's row exactly; without a match displayName
// shows the stored name untranslated. A new built-in preset therefore needs an entry here too.
const Name builtInNames[] = {
    {"Default", "Default", "기본", "デフォルト"},
    {"Netflix", "Netflix", "넷플릭스", "Netflix"},
    {"Cinema", "Cinema", "시네마", "シネマ"},
    {"Minimal", "Minimal", "미니멀", "ミニマル"},
    {"Bold", "Bold", "볼드", "ボールド"},
    {"Outline", "Outline", "아웃라인", "アウトライン"},
    {"Dark", "Dark", "다크", "ダーク"},
    {"Secondary Default", "Secondary Default", "보조 기본", "サブデフォルト"},
};

}  // namespace

const QList<SubtitleStylePreset>& SubtitleStylePreset::builtInPresets()
{
    // The lambda runs on the first call only, and C++ guards that initialisation against
    // concurrent callers. The returned reference stays valid until static objects are destroyed at
    // exit.
    static const QList<SubtitleStylePreset> presets = [] {
        // Row "02", for example, reads: size 22, stroke width 1.2, background opacity 0.7, corner
        // radius 4, shadow radius 3 with offsets 0 and 2, padding 14 by 6, position 0.9. "Default"
        // must stay first, because SubtitleSettings takes the first entry as its fallback.
        const Row rows[] = {
            {"01", "Default", 20, W::medium, white, black, 0, black, 0.6, 8, {0, 0, 0, 0.8}, 2, 1, 1, 16, 8, 0.88},
            {"02", "Netflix", 22, W::semibold, white, black, 1.2, black, 0.7, 4, {0, 0, 0, 0.9}, 3, 0, 2, 14, 6, 0.9},
            {"03", "Cinema", 24, W::bold, {1, 1, 0, 1}, black, 2, clear, 0, 0, {0, 0, 0, 1}, 4, 1, 2, 12, 6, 0.9},
            {"04", "Minimal", 18, W::regular, white, black, 0, clear, 0, 0, {0, 0, 0, 0.6}, 3, 0, 1, 8, 4, 0.88},
            {"05", "Bold", 26, W::bold, white, black, 0, black, 0.8, 6, clear, 0, 0, 0, 20, 10, 0.88},
            {"06", "Outline", 22, W::semibold, white, black, 2, clear, 0, 0, clear, 0, 0, 0, 12, 6, 0.88},
            {"07", "Dark", 20, W::medium, {0.82, 0.82, 0.82, 1}, black, 0, {0.3, 0.3, 0.3, 1}, 0.7, 10, clear, 0, 0, 0, 16, 8, 0.88},
        };
        QList<SubtitleStylePreset> list;
        for (const Row& row : rows)
            list.append(make(row));
        return list;
    }();
    return presets;
}

SubtitleStylePreset SubtitleStylePreset::secondaryDefault() { return make(secondaryRow); }

QString SubtitleStylePreset::displayName() const
{
    // Without this test a user's preset that happens to be called "Bold" would be shown
    // translated.
    if (!isBuiltIn)
        return name;
    for (const Name& n : builtInNames)
        if (name == QString::fromUtf8(n.stored))
            return tr3(QString::fromUtf8(n.en), QString::fromUtf8(n.ko), QString::fromUtf8(n.ja));
    return name;
}

// The fields are listed by hand, so a new appearance field must be added here; the defaulted
// operator== picks it up by itself.
bool SubtitleStylePreset::hasSameAppearance(const SubtitleStylePreset& o) const
{
    return fontSize == o.fontSize && fontWeight == o.fontWeight && textColor == o.textColor &&
           strokeColor == o.strokeColor && strokeWidth == o.strokeWidth && backgroundColor == o.backgroundColor &&
           backgroundOpacity == o.backgroundOpacity && backgroundCornerRadius == o.backgroundCornerRadius &&
           shadowColor == o.shadowColor && shadowRadius == o.shadowRadius && shadowOffsetX == o.shadowOffsetX &&
           shadowOffsetY == o.shadowOffsetY && horizontalPadding == o.horizontalPadding &&
           verticalPadding == o.verticalPadding && verticalPositionPercent == o.verticalPositionPercent;
}

namespace {
// The number fields with their JSON keys, shared by encoding and decoding.
template <typename Preset>
auto numberFields(Preset& p)
{
    // The pointer type follows the constness of p: const double* when toJson reads, double* when
    // fromJson writes. The size must match the entries, since a missing one would leave a null
    // pointer that the loops dereference. The pointers lead into p, which must outlive the array.
    return std::array<std::pair<const char*, decltype(&p.fontSize)>, 10>{{
        {"fontSize", &p.fontSize},
        {"strokeWidth", &p.strokeWidth},
        {"backgroundOpacity", &p.backgroundOpacity},
        {"backgroundCornerRadius", &p.backgroundCornerRadius},
        {"shadowRadius", &p.shadowRadius},
        {"shadowOffsetX", &p.shadowOffsetX},
        {"shadowOffsetY", &p.shadowOffsetY},
        {"horizontalPadding", &p.horizontalPadding},
        {"verticalPadding", &p.verticalPadding},
        {"verticalPositionPercent", &p.verticalPositionPercent},
    }};
}
// Same scheme as numberFields, kept apart because colours go through CodableColor's own
// conversion.
template <typename Preset>
auto colorFields(Preset& p)
{
    return std::array<std::pair<const char*, decltype(&p.textColor)>, 4>{{
        {"textColor", &p.textColor},
        {"strokeColor", &p.strokeColor},
        {"backgroundColor", &p.backgroundColor},
        {"shadowColor", &p.shadowColor},
    }};
}
}  // namespace

std::optional<QJsonObject> SubtitleStylePreset::toJson() const
{
    // The four fields that are neither plain numbers nor colours are written by name; the loops
    // add the other fourteen.
    QJsonObject object{{"id", JsonForm::uuidToJson(id)},
                       {"name", name},
                       {"fontWeight", SubtitleFontWeights::rawValue(fontWeight)},
                       {"isBuiltIn", isBuiltIn}};
    for (const auto& [key, field] : numberFields(*this)) {
        // JSON has no form for NaN or infinity, so such a value could not be read back as a
        // number.
        if (!std::isfinite(*field))
            return std::nullopt;
        object.insert(QLatin1String(key), *field);
    }
    for (const auto& [key, field] : colorFields(*this)) {
        const auto color = field->toJson();
        if (!color)
            return std::nullopt;
        object.insert(QLatin1String(key), *color);
    }
    return object;
}

std::optional<SubtitleStylePreset> SubtitleStylePreset::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    SubtitleStylePreset p;
    const auto id = JsonForm::uuidFromJson(object.value(QStringLiteral("id")));
    const QJsonValue name = object.value(QStringLiteral("name"));
    // Empty only when the value is no string; unknown text arrives as medium.
    const auto weight = SubtitleFontWeights::fromJson(object.value(QStringLiteral("fontWeight")));
    const QJsonValue builtIn = object.value(QStringLiteral("isBuiltIn"));
    if (!id || !name.isString() || !weight || !builtIn.isBool())
        return std::nullopt;
    p.id = *id;
    p.name = name.toString();
    p.fontWeight = *weight;
    p.isBuiltIn = builtIn.toBool();
    // Writing through field fills p directly. A failure midway leaves p half filled, but it is
    // local and is discarded.
    for (const auto& [key, field] : numberFields(p)) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (!v.isDouble())
            return std::nullopt;
        *field = v.toDouble();
    }
    for (const auto& [key, field] : colorFields(p)) {
        const auto color = CodableColor::fromJson(object.value(QLatin1String(key)));
        if (!color)
            return std::nullopt;
        *field = *color;
    }
    return p;
}

std::optional<QJsonArray> SubtitleStylePreset::listToJson(const QList<SubtitleStylePreset>& presets)
{
    QJsonArray array;
    for (const auto& preset : presets) {
        auto object = preset.toJson();
        if (!object)
            return std::nullopt;
        array.append(*object);
    }
    return array;
}

std::optional<QList<SubtitleStylePreset>> SubtitleStylePreset::listFromJson(const QJsonArray& array)
{
    QList<SubtitleStylePreset> presets;
    presets.reserve(array.size());
    for (const auto& value : array) {
        // fromJson takes any JSON value and rejects non-objects itself, so no separate check is
        // needed here.
        auto preset = fromJson(value);
        if (!preset)
            return std::nullopt;
        presets.append(*preset);
    }
    return presets;
}
