/*
 * Drives the real sidebar widget over the view models of the base fixture. A test changes a view
 * model or clicks a child widget found by its object name, lets the event loop catch up with
 * settle(), and then reads back what is visible, what the view models hold or what was written to
 * disk. Reading before settle() could see the previous state of the widget. One test carries a
 * generation job through to its saved file against a local server; another lets a translation job
 * fail for want of a key.
 */
#include "ui/jobs/TranscriptionSidebarView.h"

#include "SidebarTestSupport.h"
#include "../../jobs/SpeechMediaFixtures.h"
#include "../../jobs/TranscriptionJobTestSupport.h"
#include "ai/AIProviderSettings.h"
#include "ai/VendorEndpoint.h"
#include "jobcontracts/TranscriptionSettings.h"
#include "platform/FileChooser.h"
#include "support/VendorStandIn.h"
#include "ui/jobs/SubtitleCueListView.h"
#include "ui/jobs/TranscriptionSidebarPresenter.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace JobSheetTest;
using Status = TranscriptionJob::JobStatus;

namespace {

// As in the presenter's tests, the members are public so that the table rows' lambdas can use them
// through a reference, and the fixture may be closed and reopened several times within one test.
class TranscriptionSidebarViewTest : public SidebarTest {
public:
    void SetUp() override
    {
        SidebarTest::SetUp();
        sidebar = std::make_unique<TranscriptionSidebarView>(transcription.get(), translation.get(), vm.get());
        // The width lies inside the allowed 200 to 300, so it is not clamped. It also decides
        // where cue texts wrap, on which the two-line check depends.
        sidebar->resize(250, 900);
        // Child widgets do not count as visible while their window is hidden, so without this the
        // visibility checks would fail whatever the job's state.
        sidebar->show();
        settle();
    }
    void TearDown() override
    {
        // Cleared first, because the export test installs a responder that refers to local
        // variables of its own body; it must not be callable once that body has ended.
        FileChooser::setTestResponder({});
        sidebar.reset();
        SidebarTest::TearDown();
    }
    // Sets the error after the job and then lets the widget update. Without an error argument the
    // view model's message is left alone rather than cleared.
    void setJob(Status status, std::optional<QString> error = std::nullopt)
    {
        TranscriptionJob job;
        job.mediaTitle = u"Lecture 01"_s;
        job.status = status;
        transcription->setCurrentJob(job);
        if (error)
            transcription->setErrorMessage(error);
        settle();
    }
    // Gives null when no child of that type and name exists. Callers use the result directly, so a
    // renamed widget ends the test run with a crash instead of a failed check.
    template <typename T>
    T* part(const QString& name) const
    {
        return sidebar->findChild<T*>(name);
    }
    bool showing(const QString& name) const { return shows(sidebar.get(), name); }
    // Chooses the entry with this label as the user would.
    static void choose(QComboBox* box, const QString& label)
    {
        const int index = box->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        // Qt reports an index set from code as a change but emits activated() just for a user's
        // choice. The signal is therefore sent by hand, or a handler connected to it would not
        // run.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    void click(SubtitleCueListView* list, int row, QPoint offset = {})
    {
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the list itself. A zero offset means the centre of the row; any other is measured from
        // its top left corner.
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // An invalid rectangle means the row is missing or not laid out, and a click there would
        // hit nothing. The assertion leaves just this helper, and the calling test goes on.
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, offset.isNull() ? rect.center() : rect.topLeft() + offset);
    }

    std::unique_ptr<TranscriptionSidebarView> sidebar;
};

}  // namespace

TEST_F(TranscriptionSidebarViewTest, KeepsItsWidthBetween200And300)
{
    EXPECT_EQ(sidebar->minimumWidth(), 200);
    EXPECT_EQ(sidebar->maximumWidth(), 300);
    EXPECT_EQ(sidebar->sizeHint().width(), 250);
    EXPECT_EQ(textOf(sidebar.get(), u"sidebarTitle"_s), u"Subtitle AI"_s);
    // The sidebar already exists at this point, so its title and button have to be retranslated in
    // place.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    settle();
    EXPECT_EQ(textOf(sidebar.get(), u"sidebarTitle"_s), u"字幕AI"_s);
    EXPECT_EQ(textOf(sidebar.get(), u"startButton"_s), u"字幕生成を開始"_s);
}

