#pragma once

#include <QKeySequence>
#include <QString>

// Texts that name a shortcut, as the keys the user presses on this desktop ("Ctrl+B").
namespace ShortcutText {

// "Library (Ctrl+B)": the text, a blank and the shortcut's native text in parentheses.
QString withShortcut(const QString& text, const QKeySequence& shortcut);

}  // namespace ShortcutText
