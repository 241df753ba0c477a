/*
 * Turns the state of the transcription, translation and player models into the texts, options and
 * flags of the transcription sidebar, and passes the user's choices and commands back to them. It
 * keeps no copy of that state: each getter reads the models when asked, and the changed() signal
 * tells the view to ask again. Start goes from the player's current media to the transcription
 * model, which may first raise an overwrite question that is confirmed or cancelled through here.
 * One shared test for a running job decides both whether Start is blocked and whether the job's
 * progress is shown.
 */
#include "ui/jobs/TranscriptionSidebarPresenter.h"

#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/WhisperModelFile.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "jobs/SubtitleTranslationViewModel.h"
#include "jobcontracts/TranscriptionSettings.h"
#include "platform/Preferences.h"
#include "playback/PlayerViewModel.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using Status = TranscriptionJob::JobStatus;
using ChunkOption = TranscriptionViewModel::ChunkSelectionOption;

// The three models are kept as plain pointers and are not owned, so they must outlive the
// presenter's use of them. The many signals all end in a changed() without details, so a listener
// has to read again whatever it displays.
TranscriptionSidebarPresenter::TranscriptionSidebarPresenter(TranscriptionViewModel* transcriptionVM,
                                                             SubtitleTranslationViewModel* translationVM,
                                                             PlayerViewModel* playerVM, QObject* parent)
    : QObject(parent), m_transcription(transcriptionVM), m_translation(translationVM), m_player(playerVM)
{
    auto notify = [this] { emit changed(); };
    // The braced list works only because these signals share one member-pointer type. A signal of
    // another class or with other parameters needs its own connection, as the ones below have.
    for (auto signal : {&TranscriptionViewModel::currentJobChanged, &TranscriptionViewModel::transcriptionCuesChanged,
                        &TranscriptionViewModel::generatedSubtitleFilesChanged,
                        &TranscriptionViewModel::consoleLogTextChanged, &TranscriptionViewModel::errorMessageChanged,
                        &TranscriptionViewModel::isOverwriteConfirmationVisibleChanged,
                        &TranscriptionViewModel::existingSubtitleFilesChanged,
                        &TranscriptionViewModel::selectedEngineChanged, &TranscriptionViewModel::selectedLanguageChanged,
                        &TranscriptionViewModel::selectedChunkSelectionOptionChanged})
        connect(m_transcription, signal, this, notify);
    // Translated cues matter here because foot() depends on them.
    connect(m_translation, &SubtitleTranslationViewModel::translatedCuesChanged, this, notify);
    for (auto signal : {&PlayerViewModel::hasCurrentItemChanged, &PlayerViewModel::currentMediaURLChanged,
                        &PlayerViewModel::currentFileNameChanged})
        connect(m_player, signal, this, notify);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this, notify);
    // The on-device size and the installed models can change in the settings window.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString& key) {
        // Other preferences are ignored, so a setting that affects the sidebar needs a key with
        // this prefix to update it.
        if (key.startsWith(u"transcription_"_s))
            emit changed();
    });
}

// --- pickers ---

QString TranscriptionSidebarPresenter::onDeviceEngineLabel()
{
    return kOnDeviceRecognizerLabel + tr3(u" (Local)"_s, u" (로컬)"_s, u" (ローカル)"_s);
}

// TranscriptionProgressSheet::engineDisplayName() repeats these names and has to be kept in step
// with them.
QList<PickerOption<TranscriptionEngineType>> TranscriptionSidebarPresenter::engineOptions()
{
    return {{TranscriptionEngineType::gemini, u"Gemini"_s},
            {TranscriptionEngineType::openai, u"OpenAI Whisper"_s},
            {TranscriptionEngineType::whisperLocal, onDeviceEngineLabel()}};
}

// Built from the full set of enum values, so a newly added language appears without a change here.
QList<PickerOption<TranscriptionLanguage>> TranscriptionSidebarPresenter::languageOptions()
{
    QList<PickerOption<TranscriptionLanguage>> options;
    for (TranscriptionLanguage language : allCases<TranscriptionLanguage>())
        options.append({language, displayName(language)});
    return options;
}

// The numbers are written out by hand beside the enum values; a new option needs both.
QList<PickerOption<ChunkOption>> TranscriptionSidebarPresenter::chunkOptions()
{
    return {{ChunkOption::all, tr3(u"All"_s, u"전체"_s, u"すべて"_s)},
            {ChunkOption::one, LocalizedText::count(1)},
            {ChunkOption::three, LocalizedText::count(3)},
            {ChunkOption::five, LocalizedText::count(5)},
            {ChunkOption::ten, LocalizedText::count(10)}};
}

