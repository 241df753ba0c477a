/*
 * Pins down the built-in subtitle styles and the rules for encoding, decoding, comparing and
 * naming a style. The built-in values are compared field by field with a table, and the other
 * tests take copies of those presets and change single fields. Encoding refuses numbers that are
 * not finite, and decoding refuses missing or mistyped fields, with one exception for unknown
 * weight words. Colour conversion to and from QColor is checked too, as are display names, which
 * depend on the language set in the shared LocalizationManager.
 */
#include "core/LocalizationManager.h"
#include "core/SubtitleStylePreset.h"
#include "support/TempPreferences.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// Expects exactly two digits: the prefix ends in ten zeros, and the last group of a UUID has
// twelve.
QUuid idEnding(const char* digits)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-0000000000") + QLatin1String(digits));
}

// Ids and looks are compared exactly, so a changed built-in value needs the same change in its
// row. Rows are filled by position and must follow the field order of Row. The stroke colour and
// the built-in flag have no column because they are the same for all eight.
TEST(SubtitleStylePresetTest, BuiltInPresetsHaveTheirFixedIdsNamesAndLooks)
{
    struct Row {
        const char* id; const char* name; double fontSize; SubtitleFontWeight weight;
        CodableColor text; double strokeWidth; CodableColor background; double opacity, radius;
        CodableColor shadow; double shadowRadius, shadowX, shadowY, hPad, vPad, position;
    };
    using W = SubtitleFontWeight;
    const CodableColor white{1, 1, 1, 1}, black{0, 0, 0, 1}, clear{0, 0, 0, 0};
    const Row rows[] = {
        {"01", "Default", 20, W::medium, white, 0, black, 0.6, 8, {0, 0, 0, 0.8}, 2, 1, 1, 16, 8, 0.88},
        {"02", "Netflix", 22, W::semibold, white, 1.2, black, 0.7, 4, {0, 0, 0, 0.9}, 3, 0, 2, 14, 6, 0.9},
        {"03", "Cinema", 24, W::bold, {1, 1, 0, 1}, 2, clear, 0, 0, black, 4, 1, 2, 12, 6, 0.9},
        {"04", "Minimal", 18, W::regular, white, 0, clear, 0, 0, {0, 0, 0, 0.6}, 3, 0, 1, 8, 4, 0.88},
        {"05", "Bold", 26, W::bold, white, 0, black, 0.8, 6, clear, 0, 0, 0, 20, 10, 0.88},
        {"06", "Outline", 22, W::semibold, white, 2, clear, 0, 0, clear, 0, 0, 0, 12, 6, 0.88},
        {"07", "Dark", 20, W::medium, {0.82, 0.82, 0.82, 1}, 0, {0.3, 0.3, 0.3, 1}, 0.7, 10, clear, 0, 0, 0, 16, 8, 0.88},
        {"10", "Secondary Default", 17, W::regular, white, 0, black, 0.5, 6, {0, 0, 0, 0.6}, 2, 0, 1, 12, 6, 0.15},
    };
    QList<SubtitleStylePreset> presets = SubtitleStylePreset::builtInPresets();
    // Stops on another size, since rows and presets are matched by index; the secondary default is
    // appended as the eighth.
    ASSERT_EQ(presets.size(), 7);
    presets.append(SubtitleStylePreset::secondaryDefault());
    for (int i = 0; i < 8; ++i) {
        const Row& r = rows[i];
        const SubtitleStylePreset& p = presets.at(i);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.id, idEnding(r.id));
        EXPECT_EQ(p.name, QString::fromUtf8(r.name));
        EXPECT_EQ(p.fontSize, r.fontSize);
        EXPECT_EQ(p.fontWeight, r.weight);
        EXPECT_EQ(p.textColor, r.text);
        EXPECT_EQ(p.strokeColor, black);
        EXPECT_EQ(p.strokeWidth, r.strokeWidth);
        EXPECT_EQ(p.backgroundColor, r.background);
        EXPECT_EQ(p.backgroundOpacity, r.opacity);
        EXPECT_EQ(p.backgroundCornerRadius, r.radius);
        EXPECT_EQ(p.shadowColor, r.shadow);
        EXPECT_EQ(p.shadowRadius, r.shadowRadius);
        EXPECT_EQ(p.shadowOffsetX, r.shadowX);
        EXPECT_EQ(p.shadowOffsetY, r.shadowY);
        EXPECT_EQ(p.horizontalPadding, r.hPad);
        EXPECT_EQ(p.verticalPadding, r.vPad);
        EXPECT_EQ(p.verticalPositionPercent, r.position);
        EXPECT_TRUE(p.isBuiltIn);
    }
    // The secondary default is available only through its own function and must not turn up in the
    // list of built-in presets.
    for (const auto& p : SubtitleStylePreset::builtInPresets())
        EXPECT_NE(p.id, idEnding("10"));
}

