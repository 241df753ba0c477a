/*
 * Builds the settings page for speech transcription and keeps four cards in step with the stored
 * settings, the cloud keys and the local Whisper models. The constructor reads the stored values
 * first, then builds the cards, and only then connects the model manager and the language signal,
 * because their slots write into widgets of several cards. An edit goes through a setter that
 * drops an unchanged value, updates the pane's copy and stores it. Model state flows the other
 * way: manager signals run showOnDevice, which redraws the on-device card and the fourth readiness
 * tile. retranslate fills in texts, and showEvent picks up what changed while the pane was hidden.
 */
#include "ui/settings/TranscriptionSettingsPane.h"

#include "ai/AIProviderSettings.h"
#include "ai/ondevice/ModelFolders.h"
#include "ai/ondevice/WhisperModelManager.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "jobcontracts/TranscriptionSettings.h"
#include "platform/Preferences.h"
#include "ui/settings/ReadinessTile.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsNavigationButton.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsSectionCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsValueFormat.h"
#include "ui/settings/SteppedSlider.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// A one-line label that shortens its text in the middle to the width it gets (a long path keeps
// both ends); the whole text is its tool tip.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Keeps the whole text apart from what QLabel holds, since text() may return only the
    // shortened form. Callers must use this instead of setText: a text set directly would be
    // replaced at the next resize by the one kept here.
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        elide();
    }
    QString fullText() const { return m_full; }
    // A width of zero lets the layout squeeze the label below its text. QLabel's own minimum would
    // follow the text on show and stop the row from getting narrower.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    // Measured from the whole text, not from the shortened one. Otherwise each shortening would
    // lower the preferred width and the label could not ask for its room back.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()}; }

protected:
    // Shortens again from the kept text, so a label that grows wider regains the characters it
    // lost. The size hint's width does not depend on the displayed text, so setting the text here
    // does not ask for a new width in turn.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    // Calls the base setText so that m_full stays whole. The result fits the current width and
    // font only, so it has to be recomputed when the width changes, and a new font must be set
    // before setFullText.
    void elide() { QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, qMax(0, width()))); }
    QString m_full;
};

QString languageLabel(TranscriptionLanguage language) { return displayName(language); }

QString localMark() { return tr3(u"(Local)"_s, u"(로컬)"_s, u"(ローカル)"_s); }

// The display name of the chosen model of a vendor, as the API & Auth pane resolves it.
QString selectedModelName(QString (*selected)(), const QString& listKey, const QList<AIModelOption>& fallback)
{
    // The getter comes in as a function pointer so that the vendors share one lookup: the selected
    // ID is matched against the model list loaded under listKey, with the vendor's fallback list
    // handed over for that load.
    return AIProviderSettings::displayName(selected(), AIProviderSettings::loadModelList(listKey, fallback));
}

QString geminiModelName()
{
    return selectedModelName(&AIProviderSettings::selectedGeminiModelID, AIProviderSettings::geminiModelListKey,
                             AIProviderSettings::geminiFallbackModels());
}

QString anthropicModelName()
{
    return selectedModelName(&AIProviderSettings::selectedAnthropicModelID, AIProviderSettings::anthropicModelListKey,
                             AIProviderSettings::anthropicFallbackModels());
}

// Holds addresses rather than copies, so this array does not depend on those strings being
// constructed before it. The order Gemini, OpenAI, Anthropic is the index order of the tiles and
// cloud rows in showKeyStates and must match it.
const std::array<const QString*, 3> kKeyNames{&AIProviderSettings::geminiAPIKeyName, &AIProviderSettings::openAIAPIKeyName,
                                              &AIProviderSettings::anthropicAPIKeyName};

QLabel* captionLabel(QWidget* parent, bool secondary = true)
{
    return SettingsStyle::label(SettingsStyle::caption(), secondary, parent);
}

QFont monospacedCaption()
{
    QFont font = SettingsStyle::caption();
    font.setFamily(u"monospace"_s);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// Returned by reference so that sharedModelManager can replace an expired entry. The static is
// created at the first call, and being weak it does not keep a manager alive by itself.
std::weak_ptr<WhisperModelManager>& sharedManagerSlot()
{
    static std::weak_ptr<WhisperModelManager> slot;
    return slot;
}

}  // namespace

// Returns the living manager if there is one, in which case repository and pins are ignored; they
// count only for the call that creates it. The caller has to keep the returned pointer, because
// the slot holds only a weak reference.
std::shared_ptr<WhisperModelManager> TranscriptionSettingsPane::sharedModelManager(const WhisperModelRepository& repository,
                                                                                   const WhisperModelPins& pins)
{
    // Kept only while a pane or a running download holds it: nothing outlives the application,
    // and a download started from one pane is the one every later pane shows.
    if (std::shared_ptr<WhisperModelManager> manager = sharedManagerSlot().lock())
        return manager;
    // The local strong pointer is needed: a new manager assigned straight to the weak slot would
    // be destroyed at the end of that statement.
    std::shared_ptr<WhisperModelManager> manager
        = WhisperModelManager::create(std::make_unique<WhisperModelDownloader>(repository, pins));
    sharedManagerSlot() = manager;
    return manager;
}

// Never creates a manager; the result is null when nobody holds one, so callers must test it.
std::shared_ptr<WhisperModelManager> TranscriptionSettingsPane::existingModelManager() { return sharedManagerSlot().lock(); }

