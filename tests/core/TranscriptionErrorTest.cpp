/*
 * Checks that a transcription error keeps its kind and payload and builds its text when asked, in
 * the language set at that moment. The tests switch the language on the shared
 * LocalizationManager, then read the description from an error that already exists. A second test
 * throws an error and reads it back through its base class.
 */
#include "core/TranscriptionError.h"
#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

using namespace Qt::Literals::StringLiterals;

namespace {

class TranscriptionErrorTest : public TempPreferencesTest {};

struct Case {
    TranscriptionError error;
    QString english;
    QString korean;
    QString japanese;
};

TEST_F(TranscriptionErrorTest, DescriptionsInEachLanguage)
{
    // Two kinds, invalidConfiguration and apiError, give their payload unchanged in the three
    // languages. The others wrap it in translated words or, for cancelled, carry no payload.
    // Korean payloads inside English and Japanese texts show that the payload itself is not
    // translated.
    const Case cases[] = {
        {TranscriptionError::apiKeyMissing(u"Gemini"_s), u"Gemini API key is not set"_s,
         u"Gemini API 키가 설정되지 않았습니다"_s, u"Gemini APIキーが設定されていません"_s},
        {TranscriptionError::invalidConfiguration(u"잘못된 Gemini API URL"_s), u"잘못된 Gemini API URL"_s,
         u"잘못된 Gemini API URL"_s, u"잘못된 Gemini API URL"_s},
        {TranscriptionError::networkError(u"서버 응답 없음"_s), u"Network error: 서버 응답 없음"_s,
         u"네트워크 오류: 서버 응답 없음"_s, u"ネットワークエラー: 서버 응답 없음"_s},
        {TranscriptionError::apiError(u"OpenAI API 오류 (429): slow down"_s), u"OpenAI API 오류 (429): slow down"_s,
         u"OpenAI API 오류 (429): slow down"_s, u"OpenAI API 오류 (429): slow down"_s},
        {TranscriptionError::parseError(u"x"_s), u"Parse error: x"_s, u"파싱 오류: x"_s, u"パースエラー: x"_s},
        {TranscriptionError::processError(u"y"_s), u"Process error: y"_s, u"프로세스 오류: y"_s,
         u"プロセスエラー: y"_s},
        {TranscriptionError::cancelled(), u"Cancelled"_s, u"취소됨"_s, u"キャンセル済み"_s},
    };
    for (const Case& c : cases) {
        // The same error object describes itself in the language of each moment.
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        EXPECT_EQ(c.error.localizedDescription(), c.english);
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
        EXPECT_EQ(c.error.localizedDescription(), c.korean);
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
        EXPECT_EQ(c.error.localizedDescription(), c.japanese);
        // what() is compared while Japanese is still set, so it must give the same text as
        // localizedDescription(), encoded as UTF-8.
        EXPECT_STREQ(c.error.what(), c.japanese.toUtf8().constData());
    }
}

TEST_F(TranscriptionErrorTest, ThrownAndCaughtAsADescribedError)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    try {
        // Thrown by value and caught by reference to the base, so the object keeps its full type
        // and the cast below can reach kind() and payload().
        throw TranscriptionError::parseError(u"bad"_s);
    } catch (const DescribedError& error) {
        EXPECT_EQ(error.localizedDescription(), u"Parse error: bad"_s);
        const auto* transcription = dynamic_cast<const TranscriptionError*>(&error);
        ASSERT_NE(transcription, nullptr);
        EXPECT_EQ(transcription->kind(), TranscriptionError::Kind::parseError);
        EXPECT_EQ(transcription->payload(), u"bad"_s);
    }
}

}  // namespace
