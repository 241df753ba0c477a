/*
 * Checks the sidebar's decisions and texts without building a widget: a test puts the three view
 * models of the base fixture into some state, then asks the presenter what it would show. The
 * presenter works on raw pointers to those view models, so it is created after them and dropped
 * before them. Its answers follow the present state, which is why tests swap the job, the
 * installed models or the language under a live presenter and simply ask again. Expected texts are
 * English until a test switches the shared language.
 */
#include "ui/jobs/TranscriptionSidebarPresenter.h"

#include "SidebarTestSupport.h"
#include "ai/ondevice/ModelFolders.h"
#include "jobcontracts/TranscriptionSettings.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace JobSheetTest;
using Status = TranscriptionJob::JobStatus;
using ChunkStatus = TranscriptionChunk::ChunkStatus;
using Foot = TranscriptionSidebarPresenter::Foot;

namespace {

// Sets the two fields the running row's figures are built from and leaves the rest of the chunk at
// its defaults. Progress matters for a chunk in processing, such as 0.5 for one that is half done.
TranscriptionChunk chunk(ChunkStatus status, double progress = 0)
{
    TranscriptionChunk c;
    c.status = status;
    c.progress = progress;
    return c;
}

// The members are public because the table rows' lambdas reach them through a reference to this
// class, which protected access from the test subclasses would not allow. The main table also
// calls TearDown and SetUp by hand between rows, so the pair must stay repeatable within one test.
class TranscriptionSidebarPresenterTest : public SidebarTest {
public:
    void SetUp() override
    {
        // The base class has to run first: the presenter's constructor takes the raw pointers that
        // are read from its members on the next line.
        SidebarTest::SetUp();
        presenter = std::make_unique<TranscriptionSidebarPresenter>(transcription.get(), translation.get(), vm.get());
    }
    void TearDown() override
    {
        // Dropped before the base class cleans up, so the presenter never outlives the view models
        // it points to.
        presenter.reset();
        SidebarTest::TearDown();
    }
    // Replaces the whole current job, so no chunks or status of an earlier call remain. Leaving
    // out the chunks gives a job with an empty list, which the running row must cope with.
    void setJob(Status status, QList<TranscriptionChunk> chunks = {})
    {
        TranscriptionJob job;
        job.mediaTitle = u"Lecture 01"_s;
        job.status = status;
        job.chunks = std::move(chunks);
        transcription->setCurrentJob(job);
    }

    // A manual model folder (the settings' Custom Folder) holding the model file of `modelSize`
    // (none when empty), with `chosenSize` as the stored on-device size.
    void manualFolder(const QString& modelSize, const QString& chosenSize)
    {
        const QString folder = tempPath(u"my models"_s);
        QDir().mkpath(folder);
        // With an empty size the folder still exists but holds no model, which is a different case
        // from having no manual folder set.
        if (!modelSize.isEmpty()) {
            // The size is part of the file name: "small" gives ggml-small.bin. The content is just
            // a few bytes, so the rows using this folder depend on the file being there under that
            // name, not on a loadable model.
            QFile file(folder + u"/ggml-"_s + modelSize + u".bin"_s);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("model");
        }
        // The path is stored with spaces before it and a line break after it. The row that expects
        // Start to be enabled therefore also proves that such surrounding whitespace does not stop
        // the folder from being found.
        TranscriptionSettings::setManualModelFolder(u"  "_s + folder + u"\n"_s);
        // The parsed size is dereferenced unchecked, so chosenSize must be a raw value the enum
        // knows, such as "base" or "large-v3".
        TranscriptionSettings::setWhisperModelSize(*fromRawValue<WhisperModelSize>(chosenSize));
    }

    std::unique_ptr<TranscriptionSidebarPresenter> presenter;
};

}  // namespace

