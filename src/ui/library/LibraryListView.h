#pragma once

#include "core/Playlist.h"

#include <QListView>
#include <QSet>
#include <QUrl>
#include <QUuid>

class LibraryListModel;

// The list of a sidebar tab over its own LibraryListModel. It reports what the user does and
// leaves the meaning to the tab: selection edits (with whether a modifier extended the
// selection), clicks on link rows and on item rows, context-menu requests, and, when
// reorderable, internal moves and the delete key. Headers and links are never selected.
class LibraryListView : public QListView {
    Q_OBJECT
public:
    explicit LibraryListView(QWidget* parent = nullptr);

    LibraryListModel* listModel() const { return m_model; }
    QSet<QUuid> selectedIDs() const;
    // Shows exactly the rows of `ids` as selected (ids without a row are left out); reports
    // nothing.
    void showSelection(const QSet<QUuid>& ids);
    // The selection an edit makes: `ids`, and while the user extends the selection also the ids
    // of `current` that no longer have a row (rows gone with a refresh stay selected).
    QSet<QUuid> extendedSelection(const QSet<QUuid>& ids, bool extending, const QSet<QUuid>& current) const;
    // Rows can be dragged to another place and deleted with the Delete or Backspace key.
    void setReorderable(bool reorderable);

signals:
    void selectionEdited(const QSet<QUuid>& ids, bool extending);
    void linkActivated(const QUrl& url);
    void itemClicked(int row);
    void rowContextMenuRequested(int row, const QPoint& globalPosition);
    void rowsMoveRequested(const IndexSet& offsets, int destination);
    void rowsDeleteRequested(const IndexSet& offsets);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    IndexSet selectedRows() const;

    LibraryListModel* m_model;
    bool m_showingSelection = false;
    bool m_reorderable = false;
};
