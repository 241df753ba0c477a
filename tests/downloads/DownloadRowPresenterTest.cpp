/*
 * Checks the text and buttons of a download row, and the speed readout, by comparing return values
 * with fixed expectations. The row tests build a DownloadItem by hand and pass it to
 * DownloadRowPresenter's static functions, so no download runs. Texts depend on the language held
 * by the shared LocalizationManager, which a test must set before it compares them. The meter
 * tests feed DownloadSpeedMeter made-up times and running byte totals, so they never wait for real
 * time to pass.
 */
#include "downloads/DownloadRowPresenter.h"

#include "core/LocalizationManager.h"
#include "support/TempPreferences.h"

#include <gtest/gtest.h>

#include <vector>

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
        // Filled by position, so the order of the fields in Actions must stay the one listed here.
        Actions expected;  // start, cancel, retry, remove, show in folder
    };
    // Remove is withheld while a row is parsing, downloading or merging, and retry is offered just
    // for failed and cancelled. A pending row can be cancelled either way but started only once
    // prepared.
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
        // One default chunk is enough to make the item count as prepared.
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
    // The notice needs both a missing folder and a status from which the row can be started or
    // retried; a running or completed row stays silent even without a folder.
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
        // actions() is not told about the folder, so a missing one must not take Start away.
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
    // The manager is shared, so the language is set back instead of being left Japanese.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
}

TEST_F(DownloadRowPresenterTest, SizesSpeedsAndStatusTexts)
{
    EXPECT_EQ(DownloadRowPresenter::bytesText(0, 0), QStringLiteral("0 B"));
    EXPECT_EQ(DownloadRowPresenter::bytesText(1500, 0), QStringLiteral("1.5 KB"));
    // Units are decimal: 12345678 / 1000000 gives 12.3, where 1024-based units would give 11.8. A
    // total of 0, as in the other calls, leaves out the second size.
    EXPECT_EQ(DownloadRowPresenter::bytesText(12345678, 45600000), QStringLiteral("12.3 MB / 45.6 MB"));
    EXPECT_EQ(DownloadRowPresenter::bytesText(2500000000LL, 0), QStringLiteral("2.50 GB"));
    // No speed gives an empty text, not "0 B/s".
    EXPECT_EQ(DownloadRowPresenter::speedText(0), QString());
    EXPECT_EQ(DownloadRowPresenter::speedText(1200000), QStringLiteral("1.2 MB/s"));

    DownloadItem item;
    item.chunks = {DownloadChunk{}, DownloadChunk{}, DownloadChunk{}, DownloadChunk{}};
    item.chunks[0].status = DownloadChunk::Status::completed;
    item.completedChunks = 1;
    EXPECT_EQ(DownloadRowPresenter::progressPermille(item), 250);
    // One chunk of four gave 250; the completed status gives 1000 although the count still says
    // one.
    item.status = S::completed;
    EXPECT_EQ(DownloadRowPresenter::progressPermille(item), 1000);

    LocalizationManager::shared().setCurrentLanguage(AppLanguage::korean);
    EXPECT_EQ(DownloadRowPresenter::statusText(S::failed), QStringLiteral("실패"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::japanese);
    EXPECT_EQ(DownloadRowPresenter::statusText(S::completed), QStringLiteral("完了"));
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    EXPECT_EQ(DownloadRowPresenter::statusText(S::downloading), QStringLiteral("Downloading"));
}

// The readout is the bytes of a fixed window of time (five seconds, stalls counted) over that
// window, however the samples fall in it.
TEST(DownloadSpeedMeterTest, MeasuresOverAFixedWindowOfTime)
{
    struct Sample {
        qint64 msecs;
        qint64 bytes;
    };
    // 1 MB/s sampled every 250 ms from `from` to `to` (milliseconds), from `bytes`.
    auto steady = [](qint64 from, qint64 to, qint64 bytes) {
        // 1000 bytes per millisecond is 1 MB/s. Both ends are included, so a run from 0 to 10000
        // ends at 10000000 bytes, the total that the stall samples below continue from.
        std::vector<Sample> out;
        for (qint64 t = from; t <= to; t += 250)
            out.push_back({t, bytes + (t - from) * 1000});
        return out;
    };
    auto join = [](std::vector<Sample> a, const std::vector<Sample>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        double expected;  // bytes per second
    };
    // The window ends at the last sample. With that at 12500 it starts at 7500, where the total
    // was 7500000, so 2500000 bytes over 5 s give 500000. A run of only 1500 ms is divided by its
    // own length, since dividing by 5 s would give 300000.
    const Case cases[] = {
        {"steady", steady(0, 12000, 0), 1e6},
        // Ten seconds at 1 MB/s, nothing for five, then 243 KB within 5 ms: 243 KB over the window.
        {"stall then burst", join(steady(0, 10000, 0), {{15000, 10000000 + 1000}, {15005, 10000000 + 243000}}), 243000 / 5.0},
        // The same stall sampled while it lasts (the row refreshes for other reasons).
        {"stall sampled, then burst",
         join(join(steady(0, 10000, 0), {{12000, 10000000}, {14000, 10000000}}), {{15005, 10000000 + 243000}}), 243000 / 5.0},
        {"stall with nothing after it", join(steady(0, 10000, 0), {{13000, 10000000}, {16000, 10000000}}), 0},
        {"half a stall in the window", join(steady(0, 10000, 0), {{12500, 10000000}}), 2500000 / 5.0},
        {"shorter than the window since the first sample", steady(0, 1500, 0), 1e6},
        {"one sample", {{0, 5000}}, 0},
        {"no sample", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadSpeedMeter meter;
        // sampleAt takes the bytes first, the reverse of the order in Sample.
        for (const Sample& s : c.samples)
            meter.sampleAt(s.bytes, s.msecs);
        // Rates may be 10% off, as a window edge can fall between two samples; a stall or too few
        // samples must read exactly 0.
        if (c.expected == 0)
            EXPECT_EQ(meter.bytesPerSecond(), 0);
        else
            EXPECT_NEAR(meter.bytesPerSecond(), c.expected, c.expected * 0.1);
        meter.reset();
        EXPECT_EQ(meter.bytesPerSecond(), 0);
    }
}

}  // namespace
