/*
 * Builds the pieces that the manager and editor sheets have in common. Widgets are created with
 * the sheet or row as their parent and handed back, partly in small structs, for the caller to
 * fill and place. A manager makes its header first and then passes the header's layout on to be
 * installed in the sheet's column; an editor asks for an empty column and adds the button row to
 * it itself. Header and editor button texts are set apart from the building, so they can be set
 * again when the language changes.
 */
#include "ui/browser/BrowserSheetParts.h"

#include "core/LocalizationManager.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace BrowserSheetParts {

// Changes a copy of the label's own font, so the family and size stay as they were and only the
// weight differs.
QLabel* heading(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont headline = label->font();
    headline.setBold(true);
    label->setFont(headline);
    return label;
}

ManagerHeader managerHeader(QDialog* sheet, const QString& actionName)
{
    ManagerHeader header;
    header.heading = heading(sheet);
    header.action = new QPushButton(sheet);
    header.action->setObjectName(actionName);
    // Push buttons in a QDialog are auto-default, so without this Return could press the action,
    // or Close below.
    header.action->setAutoDefault(false);
    header.close = new QPushButton(sheet);
    header.close->setObjectName(QStringLiteral("close"));
    header.close->setAutoDefault(false);
    // This layout has no parent yet: it joins the sheet only when layOutManager adds it to the
    // column.
    header.layout = new QHBoxLayout;
    header.layout->setContentsMargins(16, 16, 16, 16);
    header.layout->addWidget(header.heading);
    header.layout->addStretch(1);
    header.layout->addWidget(header.action);
    header.layout->addWidget(header.close);
    QObject::connect(header.close, &QPushButton::clicked, sheet, &QDialog::reject);
    return header;
}

void setHeaderTexts(QDialog* sheet, const ManagerHeader& header, const QString& symbol, const QString& title,
                    const QString& action)
{
    // The symbol "★" with the title "Sites" reads "★ Sites" here, while the window title stays
    // plain "Sites".
    header.heading->setText(symbol + QLatin1Char(' ') + title);
    sheet->setWindowTitle(title);
    header.action->setText(action);
    header.close->setText(tr3(QStringLiteral("Close"), QStringLiteral("닫기"), QStringLiteral("閉じる")));
}

QScrollArea* scrollArea(QWidget* parent, QWidget* content)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the content.
    scroll->setWidget(content);
    return scroll;
}

void layOutManager(QDialog* sheet, QHBoxLayout* header, const QList<QWidget*>& body)
{
    auto* divider = new QFrame(sheet);
    divider->setFrameShape(QFrame::HLine);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(divider);
    // The stretch is equal, so two body widgets share the spare height evenly, while the header
    // and divider take none of it.
    for (QWidget* widget : body)
        column->addWidget(widget, 1);
}

QList<QWidget*> rowsOf(QVBoxLayout* list)
{
    QList<QWidget*> out;
    for (int i = 0; i < list->count(); ++i) {
        // Stretches and nested layouts have no widget and are skipped, so an index in the result
        // can differ from the index in the layout.
        if (QWidget* row = list->itemAt(i)->widget())
            out.append(row);
    }
    return out;
}

void clearRows(QVBoxLayout* list, int keep)
{
    // Items are taken from the front: with 4 items and `keep` 1, three go and the last one, such
    // as a closing stretch, stays.
    while (list->count() > keep) {
        QLayoutItem* item = list->takeAt(0);
        if (QWidget* old = item->widget()) {
            // Deletion waits for the event loop, and a widget taken out of its layout would stay
            // drawn at its old place until then.
            old->hide();
            old->deleteLater();
        }
        // takeAt gives up ownership of the item, and deleting the item does not delete the widget
        // it wraps.
        delete item;
    }
}

RowButtons rowButtons(QWidget* row)
{
    RowButtons buttons;
    buttons.edit = new QPushButton(tr3(QStringLiteral("Edit"), QStringLiteral("수정"), QStringLiteral("編集")), row);
    buttons.edit->setObjectName(QStringLiteral("edit"));
    buttons.remove = new QPushButton(tr3(QStringLiteral("Delete"), QStringLiteral("삭제"), QStringLiteral("削除")), row);
    buttons.remove->setObjectName(QStringLiteral("delete"));
    buttons.remove->setFlat(true);
    buttons.edit->setAutoDefault(false);
    buttons.remove->setAutoDefault(false);
    return buttons;
}

QLabel* errorLine(QWidget* parent)
{
    auto* error = new QLabel(parent);
    error->setObjectName(QStringLiteral("error"));
    error->setStyleSheet(QStringLiteral("color: #d0312d;"));
    // A hidden widget takes no room in a layout, so the editor shows no gap here until the line
    // appears.
    error->hide();
    return error;
}

EditorButtons editorButtons(QDialog* sheet)
{
    EditorButtons buttons;
    buttons.remove = new QPushButton(sheet);
    buttons.remove->setObjectName(QStringLiteral("delete"));
    buttons.remove->setAutoDefault(false);
    buttons.cancel = new QPushButton(sheet);
    buttons.cancel->setObjectName(QStringLiteral("cancel"));
    buttons.cancel->setAutoDefault(false);
    buttons.save = new QPushButton(sheet);
    buttons.save->setObjectName(QStringLiteral("save"));
    buttons.save->setDefault(true);
    buttons.layout = new QHBoxLayout;
    buttons.layout->addWidget(buttons.remove);
    buttons.layout->addStretch(1);
    buttons.layout->addWidget(buttons.cancel);
    buttons.layout->addWidget(buttons.save);
    QObject::connect(buttons.cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    return buttons;
}

QVBoxLayout* editorColumn(QDialog* sheet)
{
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    return column;
}

void setEditorButtonTexts(const EditorButtons& buttons)
{
    buttons.remove->setText(tr3(QStringLiteral("Delete"), QStringLiteral("삭제"), QStringLiteral("削除")));
    buttons.cancel->setText(tr3(QStringLiteral("Cancel"), QStringLiteral("취소"), QStringLiteral("キャンセル")));
}

}  // namespace BrowserSheetParts
