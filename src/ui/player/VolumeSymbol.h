#pragma once

#include <QString>

// The speaker symbol of a mute button: "speaker.slash.fill" when muted or at volume 0, else
// "speaker.wave.1.fill" below 0.33, "speaker.wave.2.fill" below 0.66, "speaker.wave.3.fill".
QString volumeSymbol(bool isMuted, float volume);
