/*
 * Feeds tracks, media, jobs, language and preferences into the fixture's models and reads back
 * what the presenter reports: start button, status line, progress block, model name and results
 * header. The presenter is built on `translation` and `vm`, so a change made on either shows up
 * through it without a reload. Language and model choices live in shared singletons, which the
 * tests change directly. Where a test counts `changed` signals, it connects after its own setup,
 * so only the later steps are counted.
 */
#include "ui/jobs/TranslationSectionPresenter.h"

#include "SidebarTestSupport.h"
#include "ai/AIProviderSettings.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace JobSheetTest;
using JobStatus = SubtitleTranslationJob::JobStatus;
using ChunkStatus = SubtitleTranslationChunk::ChunkStatus;
using SectionStatus = TranslationSectionPresenter::Status;

namespace {

// Members are public because the case lambdas reach them through a fixture reference; protected
// access would not compile from the class that TEST_F derives.
class TranslationSectionPresenterTest : public SidebarTest {
public:
    void SetUp() override
    {
        SidebarTest::SetUp();
        // The presenter takes raw pointers to both models, so it can be built only after the base
        // SetUp.
        presenter = std::make_unique<TranslationSectionPresenter>(translation.get(), vm.get());
    }
    void TearDown() override
    {
        // Destroyed before the base tears down, so the presenter never outlives the models it
        // points to.
        presenter.reset();
        SidebarTest::TearDown();
    }
    // Replaces the current job with a new one whose first `completed` chunks are done and the rest
    // pending. For example, (translating, 7, 3) completes chunks 0 to 2 and leaves 3 to 6 pending.
    // With the defaults the job has no chunks.
    void setJob(JobStatus status, int chunkCount = 0, int completed = 0)
    {
        SubtitleTranslationJob job;
        job.status = status;
        for (int i = 0; i < chunkCount; ++i) {
            SubtitleTranslationChunk c;
            c.index = i;
            c.status = i < completed ? ChunkStatus::completed : ChunkStatus::pending;
            job.chunks.append(c);
        }
        translation->setCurrentJob(job);
    }

    std::unique_ptr<TranslationSectionPresenter> presenter;
};

}  // namespace

// The start button and the status line for each state of the player's track and media; the
// checks run in their order, so the first reason that holds is the one shown.
TEST_F(TranslationSectionPresenterTest, StartAndStatusFollowTheTrackTheMediaAndTheJob)
{
    // `start` and `status` are separate expectations: with no current item, or while a job is
    // translating, the status is still ready although the button is disabled. A failed job enables
    // the button again.
    struct Case {
        const char* name;
        std::function<void(TranslationSectionPresenterTest&)> arrange;
        bool start;
        SectionStatus status;
        QString text;
    };
    const QString none = u"No subtitles to translate. Load existing subtitles or complete subtitle generation first."_s;
    const QString web = u"VAD-based translation supports local media only."_s;
    // Web media without subtitles reports the missing subtitles, not the web limit, which shows
    // that the subtitle check comes first. Of two tracks the enabled one gives the count (9, not
    // 7); with none enabled the first one does (7).
    const QList<Case> cases{
        {"no track", [](auto& t) { t.openLocal(); }, false, SectionStatus::noSubtitles, none},
        {"an empty track", [](auto& t) { t.openLocal(); t.vm->setSubtitleTracks({trackWith(0, true)}); }, false,
         SectionStatus::noSubtitles, none},
        {"web media with subtitles", [](auto& t) { t.openWeb(); t.vm->setSubtitleTracks({trackWith(4, true)}); }, false,
         SectionStatus::webMedia, web},
        {"web media without subtitles", [](auto& t) { t.openWeb(); }, false, SectionStatus::noSubtitles, none},
        {"ready", [](auto& t) { t.openLocal(); t.vm->setSubtitleTracks({trackWith(120, true)}); }, true,
         SectionStatus::ready, u"Translating 120 subtitles using VAD chunks."_s},
        {"none enabled: the first track counts",
         [](auto& t) { t.openLocal(); t.vm->setSubtitleTracks({trackWith(7, false), trackWith(9, false)}); }, true,
         SectionStatus::ready, u"Translating 7 subtitles using VAD chunks."_s},
        {"the enabled track counts",
         [](auto& t) { t.openLocal(); t.vm->setSubtitleTracks({trackWith(7, false), trackWith(9, true)}); }, true,
         SectionStatus::ready, u"Translating 9 subtitles using VAD chunks."_s},
        {"no current item", [](auto& t) { t.vm->setSubtitleTracks({trackWith(3, true)}); }, false, SectionStatus::ready,
         u"Translating 3 subtitles using VAD chunks."_s},
        {"a job translating",
         [](auto& t) {
             t.openLocal();
             t.vm->setSubtitleTracks({trackWith(3, true)});
             t.setJob(JobStatus::translating);
         },
         false, SectionStatus::ready, u"Translating 3 subtitles using VAD chunks."_s},
        {"a job failed",
         [](auto& t) {
             t.openLocal();
             t.vm->setSubtitleTracks({trackWith(3, true)});
             t.setJob(JobStatus::failed);
         },
         true, SectionStatus::ready, u"Translating 3 subtitles using VAD chunks."_s},
    };
    for (const Case& c : cases) {
        // gtest has already run SetUp once, so each case first tears that state down and builds a
        // new one. The calls stay paired, because gtest's own TearDown ends the last case.
        TearDown();
        SetUp();
        c.arrange(*this);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presenter->isStartEnabled(), c.start);
        EXPECT_EQ(presenter->status(), c.status);
        EXPECT_EQ(presenter->statusText(), c.text);
    }
}

