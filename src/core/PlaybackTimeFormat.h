#pragma once

#include <QString>

// The player's one time formatter: whole seconds (truncated) as "MM:SS" below one hour and
// "H:MM:SS" from one hour on, hours not padded. A negative or non-finite value gives "00:00".
// Pure and thread-safe; never fails.
QString formatPlaybackTime(double seconds);
