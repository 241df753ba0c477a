// The deep-scan sheet on its own: the status line, the depth choices and the rows they leave.
#include "ui/browser/DeepScanSheet.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "support/TempPreferences.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes one finding with a new id on each call, so two findings stay distinct even with equal
// address and depth. The type defaults to a video tag; the tag name stays VIDEO even when a case
// passes another type.
DeepScanItem finding(const QString& url, int depth, DeepScanItem::SourceType type = DeepScanItem::SourceType::videoTag)
{
    DeepScanItem item;
    item.id = QUuid::createUuid();
    item.sourceType = type;
    item.url = url;
    item.depth = depth;
    item.tagName = QStringLiteral("VIDEO");
    return item;
}

class DeepScanSheetTest : public TempPreferencesTest {
protected:
    // The base fixture goes first, then the language, then the sheet. English is set explicitly
    // because the expected texts below are English literals.
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        sheet = std::make_unique<DeepScanSheet>([this](const QUrl& url, const std::optional<WebPlaybackContext>&) { played.append(url); });
        sheet->show();
    }
    // The sheet goes before the base fixture is torn down, and while `played` still exists: its
    // callback captures `this` and appends to that list.
    void TearDown() override
    {
        sheet.reset();
        TempPreferencesTest::TearDown();
    }
    QStringList shownURLs() const
    {
        QStringList out;
        for (QWidget* row : sheet->rows()) {
            for (QLabel* label : row->findChildren<QLabel*>()) {
                if (label->text().startsWith(QStringLiteral("https://")))
                    out.append(label->text());
            }
        }
        return out;
    }
    // Lists the depth buttons in order by their "depth" property. The All button is expected to
    // carry no depth, which is why the expected lists start with an invalid QVariant().
    QList<QVariant> offeredDepths() const
    {
        QList<QVariant> out;
        for (QPushButton* button : sheet->depthButtons())
            out.append(button->property("depth"));
        return out;
    }

    std::unique_ptr<DeepScanSheet> sheet;
    QList<QUrl> played;
};

TEST_F(DeepScanSheetTest, TheDepthChoiceLimitsTheRowsAndStartsWithAll)
{
    // Two findings share depth 0 but differ in type. Four findings must therefore give only three
    // depths, and choosing depth 0 must keep the iframe too.
    const QList<DeepScanItem> results{finding(QStringLiteral("https://a.test/top.mp4"), 0),
                                      finding(QStringLiteral("https://a.test/frame.html"), 0, DeepScanItem::SourceType::iframeSrc),
                                      finding(QStringLiteral("https://a.test/inner.m3u8"), 1),
                                      finding(QStringLiteral("https://a.test/deep.mp4"), 2)};
    // With no findings yet and the scan running, the status is the scanning text and not a count
    // of zero.
    sheet->setResults({}, true);
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Scanning..."));
    EXPECT_FALSE(sheet->filterDepth());

    sheet->setResults(results, false);
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("4 found"));
    EXPECT_EQ(sheet->rows().size(), 4);
    EXPECT_EQ(offeredDepths(), (QList<QVariant>{QVariant(), 0, 1, 2}));
    // Asserted, not just expected, because the next lines dereference the button.
    ASSERT_NE(sheet->depthButton(std::nullopt), nullptr);
    EXPECT_TRUE(sheet->depthButton(std::nullopt)->isChecked());
    EXPECT_EQ(sheet->depthButton(std::nullopt)->text(), QStringLiteral("All"));
    EXPECT_EQ(sheet->depthButton(1)->text(), QStringLiteral("Depth 1"));

    // All comes last, after three narrower choices, so it also shows that rows hidden by a filter
    // come back.
    const struct {
        std::optional<int> depth;
        QStringList urls;
    } cases[] = {
        {0, {QStringLiteral("https://a.test/top.mp4"), QStringLiteral("https://a.test/frame.html")}},
        {1, {QStringLiteral("https://a.test/inner.m3u8")}},
        {2, {QStringLiteral("https://a.test/deep.mp4")}},
        {std::nullopt, {QStringLiteral("https://a.test/top.mp4"), QStringLiteral("https://a.test/frame.html"),
                        QStringLiteral("https://a.test/inner.m3u8"), QStringLiteral("https://a.test/deep.mp4")}},
    };
    for (const auto& c : cases) {
        // The trace prints -1 for the All case, which has no depth.
        SCOPED_TRACE(c.depth ? *c.depth : -1);
        sheet->depthButton(c.depth)->click();
        EXPECT_EQ(sheet->filterDepth(), c.depth);
        EXPECT_EQ(shownURLs(), c.urls);
        EXPECT_TRUE(sheet->depthButton(c.depth)->isChecked());
        // The status counts all findings, not the rows left by the filter: depth 1 leaves one row
        // and still reads "4 found".
        EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("4 found"));
    }

    // New findings keep the chosen depth, which stays offered even when none has it.
    sheet->setFilterDepth(2);
    // Items 0 and 2 have depths 0 and 1, so nothing matches the chosen depth 2. The rows are empty
    // while the status counts 2, and depth 2 must stay offered or the current choice would have no
    // button.
    sheet->setResults({results.at(0), results.at(2)}, false);
    EXPECT_EQ(sheet->filterDepth(), 2);
    EXPECT_TRUE(sheet->rows().isEmpty());
    EXPECT_EQ(offeredDepths(), (QList<QVariant>{QVariant(), 0, 1, 2}));
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("2 found"));
    // Leaving depth 2 shows both rows again and drops its button, since no finding has that depth
    // and it is no longer chosen.
    sheet->depthButton(std::nullopt)->click();
    EXPECT_EQ(shownURLs().size(), 2);
    EXPECT_EQ(offeredDepths(), (QList<QVariant>{QVariant(), 0, 1}));

    // Every language.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    // No results are set after the language change, so the open sheet has to update its own texts.
    EXPECT_EQ(sheet->depthButton(std::nullopt)->text(), QStringLiteral("すべて"));
    EXPECT_EQ(sheet->statusLabel()->text(), LocalizedText::foundCount(2));
    // The manager is shared by the whole process, so the language is put back for whatever runs
    // next.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