// What each state of the generation job shows, with its texts.
TEST_F(TranscriptionSidebarViewTest, SectionsFollowTheGenerationJob)
{
    // Both lists hold object names. A block named in neither is not checked for that row:
    // "pending", for instance, says nothing about the error block.
    struct Case {
        const char* name;
        std::function<void(TranscriptionSidebarViewTest&)> arrange;
        QStringList shown, hidden;
    };
    const QList<Case> cases{
        {"no job", [](auto&) {}, {u"emptyState"_s}, {u"runningJobBlock"_s, u"errorBlock"_s, u"resultsBlock"_s, u"footFiller"_s}},
        {"pending", [](auto& t) { t.setJob(Status::pending); }, {u"footFiller"_s},
         {u"runningJobBlock"_s, u"emptyState"_s}},
        {"running", [](auto& t) { t.setJob(Status::merging); }, {u"runningJobBlock"_s, u"footFiller"_s},
         {u"errorBlock"_s, u"resultsBlock"_s, u"emptyState"_s}},
        {"failed with a log",
         [](auto& t) {
             // Logged before setJob(), whose closing settle() then covers the log as well as the
             // error. The following row has the same failure without a log and expects the console
             // box to stay hidden.
             t.transcription->appendLog(u"Job failed: Network error"_s);
             t.setJob(Status::failed, u"Network error"_s);
         },
         {u"errorBlock"_s, u"consoleBox"_s}, {u"runningJobBlock"_s}},
        {"failed without a log", [](auto& t) { t.setJob(Status::failed, u"Network error"_s); },
         {u"errorBlock"_s, u"errorMessage"_s}, {u"consoleBox"_s}},
        {"completed with files",
         [](auto& t) {
             t.setJob(Status::completed);
             t.transcription->setTranscriptionCues(cues(3));
             t.transcription->setGeneratedSubtitleFiles({QUrl::fromLocalFile(u"/m/Talk.srt"_s)});
             // setJob() has already settled once, but the cues and files arrive after it, so the
             // widget needs another turn of the event loop.
             settle();
         },
         {u"resultsBlock"_s, u"autoSaveBlock"_s, u"applyButton"_s}, {u"runningJobBlock"_s, u"emptyState"_s}},
        {"completed, nothing saved",
         [](auto& t) {
             t.setJob(Status::completed);
             t.transcription->setTranscriptionCues(cues(3));
             settle();
         },
         {u"resultsBlock"_s}, {u"autoSaveBlock"_s}},
        {"cancelled", [](auto& t) { t.setJob(Status::cancelled); }, {u"footFiller"_s},
         {u"runningJobBlock"_s, u"errorBlock"_s, u"resultsBlock"_s}},
    };
    for (const Case& c : cases) {
        // Each row starts from a new sidebar, so a block left open by the row before cannot
        // satisfy or spoil a check.
        TearDown();
        SetUp();
        c.arrange(*this);
        SCOPED_TRACE(c.name);
        for (const QString& name : c.shown)
            EXPECT_TRUE(showing(name)) << name.toStdString();
        for (const QString& name : c.hidden)
            EXPECT_FALSE(showing(name)) << name.toStdString();
    }
    // The texts of the last two kinds of block.
    EXPECT_EQ(textOf(sidebar.get(), u"errorLabel"_s), u"<absent>"_s);
    transcription->appendLog(u"line one"_s);
    setJob(Status::failed, u"Network error: connection refused"_s);
    EXPECT_EQ(textOf(sidebar.get(), u"errorLabel"_s), u"Error"_s);
    EXPECT_EQ(textOf(sidebar.get(), u"errorMessage"_s), u"Network error: connection refused"_s);
    // Compares just the end, so anything the log places in front of the message does not matter.
    EXPECT_TRUE(textOf(sidebar.get(), u"consoleText"_s).endsWith(u"line one"_s));
    EXPECT_LE(part<QWidget>(u"consoleBox"_s)->maximumHeight(), 120);
    // The job is still the failed one. The results and saved files must appear all the same, as
    // they follow the cues and the file list rather than a completed status.
    transcription->setTranscriptionCues(cues(3));
    transcription->setGeneratedSubtitleFiles({QUrl::fromLocalFile(u"/m/Talk.srt"_s), QUrl::fromLocalFile(u"/m/Talk.meta.json"_s)});
    settle();
    EXPECT_EQ(textOf(sidebar.get(), u"resultsHeader"_s), u"Results (3 segments)"_s);
    // The file labels share one object name, so they are collected as a list, in the order the
    // files were given.
    EXPECT_EQ(textsOf(sidebar.get(), u"autoSaveFile"_s), (QStringList{u"Talk.srt"_s, u"Talk.meta.json"_s}));
    EXPECT_EQ(textOf(sidebar.get(), u"resultsExportSRT"_s), u"Export SRT"_s);
    EXPECT_EQ(textOf(sidebar.get(), u"applyButton"_s), u"Apply as Subtitles"_s);
}

