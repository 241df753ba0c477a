/*
 * Answers the translation section's questions by reading the translation model and the player at
 * the time of each call, and passes the user's choices back to the model. The constructor funnels
 * signals from both, from the language manager and from the preferences into a single `changed`,
 * after which a listener asks again. The start rule and the status line test the same two things
 * first, the active track's cues and web media, while the running block takes its numbers from the
 * current job's chunks. Applying and seeking go through static helpers of
 * TranscriptionSidebarPresenter, which are handed the player.
 */
#include "ui/jobs/TranslationSectionPresenter.h"

#include "ai/AIProviderSettings.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "platform/Preferences.h"
#include "playback/PlayerViewModel.h"
#include "ui/jobs/TranscriptionSidebarPresenter.h"

#include <cmath>

using namespace Qt::StringLiterals;
using JobStatus = SubtitleTranslationJob::JobStatus;

TranslationSectionPresenter::TranslationSectionPresenter(SubtitleTranslationViewModel* translationVM,
                                                         PlayerViewModel* playerVM, QObject* parent)
    : QObject(parent), m_translation(translationVM), m_player(playerVM)
{
    // `changed` carries no argument, so a listener can't tell which source moved and has to read
    // back whatever it shows.
    auto notify = [this] { emit changed(); };
    // The braced list compiles only while its signals share one member pointer type. A signal with
    // other parameters needs a connect of its own.
    for (auto signal : {&SubtitleTranslationViewModel::currentJobChanged, &SubtitleTranslationViewModel::translatedCuesChanged,
                        &SubtitleTranslationViewModel::errorMessageChanged,
                        &SubtitleTranslationViewModel::selectedVendorChanged,
                        &SubtitleTranslationViewModel::selectedTargetLanguageChanged})
        connect(m_translation, signal, this, notify);
    // isStartEnabled and status depend on the current item, its URL and the active track, so the
    // answers can change without the translation model reporting anything.
    for (auto signal : {&PlayerViewModel::hasCurrentItemChanged, &PlayerViewModel::currentMediaURLChanged,
                        &PlayerViewModel::currentFileNameChanged, &PlayerViewModel::subtitleTracksChanged})
        connect(m_player, signal, this, notify);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, notify);
    // The model row follows the vendors' settings, which the settings window changes.
    const QStringList modelKeys{AIProviderSettings::geminiSelectedModelKey, AIProviderSettings::openAISelectedModelKey,
                                AIProviderSettings::anthropicSelectedModelKey, AIProviderSettings::geminiModelListKey,
                                AIProviderSettings::openAIModelListKey, AIProviderSettings::anthropicModelListKey};
    // One signal serves all preference keys, so the filter spares listeners a redraw for unrelated
    // settings. The key list is captured by value because the local is gone by the time the lambda
    // runs.
    connect(&Preferences::shared(), &Preferences::changed, this, [this, modelKeys](const QString& key) {
        if (modelKeys.contains(key))
            emit changed();
    });
}

QList<PickerOption<SubtitleTranslationVendor>> TranslationSectionPresenter::vendorOptions()
{
    QList<PickerOption<SubtitleTranslationVendor>> options;
    // The picker's order is that of allCases, and the label is the raw value, so changing a raw
    // value also changes what the user reads.
    for (SubtitleTranslationVendor vendor : allCases<SubtitleTranslationVendor>())
        options.append({vendor, rawValue(vendor)});
    return options;
}

QList<PickerOption<SubtitleTranslationLanguage>> TranslationSectionPresenter::targetOptions()
{
    QList<PickerOption<SubtitleTranslationLanguage>> options;
    for (SubtitleTranslationLanguage language : allCases<SubtitleTranslationLanguage>())
        options.append({language, displayName(language)});
    return options;
}

SubtitleTranslationVendor TranslationSectionPresenter::selectedVendor() const { return m_translation->selectedVendor(); }

SubtitleTranslationLanguage TranslationSectionPresenter::selectedTargetLanguage() const
{
    return m_translation->selectedTargetLanguage();
}

// Nothing is emitted here. `changed` follows when the model reports the new vendor through the
// signal connected in the constructor.
void TranslationSectionPresenter::selectVendor(SubtitleTranslationVendor vendor) { m_translation->setSelectedVendor(vendor); }

void TranslationSectionPresenter::selectTargetLanguage(SubtitleTranslationLanguage language)
{
    m_translation->setSelectedTargetLanguage(language);
}

QString TranslationSectionPresenter::modelName() const { return modelName(m_translation->selectedVendor()); }

QString TranslationSectionPresenter::modelName(SubtitleTranslationVendor vendor)
{
    using namespace AIProviderSettings;
    // Each case must pair the selected id with the list key and fallbacks of the same vendor, or
    // the id is looked up among another vendor's models. There is no default, so a compiler can
    // warn about an unhandled vendor; a value outside the enum gets an empty name.
    switch (vendor) {
    case SubtitleTranslationVendor::gemini:
        return displayName(selectedGeminiModelID(), loadModelList(geminiModelListKey, geminiFallbackModels()));
    case SubtitleTranslationVendor::openAI:
        return displayName(selectedOpenAIModelID(), loadModelList(openAIModelListKey, openAIFallbackModels()));
    case SubtitleTranslationVendor::anthropic:
        return displayName(selectedAnthropicModelID(), loadModelList(anthropicModelListKey, anthropicFallbackModels()));
    }
    return {};
}