// Any number of findings: at most the first 500 of the chosen depth are rows, and the status
// says so with the whole count, in every language.
TEST_F(DeepScanSheetTest, AtMostTheFirstRowsAreShownAndTheStatusSaysOfHowMany)
{
    QList<DeepScanItem> results;
    // Indexes 0 to 699 get depth 0 and 700 to 1199 get depth 1. That makes 700 findings, above the
    // limit of 500, and 500 findings, exactly at it.
    for (int i = 0; i < 1200; ++i)
        results.append(finding(QStringLiteral("https://a.test/%1.mp4").arg(i), i < 700 ? 0 : 1));
    sheet->setResults(results, false);
    // The rows come a few at a time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownURLs().size() == DeepScanSheet::kMaxRows; }, 5000)) << shownURLs().size();
    // The wait above ends as soon as 500 rows exist. This pause gives a surplus batch time to
    // arrive, so the next check catches a sheet that goes past the limit.
    QTest::qWait(50);
    ASSERT_EQ(shownURLs().size(), DeepScanSheet::kMaxRows);
    EXPECT_EQ(shownURLs().first(), QStringLiteral("https://a.test/0.mp4"));
    EXPECT_EQ(shownURLs().last(), QStringLiteral("https://a.test/499.mp4"));

    // The first number is the whole count and the "of" number is the count at the chosen depth:
    // depth 0 reads 1200 found, then 500 of 700. Depth 1 has exactly 500, all of them fit, and the
    // second part is left out.
    const struct {
        std::optional<int> depth;
        int rows;
        QString first;
        QString english;
        QString korean;
        QString japanese;
    } cases[] = {
        {std::nullopt, 500, QStringLiteral("https://a.test/0.mp4"), QStringLiteral("1200 found · the first 500 of 1200 shown"),
         QStringLiteral("1200개 발견 · 1200개 중 처음 500개 표시"), QStringLiteral("1200件発見 · 1200件中最初の500件を表示")},
        {0, 500, QStringLiteral("https://a.test/0.mp4"), QStringLiteral("1200 found · the first 500 of 700 shown"),
         QStringLiteral("1200개 발견 · 700개 중 처음 500개 표시"), QStringLiteral("1200件発見 · 700件中最初の500件を表示")},
        {1, 500, QStringLiteral("https://a.test/700.mp4"), QStringLiteral("1200 found"), QStringLiteral("1200개 발견"),
         QStringLiteral("1200件発見")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth ? *c.depth : -1);
        sheet->setFilterDepth(c.depth);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownURLs().size() == c.rows; }, 5000)) << shownURLs().size();
        EXPECT_EQ(shownURLs().first(), c.first);
        for (const auto& [language, text] : {std::pair{AppLanguage::english, c.english}, std::pair{AppLanguage::korean, c.korean},
                                             std::pair{AppLanguage::japanese, c.japanese}}) {
            LocalizationManager::shared().setCurrentLanguage(language);
            EXPECT_EQ(sheet->statusLabel()->text(), text);
        }
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    }

    // A new scan of the same page keeps the rows while it runs and says so.
    sheet->setFilterDepth(std::nullopt);
    // Kept as a pointer to compare identity: the same widget after the next call means the rows
    // were not rebuilt.
    QWidget* firstRow = sheet->rows().value(0);
    sheet->setResults(results, true);
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Scanning..."));
    EXPECT_EQ(sheet->rows().value(0), firstRow);
    // Three findings replace 1200. The rows are read without a wait, so a list this short must be
    // complete when setResults returns.
    sheet->setResults(results.mid(0, 3), false);
    EXPECT_EQ(shownURLs().size(), 3);
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("3 found"));
}

}  // namespace
