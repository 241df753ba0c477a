/*
 * Checks the exact wording that the LocalizedText functions give in English, Korean and Japanese.
 * The main test walks a table: for each row it sets the language on the shared
 * LocalizationManager, then runs the row's closure and compares the text. The language is state
 * that all calls share, so a test has to set it, or store it and reset the manager, before it
 * builds a text. The remaining tests cover parameters that look like placeholders, a language
 * change between calls, and a language read from the preferences.
 */
#include "core/LocalizedText.h"
#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Builder = std::function<QString()>;

// One row of the table: a text to build, the language to build it in and the result. A new wording
// is covered by adding a row, without touching the loop.
struct Case {
    // Appears only in the failure message, so rows may share a name; the language printed beside
    // it tells them apart.
    const char* name;
    AppLanguage language;
    // A closure and not a finished string, because the text depends on the language at the time of
    // the call. A string built while the table is filled would have the language that was set
    // before the loop.
    Builder build;
    // Compared as a whole, spaces included: the text for an empty reason must still end in the
    // space after "HTTP 404".
    QString expected;
};

constexpr auto en = AppLanguage::english;
constexpr auto ko = AppLanguage::korean;
constexpr auto ja = AppLanguage::japanese;

namespace T = LocalizedText;

// Setting a language also stores it under "app_language", so these tests need the preferences
// fixture even though they check only texts.
class LocalizedTextTest : public TempPreferencesTest {};

