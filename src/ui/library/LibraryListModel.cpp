/*
 * Holds the rows of one list and hands each whole row to the delegate through RowRole. setRows
 * compares new rows with the held ones by identity, then either repaints in place or resets the
 * model.
 */
#include "ui/library/LibraryListModel.h"

#include <algorithm>

void LibraryListModel::setRows(const QList<LibraryListRow>& rows)
{
    const bool same = rows.size() == m_rows.size() &&
                      std::equal(rows.begin(), rows.end(), m_rows.begin(),
                                 [](const LibraryListRow& a, const LibraryListRow& b) { return a.sameIdentity(b); });
    // Titles, badges or stars may differ although the identities match, so the new rows are stored
    // before the repaint.
    if (same) {
        m_rows = rows;
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
    // Emitted after the reset has ended, so a listener already sees the new rows when it restores
    // a selection.
    emit rowsReplaced();
}

int LibraryListModel::rowOf(const QUuid& id) const
{
    // The kind is checked too: header() leaves the id null, and a search for a null id would
    // otherwise find a header.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == LibraryListRow::Kind::item && m_rows[i].id == id)
            return i;
    return -1;
}

int LibraryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const LibraryListRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case Qt::ToolTipRole:
        return row.kind == LibraryListRow::Kind::item ? QVariant(row.title) : QVariant();
    case RowRole:
        return QVariant::fromValue(row);
    default:
        return {};
    }
}

Qt::ItemFlags LibraryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;  // between rows
    if (index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    switch (m_rows[index.row()].kind) {
    case LibraryListRow::Kind::header:
        return Qt::ItemIsEnabled;
    case LibraryListRow::Kind::link:
        return Qt::ItemIsEnabled;
    case LibraryListRow::Kind::item:
        break;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}
