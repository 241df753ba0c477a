#pragma once

#include "ai/AIProviderSettings.h"
#include "ai/EngineFactory.h"
#include "ai/VendorEndpoint.h"
#include "AITestSupport.h"
#include "core/LocalizationManager.h"
#include "support/AwaitBlocking.h"
#include "support/TempPreferences.h"
#include "support/VendorStandIn.h"

#include <QUuid>

#include <gtest/gtest.h>

// What tells the three translation vendors apart in the tests: their stand-in, key, names and
// whether they clean code fences off the reply.
struct TranslationVendorCase {
    const char* name;
    SubtitleTranslationVendor vendor;
    VendorStandIn::Vendor standIn;
    VendorEndpoint::Vendor endpoint;
    VendorStandIn::Operation operation;
    QString keyName;
    QString word;    // in the missing-key error and the configuration message
    QString prefix;  // of the check texts
    bool cleansFences;
};

// Being inline, this is one array shared by the sources that include the header. Its rows live
// until the program ends, so start() can keep a pointer to one.
inline const TranslationVendorCase kTranslationVendors[] = {
    {"Gemini", SubtitleTranslationVendor::gemini, VendorStandIn::Vendor::gemini, VendorEndpoint::Vendor::gemini,
     VendorStandIn::Operation::generateContent, AIProviderSettings::geminiAPIKeyName, QStringLiteral("Gemini"),
     QStringLiteral("Gemini"), true},
    {"OpenAI", SubtitleTranslationVendor::openAI, VendorStandIn::Vendor::openAI, VendorEndpoint::Vendor::openAI,
     VendorStandIn::Operation::chatCompletions, AIProviderSettings::openAIAPIKeyName, QStringLiteral("OpenAI"),
     QStringLiteral("OpenAI"), false},
    {"Anthropic", SubtitleTranslationVendor::anthropic, VendorStandIn::Vendor::anthropic,
     VendorEndpoint::Vendor::anthropic, VendorStandIn::Operation::messages, AIProviderSettings::anthropicAPIKeyName,
     QStringLiteral("Anthropic"), QStringLiteral("Claude"), true},
};

// A translation engine of one vendor made by the factory, talking to that vendor's stand-in.
class TranslationEngineHarness : public TempPreferencesTest {
protected:
    static inline const QString kKey = QStringLiteral("translation-secret-key-305");

    void start(const TranslationVendorCase& vendor)
    {
        m_vendor = &vendor;
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        m_standIn = std::make_unique<VendorStandIn>(vendor.standIn, kKey);
        ASSERT_TRUE(m_standIn->start());
        m_standIn->exportBase(VendorEndpoint::environmentName(vendor.endpoint));
        AIProviderSettings::setStoredAPIKey(vendor.keyName, kKey);
    }

    void TearDown() override
    {
        m_standIn.reset();
        TempPreferencesTest::TearDown();
    }

    // Clears m_progress first, so it holds the steps of the latest call only. The local pointer
    // keeps the engine alive until the awaited task ends.
    QList<SubtitleCue> translate(const QList<SubtitleCue>& cues,
                                 SubtitleTranslationLanguage target = SubtitleTranslationLanguage::korean,
                                 std::shared_ptr<CancelToken> token = {})
    {
        m_progress.clear();
        std::shared_ptr<SubtitleTranslationEngine> engine = makeEngine(m_vendor->vendor);
        return awaitBlocking(engine->translate(cues, target, [this](double p) { m_progress.append(p); }, token));
    }
    void reply(const QString& text) { m_standIn->enqueueReplyText(m_vendor->operation, text); }
    QList<HttpTestServer::Request> requests() const { return m_standIn->requests(m_vendor->operation); }

    // Gives each cue a fresh id, so a test that compares ids must keep the cue it made.
    static SubtitleCue cue(double start, double end, const QString& text)
    {
        return SubtitleCue{QUuid::createUuid(), start, end, text, QStringLiteral("Narrator")};
    }

    const TranslationVendorCase* m_vendor = nullptr;
    std::unique_ptr<VendorStandIn> m_standIn;
    QList<double> m_progress;
    const QList<SubtitleCue> m_cues{cue(0, 1, QStringLiteral("one")), cue(2, 3, QStringLiteral("two")),
                                    cue(4, 5, QStringLiteral("three"))};
};