// The initializers take the manager and the stored choices before any control exists, so the build
// methods can put each picker on its value without a further read.
TranscriptionSettingsPane::TranscriptionSettingsPane(QWidget* parent)
    : QWidget(parent),
      m_manager(sharedModelManager()),
      m_engine(TranscriptionSettings::defaultEngine()),
      m_language(TranscriptionSettings::defaultLanguage()),
      m_whisperModel(TranscriptionSettings::whisperModelSize())
{
    const Preferences& prefs = Preferences::shared();
    const qint64 concurrent = prefs.integerOr(TranscriptionSettings::maxConcurrentKey, 0);
    // Zero stands for a missing entry, and anything below 1 becomes 3. The upper bound keeps the
    // cast to int from overflowing: 5 stays 5, while 5000000000 becomes 2147483647. The corrected
    // number is not written back here.
    m_maxConcurrent = concurrent < 1 ? 3 : int(std::min<qint64>(concurrent, std::numeric_limits<int>::max()));
    m_chunkDurationSeconds = TranscriptionSettings::chunkDurationSeconds();
    m_geminiTimeoutMinutes = TranscriptionSettings::geminiTimeoutMinutes();
    m_whisperModelFolder = prefs.stringOr(TranscriptionSettings::manualModelFolderKey, QString());
    // Known before the first drawing.
    m_manager->refreshInstalledModels();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(QString(), QString(), this);
    layout->addWidget(m_pane);

    // All four must run before the connections and before retranslate. showOnDevice, for example,
    // writes to the on-device card and also to a tile that buildReadiness creates.
    buildDefaults();
    buildReadiness();
    buildCloud();
    buildOnDevice();

    WhisperModelManager* manager = m_manager.get();
    // The list works only while these signals share one signature, since auto must deduce a single
    // pointer type. With the pane as receiver, Qt drops the connections when it is destroyed,
    // which matters because a running download can keep the manager alive longer than the pane.
    for (auto signal : {&WhisperModelManager::installedModelsChanged, &WhisperModelManager::activeDownloadModelChanged,
                        &WhisperModelManager::downloadProgressChanged, &WhisperModelManager::statusMessageChanged,
                        &WhisperModelManager::errorMessageChanged})
        connect(manager, signal, this, &TranscriptionSettingsPane::showOnDevice);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &TranscriptionSettingsPane::retranslate);
    // Gives the controls their first texts, as the build methods mostly pass empty strings. It
    // ends in showKeyStates and showOnDevice, so it also does the first fill of the key and model
    // states.
    retranslate();
}

// Destroying the pane gives up its share of the manager. If a download still holds another share,
// the work goes on and the next pane finds the same manager.
TranscriptionSettingsPane::~TranscriptionSettingsPane() = default;

// Defaults ---------------------------------------------------------------------------------------

void TranscriptionSettingsPane::buildDefaults()
{
    // Titles are left empty for retranslate, and picker entries carry their value as item data.
    // Handlers and labels therefore go by that data and not by the row position or the visible
    // text.
    m_defaultsCard = new SettingsSectionCard(QString(), QString());
    m_enginePicker = SettingsControls::picker(240);
    for (TranscriptionEngineType engine : allCases<TranscriptionEngineType>())
        m_enginePicker->addItem(QString(), int(engine));
    // The initial choices are set before the handlers below are connected, so building the pane
    // cannot write a setting.
    SettingsControls::selectQuietly(m_enginePicker, int(m_engine));
    m_languagePicker = SettingsControls::picker(220);
    for (TranscriptionLanguage language : allCases<TranscriptionLanguage>())
        m_languagePicker->addItem(languageLabel(language), int(language));
    SettingsControls::selectQuietly(m_languagePicker, int(m_language));
    m_concurrencyPicker = SettingsControls::picker(160);
    for (int n = 1; n <= kMaximumConcurrentChoice; ++n)
        m_concurrencyPicker->addItem(QString(), n);
    SettingsControls::selectQuietly(m_concurrencyPicker, m_maxConcurrent);
    m_timeoutPicker = SettingsControls::picker(160);
    for (int minutes = 2; minutes <= 5; ++minutes)
        m_timeoutPicker->addItem(QString(), minutes);
    SettingsControls::selectQuietly(m_timeoutPicker, m_geminiTimeoutMinutes);

    auto* chunkControl = new QWidget;
    auto* chunkStack = new QVBoxLayout(chunkControl);
    chunkStack->setContentsMargins(0, 0, 0, 0);
    chunkStack->setSpacing(8);
    // The unit is seconds: 60 to 600 in steps of 10. The caption under the slider spells out the
    // same range and step as fixed text in retranslate, so the two have to be changed together.
    m_chunkSlider = new SteppedSlider(60, 600, 10, chunkControl);
    m_sliderCaption = captionLabel(chunkControl);
    m_sliderCaption->setWordWrap(true);
    chunkStack->addWidget(m_chunkSlider);
    chunkStack->addWidget(m_sliderCaption);

    // A row given std::nullopt gets no caption later on. Rows given an empty string are captioned
    // afterwards, by retranslate or, for the chunk length, by showChunkDuration.
    m_defaultRows[0] = new SettingRow(QString(), std::nullopt, SettingsControls::leading(m_enginePicker));
    m_defaultRows[1] = new SettingRow(QString(), std::nullopt, SettingsControls::leading(m_languagePicker));
    m_defaultRows[2] = new SettingRow(QString(), QString(), SettingsControls::leading(m_concurrencyPicker));
    m_defaultRows[3] = new SettingRow(QString(), QString(), chunkControl);
    m_defaultRows[4] = new SettingRow(QString(), QString(), SettingsControls::leading(m_timeoutPicker));
    for (size_t i = 0; i < m_defaultRows.size(); ++i) {
        if (i > 0)
            m_defaultsCard->addDivider();
        m_defaultsCard->addRow(m_defaultRows[i]);
    }
    m_pane->addSection(m_defaultsCard);

    // Handlers run only for a value that differs from the pane's copy.
    connect(m_enginePicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Qt reports index -1 when a combo box loses its selection. Without the test, the missing
        // item data would convert to 0 and be taken for a real value. The other picker handlers
        // guard against the same case.
        if (index >= 0)
            setEngine(TranscriptionEngineType(m_enginePicker->itemData(index).toInt()));
    });
    connect(m_languagePicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setLanguage(TranscriptionLanguage(m_languagePicker->itemData(index).toInt()));
    });
    connect(m_concurrencyPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setMaxConcurrent(m_concurrencyPicker->itemData(index).toInt());
    });
    connect(m_chunkSlider, &SteppedSlider::edited, this, &TranscriptionSettingsPane::setChunkDuration);
    connect(m_timeoutPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setGeminiTimeout(m_timeoutPicker->itemData(index).toInt());
    });
    // Sets the slider to the stored length and writes the row's caption, neither of which has
    // happened so far.
    showChunkDuration();
}

