#include "downloads/DownloadRowPresenter.h"

#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

#include <gtest/gtest.h>

namespace {

using S = DownloadItem::DownloadStatus;
using Actions = DownloadRowPresenter::Actions;

class DownloadRowPresenterTest : public TempPreferencesTest {};

TEST_F(DownloadRowPresenterTest, EachStatusOffersItsActions)
{
    struct Case {
        S status;
        bool prepared;
        bool saved;
        Actions expected;  // start, cancel, retry, remove, show in folder
    };
    const QList<Case> cases{
        {S::pending, false, false, {false, true, false, true, false}},
        {S::pending, true, false, {true, true, false, true, false}},
        {S::parsing, false, false, {false, true, false, false, false}},
        {S::downloading, true, false, {false, true, false, false, false}},
        {S::merging, true, false, {false, true, false, false, false}},
        {S::completed, true, true, {false, false, false, true, true}},
        {S::failed, true, false, {false, false, true, true, false}},
        {S::cancelled, true, false, {false, false, true, true, false}},
    };
    for (const Case& c : cases) {
        DownloadItem item;
        item.status = c.status;
        if (c.prepared)
            item.chunks = {DownloadChunk{}};
        if (c.saved)
            item.saveURL = QUrl::fromLocalFile(QStringLiteral("/tmp/a.ts"));
        EXPECT_EQ(DownloadRowPresenter::actions(item), c.expected) << int(c.status) << " prepared " << c.prepared;
    }
}

TEST_F(DownloadRowPresenterTest, WithoutAFolderTheRowsThatNeedOneSaySo)
{
    struct Case {
        S status;
        bool hasFolder;
        bool notice;
    };
    const QList<Case> cases{
        {S::pending, false, true},   {S::pending, true, false},  {S::failed, false, true},
        {S::cancelled, false, true}, {S::failed, true, false},   {S::downloading, false, false},
        {S::parsing, false, false},  {S::completed, false, false},
    };
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    for (const Case& c : cases) {
        DownloadItem item;
        item.status = c.status;
        item.chunks = {DownloadChunk{}};
        EXPECT_EQ(DownloadRowPresenter::folderNotice(item, c.hasFolder),
                  c.notice ? QStringLiteral("No download folder is set.") : QString())
            << int(c.status) << " folder " << c.hasFolder;
        if (c.status == S::pending) {
            EXPECT_TRUE(DownloadRowPresenter::actions(item).start);  // Start asks for the folder
        }
    }
    DownloadItem waiting;
    waiting.chunks = {DownloadChunk{}};
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(DownloadRowPresenter::folderNotice(waiting, false), QStringLiteral("다운로드 폴더가 설정되지 않았습니다."));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(DownloadRowPresenter::folderNotice(waiting, false), QStringLiteral("ダウンロードフォルダが設定されていません。"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

TEST_F(DownloadRowPresenterTest, SizesSpeedsAndStatusTexts)
{
    EXPECT_EQ(DownloadRowPresenter::bytesText(0, 0), QStringLiteral("0 B"));
    EXPECT_EQ(DownloadRowPresenter::bytesText(1500, 0), QStringLiteral("1.5 KB"));
    EXPECT_EQ(DownloadRowPresenter::bytesText(12345678, 45600000), QStringLiteral("12.3 MB / 45.6 MB"));
    EXPECT_EQ(DownloadRowPresenter::bytesText(2500000000LL, 0), QStringLiteral("2.50 GB"));
    EXPECT_EQ(DownloadRowPresenter::speedText(0), QString());
    EXPECT_EQ(DownloadRowPresenter::speedText(1200000), QStringLiteral("1.2 MB/s"));

    DownloadItem item;
    item.chunks = {DownloadChunk{}, DownloadChunk{}, DownloadChunk{}, DownloadChunk{}};
    item.chunks[0].status = DownloadChunk::Status::completed;
    EXPECT_EQ(DownloadRowPresenter::progressPermille(item), 250);
    item.status = S::completed;
    EXPECT_EQ(DownloadRowPresenter::progressPermille(item), 1000);

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(DownloadRowPresenter::statusText(S::failed), QStringLiteral("실패"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(DownloadRowPresenter::statusText(S::completed), QStringLiteral("完了"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(DownloadRowPresenter::statusText(S::downloading), QStringLiteral("Downloading"));
}

TEST(DownloadSpeedMeterTest, AveragesTheLastTwoSeconds)
{
    DownloadSpeedMeter meter;
    EXPECT_EQ(meter.bytesPerSecond(), 0);
    meter.sampleAt(0, 0);
    EXPECT_EQ(meter.bytesPerSecond(), 0);
    meter.sampleAt(1000000, 1000);
    EXPECT_DOUBLE_EQ(meter.bytesPerSecond(), 1000000);
    meter.sampleAt(1000000, 3500);  // a stall: the first sample has aged out
    meter.sampleAt(1000000, 4000);
    EXPECT_EQ(meter.bytesPerSecond(), 0);
}

}  // namespace
