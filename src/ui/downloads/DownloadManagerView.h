#pragma once

#include <QDialog>
#include <QHash>
#include <QUuid>

class DownloadManagerViewModel;
class DownloadRowView;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The downloads sheet of a main window: one row per download, newest last, an empty state,
// and Close. It follows the model's list and items as they change and the interface language.
// Shown window-modal while the model's `isWindowVisible` is true; closing it (Close, Escape,
// the window's own close) sets the flag false, which closes the sheet of every window.
class DownloadManagerView : public QDialog {
    Q_OBJECT
public:
    DownloadManagerView(DownloadManagerViewModel* model, QWidget* parent = nullptr);

    // The row of `id`, if the list shows one.
    DownloadRowView* row(const QUuid& id) const { return m_rows.value(id); }
    QList<DownloadRowView*> rows() const;

    QSize sizeHint() const override { return {560, 420}; }

protected:
    void done(int result) override;

private:
    void rebuild();
    void retranslate();

    DownloadManagerViewModel* m_model;
    QHash<QUuid, DownloadRowView*> m_rows;
    QLabel* m_title = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_list = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_close = nullptr;
};
