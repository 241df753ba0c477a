#pragma once

#include <QColor>
#include <QString>

class QComboBox;
class QLabel;
class QWidget;

// Small pieces that the job-default panes (transcription, translation) share: a picker kept to
// the leading edge of its row, the state colours and the API key readiness texts.
namespace SettingsControls {

QColor green();
QColor orange();
QColor red();

// A holder that keeps `control` at its size hint (at most `maximumWidth` wide) on the leading
// edge of a row's control column.
QWidget* leading(QWidget* control, int maximumWidth = -1);
// A pop-up picker with no label of its own (the row's title names it).
QComboBox* picker(int maximumWidth);
// Widens the picker (up to its maximum width) so that the style's text field holds its longest
// entry whole; call it after the entries' texts change. Sizing to contents alone leaves a few
// pixels short in some styles and fonts, and the label is clipped, not elided.
void fitToLongestEntry(QComboBox* picker);
// The picker's entry whose data is `value`, or no selection at all; never reports the change.
void selectQuietly(QComboBox* picker, int value);
void setTextColor(QLabel* label, const QColor& color);

// An API key counts as present when its stored text is not empty; it is not trimmed, so a key
// of blanks is present (whether it works is for API & Auth to verify).
bool hasStoredKey(const QString& keyName);
// "Ready" / "API Key Required" in the interface language.
QString keyStateText(bool ready);
// The key state text in green or orange.
void showKeyState(QLabel* label, bool ready);

}  // namespace SettingsControls
