#pragma once

#include "core/SubtitleCue.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <functional>

class QBoxLayout;
class QDialog;
class QPushButton;
class QVBoxLayout;
class QScrollArea;
class QFrame;
class QLabel;
class QWidget;

// Building blocks shared by the two job progress sheets.
namespace JobSheetParts {

inline const QColor kBlue{0x0a, 0x84, 0xff};
inline const QColor kRed{0xff, 0x45, 0x3a};
inline const QColor kGreen{0x30, 0xd1, 0x58};
inline const QColor kOrange{0xff, 0x9f, 0x0a};

enum class TextStyle { headline, subheadline, caption, caption2, largeTitle };

// A font size given in the points of a 13-point interface, on this interface's own scale.
double scaledPoints(double points);

QLabel* label(const QString& text, TextStyle style, QWidget* parent = nullptr);
// Gives the label the font of the style.
void setTextStyle(QLabel* label, TextStyle style);
QLabel* monoLabel(const QString& text, double pointSize, QWidget* parent = nullptr);
void setSecondary(QLabel* label);
void setColour(QLabel* label, const QColor& colour);
void setBold(QLabel* label);
// Shows one line, cut at the end, with the whole text in the tooltip.
void setSingleLine(QLabel* label);

// "#" and the index with at least four digits.
QString chunkNumber(int index);
// The chunk number in 11-point monospace, secondary colour.
QLabel* chunkNumberLabel(int index);
// A status symbol at 10 points in the given colour.
QLabel* symbolLabel(const QString& symbol, const QColor& colour);
// A sunken horizontal rule.
QFrame* divider(QWidget* parent);
// The value × 100 truncated toward zero, followed by "%".
QString percentText(double fraction);

// A spinner and the message, centred, with 40 points above and below.
QWidget* stageMessage(const QString& message);
// The symbol and bold title above a group of chunk rows.
QWidget* groupHeader(const QString& symbol, const QColor& tint, const QString& title, const QString& objectName);
// The job log, selectable, in a rounded, faintly filled box that scrolls once it is taller than
// `maxHeight`; named "consoleBox" and "consoleText".
QScrollArea* consoleBox(const QString& text, double pointSize, int padding, int maxHeight, QWidget* parent = nullptr);
// A red triangle, the message and, when given, the console block (title may be empty).
QWidget* failureView(const QString& message, const QString& consoleTitle, const QString& consoleText, bool showConsole);
QWidget* cancellationView(const QString& message);
// One result row: start time in blue and the text; clicking it calls `onClick`.
QWidget* cueRow(const SubtitleCue& cue, std::function<void()> onClick);

inline constexpr int kConsoleMaxHeight = 180;

// The frame of both job sheets: window-modal, 560 × 480; a header whose first item is the title,
// a divider, the scrolling region, a divider and the bar of Apply (leading), Cancel and Close.
struct SheetFrame {
    QVBoxLayout* header = nullptr;  // the sheet adds what follows the title
    QLabel* title = nullptr;
    QVBoxLayout* scrollLayout = nullptr;  // items stand before its closing stretch
    QPushButton* apply = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* close = nullptr;
};
SheetFrame buildSheetFrame(QDialog* sheet, const QString& objectName);
// Adds an item before the scrolling region's closing stretch.
void addScrollItem(QVBoxLayout* scrollLayout, QWidget* item);
// The one item of the scrolling region that shows a state (a stage message, the failure, the
// cancellation): made by `build` at `position` when `key` differs from the key it was made for,
// kept as it is otherwise; an empty key takes it away. The old item goes later (a redraw can
// come from inside one of its own buttons).
void showStateItem(QVBoxLayout* scrollLayout, int position, QPointer<QWidget>& item, QString& itemKey,
                   const QString& key, const std::function<QWidget*()>& build);

}  // namespace JobSheetParts
