#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class PlayerViewModel;
class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SubtitleCueListView;
class SubtitleTranslationViewModel;
class TranscriptionSidebarPresenter;
class TranscriptionViewModel;
class TranslationSectionPresenter;

// The subtitle AI sidebar at the right edge of a main window: the generation controls with
// Start and its overwrite question, the running job, its error and log, its results with
// export and Apply, the translation controls and status, and at the foot the translation's
// results or the empty state. It keeps no state of its own: the sections are drawn from the two
// presenters whenever one of them reports a change, folded into one redraw per turn.
class TranscriptionSidebarView : public QWidget {
    Q_OBJECT
public:
    TranscriptionSidebarView(TranscriptionViewModel* transcriptionVM, SubtitleTranslationViewModel* translationVM,
                             PlayerViewModel* playerVM, QWidget* parent = nullptr);
    ~TranscriptionSidebarView() override;

    TranscriptionSidebarPresenter* presenter() const { return m_presenter; }
    TranslationSectionPresenter* translationPresenter() const { return m_translationPresenter; }
    // The overwrite question while it is shown.
    QMessageBox* overwriteAlert() const { return m_alert; }
    SubtitleCueListView* resultList() const { return m_resultList; }
    SubtitleCueListView* translationResultList() const { return m_translationResultList; }

    static constexpr int minimumSidebarWidth = 200;
    static constexpr int idealSidebarWidth = 250;
    static constexpr int maximumSidebarWidth = 300;

    QSize sizeHint() const override;

    // Draws every section from the presenters now.
    void refresh();

private:
    void scheduleRefresh();
    void fitPickers();
    void buildGenerationControls(QVBoxLayout* column);
    void buildJobSections(QVBoxLayout* column);
    void buildTranslationSection(QVBoxLayout* column);
    void buildFoot(QVBoxLayout* column);
    void refreshGeneration();
    void refreshTranslation();
    void updateOverwriteAlert();

    TranscriptionSidebarPresenter* m_presenter;
    TranslationSectionPresenter* m_translationPresenter;
    bool m_refreshQueued = false;
    QPointer<QMessageBox> m_alert;

    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_engineLabel = nullptr;
    QComboBox* m_enginePicker = nullptr;
    QLabel* m_languageLabel = nullptr;
    QComboBox* m_languagePicker = nullptr;
    QLabel* m_chunkLabel = nullptr;
    QComboBox* m_chunkPicker = nullptr;
    QWidget* m_modelRow = nullptr;
    QLabel* m_modelLabel = nullptr;
    QComboBox* m_modelPicker = nullptr;
    QLabel* m_noModelNotice = nullptr;
    QPushButton* m_start = nullptr;
    QWidget* m_localFilesNotice = nullptr;
    QLabel* m_localFilesText = nullptr;

    QWidget* m_runningBlock = nullptr;
    QLabel* m_runningPercent = nullptr;
    QLabel* m_runningDetail = nullptr;
    QProgressBar* m_runningProgress = nullptr;
    QWidget* m_errorBlock = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_errorMessage = nullptr;
    QScrollArea* m_console = nullptr;
    QLabel* m_consoleText = nullptr;

    QWidget* m_resultsBlock = nullptr;
    QLabel* m_resultsHeader = nullptr;
    SubtitleCueListView* m_resultList = nullptr;
    QWidget* m_autoSave = nullptr;
    QLabel* m_autoSaveTitle = nullptr;
    QVBoxLayout* m_autoSaveFiles = nullptr;
    QStringList m_shownFileNames;
    QPushButton* m_exportSRT = nullptr;
    QPushButton* m_exportVTT = nullptr;
    QPushButton* m_apply = nullptr;

    QLabel* m_translationHeader = nullptr;
    QLabel* m_vendorLabel = nullptr;
    QComboBox* m_vendorPicker = nullptr;
    QLabel* m_targetLabel = nullptr;
    QComboBox* m_targetPicker = nullptr;
    QLabel* m_translationModelLabel = nullptr;
    QLabel* m_translationModelName = nullptr;
    QPushButton* m_translationStart = nullptr;
    QLabel* m_translationStatus = nullptr;
    QWidget* m_translationRunning = nullptr;
    QLabel* m_translationPercent = nullptr;
    QLabel* m_translationCounts = nullptr;
    QProgressBar* m_translationProgress = nullptr;
    QLabel* m_translationError = nullptr;

    QWidget* m_translationResults = nullptr;
    QLabel* m_translationResultsHeader = nullptr;
    SubtitleCueListView* m_translationResultList = nullptr;
    QPushButton* m_translationExportSRT = nullptr;
    QPushButton* m_translationExportVTT = nullptr;
    QPushButton* m_translationApply = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyStateText = nullptr;
    QWidget* m_filler = nullptr;
};
