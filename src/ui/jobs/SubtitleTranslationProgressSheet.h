#pragma once

#include "jobs/contracts/SubtitleTranslationJob.h"

#include <QDialog>

class PlayerViewModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SubtitleTranslationViewModel;

// The window-modal sheet that follows one subtitle translation job. It keeps no state of its
// own: every change of the model, its job or the interface language redraws it from the model.
// Dismissing it (Close, Escape, Apply) lowers the model's sheet flag; the host hides it then.
class SubtitleTranslationProgressSheet : public QDialog {
    Q_OBJECT

public:
    SubtitleTranslationProgressSheet(SubtitleTranslationViewModel* translationVM, PlayerViewModel* playerVM,
                                     QWidget* parent = nullptr);

    void refresh();

    static constexpr int resultRowLimit = 20;

public slots:
    void reject() override;

private:
    void dismiss();
    void apply();
    void scheduleRefresh();
    void buildChunkGroups(const SubtitleTranslationJob& job);
    void buildResultList();
    void addScrollItem(QWidget* item);

    SubtitleTranslationViewModel* m_vm;
    PlayerViewModel* m_player;
    bool m_refreshQueued = false;
    QLabel* m_title;
    QWidget* m_jobBlock;
    QLabel* m_mediaTitle;
    QLabel* m_vendor;
    QLabel* m_target;
    QProgressBar* m_progressBar;
    QLabel* m_percent;
    QLabel* m_counter;
    QVBoxLayout* m_scrollLayout;
    QPushButton* m_apply;
    QPushButton* m_cancel;
    QPushButton* m_close;
};
