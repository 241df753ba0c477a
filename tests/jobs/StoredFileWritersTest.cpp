// Every writer of a stored file on a disk that is full: the old bytes stay as they were, and the
// failure is reported as one (never a success that leaves an empty file).
#include "ai/ondevice/WhisperModelFile.h"
#include "core/LocalizationManager.h"
#include "core/SubtitleCue.h"
#include "jobs/PlatformFailure.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "jobs/TranscriptionArtifacts.h"
#include "jobs/TranscriptionViewModel.h"
#include "platform/Preferences.h"
#include "support/SmallTmpfs.h"
#include "support/TempPreferences.h"
#include "support/FileBytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

SubtitleCue cue(double start, double end, const QString& text) { return SubtitleCue{QUuid::createUuid(), start, end, text, {}}; }

class StoredFileWritersTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    }
};

TEST_F(StoredFileWritersTest, AFullDiskKeepsTheOldBytesAndReportsTheFailure)
{
    // What a writer left: whether it said it failed, and its words for it.
    struct Outcome {
        bool failed = false;
        QString report;
    };
    struct Case {
        const char* name;
        QStringList files;  // made with old bytes before the disk fills
        std::function<Outcome(const QString& folder)> write;
    };
    const Case cases[] = {
        {"preferences", {u"preferences.json"_s}, [](const QString& folder) {
             Preferences prefs(folder + u"/preferences.json"_s);
             prefs.setString(u"volume_label"_s, QString(3000, u'v'));
             // The change lives on in memory for the run.
             EXPECT_EQ(prefs.stringValue(u"volume_label"_s), QString(3000, u'v'));
             return Outcome{!prefs.sync(), {}};
         }},
        {"transcription artifacts", {u"talk.meta.json"_s, u"talk.full_subtitle.json"_s, u"talk.srt"_s},
         [](const QString& folder) {
             TranscriptionViewModel model;
             const QList<QUrl> written = model.saveArtifacts(u"talk"_s, {cue(1, 2, u"hello"_s)},
                                                             QUrl::fromLocalFile(folder + u"/talk.mp4"_s), std::nullopt);
             return Outcome{written.isEmpty() && model.errorMessage().has_value(), model.errorMessage().value_or(QString())};
         }},
        {"chunk artifact", {u"chunk_0000.json"_s}, [](const QString& folder) {
             TranscriptionChunk chunk;
             try {
                 writeJSONArtifact(TranscriptionChunkJSONArtifact(chunk, {cue(0, 1, u"a"_s)}), folder + u"/chunk_0000.json"_s);
                 return Outcome{false, {}};
             } catch (const PlatformFailure& failure) {
                 return Outcome{true, failure.localizedDescription()};
             }
         }},
        {"translated subtitles", {u"talk-en.srt"_s}, [](const QString& folder) {
             SubtitleTranslationViewModel model;
             // The user's own talk-en.srt is first put aside as a backup, which needs no space;
             // the new file then cannot be written.
             const QList<QUrl> written = model.autoSaveTranslatedSubtitles(
                 {cue(1, 2, u"hello"_s)}, QUrl::fromLocalFile(folder + u"/talk.mp4"_s), SubtitleTranslationLanguage::english);
             return Outcome{written.isEmpty() && model.errorMessage().has_value(), model.errorMessage().value_or(QString())};
         }},
        {"model manifest", {WhisperModelFile::manifestName, u"ggml-base.bin"_s}, [](const QString& folder) {
             return Outcome{!WhisperModelFile::writeManifest(folder, u"ggml-base.bin"_s, 1234, QByteArray(64, 'a')), {}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallTmpfs disk(64 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.reason().toStdString();
        QMap<QString, QByteArray> old;
        for (const QString& name : c.files) {
            // A document the store reads: one it could not read it would copy aside first.
            old.insert(name, name == u"preferences.json"_s ? QByteArray(R"({"version": 1, "values": {}})")
                                                            : "old bytes of " + name.toUtf8());
            ASSERT_TRUE(writeFile(disk.filePath(name), old.value(name)));
        }
        ASSERT_TRUE(disk.fill());

        const Outcome outcome = c.write(disk.path());
        EXPECT_TRUE(outcome.failed);
        if (!outcome.report.isNull()) {
            EXPECT_TRUE(outcome.report.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << outcome.report.toStdString();
        }
        for (const QString& name : c.files)
            EXPECT_EQ(readAll(disk.filePath(name)), old.value(name)) << name.toStdString();
        // Nothing half-written is left behind beside them.
        disk.unfill();
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.removeIf([](const QString& name) { return name.contains(u".backup-"_s); });
        EXPECT_EQ(left.size(), c.files.size()) << left.join(u", "_s).toStdString();
    }
}

// A save that was killed leaves its temporary beside the user's media; the job's next save
// removes its own that have been left for a minute, never another file's nor a fresh one.
TEST_F(StoredFileWritersTest, AJobRemovesTheTemporariesThatAKilledSaveLeftBesideTheMedia)
{
    struct Case {
        const char* name;
        QString target;
        std::function<QList<QUrl>(const QString& folder)> save;
    };
    const Case cases[] = {
        {"transcription", u"talk.srt"_s, [](const QString& folder) {
             TranscriptionViewModel model;
             return model.saveArtifacts(u"talk"_s, {cue(1, 2, u"hello"_s)}, QUrl::fromLocalFile(folder + u"/talk.mp4"_s),
                                        std::nullopt);
         }},
        {"translation", u"talk-en.srt"_s, [](const QString& folder) {
             SubtitleTranslationViewModel model;
             return model.autoSaveTranslatedSubtitles({cue(1, 2, u"hello"_s)}, QUrl::fromLocalFile(folder + u"/talk.mp4"_s),
                                                      SubtitleTranslationLanguage::english);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        // The names a write of the target gives its temporary; the stale one is aged below.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(QFile::encodeName(c.target), QCryptographicHash::Sha256).toHex().left(12));
        const QString stale = folder.filePath(u".mirvanta-"_s + digest + u"-0123456789abcdef.tmp"_s);
        ASSERT_TRUE(writeFile(stale, "half"));
        const QString fresh = folder.filePath(u".mirvanta-"_s + digest + u"-fedcba9876543210.tmp"_s);
        ASSERT_TRUE(writeFile(fresh, "being written"));
        const QString anotherFiles = folder.filePath(u".mirvanta-000000000000-0123456789abcdef.tmp"_s);
        ASSERT_TRUE(writeFile(anotherFiles, "not ours"));
        for (const QString& path : {stale, anotherFiles}) {
            const struct timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
        }

        EXPECT_FALSE(c.save(folder.path()).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(stale));
        EXPECT_TRUE(QFileInfo::exists(fresh));
        EXPECT_TRUE(QFileInfo::exists(anotherFiles));
    }
}

}  // namespace