// Start, the local-files notice, the model row and its notice in each situation of the open
// media, the engine, the installed models and the job.
TEST_F(TranscriptionSidebarPresenterTest, StartAndNoticesFollowMediaEngineModelsAndJob)
{
    // A row's arrange step receives the fixture as an argument and captures nothing, so it acts on
    // the members rebuilt for that row. The four flags are given in the order declared here.
    struct Case {
        const char* name;
        std::function<void(TranscriptionSidebarPresenterTest&)> arrange;
        bool start, localFilesNotice, modelRow, noModelNotice;
    };
    // Start and the notices are independent answers. Web media with the on-device engine and no
    // model reads false, true, true, true: Start is off, and both notices show together with the
    // model row.
    const QList<Case> cases{
        {"nothing open", [](auto&) {}, false, false, false, false},
        {"local file, cloud engine", [](auto& t) { t.openLocal(); }, true, false, false, false},
        {"web media", [](auto& t) { t.openWeb(); }, false, true, false, false},
        {"local file, on-device engine, a model installed",
         [](auto& t) {
             t.openLocal();
             t.installModel(u"small"_s);
             t.transcription->setSelectedEngine(TranscriptionEngineType::whisperLocal);
         },
         true, false, true, false},
        {"local file, on-device engine, no model",
         [](auto& t) {
             t.openLocal();
             t.transcription->setSelectedEngine(TranscriptionEngineType::whisperLocal);
         },
         false, false, true, true},
        {"local file, on-device engine, a manual folder holding the chosen size's model",
         [](auto& t) {
             t.openLocal();
             // In a manual folder the file must match the stored size. Here both are "small", so
             // Start is enabled and the notice stays away.
             t.manualFolder(u"small"_s, u"small"_s);
             t.transcription->setSelectedEngine(TranscriptionEngineType::whisperLocal);
         },
         true, false, true, false},
        {"local file, on-device engine, a manual folder holding another size's model",
         [](auto& t) {
             t.openLocal();
             // The folder does hold a model, but large-v3 does not serve a stored size of base.
             // The outcome is the same as with an empty folder: Start off, notice on.
             t.manualFolder(u"large-v3"_s, u"base"_s);
             t.transcription->setSelectedEngine(TranscriptionEngineType::whisperLocal);
         },
         false, false, true, true},
        {"local file, on-device engine, an empty manual folder",
         [](auto& t) {
             t.openLocal();
             t.manualFolder({}, u"base"_s);
             t.transcription->setSelectedEngine(TranscriptionEngineType::whisperLocal);
         },
         false, false, true, true},
        {"web media, on-device engine, no model",
         [](auto& t) {
             t.openWeb();
             t.transcription->setSelectedEngine(TranscriptionEngineType::whisperLocal);
         },
         false, true, true, true},
        {"a job validating", [](auto& t) { t.openLocal(); t.setJob(Status::validating); }, false, false, false, false},
        {"a job refining", [](auto& t) { t.openLocal(); t.setJob(Status::refining); }, false, false, false, false},
        {"a job pending", [](auto& t) { t.openLocal(); t.setJob(Status::pending); }, true, false, false, false},
        {"a job completed", [](auto& t) { t.openLocal(); t.setJob(Status::completed); }, true, false, false, false},
        {"a job failed", [](auto& t) { t.openLocal(); t.setJob(Status::failed); }, true, false, false, false},
        {"a job cancelled", [](auto& t) { t.openLocal(); t.setJob(Status::cancelled); }, true, false, false, false},
        {"an item without a URL", [](auto& t) { t.vm->setHasCurrentItem(true); }, true, false, false, false},
    };
    for (const Case& c : cases) {
        // GoogleTest has already called SetUp once, so the loop first closes that fixture and then
        // opens a fresh one. No job, media or engine choice passes from row to row, and the last
        // SetUp is matched by GoogleTest's own TearDown.
        TearDown();
        SetUp();
        c.arrange(*this);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presenter->isStartEnabled(), c.start);
        EXPECT_EQ(presenter->showsLocalFilesNotice(), c.localFilesNotice);
        EXPECT_EQ(presenter->isModelRowVisible(), c.modelRow);
        EXPECT_EQ(presenter->showsNoModelNotice(), c.noModelNotice);
    }
}