TEST_F(TranscriptionSidebarViewTest, RowsShowPreciseTimesAndAtMostTwoLines)
{
    const QString longText = u"This cue says far more than two lines of a narrow sidebar can hold, so the row cuts "
                             "it after the second line and marks the cut with an ellipsis."_s;
    // 3725.4 s is 1 h, 2 min and 5.4 s, shown as 1:02:05.400; below an hour the hour part is left
    // out, so 65.0004 s gives 01:05.000. A negative or infinite start has no meaningful clock time
    // and falls back to 00:00.000.
    transcription->setTranscriptionCues({cue(3725.4, longText), cue(65.0004, u"short"_s), cue(-2, u"negative"_s),
                                         cue(std::numeric_limits<double>::infinity(), u"never"_s)});
    settle();
    SubtitleCueListView* list = sidebar->resultList();
    QStringList times;
    for (int row = 0; row < 4; ++row)
        times.append(list->model()->index(row, 0).data(SubtitleCueListModel::TimeTextRole).toString());
    EXPECT_EQ(times, (QStringList{u"1:02:05.400"_s, u"01:05.000"_s, u"00:00.000"_s, u"00:00.000"_s}));
    const QStringList lines = list->displayedLines(0);
    ASSERT_EQ(lines.size(), 2);
    // The character is the single ellipsis sign, not three dots. It has to end the second line,
    // which shows that the text was cut and did not merely happen to fit.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_EQ(list->displayedLines(1), QStringList{u"short"_s});
    // Row heights depend on the text, so the list cannot treat its rows as uniform: the two-line
    // row must be taller than the one-line row.
    EXPECT_GT(list->visualRect(list->model()->index(0, 0)).height(), list->visualRect(list->model()->index(1, 0)).height());
}

// A click anywhere on a row, also on the empty part of the time column, seeks the player to the
// cue's start; in the generation results and in the translation results.
TEST_F(TranscriptionSidebarViewTest, ARowClickSeeksThePlayer)
{
    // A real clip is loaded because the last check waits for the player itself to reach the
    // position.
    ASSERT_TRUE(loadClip());
    // Row 1 starts at 1.75 here and at 2.0 in the other list, so the time reached also tells which
    // list handled the click.
    transcription->setTranscriptionCues({cue(0.5, u"first"_s), cue(1.75, u"second"_s)});
    translation->setTranslatedCues({cue(0.25, u"premier"_s), cue(2.0, u"second"_s)});
    settle();
    ASSERT_TRUE(showing(u"resultList"_s));
    ASSERT_TRUE(showing(u"translationResultList"_s));

    // The clicks go to 1.75, 0.5 and 2.0, so each one must move the time; a click that was ignored
    // would leave the previous value and fail.
    click(sidebar->resultList(), 1);
    EXPECT_DOUBLE_EQ(vm->currentTime(), 1.75);
    click(sidebar->resultList(), 0, QPoint(60, 4));  // right of the time's digits
    EXPECT_DOUBLE_EQ(vm->currentTime(), 0.5);
    click(sidebar->translationResultList(), 1);
    EXPECT_DOUBLE_EQ(vm->currentTime(), 2.0);
    // The view model takes the new time at once, while the player gets there later. Hence the wait
    // of up to five seconds and the tolerance of 0.05 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(vm->player()->currentTime() - 2.0) < 0.05; }, 5000));
}

