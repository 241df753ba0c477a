/*
 * Keeps what a player reports about one item and announces it by signals. Each change is stored
 * before its signal goes out, so a slot reading the item sees the new state. Setters given the
 * value already held stay silent, while the report methods and the error log emit on every call.
 */
#include "platform/PlayerItem.h"

PlayerItemNotificationCenter& PlayerItemNotificationCenter::shared()
{
    static PlayerItemNotificationCenter center;
    return center;
}

std::shared_ptr<PlayerItem> PlayerItem::create(const MediaAsset& asset)
{
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<PlayerItem>(new PlayerItem(asset));
}

PlayerItem::PlayerItem(const MediaAsset& asset)
    : m_asset(asset)
{
}

PlayerItem::~PlayerItem() = default;

void PlayerItem::fail(const MediaError& error)
{
    // The first outcome wins: a failure after ready, or a second one, changes neither status nor
    // error.
    if (m_status != Status::unknown)
        return;
    m_status = Status::failed;
    m_error = error;
    emit statusChanged(m_status);
}

void PlayerItem::becomeReady()
{
    if (m_status != Status::unknown)
        return;
    m_status = Status::readyToPlay;
    emit statusChanged(m_status);
}

void PlayerItem::setDuration(std::optional<double> duration)
{
    // Two empty optionals compare equal, so a duration that stays unknown emits nothing.
    if (duration == m_duration)
        return;
    m_duration = duration;
    emit durationChanged();
}

void PlayerItem::setPresentationSize(QSize size)
{
    if (size == m_presentationSize)
        return;
    m_presentationSize = size;
    emit presentationSizeChanged(size);
}

void PlayerItem::setAudioTracks(const QList<AudioTrack>& tracks)
{
    if (tracks == m_audioTracks)
        return;
    m_audioTracks = tracks;
    emit audioTracksChanged();
}

void PlayerItem::appendErrorLog(const PlayerErrorLogEvent& event)
{
    m_errorLog.append(event);
    emit newErrorLogEntry();
    emit PlayerItemNotificationCenter::shared().newErrorLogEntry(this);
}

void PlayerItem::setStalled(bool stalled)
{
    if (stalled == m_stalled)
        return;
    m_stalled = stalled;
    // The end of a stall is announced by the item alone, not through the notification center.
    if (stalled) {
        emit playbackStalled();
        emit PlayerItemNotificationCenter::shared().playbackStalled(this);
    } else {
        emit playbackStallEnded();
    }
}

void PlayerItem::reportPlayedToEnd()
{
    emit didPlayToEnd();
    emit PlayerItemNotificationCenter::shared().didPlayToEnd(this);
}

void PlayerItem::reportFailedToPlayToEnd(const MediaError& error)
{
    emit failedToPlayToEnd(error);
    emit PlayerItemNotificationCenter::shared().failedToPlayToEnd(this, error);
}