// The same presenter says no and then yes with nothing but two installs in between, so an answer
// remembered from construction or from the first call would fail here.
TEST_F(TranscriptionSidebarPresenterTest, AModelInstalledLaterEnablesStartAtTheNextAnswer)
{
    openLocal();
    transcription->setSelectedEngine(TranscriptionEngineType::whisperLocal);
    EXPECT_FALSE(presenter->isStartEnabled());
    EXPECT_TRUE(TranscriptionSidebarPresenter::modelOptions().isEmpty());
    // Installed largest first on purpose of the last check: the options must come back as Base,
    // Large V3, in order of size and not of installation.
    installModel(u"large-v3"_s);
    installModel(u"base"_s);
    EXPECT_TRUE(presenter->isStartEnabled());
    QStringList labels;
    for (const auto& option : TranscriptionSidebarPresenter::modelOptions())
        labels.append(option.label);
    EXPECT_EQ(labels, (QStringList{u"Base"_s, u"Large V3"_s}));
}

TEST_F(TranscriptionSidebarPresenterTest, PickerLabelsInThreeLanguages)
{
    // The outer lists are indexed by languageIndex(), so their rows must stay in its order:
    // English, Korean, Japanese. The same holds for the chunk labels and the notices below.
    const QList<QStringList> engines{{u"Gemini"_s, u"OpenAI Whisper"_s, u"Whisper (Local)"_s},
                                     {u"Gemini"_s, u"OpenAI Whisper"_s, u"Whisper (로컬)"_s},
                                     {u"Gemini"_s, u"OpenAI Whisper"_s, u"Whisper (ローカル)"_s}};
    const QList<QStringList> chunks{{u"All"_s, u"1"_s, u"3"_s, u"5"_s, u"10"_s},
                                    {u"전체"_s, u"1개"_s, u"3개"_s, u"5개"_s, u"10개"_s},
                                    {u"すべて"_s, u"1件"_s, u"3件"_s, u"5件"_s, u"10件"_s}};
    const QStringList notices{u"No Whisper models installed. Download one in Settings."_s,
                              u"설치된 Whisper 모델이 없습니다. 환경설정에서 모델을 다운로드하세요."_s,
                              u"Whisperモデルがインストールされていません。設定からダウンロードしてください。"_s};
    for (AppLanguage language : kLanguages) {
        // The option lists come from static functions, so the shared language is all they can
        // depend on, and they have to be built anew after each switch.
        LocalizationManager::shared().setCurrentLanguage(language);
        const int i = languageIndex(language);
        QStringList engineLabels, chunkLabels, languageLabels;
        for (const auto& o : TranscriptionSidebarPresenter::engineOptions())
            engineLabels.append(o.label);
        for (const auto& o : TranscriptionSidebarPresenter::chunkOptions())
            chunkLabels.append(o.label);
        for (const auto& o : TranscriptionSidebarPresenter::languageOptions())
            languageLabels.append(o.label);
        EXPECT_EQ(engineLabels, engines[i]);
        EXPECT_EQ(chunkLabels, chunks[i]);
        // Spoken languages are listed by their own names, so this expectation is the same whatever
        // the interface language is.
        EXPECT_EQ(languageLabels, (QStringList{u"한국어"_s, u"English"_s, u"日本語"_s, u"中文"_s}));
        EXPECT_EQ(TranscriptionSidebarPresenter::noModelNoticeText(), notices[i]);
    }
}