void TranscriptionSettingsPane::setEngine(TranscriptionEngineType engine)
{
    // Stops a repeated value before it reaches the settings. The pane's copy is what the test
    // compares with, so it has to be updated together with the stored value.
    if (engine == m_engine)
        return;
    m_engine = engine;
    TranscriptionSettings::setDefaultEngine(engine);
}

void TranscriptionSettingsPane::setLanguage(TranscriptionLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    TranscriptionSettings::setDefaultLanguage(language);
}

void TranscriptionSettingsPane::setMaxConcurrent(int value)
{
    if (value == m_maxConcurrent)
        return;
    m_maxConcurrent = value;
    // Written directly through Preferences under the same key the constructor reads, unlike engine
    // and language, which go through setters of TranscriptionSettings.
    Preferences::shared().setInteger(TranscriptionSettings::maxConcurrentKey, value);
}

void TranscriptionSettingsPane::setChunkDuration(double value)
{
    if (value == m_chunkDurationSeconds)
        return;
    // The slider gives a double, but the setting takes whole seconds, so the fraction is cut off
    // first. The pane then reads the setting back instead of keeping the slider's number, so its
    // copy, the slider and the caption all show one value.
    TranscriptionSettings::setChunkDurationSeconds(SettingsValueFormat::truncated(value));
    // The slider shows what was stored.
    m_chunkDurationSeconds = TranscriptionSettings::chunkDurationSeconds();
    showChunkDuration();
}

void TranscriptionSettingsPane::setGeminiTimeout(int minutes)
{
    if (minutes == m_geminiTimeoutMinutes)
        return;
    m_geminiTimeoutMinutes = minutes;
    // Bounds the stored number to 2 to 5 minutes, the same range the picker offers, so a picked
    // value passes unchanged.
    Preferences::shared().setInteger(TranscriptionSettings::geminiTimeoutKey, std::clamp(minutes, 2, 5));
}

void TranscriptionSettingsPane::showChunkDuration()
{
    // setChunkDuration reaches this while handling the slider's own edit, hence the quiet setter:
    // moving the slider here is display and not a new edit.
    m_chunkSlider->setValueQuietly(m_chunkDurationSeconds);
    const qint64 n = SettingsValueFormat::truncated(m_chunkDurationSeconds);
    // Passes the total together with its split into minutes and seconds. For 190 seconds that is
    // 190, 190 / 60 = 3 and 190 % 60 = 10; for 180 the remainder is 0.
    m_defaultRows[3]->setCaption(LocalizedText::secondsWithMinutes(n, n / 60, n % 60));
}

QString TranscriptionSettingsPane::engineLabel(TranscriptionEngineType engine)
{
    // Only the on-device engine has a part that depends on the language, the local mark. Other
    // engines show their raw value, which is the same in each language.
    if (engine == TranscriptionEngineType::whisperLocal)
        return kOnDeviceRecognizerLabel + u' ' + localMark();
    return rawValue(engine);
}

// Readiness and cloud management -----------------------------------------------------------------

void TranscriptionSettingsPane::buildReadiness()
{
    m_readinessCard = new SettingsSectionCard(QString(), QString());
    auto* line = new QWidget;
    auto* tiles = new QHBoxLayout(line);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(12);
    // The loop variable is a reference to the array's pointer, so each new tile lands in m_tiles.
    // Tiles 0 to 2 belong to showKeyStates and tile 3 to showOnDevice. Equal stretch factors share
    // out the spare width evenly.
    for (ReadinessTile*& tile : m_tiles) {
        tile = new ReadinessTile(line);
        tiles->addWidget(tile, 1);
    }
    m_readinessCard->addRow(line);
    m_pane->addSection(m_readinessCard);
}

void TranscriptionSettingsPane::buildCloud()
{
    m_cloudCard = new SettingsSectionCard(QString(), QString());
    for (size_t i = 0; i < m_cloudRows.size(); ++i) {
        // A reference again, because showKeyStates and retranslate reach the row's parts later
        // through m_cloudRows.
        CloudRow& row = m_cloudRows[i];
        auto* control = new QWidget;
        auto* line = new QHBoxLayout(control);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        row.state = captionLabel(control, false);
        row.button = new SettingsNavigationButton(QString(), u"key.fill"_s, control);
        line->addWidget(row.state, 0, Qt::AlignVCenter);
        line->addWidget(row.button, 0, Qt::AlignVCenter);
        line->addStretch(1);
        row.row = new SettingRow(QString(), QString(), control);
        if (i > 0)
            m_cloudCard->addDivider();
        m_cloudCard->addRow(row.row);
    }
    m_pane->addSection(m_cloudCard);
}

