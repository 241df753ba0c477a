/*
 * Saves the current frame as a PNG and changes the bookmarks, the A-B points and the sleep
 * countdown held by the model. The screenshot is a coroutine that suspends twice, for the frame
 * and for the file dialog, so it takes the URL, context and time by value. applyABRepeat acts on
 * the points that setABRepeatPoint stores. The sleep timer reads and writes the remaining time
 * through callbacks and ends in finishSleepTimer.
 */
#include "playback/PlayerExtras.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/PlaybackBookmark.h"
#include "core/PlaybackTimeFormat.h"
#include "platform/FileChooser.h"
#include "platform/FrameGrabber.h"
#include "platform/MediaPlayer.h"
#include "platform/PlayerItem.h"
#include "playback/LibraryListing.h"
#include "playback/PlayerViewModel.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <cstdio>

PlayerExtras::PlayerExtras(PlayerViewModel& model) : m_model(model) {}

void PlayerExtras::takeScreenshot()
{
    if (!m_model.m_currentItem)
        return;
    // The frame is the one at this moment, whatever is opened while it is decoded.
    runScreenshot(m_model.m_currentItem->asset().url, m_model.m_currentWebPlaybackContext, m_model.m_player->currentTime());
}

QCoro::Task<> PlayerExtras::runScreenshot(QUrl url, std::optional<WebPlaybackContext> context, double seconds)
{
    // The model owns this object, so both may be gone when the coroutine resumes. After a co_await
    // the model is reached through this pointer, not through m_model.
    QPointer<PlayerViewModel> self(&m_model);
    FrameGrabber::WebContext webContext;
    // A local file is grabbed with an empty web context. For other URLs a missing user agent or
    // page URL becomes an empty string.
    if (context && !url.isLocalFile()) {
        webContext.userAgent = context->userAgent.value_or(QString());
        webContext.referer = context->pageURL.value_or(QString());
        webContext.cookies = context->cookiesFor(url);
    }
    const FrameGrabber grabber(url, webContext);
    const FrameGrabber::Result result = co_await grabber.grabAsync(seconds);
    if (!result.ok()) {
        std::fprintf(stdout, "Screenshot failed: %s\n", qUtf8Printable(result.error->description));
        std::fflush(stdout);
        co_return;
    }
    // One check is enough: after the dialog only local values are used, namely the frame and the
    // chosen path.
    if (!self)
        co_return;
    // The name is read now, after the frame: it follows the item and time of this moment.
    const QString proposedName =
        self->m_currentFileName + QLatin1Char('_') + formatPlaybackTime(self->m_currentTime) + QStringLiteral(".png");
    const QList<QUrl> chosen =
        co_await FileChooser::chooseAsync(QApplication::activeWindow(), FileChooser::Request::savePng(proposedName));
    if (chosen.isEmpty())
        co_return;

    // The PNG is encoded in memory first, because Truncate empties an existing file. When encoding
    // fails, the chosen file has not been touched.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(result.image) || png.isEmpty())
        co_return;
    QFile file(chosen.first().toLocalFile());
    // A short write counts as a failure, and flush brings out errors that buffering would
    // otherwise hide until the file closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size() || !file.flush()) {
        std::fprintf(stdout, "Screenshot failed: %s\n", qUtf8Printable(file.errorString()));
        std::fflush(stdout);
    }
}

void PlayerExtras::addBookmarkAtCurrentPosition()
{
    const double time = m_model.m_currentTime;
    PlaybackBookmark bookmark;
    bookmark.id = QUuid::createUuid();
    bookmark.time = time;
    // The number is the list size before the append plus one: with two bookmarks the new one is
    // labelled with 3, wherever its time places it after sorting.
    bookmark.label = LocalizedText::bookmarkLabel(m_model.m_bookmarks.size() + 1);
    QList<PlaybackBookmark> list = m_model.m_bookmarks;
    list.append(bookmark);
    m_model.setBookmarks(list);
    LibraryListing::sortBookmarks(list);
    m_model.setBookmarks(list);
}

// Successive calls go through three steps: set A, set B, clear both. Points set in reverse are
// swapped, so A is not after B: A at 50 and then B at 20 become A 20 and B 50.
void PlayerExtras::setABRepeatPoint()
{
    if (!m_model.m_abRepeatA) {
        m_model.setAbRepeatA(m_model.m_currentTime);
        return;
    }
    if (!m_model.m_abRepeatB) {
        m_model.setAbRepeatB(m_model.m_currentTime);
        if (m_model.m_abRepeatA && m_model.m_abRepeatB && *m_model.m_abRepeatA > *m_model.m_abRepeatB) {
            // Copied first, because setting A to B's time overwrites the value B needs.
            const double a = *m_model.m_abRepeatA;
            m_model.setAbRepeatA(m_model.m_abRepeatB);
            m_model.setAbRepeatB(a);
        }
        return;
    }
    m_model.clearABRepeat();
}

void PlayerExtras::applyABRepeat()
{
    if (m_model.m_abRepeatA && m_model.m_abRepeatB && m_model.m_currentTime >= *m_model.m_abRepeatB)
        m_model.seek(*m_model.m_abRepeatA);
}

void PlayerExtras::startSleepTimer(int minutes)
{
    // Ends a running countdown first, so a restart begins with the full new time; 30 minutes
    // become 1800 seconds. The remaining time is set before the timer starts, because the timer
    // reads it through its first callback.
    cancelSleepTimer();
    m_model.setSleepTimerRemaining(double(minutes) * 60.0);
    m_model.setIsSleepTimerActive(true);
    m_sleepTimer.start([this] { return m_model.m_sleepTimerRemaining; },
                       [this](double remaining) { m_model.setSleepTimerRemaining(remaining); },
                       [this] { finishSleepTimer(); });
}

void PlayerExtras::finishSleepTimer()
{
    // At zero playback pauses, also when it is already paused or nothing is open.
    m_model.m_player->pause();
    m_model.setIsPlaying(false);
    m_model.setSleepTimerRemaining(std::nullopt);
    m_model.setIsSleepTimerActive(false);
}

// Ends the countdown but leaves playback as it is, unlike finishSleepTimer. An empty remaining
// time means that no countdown is set.
void PlayerExtras::cancelSleepTimer()
{
    m_sleepTimer.cancel();
    m_model.setSleepTimerRemaining(std::nullopt);
    m_model.setIsSleepTimerActive(false);
}

void PlayerExtras::setSleepTimerStepInterval(std::chrono::milliseconds interval)
{
    m_sleepTimer.setStepInterval(interval);
}
