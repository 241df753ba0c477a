// The deep-scan sheet on its own: the status line, the depth choices and the rows they leave.
#include "ui/browser/DeepScanSheet.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "support/TempPreferences.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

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
    void SetUp() override
    {
        TempPreferencesTest::SetUp();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        sheet = std::make_unique<DeepScanSheet>([this](const QUrl& url, const std::optional<WebPlaybackContext>&) { played.append(url); });
        sheet->show();
    }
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
    const QList<DeepScanItem> results{finding(QStringLiteral("https://a.test/top.mp4"), 0),
                                      finding(QStringLiteral("https://a.test/frame.html"), 0, DeepScanItem::SourceType::iframeSrc),
                                      finding(QStringLiteral("https://a.test/inner.m3u8"), 1),
                                      finding(QStringLiteral("https://a.test/deep.mp4"), 2)};
    sheet->setResults({}, true);
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Scanning..."));
    EXPECT_FALSE(sheet->filterDepth());

    sheet->setResults(results, false);
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("4 found"));
    EXPECT_EQ(sheet->rows().size(), 4);
    EXPECT_EQ(offeredDepths(), (QList<QVariant>{QVariant(), 0, 1, 2}));
    ASSERT_NE(sheet->depthButton(std::nullopt), nullptr);
    EXPECT_TRUE(sheet->depthButton(std::nullopt)->isChecked());
    EXPECT_EQ(sheet->depthButton(std::nullopt)->text(), QStringLiteral("All"));
    EXPECT_EQ(sheet->depthButton(1)->text(), QStringLiteral("Depth 1"));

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
        SCOPED_TRACE(c.depth ? *c.depth : -1);
        sheet->depthButton(c.depth)->click();
        EXPECT_EQ(sheet->filterDepth(), c.depth);
        EXPECT_EQ(shownURLs(), c.urls);
        EXPECT_TRUE(sheet->depthButton(c.depth)->isChecked());
        EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("4 found"));
    }

    // New findings keep the chosen depth, which stays offered even when none has it.
    sheet->setFilterDepth(2);
    sheet->setResults({results.at(0), results.at(2)}, false);
    EXPECT_EQ(sheet->filterDepth(), 2);
    EXPECT_TRUE(sheet->rows().isEmpty());
    EXPECT_EQ(offeredDepths(), (QList<QVariant>{QVariant(), 0, 1, 2}));
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("2 found"));
    sheet->depthButton(std::nullopt)->click();
    EXPECT_EQ(shownURLs().size(), 2);
    EXPECT_EQ(offeredDepths(), (QList<QVariant>{QVariant(), 0, 1}));

    // Every language.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(sheet->depthButton(std::nullopt)->text(), QStringLiteral("すべて"));
    EXPECT_EQ(sheet->statusLabel()->text(), LocalizedText::foundCount(2));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

}  // namespace