TEST(SubtitleStylePresetTest, JsonRoundTripUsesTheFieldNames)
{
    SubtitleStylePreset preset = SubtitleStylePreset::builtInPresets().at(2);
    preset.id = QUuid::createUuid();
    preset.isBuiltIn = false;
    const auto object = preset.toJson();
    ASSERT_TRUE(object);
    // One key for each of the 18 fields, so a field added to the JSON has to be counted here.
    EXPECT_EQ(object->size(), 18);
    EXPECT_EQ(object->value("id").toString(), preset.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(object->value("fontWeight").toString(), QStringLiteral("bold"));
    // Blue is 0 in this preset, so the default of -1 tells a missing key from a real zero.
    EXPECT_EQ(object->value("textColor").toObject().value("blue").toDouble(-1), 0.0);
    EXPECT_TRUE(object->value("isBuiltIn").isBool());
    EXPECT_EQ(SubtitleStylePreset::fromJson(*object), preset);

    preset.shadowRadius = NAN;
    EXPECT_FALSE(preset.toJson());
    // Back to a finite value, so that the infinite alpha alone causes the next failure. It sits
    // inside a nested colour and still stops the whole preset from being encoded.
    preset.shadowRadius = 1;
    preset.strokeColor.alpha = INFINITY;
    EXPECT_FALSE(preset.toJson());
}

// Korean weight words are accepted beside the English ones. An unknown word gives medium, and
// matching is case-sensitive, so "Bold" gives medium and not bold. A weight that is not a string
// fails the whole preset.
TEST(SubtitleStylePresetTest, DecodingIsStrictExceptForTheWeightWord)
{
    const QJsonObject valid = *SubtitleStylePreset::builtInPresets().first().toJson();
    struct Case { const char* weight; std::optional<SubtitleFontWeight> expected; };
    const Case weights[] = {
        {"볼드", SubtitleFontWeight::bold}, {"보통", SubtitleFontWeight::regular},
        {"헤비", SubtitleFontWeight::heavy}, {"semibold", SubtitleFontWeight::semibold},
        {"black", SubtitleFontWeight::medium}, {"Bold", SubtitleFontWeight::medium},
    };
    for (const auto& c : weights) {
        QJsonObject object = valid;
        object.insert("fontWeight", QString::fromUtf8(c.weight));
        const auto preset = SubtitleStylePreset::fromJson(object);
        ASSERT_TRUE(preset) << c.weight;
        EXPECT_EQ(preset->fontWeight, c.expected) << c.weight;
    }
    QJsonObject numericWeight = valid;
    numericWeight.insert("fontWeight", 700);
    EXPECT_FALSE(SubtitleStylePreset::fromJson(numericWeight));

    // Goes through the keys actually written, so a newly added field is also required when
    // reading.
    for (const QString& key : valid.keys()) {
        QJsonObject missing = valid;
        missing.remove(key);
        EXPECT_FALSE(SubtitleStylePreset::fromJson(missing)) << key.toStdString();
    }
    QJsonObject textNumber = valid;
    // Numbers given as text are not converted, neither here nor in the blue channel of the colour
    // below.
    textNumber.insert("fontSize", "20");
    EXPECT_FALSE(SubtitleStylePreset::fromJson(textNumber));
    QJsonObject badColor = valid;
    badColor.insert("textColor", QJsonObject{{"red", 1}, {"green", 1}, {"blue", "1"}, {"alpha", 1}});
    EXPECT_FALSE(SubtitleStylePreset::fromJson(badColor));

    // One bad preset fails the list, even next to a valid one.
    QJsonArray list{valid, numericWeight};
    EXPECT_FALSE(SubtitleStylePreset::listFromJson(list));
}

// Id, name and built-in flag do not count as appearance, while the vertical position does.
TEST(SubtitleStylePresetTest, SameAppearanceIgnoresIdentityOnly)
{
    const SubtitleStylePreset builtIn = SubtitleStylePreset::builtInPresets().at(1);
    SubtitleStylePreset copy = builtIn;
    copy.id = QUuid::createUuid();
    copy.name = "Mine";
    copy.isBuiltIn = false;
    EXPECT_TRUE(copy.hasSameAppearance(builtIn));
    EXPECT_NE(copy, builtIn);
    copy.verticalPositionPercent = 0.5;
    EXPECT_FALSE(copy.hasSameAppearance(builtIn));
    // NaN is unequal to itself, so such a preset does not even look the same as itself.
    SubtitleStylePreset nan = builtIn;
    nan.fontSize = NAN;
    EXPECT_FALSE(nan.hasSameAppearance(nan));
}

// An invalid QColor becomes opaque white. Hue 0 at full saturation and value is pure red, so the
// HSV colour must arrive as 1, 0, 0 with its alpha kept.
TEST(SubtitleStylePresetTest, ColoursFromPlatformColours)
{
    EXPECT_EQ(CodableColor::fromColor(QColor()), (CodableColor{1, 1, 1, 1}));
    const CodableColor fromHsv = CodableColor::fromColor(QColor::fromHsvF(0, 1, 1, 0.5f));
    EXPECT_NEAR(fromHsv.red, 1, 1e-4);
    EXPECT_NEAR(fromHsv.green, 0, 1e-4);
    EXPECT_NEAR(fromHsv.blue, 0, 1e-4);
    EXPECT_NEAR(fromHsv.alpha, 0.5, 1e-4);
    const QColor back = CodableColor{0, 0.5, 1, 0.25}.toColor();
    // The tolerance is finer than 8-bit channels allow: 128 / 255 is about 0.502, which is 0.002
    // off and would fail.
    EXPECT_NEAR(back.greenF(), 0.5, 1e-3);
    EXPECT_NEAR(back.alphaF(), 0.25, 1e-3);
}

class SubtitleStylePresetNamesTest : public TempPreferencesTest {};

// A name is translated only while the built-in flag is set and the name is still the original one;
// clearing the flag or renaming shows the stored name. The same presets are asked again after the
// language changes, so the translation has to be looked up at each call.
TEST_F(SubtitleStylePresetNamesTest, BuiltInNamesFollowTheLanguageUserNamesDoNot)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    const auto& presets = SubtitleStylePreset::builtInPresets();
    EXPECT_EQ(presets.at(1).displayName(), QStringLiteral("넷플릭스"));
    EXPECT_EQ(SubtitleStylePreset::secondaryDefault().displayName(), QStringLiteral("보조 기본"));
    EXPECT_EQ(SubtitleFontWeights::displayName(SubtitleFontWeight::semibold), QStringLiteral("세미볼드"));
    SubtitleStylePreset mine = presets.at(1);
    mine.isBuiltIn = false;
    EXPECT_EQ(mine.displayName(), QStringLiteral("Netflix"));
    SubtitleStylePreset renamed = presets.at(1);
    renamed.name = "Custom";
    EXPECT_EQ(renamed.displayName(), QStringLiteral("Custom"));

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(presets.at(6).displayName(), QStringLiteral("ダーク"));
    EXPECT_EQ(presets.at(1).displayName(), QStringLiteral("Netflix"));
    EXPECT_EQ(SubtitleFontWeights::displayName(SubtitleFontWeight::regular), QStringLiteral("標準"));
}

}  // namespace
