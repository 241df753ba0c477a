#include "ui/jobs/ChunkRowColumn.h"

#include <QSet>
#include <QVBoxLayout>

ChunkRowColumn::ChunkRowColumn(int spacing, int horizontalPadding, QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    m_layout->setSpacing(spacing);
}

void ChunkRowColumn::sync(const QList<Entry>& entries, const MakeRow& makeRow)
{
    QList<QUuid> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries)
        order.append(entry.id);

    if (order != m_order) {
        const QSet<QUuid> kept(order.cbegin(), order.cend());
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (kept.contains(it.key())) {
                ++it;
                continue;
            }
            // Later, not now: the change may come from inside this row's own click.
            it.value()->hide();
            it.value()->deleteLater();
            it = m_rows.erase(it);
        }
        for (const QUuid& id : order) {
            ChunkRow*& row = m_rows[id];
            if (!row)
                row = makeRow(id);
            m_layout->removeWidget(row);
        }
        // The child order follows too, so that whoever walks the children meets them in order.
        for (const QUuid& id : order) {
            ChunkRow* row = m_rows.value(id);
            m_layout->addWidget(row);
            row->raise();
        }
        m_order = order;
    }
    for (const Entry& entry : entries)
        m_rows.value(entry.id)->update(entry.content);
}
