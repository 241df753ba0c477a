#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// The text styles and colours the settings window shares, taken from the widget's palette and
// the application font, so every pane looks alike.
namespace SettingsStyle {

QFont body();
QFont caption();
QFont caption2();
QFont headline();
QFont subheadline();
QFont title2();
// Digits of equal width for value labels.
QFont monospacedDigits(const QFont& font);

QColor secondaryText(const QWidget* widget);
// The fill of a section card: a little lighter (or darker) than the window.
QColor cardBackground(const QWidget* widget);
QColor accent(const QWidget* widget);

// A label in a style; `secondary` greys it the way captions are.
QLabel* label(const QFont& font, bool secondary, QWidget* parent);
void setSecondary(QLabel* label, bool secondary);
// A thin horizontal line between rows.
QFrame* divider(QWidget* parent);
// A symbol of the settings window (or of the player) in a colour.
QPixmap symbol(const QString& name, int size, const QColor& tint);
QIcon icon(const QString& name, const QColor& tint);

}  // namespace SettingsStyle
