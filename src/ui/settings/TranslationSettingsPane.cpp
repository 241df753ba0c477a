/*
 * Builds a page that edits five stored translation defaults and shows one tile per vendor with its
 * key state and model. The constructor copies the stored values into members, fills the controls
 * from them and connects the signals only afterwards, so the filling saves nothing. From then on a
 * control's signal runs a setter, which compares the value with the member, writes the preference
 * and redraws the tiles. Titles and captions start empty and get their text from retranslate(),
 * which the constructor calls last and which runs again on each language change.
 */
#include "ui/settings/TranslationSettingsPane.h"

#include "ai/AIProviderSettings.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "jobcontracts/TranslationSettings.h"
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

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The label is shown as it stands in each interface language. The other fields are pointers, not
// values, so the table can be built once while the key state, model list and selection are looked
// up afresh at each redraw.
struct VendorCard {
    QString label;
    const QString* keyName;
    const QString* listKey;
    const QList<AIModelOption>& (*fallback)();
    QString (*selected)();
};

const std::array<VendorCard, 3>& vendorCards()
{
    using namespace AIProviderSettings;
    // The order is a contract: showVendorCards() pairs entry i with tile i, and the header's
    // vendorCard() finds a tile by the vendor's enum value. Reordering the entries without the
    // enum would show one vendor's key state under another's accessor.
    static const std::array<VendorCard, 3> cards{{
        {u"Gemini"_s, &geminiAPIKeyName, &geminiModelListKey, &geminiFallbackModels, &selectedGeminiModelID},
        {u"OpenAI"_s, &openAIAPIKeyName, &openAIModelListKey, &openAIFallbackModels, &selectedOpenAIModelID},
        {u"Anthropic"_s, &anthropicAPIKeyName, &anthropicModelListKey, &anthropicFallbackModels,
         &selectedAnthropicModelID},
    }};
    return cards;
}

}  // namespace

TranslationSettingsPane::TranslationSettingsPane(QWidget* parent)
    : QWidget(parent),
      m_vendor(TranslationSettings::defaultVendor()),
      m_language(TranslationSettings::defaultTargetLanguage())
{
    const Preferences& prefs = Preferences::shared();
    // Reading a missing value as 0 folds it into the "below 1" case: missing, 0 and -3 all give 2,
    // while 25 stays 25. The upper limit is applied in 64 bits before the cast, so a huge stored
    // number becomes the largest int instead of being cut to an arbitrary one.
    const qint64 concurrent = prefs.integerOr(TranslationSettings::maxConcurrentKey, 0);
    m_maxConcurrent = concurrent < 1 ? 2 : int(std::min<qint64>(concurrent, std::numeric_limits<int>::max()));
    m_chunkDurationSeconds = TranslationSettings::chunkDurationSeconds();
    m_preserveLineBreaks = TranslationSettings::preserveLineBreaks();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(QString(), QString(), this);
    layout->addWidget(m_pane);

    // Defaults.
    m_defaults = new SettingsSectionCard(QString(), QString());
    m_vendorPicker = SettingsControls::picker(220);
    // Each item carries its enum value as data. The handlers below read that data and not the
    // index, so the order of the items is free to differ from the enum's numbers.
    for (SubtitleTranslationVendor vendor : allCases<SubtitleTranslationVendor>())
        m_vendorPicker->addItem(rawValue(vendor), int(vendor));
    SettingsControls::selectQuietly(m_vendorPicker, int(m_vendor));
    m_languagePicker = SettingsControls::picker(220);
    for (SubtitleTranslationLanguage language : allCases<SubtitleTranslationLanguage>())
        m_languagePicker->addItem(displayName(language), int(language));
    SettingsControls::selectQuietly(m_languagePicker, int(m_language));
    m_concurrencyPicker = SettingsControls::picker(160);
    // The items get only their numbers here; fillConcurrencyLabels() derives the text from them,
    // as it depends on the language.
    for (int n = 1; n <= kMaximumConcurrent; ++n)
        m_concurrencyPicker->addItem(QString(), n);
    SettingsControls::selectQuietly(m_concurrencyPicker, m_maxConcurrent);

    auto* chunkControl = new QWidget;
    auto* chunkStack = new QVBoxLayout(chunkControl);
    chunkStack->setContentsMargins(0, 0, 0, 0);
    chunkStack->setSpacing(8);
    m_chunkSlider = new SteppedSlider(60, 600, 10, chunkControl);
    m_sliderCaption = SettingsStyle::label(SettingsStyle::caption(), true, chunkControl);
    m_sliderCaption->setWordWrap(true);
    chunkStack->addWidget(m_chunkSlider);
    chunkStack->addWidget(m_sliderCaption);

    m_lineBreaks = new QCheckBox;
    m_lineBreaks->setChecked(m_preserveLineBreaks);

    m_rows[0] = new SettingRow(QString(), std::nullopt, SettingsControls::leading(m_vendorPicker));
    m_rows[1] = new SettingRow(QString(), std::nullopt, SettingsControls::leading(m_languagePicker));
    m_rows[2] = new SettingRow(QString(), QString(), SettingsControls::leading(m_concurrencyPicker));
    m_rows[3] = new SettingRow(QString(), QString(), chunkControl);
    m_rows[4] = new SettingRow(QString(), QString(), SettingsControls::leading(m_lineBreaks));
    // Dividers go between rows only, so five rows get four. The positions in m_rows are fixed
    // meanings too: retranslate(), showChunkDuration() and the header's chunkRow() address rows by
    // number.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (i > 0)
            m_defaults->addDivider();
        m_defaults->addRow(m_rows[i]);
    }
    m_pane->addSection(m_defaults);

    // Vendor models.
    m_vendors = new SettingsSectionCard(QString(), QString());
    auto* cardsLine = new QWidget;
    auto* cardsLayout = new QHBoxLayout(cardsLine);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(12);
    // Equal stretch factors let the tiles share the spare width evenly.
    for (size_t i = 0; i < m_vendorCards.size(); ++i) {
        m_vendorCards[i] = new ReadinessTile(cardsLine);
        cardsLayout->addWidget(m_vendorCards[i], 1);
    }
    m_vendors->addRow(cardsLine);
    m_navigation = new SettingsNavigationButton(QString(), u"key.fill"_s);
    m_vendors->addRow(SettingsControls::leading(m_navigation));
    m_pane->addSection(m_vendors);

    // Handlers run only for a value that differs from the pane's copy.
    connect(m_vendorPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports index -1 when nothing is selected. Without the check, the missing
        // item data would convert to 0 and be stored as if the user had chosen the vendor with
        // that value.
        if (index >= 0)
            setVendor(SubtitleTranslationVendor(m_vendorPicker->itemData(index).toInt()));
    });
    connect(m_languagePicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setLanguage(SubtitleTranslationLanguage(m_languagePicker->itemData(index).toInt()));
    });
    connect(m_concurrencyPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Here the same missing data would arrive as a concurrency of 0, which is not one of the
        // choices.
        if (index >= 0)
            setMaxConcurrent(m_concurrencyPicker->itemData(index).toInt());
    });
    connect(m_chunkSlider, &SteppedSlider::edited, this, &TranslationSettingsPane::setChunkDuration);
    connect(m_lineBreaks, &QCheckBox::toggled, this, &TranslationSettingsPane::setPreserveLineBreaks);
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &TranslationSettingsPane::retranslate);

    showChunkDuration();
    // Must come after every widget is made, since it uses the rows, cards, pickers and tiles
    // without null checks.
    retranslate();
}

