/*
 * Joins a text and a key sequence's native spelling into one label.
 */
#include "ui/player/ShortcutText.h"

namespace ShortcutText {

QString withShortcut(const QString& text, const QKeySequence& shortcut)
{
    return text + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

}  // namespace ShortcutText
