/*
 * Puts a value such as a count, a name or an error message into a sentence for the interface. A
 * call assembles the English, Korean and Japanese versions in full and hands them to tr3, which
 * returns the one for the current language, so the argument order is the only link between a
 * sentence and its language. Integers pass through num first, while texts are joined as given.
 * Spaces, brackets and units around a value therefore come from the literals here. The builders
 * keep no state and do not depend on one another's order.
 */
#include "LocalizedText.h"

#include "core/LocalizationManager.h"

// Texts are joined by concatenation, never QString::arg: a message or a file name may itself
// hold "%1", which arg would replace.

using namespace Qt::Literals::StringLiterals;

namespace {

// QString::number ignores the user's locale: plain digits, no grouping.
QString num(qint64 value) { return QString::number(value); }

}  // namespace

namespace LocalizedText {

// Playback engine

QString errorCode(qint64 code)
{
    return tr3(u"Error code: "_s + num(code), u"오류 코드: "_s + num(code), u"エラーコード: "_s + num(code));
}

// The message is appended as received and is not translated here, so a message in another language
// leaves a mixed sentence.
QString cannotPlayMedia(const QString& message)
{
    return tr3(u"Cannot play media: "_s + message, u"미디어를 재생할 수 없습니다: "_s + message,
               u"メディアを再生できません: "_s + message);
}

// The number is shown as passed, with no offset added: 3 gives "Bookmark 3", and 0 would give
// "Bookmark 0".
QString bookmarkLabel(qint64 number)
{
    return tr3(u"Bookmark "_s + num(number), u"북마크 "_s + num(number), u"ブックマーク "_s + num(number));
}

// Player screen and controls

QString minutes(qint64 minutes)
{
    // Inside this body the parameter hides the function of the same name. 15 gives "15 min", "15분"
    // or "15分"; only English has a space.
    return tr3(num(minutes) + u" min"_s, num(minutes) + u"분"_s, num(minutes) + u"分"_s);
}

// Library and playlist sidebars

QString fileCount(qint64 n)
{
    // The singular test sits in the English argument alone, because the Korean and Japanese nouns
    // have one form. 0 gives "0 files", 1 gives "1 file" and 2 gives "2 files".
    return tr3(num(n) + (n == 1 ? u" file"_s : u" files"_s), num(n) + u"개 파일"_s, num(n) + u"個のファイル"_s);
}

// Korean and Japanese put the noun before the number here, unlike fileCount: 3 gives "3 folders",
// "폴더 3개" or "フォルダ 3件".
QString folderCount(qint64 n)
{
    return tr3(num(n) + (n == 1 ? u" folder"_s : u" folders"_s), u"폴더 "_s + num(n) + u"개"_s,
               u"フォルダ "_s + num(n) + u"件"_s);
}

QString itemCount(qint64 n)
{
    // Japanese uses the counter with no noun, so 4 gives "4件", the same text that count returns
    // for 4 in Japanese.
    return tr3(num(n) + (n == 1 ? u" item"_s : u" items"_s), num(n) + u"개 항목"_s, num(n) + u"件"_s);
}

// English has no counter word, so 7 stays a bare "7" there but becomes "7개" or "7件" in the other
// two.
QString count(qint64 n) { return tr3(num(n), num(n) + u"개"_s, num(n) + u"件"_s); }

// Browser window

QString enableFilter(const QString& name)
{
    // The name stands between two words in English but leads in Korean and Japanese, so a shared
    // prefix or suffix would not work.
    return tr3(u"Enable "_s + name + u" filter"_s, name + u" 필터 켜기"_s, name + u"フィルターON"_s);
}

// Mirrors enableFilter with the opposite verb; a change of word order or spacing in one belongs in
// the other too.
QString disableFilter(const QString& name)
{
    return tr3(u"Disable "_s + name + u" filter"_s, name + u" 필터 끄기"_s, name + u"フィルターOFF"_s);
}

QString domainAllowed(const QString& domain)
{
    return tr3(domain + u" allowed"_s, domain + u" 허용됨"_s, domain + u" 許可済み"_s);
}

QString domainBlocked(const QString& domain)
{
    return tr3(domain + u" blocked"_s, domain + u" 차단됨"_s, domain + u" ブロック済み"_s);
}

QString allowBlockManagement(const QString& domain)
{
    return tr3(domain + u" allow/block management"_s, domain + u" 허용/차단 관리"_s,
               domain + u" 許可/ブロック管理"_s);
}

QString streamNumber(qint64 number)
{
    return tr3(u"Stream #"_s + num(number), u"스트림 #"_s + num(number), u"ストリーム #"_s + num(number));
}

QString cannotFetchHLSInfo(const QString& message)
{
    return tr3(u"Cannot fetch HLS info: "_s + message, u"HLS 정보를 가져올 수 없습니다: "_s + message,
               u"HLS情報を取得できません: "_s + message);
}

QString foundCount(qint64 n)
{
    return tr3(num(n) + u" found"_s, num(n) + u"개 발견"_s, num(n) + u"件発見"_s);
}

QString attributesCount(qint64 n)
{
    // The counter goes inside the brackets in Korean and Japanese: 5 gives "Attributes (5)", "속성
    // (5개)" or "属性 (5件)".
    return tr3(u"Attributes ("_s + num(n) + u")"_s, u"속성 ("_s + num(n) + u"개)"_s,
               u"属性 ("_s + num(n) + u"件)"_s);
}

QString seconds(const QString& value)
{
    // The unit follows the value with no space in all three languages: "1.5" becomes "1.5s",
    // "1.5초" or "1.5秒".
    return tr3(value + u"s"_s, value + u"초"_s, value + u"秒"_s);
}

// Downloads

QString concurrentCount(qint64 n)
{
    // The number comes first in English and second in the others: 3 gives "3 concurrent", "동시 3개"
    // or "同時3件".
    return tr3(num(n) + u" concurrent"_s, u"동시 "_s + num(n) + u"개"_s, u"同時"_s + num(n) + u"件"_s);
}

QString fileWriteFailed(const QString& message)
{
    return tr3(u"File write failed: "_s + message, u"파일 쓰기 실패: "_s + message,
               u"ファイル書き込み失敗: "_s + message);
}

QString mergeFailed(const QString& message)
{
    return tr3(u"Merge failed: "_s + message, u"병합 실패: "_s + message, u"結合失敗: "_s + message);
}

QString filePreparationFailed(const QString& message)
{
    return tr3(u"File preparation failed: "_s + message, u"파일 준비 실패: "_s + message,
               u"ファイル準備失敗: "_s + message);
}

// The Japanese sentences end in "。" and the summary follows it with no space.
QString unsupportedEncryption(const QString& summary)
{
    // The space before the summary is part of the English and Korean literals, so an empty summary
    // leaves those two with a trailing space.
    return tr3(u"Unsupported encryption stream. "_s + summary, u"지원되지 않는 암호화 스트림입니다. "_s + summary,
               u"サポートされていない暗号化ストリームです。"_s + summary);
}

QString aes128WithoutKeyURI(const QString& summary)
{
    return tr3(u"AES-128 stream without key URI. "_s + summary, u"키 URI가 없는 AES-128 스트림입니다. "_s + summary,
               u"キーURIのないAES-128ストリームです。"_s + summary);
}

// Joined like unsupportedEncryption: the literal, not the summary, brings the separating space in
// English and Korean.
QString aes128KeyURLMissing(const QString& summary)
{
    return tr3(u"AES-128 key URL missing. "_s + summary, u"AES-128 키 URL이 없습니다. "_s + summary,
               u"AES-128キーURLがありません。"_s + summary);
}

// The unit stays the English word in all three languages.
QString invalidAES128KeyLength(qint64 length)
{
    // The length is only reported, not tested. 15 gives "Invalid AES-128 key length: 15 bytes",
    // and the valid length 16 would give the same sentence, so the caller must decide first.
    return tr3(u"Invalid AES-128 key length: "_s + num(length) + u" bytes"_s,
               u"AES-128 키 길이가 올바르지 않습니다: "_s + num(length) + u" bytes"_s,
               u"AES-128キーの長さが正しくありません: "_s + num(length) + u" bytes"_s);
}

QString keyFetchFailed(qint64 status, const QString& reason)
{
    // Status and reason read the same in each language, so they are joined once: 403 and
    // "Forbidden" make every version end in "HTTP 403 Forbidden".
    const QString tail = num(status) + u" "_s + reason;
    return tr3(u"Encryption key fetch failed: HTTP "_s + tail, u"암호화 키 요청 실패: HTTP "_s + tail,
               u"暗号化キー取得失敗: HTTP "_s + tail);
}

// AI vendor clients and engines

QString preparingModelDownload(const QString& model)
{
    return tr3(u"Preparing to download "_s + model + u" model..."_s, model + u" 모델 다운로드 준비 중..."_s,
               model + u"モデルのダウンロード準備中..."_s);
}

QString downloadingModel(const QString& model, qint64 percent)
{
    // The dots belong to the shared tail, so the words in front of it must not bring their own:
    // "base" and 45 give "Downloading base... 45%". The percentage is not limited to 0 to 100
    // here.
    const QString tail = u"... "_s + num(percent) + u"%"_s;
    return tr3(u"Downloading "_s + model + tail, model + u" 다운로드 중"_s + tail, model + u"をダウンロード中"_s + tail);
}

QString modelDownloadComplete(const QString& model)
{
    return tr3(model + u" model download complete"_s, model + u" 모델 다운로드 완료"_s,
               model + u"モデルのダウンロード完了"_s);
}

QString modelDeleted(const QString& model)
{
    return tr3(model + u" model deleted"_s, model + u" 모델을 삭제했습니다"_s, model + u"モデルを削除しました"_s);
}

// Tells the user what to do and where, with the place named first in Korean and Japanese.
// apiKeyNotSet only states the condition.
QString setAPIKeyInSettings(const QString& vendor)
{
    return tr3(u"Set "_s + vendor + u" API key in Settings"_s, u"환경설정에서 "_s + vendor + u" API 키를 설정하세요"_s,
               u"設定で"_s + vendor + u" APIキーを設定してください"_s);
}

QString apiKeyNotSet(const QString& vendor)
{
    return tr3(vendor + u" API key is not set"_s, vendor + u" API 키가 설정되지 않았습니다"_s,
               vendor + u" APIキーが設定されていません"_s);
}

// A text built here can serve as the message of another builder:
// jobFailed(networkError("timeout")) gives "Job failed: Network error: timeout" in English. If the
// language changes between the two calls, the result mixes two languages.
QString networkError(const QString& message)
{
    return tr3(u"Network error: "_s + message, u"네트워크 오류: "_s + message, u"ネットワークエラー: "_s + message);
}

QString parseError(const QString& message)
{
    return tr3(u"Parse error: "_s + message, u"파싱 오류: "_s + message, u"パースエラー: "_s + message);
}

QString processError(const QString& message)
{
    return tr3(u"Process error: "_s + message, u"프로세스 오류: "_s + message, u"プロセスエラー: "_s + message);
}

// Subtitle generation and translation jobs

QString engineCheck(const QString& engine, const QString& language)
{
    // The engine comes before the language in all three versions. Both are texts, so swapped
    // arguments would compile and only show up on screen.
    return tr3(u"Engine: "_s + engine + u", Language: "_s + language,
               u"엔진 확인: "_s + engine + u", 언어: "_s + language,
               u"エンジン確認: "_s + engine + u", 言語: "_s + language);
}

QString vadAnalysisComplete(qint64 n)
{
    return tr3(u"VAD analysis complete: "_s + num(n) + u" segments detected"_s,
               u"VAD 분석 완료: "_s + num(n) + u"개 세그먼트 감지"_s,
               u"VAD分析完了: "_s + num(n) + u"セグメント検出"_s);
}

QString chunkCreationStarted(qint64 seconds)
{
    // Here seconds is the number, since the parameter hides the builder seconds(); the unit is
    // therefore spelled out again in each literal. 30 gives "target duration 30s".
    return tr3(u"Chunk creation started: target duration "_s + num(seconds) + u"s"_s,
               u"청크 생성 시작: 목표 길이 "_s + num(seconds) + u"초"_s,
               u"チャンク作成開始: 目標長 "_s + num(seconds) + u"秒"_s);
}

QString chunkSelectionApplied(qint64 n)
{
    // Korean and Japanese also say that the chosen chunks are the ones transcribed, which English
    // leaves out. 5 gives "first 5 chunks only".
    return tr3(u"Chunk selection applied: first "_s + num(n) + u" chunks only"_s,
               u"청크 선택 적용: 처음 "_s + num(n) + u"개 청크만 전사"_s,
               u"チャンク選択適用: 最初の"_s + num(n) + u"チャンクのみ文字起こし"_s);
}

// English names the used count first, Korean and Japanese the total first.
QString chunksCreated(qint64 total, qint64 used)
{
    // With a total of 12 and 5 used, English reads "5 of 12 used" and Korean "전체 12개 중 5개 사용". The
    // arguments keep one order for the caller, whatever the sentence does.
    return tr3(u"Chunks created: "_s + num(used) + u" of "_s + num(total) + u" used"_s,
               u"청크 생성 완료: 전체 "_s + num(total) + u"개 중 "_s + num(used) + u"개 사용"_s,
               u"チャンク作成完了: 全"_s + num(total) + u"中"_s + num(used) + u"使用"_s);
}

QString jobFailed(const QString& message)
{
    return tr3(u"Job failed: "_s + message, u"작업 실패: "_s + message, u"ジョブ失敗: "_s + message);
}

QString chunkTranscriptionStarted(const QString& index, const QString& start, const QString& end)
{
    // The time range closes the sentence in all three languages, so it is built once, leading
    // space included: "00:10" and "00:40" give " (00:10 ~ 00:40)".
    const QString range = u" ("_s + start + u" ~ "_s + end + u")"_s;
    return tr3(u"Chunk #"_s + index + u" transcription started"_s + range, u"청크 #"_s + index + u" 전사 시작"_s + range,
               u"チャンク #"_s + index + u" 文字起こし開始"_s + range);
}

// The index is text and keeps its padding, while the count is a number: "0007" and 12 give "Chunk
// #0007 complete: 12 subtitles".
QString chunkComplete(const QString& index, qint64 count)
{
    return tr3(u"Chunk #"_s + index + u" complete: "_s + num(count) + u" subtitles"_s,
               u"청크 #"_s + index + u" 완료: "_s + num(count) + u"개 자막"_s,
               u"チャンク #"_s + index + u" 完了: "_s + num(count) + u"字幕"_s);
}

QString chunkFailed(const QString& index, const QString& message)
{
    return tr3(u"Chunk #"_s + index + u" failed: "_s + message, u"청크 #"_s + index + u" 실패: "_s + message,
               u"チャンク #"_s + index + u" 失敗: "_s + message);
}

// The index follows the whole failure phrase here, whereas chunkFailed puts it right after the
// word for chunk. chunkResponseLogSaveFailed uses the same order as this one.
QString chunkJSONSaveFailed(const QString& index, const QString& message)
{
    return tr3(u"Chunk JSON save failed #"_s + index + u": "_s + message,
               u"청크 JSON 저장 실패 #"_s + index + u": "_s + message,
               u"チャンクJSON保存失敗 #"_s + index + u": "_s + message);
}

// The Korean title keeps the English word "response".
QString chunkResponseTitle(const QString& index)
{
    return tr3(u"Chunk #"_s + index + u" response"_s, u"청크 #"_s + index + u" response"_s,
               u"チャンク #"_s + index + u" レスポンス"_s);
}

QString chunkResponseLogSaveFailed(const QString& index, const QString& message)
{
    return tr3(u"Chunk response log save failed #"_s + index + u": "_s + message,
               u"청크 응답 로그 저장 실패 #"_s + index + u": "_s + message,
               u"チャンク応答ログ保存失敗 #"_s + index + u": "_s + message);
}

QString jobComplete(qint64 n)
{
    return tr3(u"Job complete: "_s + num(n) + u" final subtitles"_s, u"작업 완료: 최종 자막 "_s + num(n) + u"개"_s,
               u"ジョブ完了: 最終字幕"_s + num(n) + u"件"_s);
}

// The English text equals that of autoSaveFailed; only Korean and Japanese name the subtitle file.
// Merging the two builders would lose that difference.
QString subtitleAutoSaveFailed(const QString& message)
{
    return tr3(u"Auto-save failed: "_s + message, u"자막 파일 자동 저장 실패: "_s + message,
               u"字幕ファイル自動保存失敗: "_s + message);
}

QString autoSaveFailed(const QString& message)
{
    return tr3(u"Auto-save failed: "_s + message, u"자동 저장 실패: "_s + message, u"自動保存失敗: "_s + message);
}

QString jsonSRTSaved(const QString& path)
{
    return tr3(u"JSON/SRT save complete: "_s + path, u"JSON/SRT 저장 완료: "_s + path, u"JSON/SRT保存完了: "_s + path);
}

QString logFolderCreated(const QString& path)
{
    return tr3(u"Transcription log folder created: "_s + path, u"전사 로그 폴더 생성: "_s + path,
               u"文字起こしログフォルダ作成: "_s + path);
}

// Korean calls it the transcription log folder, as logFolderCreated does; English and Japanese say
// just log folder.
QString logFolderCreationFailed(const QString& message)
{
    return tr3(u"Log folder creation failed: "_s + message, u"전사 로그 폴더 생성 실패: "_s + message,
               u"ログフォルダ作成失敗: "_s + message);
}

// Subtitle job screens

QString inProgress(qint64 percent)
{
    // Number and sign look the same in all three languages, so they are joined once: 40 gives
    // "40%".
    const QString value = num(percent) + u"%"_s;
    return tr3(u"In progress: "_s + value, u"진행 중: "_s + value, u"進行中: "_s + value);
}

// U+2014 em dash with a space on each side.
QString transcriptionComplete(qint64 segments)
{
    return tr3(u"Transcription complete \u2014 "_s + num(segments) + u" segments"_s,
               u"전사 완료 \u2014 "_s + num(segments) + u"개 구간"_s,
               u"文字起こし完了 \u2014 "_s + num(segments) + u"区間"_s);
}

QString resultsHeader(qint64 n)
{
    return tr3(u"Results ("_s + num(n) + u" segments)"_s, u"결과 ("_s + num(n) + u"개 구간)"_s,
               u"結果 ("_s + num(n) + u"区間)"_s);
}

QString failedSegmentsHeader(qint64 n)
{
    return tr3(u"Failed Segments ("_s + num(n) + u")"_s, u"실패한 세그먼트 ("_s + num(n) + u"개)"_s,
               u"失敗したセグメント ("_s + num(n) + u"件)"_s);
}

// The literals end in two line breaks, which put a blank line before the list. The list arrives as
// one text, so the caller chooses how the names are separated. Korean and Japanese add that a new
// transcription is what overwrites the files.
QString overwriteWarning(const QString& files)
{
    return tr3(u"The following files already exist and will be overwritten.\n\n"_s + files,
               u"다음 파일이 이미 존재합니다. 새로 전사하면 덮어쓰기됩니다.\n\n"_s + files,
               u"以下のファイルが既に存在します。新しく文字起こしすると上書きされます。\n\n"_s + files);
}

// Three full stops, not the ellipsis character.
QString andMore(qint64 n)
{
    // The number is what remains beyond the names already shown, not the total: with 7 of 10 names
    // listed, pass 3 to get "... and 3 more".
    return tr3(u"... and "_s + num(n) + u" more"_s, u"... 외 "_s + num(n) + u"개"_s, u"... 他"_s + num(n) + u"件"_s);
}

QString translatingWithVADChunks(qint64 n)
{
    return tr3(u"Translating "_s + num(n) + u" subtitles using VAD chunks."_s,
               u"현재 자막 "_s + num(n) + u"개를 VAD 청크 기준으로 번역합니다."_s,
               u"現在の字幕"_s + num(n) + u"件をVADチャンク基準で翻訳します。"_s);
}

QString translationInProgress(qint64 percent)
{
    const QString value = num(percent) + u"%"_s;
    return tr3(u"Translation in progress: "_s + value, u"번역 진행 중: "_s + value, u"翻訳中: "_s + value);
}

// Keeps the dash and the segment counters of transcriptionComplete, so the two completion texts
// differ only in the word for the job.
QString translationComplete(qint64 segments)
{
    return tr3(u"Translation complete \u2014 "_s + num(segments) + u" segments"_s,
               u"번역 완료 \u2014 "_s + num(segments) + u"개 구간"_s,
               u"翻訳完了 \u2014 "_s + num(segments) + u"区間"_s);
}

QString translationResultsHeader(qint64 n)
{
    return tr3(u"Translation Results ("_s + num(n) + u" segments)"_s, u"번역 결과 ("_s + num(n) + u"개 구간)"_s,
               u"翻訳結果 ("_s + num(n) + u"区間)"_s);
}

// Settings window

QString enterAPIKey(const QString& vendor)
{
    return tr3(u"Enter "_s + vendor + u" API key"_s, vendor + u" API 키를 입력하세요"_s,
               vendor + u" APIキーを入力してください"_s);
}

QString currentValue(const QString& value)
{
    return tr3(u"Current: "_s + value, u"현재: "_s + value, u"現在: "_s + value);
}

// No colon here, unlike currentValue: "10" gives "Default 10" beside "Current: 10".
QString defaultValue(const QString& value)
{
    return tr3(u"Default "_s + value, u"기본값 "_s + value, u"デフォルト "_s + value);
}

// Returns a sentence and tests nothing. The argument is the name of the empty thing, not its
// content: "Title" gives "Title is empty."
QString isEmpty(const QString& value)
{
    return tr3(value + u" is empty."_s, value + u"이 비어 있습니다."_s, value + u"が空です。"_s);
}

// An ASCII tilde in English.
QString approximately(const QString& value)
{
    return tr3(u"~"_s + value, u"약 "_s + value, u"約"_s + value);
}

// U+00D7 multiplication sign.
QString fullscreenFontSize(qint64 size, const QString& scale, qint64 result)
{
    // The product is not calculated or checked here: 20, "1.5" and 30 give "20pt × 1.5 = 30pt",
    // and the formula is true only if the caller passes a matching result.
    const QString formula = num(size) + u"pt \u00D7 "_s + scale + u" = "_s + num(result) + u"pt"_s;
    return tr3(u"Fullscreen font size = "_s + formula, u"전체화면 시 글자 크기 = "_s + formula,
               u"フルスクリーン時の文字サイズ = "_s + formula);
}

// Japanese joins the minutes and seconds parts with no space.
QString secondsWithMinutes(qint64 total, qint64 minutes, qint64 seconds)
{
    // The three numbers are printed independently, so the caller must split the total first: 125
    // needs 2 and 5, giving "125s (2m 5s)".
    return tr3(num(total) + u"s ("_s + num(minutes) + u"m "_s + num(seconds) + u"s)"_s,
               num(total) + u"초 ("_s + num(minutes) + u"분 "_s + num(seconds) + u"초)"_s,
               num(total) + u"秒 ("_s + num(minutes) + u"分"_s + num(seconds) + u"秒)"_s);
}

// U+00B7 middle dot; English puts each count before its noun, Korean and Japanese after it.
QString tabsDetectedSummary(qint64 tabs, qint64 detected)
{
    // For 3 tabs and 7 detected, English gives "3 tabs · 7 detected" and Korean "탭 3개 · 감지 7개".
    return tr3(num(tabs) + u" tabs \u00B7 "_s + num(detected) + u" detected"_s,
               u"탭 "_s + num(tabs) + u"개 \u00B7 감지 "_s + num(detected) + u"개"_s,
               u"タブ"_s + num(tabs) + u"件 \u00B7 検出"_s + num(detected) + u"件"_s);
}

QString downloading(const QString& name)
{
    return tr3(u"Downloading "_s + name + u"..."_s, name + u" 다운로드 중..."_s, name + u"をダウンロード中..."_s);
}

QString modelUsage(const QString& inUse, const QString& installed)
{
    // The line break is attached to the second label, so the installed part starts a new line even
    // when the first value is empty.
    return tr3(u"Using: "_s + inUse + u"\nInstalled: "_s + installed, u"사용: "_s + inUse + u"\n설치: "_s + installed,
               u"使用中: "_s + inUse + u"\nインストール済: "_s + installed);
}

}  // namespace LocalizedText
