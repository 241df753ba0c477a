/*
 * Builds three vendor cards with one routine and keeps each card's widgets in step with its
 * Section record. The constructor fills the records first, then builds the cards, then sets the
 * texts, because each stage reads what the one before made. Editing a key writes the secret store
 * and resets the status; verifying starts a coroutine that fetches the models, writes the
 * preferences and, if the pane survives, updates the record and the picker. After construction,
 * setStatus and setSelection change a record and its widgets together. Handlers find their record
 * by vendor, whose enum value is the index into m_sections.
 */
#include "ui/settings/APISettingsPane.h"

#include "ai/AIProviderSettings.h"
#include "core/DescribedError.h"
#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsSectionCard.h"
#include "ui/settings/SettingsStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kGreen(52, 199, 89);
const QColor kRed(255, 59, 48);
const QColor kOrange(255, 149, 0);

QString vendorWord(APISettingsPane::Vendor vendor)
{
    switch (vendor) {
    case APISettingsPane::Vendor::gemini: return u"Gemini"_s;
    case APISettingsPane::Vendor::openAI: return u"OpenAI"_s;
    case APISettingsPane::Vendor::anthropic: return u"Anthropic"_s;
    }
    return {};
}

QString cardTitle(APISettingsPane::Vendor vendor)
{
    // Only the Anthropic card has a longer title; prompts for the key still use the plain vendor
    // word.
    return vendor == APISettingsPane::Vendor::anthropic ? u"Anthropic Claude"_s : vendorWord(vendor);
}

QString cardDescription(APISettingsPane::Vendor vendor)
{
    switch (vendor) {
    case APISettingsPane::Vendor::gemini:
        return tr3(u"Used commonly for transcription and translation."_s, u"전사와 번역 기능에서 공통으로 사용합니다."_s,
                   u"文字起こしと翻訳機能で共通で使用します。"_s);
    case APISettingsPane::Vendor::openAI:
        return tr3(u"Used commonly for Whisper transcription and GPT-based subtitle translation."_s,
                   u"Whisper 전사와 GPT 기반 자막 번역에서 공통으로 사용합니다."_s,
                   u"Whisper文字起こしとGPTベース字幕翻訳で共通で使用します。"_s);
    case APISettingsPane::Vendor::anthropic:
        return tr3(u"Used for Claude-based subtitle translation."_s, u"Claude 기반 자막 번역에서 사용합니다."_s,
                   u"Claudeベースの字幕翻訳で使用します。"_s);
    }
    return {};
}

QString modelRowTitle(APISettingsPane::Vendor vendor)
{
    if (vendor == APISettingsPane::Vendor::openAI)
        return tr3(u"Default Text Model"_s, u"기본 텍스트 모델"_s, u"デフォルトテキストモデル"_s);
    return tr3(u"Default Model"_s, u"기본 모델"_s, u"デフォルトモデル"_s);
}

// The OpenAI card also covers Whisper transcription, so its row says that this model serves
// translation. The other two vendors pass no caption.
std::optional<QString> modelRowCaption(APISettingsPane::Vendor vendor)
{
    if (vendor == APISettingsPane::Vendor::openAI)
        return tr3(u"Used for subtitle translation."_s, u"자막 번역에 사용합니다."_s, u"字幕翻訳に使用します。"_s);
    return std::nullopt;
}

// Used on the key that is sent and again when the answer comes, so adding a space around the key
// during a request does not make the outcome count as belonging to another key.
QString trimmed(const QString& key) { return key.trimmed(); }

}  // namespace

