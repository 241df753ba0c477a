/*
 * Turns mouse, keyboard and drag input on a sidebar list into signals that carry ids, URLs or row
 * numbers, and changes no rows itself. User edits leave as selectionEdited, while showSelection
 * sets the selection from outside with m_showingSelection raised, so that nothing is reported
 * back. Moves and deletions are reported only while m_reorderable is set, and the owner has to
 * apply them to the model.
 */
#include "ui/library/LibraryListView.h"

#include "ui/library/LibraryListModel.h"
#include "ui/library/LibraryRowDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>

LibraryListView::LibraryListView(QWidget* parent) : QListView(parent), m_model(new LibraryListModel(this))
{
    // setModel also creates the selection model, so it has to run before the connection to
    // selectionChanged below.
    setModel(m_model);
    setItemDelegate(new LibraryRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A model reset clears the selection without this signal, so rows replaced by others are not
    // reported as an edit by the user.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_showingSelection)
            return;
        // The signal brings no event along, so the modifiers are read from the application's
        // current state.
        const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
        emit selectionEdited(selectedIDs(), modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier));
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        const LibraryListRow& row = m_model->rows().at(index.row());
        if (row.kind == LibraryListRow::Kind::link)
            emit linkActivated(row.url);
        else if (row.kind == LibraryListRow::Kind::item)
            emit itemClicked(index.row());
    });
}

QSet<QUuid> LibraryListView::selectedIDs() const
{
    QSet<QUuid> ids;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        ids.insert(m_model->rows().at(index.row()).id);
    return ids;
}

void LibraryListView::showSelection(const QSet<QUuid>& ids)
{
    QItemSelection selection;
    QSet<QUuid> shown;
    for (const QUuid& id : ids) {
        const int row = m_model->rowOf(id);
        if (row < 0)
            continue;
        shown.insert(id);
        selection.select(m_model->index(row), m_model->index(row));
    }
    // Compared with `shown`, not `ids`: with rows A and B, ids {A, C} and A selected, both sides
    // are {A} and nothing is touched.
    if (shown == selectedIDs())
        return;
    // selectionChanged is delivered inside select(), so the flag has to cover just this one call.
    m_showingSelection = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_showingSelection = false;
}

QSet<QUuid> LibraryListView::extendedSelection(const QSet<QUuid>& ids, bool extending, const QSet<QUuid>& current) const
{
    // With rows A and B and `current` {A, X}, an extending click that gives {A, B} returns {A, B,
    // X}; without extending, X is dropped. An id of `current` that still has a row is not added
    // back, because its absence from `ids` means the user deselected it.
    QSet<QUuid> selection = ids;
    if (extending) {
        for (const QUuid& id : current)
            if (m_model->rowOf(id) < 0)
                selection.insert(id);
    }
    return selection;
}

void LibraryListView::setReorderable(bool reorderable)
{
    m_reorderable = reorderable;
    setDragEnabled(reorderable);
    setAcceptDrops(true);
    setDropIndicatorShown(reorderable);
    setDragDropMode(reorderable ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

QItemSelectionModel::SelectionFlags LibraryListView::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // A click on a header or a folder link leaves the file selection alone.
    if (index.isValid() && !(index.flags() & Qt::ItemIsSelectable))
        return QItemSelectionModel::NoUpdate;
    // A secondary click opens the row's menu only: the selection, which opens what it selects,
    // stays as it is.
    if (event && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                  event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove)) {
        // A mouse move reports no button() of its own, so buttons() is tested too; it catches a
        // drag with the secondary button held.
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton || (mouse->buttons() & Qt::RightButton))
            return QItemSelectionModel::NoUpdate;
    }
    return QListView::selectionCommand(index, event);
}

void LibraryListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // Below the last row the index is invalid, so the row is looked up only after that test.
    if (!index.isValid() || m_model->rows().at(index.row()).kind != LibraryListRow::Kind::item)
        return;
    emit rowContextMenuRequested(index.row(), event->globalPos());
}

IndexSet LibraryListView::selectedRows() const
{
    IndexSet rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return rows;
}

void LibraryListView::keyPressEvent(QKeyEvent* event)
{
    if (m_reorderable && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        const IndexSet rows = selectedRows();
        if (!rows.empty())
            emit rowsDeleteRequested(rows);
        // Accepted even with nothing selected, so the key does not travel on to a parent widget.
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void LibraryListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only our own rows are moved here; anything else goes to the widget around the list.
    if (!m_reorderable || event->source() != this) {
        event->ignore();
        return;
    }
    QListView::dragEnterEvent(event);
    // Set after the base handler, which picks an action and acceptance of its own; the calls here
    // have the last word.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void LibraryListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_reorderable || event->source() != this) {
        event->ignore();
        return;
    }
    // The base class draws the drop indicator and scrolls; the move itself is always possible.
    QListView::dragMoveEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void LibraryListView::dropEvent(QDropEvent* event)
{
    if (!m_reorderable || event->source() != this) {
        event->ignore();
        return;
    }
    // The destination as list reordering counts it: the row dropped before, in the list as it
    // was before the move; below the last row is the end.
    const QModelIndex target = indexAt(event->position().toPoint());
    int destination = int(m_model->rows().size());
    if (target.isValid()) {
        destination = target.row();
        // The lower half of a row means after it: a drop on row 2 gives 2 above its center and 3
        // below it. With 5 rows, a drop under them all keeps the initial 5.
        if (event->position().y() > visualRect(target).center().y())
            ++destination;
    }
    // Row numbers as they are before the move, matching the way `destination` is counted.
    const IndexSet rows = selectedRows();
    // The model changes through the owner; a copy action keeps the view from removing rows.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!rows.empty())
        emit rowsMoveRequested(rows, destination);
}
