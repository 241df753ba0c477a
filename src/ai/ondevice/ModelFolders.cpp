/*
 * Finds, creates and records the folders for on-device models and tokenizers below the generic
 * data location. A model lookup takes the manual folder first, then the recorded path, then a scan
 * of the models folder by name prefix. The manual folder and the recorded paths live in
 * Preferences and are read again at each lookup. Asking for a folder usually creates it;
 * existingModelsDirectory only looks.
 */
#include "ai/ondevice/ModelFolders.h"

#include "core/LocalizationManager.h"
#include "core/TranscriptionError.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString dataRoot()
{
    // Empty when Qt can determine no location. Callers test for that, since a path built on an
    // empty root would be relative to the working directory.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString cacheFolderText()
{
    const QString& L = kOnDeviceRecognizerLabel;
    switch (LocalizationManager::shared().currentLanguage()) {
    case AppLanguage::english: return QStringLiteral("Cannot create ") + L + QStringLiteral(" cache folder");
    case AppLanguage::japanese: return L + QStringLiteral("キャッシュフォルダを作成できません");
    case AppLanguage::korean: break;
    }
    return L + QStringLiteral(" 캐시 폴더를 만들 수 없습니다");
}

QString makeFolder(const QString& root, const QString& leaf)
{
    const QString path = QDir(root).filePath(QStringLiteral("Mirvanta/") + kOnDeviceRecognizerLabel + u'/' + leaf);
    // mkpath also succeeds when the folder is already there, so repeated calls are no error.
    if (!QDir().mkpath(path))
        throw ModelFolderError(QStringLiteral("폴더를 만들 수 없습니다: ") + path);
    return path;
}

}  // namespace

namespace TranscriptionSettings {

QString localModelsDirectory()
{
    const QString root = dataRoot();
    if (root.isEmpty())
        throw TranscriptionError::invalidConfiguration(cacheFolderText());
    return makeFolder(root, QStringLiteral("Models"));
}

std::optional<QString> installedModelFolder(WhisperModelSize size)
{
    QString models;
    // This lookup may itself create the models folder; if that fails, the size counts as not
    // installed.
    try {
        models = localModelsDirectory();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Only the downloader writes the recorded path, always inside the models folder; a path
    // elsewhere (an edited preferences file) is not loaded from.
    const QString recorded = Preferences::shared().stringOr(installedModelPathKeyPrefix + rawValue(size), {});
    // The recorded entry must be a direct child of the models folder: with /d/Models, /d/Models/a
    // passes and /d/Models/x/a does not. Both sides are canonical, so links and ".." are resolved
    // before comparing. A refused record is left in place and the scan decides.
    if (!recorded.isEmpty() && QFileInfo::exists(recorded)
        && QFileInfo(QFileInfo(recorded).canonicalFilePath()).absolutePath() == QDir(models).canonicalPath())
        return recorded;
    const QString prefix = installedModelFolderPrefix + rawValue(size);
    // Hidden entries (a download in progress) never count.
    const QFileInfoList entries = QDir(models).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // The name need only begin with the prefix, and the listing is unsorted, so the first
        // match listed wins.
        if (entry.fileName().startsWith(prefix))
            return entry.absoluteFilePath();
    }
    return std::nullopt;
}

QList<WhisperModelSize> installedModelSizes()
{
    QList<WhisperModelSize> sizes;
    for (WhisperModelSize size : allCases<WhisperModelSize>()) {
        if (installedModelFolder(size))
            sizes.append(size);
    }
    return sizes;
}

std::optional<QString> modelFolderPath(WhisperModelSize size)
{
    const QString manual = Preferences::shared().stringOr(manualModelFolderKey, {}).trimmed();
    // A manual folder answers for whichever size is asked and is not checked for existence; one of
    // spaces only counts as unset.
    if (!manual.isEmpty())
        return manual;
    return installedModelFolder(size);
}

void setInstalledModelFolder(const std::optional<QString>& folder, WhisperModelSize size)
{
    // Passing no folder only forgets the record; a model still on disk can be found again by the
    // scan.
    const QString key = installedModelPathKeyPrefix + rawValue(size);
    if (folder)
        Preferences::shared().setString(key, *folder);
    else
        Preferences::shared().remove(key);
}

void setManualModelFolder(const QString& path)
{
    Preferences::shared().setString(manualModelFolderKey, path);
}

}  // namespace TranscriptionSettings

namespace OnDeviceFolders {

// Gives the same folder as localModelsDirectory, but the error for a missing root does not follow
// the interface language.
QString modelsDirectory()
{
    const QString root = dataRoot();
    if (root.isEmpty())
        throw TranscriptionError::invalidConfiguration(kOnDeviceRecognizerLabel + QStringLiteral(" 캐시 폴더를 만들 수 없습니다"));
    return makeFolder(root, QStringLiteral("Models"));
}

std::optional<QString> existingModelsDirectory()
{
    const QString root = dataRoot();
    if (root.isEmpty())
        return std::nullopt;
    // Spelled out because makeFolder would create the folder; it must stay in step with the path
    // built there.
    const QString path = QDir(root).filePath(QStringLiteral("Mirvanta/") + kOnDeviceRecognizerLabel + QStringLiteral("/Models"));
    if (!QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

QString tokenizerDirectory()
{
    const QString root = dataRoot();
    if (root.isEmpty())
        throw TranscriptionError::invalidConfiguration(kOnDeviceRecognizerLabel + QStringLiteral(" 토크나이저 폴더를 만들 수 없습니다"));
    return makeFolder(root, QStringLiteral("Tokenizers"));
}

}  // namespace OnDeviceFolders
