#pragma once

#include "downloads/DownloadItem.h"

#include <QList>
#include <QWidget>

class DownloadManagerViewModel;
class ElidedPathLabel;
class QLabel;
class QPushButton;
class SettingRow;
class SettingsPane;
class SettingsSectionCard;
class SettingsStepper;

// The Downloads pane: the download folder (its full path on up to two lines, the middle given up
// when longer, or "Not Set"), "Choose Folder…" and "Reset" through the download model, the
// model's folder error in red under them, the number of segments fetched at once (1 to 10,
// stored by the model at every step) and whether any download is running. It keeps nothing of
// its own and follows the model's signals.
class DownloadSettingsPane : public QWidget {
    Q_OBJECT
public:
    explicit DownloadSettingsPane(DownloadManagerViewModel* vm, QWidget* parent = nullptr);

    // Whether a download of `downloads` is running (parsing, downloading or merging).
    static bool hasActiveDownload(const QList<DownloadItem>& downloads);

    SettingsPane* pane() const { return m_pane; }
    ElidedPathLabel* folderLabel() const { return m_folder; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* resetButton() const { return m_reset; }
    QLabel* errorLabel() const { return m_error; }
    SettingsStepper* stepper() const { return m_stepper; }
    QLabel* activeTasksLabel() const { return m_active; }

    void retranslate();

private:
    void refreshFolder();
    void refreshLimit();
    void refreshActive();

    DownloadManagerViewModel* m_vm;
    SettingsPane* m_pane = nullptr;
    SettingsSectionCard* m_location = nullptr;
    SettingsSectionCard* m_behavior = nullptr;
    SettingRow* m_folderRow = nullptr;
    SettingRow* m_limitRow = nullptr;
    SettingRow* m_activeRow = nullptr;
    ElidedPathLabel* m_folder = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_error = nullptr;
    SettingsStepper* m_stepper = nullptr;
    QLabel* m_limitCaption = nullptr;
    QLabel* m_active = nullptr;
};
