#pragma once

#include "ai/ondevice/WhisperModelDownloader.h"
#include "jobcontracts/TranscriptionEngineType.h"
#include "jobcontracts/TranscriptionLanguage.h"
#include "jobcontracts/WhisperModelSize.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ReadinessTile;
class SettingRow;
class SettingsNavigationButton;
class SettingsPane;
class SettingsSectionCard;
class SteppedSlider;
class WhisperModelManager;

// The Transcription pane: the defaults a new transcription job starts with, each engine's
// readiness, the way to API & Auth, and the on-device models.
//
// Defaults: a local copy read once when the pane is made, with the readers' fallbacks (engine
// Gemini, language Korean, concurrency 3 below 1, chunk length 180 outside 60...600, Gemini
// time-out 2 outside 2...5); a stored concurrency above 5 is kept and matches no choice. A key
// is written only when its value changes, so keys never touched stay absent. The chunk length
// is stored as a multiple of 10 in 60...600 and shown as stored.
//
// On-device models: one manager for the whole process (`sharedModelManager`), so a pane made
// while a download runs shows that download, and a second one cannot start beside it. Each
// appearance refreshes the installed models, reads the manual folder again and, when models
// are installed but the chosen size is not, chooses (and stores) the first installed one. The
// manual folder is stored as typed on every edit; nothing checks that it exists.
//
// The readiness of the cloud engines is the presence of a stored key; it is read at every
// redraw and not followed otherwise.
class TranscriptionSettingsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaximumConcurrentChoice = 5;

    // The manager of the on-device models that every pane shows: the one a pane or a running
    // download still holds, else a new one that fetches from `repository`.
    // `pins`: the files the downloads may install (tests give the model they serve).
    static std::shared_ptr<WhisperModelManager> sharedModelManager(
        const WhisperModelRepository& repository = {}, const WhisperModelPins& pins = WhisperModelPinTable::production());
    // That manager while a pane or a running download holds it; never makes one.
    static std::shared_ptr<WhisperModelManager> existingModelManager();

    explicit TranscriptionSettingsPane(QWidget* parent = nullptr);
    ~TranscriptionSettingsPane() override;

    // State.
    WhisperModelManager* modelManager() const { return m_manager.get(); }
    TranscriptionEngineType defaultEngine() const { return m_engine; }
    TranscriptionLanguage defaultLanguage() const { return m_language; }
    int maxConcurrent() const { return m_maxConcurrent; }
    double chunkDurationSeconds() const { return m_chunkDurationSeconds; }
    int geminiTimeoutMinutes() const { return m_geminiTimeoutMinutes; }
    WhisperModelSize whisperModel() const { return m_whisperModel; }
    QString whisperModelFolder() const { return m_whisperModelFolder; }

    // The installed sizes in size order, and the texts of the on-device status.
    QList<WhisperModelSize> sortedInstalledSizes() const;
    QString modelStatusText() const;
    QString modelUsageText() const;
    // The label of an engine choice (the on-device one with its "(Local)" mark).
    static QString engineLabel(TranscriptionEngineType engine);
    static QString approximateDownloadSize(WhisperModelSize size);
    // Where a missing model will be installed: the models folder in the user's data folder,
    // with the home folder written as "~".
    static QString missingModelLocationText();

    // Parts: the Defaults card.
    QComboBox* enginePicker() const { return m_enginePicker; }
    QComboBox* languagePicker() const { return m_languagePicker; }
    QComboBox* concurrencyPicker() const { return m_concurrencyPicker; }
    SteppedSlider* chunkSlider() const { return m_chunkSlider; }
    QComboBox* timeoutPicker() const { return m_timeoutPicker; }
    SettingRow* chunkRow() const { return m_defaultRows[3]; }
    SettingsSectionCard* readinessCard() const { return m_readinessCard; }
    // Engine readiness: Gemini, OpenAI, Anthropic, on-device.
    ReadinessTile* readinessTile(int index) const { return m_tiles.at(size_t(index)); }
    // Cloud API management: Gemini, OpenAI, Claude.
    SettingRow* cloudRow(int index) const { return m_cloudRows.at(size_t(index)).row; }
    QLabel* cloudState(int index) const { return m_cloudRows.at(size_t(index)).state; }
    SettingsNavigationButton* cloudButton(int index) const { return m_cloudRows.at(size_t(index)).button; }
    // The on-device card.
    SettingsSectionCard* onDeviceCard() const { return m_onDeviceCard; }
    QComboBox* activeModelPicker() const { return m_activeModelPicker; }
    QLineEdit* folderField() const { return m_folderField; }
    QLabel* modelStateLabel(WhisperModelSize size) const { return m_modelRows[size_t(size)].state; }
    QString modelLocationText(WhisperModelSize size) const;
    QProgressBar* modelSpinner(WhisperModelSize size) const { return m_modelRows[size_t(size)].spinner; }
    QPushButton* downloadButton(WhisperModelSize size) const { return m_modelRows[size_t(size)].download; }
    QPushButton* deleteButton(WhisperModelSize size) const { return m_modelRows[size_t(size)].remove; }
    QProgressBar* downloadProgressBar() const { return m_progressBar; }
    QPushButton* cancelDownloadButton() const { return m_cancelDownload; }
    QLabel* downloadStatusLabel() const { return m_downloadStatus; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* statusTextLabel() const { return m_statusText; }
    QLabel* statusPathLabel() const { return m_statusPath; }
    SettingsPane* pane() const { return m_pane; }

    void retranslate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct ModelRow {
        QLabel* name = nullptr;
        QLabel* approximate = nullptr;
        QLabel* state = nullptr;
        QLabel* location = nullptr;
        QProgressBar* spinner = nullptr;
        QPushButton* download = nullptr;
        QPushButton* remove = nullptr;
    };
    struct CloudRow {
        SettingRow* row = nullptr;
        QLabel* state = nullptr;
        SettingsNavigationButton* button = nullptr;
    };

    void buildDefaults();
    void buildReadiness();
    void buildCloud();
    void buildOnDevice();
    QWidget* buildModelRow(WhisperModelSize size);

    void setEngine(TranscriptionEngineType engine);
    void setLanguage(TranscriptionLanguage language);
    void setMaxConcurrent(int value);
    void setChunkDuration(double value);
    void setGeminiTimeout(int minutes);
    void setWhisperModel(WhisperModelSize size);
    void setWhisperModelFolder(const QString& text);

    bool isFolderTyped() const;
    void showChunkDuration();
    void showKeyStates();
    void showOnDevice();
    void fillActiveModelPicker();

    std::shared_ptr<WhisperModelManager> m_manager;
    TranscriptionEngineType m_engine;
    TranscriptionLanguage m_language;
    int m_maxConcurrent = 3;
    double m_chunkDurationSeconds = 180;
    int m_geminiTimeoutMinutes = 2;
    WhisperModelSize m_whisperModel;
    QString m_whisperModelFolder;

    SettingsPane* m_pane = nullptr;
    SettingsSectionCard* m_defaultsCard = nullptr;
    std::array<SettingRow*, 5> m_defaultRows{};
    QComboBox* m_enginePicker = nullptr;
    QComboBox* m_languagePicker = nullptr;
    QComboBox* m_concurrencyPicker = nullptr;
    SteppedSlider* m_chunkSlider = nullptr;
    QLabel* m_sliderCaption = nullptr;
    QComboBox* m_timeoutPicker = nullptr;

    SettingsSectionCard* m_readinessCard = nullptr;
    std::array<ReadinessTile*, 4> m_tiles{};

    SettingsSectionCard* m_cloudCard = nullptr;
    std::array<CloudRow, 3> m_cloudRows{};

    SettingsSectionCard* m_onDeviceCard = nullptr;
    std::array<SettingRow*, 4> m_onDeviceRows{};
    QComboBox* m_activeModelPicker = nullptr;
    QLineEdit* m_folderField = nullptr;
    std::array<ModelRow, 4> m_modelRows{};
    QWidget* m_statusBlock = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelDownload = nullptr;
    QLabel* m_downloadStatus = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_statusText = nullptr;
    QLabel* m_statusPath = nullptr;
};
