#pragma once

#include "downloads/DownloadItem.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>

// What a row of the downloads window shows for one item, without widgets: its status text,
// byte counts, speed and which actions its status allows. Texts are in the current interface
// language.
namespace DownloadRowPresenter {

struct Actions {
    bool start = false;         // a prepared download waiting for the user
    bool cancel = false;        // while it is pending or under way
    bool retry = false;         // after a failure or a cancel
    bool remove = false;        // whenever it is not under way
    bool showInFolder = false;  // once its file exists

    bool operator==(const Actions&) const = default;
};

QString statusText(DownloadItem::DownloadStatus status);
Actions actions(const DownloadItem& item);
// "No download folder is set." while there is none and the item would need one to go on
// (waiting to start, or failed or cancelled and waiting for a retry); empty otherwise.
QString folderNotice(const DownloadItem& item, bool hasDownloadFolder);
// For a completed download of a live playlist: that only the segments it listed when the
// download started were saved; empty otherwise.
QString liveNotice(const DownloadItem& item);
// "12.3 MB / 45.6 MB", or the downloaded size alone while the total is unknown (1000-based).
QString bytesText(qint64 downloaded, qint64 total);
// "1.2 MB/s"; empty for no speed.
QString speedText(double bytesPerSecond);
// The progress bar's value, 0...1000.
int progressPermille(const DownloadItem& item);

}  // namespace DownloadRowPresenter

// The speed of one download from its byte count, averaged over a fixed window of time that ends
// at the latest sample: the bytes that came in over the last five seconds, stalls included, so
// a burst after a stall reads as the little it is rather than as its own milliseconds-wide rate.
class DownloadSpeedMeter {
public:
    static constexpr qint64 kWindowMsecs = 5000;

    // Records the byte count now (or at `msecs` since the meter's start, for tests).
    void sample(qint64 bytes);
    void sampleAt(qint64 bytes, qint64 msecs);
    // Bytes per second over the window (over the time since the first sample while that is
    // shorter); 0 with fewer than two samples.
    double bytesPerSecond() const;
    void reset();

private:
    struct Sample {
        qint64 msecs;
        qint64 bytes;
    };
    QElapsedTimer m_clock;
    QList<Sample> m_samples;
};
