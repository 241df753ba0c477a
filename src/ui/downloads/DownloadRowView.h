#pragma once

#include "downloads/DownloadItem.h"
#include "downloads/DownloadRowPresenter.h"

#include <QFrame>
#include <QUuid>

class DownloadManagerViewModel;
class QLabel;
class QProgressBar;
class QPushButton;

// One download in the downloads window: title, status, progress bar, bytes and speed, the
// error text of a failure, and the actions its status allows. It draws what the presenter
// says and forwards clicks to the model.
class DownloadRowView : public QFrame {
    Q_OBJECT
public:
    DownloadRowView(DownloadManagerViewModel* model, const QUuid& id, QWidget* parent = nullptr);

    QUuid id() const { return m_id; }
    // Reads the item again (after the model said it changed) and the language.
    void refresh();

    // Opens a folder for the user (the desktop's file manager; tests replace it).
    using FolderOpener = std::function<void(const QUrl& folder)>;
    static void setFolderOpener(FolderOpener opener);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The title cut with "…" to the label's width, so that it never runs under the status.
    void elideTitle();

    DownloadManagerViewModel* m_model;
    QUuid m_id;
    DownloadSpeedMeter m_speed;
    QString m_fullTitle;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_bytes = nullptr;
    QLabel* m_speedLabel = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_folderNotice = nullptr;
    QLabel* m_liveNotice = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_showInFolder = nullptr;
};