// Starts from the installed sizes and may add the selected one, if its file lies in the manually
// chosen folder. Other sizes in that folder are not looked for. The file check touches the disk at
// each call, including those made through isStartEnabled() when the on-device engine is selected.
QList<WhisperModelSize> TranscriptionSidebarPresenter::availableModelSizes()
{
    QList<WhisperModelSize> sizes = TranscriptionSettings::installedModelSizes();
    const WhisperModelSize selected = TranscriptionSettings::whisperModelSize();
    const QString manual = Preferences::shared().stringOr(TranscriptionSettings::manualModelFolderKey, {}).trimmed();
    // The folder is tested for being empty first, since QDir takes an empty path as the current
    // directory. The contains() test prevents a duplicate entry, and isFile() rejects both a
    // missing file and a folder of that name.
    if (!manual.isEmpty() && !sizes.contains(selected)
        && QFileInfo(QDir(manual).filePath(WhisperModelFile::fileName(rawValue(selected)))).isFile()) {
        sizes.append(selected);
        // append() puts the size last. If it belongs between two installed sizes, sorting by enum
        // value moves it there.
        std::sort(sizes.begin(), sizes.end());
    }
    return sizes;
}

QList<PickerOption<WhisperModelSize>> TranscriptionSidebarPresenter::modelOptions()
{
    QList<PickerOption<WhisperModelSize>> options;
    for (WhisperModelSize size : availableModelSizes())
        options.append({size, displayName(size)});
    return options;
}

// This is the saved choice. It can be a size that modelOptions() does not list, when its file is
// neither installed nor in the manual folder.
WhisperModelSize TranscriptionSidebarPresenter::selectedModelSize() { return TranscriptionSettings::whisperModelSize(); }

// Emits nothing itself; the view hears of the new size through the Preferences connection made in
// the constructor.
void TranscriptionSidebarPresenter::selectModelSize(WhisperModelSize size)
{
    TranscriptionSettings::setWhisperModelSize(size);
}

void TranscriptionSidebarPresenter::selectEngine(TranscriptionEngineType engine) { m_transcription->setSelectedEngine(engine); }

void TranscriptionSidebarPresenter::selectLanguage(TranscriptionLanguage language)
{
    m_transcription->setSelectedLanguage(language);
}

void TranscriptionSidebarPresenter::selectChunkOption(ChunkOption option)
{
    m_transcription->setSelectedChunkSelectionOption(option);
}

bool TranscriptionSidebarPresenter::isModelRowVisible() const
{
    return m_transcription->selectedEngine() == TranscriptionEngineType::whisperLocal;
}

// The engine is tested first, which spares the online engines the search for model files.
bool TranscriptionSidebarPresenter::showsNoModelNotice() const
{
    return isModelRowVisible() && availableModelSizes().isEmpty();
}

// Each language has its own full sentence because the name's position differs: Japanese begins
// with it, while English and Korean put it after the first word.
QString TranscriptionSidebarPresenter::noModelNoticeText()
{
    const QString& name = kOnDeviceRecognizerLabel;
    return tr3(u"No "_s + name + u" models installed. Download one in Settings."_s,
               u"설치된 "_s + name + u" 모델이 없습니다. 환경설정에서 모델을 다운로드하세요."_s,
               name + u"モデルがインストールされていません。設定からダウンロードしてください。"_s);
}

// --- Start and the overwrite question ---

bool TranscriptionSidebarPresenter::isWebMedia(const std::optional<QUrl>& url) { return url && !url->isLocalFile(); }

// Start needs an open item that is not web media, no running job and, for the on-device engine, at
// least one model. A completed, failed or cancelled job does not block a new one.
bool TranscriptionSidebarPresenter::isStartEnabled() const
{
    if (!m_player->hasCurrentItem())
        return false;
    // An item without a URL does not count as web media and passes this test; start() then returns
    // without doing anything.
    if (isWebMedia(m_player->currentMediaURL()))
        return false;
    if (const TranscriptionJob* job = m_transcription->currentJob(); job && isRunning(job->status))
        return false;
    return !showsNoModelNotice();
}

bool TranscriptionSidebarPresenter::showsLocalFilesNotice() const { return isWebMedia(m_player->currentMediaURL()); }

// Does not repeat the checks of isStartEnabled(), so the caller has to respect that flag. Only the
// URL is tested, because an empty optional must not be dereferenced.
void TranscriptionSidebarPresenter::start()
{
    const std::optional<QUrl> url = m_player->currentMediaURL();
    if (!url)
        return;
    m_transcription->requestTranscription(*url, m_player->currentFileName());
}