// Apply puts the cues into the active track and shows subtitles: a new track without one, the
// first track when none is enabled, else the enabled one alone.
TEST_F(TranscriptionSidebarViewTest, ApplyInItsThreeTrackCases)
{
    // changedIndex is the track that should receive the cues, and trackCount the number of tracks
    // afterwards. Without any track these are 0 and 1, as one is added.
    struct Case {
        const char* name;
        QList<SubtitleTrack> tracks;
        int changedIndex;
        qsizetype trackCount;
    };
    const SubtitleTrack first = track(u"first"_s, false);
    const SubtitleTrack second = track(u"second"_s, false);
    SubtitleTrack enabledSecond = track(u"second"_s, true);
    const QList<Case> cases{
        {"no track", {}, 0, 1},
        {"none enabled", {first, second}, 0, 2},
        {"the second enabled", {first, enabledSecond}, 1, 2},
    };
    const QList<SubtitleCue> results = cues(3);
    // Generated and translated results each have their own button, and both must treat the tracks
    // alike, so every case runs once for each.
    for (const QString& button : {u"applyButton"_s, u"translationApplyButton"_s}) {
        for (const Case& c : cases) {
            TearDown();
            SetUp();
            SCOPED_TRACE(std::string(c.name) + " / " + button.toStdString());
            vm->setSubtitleTracks(c.tracks);
            if (button == u"applyButton"_s)
                transcription->setTranscriptionCues(results);
            else
                translation->setTranslatedCues(results);
            settle();
            ASSERT_TRUE(showing(button));
            // A disabled button ignores click(), so the checks below also depend on the button
            // being enabled once there are results.
            part<QPushButton>(button)->click();
            const QList<SubtitleTrack> after = vm->subtitleTracks();
            ASSERT_EQ(after.size(), c.trackCount);
            // Equality means that the old cues were replaced, not added to.
            EXPECT_EQ(after[c.changedIndex].cues, results);
            EXPECT_TRUE(after[c.changedIndex].isEnabled);
            // The other tracks must keep both their cues and their enabled state. In the "no
            // track" case the sole track is the changed one and is skipped, so the empty c.tracks
            // is never indexed.
            for (qsizetype i = 0; i < after.size(); ++i) {
                if (i == c.changedIndex)
                    continue;
                EXPECT_EQ(after[i].cues, c.tracks[i].cues);
                EXPECT_EQ(after[i].isEnabled, c.tracks[i].isEnabled);
            }
        }
    }
}