APISettingsPane::APISettingsPane(QWidget* parent) : QWidget(parent)
{
    using namespace AIProviderSettings;
    // The index must equal the vendor's enum value, because section() casts the vendor to find its
    // record. With two of them swapped, a card's handlers would act on the other vendor's record.
    const auto describe = [this](int i, Vendor vendor, const QString& keyName, const QString& listKey,
                                 const QString& selectionKey) {
        m_sections[i].vendor = vendor;
        m_sections[i].keyName = keyName;
        m_sections[i].listKey = listKey;
        m_sections[i].selectionKey = selectionKey;
    };
    describe(0, Vendor::gemini, geminiAPIKeyName, geminiModelListKey, geminiSelectedModelKey);
    describe(1, Vendor::openAI, openAIAPIKeyName, openAIModelListKey, openAISelectedModelKey);
    describe(2, Vendor::anthropic, anthropicAPIKeyName, anthropicModelListKey, anthropicSelectedModelKey);
    // Loaded before the cards are built, because fillPicker reads both the list and the selection.
    m_sections[0].models = loadModelList(geminiModelListKey, geminiFallbackModels());
    m_sections[0].selectedModelID = selectedGeminiModelID();
    m_sections[1].models = loadModelList(openAIModelListKey, openAIFallbackModels());
    m_sections[1].selectedModelID = selectedOpenAIModelID();
    m_sections[2].models = loadModelList(anthropicModelListKey, anthropicFallbackModels());
    m_sections[2].selectedModelID = selectedAnthropicModelID();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new SettingsPane(QString(), QString(), this);
    layout->addWidget(m_pane);
    for (Section& s : m_sections)
        buildCard(s);
    // Needs every card in place, since it sets texts on their widgets without null checks.
    retranslate();
    connect(&LocalizationManager::shared(), &LocalizationManager::currentLanguageChanged, this,
            &APISettingsPane::retranslate);
    // The store turns memory-only when the secret service refuses a write: look again once
    // the writes are answered.
    connect(&SecretStore::shared(), &SecretStore::writesFinished, this, &APISettingsPane::showPersistence);
    showPersistence();
}

void APISettingsPane::showPersistence()
{
    // Asked anew on each call, so the note can appear or go away while the pane is open.
    const bool persistent = SecretStore::shared().isPersistent();
    for (const Section& s : m_sections)
        s.memoryOnlyNote->setVisible(!persistent);
}

// A running verification is not cancelled here. Its coroutine holds a QPointer, which turns null
// with the pane, and still stores the result.
APISettingsPane::~APISettingsPane() = default;

// Creates one card's widgets, shows the record's state in them and connects the handlers. The
// texts of the Verify button and the memory-only note are left to retranslate, which must run
// afterwards.
void APISettingsPane::buildCard(Section& s)
{
    const Vendor vendor = s.vendor;
    s.card = new SettingsSectionCard(cardTitle(vendor), cardDescription(vendor));

    auto* keyControl = new QWidget;
    auto* keyStack = new QVBoxLayout(keyControl);
    keyStack->setContentsMargins(0, 0, 0, 0);
    keyStack->setSpacing(8);

    auto* keyLine = new QHBoxLayout;
    keyLine->setSpacing(8);
    s.keyField = new QLineEdit(keyControl);
    s.keyField->setEchoMode(QLineEdit::Password);
    // The stored text exactly as typed, untrimmed.
    s.keyField->setText(AIProviderSettings::storedAPIKey(s.keyName));
    s.visibility = new QPushButton(keyControl);
    keyLine->addWidget(s.keyField, 1);
    keyLine->addWidget(s.visibility);
    keyStack->addLayout(keyLine);

    auto* verifyLine = new QHBoxLayout;
    verifyLine->setSpacing(10);
    s.verify = new QPushButton(keyControl);
    // In a dialog, Return typed in a field can press a default or auto-default button; with both
    // flags off it does not press this one.
    s.verify->setDefault(false);
    s.verify->setAutoDefault(false);
    s.verify->setFont(SettingsStyle::caption());
    s.statusSymbol = new QLabel(keyControl);
    s.spinner = new QProgressBar(keyControl);
    // A range of 0 to 0 puts the bar in Qt's busy mode, which fits a request that gives no
    // progress figures.
    s.spinner->setRange(0, 0);
    s.spinner->setTextVisible(false);
    s.spinner->setFixedSize(40, 8);
    s.statusText = SettingsStyle::label(SettingsStyle::caption(), true, keyControl);
    // Failure messages can be long; they wrap within the width that the button and the symbol
    // leave.
    s.statusText->setWordWrap(true);
    s.statusText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    verifyLine->addWidget(s.verify);
    verifyLine->addWidget(s.spinner);
    verifyLine->addWidget(s.statusSymbol);
    verifyLine->addWidget(s.statusText, 1);
    keyStack->addLayout(verifyLine);
    s.memoryOnlyNote = SettingsStyle::label(SettingsStyle::caption(), true, keyControl);
    s.memoryOnlyNote->setWordWrap(true);
    // The palette is copied and one role replaced, so the label's other colours stay as they were.
    QPalette notePalette = s.memoryOnlyNote->palette();
    notePalette.setColor(QPalette::WindowText, kOrange);
    s.memoryOnlyNote->setPalette(notePalette);
    keyStack->addWidget(s.memoryOnlyNote);

    s.keyRow = new SettingRow(u"API Key"_s, std::nullopt, keyControl);
    s.card->addRow(s.keyRow);
    s.card->addDivider();

    s.picker = new QComboBox;
    s.picker->setMaximumWidth(240);
    s.picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The picker keeps to the leading edge of its column.
    auto* pickerHolder = new QWidget;
    auto* pickerLine = new QHBoxLayout(pickerHolder);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    s.picker->setParent(pickerHolder);
    pickerLine->addWidget(s.picker);
    pickerLine->addStretch(1);
    s.modelRow = new SettingRow(modelRowTitle(vendor), modelRowCaption(vendor), pickerHolder);
    s.card->addRow(s.modelRow);
    m_pane->addSection(s.card);

    fillPicker(s);
    showStatus(s);
    setKeyVisible(vendor, false);

    // textEdited is emitted for user input only, not for setText, so filling the field from the
    // store does not write the key back.
    connect(s.keyField, &QLineEdit::textEdited, this, [this, vendor](const QString& text) {
        AIProviderSettings::setStoredAPIKey(section(vendor).keyName, text);
        // The default status is idle with no message. It also enables Verify again while an older
        // request is still running, so a new key can be checked at once; the key comparison in
        // runVerification keeps the old key's outcome out of the status.
        setStatus(vendor, {});
    });
    connect(s.visibility, &QPushButton::clicked, this,
            [this, vendor] { setKeyVisible(vendor, !section(vendor).keyVisible); });
    connect(s.verify, &QPushButton::clicked, this, [this, vendor] { verify(vendor); });
    // activated is emitted only for a user's choice, so filling the picker from code does not come
    // through here. The id is read from the item data, as the visible text is the display name.
    connect(s.picker, &QComboBox::activated, this, [this, vendor](int index) {
        const QString id = section(vendor).picker->itemData(index).toString();
        setSelection(vendor, id, true);
    });
}

