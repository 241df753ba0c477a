// A job whose files cannot be written beside the media (a full disk) ends failed, with the
// failure named in its sheet and the sidebar line in the window's language; its cues stay.
#include "ui/jobs/StageNodeView.h"
#include "ui/jobs/SubtitleTranslationProgressSheet.h"
#include "ui/jobs/TranscriptionProgressSheet.h"

#include "JobSheetTestSupport.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "jobs/TranscriptionViewModel.h"
#include "support/FileBytes.h"
#include "support/SmallTmpfs.h"
#include "../player/PlayerModelFixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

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

// The sheet's stage nodes, one letter each (C completed, A active, F failed, - to come), then its
// arrows (> accent, . not); empty for a sheet without a pipeline.
QString pipelineState(QWidget* sheet)
{
    QString state;
    for (StageNodeView* node : sheet->findChildren<StageNodeView*>())
        state += node->isFailed() ? u'F' : node->isCompleted() ? u'C' : node->isActive() ? u'A' : u'-';
    const QList<QLabel*> arrows = sheet->findChildren<QLabel*>(QRegularExpression(u"^stageArrow\\d$"_s));
    if (!arrows.isEmpty())
        state += u' ';
    for (QLabel* arrow : arrows)
        state += arrow->property("accent").toBool() ? u'>' : u'.';
    return state;
}

// A job whose every step up to the save ran: one chunk transcribed with two cues.
TranscriptionJob transcribedJob(const QString& media)
{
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
    return job;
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
        QString pipeline;
    };
    struct Case {
        const char* name;
        std::function<Outcome(const QString& media, PlayerViewModel* player)> finish;
        // The steps before the save done, the save's own step failed; the translation sheet
        // draws no pipeline.
        QString pipeline;
    };
    const Case jobs[] = {
        {"transcription", [](const QString& media, PlayerViewModel* player) {
             TranscriptionViewModel model;
             TranscriptionProgressSheet sheet(&model, player);
             sheet.show();
             model.setCurrentJob(transcribedJob(media));
             model.checkJobCompletion();
             settle();
             return Outcome{model.currentJob()->status == TranscriptionJob::JobStatus::failed,
                            model.errorMessage().value_or(QString()), visibleText(&sheet),
                            shows(&sheet, u"applyButton"_s), model.transcriptionCues().size(),
                            pipelineState(&sheet)};
         }, u"CCCCCF >>>>>"_s},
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
                            shows(&sheet, u"applyButton"_s), model.translatedCues().size(),
                            pipelineState(&sheet)};
         }, QString()},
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
            EXPECT_EQ(outcome.pipeline.toStdString(), c.pipeline.toStdString());
        }
    }
}

// The save step stays marked only while the job stands failed there: the language's redraw keeps
// it, a job moved on (a retried chunk) or failing at another step afterwards does not show it.
TEST_F(JobSaveFailureTest, TheSaveStepIsMarkedOnlyWhileTheJobStandsFailedThere)
{
    SmallTmpfs disk(64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason().toStdString();
    const QString media = disk.filePath(u"talk.mp4"_s);
    ASSERT_TRUE(writeFile(media, "media"));
    ASSERT_TRUE(disk.fill());

    TranscriptionViewModel model;
    TranscriptionProgressSheet sheet(&model, vm.get());
    sheet.show();
    model.setCurrentJob(transcribedJob(media));
    model.checkJobCompletion();
    settle();
    ASSERT_TRUE(model.failedAtSave());
    EXPECT_EQ(pipelineState(&sheet).toStdString(), "CCCCCF >>>>>");
    // The failed node keeps its number's place and its title reads as a reached step.
    StageNodeView* saveStep = sheet.stageNodes().last();
    EXPECT_EQ(saveStep->titleLabel()->foregroundRole(), QPalette::WindowText);
    EXPECT_FALSE(saveStep->isPulsing());

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    settle();
    EXPECT_EQ(pipelineState(&sheet).toStdString(), "CCCCCF >>>>>");
    EXPECT_EQ(saveStep->titleLabel()->text(), u"VAD後補正"_s);

    struct Step {
        const char* name;
        TranscriptionJob::JobStatus status;
        QString pipeline;
    };
    const Step steps[] = {
        {"moved on to transcribe again", TranscriptionJob::JobStatus::transcribing, u"CCCA-- >>>.."_s},
        {"failed at another step", TranscriptionJob::JobStatus::failed, u"------ ....."_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        model.currentJob()->status = step.status;
        model.jobChanged();
        settle();
        EXPECT_FALSE(model.failedAtSave());
        EXPECT_EQ(pipelineState(&sheet).toStdString(), step.pipeline.toStdString());
    }
}

}  // namespace
