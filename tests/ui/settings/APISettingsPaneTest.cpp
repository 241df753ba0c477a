// The API keys pane against the vendors' loopback stand-ins: keys in the secret store, the
// verification's outcomes, and the list and selection it stores.
#include "ui/settings/APISettingsPane.h"

#include "ai/AIProviderSettings.h"
#include "ai/VendorEndpoint.h"
#include "core/LocalizationManager.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"
#include "support/TempPreferences.h"
#include "support/VendorStandIn.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/SettingsSectionCard.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using Vendor = APISettingsPane::Vendor;
using Kind = APISettingsPane::VerificationStatus::Kind;
using Operation = VendorStandIn::Operation;

namespace {

const QString kGeminiKey = u"AIza-settings-key-7"_s;

class APISettingsPaneTest : public TempPreferencesTest {
protected:
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        ASSERT_TRUE(m_gemini.start());
        ASSERT_TRUE(m_openAI.start());
        m_gemini.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::gemini));
        m_openAI.exportBase(VendorEndpoint::environmentName(VendorEndpoint::Vendor::openAI));
    }

    std::unique_ptr<APISettingsPane> makePane()
    {
        auto pane = std::make_unique<APISettingsPane>();
        pane->show();
        return pane;
    }

    // Types into the key field as the user does (every keystroke is an edit).
    static void type(APISettingsPane& pane, Vendor vendor, const QString& text)
    {
        QLineEdit* field = pane.keyField(vendor);
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
    }

    static void verifyAndWait(APISettingsPane& pane, Vendor vendor)
    {
        QSignalSpy finished(&pane, &APISettingsPane::verificationFinished);
        QTest::mouseClick(pane.verifyButton(vendor), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(15000));
    }

    void enqueue(VendorStandIn& standIn, int status, const QByteArray& body, int delayMs = 0)
    {
        VendorStandIn::Response response = VendorStandIn::Response::text(body, "application/json");
        response.status = status;
        response.delayMs = delayMs;
        standIn.enqueue(Operation::listModels, response);
    }

    static QList<AIModelOption> storedGeminiList()
    {
        return AIProviderSettings::loadModelList(AIProviderSettings::geminiModelListKey, {});
    }

    VendorStandIn m_gemini{VendorStandIn::Vendor::gemini, kGeminiKey};
    VendorStandIn m_openAI{VendorStandIn::Vendor::openAI, u"sk-openai-settings"_s};
};