bool TranscriptionSidebarPresenter::isOverwriteConfirmationVisible() const
{
    return m_transcription->isOverwriteConfirmationVisible();
}

// Lists bare file names without their folders, one to a line.
QString TranscriptionSidebarPresenter::overwriteMessage() const
{
    QStringList names;
    for (const QUrl& file : m_transcription->existingSubtitleFiles())
        names.append(file.fileName());
    return LocalizedText::overwriteWarning(names.join(u'\n'));
}

void TranscriptionSidebarPresenter::confirmOverwrite() { m_transcription->confirmOverwrite(); }

void TranscriptionSidebarPresenter::cancelOverwrite() { m_transcription->cancelOverwrite(); }

// --- the job ---

bool TranscriptionSidebarPresenter::isRunning(Status status) { return status >= Status::validating && status <= Status::refining; }

// isRunning() compares enum values, so it depends on the order of declaration: any status placed
// between validating and refining counts as running, and statuses that are not must stay outside
// that range.
bool TranscriptionSidebarPresenter::showsRunningJob() const
{
    const TranscriptionJob* job = m_transcription->currentJob();
    return job && isRunning(job->status);
}

QString TranscriptionSidebarPresenter::runningPercentText() const
{
    return inProgressText(runningProgress());
}

// Truncates instead of rounding, so 0.999 is shown as 99 and 100 appears only when the progress
// reaches 1.
QString TranscriptionSidebarPresenter::inProgressText(double progress)
{
    return LocalizedText::inProgress(qint64(std::trunc(progress * 100)));
}

// While transcribing this gives the chunk count, such as "(3/12)"; in other statuses it gives the
// status name, and without a job an empty string.
QString TranscriptionSidebarPresenter::runningDetailText() const
{
    const TranscriptionJob* job = m_transcription->currentJob();
    if (!job)
        return {};
    if (job->status == Status::transcribing)
        return u'(' + QString::number(job->completedChunkCount()) + u'/' + QString::number(job->chunks.size()) + u')';
    return localizedName(job->status);
}

double TranscriptionSidebarPresenter::runningProgress() const
{
    const TranscriptionJob* job = m_transcription->currentJob();
    return job ? job->overallProgress() : 0;
}

// Raises the flag that the sheet's dismiss() lowers, so a dismissed sheet can be opened again for
// the same job.
void TranscriptionSidebarPresenter::openProgressSheet() { m_transcription->setIsProgressSheetVisible(true); }

std::optional<QString> TranscriptionSidebarPresenter::errorMessage() const { return m_transcription->errorMessage(); }

QString TranscriptionSidebarPresenter::consoleLogText() const { return m_transcription->consoleLogText(); }

// Returns a reference to the model's own list, so a caller that needs the cues after the model
// changes must take a copy.
const QList<SubtitleCue>& TranscriptionSidebarPresenter::resultCues() const { return m_transcription->transcriptionCues(); }

QString TranscriptionSidebarPresenter::resultsHeaderText() const
{
    return LocalizedText::resultsHeader(m_transcription->transcriptionCues().size());
}

QStringList TranscriptionSidebarPresenter::generatedFileNames() const
{
    QStringList names;
    for (const QUrl& file : m_transcription->generatedSubtitleFiles())
        names.append(file.fileName());
    return names;
}

void TranscriptionSidebarPresenter::exportSRT() { m_transcription->exportSRT(); }

void TranscriptionSidebarPresenter::exportWebVTT() { m_transcription->exportWebVTT(); }

void TranscriptionSidebarPresenter::applyResults() { applyCues(m_player, m_transcription->transcriptionCues()); }

// The order of the tests sets the priority: translated cues win even when there is no
// transcription job, the empty state needs both to be absent, and a job without translated cues
// gets the filler.
TranscriptionSidebarPresenter::Foot TranscriptionSidebarPresenter::foot() const
{
    if (!m_translation->translatedCues().isEmpty())
        return Foot::translationResults;
    if (!m_transcription->currentJob())
        return Foot::emptyState;
    return Foot::filler;
}

// --- shared ---

void TranscriptionSidebarPresenter::seek(PlayerViewModel* player, const SubtitleCue& cue) { player->seek(cue.startTime); }

// The cues are replaced before subtitles are switched on, so that switching them on does not
// briefly bring up the previous ones.
void TranscriptionSidebarPresenter::applyCues(PlayerViewModel* player, const QList<SubtitleCue>& cues)
{
    player->replaceActiveSubtitleCues(cues);
    player->setSubtitlesEnabled(true);
}

// Only clears the player's visibility flag for the panel; a running job is not cancelled here.
void TranscriptionSidebarPresenter::close() { m_player->setIsTranscriptionVisible(false); }