QString APISettingsPane::apiKeyText(Vendor vendor) const { return section(vendor).keyField->text(); }

// Changes the flag, the echo mode and the button's word together. Calling it with the current
// value only renews the word, which retranslate relies on.
void APISettingsPane::setKeyVisible(Vendor vendor, bool visible)
{
    Section& s = section(vendor);
    s.keyVisible = visible;
    s.keyField->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    s.visibility->setText(visible ? tr3(u"Hide"_s, u"숨기기"_s, u"非表示"_s) : tr3(u"Show"_s, u"표시"_s, u"表示"_s));
}

void APISettingsPane::setStatus(Vendor vendor, const VerificationStatus& status)
{
    Section& s = section(vendor);
    // Written before drawing, because showStatus takes everything from the record; that also lets
    // retranslate redraw the current state without a new status.
    s.status = status;
    showStatus(s);
}

void APISettingsPane::showStatus(const Section& s)
{
    using Kind = VerificationStatus::Kind;
    const Kind kind = s.status.kind;
    s.verify->setEnabled(kind != Kind::validating);
    s.spinner->setVisible(kind == Kind::validating);
    s.statusSymbol->setVisible(kind == Kind::verified || kind == Kind::failed);
    // The symbol is sized to one text line, so it grows with the status font.
    const int size = QFontMetrics(s.statusText->font()).height();
    // Idle and validating leave the old pixmap in place, which does no harm because the symbol is
    // hidden in both.
    if (kind == Kind::verified)
        s.statusSymbol->setPixmap(SettingsStyle::symbol(u"checkmark.seal.fill"_s, size, kGreen));
    else if (kind == Kind::failed)
        s.statusSymbol->setPixmap(SettingsStyle::symbol(u"xmark.octagon.fill"_s, size, kRed));
    QPalette palette = s.statusText->palette();
    // Every kind sets its own colour; otherwise a label that turned red on a failure would stay
    // red when an edit returns it to idle.
    switch (kind) {
    case Kind::idle:
        s.statusText->setText(tr3(u"Not yet verified"_s, u"아직 검증되지 않음"_s, u"まだ検証されていません"_s));
        palette.setColor(QPalette::WindowText, SettingsStyle::secondaryText(this));
        break;
    case Kind::validating:
        s.statusText->setText(tr3(u"Verifying..."_s, u"검증 중..."_s, u"検証中..."_s));
        palette.setColor(QPalette::WindowText, SettingsStyle::secondaryText(this));
        break;
    case Kind::verified:
        s.statusText->setText(tr3(u"Verification complete"_s, u"검증 완료"_s, u"検証完了"_s));
        palette.setColor(QPalette::WindowText, kGreen);
        break;
    case Kind::failed:
        s.statusText->setText(s.status.message);
        palette.setColor(QPalette::WindowText, kRed);
        break;
    }
    s.statusText->setPalette(palette);
}

