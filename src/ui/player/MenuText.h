#pragma once

#include <QString>

// A stored name (a file's title, a track's, a playlist's) as a menu shows it: literally, so an
// "&" in it is no keyboard mnemonic.
inline QString literalMenuText(const QString& name)
{
    return QString(name).replace(QLatin1Char('&'), QLatin1String("&&"));
}
