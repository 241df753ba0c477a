#pragma once

#include "ui/jobs/ChunkRow.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// A column of chunk rows keyed by chunk id, kept from one redraw to the next: `sync` makes a
// row for an id it has not shown, updates the rows it keeps in place, puts them in the order
// given and removes the rows whose ids are gone. A row is never remade while its chunk stays.
class ChunkRowColumn : public QWidget {
    Q_OBJECT
public:
    ChunkRowColumn(int spacing, int horizontalPadding, QWidget* parent = nullptr);

    struct Entry {
        QUuid id;
        ChunkRow::Content content;
    };
    using MakeRow = std::function<ChunkRow*(const QUuid& id)>;
    void sync(const QList<Entry>& entries, const MakeRow& makeRow);
    void clear() { sync({}, {}); }

    ChunkRow* row(const QUuid& id) const { return m_rows.value(id); }
    qsizetype rowCount() const { return m_order.size(); }

private:
    QVBoxLayout* m_layout;
    QHash<QUuid, ChunkRow*> m_rows;
    QList<QUuid> m_order;
};