void APISettingsPane::fillPicker(const Section& s)
{
    // Clearing the list and adding the first item both move the current index, so signals are held
    // back until the right entry is selected.
    const QSignalBlocker blocker(s.picker);
    s.picker->clear();
    for (const AIModelOption& option : s.models)
        s.picker->addItem(option.displayName, option.id);
    // A selection that no entry has shows an empty picker.
    s.picker->setCurrentIndex(s.picker->findData(s.selectedModelID));
}

// With `store` the id is written even if it is unchanged; without it, only a change is. If "a" is
// selected, a reload that finds "a" writes nothing, while a user picking "a" again does write it.
void APISettingsPane::setSelection(Vendor vendor, const QString& id, bool store)
{
    Section& s = section(vendor);
    const bool changed = id != s.selectedModelID;
    s.selectedModelID = id;
    {
        const QSignalBlocker blocker(s.picker);
        // findData gives -1 for an unlisted id, which empties the picker; the record keeps the id
        // all the same.
        s.picker->setCurrentIndex(s.picker->findData(id));
    }
    if (changed || store)
        Preferences::shared().setString(s.selectionKey, id);
}

void APISettingsPane::reloadModelLists()
{
    using namespace AIProviderSettings;
    // All lists and selections are read before the loop, which may write preferences itself. Their
    // order has to match m_sections, as one index serves all three arrays.
    const std::array<QList<AIModelOption>, 3> lists{loadModelList(geminiModelListKey, geminiFallbackModels()),
                                                    loadModelList(openAIModelListKey, openAIFallbackModels()),
                                                    loadModelList(anthropicModelListKey, anthropicFallbackModels())};
    const std::array<QString, 3> selections{selectedGeminiModelID(), selectedOpenAIModelID(),
                                            selectedAnthropicModelID()};
    for (int i = 0; i < 3; ++i) {
        Section& s = m_sections[i];
        // The new list goes in before the selection, because setSelection looks the id up among
        // the picker's entries. Until then the picker shows the old selection, if the new list has
        // it.
        s.models = lists[i];
        fillPicker(s);
        // A selection that changes is stored, as every change of it is.
        setSelection(s.vendor, selections[i], false);
    }
}

// Comes on each showing, so preferences changed while the pane was hidden are picked up. Key
// fields and statuses are left alone.
void APISettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reloadModelLists();
}

QString APISettingsPane::reconciledModelID(const QString& current, const QList<AIModelOption>& models)
{
    // Ids must match exactly. With entries "a" and "b", a current "b" stays; with "a" and "c" it
    // becomes "a".
    for (const AIModelOption& option : models)
        if (option.id == current)
            return current;
    return models.isEmpty() ? QString() : models.first().id;
}

// Not a coroutine itself: it hands back the client's task, so no coroutine frame of this method
// refers to the pane during the request.
QCoro::Task<QList<AIModelOption>> APISettingsPane::requestModels(Vendor vendor, QString key) const
{
    // The clients copy what they need before their first suspension.
    switch (vendor) {
    case Vendor::gemini: return m_geminiClient.listModels(key, kVerificationTimeoutSeconds);
    case Vendor::openAI: return m_openAIClient.listModels(key, kVerificationTimeoutSeconds);
    // Leaves the switch for the return below, so that every path of the function ends in a return.
    case Vendor::anthropic: break;
    }
    return m_anthropicClient.listModels(key, kVerificationTimeoutSeconds);
}

void APISettingsPane::verify(Vendor vendor)
{
    Section& s = section(vendor);
    // The button is disabled during a check, but verify is public and can also be called directly,
    // so a second request is stopped here too.
    if (s.status.kind == VerificationStatus::Kind::validating)
        return;
    const QString key = trimmed(s.keyField->text());
    if (key.isEmpty()) {
        setStatus(vendor, {VerificationStatus::Kind::failed, LocalizedText::enterAPIKey(vendorWord(vendor))});
        return;
    }
    // Set before the coroutine starts, because a QCoro task runs at once up to its first
    // suspension. A request that ended without waiting would otherwise have its outcome
    // overwritten by "validating".
    setStatus(vendor, {VerificationStatus::Kind::validating, {}});
    // The returned task is dropped on purpose of nothing waiting for it; QCoro lets the coroutine
    // run on to its end.
    runVerification(QPointer<APISettingsPane>(this), vendor, key, requestModels(vendor, key));
}