// An earlier run's subtitles beside the media: Start asks first; Overwrite runs the job (against
// a local Gemini stand-in) and replaces them, Cancel leaves everything as it was.
TEST_F(TranscriptionSidebarViewTest, ExistingSubtitlesRaiseTheQuestionAndItsAnswerDecides)
{
    // Created outside the loop so that it outlives both rounds. Its address is published through
    // the environment variable named for the Gemini endpoint, which keeps the job's requests on
    // this machine.
    VendorStandIn standIn{VendorStandIn::Vendor::gemini};
    ASSERT_TRUE(standIn.start());
    standIn.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
    // One subtitle from 0.5 s to 2 s, which is why the finished job is expected to report a single
    // segment and to save the text "Hello there".
    standIn.setDefaultReplyText(uR"({"subtitles": [{"s": "0.500", "e": "2.000", "t": "Hello there", "p": ""}]})"_s);
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "Overwrite" : "Cancel");
        TearDown();
        SetUp();
        // The key, engine and language are set inside the loop because the fixture has just been
        // rebuilt for this answer.
        AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, standIn.apiKey());
        transcription->setSelectedEngine(TranscriptionEngineType::gemini);
        transcription->setSelectedLanguage(TranscriptionLanguage::english);
        const QString media = SpeechMediaFixtures::speechClip(tempPath(u"movie.mp4"_s));
        ASSERT_FALSE(media.isEmpty());
        // Sharing the base name "movie" with the media is what makes this file count as existing
        // subtitles. It is closed before the media is opened, so its text is on disk by the time
        // it is looked for or replaced.
        QFile old(tempPath(u"movie.srt"_s));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("1\n00:00:01,000 --> 00:00:02,000\nold run\n");
        old.close();
        openLocal(media);
        settle();

        ASSERT_TRUE(part<QPushButton>(u"startButton"_s)->isEnabled());
        part<QPushButton>(u"startButton"_s)->click();
        settle();
        QMessageBox* alert = sidebar->overwriteAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->text(), u"Existing Subtitle File Found"_s);
        EXPECT_EQ(alert->informativeText(), u"The following files already exist and will be overwritten.\n\nmovie.srt"_s);
        // The question comes before any work: no job may exist until it has been answered.
        EXPECT_EQ(transcription->currentJob(), nullptr);

        alert->findChild<QPushButton*>(confirm ? u"overwriteButton"_s : u"cancelOverwriteButton"_s)->click();
        settle();
        // The alert is gone after the answer, so the pointer taken above must not be used from
        // here on.
        EXPECT_EQ(sidebar->overwriteAlert(), nullptr);
        EXPECT_FALSE(transcription->isOverwriteConfirmationVisible());
        if (!confirm) {
            // That nothing starts cannot be waited for as an event, so the test allows some extra
            // time in which a wrongly started job would show itself.
            TranscriptionJobTestSupport::settle(300);
            EXPECT_EQ(transcription->currentJob(), nullptr);
            EXPECT_TRUE(AudioTestSupport::readAll(tempPath(u"movie.srt"_s)).contains("old run"));
            continue;
        }
        // On failure the job's own console log is printed, which tells at which stage it stopped.
        ASSERT_TRUE(TranscriptionJobTestSupport::waitForStatus(*transcription, Status::completed))
            << transcription->consoleLogText().toStdString();
        settle();
        // The title is that of the opened item and not of the file movie.mp4, whereas the saved
        // subtitles take their name from the file.
        EXPECT_EQ(transcription->currentJob()->mediaTitle, u"Lecture 01"_s);
        EXPECT_EQ(textOf(sidebar.get(), u"resultsHeader"_s), u"Results (1 segments)"_s);
        EXPECT_TRUE(textsOf(sidebar.get(), u"autoSaveFile"_s).contains(u"movie.srt"_s));
        EXPECT_TRUE(AudioTestSupport::readAll(tempPath(u"movie.srt"_s)).contains("Hello there"));
    }
}

TEST_F(TranscriptionSidebarViewTest, ModelPickerOffersTheInstalledSizesAndWritesItsKey)
{
    openLocal();
    auto* engine = part<QComboBox>(u"enginePicker"_s);
    choose(engine, u"Whisper (Local)"_s);
    settle();
    EXPECT_EQ(transcription->selectedEngine(), TranscriptionEngineType::whisperLocal);
    EXPECT_TRUE(showing(u"modelRow"_s));
    EXPECT_TRUE(showing(u"noModelNotice"_s));
    // With nothing installed the row stays visible, but its picker is disabled and the notice
    // explains why.
    EXPECT_FALSE(part<QComboBox>(u"modelPicker"_s)->isEnabled());
    EXPECT_FALSE(part<QPushButton>(u"startButton"_s)->isEnabled());

    installModel(u"base"_s);
    installModel(u"medium"_s);
    // The stored size is deliberately one that the picker cannot offer.
    Preferences::shared().setString(TranscriptionSettings::whisperModelKey, u"large-v3"_s);  // not installed
    settle();
    auto* model = part<QComboBox>(u"modelPicker"_s);
    EXPECT_TRUE(model->isEnabled());
    EXPECT_EQ(model->count(), 2);
    // The picker shows no selection instead of quietly jumping to Base, which would display a size
    // that is not the stored one.
    EXPECT_EQ(model->currentIndex(), -1);  // the stored size, which is not offered
    EXPECT_FALSE(showing(u"noModelNotice"_s));
    // Start needs some installed model here, not the stored one. This differs from a manual
    // folder, where the file has to match the chosen size.
    EXPECT_TRUE(part<QPushButton>(u"startButton"_s)->isEnabled());

    choose(model, u"Medium"_s);
    // Read before settle(), so the choice has to be stored within the signal handler and not in a
    // later update.
    EXPECT_EQ(reloaded().stringValue(TranscriptionSettings::whisperModelKey), u"medium"_s);
    settle();
    EXPECT_EQ(model->currentText(), u"Medium"_s);

    choose(engine, u"Gemini"_s);
    settle();
    EXPECT_FALSE(showing(u"modelRow"_s));
    // Two engine choices were made in this test, and neither may have written the stored default.
    EXPECT_EQ(reloaded().stringValue(TranscriptionSettings::defaultEngineKey), std::nullopt);
}