TEST_F(APISettingsPaneTest, OpensMaskedIdleWithStoredKeysAndBuiltInLists)
{
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::openAIAPIKeyName, u" sk-kept "_s);
    Preferences::shared().setString(AIProviderSettings::geminiSelectedModelKey, u"gemini-9-unknown"_s);
    auto pane = makePane();

    for (Vendor vendor : {Vendor::gemini, Vendor::openAI, Vendor::anthropic}) {
        EXPECT_EQ(pane->keyField(vendor)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(pane->visibilityButton(vendor)->text(), u"Show"_s);
        EXPECT_EQ(pane->status(vendor).kind, Kind::idle);
        EXPECT_EQ(pane->statusLabel(vendor)->text(), u"Not yet verified"_s);
    }
    EXPECT_EQ(pane->apiKeyText(Vendor::openAI), u" sk-kept "_s);
    EXPECT_EQ(pane->keyField(Vendor::gemini)->placeholderText(), u"Enter Gemini API key"_s);
    EXPECT_EQ(pane->card(Vendor::anthropic)->title(), u"Anthropic Claude"_s);
    EXPECT_EQ(pane->modelRow(Vendor::openAI)->title(), u"Default Text Model"_s);
    EXPECT_EQ(pane->modelRow(Vendor::openAI)->caption(), u"Used for subtitle translation."_s);
    EXPECT_EQ(pane->modelRow(Vendor::gemini)->caption(), std::nullopt);
    EXPECT_EQ(pane->models(Vendor::anthropic), AIProviderSettings::anthropicFallbackModels());
    EXPECT_EQ(pane->modelPicker(Vendor::anthropic)->count(), 2);
    // An unknown stored selection opens on the vendor's default id and writes nothing.
    EXPECT_EQ(pane->selectedModelID(Vendor::gemini), u"gemini-2.5-flash"_s);
    EXPECT_EQ(Preferences::shared().stringOr(AIProviderSettings::geminiSelectedModelKey, {}), u"gemini-9-unknown"_s);

    QTest::mouseClick(pane->visibilityButton(Vendor::openAI), Qt::LeftButton);
    EXPECT_EQ(pane->keyField(Vendor::openAI)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(pane->visibilityButton(Vendor::openAI)->text(), u"Hide"_s);
}

// The fixture's store keeps the keys in memory only, as the app does without a secret service.
TEST_F(APISettingsPaneTest, AMemoryOnlyStoreSaysUnderEveryKeyThatTheKeysLastForThisRun)
{
    ASSERT_FALSE(SecretStore::shared().isPersistent());
    auto pane = makePane();
    const struct {
        AppLanguage language;
        QString note;
    } cases[] = {
        {AppLanguage::english, u"No secret service (keyring) is available: API keys are kept only until the app quits."_s},
        {AppLanguage::korean, u"시크릿 서비스(키링)를 사용할 수 없어 API 키는 앱을 종료할 때까지만 유지됩니다."_s},
        {AppLanguage::japanese,
         u"シークレットサービス(キーリング)が利用できないため、APIキーはアプリを終了するまでしか保持されません。"_s},
    };
    for (const auto& c : cases) {
        LocalizationManager::shared().setCurrentLanguage(c.language);
        for (Vendor vendor : {Vendor::gemini, Vendor::openAI, Vendor::anthropic}) {
            QLabel* note = pane->memoryOnlyNote(vendor);
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(note->text(), c.note);
            EXPECT_TRUE(pane->keyRow(vendor)->control()->isAncestorOf(note)) << "under the key field";
            EXPECT_GT(note->mapTo(pane.get(), QPoint()).y(), pane->keyField(vendor)->mapTo(pane.get(), QPoint()).y());
        }
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

TEST_F(APISettingsPaneTest, EveryEditStoresTheKeyUntrimmedInTheSecretStoreOnly)
{
    auto pane = makePane();
    type(*pane, Vendor::gemini, u" AIza-typed "_s);
    EXPECT_EQ(SecretStore::shared().value(AIProviderSettings::geminiAPIKeyName), u" AIza-typed "_s);
    Preferences::shared().flush();
    QFile file(preferencesPath());
    if (file.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(file.readAll().contains("AIza-typed"));
    }
    type(*pane, Vendor::gemini, QString());
    EXPECT_EQ(SecretStore::shared().value(AIProviderSettings::geminiAPIKeyName), QString());
}

TEST_F(APISettingsPaneTest, SuccessfulVerificationStoresTheListAndReconcilesTheSelection)
{
    m_gemini.setModels({{u"gemini-x-pro"_s, u"X Pro"_s}, {u"gemini-a-flash"_s, u"A Flash"_s}});
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, u"  "_s + kGeminiKey + u"\n"_s);
    auto pane = makePane();

    verifyAndWait(*pane, Vendor::gemini);
    EXPECT_EQ(pane->status(Vendor::gemini).kind, Kind::verified);
    EXPECT_EQ(pane->statusLabel(Vendor::gemini)->text(), u"Verification complete"_s);
    // The trimmed key went out; the field and the store keep the spaces.
    ASSERT_EQ(m_gemini.requests(Operation::listModels).size(), 1);
    EXPECT_EQ(m_gemini.requests(Operation::listModels).first().header("x-goog-api-key"), kGeminiKey.toUtf8());
    EXPECT_EQ(pane->apiKeyText(Vendor::gemini), u"  "_s + kGeminiKey + u"\n"_s);

    // Sorted by name by the client; the default id is not listed, so the first entry wins.
    const QList<AIModelOption> expected{{u"gemini-a-flash"_s, u"A Flash"_s}, {u"gemini-x-pro"_s, u"X Pro"_s}};
    EXPECT_EQ(pane->models(Vendor::gemini), expected);
    EXPECT_EQ(storedGeminiList(), expected);
    EXPECT_EQ(pane->selectedModelID(Vendor::gemini), u"gemini-a-flash"_s);
    EXPECT_EQ(Preferences::shared().stringOr(AIProviderSettings::geminiSelectedModelKey, {}), u"gemini-a-flash"_s);
    EXPECT_EQ(pane->modelPicker(Vendor::gemini)->currentText(), u"A Flash"_s);

    // A listed selection stays.
    pane->modelPicker(Vendor::gemini)->setCurrentIndex(1);
    emit pane->modelPicker(Vendor::gemini)->activated(1);
    EXPECT_EQ(Preferences::shared().stringOr(AIProviderSettings::geminiSelectedModelKey, {}), u"gemini-x-pro"_s);
    verifyAndWait(*pane, Vendor::gemini);
    EXPECT_EQ(pane->selectedModelID(Vendor::gemini), u"gemini-x-pro"_s);

    // An edit returns the status to idle.
    type(*pane, Vendor::gemini, u"other"_s);
    EXPECT_EQ(pane->status(Vendor::gemini).kind, Kind::idle);
}

TEST_F(APISettingsPaneTest, FailuresShowTheirTextAndStoreNothing)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString expectedStart;
    };
    const QList<Case> cases{
        {"rejected key", 401, R"({"error":"denied"})", u"Gemini API 오류 (401): {\"error\":\"denied\"}"_s},
        {"not JSON", 200, "<html>nope</html>", QString()},
        {"no usable model", 200, R"({"models":[]})", u"Parse error: Gemini에서 사용 가능한 모델을 찾지 못했습니다"_s},
    };
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, kGeminiKey);
    Preferences::shared().setString(AIProviderSettings::geminiSelectedModelKey, u"gemini-2.5-pro"_s);
    auto pane = makePane();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enqueue(m_gemini, c.status, c.body);
        verifyAndWait(*pane, Vendor::gemini);
        const auto status = pane->status(Vendor::gemini);
        EXPECT_EQ(status.kind, Kind::failed);
        EXPECT_FALSE(status.message.isEmpty());
        if (!c.expectedStart.isEmpty()) {
            EXPECT_EQ(status.message, c.expectedStart);
        }
        EXPECT_FALSE(status.message.contains(kGeminiKey));
        EXPECT_EQ(pane->statusLabel(Vendor::gemini)->text(), status.message);
        EXPECT_TRUE(pane->verifyButton(Vendor::gemini)->isEnabled());
        EXPECT_FALSE(Preferences::shared().contains(AIProviderSettings::geminiModelListKey));
        EXPECT_EQ(Preferences::shared().stringOr(AIProviderSettings::geminiSelectedModelKey, {}), u"gemini-2.5-pro"_s);
        EXPECT_EQ(pane->models(Vendor::gemini), AIProviderSettings::geminiFallbackModels());
    }
}

