#pragma once

#include <QString>

// The one time text of the player's controls: whole seconds, "MM:SS" below an hour,
// "H:MM:SS" from an hour on; "00:00" for a negative or non-finite value.
QString formatPlaybackTime(double seconds);
