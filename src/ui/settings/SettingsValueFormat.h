#pragma once

#include <QString>
#include <QtGlobal>

// The value labels and captions of the settings sliders, always with a point as the decimal
// separator. Values that are not finite or beyond the integer range (a hand-edited preferences
// file) are clamped for display, never a failure.
namespace SettingsValueFormat {

// Truncated toward zero.
qint64 truncated(double value);
// value × 100, truncated, then "%" (0.289 is "28%").
QString percent(double value);
QString integer(double value);
// "%.1f", never "-0.0".
QString oneDecimal(double value);
// "%+.1f", never "-0.0" ("+0.0").
QString signedOneDecimal(double value);

}  // namespace SettingsValueFormat
