/*
 * Picks an icon name by ordered tests with exclusive upper bounds, so an unmuted 0.33f gives
 * "speaker.wave.2.fill".
 */
#include "ui/player/VolumeSymbol.h"

QString volumeSymbol(bool isMuted, float volume)
{
    if (isMuted || volume == 0.0f)
        return QStringLiteral("speaker.slash.fill");
    if (volume < 0.33f)
        return QStringLiteral("speaker.wave.1.fill");
    if (volume < 0.66f)
        return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}