void TranscriptionSettingsPane::showKeyStates()
{
    // names, details, kKeyNames, the first three tiles and the cloud rows are parallel and share
    // one index. The OpenAI entry has a fixed detail text, while the other two look up the
    // selected model on each call.
    const std::array<QString, 3> names{u"Gemini"_s, u"OpenAI"_s, u"Anthropic"_s};
    const std::array<QString, 3> details{geminiModelName(), u"Whisper API"_s, anthropicModelName()};
    for (size_t i = 0; i < 3; ++i) {
        // One check per vendor feeds both its tile and its cloud row, so the two cards cannot
        // disagree about a key.
        const bool ready = SettingsControls::hasStoredKey(*kKeyNames[i]);
        m_tiles[i]->setName(names[i]);
        m_tiles[i]->setStatus(SettingsControls::keyStateText(ready), ready);
        m_tiles[i]->setDetail(details[i]);
        SettingsControls::showKeyState(m_cloudRows[i].state, ready);
        m_cloudRows[i].row->setCaption(details[i]);
    }
}

// On-device models -------------------------------------------------------------------------------

QString TranscriptionSettingsPane::approximateDownloadSize(WhisperModelSize size)
{
    // There is no default label, which lets compilers that check enum switches point out a newly
    // added size. largeV3 leaves the switch and takes the return below it, as would a value
    // outside the listed cases. The sizes are fixed texts, not measurements.
    switch (size) {
    case WhisperModelSize::base: return LocalizedText::approximately(u"150MB"_s);
    case WhisperModelSize::small: return LocalizedText::approximately(u"500MB"_s);
    case WhisperModelSize::medium: return LocalizedText::approximately(u"1.5GB"_s);
    case WhisperModelSize::largeV3: break;
    }
    return LocalizedText::approximately(u"1GB"_s);
}

// Tells where a model would go while it is not installed. The whole sentence is built per
// language, because the folder comes last in English but first in Korean and Japanese.
QString TranscriptionSettingsPane::missingModelLocationText()
{
    QString folder;
    try {
        folder = QDir::cleanPath(TranscriptionSettings::localModelsDirectory());
    } catch (const std::exception&) {
        // No data folder: the download fails with its own message; name the folder by its place.
        folder = u"Mirvanta/"_s + kOnDeviceRecognizerLabel + u"/Models"_s;
    }
    // Both paths go through cleanPath so that they use the same separators and neither ends in a
    // stray slash; the prefix test below relies on that.
    const QString home = QDir::cleanPath(QDir::homePath());
    // The added slash restricts the match to whole folder names. With home /home/u,
    // /home/u/data/Models becomes ~/data/Models, while /home/u2/Models stays as it is.
    if (folder.startsWith(home + u'/'))
        folder = u'~' + folder.mid(home.size());
    return tr3(u"Will be installed to "_s + folder + u'.', folder + u"에 설치됩니다."_s,
               folder + u"にインストールされます。"_s);
}

void TranscriptionSettingsPane::buildOnDevice()
{
    // Creates the card's widgets without any model state. The active-model picker stays empty and
    // the rows blank until showOnDevice reads the manager.
    m_onDeviceCard = new SettingsSectionCard(kOnDeviceRecognizerLabel, QString());

    m_activeModelPicker = SettingsControls::picker(220);
    m_onDeviceRows[0] = new SettingRow(QString(), QString(), SettingsControls::leading(m_activeModelPicker));

    m_folderField = new QLineEdit;
    m_folderField->setPlaceholderText(u"/path/to/openai_whisper-large-v3"_s);
    m_folderField->setClearButtonEnabled(false);
    // Filled before textChanged is connected below, so showing the stored folder does not store it
    // again.
    m_folderField->setText(m_whisperModelFolder);
    m_onDeviceRows[1] = new SettingRow(QString(), QString(), m_folderField);

    auto* download = new QWidget;
    auto* downloadStack = new QVBoxLayout(download);
    downloadStack->setContentsMargins(0, 0, 0, 0);
    downloadStack->setSpacing(12);
    for (WhisperModelSize size : allCases<WhisperModelSize>())
        downloadStack->addWidget(buildModelRow(size));
    m_statusBlock = new QWidget(download);
    auto* statusStack = new QVBoxLayout(m_statusBlock);
    statusStack->setContentsMargins(0, 0, 0, 0);
    statusStack->setSpacing(4);
    m_progressBar = new QProgressBar(m_statusBlock);
    // The manager reports progress as a fraction, which showOnDevice multiplies by 1000. This
    // range therefore gives steps of a tenth of a percent.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setMaximumWidth(320);
    m_progressBar->setFixedHeight(6);
    m_cancelDownload = new QPushButton(m_statusBlock);
    // Inside a dialog, Qt makes push buttons auto-default, and Return pressed in the folder field
    // could then trigger one of them. Switching it off keeps Return from starting, cancelling or
    // deleting a model.
    m_cancelDownload->setAutoDefault(false);
    // Only passes the request on. The buttons and the progress line change when the manager's
    // signals run showOnDevice.
    connect(m_cancelDownload, &QPushButton::clicked, this, [this] { m_manager->cancelDownload(); });
    auto* progressLine = new QHBoxLayout;
    progressLine->setContentsMargins(0, 0, 0, 0);
    progressLine->setSpacing(12);
    progressLine->addWidget(m_progressBar, 1, Qt::AlignVCenter);
    progressLine->addWidget(m_cancelDownload, 0, Qt::AlignVCenter);
    progressLine->addStretch(0);
    m_downloadStatus = captionLabel(m_statusBlock);
    m_downloadStatus->setWordWrap(true);
    statusStack->addLayout(progressLine);
    statusStack->addWidget(m_downloadStatus);
    downloadStack->addWidget(m_statusBlock);
    m_error = captionLabel(download, false);
    m_error->setWordWrap(true);
    // Lets the user select and copy the message.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SettingsControls::setTextColor(m_error, SettingsControls::red());
    downloadStack->addWidget(m_error);
    m_onDeviceRows[2] = new SettingRow(QString(), QString(), download);

    auto* status = new QWidget;
    auto* stack = new QVBoxLayout(status);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    m_statusText = SettingsStyle::label(SettingsStyle::body(), true, status);
    m_statusText->setWordWrap(true);
    m_statusPath = SettingsStyle::label(monospacedCaption(), true, status);
    m_statusPath->setWordWrap(true);
    m_statusPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_statusText);
    stack->addWidget(m_statusPath);
    m_onDeviceRows[3] = new SettingRow(QString(), std::nullopt, status);

    for (size_t i = 0; i < m_onDeviceRows.size(); ++i) {
        if (i > 0)
            m_onDeviceCard->addDivider();
        m_onDeviceCard->addRow(m_onDeviceRows[i]);
    }
    m_pane->addSection(m_onDeviceCard);

    // fillActiveModelPicker rebuilds the list under a signal blocker, so this handler sees the
    // user's choices and not the refills.
    connect(m_activeModelPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setWhisperModel(WhisperModelSize(m_activeModelPicker->itemData(index).toInt()));
    });
    // textChanged also fires for setText, unlike textEdited. showEvent depends on this when it
    // puts the stored folder into the field.
    connect(m_folderField, &QLineEdit::textChanged, this, &TranscriptionSettingsPane::setWhisperModelFolder);
}

