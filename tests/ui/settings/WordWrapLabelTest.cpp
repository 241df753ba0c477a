// Captions broken only between words: the break positions per language, the greedy lines, the
// ellipsis after the last whole word, and the sidebar's captions as drawn.
#include "ui/settings/WordWrapLabel.h"

#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"
#include "ui/settings/SettingsView.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QChar kEllipsis(0x2026);

TEST(WordWrapLabelTest, BreaksFallBetweenWordsAndJapanesePhrases)
{
    const struct {
        AppLanguage language;
        QString text;
        QList<qsizetype> breaks;
    } cases[] = {
        // 明るさ、| コントラスト、| 彩度の | デフォルト
        {AppLanguage::japanese, u"明るさ、コントラスト、彩度のデフォルト"_s, {4, 11, 14, 19}},
        // 字幕 | 表示 | 方法と | デフォルトスタイル: never inside the katakana word
        {AppLanguage::japanese, u"字幕表示方法とデフォルトスタイル"_s, {2, 4, 7, 16}},
        // Korean words stay whole: only after the spaces.
        {AppLanguage::korean, u"자막 표시 방식과"_s, {3, 6, 9}},
        {AppLanguage::english, u"Save location and"_s, {5, 14, 17}},
        {AppLanguage::english, QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordWrapLabel::breakOpportunities(c.text, c.language), c.breaks) << c.text.toStdString();
}

TEST(WordWrapLabelTest, LinesEndAtWordsAndTheLastOneEndsWithAnEllipsisAfterAWholeWord)
{
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    // The width of a line that would end inside a word.
    const auto upTo = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    const struct {
        const char* name;
        AppLanguage language;
        QString text;
        qreal width;
        int maximumLines;
        QStringList lines;
    } cases[] = {
        {"japanese", AppLanguage::japanese, u"字幕表示方法とデフォルトスタイル"_s, upTo(u"字幕表示方法とデフォル"_s), 2,
         {u"字幕表示方法と"_s, u"デフォルトスタイル"_s}},
        {"english", AppLanguage::english, u"Brightness, contrast, saturation defaults"_s,
         upTo(u"Brightness, contrast, satu"_s), 2, {u"Brightness, contrast,"_s, u"saturation defaults"_s}},
        {"korean", AppLanguage::korean, u"자막 표시 방식과 기본 스타일"_s, upTo(u"자막 표시 방식과 기"_s), 2,
         {u"자막 표시 방식과"_s, u"기본 스타일"_s}},
        {"fits", AppLanguage::english, u"Domain filters"_s, upTo(u"Domain filters"_s) + 1, 2, {u"Domain filters"_s}},
        {"one line, cut after a phrase", AppLanguage::japanese, u"字幕表示方法とデフォルトスタイル"_s,
         upTo(u"字幕表示方法とデフォ"_s), 1, {u"字幕表示方法と"_s + kEllipsis}},
        {"two lines of three", AppLanguage::english, u"xxxx xxxx xxxx xxxx xxxx xxxx"_s, upTo(u"xxxx xxxx xx"_s), 2,
         {u"xxxx xxxx"_s, u"xxxx xxxx"_s + kEllipsis}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordWrapLabel::wrap(c.text, metrics, c.width, c.maximumLines, c.language), c.lines) << c.name;

    // A single word wider than the line is the only thing ever cut inside, and still fits.
    const QStringList cut =
        WordWrapLabel::wrap(u"デフォルトスタイル"_s, metrics, upTo(u"デフォル"_s), 2, AppLanguage::japanese);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut.first().endsWith(kEllipsis));
    EXPECT_LE(metrics.horizontalAdvance(cut.first()), upTo(u"デフォル"_s));
}

class SettingsSidebarCaptionTest : public TempPreferencesTest {};

// Every caption of the sidebar, as drawn in its 200 px column, breaks only where a word ends.
TEST_F(SettingsSidebarCaptionTest, EveryCaptionBreaksBetweenWordsInEveryLanguage)
{
    SettingsView view(nullptr, nullptr, nullptr);
    view.show();
    for (AppLanguage language : AppLanguages::allCases) {
        LocalizationManager::shared().setCurrentLanguage(language);
        QCoreApplication::processEvents();
        for (SettingsCategory category : SettingsCategories::allCases()) {
            WordWrapLabel* summary = view.rowSummary(category);
            const QString text = summary->text();
            SCOPED_TRACE(text.toStdString());
            const QStringList lines = summary->displayedLines();
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_LE(lines.size(), 2);
            const QList<qsizetype> breaks = WordWrapLabel::breakOpportunities(text, language);
            qsizetype at = 0;
            for (const QString& line : lines) {
                QString shown = line;
                const bool ended = shown.endsWith(kEllipsis);
                if (ended)
                    shown.chop(1);
                ASSERT_TRUE(text.mid(at).startsWith(shown)) << "lines are the text in order";
                at += shown.size();
                EXPECT_TRUE(breaks.contains(at) || breaks.contains(at + 1)) << "a line ends where a word does";
                while (at < text.size() && text.at(at).isSpace())
                    ++at;
                EXPECT_LE(QFontMetricsF(summary->font()).horizontalAdvance(line), summary->contentsRect().width());
            }
            // Room for two lines of the glyphs actually drawn.
            EXPECT_GE(summary->height(), 2 * summary->lineHeight());
        }
    }
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

}  // namespace
