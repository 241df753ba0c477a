/*
 * Checks how a Whisper model size is turned into a folder on disk. A manually set folder wins for
 * every size; without one, the path recorded in Preferences is tried, and after it a search of the
 * models folder by name. The tests make real folders and write records, then ask
 * TranscriptionSettings for the outcome.
 */
#include "ai/ondevice/OnDeviceTestSupport.h"

#include "ai/ondevice/ModelFolders.h"
#include "platform/Preferences.h"

#include <QDir>
#include <QFileInfo>

namespace {

class ModelFoldersTest : public OnDeviceTest {
protected:
    QString make(const QString& path)
    {
        QDir().mkpath(path);
        return path;
    }
    // Writes the preference directly, which lets a test plant a path that is stale or outside the
    // models folder.
    void record(WhisperModelSize size, const QString& path)
    {
        Preferences::shared().setString(TranscriptionSettings::installedModelPathKeyPrefix + rawValue(size), path);
    }
};

TEST_F(ModelFoldersTest, InstalledFoldersFollowTheRecordThenTheFolderNames)
{
    EXPECT_EQ(TranscriptionSettings::installedModelFolder(WhisperModelSize::base), std::nullopt);
    EXPECT_TRUE(QFileInfo(modelsFolder()).isDir());  // asking creates the models folder

    make(modelsFolder() + QStringLiteral("/.openai_whisper-base"));  // a download in progress
    // Names match by prefix, so this folder counts as the small model.
    make(modelsFolder() + QStringLiteral("/openai_whisper-smallish"));
    const QString medium = make(modelsFolder() + QStringLiteral("/openai_whisper-medium"));
    const QString recordedLarge = make(modelsFolder() + QStringLiteral("/openai_whisper-large-v3-new"));
    record(WhisperModelSize::largeV3, recordedLarge);
    record(WhisperModelSize::medium, tempPath(QStringLiteral("gone")));  // deleted: falls back
    const QString outside = make(tempPath(QStringLiteral("elsewhere")));
    record(WhisperModelSize::base, outside);  // not in the models folder: never loaded from

    // There are two candidates for base, and both are turned down: the folder with the leading dot
    // and the record that points outside.
    EXPECT_EQ(TranscriptionSettings::installedModelFolder(WhisperModelSize::base), std::nullopt);
    EXPECT_EQ(TranscriptionSettings::installedModelFolder(WhisperModelSize::small),
              modelsFolder() + QStringLiteral("/openai_whisper-smallish"));
    EXPECT_EQ(TranscriptionSettings::installedModelFolder(WhisperModelSize::medium), medium);
    EXPECT_EQ(TranscriptionSettings::installedModelFolder(WhisperModelSize::largeV3), recordedLarge);
    EXPECT_EQ(TranscriptionSettings::installedModelSizes(),
              (QList<WhisperModelSize>{WhisperModelSize::small, WhisperModelSize::medium, WhisperModelSize::largeV3}));

    // Passing nullopt removes the preference key and does not store an empty path.
    TranscriptionSettings::setInstalledModelFolder(std::nullopt, WhisperModelSize::largeV3);
    EXPECT_FALSE(Preferences::shared().contains(TranscriptionSettings::installedModelPathKeyPrefix + QStringLiteral("large-v3")));
}

TEST_F(ModelFoldersTest, ManualFolderOverridesEverySizeTrimmed)
{
    const QString medium = make(modelsFolder() + QStringLiteral("/openai_whisper-medium"));
    EXPECT_EQ(TranscriptionSettings::modelFolderPath(WhisperModelSize::medium), medium);
    EXPECT_EQ(TranscriptionSettings::modelFolderPath(WhisperModelSize::base), std::nullopt);

    // The test does not create this folder: a manual path is taken as given, apart from the white
    // space trimmed around it.
    TranscriptionSettings::setManualModelFolder(QStringLiteral(" \t/srv/models\n"));
    for (WhisperModelSize size : allCases<WhisperModelSize>())
        EXPECT_EQ(TranscriptionSettings::modelFolderPath(size), QStringLiteral("/srv/models"));
    // White space alone counts as no manual folder, so the lookup returns to the installed one.
    TranscriptionSettings::setManualModelFolder(QStringLiteral("  \n"));
    EXPECT_EQ(TranscriptionSettings::modelFolderPath(WhisperModelSize::medium), medium);
}

}  // namespace