// Keys and models may have been changed elsewhere while the pane was hidden, and no signal reports
// that here, so each showing looks them up again.
void TranslationSettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showVendorCards();
}

// Like the other setters, it returns early on an equal value, which keeps a mere reselection from
// creating a stored entry. The member changes before the write, so the getters already give the
// new value when the tiles are redrawn.
void TranslationSettingsPane::setVendor(SubtitleTranslationVendor vendor)
{
    if (vendor == m_vendor)
        return;
    m_vendor = vendor;
    TranslationSettings::setDefaultVendor(vendor);
    showVendorCards();
}

void TranslationSettingsPane::setLanguage(SubtitleTranslationLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    TranslationSettings::setDefaultTargetLanguage(language);
    showVendorCards();
}

void TranslationSettingsPane::setMaxConcurrent(int value)
{
    if (value == m_maxConcurrent)
        return;
    m_maxConcurrent = value;
    // The picker offers 1 to kMaximumConcurrent, so the clamp leaves its values alone; it bounds
    // what is stored if another caller is added. The member takes the value unclamped.
    Preferences::shared().setInteger(TranslationSettings::maxConcurrentKey, std::clamp(value, 1, kMaximumConcurrent));
    showVendorCards();
}

// Stores a whole number of seconds, then takes the member from the store again rather than from
// the argument. Slider, caption and getter therefore agree with what a new reader would get, even
// where storing adjusted the value.
void TranslationSettingsPane::setChunkDuration(double value)
{
    if (value == m_chunkDurationSeconds)
        return;
    TranslationSettings::setChunkDurationSeconds(SettingsValueFormat::truncated(value));
    // The slider shows what was stored.
    m_chunkDurationSeconds = TranslationSettings::chunkDurationSeconds();
    showChunkDuration();
    showVendorCards();
}

void TranslationSettingsPane::setPreserveLineBreaks(bool on)
{
    if (on == m_preserveLineBreaks)
        return;
    m_preserveLineBreaks = on;
    Preferences::shared().setBool(TranslationSettings::preserveLineBreaksKey, on);
    showVendorCards();
}

void TranslationSettingsPane::fillConcurrencyLabels()
{
    // Changing an item's text leaves the selection and the item data as they are, so a language
    // change does not alter the stored concurrency.
    for (int i = 0; i < m_concurrencyPicker->count(); ++i)
        m_concurrencyPicker->setItemText(i, LocalizedText::count(m_concurrencyPicker->itemData(i).toInt()));
}

