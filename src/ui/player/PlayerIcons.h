#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The application's own template icons, one SVG per symbol name ("play.fill", "globe", …).
// Black in the file means ink, white means a cut-out; the ink takes the colour asked for.
namespace PlayerIcons {

// Whether an icon of that name exists.
bool contains(const QString& symbol);
// The symbol drawn at `size` logical pixels (for `devicePixelRatio`), in `tint`; a null pixmap
// for an unknown name.
QPixmap pixmap(const QString& symbol, QSize size, const QColor& tint, qreal devicePixelRatio = 1.0);
// An icon whose normal and disabled forms are drawn in `tint` (disabled at 30 % opacity).
QIcon icon(const QString& symbol, const QColor& tint);

}  // namespace PlayerIcons