TEST_F(APISettingsPaneTest, BlankKeySendsNothing)
{
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::openAIAPIKeyName, u" \n\t "_s);
    auto pane = makePane();
    QTest::mouseClick(pane->verifyButton(Vendor::openAI), Qt::LeftButton);
    EXPECT_EQ(pane->status(Vendor::openAI), (APISettingsPane::VerificationStatus{Kind::failed, u"Enter OpenAI API key"_s}));
    QTest::qWait(100);
    EXPECT_TRUE(m_openAI.requests(Operation::listModels).isEmpty());
    EXPECT_EQ(SecretStore::shared().value(AIProviderSettings::openAIAPIKeyName), u" \n\t "_s);
}

TEST_F(APISettingsPaneTest, ValidatingDisablesVerifyAndAnEditedKeyNeverShowsTheOldOutcome)
{
    m_gemini.setModels({{u"gemini-late"_s, u"Late"_s}});
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, kGeminiKey);
    auto pane = makePane();
    enqueue(m_gemini, 200, R"({"models":[{"name":"models/gemini-late","displayName":"Late","supportedGenerationMethods":["generateContent"]}]})", 400);
    QSignalSpy finished(pane.get(), &APISettingsPane::verificationFinished);
    QTest::mouseClick(pane->verifyButton(Vendor::gemini), Qt::LeftButton);
    EXPECT_EQ(pane->status(Vendor::gemini).kind, Kind::validating);
    EXPECT_EQ(pane->statusLabel(Vendor::gemini)->text(), u"Verifying..."_s);
    EXPECT_FALSE(pane->verifyButton(Vendor::gemini)->isEnabled());
    // A second press while validating starts nothing.
    pane->verify(Vendor::gemini);

    type(*pane, Vendor::gemini, u"AIza-never-checked"_s);
    EXPECT_EQ(pane->status(Vendor::gemini).kind, Kind::idle);
    EXPECT_TRUE(pane->verifyButton(Vendor::gemini)->isEnabled());
    ASSERT_TRUE(finished.wait(15000));

    // The checked key's outcome does not land beside a key nobody checked; its list does.
    EXPECT_EQ(pane->status(Vendor::gemini).kind, Kind::idle);
    EXPECT_EQ(pane->statusLabel(Vendor::gemini)->text(), u"Not yet verified"_s);
    EXPECT_EQ(storedGeminiList(), (QList<AIModelOption>{{u"gemini-late"_s, u"Late"_s}}));
    EXPECT_EQ(pane->selectedModelID(Vendor::gemini), u"gemini-late"_s);
    EXPECT_EQ(m_gemini.requests(Operation::listModels).size(), 1);
}