TEST_F(TranscriptionSidebarViewTest, WebMediaShowsBothNoticesAndDisablesBothStarts)
{
    openWeb();
    // An enabled track with four cues gives translation something to work on, so its disabled
    // button is due to the web media and not to a lack of subtitles.
    vm->setSubtitleTracks({trackWith(4, true)});
    settle();
    EXPECT_TRUE(showing(u"localFilesNotice"_s));
    EXPECT_EQ(textOf(sidebar.get(), u"localFilesNoticeText"_s), u"Local files only"_s);
    EXPECT_FALSE(part<QPushButton>(u"startButton"_s)->isEnabled());
    EXPECT_EQ(textOf(sidebar.get(), u"translationStatus"_s), u"VAD-based translation supports local media only."_s);
    EXPECT_FALSE(part<QPushButton>(u"translationStartButton"_s)->isEnabled());
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    settle();
    EXPECT_EQ(textOf(sidebar.get(), u"localFilesNoticeText"_s), u"로컬 파일만 지원됩니다"_s);
}

// Start Translation hands the active track's cues, the title and the URL to a new job; the job
// fails at once without the vendor's key and the red line shows why.
TEST_F(TranscriptionSidebarViewTest, StartTranslationStartsAJobWhoseFailureShows)
{
    openLocal(tempPath(u"Lecture 01.mp4"_s));
    // The five cues of the enabled track are the "5" in the status text below.
    vm->setSubtitleTracks({trackWith(5, true)});
    choose(part<QComboBox>(u"vendorPicker"_s), u"Anthropic Claude"_s);
    choose(part<QComboBox>(u"targetPicker"_s), u"日本語"_s);
    settle();
    EXPECT_EQ(textOf(sidebar.get(), u"translationStatus"_s), u"Translating 5 subtitles using VAD chunks."_s);
    ASSERT_TRUE(part<QPushButton>(u"translationStartButton"_s)->isEnabled());
    part<QPushButton>(u"translationStartButton"_s)->click();
    // The failure is reported through the event loop, so the test has to wait for it. The job may
    // not exist yet on the first look, hence the null check before its status.
    ASSERT_TRUE(TranscriptionJobTestSupport::waitUntil([&] {
        return translation->currentJob() && translation->currentJob()->status == SubtitleTranslationJob::JobStatus::failed;
    }, 10000));
    const SubtitleTranslationJob& job = *translation->currentJob();
    EXPECT_EQ(job.vendor, SubtitleTranslationVendor::anthropic);
    EXPECT_EQ(job.targetLanguage, SubtitleTranslationLanguage::japanese);
    EXPECT_EQ(job.mediaTitle, u"Lecture 01"_s);
    EXPECT_EQ(job.mediaURL, QUrl::fromLocalFile(tempPath(u"Lecture 01.mp4"_s)));
    // Starting opens the progress sheet, and the failure must not close it.
    EXPECT_TRUE(translation->isProgressSheetVisible());
    settle();
    // Checks that there is a message before it is dereferenced two lines below; the red line has
    // to repeat it word for word.
    ASSERT_TRUE(translation->errorMessage());
    EXPECT_TRUE(showing(u"translationError"_s));
    EXPECT_EQ(textOf(sidebar.get(), u"translationError"_s), *translation->errorMessage());
    EXPECT_TRUE(part<QPushButton>(u"translationStartButton"_s)->isEnabled());  // failed: not running
}