QWidget* TranscriptionSettingsPane::buildModelRow(WhisperModelSize size)
{
    // The enum value is the array index, so the sizes must count up from 0 and stay below the
    // length of m_modelRows. The reference lets showOnDevice find the widgets created here.
    ModelRow& parts = m_modelRows[size_t(size)];
    // Name, state and action on one line and the location under them: beside the label column
    // of the card a path on the same line would keep only a few characters.
    auto* row = new QWidget;
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    stack->addLayout(line);

    auto* names = new QWidget(row);
    names->setFixedWidth(110);
    auto* nameStack = new QVBoxLayout(names);
    nameStack->setContentsMargins(0, 0, 0, 0);
    nameStack->setSpacing(2);
    parts.name = SettingsStyle::label(SettingsStyle::body(), false, names);
    parts.name->setText(displayName(size));
    parts.approximate = captionLabel(names);
    nameStack->addWidget(parts.name);
    nameStack->addWidget(parts.approximate);
    line->addWidget(names, 0, Qt::AlignVCenter);

    parts.state = captionLabel(row, false);
    parts.state->setMinimumWidth(70);
    line->addWidget(parts.state, 0, Qt::AlignVCenter);
    line->addStretch(1);

    parts.spinner = new QProgressBar(row);
    // An empty range makes QProgressBar show a busy indicator instead of a percentage; the
    // measured progress appears in the shared bar under the rows.
    parts.spinner->setRange(0, 0);
    parts.spinner->setTextVisible(false);
    parts.spinner->setFixedSize(40, 8);
    parts.download = new QPushButton(row);
    parts.download->setAutoDefault(false);
    parts.remove = new QPushButton(row);
    parts.remove->setAutoDefault(false);
    line->addWidget(parts.spinner, 0, Qt::AlignVCenter);
    line->addWidget(parts.download, 0, Qt::AlignVCenter);
    line->addWidget(parts.remove, 0, Qt::AlignVCenter);

    auto* location = new MiddleElidedLabel(row);
    // With the Ignored policy the layout disregards the preferred width and hands out whatever
    // room there is. A long path is then shortened instead of widening the card.
    location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SettingsStyle::setSecondary(location, true);
    // Stops QLabel from guessing the format, so a folder name that looks like markup is shown
    // literally.
    location->setTextFormat(Qt::PlainText);
    // showOnDevice and modelLocationText cast this pointer back with static_cast, which checks
    // nothing at run time. The label stored here must therefore remain a MiddleElidedLabel.
    parts.location = location;
    stack->addWidget(location);

    // The manager ignores a second download while one runs; the buttons stay enabled.
    connect(parts.download, &QPushButton::clicked, this, [this, size] { m_manager->download(size); });
    connect(parts.remove, &QPushButton::clicked, this, [this, size] { m_manager->remove(size); });
    return row;
}

QString TranscriptionSettingsPane::modelLocationText(WhisperModelSize size) const
{
    // Reads the kept text, since the label's own text may have its middle cut out.
    return static_cast<MiddleElidedLabel*>(m_modelRows[size_t(size)].location)->fullText();
}

QList<WhisperModelSize> TranscriptionSettingsPane::sortedInstalledSizes() const
{
    // Walks the enum and keeps what the manager has installed, so the result follows the enum's
    // order whatever order the manager's container has. The picker, the usage text and the
    // fallback in showEvent all rely on that order.
    QList<WhisperModelSize> sizes;
    for (WhisperModelSize size : allCases<WhisperModelSize>())
        if (m_manager->installedModels().contains(size))
            sizes.append(size);
    return sizes;
}

