// A job whose files cannot be written beside the media (a full disk) ends failed, with the
// failure named in its sheet and the sidebar line in the window's language; its cues stay.
#include "ui/jobs/SubtitleTranslationProgressSheet.h"
#include "ui/jobs/TranscriptionProgressSheet.h"

#include "JobSheetTestSupport.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "jobs/TranscriptionViewModel.h"
#include "support/FileBytes.h"
#include "support/SmallTmpfs.h"
#include "../player/PlayerModelFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;
using namespace JobSheetTest;

namespace {

// Every text the sheet shows.
QString visibleText(QWidget* sheet)
{
    QStringList texts;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->isVisibleTo(sheet))
            texts.append(label->text());
    return texts.join(u'\n');
}

class JobSaveFailureTest : public PlayerModelTest {
protected:
    void TearDown() override
    {
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        PlayerModelTest::TearDown();
    }
};

TEST_F(JobSaveFailureTest, AJobWhoseSaveFailsEndsFailedWithTheFailureInItsSheet)
{
    // What each job shows once its last step ran: failed or not, the error line, the texts of its
    // sheet, whether Apply is offered and how many cues it kept.
    struct Outcome {
        bool failed = false;
        QString error;
        QString sheetText;
        bool applyShown = false;
        qsizetype cues = 0;
    };
    struct Case {
        const char* name;
        std::function<Outcome(const QString& media, PlayerViewModel* player)> finish;
    };
    const Case jobs[] = {
        {"transcription", [](const QString& media, PlayerViewModel* player) {
             TranscriptionViewModel model;
             TranscriptionProgressSheet sheet(&model, player);
             sheet.show();
             TranscriptionJob job;
             job.mediaTitle = u"talk"_s;
             job.mediaURL = QUrl::fromLocalFile(media);
             job.status = TranscriptionJob::JobStatus::transcribing;
             TranscriptionChunk chunk;
             chunk.coreEndTime = 30;
             chunk.sourceEndTime = 30;
             chunk.status = TranscriptionChunk::ChunkStatus::completed;
             chunk.resultCues = {cue(1, u"hello"_s), cue(3, u"again"_s)};
             job.chunks = {chunk};
             model.setCurrentJob(job);
             model.checkJobCompletion();
             settle();
             return Outcome{model.currentJob()->status == TranscriptionJob::JobStatus::failed,
                            model.errorMessage().value_or(QString()), visibleText(&sheet),
                            shows(&sheet, u"applyButton"_s), model.transcriptionCues().size()};
         }},
        {"translation", [](const QString& media, PlayerViewModel* player) {
             SubtitleTranslationViewModel model;
             SubtitleTranslationProgressSheet sheet(&model, player);
             sheet.show();
             SubtitleTranslationJob job;
             job.mediaTitle = u"talk"_s;
             job.mediaURL = QUrl::fromLocalFile(media);
             job.targetLanguage = SubtitleTranslationLanguage::english;
             job.status = SubtitleTranslationJob::JobStatus::translating;
             SubtitleTranslationChunk chunk;
             chunk.endTime = 30;
             chunk.status = SubtitleTranslationChunk::ChunkStatus::completed;
             chunk.sourceCues = {cue(1, u"안녕"_s), cue(3, u"다시"_s)};
             chunk.translatedCues = {cue(1, u"hello"_s), cue(3, u"again"_s)};
             job.chunks = {chunk};
             model.setCurrentJob(job);
             model.checkJobCompletion();
             settle();
             return Outcome{model.currentJob()->status == SubtitleTranslationJob::JobStatus::failed,
                            model.errorMessage().value_or(QString()), visibleText(&sheet),
                            shows(&sheet, u"applyButton"_s), model.translatedCues().size()};
         }},
    };
    struct Language {
        AppLanguage language;
        const char* autoSave;  // the failure's words in that language
    };
    const Language languages[] = {
        {AppLanguage::english, "Auto-save"},
        {AppLanguage::korean, "자동 저장 실패"},
        {AppLanguage::japanese, "自動保存"},
    };
    for (const Case& c : jobs) {
        for (const Language& l : languages) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(languageIndex(l.language)));
            LocalizationManager::shared().setCurrentLanguage(l.language);
            SmallTmpfs disk(64 * 1024);
            if (!disk.mounted())
                GTEST_SKIP() << disk.reason().toStdString();
            const QString media = disk.filePath(u"talk.mp4"_s);
            ASSERT_TRUE(writeFile(media, "media"));
            ASSERT_TRUE(disk.fill());

            const Outcome outcome = c.finish(media, vm.get());
            const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
            EXPECT_TRUE(outcome.failed);
            EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(l.autoSave)) && outcome.error.contains(full))
                << outcome.error.toStdString();
            EXPECT_TRUE(outcome.sheetText.contains(outcome.error)) << outcome.sheetText.toStdString();
            // Not the texts of a job that completed.
            EXPECT_FALSE(outcome.sheetText.contains(u"complete"_s, Qt::CaseInsensitive)) << outcome.sheetText.toStdString();
            if (l.language != AppLanguage::korean) {
                EXPECT_FALSE(outcome.error.contains(u"실패"_s)) << outcome.error.toStdString();
            }
            EXPECT_TRUE(outcome.applyShown);
            EXPECT_EQ(outcome.cues, 2);
        }
    }
}

}  // namespace
