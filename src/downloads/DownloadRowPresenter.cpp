/*
 * Turns a download item's state and byte counts into the strings, flags and bar value of its row,
 * and works out a speed from a short history of counts. The row functions keep no state, so they
 * can be called in any order. Byte counts and speeds share one formatter and therefore read alike.
 * The speed meter does hold state: its samples must arrive in time order, and each new one trims
 * the history that the speed is then computed from.
 */
#include "downloads/DownloadRowPresenter.h"

#include "core/LocalizationManager.h"
#include "downloads/DownloadManagerViewModel.h"

namespace DownloadRowPresenter {

namespace {

// Units step by 1000, so 1234567 bytes gives "1.2 MB"; gigabytes get a second decimal.
QString size(qint64 bytes)
{
    const double value = double(bytes);
    if (value < 1000.0)
        return QString::number(bytes) + QStringLiteral(" B");
    if (value < 1000.0 * 1000.0)
        return QString::number(value / 1000.0, 'f', 1) + QStringLiteral(" KB");
    if (value < 1000.0 * 1000.0 * 1000.0)
        return QString::number(value / 1e6, 'f', 1) + QStringLiteral(" MB");
    return QString::number(value / 1e9, 'f', 2) + QStringLiteral(" GB");
}

}  // namespace

QString statusText(DownloadItem::DownloadStatus status)
{
    using S = DownloadItem::DownloadStatus;
    switch (status) {
    case S::pending: return tr3(QStringLiteral("Waiting"), QStringLiteral("대기 중"), QStringLiteral("待機中"));
    case S::parsing: return tr3(QStringLiteral("Reading playlist..."), QStringLiteral("재생목록 분석 중..."), QStringLiteral("プレイリスト解析中..."));
    case S::downloading: return tr3(QStringLiteral("Downloading"), QStringLiteral("다운로드 중"), QStringLiteral("ダウンロード中"));
    case S::merging: return tr3(QStringLiteral("Merging..."), QStringLiteral("병합 중..."), QStringLiteral("結合中..."));
    case S::completed: return tr3(QStringLiteral("Completed"), QStringLiteral("완료"), QStringLiteral("完了"));
    case S::failed: return tr3(QStringLiteral("Failed"), QStringLiteral("실패"), QStringLiteral("失敗"));
    case S::cancelled: return tr3(QStringLiteral("Cancelled"), QStringLiteral("취소됨"), QStringLiteral("キャンセル済み"));
    }
    return {};
}

Actions actions(const DownloadItem& item)
{
    using S = DownloadItem::DownloadStatus;
    Actions a;
    // A pending item without chunks has nothing to fetch yet, so start is not offered.
    a.start = item.status == S::pending && !item.chunks.isEmpty();
    a.cancel = item.status == S::pending || item.isActive();
    a.retry = item.status == S::failed || item.status == S::cancelled;
    a.remove = !item.isActive();
    a.showInFolder = item.status == S::completed && item.saveURL.has_value();
    return a;
}

QString folderNotice(const DownloadItem& item, bool hasDownloadFolder)
{
    using S = DownloadItem::DownloadStatus;
    if (hasDownloadFolder || !(item.status == S::pending || item.status == S::failed || item.status == S::cancelled))
        return {};
    return DownloadManagerViewModel::noDownloadFolderText();
}

QString liveNotice(const DownloadItem& item)
{
    if (item.status != DownloadItem::DownloadStatus::completed || !item.liveSeconds)
        return {};
    // Rounded to whole seconds: 12.6 is shown as 13.
    const QString seconds = QString::number(qRound64(*item.liveSeconds));
    return tr3(QStringLiteral("Live stream: saved the %1 s the playlist listed.").arg(seconds),
               QStringLiteral("라이브 스트림: 재생목록에 있던 %1초 분량만 저장했습니다.").arg(seconds),
               QStringLiteral("ライブ配信: プレイリストにあった%1秒分だけを保存しました。").arg(seconds));
}

QString bytesText(qint64 downloaded, qint64 total)
{
    // A total of zero or less counts as unknown; DownloadTexts passes 0 to get a single size.
    if (total <= 0)
        return size(downloaded);
    return size(downloaded) + QStringLiteral(" / ") + size(total);
}

QString speedText(double bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return {};
    return size(qint64(bytesPerSecond)) + QStringLiteral("/s");
}

int progressPermille(const DownloadItem& item)
{
    // Clamping comes before the cast, which truncates: 0.9996 gives 999.
    return int(std::clamp(item.progress(), 0.0, 1.0) * 1000.0);
}

}  // namespace DownloadRowPresenter

void DownloadSpeedMeter::sample(qint64 bytes)
{
    // The clock starts with the first sample, which therefore lies at about 0 ms.
    if (!m_clock.isValid())
        m_clock.start();
    sampleAt(bytes, m_clock.elapsed());
}

void DownloadSpeedMeter::sampleAt(qint64 bytes, qint64 msecs)
{
    // With samples at 0, 2000, 6000 and 8000 ms the window starts at 3000, so only the one at 0 is
    // dropped. Two samples are kept even after a long gap, since a speed needs both.
    m_samples.append({msecs, bytes});
    // Keep the last sample at or before the window's start: the count at that time lies
    // between it and the next one.
    while (m_samples.size() > 2 && m_samples[1].msecs <= msecs - kWindowMsecs)
        m_samples.removeFirst();
}

double DownloadSpeedMeter::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    const Sample& first = m_samples.first();
    const Sample& last = m_samples.last();
    const qint64 start = last.msecs - kWindowMsecs;
    double startBytes = double(first.bytes);
    qint64 span = last.msecs - first.msecs;
    if (first.msecs < start) {
        // The count at the window's start, taken as growing evenly from the sample before it to
        // the one after it (over a stall there is no growth to spread).
        const Sample& next = m_samples[1];
        // The trimming in sampleAt leaves `next` later than the window's start, so the divisor is
        // positive. With 1000 bytes at 2000 ms, 5000 at 6000 and 8000 at 8000, the count at 3000
        // ms is taken as 2000, and the speed is 6000 bytes over 5 s, or 1200 per second.
        startBytes += double(next.bytes - first.bytes) * double(start - first.msecs) / double(next.msecs - first.msecs);
        span = kWindowMsecs;
    }
    // Samples at the same instant would divide by zero, and a count that fell would give a
    // negative speed.
    if (span <= 0 || double(last.bytes) <= startBytes)
        return 0;
    return (double(last.bytes) - startBytes) * 1000.0 / double(span);
}

void DownloadSpeedMeter::reset()
{
    // The clock runs on; only differences between sample times matter.
    m_samples.clear();
}