// A text of nothing but spaces counts as no folder, although it is stored exactly as typed.
bool TranscriptionSettingsPane::isFolderTyped() const { return !m_whisperModelFolder.trimmed().isEmpty(); }

QString TranscriptionSettingsPane::modelStatusText() const
{
    // Two yes-or-no facts select one of four texts: whether a folder is typed, and whether the
    // settings find a model folder for the chosen size. A typed folder that does not resolve asks
    // for verification, not for a download.
    const bool resolved = TranscriptionSettings::modelFolderPath(m_whisperModel).has_value();
    if (isFolderTyped())
        return resolved ? tr3(u"Using custom model"_s, u"사용자 지정 모델 사용"_s, u"カスタムモデル使用中"_s)
                        : tr3(u"Custom path needs verification"_s, u"사용자 지정 경로 확인 필요"_s,
                              u"カスタムパスの確認が必要"_s);
    return resolved ? tr3(u"Using internal model"_s, u"앱 내부 모델 사용"_s, u"アプリ内部モデル使用中"_s)
                    : tr3(u"Model download needed"_s, u"모델 다운로드 필요"_s, u"モデルのダウンロードが必要"_s);
}

QString TranscriptionSettingsPane::modelUsageText() const
{
    // A typed folder takes precedence over the installed models and hides their list. Without one,
    // the text names the model in use and then the installed ones. With base and small installed
    // and medium chosen, the first part asks for a selection while the list still names both.
    if (isFolderTyped())
        return tr3(u"Using: custom folder"_s, u"사용 중: 사용자 지정 폴더"_s, u"使用中: カスタムフォルダ"_s);
    const QList<WhisperModelSize> installed = sortedInstalledSizes();
    if (installed.isEmpty())
        return tr3(u"No installed models"_s, u"설치된 모델 없음"_s, u"インストール済みモデルなし"_s);
    const QString inUse = installed.contains(m_whisperModel) ? displayName(m_whisperModel)
                                                             : tr3(u"Selection needed"_s, u"선택 필요"_s, u"選択が必要"_s);
    QStringList names;
    for (WhisperModelSize size : installed)
        names.append(displayName(size));
    return LocalizedText::modelUsage(inUse, names.join(u", "_s));
}

void TranscriptionSettingsPane::setWhisperModel(WhisperModelSize size)
{
    // The test also ends any loop through the picker. The new size must be in m_whisperModel
    // before the refresh, because a signal from the manager may run showOnDevice during that call.
    // The direct showOnDevice afterwards covers a refresh that finds the same models and reports
    // no change.
    if (size == m_whisperModel)
        return;
    m_whisperModel = size;
    TranscriptionSettings::setWhisperModelSize(size);
    m_manager->refreshInstalledModels();
    showOnDevice();
}

void TranscriptionSettingsPane::setWhisperModelFolder(const QString& text)
{
    // Covers the setText in showEvent as well: when the stored folder equals the pane's copy,
    // nothing is written. A new text redraws the card, since status, path and tile all depend on
    // it.
    if (text == m_whisperModelFolder)
        return;
    m_whisperModelFolder = text;
    // As typed, on every edit; the engine and the status trim it.
    TranscriptionSettings::setManualModelFolder(text);
    showOnDevice();
}

void TranscriptionSettingsPane::fillActiveModelPicker()
{
    // Clearing the box and adding the first entry both move the current index. Unblocked, the
    // handler would take the first installed size for a choice of the user and overwrite the
    // stored one. The block lasts until the method returns.
    const QSignalBlocker blocker(m_activeModelPicker);
    m_activeModelPicker->clear();
    const QList<WhisperModelSize> installed = sortedInstalledSizes();
    for (WhisperModelSize size : installed)
        m_activeModelPicker->addItem(displayName(size), int(size));
    // A chosen size that is not installed shows no selection.
    m_activeModelPicker->setCurrentIndex(m_activeModelPicker->findData(int(m_whisperModel)));
    // With nothing installed the box is empty, so it is disabled; the stored size is left alone.
    m_activeModelPicker->setEnabled(!installed.isEmpty());
}