// Static and with parameters by value, because it can outlive both the pane and the caller's
// variables. The pane is valid on entry, but after the co_await it has to be tested before each
// use.
QCoro::Task<> APISettingsPane::runVerification(QPointer<APISettingsPane> pane, Vendor vendor, QString key,
                                               QCoro::Task<QList<AIModelOption>> request)
{
    // What the store needs, in case the pane is gone when the answer comes.
    const QString listKey = pane->section(vendor).listKey;
    const QString selectionKey = pane->section(vendor).selectionKey;
    QList<AIModelOption> models;
    std::optional<QString> failure;
    // co_await rethrows what the request threw. Handlers are tried in order, so a DescribedError
    // gives its localized text and other standard exceptions give what().
    try {
        models = co_await std::move(request);
    } catch (const DescribedError& error) {
        failure = error.localizedDescription();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }

    // A failure stores nothing, so the earlier list and selection remain.
    if (failure) {
        if (pane && trimmed(pane->section(vendor).keyField->text()) == key) {
            pane->setStatus(vendor, {VerificationStatus::Kind::failed, *failure});
        }
        // Separate from the test above, because the signal is due even when an edited key left the
        // status alone.
        if (pane)
            emit pane->verificationFinished(vendor);
        co_return;
    }

    // The list and the selection are stored whether or not the pane or the key are still there.
    AIProviderSettings::saveModelList(models, listKey);
    // While the pane lives, its own selection counts, including one the user made during the
    // request. Without it, the stored id is read instead.
    const QString current = pane ? pane->section(vendor).selectedModelID
                                 : Preferences::shared().stringOr(selectionKey, QString());
    const QString reconciled = reconciledModelID(current, models);
    if (!pane) {
        // Written directly, as setSelection works on the pane's record and picker.
        Preferences::shared().setString(selectionKey, reconciled);
        co_return;
    }
    // Taken only after the wait and the null check, since a reference held across the co_await
    // could outlive the pane.
    Section& s = pane->section(vendor);
    s.models = models;
    pane->fillPicker(s);
    pane->setSelection(vendor, reconciled, true);
    // The outcome belongs to the key that was checked; after an edit the status stays as it is.
    if (trimmed(s.keyField->text()) == key)
        pane->setStatus(vendor, {VerificationStatus::Kind::verified, {}});
    // Emitted last, so a listener finds the list, the selection and the status already settled.
    emit pane->verificationFinished(vendor);
}

void APISettingsPane::retranslate()
{
    m_pane->setTitle(tr3(u"API & Auth"_s, u"API 및 인증"_s, u"API・認証"_s));
    m_pane->setDescription(
        tr3(u"Manage cloud AI vendor API keys and default models in one place. Feature settings screens only provide links here."_s,
            u"클라우드 AI 벤더의 API 키와 기본 모델을 한 곳에서 관리합니다. 기능별 설정 화면에서는 여기로 연결만 제공합니다."_s,
            u"クラウドAIベンダーのAPIキーとデフォルトモデルを一箇所で管理します。機能別設定画面ではここへのリンクのみ提供します。"_s));
    // New texts go onto the existing widgets rather than new cards, so typed keys, model choices
    // and a running verification carry on.
    for (Section& s : m_sections) {
        s.card->setTitle(cardTitle(s.vendor));
        s.card->setDescription(cardDescription(s.vendor));
        s.keyRow->setTitle(u"API Key"_s);
        s.modelRow->setTitle(modelRowTitle(s.vendor));
        s.modelRow->setCaption(modelRowCaption(s.vendor));
        s.keyField->setPlaceholderText(LocalizedText::enterAPIKey(vendorWord(s.vendor)));
        s.verify->setText(tr3(u"Verify"_s, u"검증"_s, u"検証"_s));
        s.memoryOnlyNote->setText(
            tr3(u"No secret service (keyring) is available: API keys are kept only until the app quits."_s,
                u"시크릿 서비스(키링)를 사용할 수 없어 API 키는 앱을 종료할 때까지만 유지됩니다."_s,
                u"シークレットサービス(キーリング)が利用できないため、APIキーはアプリを終了するまでしか保持されません。"_s));
        setKeyVisible(s.vendor, s.keyVisible);
        // Redraws from the record: during a check the text changes language while the button stays
        // disabled and the spinner visible.
        showStatus(s);
    }
}
