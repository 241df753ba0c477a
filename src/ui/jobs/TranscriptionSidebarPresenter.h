#pragma once

#include "core/SubtitleCue.h"
#include "jobs/TranscriptionViewModel.h"
#include "jobcontracts/WhisperModelSize.h"
#include "ui/jobs/PickerOption.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class PlayerViewModel;
class SubtitleTranslationViewModel;

// The rules of the subtitle sidebar's generation half and of its foot: the pickers' options,
// when Start may be pressed and what it starts, the overwrite question's message, what the
// running-job row, the error block and the result block show, and which foot is drawn. It keeps
// nothing of its own: every answer is read from the job models, the player model and the stored
// settings at the moment it is asked, and `changed` is emitted whenever one of them may have
// changed an answer. Main thread only.
class TranscriptionSidebarPresenter : public QObject {
    Q_OBJECT
public:
    TranscriptionSidebarPresenter(TranscriptionViewModel* transcriptionVM, SubtitleTranslationViewModel* translationVM,
                                  PlayerViewModel* playerVM, QObject* parent = nullptr);

    TranscriptionViewModel* transcriptionModel() const { return m_transcription; }
    SubtitleTranslationViewModel* translationModel() const { return m_translation; }
    PlayerViewModel* playerModel() const { return m_player; }

    // --- pickers ---
    static QString onDeviceEngineLabel();
    static QList<PickerOption<TranscriptionEngineType>> engineOptions();
    static QList<PickerOption<TranscriptionLanguage>> languageOptions();
    static QList<PickerOption<TranscriptionViewModel::ChunkSelectionOption>> chunkOptions();
    // The sizes the on-device engine can load, in size order: the installed ones, and the
    // stored size when the manual model folder (from which the engine loads every size) holds
    // that size's model file.
    static QList<WhisperModelSize> availableModelSizes();
    // Those sizes, labelled.
    static QList<PickerOption<WhisperModelSize>> modelOptions();
    // The stored on-device size (also when it is not installed) and the picker's write.
    static WhisperModelSize selectedModelSize();
    static void selectModelSize(WhisperModelSize size);

    void selectEngine(TranscriptionEngineType engine);
    void selectLanguage(TranscriptionLanguage language);
    void selectChunkOption(TranscriptionViewModel::ChunkSelectionOption option);

    // The model row shows for the on-device engine; its notice and a disabled picker when no
    // model is available.
    bool isModelRowVisible() const;
    bool showsNoModelNotice() const;
    static QString noModelNoticeText();

    // --- Start and the overwrite question ---
    bool isStartEnabled() const;
    // Web media: Start stays disabled and this notice says why.
    bool showsLocalFilesNotice() const;
    // Asks the generation model for a job on the open media; nothing without a media URL.
    void start();
    bool isOverwriteConfirmationVisible() const;
    // The warning followed by the names of the files found, one per line.
    QString overwriteMessage() const;
    void confirmOverwrite();
    void cancelOverwrite();

    // --- the job ---
    // A job counts as running from validating through refining.
    static bool isRunning(TranscriptionJob::JobStatus status);
    bool showsRunningJob() const;
    // "In progress: N%" with N the truncated whole percent of the job's progress.
    QString runningPercentText() const;
    static QString inProgressText(double progress);
    // "(completed/total)" while transcribing, else the stage name.
    QString runningDetailText() const;
    double runningProgress() const;
    void openProgressSheet();

    std::optional<QString> errorMessage() const;
    QString consoleLogText() const;

    const QList<SubtitleCue>& resultCues() const;
    QString resultsHeaderText() const;
    // The last path components of the files the job saved by itself, in order.
    QStringList generatedFileNames() const;
    void exportSRT();
    void exportWebVTT();
    void applyResults();

    enum class Foot { translationResults, emptyState, filler };
    Foot foot() const;

    // --- shared with the translation section ---
    static void seek(PlayerViewModel* player, const SubtitleCue& cue);
    // The cues become those of the active track (a new track without one), then subtitles show.
    static void applyCues(PlayerViewModel* player, const QList<SubtitleCue>& cues);
    // True for an open URL that is not a file URL.
    static bool isWebMedia(const std::optional<QUrl>& url);

    void seek(const SubtitleCue& cue) const { seek(m_player, cue); }
    // Closes the sidebar; a running job goes on.
    void close();

signals:
    void changed();

private:
    TranscriptionViewModel* m_transcription;
    SubtitleTranslationViewModel* m_translation;
    PlayerViewModel* m_player;
};
