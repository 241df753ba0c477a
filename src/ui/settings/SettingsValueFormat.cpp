#include "ui/settings/SettingsValueFormat.h"

#include <cmath>
#include <limits>

namespace SettingsValueFormat {

qint64 truncated(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double limit = 9.0e15;  // well inside qint64, exact in a double
    return qint64(std::trunc(std::clamp(value, -limit, limit)));
}

QString percent(double value) { return QString::number(truncated(value * 100)) + QLatin1Char('%'); }

QString integer(double value) { return QString::number(truncated(value)); }

static QString formatted(const char* format, double value)
{
    if (!std::isfinite(value))
        value = std::isnan(value) ? 0 : std::copysign(std::numeric_limits<double>::max(), value);
    // QString::asprintf formats in the C locale, whatever the user's.
    QString result = QString::asprintf(format, value);
    // A small negative value rounds to "-0.0"; it reads as zero.
    if (result == QLatin1String("-0.0"))
        result = format[1] == '+' ? QStringLiteral("+0.0") : QStringLiteral("0.0");
    return result;
}

QString oneDecimal(double value) { return formatted("%.1f", value); }
QString signedOneDecimal(double value) { return formatted("%+.1f", value); }

}  // namespace SettingsValueFormat
