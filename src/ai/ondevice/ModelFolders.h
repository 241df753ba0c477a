#pragma once

#include "core/DescribedError.h"
#include "jobcontracts/TranscriptionSettings.h"

#include <QList>
#include <QString>

#include <optional>

// Where the on-device models live and which folder the engine loads for a size. Models folder:
// <XDG data folder>/Mirvanta/<recogniser label>/Models; an installed size S is the folder
// "openai_whisper-<S>" in it (any name with that beginning), holding the recogniser's model file.
// Main thread; every call reads the preferences and the file system afresh.
namespace TranscriptionSettings {

inline const QString manualModelFolderKey = QStringLiteral("transcription_local_model_folder");
// Followed by the size's raw value.
inline const QString installedModelPathKeyPrefix = QStringLiteral("transcription_installed_model_path_");
inline const QString installedModelFolderPrefix = QStringLiteral("openai_whisper-");

// The models folder, created if missing. Throws TranscriptionError::invalidConfiguration (T1, in
// the interface language) when there is no data folder, ModelFolderError when it cannot be made.
QString localModelsDirectory();
// The size's installed folder: the recorded path while something exists there (and it lies in
// the models folder), else the first entry of the models folder whose name begins with
// "openai_whisper-<raw value>". Creates the models folder.
std::optional<QString> installedModelFolder(WhisperModelSize size);
QList<WhisperModelSize> installedModelSizes();
// The trimmed manual folder when set (for every size), else the installed folder.
std::optional<QString> modelFolderPath(WhisperModelSize size);
void setInstalledModelFolder(const std::optional<QString>& folder, WhisperModelSize size);
void setManualModelFolder(const QString& path);

}  // namespace TranscriptionSettings

// The recogniser's own folders as its runtime asks for them (off the main thread): same places,
// Korean-only texts T2/T3 when there is no data folder.
namespace OnDeviceFolders {
QString modelsDirectory();
QString tokenizerDirectory();
// The models folder when it exists (never made here).
std::optional<QString> existingModelsDirectory();
}  // namespace OnDeviceFolders

// A folder could not be created. The description names the folder.
class ModelFolderError : public DescribedError {
public:
    explicit ModelFolderError(QString message) : m_message(std::move(message)) {}
    QString localizedDescription() const override { return m_message; }

private:
    QString m_message;
};
