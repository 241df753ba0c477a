#pragma once

#include "core/SubtitleCue.h"
#include "jobcontracts/SubtitleTranslationJob.h"
#include "ui/jobs/PickerOption.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class PlayerViewModel;
class SubtitleTranslationViewModel;

// The rules of the subtitle sidebar's translation section and of its result block: the
// vendor and target pickers, the model the vendor will use, when a translation may start and
// what it is given, the status line, the running block and the result header. Like the
// generation half it keeps nothing of its own and emits `changed` whenever an answer may have
// changed. Main thread only.
class TranslationSectionPresenter : public QObject {
    Q_OBJECT
public:
    TranslationSectionPresenter(SubtitleTranslationViewModel* translationVM, PlayerViewModel* playerVM,
                                QObject* parent = nullptr);

    static QList<PickerOption<SubtitleTranslationVendor>> vendorOptions();
    static QList<PickerOption<SubtitleTranslationLanguage>> targetOptions();
    SubtitleTranslationVendor selectedVendor() const;
    SubtitleTranslationLanguage selectedTargetLanguage() const;
    void selectVendor(SubtitleTranslationVendor vendor);
    void selectTargetLanguage(SubtitleTranslationLanguage language);
    // The display name of the model the selected vendor uses (its id when the list lacks it).
    QString modelName() const;
    static QString modelName(SubtitleTranslationVendor vendor);

    bool isStartEnabled() const;
    // Starts the translation of the active track's cues; nothing without a media URL.
    void start();

    enum class Status { noSubtitles, webMedia, ready };
    Status status() const;
    QString statusText() const;

    // A job counts as running from validating through merging.
    static bool isRunning(SubtitleTranslationJob::JobStatus status);
    bool showsRunningJob() const;
    // Completed chunks out of all, 0 without chunks.
    double completedFraction() const;
    QString percentText() const;
    QString countsText() const;
    void openProgressSheet();

    std::optional<QString> errorMessage() const;

    const QList<SubtitleCue>& resultCues() const;
    QString resultsHeaderText() const;
    void exportSRT();
    void exportWebVTT();
    void applyResults();
    void seek(const SubtitleCue& cue) const;

signals:
    void changed();

private:
    SubtitleTranslationViewModel* m_translation;
    PlayerViewModel* m_player;
};
