/*
 * Compares the prompt built for each language, and the response schema, with golden files in the
 * test data directory. Prompts are compared as UTF-8 bytes, so one changed space or line break
 * fails. The schema is compared as parsed JSON, so the layout and key order of its file do not
 * matter.
 */
#include "jobcontracts/TranscriptionPrompt.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QByteArray golden(const QString& name)
{
    QFile file(QStringLiteral(JOBCONTRACTS_TEST_DATA_DIR "/") + name);
    // EXPECT and not ASSERT, because gtest's fatal checks need a void function. A file that cannot
    // be opened fails here and gives an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// The golden files hold the prompt text as written for the models, byte for byte.
TEST(TranscriptionPrompt, EveryLanguageWithAndWithoutTheDurationHint)
{
    for (TranscriptionLanguage language : allCases<TranscriptionLanguage>()) {
        const QString code = rawValue(language);
        const QByteArray plain = golden(QStringLiteral("prompt_%1.txt").arg(code));
        const QByteArray hinted = golden(QStringLiteral("prompt_%1_183s.txt").arg(code));
        EXPECT_EQ(makeTranscriptionPrompt(language, std::nullopt).toUtf8(), plain) << code.toStdString();
        EXPECT_EQ(makeTranscriptionPrompt(language, 183).toUtf8(), hinted) << code.toStdString();
        // A length below one second gives no hint.
        EXPECT_EQ(makeTranscriptionPrompt(language, 0).toUtf8(), plain);
        EXPECT_EQ(makeTranscriptionPrompt(language, -5).toUtf8(), plain);
    }
    EXPECT_TRUE(makeTranscriptionPrompt(TranscriptionLanguage::english, 1).contains(
        QStringLiteral("approximately 1 seconds long. Keep timestamps within 0.000-1.000.\n\n")));
    // The length must be written out digit by digit; six significant digits would turn it into
    // 1.23457e+06.
    EXPECT_TRUE(makeTranscriptionPrompt(TranscriptionLanguage::english, 1234567).contains(
        QStringLiteral("0.000-1234567.000.")));
}

TEST(TranscriptionPrompt, ResponseSchema)
{
    const QJsonDocument expected = QJsonDocument::fromJson(golden(QStringLiteral("transcription_response_schema.json")));
    ASSERT_TRUE(expected.isObject());
    EXPECT_EQ(QJsonDocument(makeTranscriptionResponseSchema()), expected);
}

}  // namespace