// Special characters are written as escapes so the expectation cannot hide a look-alike:
// U+2014 em dash, U+00B7 middle dot, U+00D7 multiplication sign.
TEST_F(LocalizedTextTest, TextsInEachLanguage)
{
    // Numbers are passed in ready made and must land in the right place. chunksCreated(12, 5)
    // takes the total first, yet English prints "5 of 12" while Korean and Japanese print 12
    // before 5, so swapped arguments show up. secondsWithMinutes(125, 2, 5) gets the split 125 = 2
    // * 60 + 5 from its caller, and fullscreenFontSize(20, "1.5", 30) gets the product too, with
    // the factor as text. Many functions have rows for only one or two languages, so a change to a
    // wording without a row goes unnoticed here.
    const Case cases[] = {
        // Counters attach to the digits in Korean and Japanese.
        {"count", en, [] { return T::count(7); }, u"7"_s},
        {"count", ko, [] { return T::count(7); }, u"7개"_s},
        {"count", ja, [] { return T::count(7); }, u"7件"_s},
        {"count no grouping", en, [] { return T::count(1234567); }, u"1234567"_s},
        {"count no grouping", ja, [] { return T::count(1234567); }, u"1234567件"_s},
        {"minutes", en, [] { return T::minutes(30); }, u"30 min"_s},
        {"minutes", ko, [] { return T::minutes(30); }, u"30분"_s},
        {"minutes", ja, [] { return T::minutes(30); }, u"30分"_s},

        // The file, folder and item counts have an English singular, only for exactly 1.
        {"fileCount 1", en, [] { return T::fileCount(1); }, u"1 file"_s},
        {"fileCount 2", en, [] { return T::fileCount(2); }, u"2 files"_s},
        {"fileCount 0", en, [] { return T::fileCount(0); }, u"0 files"_s},
        {"fileCount", ko, [] { return T::fileCount(1); }, u"1개 파일"_s},
        {"fileCount", ja, [] { return T::fileCount(2); }, u"2個のファイル"_s},
        {"folderCount 1", en, [] { return T::folderCount(1); }, u"1 folder"_s},
        {"folderCount 0", en, [] { return T::folderCount(0); }, u"0 folders"_s},
        {"folderCount -1", en, [] { return T::folderCount(-1); }, u"-1 folders"_s},
        {"folderCount", ko, [] { return T::folderCount(3); }, u"폴더 3개"_s},
        {"folderCount", ja, [] { return T::folderCount(1); }, u"フォルダ 1件"_s},
        {"itemCount 1", en, [] { return T::itemCount(1); }, u"1 item"_s},
        {"itemCount 0", en, [] { return T::itemCount(0); }, u"0 items"_s},
        {"itemCount 1", ko, [] { return T::itemCount(1); }, u"1개 항목"_s},
        {"itemCount 1", ja, [] { return T::itemCount(1); }, u"1件"_s},
        {"transcriptionComplete 1", en, [] { return T::transcriptionComplete(1); },
         u"Transcription complete \u2014 1 segments"_s},
        {"transcriptionComplete", ko, [] { return T::transcriptionComplete(12); }, u"전사 완료 \u2014 12개 구간"_s},
        {"translationComplete", ja, [] { return T::translationComplete(3); }, u"翻訳完了 \u2014 3区間"_s},
        {"resultsHeader 1", en, [] { return T::resultsHeader(1); }, u"Results (1 segments)"_s},
        {"vadAnalysisComplete", ja, [] { return T::vadAnalysisComplete(42); }, u"VAD分析完了: 42セグメント検出"_s},

        // Word order differs between the languages.
        {"chunksCreated", en, [] { return T::chunksCreated(12, 5); }, u"Chunks created: 5 of 12 used"_s},
        {"chunksCreated", ko, [] { return T::chunksCreated(12, 5); }, u"청크 생성 완료: 전체 12개 중 5개 사용"_s},
        {"chunksCreated", ja, [] { return T::chunksCreated(12, 5); }, u"チャンク作成完了: 全12中5使用"_s},
        {"tabsDetectedSummary", en, [] { return T::tabsDetectedSummary(3, 1); }, u"3 tabs \u00B7 1 detected"_s},
        {"tabsDetectedSummary", ko, [] { return T::tabsDetectedSummary(3, 1); }, u"탭 3개 \u00B7 감지 1개"_s},
        {"tabsDetectedSummary", ja, [] { return T::tabsDetectedSummary(3, 1); }, u"タブ3件 \u00B7 検出1件"_s},
        {"concurrentCount", ko, [] { return T::concurrentCount(4); }, u"동시 4개"_s},
        {"concurrentCount", ja, [] { return T::concurrentCount(4); }, u"同時4件"_s},
        {"jobComplete", ko, [] { return T::jobComplete(12); }, u"작업 완료: 최종 자막 12개"_s},
        {"enableFilter", ja, [] { return T::enableFilter(u"Ads"_s); }, u"AdsフィルターON"_s},
        {"disableFilter", en, [] { return T::disableFilter(u"Ads"_s); }, u"Disable Ads filter"_s},
        {"setAPIKeyInSettings", ko, [] { return T::setAPIKeyInSettings(u"OpenAI"_s); },
         u"환경설정에서 OpenAI API 키를 설정하세요"_s},
        {"downloadingModel", en, [] { return T::downloadingModel(u"Base"_s, 42); }, u"Downloading Base... 42%"_s},
        {"downloadingModel", ja, [] { return T::downloadingModel(u"Base"_s, 42); }, u"Baseをダウンロード中... 42%"_s},

        // Number forms.
        {"errorCode negative", en, [] { return T::errorCode(-11800); }, u"Error code: -11800"_s},
        {"errorCode negative", ko, [] { return T::errorCode(-11800); }, u"오류 코드: -11800"_s},
        {"bookmarkLabel", ja, [] { return T::bookmarkLabel(3); }, u"ブックマーク 3"_s},
        {"secondsWithMinutes", en, [] { return T::secondsWithMinutes(125, 2, 5); }, u"125s (2m 5s)"_s},
        {"secondsWithMinutes", ko, [] { return T::secondsWithMinutes(125, 2, 5); }, u"125초 (2분 5초)"_s},
        {"secondsWithMinutes", ja, [] { return T::secondsWithMinutes(125, 2, 5); }, u"125秒 (2分5秒)"_s},
        {"fullscreenFontSize", en, [] { return T::fullscreenFontSize(20, u"1.5"_s, 30); },
         u"Fullscreen font size = 20pt \u00D7 1.5 = 30pt"_s},
        {"fullscreenFontSize", ja, [] { return T::fullscreenFontSize(20, u"1.25"_s, 25); },
         u"フルスクリーン時の文字サイズ = 20pt \u00D7 1.25 = 25pt"_s},
        {"inProgress", ko, [] { return T::inProgress(100); }, u"진행 중: 100%"_s},

        // Fixed wording around the parameters.
        {"keyFetchFailed empty reason", en, [] { return T::keyFetchFailed(404, {}); },
         u"Encryption key fetch failed: HTTP 404 "_s},
        {"keyFetchFailed", ko, [] { return T::keyFetchFailed(403, u"Forbidden"_s); },
         u"암호화 키 요청 실패: HTTP 403 Forbidden"_s},
        {"invalidAES128KeyLength keeps bytes", ja, [] { return T::invalidAES128KeyLength(15); },
         u"AES-128キーの長さが正しくありません: 15 bytes"_s},
        {"unsupportedEncryption no space after full stop", ja, [] { return T::unsupportedEncryption(u"SAMPLE-AES"_s); },
         u"サポートされていない暗号化ストリームです。SAMPLE-AES"_s},
        {"unsupportedEncryption", en, [] { return T::unsupportedEncryption(u"SAMPLE-AES"_s); },
         u"Unsupported encryption stream. SAMPLE-AES"_s},
        {"chunkResponseTitle keeps the English word", ko, [] { return T::chunkResponseTitle(u"0003"_s); },
         u"청크 #0003 response"_s},
        {"chunkTranscriptionStarted", en,
         [] { return T::chunkTranscriptionStarted(u"0001"_s, u"00:00"_s, u"00:30"_s); },
         u"Chunk #0001 transcription started (00:00 ~ 00:30)"_s},
        {"chunkJSONSaveFailed", ja, [] { return T::chunkJSONSaveFailed(u"0002"_s, u"disk full"_s); },
         u"チャンクJSON保存失敗 #0002: disk full"_s},
        {"andMore three full stops", en, [] { return T::andMore(4); }, u"... and 4 more"_s},
        {"andMore", ja, [] { return T::andMore(4); }, u"... 他4件"_s},
        {"preparingModelDownload", en, [] { return T::preparingModelDownload(u"Small"_s); },
         u"Preparing to download Small model..."_s},
        {"downloading", ko, [] { return T::downloading(u"ggml-base.bin"_s); }, u"ggml-base.bin 다운로드 중..."_s},
        {"approximately ascii tilde", en, [] { return T::approximately(u"3 MB"_s); }, u"~3 MB"_s},
        {"approximately", ja, [] { return T::approximately(u"3 MB"_s); }, u"約3 MB"_s},
        {"overwriteWarning", en, [] { return T::overwriteWarning(u"a.srt\nb.json"_s); },
         u"The following files already exist and will be overwritten.\n\na.srt\nb.json"_s},
        {"modelUsage", ko, [] { return T::modelUsage(u"Base"_s, u"Base, Small"_s); }, u"사용: Base\n설치: Base, Small"_s},
        {"isEmpty", ja, [] { return T::isEmpty(u"API key"_s); }, u"API keyが空です。"_s},
        {"seconds", ko, [] { return T::seconds(u"2.5"_s); }, u"2.5초"_s},
    };
    for (const auto& c : cases) {
        // Must come before build(), which reads the language from this same shared manager. Each
        // row sets its own, so the rows can stand in any order.
        LocalizationManager::shared().setCurrentLanguage(c.language);
        // EXPECT lets the loop go on after a mismatch, so one run shows every wrong text.
        EXPECT_EQ(c.build(), c.expected) << c.name << " in " << AppLanguages::rawValue(c.language).toStdString();
    }
}

