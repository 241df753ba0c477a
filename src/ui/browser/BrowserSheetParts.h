#pragma once

#include <QList>
#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The parts the favourite and domain-rule sheets share: a manager's header (heading, one
// action, Close) over a divider and its scrolling list, a row's Edit and Delete, and an
// editor's heading, error line and Delete / Cancel / Save row. Each sheet sets its own texts
// and object names where they differ.
namespace BrowserSheetParts {

// A bold heading, as every one of these sheets starts with.
QLabel* heading(QWidget* parent);

struct ManagerHeader {
    QLabel* heading = nullptr;
    QPushButton* action = nullptr;
    QPushButton* close = nullptr;
    QHBoxLayout* layout = nullptr;
};
// The heading, then the action (object name `actionName`) and Close at the right.
ManagerHeader managerHeader(QDialog* sheet, const QString& actionName);
// The header's texts in the current language: the heading (`symbol` before the title), the
// window title, the action and Close.
void setHeaderTexts(QDialog* sheet, const ManagerHeader& header, const QString& symbol, const QString& title,
                    const QString& action);
// A frameless scroll area that sizes `content` to its width.
QScrollArea* scrollArea(QWidget* parent, QWidget* content);
// The sheet's column: the header, a divider, then `body` (each stretching).
void layOutManager(QDialog* sheet, QHBoxLayout* header, const QList<QWidget*>& body);

// The widgets of a list layout, in order (the deep-scan sheet lists its rows so too).
QList<QWidget*> rowsOf(QVBoxLayout* list);
// Takes every row but the last `keep` items out of the list. The rows go later: this may run
// inside a click of one of a row's own buttons.
void clearRows(QVBoxLayout* list, int keep = 0);

struct RowButtons {
    QPushButton* edit = nullptr;
    QPushButton* remove = nullptr;
};
// A row's "edit" and (flat) "delete" buttons, with their texts.
RowButtons rowButtons(QWidget* row);

// The red line under an editor's fields, hidden until a save is refused.
QLabel* errorLine(QWidget* parent);

struct EditorButtons {
    QPushButton* remove = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* save = nullptr;
    QHBoxLayout* layout = nullptr;
};
// Delete at the left, Cancel and Save (the default: Return saves) at the right.
EditorButtons editorButtons(QDialog* sheet);
// The editor's column: its widgets and layouts in order, then the button row.
QVBoxLayout* editorColumn(QDialog* sheet);
// The texts of Delete and Cancel (Save's differs between the sheets).
void setEditorButtonTexts(const EditorButtons& buttons);

}  // namespace BrowserSheetParts
