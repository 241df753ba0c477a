/*
 * Maps each settings category to the text it is stored under and to its sidebar title and summary.
 * The enum is the starting point of both directions: rawValue turns a category into text, and
 * fromRawValue searches allCases for the category whose rawValue matches, so there is no second
 * table to keep in step. parse adds a fallback, so that a selection read from preferences always
 * ends in a category. Titles and summaries are looked up anew on each call, so a caller has to ask
 * again after the language changes.
 */
#include "ui/settings/SettingsCategory.h"

#include "core/LocalizationManager.h"
#include "jobcontracts/TranscriptionEngineType.h"

using namespace Qt::Literals::StringLiterals;

namespace SettingsCategories {

// Built once, on the first call; later calls return the same list. SettingsView uses a category's
// position here as its row index, so an enum value left out of this list has no row, can't be
// found by fromRawValue and gets the index -1.
const QList<SettingsCategory>& allCases()
{
    static const QList<SettingsCategory> cases{
        SettingsCategory::subtitles, SettingsCategory::video,         SettingsCategory::browser,
        SettingsCategory::downloads, SettingsCategory::api,           SettingsCategory::transcription,
        SettingsCategory::translation, SettingsCategory::prompt};
    return cases;
}

QString preferenceKey() { return u"settings_selected_category"_s; }

// These texts end up in the preferences, so renaming one makes a selection stored under the old
// text parse as subtitles.
QString rawValue(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::subtitles: return u"subtitles"_s;
    case SettingsCategory::video: return u"video"_s;
    case SettingsCategory::browser: return u"browser"_s;
    case SettingsCategory::downloads: return u"downloads"_s;
    case SettingsCategory::api: return u"api"_s;
    case SettingsCategory::transcription: return u"transcription"_s;
    case SettingsCategory::translation: return u"translation"_s;
    case SettingsCategory::prompt: return u"prompt"_s;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // warns about unhandled enumerators can point out a missing case.
    return u"subtitles"_s;
}

std::optional<SettingsCategory> fromRawValue(const QString& text)
{
    // "api" is compared with four other raw values before it matches the fifth entry; "API"
    // matches none and gives nullopt.
    for (SettingsCategory category : allCases())
        if (rawValue(category) == text)
            return category;
    return std::nullopt;
}

SettingsCategory parse(const QString& text) { return fromRawValue(text).value_or(SettingsCategory::subtitles); }

QString title(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::subtitles: return tr3(u"Subtitles"_s, u"자막"_s, u"字幕"_s);
    case SettingsCategory::video: return tr3(u"Video"_s, u"영상"_s, u"映像"_s);
    case SettingsCategory::browser: return tr3(u"Browser"_s, u"브라우저"_s, u"ブラウザ"_s);
    case SettingsCategory::downloads: return tr3(u"Downloads"_s, u"다운로드"_s, u"ダウンロード"_s);
    case SettingsCategory::api: return tr3(u"API & Auth"_s, u"API 및 인증"_s, u"API・認証"_s);
    case SettingsCategory::transcription: return tr3(u"Transcription"_s, u"자막 생성"_s, u"字幕生成"_s);
    case SettingsCategory::translation: return tr3(u"Translation"_s, u"자막 번역"_s, u"字幕翻訳"_s);
    case SettingsCategory::prompt: return tr3(u"Prompt"_s, u"프롬프트"_s, u"プロンプト"_s);
    }
    // A value outside the enum has no title, and the caller gets a null string.
    return {};
}

QString summary(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::subtitles:
        return tr3(u"Subtitle display and default style"_s, u"자막 표시 방식과 기본 스타일"_s,
                   u"字幕表示方法とデフォルトスタイル"_s);
    case SettingsCategory::video:
        return tr3(u"Brightness, contrast, saturation defaults"_s, u"밝기, 대비, 채도 기본값"_s,
                   u"明るさ、コントラスト、彩度のデフォルト"_s);
    case SettingsCategory::browser:
        return tr3(u"Domain filters and popup control"_s, u"도메인 필터와 팝업 제어"_s,
                   u"ドメインフィルターとポップアップ制御"_s);
    case SettingsCategory::downloads:
        return tr3(u"Save location and download behavior"_s, u"저장 위치와 다운로드 동작"_s,
                   u"保存場所とダウンロード動作"_s);
    case SettingsCategory::api:
        return tr3(u"Gemini, OpenAI, Claude keys and models"_s, u"Gemini, OpenAI, Claude 키와 모델"_s,
                   u"Gemini, OpenAI, Claudeのキーとモデル"_s);
    case SettingsCategory::transcription:
        // The on-device engine by its recogniser's plain name, without the "(Local)" mark.
        return tr3(u"Engine, language, API & "_s + kOnDeviceRecognizerLabel,
                   u"엔진, 언어, API 및 "_s + kOnDeviceRecognizerLabel,
                   u"エンジン、言語、API・"_s + kOnDeviceRecognizerLabel);
    case SettingsCategory::translation:
        return tr3(u"Translation vendor, model, chunk processing"_s, u"번역 벤더, 모델, 청크 처리"_s,
                   u"翻訳ベンダー、モデル、チャンク処理"_s);
    case SettingsCategory::prompt:
        return tr3(u"Translation prompts and custom instructions"_s, u"번역 프롬프트와 사용자 지시"_s,
                   u"翻訳プロンプトとユーザー指示"_s);
    }
    return {};
}

}  // namespace SettingsCategories
