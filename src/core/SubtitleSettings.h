#pragma once

// Accessors of the subtitle preferences shared by the player and the settings window.
namespace SubtitleSettings {

// "multi_subtitle_auto_detect": whether subtitle files beside a video are loaded with it.
// A stored Boolean (or number) is read as a Boolean; absent, true.
bool multiSubtitleAutoDetect();

}  // namespace SubtitleSettings
