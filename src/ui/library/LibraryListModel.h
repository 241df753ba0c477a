#pragma once

#include "ui/library/SidebarStyle.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

// What one row of a sidebar list shows. Tabs fill these from their presenters' rows.
struct LibraryListRow {
    enum class Kind { header, link, item };

    Kind kind = Kind::item;
    QUuid id;  // item rows: the media item's or playlist's id
    QUrl url;  // link rows (subfolders)
    QString symbol;
    SidebarTint symbolTint = SidebarTint::secondary;
    QString title;
    bool bold = false;
    QString subtitle;  // a second line under the title
    // The second line's look: caption 2 in the tertiary style (a recent file's folder), or the
    // caption font in the secondary style (Now Playing's current title).
    bool captionSubtitle = false;
    bool star = false;
    QString badge;     // a boxed caption at the trailing edge (file sizes)
    QString trailing;  // a plain caption at the trailing edge (durations, counts)
    bool chevron = false;

    // A section's header row; `url` tells the sections apart.
    static LibraryListRow header(const QString& title, const QUrl& url)
    {
        LibraryListRow row;
        row.kind = Kind::header;
        row.title = title;
        row.url = url;
        return row;
    }

    bool sameIdentity(const LibraryListRow& other) const
    {
        return kind == other.kind && id == other.id && url == other.url;
    }
};

// The rows of one sidebar list. Only item rows can be selected. Giving rows with the same
// identities again only redraws them, so the view keeps its selection; any other change resets.
class LibraryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int RowRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<LibraryListRow>& rows);
    const QList<LibraryListRow>& rows() const { return m_rows; }
    // The row of the item with `id`, or -1.
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Rows are dropped between rows (reordering); the owner applies the move.
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }

signals:
    // The rows were replaced by rows of other identities (the view's selection is gone).
    void rowsReplaced();

private:
    QList<LibraryListRow> m_rows;
};

Q_DECLARE_METATYPE(LibraryListRow)