// Messages from outside (server texts, file names) may carry "%1" or leading spaces.
TEST_F(LocalizedTextTest, TextParametersAreInsertedUnchanged)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // The parameter goes in as it is: its leading and trailing spaces stay, and its "%1" and "%2"
    // are plain text, not places to fill.
    EXPECT_EQ(T::cannotPlayMedia(u" 50% of %1 %2 "_s), u"Cannot play media:  50% of %1 %2 "_s);
    // Filling the places one after another with chained QString::arg calls would fail here. The
    // first call puts "%1" where "%1" stood, the second then replaces that one as the lowest
    // marker, and the result is "Chunk #%2 failed: %2".
    EXPECT_EQ(T::chunkFailed(u"%1"_s, u"%2"_s), u"Chunk #%1 failed: %2"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    // The arguments are crossed on purpose: each looks like the marker of the other's place, so a
    // second pass over text already inserted would change the result.
    EXPECT_EQ(T::engineCheck(u"%2"_s, u"%1"_s), u"엔진 확인: %2, 언어: %1"_s);
}

// The same call with the same argument runs under three languages in turn, which would fail if a
// text were kept from an earlier call.
TEST_F(LocalizedTextTest, EachCallReadsTheCurrentLanguage)
{
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    const QString first = T::jobFailed(u"timeout"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    const QString second = T::jobFailed(u"timeout"_s);
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    const QString third = T::jobFailed(u"timeout"_s);
    // Compared only after the last switch: a text already built keeps its language, and only a new
    // call gives the new one. Code that shows such a text has to build it again after a change.
    EXPECT_EQ(first, u"Job failed: timeout"_s);
    EXPECT_EQ(second, u"작업 실패: timeout"_s);
    EXPECT_EQ(third, u"ジョブ失敗: timeout"_s);
}

TEST_F(LocalizedTextTest, TheStoredLanguageAppliesFromTheFirstCall)
{
    // Written straight to the preferences, not through the manager, as if left by an earlier run.
    // The reset has to follow, because a manager that already exists has its language set.
    prefs().setString(u"app_language"_s, u"ja"_s);
    LocalizationManager::resetShared();
    // No language was set in this test, so the Japanese text can come only from the stored "ja".
    EXPECT_EQ(T::foundCount(2), u"2件発見"_s);
}

}  // namespace