void TranscriptionSettingsPane::showOnDevice()
{
    // Redraws everything from the manager and the settings instead of applying single changes, so
    // it may run at any time and as often as needed. Signals, edits, a language change and
    // showEvent all end here.
    const WhisperModelManager& manager = *m_manager;
    const std::optional<WhisperModelSize> active = manager.activeDownloadModel();
    for (WhisperModelSize size : allCases<WhisperModelSize>()) {
        ModelRow& parts = m_modelRows[size_t(size)];
        const bool installed = manager.isInstalled(size);
        parts.approximate->setText(approximateDownloadSize(size));
        if (installed) {
            parts.state->setText(tr3(u"Installed"_s, u"설치됨"_s, u"インストール済み"_s));
            SettingsControls::setTextColor(parts.state, SettingsControls::green());
        } else {
            parts.state->setText(tr3(u"Not Installed"_s, u"미설치"_s, u"未インストール"_s));
            SettingsControls::setTextColor(parts.state, SettingsStyle::secondaryText(this));
        }
        auto* location = static_cast<MiddleElidedLabel*>(parts.location);
        const QString folder = manager.installedModels().value(size);
        // The font has to be set before the text, because the shortening measures with the label's
        // current font. In the other order the path would be cut to fit the previous font.
        location->setFont(installed ? monospacedCaption() : SettingsStyle::caption());
        location->setFullText(installed ? folder : missingModelLocationText());
        // An empty optional is unequal to any size, so without a download no spinner shows. The
        // three conditions exclude one another: the size being downloaded shows the spinner,
        // another installed size the delete button, and another missing size the download button.
        parts.spinner->setVisible(active == size);
        parts.remove->setVisible(active != size && installed);
        parts.download->setVisible(active != size && !installed);
        parts.download->setText(tr3(u"Download"_s, u"다운로드"_s, u"ダウンロード"_s));
        parts.remove->setText(tr3(u"Delete"_s, u"삭제"_s, u"削除"_s));
    }

    m_cancelDownload->setText(tr3(u"Cancel"_s, u"취소"_s, u"キャンセル"_s));
    m_cancelDownload->setVisible(active.has_value());
    if (active) {
        m_progressBar->setVisible(true);
        // The clamp keeps the value inside the bar's range, and the cast drops the fraction:
        // 0.4567 gives 456, while 1.3 gives 1000.
        m_progressBar->setValue(int(std::clamp(manager.downloadProgress(), 0.0, 1.0) * 1000));
        // The manager's own message comes first; the general downloading text with the model's
        // name fills in while it has none.
        m_downloadStatus->setText(manager.statusMessage().value_or(LocalizedText::downloading(displayName(*active))));
        m_downloadStatus->setVisible(true);
        m_statusBlock->setVisible(true);
    } else {
        // A message can remain when no download is active. The block then stays visible for that
        // text alone, with the bar and the cancel button hidden, and disappears once there is no
        // message.
        m_progressBar->setVisible(false);
        m_downloadStatus->setText(manager.statusMessage().value_or(QString()));
        m_downloadStatus->setVisible(manager.statusMessage().has_value());
        m_statusBlock->setVisible(manager.statusMessage().has_value());
    }
    m_error->setText(manager.errorMessage().value_or(QString()));
    m_error->setVisible(manager.errorMessage().has_value());

    fillActiveModelPicker();

    // The settings decide which folder counts for the chosen size. The same result sets the path
    // line and the ready state of the tile, so a tile marked ready goes together with a visible
    // path.
    const std::optional<QString> path = TranscriptionSettings::modelFolderPath(m_whisperModel);
    const QString status = modelStatusText();
    m_statusText->setText(status);
    m_statusPath->setText(path.value_or(QString()));
    m_statusPath->setVisible(path.has_value());

    // The fourth tile, after the three cloud vendors that showKeyStates fills.
    ReadinessTile* tile = m_tiles[3];
    tile->setName(kOnDeviceRecognizerLabel);
    tile->setStatus(status, path.has_value());
    tile->setDetail(modelUsageText());
}

void TranscriptionSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Models may have been added or removed on disk while the pane was hidden, so the list is
    // renewed before the selection below is checked against it.
    m_manager->refreshInstalledModels();
    // Through the field, so its change handler stores a text that differs.
    m_folderField->setText(Preferences::shared().stringOr(TranscriptionSettings::manualModelFolderKey, QString()));
    // If the chosen size is not installed but others are, the first installed one in enum order is
    // chosen and stored. With large chosen and small and medium installed, that is small. With
    // nothing installed the choice stays, ready for a later download.
    const QList<WhisperModelSize> installed = sortedInstalledSizes();
    if (!installed.isEmpty() && !installed.contains(m_whisperModel))
        setWhisperModel(installed.first());
    // The pane is connected to no signal for keys or cloud models, so changes made elsewhere show
    // up here, when it is opened again.
    showKeyStates();
    showOnDevice();
}

// Texts ------------------------------------------------------------------------------------------