TEST_F(APISettingsPaneTest, PaneClosedMidVerificationStillStoresTheList)
{
    AIProviderSettings::setStoredAPIKey(AIProviderSettings::geminiAPIKeyName, kGeminiKey);
    Preferences::shared().setString(AIProviderSettings::geminiSelectedModelKey, u"gemini-old"_s);
    enqueue(m_gemini, 200, R"({"models":[{"name":"models/gemini-b","displayName":"B","supportedGenerationMethods":["generateContent"]}]})", 300);
    auto pane = makePane();
    QTest::mouseClick(pane->verifyButton(Vendor::gemini), Qt::LeftButton);
    pane.reset();
    QTRY_VERIFY_WITH_TIMEOUT(Preferences::shared().contains(AIProviderSettings::geminiModelListKey), 15000);
    EXPECT_EQ(storedGeminiList(), (QList<AIModelOption>{{u"gemini-b"_s, u"B"_s}}));
    EXPECT_EQ(Preferences::shared().stringOr(AIProviderSettings::geminiSelectedModelKey, {}), u"gemini-b"_s);

    // The next visit shows them.
    auto next = makePane();
    EXPECT_EQ(next->models(Vendor::gemini), storedGeminiList());
    EXPECT_EQ(next->selectedModelID(Vendor::gemini), u"gemini-b"_s);
}

TEST_F(APISettingsPaneTest, LanguageChangeRetitlesKeepsTypedKeyAndTheFailureText)
{
    auto pane = makePane();
    type(*pane, Vendor::anthropic, u"sk-ant-typed"_s);
    QTest::mouseClick(pane->visibilityButton(Vendor::anthropic), Qt::LeftButton);
    type(*pane, Vendor::openAI, QString());
    QTest::mouseClick(pane->verifyButton(Vendor::openAI), Qt::LeftButton);

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(pane->pane()->title(), u"API 및 인증"_s);
    EXPECT_EQ(pane->modelRow(Vendor::gemini)->title(), u"기본 모델"_s);
    EXPECT_EQ(pane->verifyButton(Vendor::gemini)->text(), u"검증"_s);
    EXPECT_EQ(pane->visibilityButton(Vendor::anthropic)->text(), u"숨기기"_s);
    EXPECT_EQ(pane->statusLabel(Vendor::gemini)->text(), u"아직 검증되지 않음"_s);
    EXPECT_EQ(pane->keyField(Vendor::gemini)->placeholderText(), u"Gemini API 키를 입력하세요"_s);
    EXPECT_EQ(pane->apiKeyText(Vendor::anthropic), u"sk-ant-typed"_s);
    EXPECT_TRUE(pane->isKeyVisible(Vendor::anthropic));
    // A message made earlier keeps its language.
    EXPECT_EQ(pane->statusLabel(Vendor::openAI)->text(), u"Enter OpenAI API key"_s);
}

TEST(APISettingsPaneReconcile, KeepsAListedSelectionElseTheFirstEntry)
{
    const QList<AIModelOption> list{{u"b"_s, u"B"_s}, {u"a"_s, u"A"_s}};
    EXPECT_EQ(APISettingsPane::reconciledModelID(u"a"_s, list), u"a"_s);
    EXPECT_EQ(APISettingsPane::reconciledModelID(u"A"_s, list), u"b"_s);
    EXPECT_EQ(APISettingsPane::reconciledModelID(u"a"_s, {}), QString());
}

// The key typed in the pane reaches the real secret service (gnome-keyring in the test
// session) and never the preferences file.
TEST_F(APISettingsPaneTest, TypedKeyIsInTheSecretServiceAndNotInThePreferencesFile)
{
    if (qEnvironmentVariable("MIRVANTA_TEST_KEYRING") != "1"_L1)
        GTEST_SKIP() << "needs the test keyring session (tools/with-test-keyring)";
    const QString service = u"mirvanta-settings-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SecretStore::setShared(std::make_unique<SecretStore>(service, SecretStore::secretNames()));
    SecretStore::shared().load();
    ASSERT_TRUE(SecretStore::shared().isPersistent());

    const QString key = u"sk-ant-"_s + QUuid::createUuid().toString(QUuid::Id128);
    auto pane = makePane();
    for (Vendor vendor : {Vendor::gemini, Vendor::openAI, Vendor::anthropic})
        EXPECT_FALSE(pane->memoryOnlyNote(vendor)->isVisible()) << "the keys are kept: no note";
    type(*pane, Vendor::anthropic, key);
    if (SecretStore::shared().hasPendingWrites()) {
        QSignalSpy done(&SecretStore::shared(), &SecretStore::writesFinished);
        ASSERT_TRUE(done.wait(20000));
    }
    EXPECT_FALSE(pane->memoryOnlyNote(Vendor::anthropic)->isVisible()) << "the write was kept";

    QKeychain::ReadPasswordJob job(service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(AIProviderSettings::anthropicAPIKeyName);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    ASSERT_EQ(job.error(), QKeychain::NoError) << job.errorString().toStdString();
    EXPECT_EQ(job.textData(), key);

    Preferences::shared().setBool(u"written_after"_s, true);
    Preferences::shared().flush();
    QFile file(preferencesPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(key.toUtf8()));
}

}  // namespace