TEST_F(TranslationSectionPresenterTest, ReadyTextFollowsTheLanguageWithoutReloading)
{
    openLocal();
    vm->setSubtitleTracks({trackWith(120, true)});
    int changes = 0;
    // Connected after the track is set, so the count starts with the language change.
    QObject::connect(presenter.get(), &TranslationSectionPresenter::changed, [&] { ++changes; });
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    // Only some signal is required; how many a language change causes is left open.
    EXPECT_GT(changes, 0);
    EXPECT_EQ(presenter->statusText(), u"현재 자막 120개를 VAD 청크 기준으로 번역합니다."_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    // The track is never set again, so the 120 in both texts comes from the one already loaded.
    EXPECT_EQ(presenter->statusText(), u"現在の字幕120件をVADチャンク基準で翻訳します。"_s);
}

// Percentages are cut, not rounded: 3 of 7 is 42.86 and shows 42%, 2 of 3 is 66.67 and shows 66%.
// A job without chunks must give 0% and (0/0) rather than divide by zero.
TEST_F(TranslationSectionPresenterTest, RunningBlockCountsCompletedChunks)
{
    struct Case {
        JobStatus status;
        int chunks, completed;
        bool running;
        QString percent, counts;
    };
    // Validating, translating and merging count as running; pending, completed and cancelled do
    // not. The last three leave their texts empty because those are not compared.
    const QList<Case> cases{
        {JobStatus::validating, 0, 0, true, u"Translation in progress: 0%"_s, u"(0/0)"_s},
        {JobStatus::translating, 7, 3, true, u"Translation in progress: 42%"_s, u"(3/7)"_s},
        {JobStatus::merging, 3, 2, true, u"Translation in progress: 66%"_s, u"(2/3)"_s},
        {JobStatus::pending, 2, 0, false, {}, {}},
        {JobStatus::completed, 2, 2, false, {}, {}},
        {JobStatus::cancelled, 2, 1, false, {}, {}},
    };
    for (const Case& c : cases) {
        setJob(c.status, c.chunks, c.completed);
        SCOPED_TRACE(rawValue(c.status).toStdString());
        EXPECT_EQ(presenter->showsRunningJob(), c.running);
        if (c.running) {
            EXPECT_EQ(presenter->percentText(), c.percent);
            EXPECT_EQ(presenter->countsText(), c.counts);
        }
    }
    setJob(JobStatus::translating, 7, 3);
    // The fraction keeps full precision, unlike the percent text, which would give 0.42 here.
    EXPECT_DOUBLE_EQ(presenter->completedFraction(), 3.0 / 7.0);
    presenter->openProgressSheet();
    // The sheet's visibility is kept by `translation`, so the presenter's request is checked
    // there.
    EXPECT_TRUE(translation->isProgressSheetVisible());
}

TEST_F(TranslationSectionPresenterTest, ModelRowFollowsTheVendorAndItsSettings)
{
    using namespace AIProviderSettings;
    // Without a saved list or choice, the name is the default id looked up in the vendor's
    // built-in fallback list.
    EXPECT_EQ(TranslationSectionPresenter::modelName(SubtitleTranslationVendor::gemini),
              displayName(geminiDefaultModelID, geminiFallbackModels()));
    int changes = 0;
    QObject::connect(presenter.get(), &TranslationSectionPresenter::changed, [&] { ++changes; });
    presenter->selectVendor(SubtitleTranslationVendor::anthropic);
    // Selecting a vendor must signal exactly once; the check further down only asks for at least
    // one more.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(presenter->modelName(), displayName(anthropicDefaultModelID, anthropicFallbackModels()));
    // A fetched list without the default: the default id itself is shown.
    saveModelList({AIModelOption{u"claude-other"_s, u"Claude Other"_s}}, anthropicModelListKey);
    // The presenter was not called here: saving the list alone has to make it signal.
    EXPECT_GT(changes, 1);
    EXPECT_EQ(presenter->modelName(), anthropicDefaultModelID);
    // A stored choice from the list shows its display name.
    Preferences::shared().setString(anthropicSelectedModelKey, u"claude-other"_s);
    EXPECT_EQ(presenter->modelName(), u"Claude Other"_s);
    presenter->selectVendor(SubtitleTranslationVendor::openAI);
    // The list and choice saved above use Anthropic's keys, so OpenAI still falls back to its own
    // default and list.
    EXPECT_EQ(presenter->modelName(), displayName(openAIDefaultModelID, openAIFallbackModels()));
}

TEST_F(TranslationSectionPresenterTest, ResultsHeaderInThreeLanguages)
{
    translation->setTranslatedCues(cues(1));
    // Ordered to match `languageIndex`: English, Korean, Japanese. The English text has no
    // singular form, so one cue reads "1 segments".
    const QStringList expected{u"Translation Results (1 segments)"_s, u"번역 결과 (1개 구간)"_s, u"翻訳結果 (1区間)"_s};
    for (AppLanguage language : kLanguages) {
        LocalizationManager::shared().setCurrentLanguage(language);
        EXPECT_EQ(presenter->resultsHeaderText(), expected[languageIndex(language)]);
    }
}