// start() itself tests only for a media URL, so the other conditions hold for a caller only if it
// asks here first.
bool TranslationSectionPresenter::isStartEnabled() const
{
    const std::optional<SubtitleTrack> track = m_player->activeSubtitleTrack();
    if (!track || track->cues.isEmpty())
        return false;
    if (TranscriptionSidebarPresenter::isWebMedia(m_player->currentMediaURL()))
        return false;
    if (!m_player->hasCurrentItem())
        return false;
    const std::optional<SubtitleTranslationJob>& job = m_translation->currentJob();
    // A job that has left the running range, whatever its outcome, does not block a new start.
    return !(job && isRunning(job->status));
}

void TranslationSectionPresenter::start()
{
    const std::optional<QUrl> url = m_player->currentMediaURL();
    if (!url)
        return;
    // Without an active track the model is still called, with an empty cue list.
    const std::optional<SubtitleTrack> track = m_player->activeSubtitleTrack();
    // The model reads its own vendor and target language.
    m_translation->startTranslation(*url, m_player->currentFileName(), track ? track->cues : QList<SubtitleCue>{});
}

TranslationSectionPresenter::Status TranslationSectionPresenter::status() const
{
    const std::optional<SubtitleTrack> track = m_player->activeSubtitleTrack();
    // Missing cues are reported before web media, so a web video without subtitles yields
    // noSubtitles. `ready` doesn't mean that Start is enabled: a running job or a missing current
    // item is not looked at here.
    if (!track || track->cues.isEmpty())
        return Status::noSubtitles;
    if (TranscriptionSidebarPresenter::isWebMedia(m_player->currentMediaURL()))
        return Status::webMedia;
    return Status::ready;
}

QString TranslationSectionPresenter::statusText() const
{
    switch (status()) {
    case Status::noSubtitles:
        return tr3(u"No subtitles to translate. Load existing subtitles or complete subtitle generation first."_s,
                   u"현재 번역할 자막이 없습니다. 기존 자막을 불러오거나 자막 생성을 먼저 완료하세요."_s,
                   u"翻訳する字幕がありません。既存の字幕を読み込むか、字幕生成を先に完了してください。"_s);
    case Status::webMedia:
        return tr3(u"VAD-based translation supports local media only."_s, u"VAD 기반 번역은 로컬 미디어만 지원됩니다."_s,
                   u"VADベースの翻訳はローカルメディアのみ対応です。"_s);
    // The optional is dereferenced without a test because status() returns `ready` only after
    // finding an active track with cues.
    case Status::ready: return LocalizedText::translatingWithVADChunks(m_player->activeSubtitleTrack()->cues.size());
    }
    return {};
}

bool TranslationSectionPresenter::isRunning(JobStatus status)
{
    // This relies on the order in which JobStatus declares its values: a new working stage counts
    // as running only if it stands between validating and merging.
    return status >= JobStatus::validating && status <= JobStatus::merging;
}

bool TranslationSectionPresenter::showsRunningJob() const
{
    const std::optional<SubtitleTranslationJob>& job = m_translation->currentJob();
    return job && isRunning(job->status);
}

double TranslationSectionPresenter::completedFraction() const
{
    const std::optional<SubtitleTranslationJob>& job = m_translation->currentJob();
    // An empty chunk list would otherwise give 0/0, a NaN that percentText could not convert to an
    // integer.
    if (!job || job->chunks.isEmpty())
        return 0;
    return double(job->completedChunkCount()) / double(job->chunks.size());
}

QString TranslationSectionPresenter::percentText() const
{
    // Truncated rather than rounded, so 100 appears only when all chunks are complete: 199 of 200
    // gives 99.5 and shows as 99.
    return LocalizedText::translationInProgress(qint64(std::trunc(completedFraction() * 100)));
}

QString TranslationSectionPresenter::countsText() const
{
    // With no job both numbers are zero and the text is "(0/0)"; 3 chunks done out of 8 give
    // "(3/8)".
    const std::optional<SubtitleTranslationJob>& job = m_translation->currentJob();
    const int completed = job ? job->completedChunkCount() : 0;
    const qsizetype total = job ? job->chunks.size() : 0;
    return u'(' + QString::number(completed) + u'/' + QString::number(total) + u')';
}

void TranslationSectionPresenter::openProgressSheet() { m_translation->setProgressSheetVisible(true); }

std::optional<QString> TranslationSectionPresenter::errorMessage() const { return m_translation->errorMessage(); }

const QList<SubtitleCue>& TranslationSectionPresenter::resultCues() const { return m_translation->translatedCues(); }

QString TranslationSectionPresenter::resultsHeaderText() const
{
    return LocalizedText::translationResultsHeader(m_translation->translatedCues().size());
}

void TranslationSectionPresenter::exportSRT() { m_translation->exportSRT(); }

void TranslationSectionPresenter::exportWebVTT() { m_translation->exportWebVTT(); }

void TranslationSectionPresenter::applyResults()
{
    // The model is only read here: the cues stay in it after they have been applied.
    TranscriptionSidebarPresenter::applyCues(m_player, m_translation->translatedCues());
}

void TranslationSectionPresenter::seek(const SubtitleCue& cue) const { TranscriptionSidebarPresenter::seek(m_player, cue); }
