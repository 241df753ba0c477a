#include "SubtitleSettings.h"

#include "platform/Preferences.h"

namespace SubtitleSettings {

bool multiSubtitleAutoDetect()
{
    const QString key = QStringLiteral("multi_subtitle_auto_detect");
    auto& prefs = Preferences::shared();
    if (auto b = prefs.boolValue(key))
        return *b;
    if (auto n = prefs.doubleValue(key))
        return *n != 0.0;
    if (auto s = prefs.stringValue(key)) {
        // Text read as a Boolean, as a preferences store does: "YES"/"true"/non-zero.
        const QString t = s->trimmed().toLower();
        return t == QLatin1String("yes") || t == QLatin1String("true") || t.toDouble() != 0.0;
    }
    return !prefs.contains(key);
}

}  // namespace SubtitleSettings