TEST_F(TranscriptionSidebarViewTest, RunningRowsOpenTheirSheetsAndCloseHidesTheSidebarOnly)
{
    setJob(Status::transcribing);
    // This job has no chunks, and its row reads 0%, while a generation job without chunks already
    // stands at 10% for the stages before transcribing.
    SubtitleTranslationJob translating;
    translating.status = SubtitleTranslationJob::JobStatus::translating;
    translation->setCurrentJob(translating);
    // Set to true first, or the check after closing would pass without the button having done
    // anything.
    vm->setIsTranscriptionVisible(true);
    settle();
    EXPECT_EQ(textOf(sidebar.get(), u"runningJobRowPercent"_s), u"In progress: 10%"_s);
    EXPECT_EQ(textOf(sidebar.get(), u"runningJobRowDetail"_s), u"(0/0)"_s);
    EXPECT_EQ(textOf(sidebar.get(), u"translationRunningRowPercent"_s), u"Translation in progress: 0%"_s);
    EXPECT_EQ(textOf(sidebar.get(), u"translationRunningRowDetail"_s), u"(0/0)"_s);

    // The rows are looked up as QAbstractButton, which finds any kind of button, so the test does
    // not depend on the class that draws them.
    part<QAbstractButton>(u"runningJobRow"_s)->click();
    EXPECT_TRUE(transcription->isProgressSheetVisible());
    part<QAbstractButton>(u"translationRunningRow"_s)->click();
    EXPECT_TRUE(translation->isProgressSheetVisible());
    part<QAbstractButton>(u"closeButton"_s)->click();
    EXPECT_FALSE(vm->isTranscriptionVisible());
    // Closing hides the sidebar and leaves the job running, so work in progress is not lost with
    // the panel.
    EXPECT_EQ(transcription->currentJob()->status, Status::transcribing);
}

TEST_F(TranscriptionSidebarViewTest, ExportButtonsSaveThroughTheJobExports)
{
    QList<FileChooser::Request> asked;
    // Answers in place of the file dialog and accepts the proposed name inside the temporary
    // folder. The file names awaited below are therefore the ones the exports themselves suggest.
    FileChooser::setTestResponder([&](const FileChooser::Request& request) {
        asked.append(request);
        return QList<QUrl>{QUrl::fromLocalFile(tempPath(request.proposedName))};
    });
    // The job supplies the title "Lecture 01", which becomes the name of the generated export.
    // There is no translation job here, and that export falls back to "translation".
    setJob(Status::completed);
    transcription->setTranscriptionCues({cue(1, u"generated"_s)});
    translation->setTranslatedCues({cue(2, u"translated"_s)});
    settle();
    part<QPushButton>(u"resultsExportSRT"_s)->click();
    part<QPushButton>(u"translationExportVTT"_s)->click();
    // The files may appear after the clicks have returned, so the test waits for both before it
    // reads either.
    ASSERT_TRUE(TranscriptionJobTestSupport::waitUntil(
        [&] { return QFile::exists(tempPath(u"Lecture 01.srt"_s)) && QFile::exists(tempPath(u"translation.vtt"_s)); }, 5000));
    EXPECT_TRUE(AudioTestSupport::readAll(tempPath(u"Lecture 01.srt"_s)).contains("generated"));
    const QByteArray vtt = AudioTestSupport::readAll(tempPath(u"translation.vtt"_s));
    EXPECT_TRUE(vtt.startsWith("WEBVTT"));
    EXPECT_TRUE(vtt.contains("translated"));
    // Two clicks, two requests: neither export may ask twice or save without asking.
    EXPECT_EQ(asked.size(), 2);
}