// The running row: a truncated percentage, the chunk counts while transcribing, else the stage.
TEST_F(TranscriptionSidebarPresenterTest, RunningRowTruncatesAndCountsChunks)
{
    // Rounding would turn 99.9 into 100% and announce the end while the job is still running;
    // cutting off the fraction gives 99%.
    EXPECT_EQ(TranscriptionSidebarPresenter::inProgressText(0.999), u"In progress: 99%"_s);
    EXPECT_EQ(TranscriptionSidebarPresenter::inProgressText(0.0), u"In progress: 0%"_s);

    struct Case {
        Status status;
        QList<TranscriptionChunk> chunks;
        QString percent, detail;
    };
    // Three finished chunks and one at 0.5 make 3.5 of 7. The failed and pending ones add nothing
    // to the percentage, and the half-done one does not count in the "(3/7)" detail.
    const QList<TranscriptionChunk> sevenWithThreeDone{
        chunk(ChunkStatus::completed), chunk(ChunkStatus::completed), chunk(ChunkStatus::completed),
        chunk(ChunkStatus::processing, 0.5), chunk(ChunkStatus::pending), chunk(ChunkStatus::failed),
        chunk(ChunkStatus::pending)};
    // Transcribing without chunks must give 10% and "(0/0)", so the share of an empty list may not
    // be computed as a division by zero. Merging stays at 92% although it is given half-done
    // chunks: outside transcribing the stage alone fixes the figure.
    const QList<Case> cases{
        {Status::validating, {}, u"In progress: 2%"_s, u"Validating"_s},
        {Status::extracting, {}, u"In progress: 4%"_s, u"Extracting Audio"_s},
        {Status::chunking, {}, u"In progress: 8%"_s, u"Creating Chunks"_s},
        {Status::transcribing, {}, u"In progress: 10%"_s, u"(0/0)"_s},
        // 0.1 + 0.8 × 3.5 / 7 = 0.5
        {Status::transcribing, sevenWithThreeDone, u"In progress: 50%"_s, u"(3/7)"_s},
        {Status::merging, sevenWithThreeDone, u"In progress: 92%"_s, u"Merging Results"_s},
        {Status::refining, {}, u"In progress: 96%"_s, u"VAD Refining"_s},
    };
    for (const Case& c : cases) {
        setJob(c.status, c.chunks);
        SCOPED_TRACE(rawValue(c.status).toStdString());
        EXPECT_TRUE(presenter->showsRunningJob());
        EXPECT_EQ(presenter->runningPercentText(), c.percent);
        EXPECT_EQ(presenter->runningDetailText(), c.detail);
    }
    // Pending belongs with the finished states here: a job that has not begun work has no running
    // row.
    for (Status status : {Status::pending, Status::completed, Status::failed, Status::cancelled}) {
        setJob(status);
        EXPECT_FALSE(presenter->showsRunningJob()) << rawValue(status).toStdString();
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    // Analyzing gives 6%, between extracting at 4% and chunking at 8%, and this Korean check is
    // the one that covers it.
    setJob(Status::analyzing);
    EXPECT_EQ(presenter->runningPercentText(), u"진행 중: 6%"_s);
    EXPECT_EQ(presenter->runningDetailText(), u"음성 구간 분석 중"_s);
}

TEST_F(TranscriptionSidebarPresenterTest, OverwriteMessageListsTheFileNamesOnePerLine)
{
    // Full paths go in, but the message lists bare file names, with a blank line before the first
    // and no line break after the last.
    transcription->setExistingSubtitleFiles({QUrl::fromLocalFile(u"/media/Lecture 01.srt"_s),
                                            QUrl::fromLocalFile(u"/media/Lecture 01.meta.json"_s)});
    EXPECT_EQ(presenter->overwriteMessage(),
              u"The following files already exist and will be overwritten.\n\nLecture 01.srt\nLecture 01.meta.json"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(presenter->overwriteMessage(),
              u"以下のファイルが既に存在します。新しく文字起こしすると上書きされます。\n\nLecture 01.srt\nLecture 01.meta.json"_s);
}

// The answers are tried in an order: translated cues win, then any generation job gives the
// filler, and the empty state is left for when there is neither.
TEST_F(TranscriptionSidebarPresenterTest, FootIsTranslationResultsElseEmptyStateWithoutAJob)
{
    EXPECT_EQ(presenter->foot(), Foot::emptyState);
    setJob(Status::pending);
    EXPECT_EQ(presenter->foot(), Foot::filler);
    setJob(Status::completed);
    EXPECT_EQ(presenter->foot(), Foot::filler);
    translation->setTranslatedCues(cues(2));
    EXPECT_EQ(presenter->foot(), Foot::translationResults);
    // Rebuilding the fixture drops the completed job, so the next answer rests on the translated
    // cues alone.
    TranscriptionSidebarPresenterTest::TearDown();
    SetUp();
    translation->setTranslatedCues(cues(1));
    EXPECT_EQ(presenter->foot(), Foot::translationResults);  // no generation job: still the results
}

TEST_F(TranscriptionSidebarPresenterTest, ResultsHeaderAndSavedFileNames)
{
    transcription->setTranscriptionCues(cues(1));
    transcription->setGeneratedSubtitleFiles({QUrl::fromLocalFile(u"/media/a/Talk.srt"_s),
                                             QUrl::fromLocalFile(u"/media/a/Talk.full_subtitle.json"_s)});
    // The count is put into a fixed text, so a single cue also reads "1 segments".
    EXPECT_EQ(presenter->resultsHeaderText(), u"Results (1 segments)"_s);
    EXPECT_EQ(presenter->generatedFileNames(), (QStringList{u"Talk.srt"_s, u"Talk.full_subtitle.json"_s}));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(presenter->resultsHeaderText(), u"결과 (1개 구간)"_s);
}

TEST_F(TranscriptionSidebarPresenterTest, TheModelChoiceIsStoredAtOnceAndTheEngineChoiceIsNot)
{
    installModel(u"medium"_s);
    // The size goes straight to the stored settings through a static call, without passing through
    // the view model. The engine and chunk choices below change the view model instead.
    TranscriptionSidebarPresenter::selectModelSize(WhisperModelSize::medium);
    EXPECT_EQ(reloaded().stringValue(TranscriptionSettings::whisperModelKey), u"medium"_s);
    EXPECT_EQ(TranscriptionSidebarPresenter::selectedModelSize(), WhisperModelSize::medium);

    presenter->selectEngine(TranscriptionEngineType::openai);
    presenter->selectChunkOption(TranscriptionViewModel::ChunkSelectionOption::three);
    EXPECT_EQ(transcription->selectedEngine(), TranscriptionEngineType::openai);
    EXPECT_EQ(transcription->selectedChunkSelectionOption(), TranscriptionViewModel::ChunkSelectionOption::three);
    // Picking an engine in the sidebar holds for the view model at hand and must not change the
    // stored default.
    EXPECT_FALSE(reloaded().contains(TranscriptionSettings::defaultEngineKey));
}

TEST_F(TranscriptionSidebarPresenterTest, StartWithoutAURLAsksNothingAndCloseLeavesTheJob)
{
    // An item without a URL still leaves Start enabled, as the table above shows, so start()
    // itself has to cope with the missing URL: neither a job nor the overwrite question may
    // result.
    vm->setHasCurrentItem(true);
    presenter->start();
    EXPECT_EQ(transcription->currentJob(), nullptr);
    EXPECT_FALSE(transcription->isOverwriteConfirmationVisible());

    vm->setIsTranscriptionVisible(true);
    setJob(Status::transcribing);
    presenter->close();
    EXPECT_FALSE(vm->isTranscriptionVisible());
    // Stops the test here if closing dropped the job, since the next line dereferences it.
    ASSERT_NE(transcription->currentJob(), nullptr);
    EXPECT_EQ(transcription->currentJob()->status, Status::transcribing);
}