void TranscriptionSettingsPane::retranslate()
{
    // Sets the translated texts again in place, without rebuilding widgets, so selections and
    // typed text survive a language change.
    m_pane->setTitle(tr3(u"Transcription"_s, u"자막 생성"_s, u"字幕生成"_s));
    m_pane->setDescription(
        tr3(u"Set the default engine and authentication used by the transcription sidebar and progress window."_s,
            u"전사 사이드바와 진행 상태 창에서 사용하는 기본 엔진과 인증 정보를 설정합니다."_s,
            u"文字起こしサイドバーと進行状況ウィンドウで使用するデフォルトエンジンと認証情報を設定します。"_s));

    m_defaultsCard->setTitle(tr3(u"Defaults"_s, u"기본값"_s, u"デフォルト"_s));
    m_defaultsCard->setDescription(tr3(u"Values pre-selected when starting a new transcription task."_s,
                                       u"새 전사 작업을 시작할 때 미리 선택되는 값입니다."_s,
                                       u"新しい文字起こし作業を開始する際にあらかじめ選択される値です。"_s));
    m_defaultRows[0]->setTitle(tr3(u"Default Engine"_s, u"기본 엔진"_s, u"デフォルトエンジン"_s));
    m_defaultRows[1]->setTitle(tr3(u"Default Language"_s, u"기본 언어"_s, u"デフォルト言語"_s));
    m_defaultRows[2]->setTitle(tr3(u"Concurrent Processing"_s, u"동시 처리"_s, u"同時処理"_s));
    m_defaultRows[2]->setCaption(
        tr3(u"Chunk parallel processing count"_s, u"청크 병렬 처리 개수"_s, u"チャンク並列処理数"_s));
    m_defaultRows[3]->setTitle(tr3(u"Chunk Length"_s, u"청크 길이"_s, u"チャンク長"_s));
    // Repeats the slider's limits and the default of 180 seconds as plain words in three
    // languages. Nothing ties them to the code, so a change to those numbers has to be made here
    // too.
    m_sliderCaption->setText(
        tr3(u"Adjust between 1 and 10 minutes in 10-second increments. Default is 180 seconds."_s,
            u"1분에서 10분 사이를 10초 단위로 조정합니다. 기본값은 180초입니다."_s,
            u"1分から10分の間を10秒単位で調整します。デフォルトは180秒です。"_s));
    m_defaultRows[4]->setTitle(tr3(u"Gemini Timeout"_s, u"Gemini 타임아웃"_s, u"Geminiタイムアウト"_s));
    m_defaultRows[4]->setCaption(
        tr3(u"Transcription API response wait time"_s, u"전사 API 응답 대기 시간"_s, u"文字起こしAPIの応答待ち時間"_s));
    // Replacing the text of an entry leaves its data and the current index alone, so no handler
    // runs and the chosen engine stays selected.
    for (int i = 0; i < m_enginePicker->count(); ++i)
        m_enginePicker->setItemText(i, engineLabel(TranscriptionEngineType(m_enginePicker->itemData(i).toInt())));
    // Has to follow the loop above, since the longest entry is known only after the labels are
    // set.
    SettingsControls::fitToLongestEntry(m_enginePicker);
    for (int i = 0; i < m_concurrencyPicker->count(); ++i)
        m_concurrencyPicker->setItemText(i, LocalizedText::count(m_concurrencyPicker->itemData(i).toInt()));
    for (int i = 0; i < m_timeoutPicker->count(); ++i)
        m_timeoutPicker->setItemText(i, LocalizedText::minutes(m_timeoutPicker->itemData(i).toInt()));
    // The chunk row's caption contains translated units, so it is composed again from the
    // unchanged length.
    showChunkDuration();

    m_readinessCard->setTitle(tr3(u"Engine Readiness"_s, u"엔진 준비 상태"_s, u"エンジン準備状態"_s));
    m_readinessCard->setDescription(tr3(u"Check available engines and current settings at a glance."_s,
                                        u"사용 가능한 엔진과 현재 설정 상태를 한눈에 확인합니다."_s,
                                        u"利用可能なエンジンと現在の設定状態を一目で確認します。"_s));

    m_cloudCard->setTitle(tr3(u"Cloud API Management"_s, u"클라우드 API 관리"_s, u"クラウドAPI管理"_s));
    m_cloudCard->setDescription(
        tr3(u"Manage Gemini, OpenAI, Claude authentication and model defaults in the API & Auth menu."_s,
            u"Gemini, OpenAI, Claude 인증과 모델 기본값은 API 및 인증 메뉴에서 관리합니다."_s,
            u"Gemini、OpenAI、Claudeの認証とモデルのデフォルトはAPI・認証メニューで管理します。"_s));
    // The third row is titled Claude here, while the tile with the same index reads Anthropic.
    // Both show the key state of that one vendor.
    const std::array<QString, 3> cloudTitles{u"Gemini"_s, u"OpenAI"_s, u"Claude"_s};
    for (size_t i = 0; i < m_cloudRows.size(); ++i) {
        m_cloudRows[i].row->setTitle(cloudTitles[i]);
        m_cloudRows[i].button->setText(tr3(u"Go to API Settings"_s, u"API 설정으로 이동"_s, u"API設定へ移動"_s));
    }

    // The recognizer's name is inserted untranslated into sentences whose word order differs, so
    // each language places it in its own string.
    const QString& name = kOnDeviceRecognizerLabel;
    m_onDeviceCard->setTitle(name);
    m_onDeviceCard->setDescription(
        tr3(u"Transcription runs on this computer with the latest version of "_s + name
                + u". When no local model folder is given, the model is downloaded automatically on first use."_s,
            u"최신 버전의 "_s + name
                + u"로 이 컴퓨터에서 직접 전사합니다. 로컬 모델 폴더를 지정하지 않으면 처음 사용할 때 모델을 자동으로 다운로드합니다."_s,
            u"最新バージョンの"_s + name
                + u"でこのコンピューター上で文字起こしします。ローカルモデルフォルダを指定しない場合、初回使用時にモデルを自動的にダウンロードします。"_s));
    m_onDeviceRows[0]->setTitle(tr3(u"Active Model"_s, u"사용 모델"_s, u"使用モデル"_s));
    m_onDeviceRows[0]->setCaption(tr3(u"The installed "_s + name + u" model that transcription actually uses."_s,
                                      u"실제 전사에 사용할 설치된 "_s + name + u" 모델입니다."_s,
                                      u"実際の文字起こしに使用するインストール済みの"_s + name + u"モデルです。"_s));
    m_onDeviceRows[1]->setTitle(tr3(u"Custom Folder"_s, u"사용자 지정 폴더"_s, u"カスタムフォルダ"_s));
    m_onDeviceRows[1]->setCaption(tr3(u"Advanced option. Leave empty to use app-managed installed models."_s,
                                      u"고급 옵션입니다. 비워두면 앱이 관리하는 설치 모델을 사용합니다."_s,
                                      u"高度なオプションです。空にするとアプリ管理のインストールモデルを使用します。"_s));
    m_onDeviceRows[2]->setTitle(tr3(u"Model Download"_s, u"모델 다운로드"_s, u"モデルダウンロード"_s));
    m_onDeviceRows[2]->setCaption(tr3(u"Optionally install to app internal storage."_s,
                                      u"앱 내부 저장소에 선택적으로 설치합니다."_s,
                                      u"アプリ内部ストレージにオプションでインストールします。"_s));
    m_onDeviceRows[3]->setTitle(tr3(u"Status"_s, u"상태"_s, u"ステータス"_s));

    // Both methods compose translated state texts, so they run again here. They come last because
    // they also supply captions and labels that the code above leaves out.
    showKeyStates();
    showOnDevice();
}