void TranslationSettingsPane::showChunkDuration()
{
    m_chunkSlider->setValueQuietly(m_chunkDurationSeconds);
    // The caption takes the total and its split into minutes and seconds: 250 gives 250, 4 and 10,
    // and 240 gives 240, 4 and 0.
    const qint64 n = SettingsValueFormat::truncated(m_chunkDurationSeconds);
    m_rows[3]->setCaption(LocalizedText::secondsWithMinutes(n, n / 60, n % 60));
}

void TranslationSettingsPane::showVendorCards()
{
    for (size_t i = 0; i < m_vendorCards.size(); ++i) {
        const VendorCard& card = vendorCards()[i];
        // Readiness depends on the key alone; the selected model has no part in it.
        const bool ready = SettingsControls::hasStoredKey(*card.keyName);
        ReadinessTile* tile = m_vendorCards[i];
        tile->setName(card.label);
        // The selected model's ID is turned into a display name with the help of the model list.
        // The fallback list is passed along on each call, whether or not a stored list exists.
        tile->setDetail(AIProviderSettings::displayName(
            card.selected(), AIProviderSettings::loadModelList(*card.listKey, card.fallback())));
        tile->setStatus(SettingsControls::keyStateText(ready), ready);
    }
}

// tr3 takes its texts in the order English, Korean, Japanese. Text that also depends on a value is
// redone by the three calls at the end.
void TranslationSettingsPane::retranslate()
{
    m_pane->setTitle(tr3(u"Translation"_s, u"자막 번역"_s, u"字幕翻訳"_s));
    m_pane->setDescription(tr3(u"Set default behavior for translating existing subtitles with multiple vendor models."_s,
                               u"기존 자막을 여러 벤더 모델로 번역할 때 사용할 기본 동작을 설정합니다."_s,
                               u"既存の字幕を複数のベンダーモデルで翻訳する際のデフォルト動作を設定します。"_s));
    m_defaults->setTitle(tr3(u"Defaults"_s, u"기본값"_s, u"デフォルト"_s));
    m_defaults->setDescription(tr3(u"Values selected by default for new translation tasks."_s,
                                   u"새 번역 작업에서 기본으로 선택되는 값입니다."_s,
                                   u"新しい翻訳作業でデフォルトで選択される値です。"_s));
    m_rows[0]->setTitle(tr3(u"Default Vendor"_s, u"기본 벤더"_s, u"デフォルトベンダー"_s));
    m_rows[1]->setTitle(tr3(u"Default Target Language"_s, u"기본 타겟 언어"_s, u"デフォルトターゲット言語"_s));
    m_rows[2]->setTitle(tr3(u"Concurrent Processing"_s, u"동시 처리"_s, u"同時処理"_s));
    m_rows[2]->setCaption(tr3(u"Translation chunk parallel processing count"_s, u"번역 청크 병렬 처리 개수"_s,
                              u"翻訳チャンク並列処理数"_s));
    m_rows[3]->setTitle(tr3(u"Chunk Length"_s, u"청크 길이"_s, u"チャンク長"_s));
    // This note has its own label under the slider because the caption of row 3 is taken by the
    // duration, which showChunkDuration() rewrites at each change.
    m_sliderCaption->setText(tr3(u"Translation uses VAD chunk-based processing, same as transcription."_s,
                                 u"번역도 전사와 동일하게 VAD 청크 기준으로 처리합니다."_s,
                                 u"翻訳も文字起こしと同様にVADチャンク基準で処理します。"_s));
    m_rows[4]->setTitle(tr3(u"Preserve Line Breaks"_s, u"줄바꿈 보존"_s, u"改行を保持"_s));
    m_rows[4]->setCaption(tr3(u"Preserves two-line structure of original subtitles when possible."_s,
                              u"원문 자막의 2줄 구조가 있으면 가능한 한 유지합니다."_s,
                              u"原文字幕の2行構造がある場合、可能な限り維持します。"_s));
    m_vendors->setTitle(tr3(u"Vendor Models"_s, u"벤더 모델"_s, u"ベンダーモデル"_s));
    m_vendors->setDescription(
        tr3(u"Check translation vendor readiness and default models. Navigate to API & Auth if authentication is needed."_s,
            u"번역 벤더의 준비 상태와 기본 모델을 확인하고, 인증이 필요하면 API 및 인증 메뉴로 이동합니다."_s,
            u"翻訳ベンダーの準備状態とデフォルトモデルを確認し、認証が必要な場合はAPI・認証メニューに移動します。"_s));
    m_navigation->setText(tr3(u"Open API & Auth Menu"_s, u"API 및 인증 메뉴 열기"_s, u"API・認証メニューを開く"_s));
    fillConcurrencyLabels();
    showChunkDuration();
    showVendorCards();
}
