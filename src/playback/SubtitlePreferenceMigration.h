#pragma once

// The one-time move of the older single-style subtitle preferences into the style-preset model.
namespace SubtitlePreferenceMigration {

// Unless "subtitle_settings_migrated_v2" is true: the "Default" built-in preset, changed by
// whichever of "subtitleFontSize", "subtitleColor" (a Korean colour word), "subtitlePosition"
// (a Korean position word) and "subtitleBackgroundOpacity" are stored, becomes the active style;
// the active preset id is cleared; the flag is set. Runs even when no older key exists. The old
// keys stay; the secondary style is not touched. Numbers are read with the store's number
// reading (a stored value of another type reads as 0) and not clamped. Main thread only.
void migrateLegacySubtitleSettings();

}  // namespace SubtitlePreferenceMigration
