/*
 * Remembers a playback position in seconds for each URL, in one JSON object kept in the
 * preferences. Saving reads the whole map, changes one entry, trims the map and writes it back; no
 * copy is held in memory between calls.
 */
#include "PlaybackPositionManager.h"

#include "core/StoredDocument.h"
#include "platform/Preferences.h"

#include <cmath>

namespace {

const QString storageKey = QStringLiteral("playbackPositions");

// All or nothing: a single value that is not a number discards the whole map. savePositions uses
// the same function as its check on stored bytes.
std::optional<QMap<QString, double>> decode(const QByteArray& bytes)
{
    const auto object = StoredDocument::parseObject(bytes);
    if (!object)
        return std::nullopt;
    QMap<QString, double> positions;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isDouble())
            return std::nullopt;
        positions.insert(it.key(), it.value().toDouble());
    }
    return positions;
}

}  // namespace

PlaybackPositionManager::PlaybackPositionManager(QObject* parent) : QObject(parent) {}

QString PlaybackPositionManager::key(const QUrl& url) { return QString::fromUtf8(url.toEncoded()); }

QMap<QString, double> PlaybackPositionManager::loadPositions() const
{
    const auto data = Preferences::shared().dataValue(storageKey);
    if (!data)
        return {};
    return decode(*data).value_or(QMap<QString, double>{});
}

void PlaybackPositionManager::savePositions(const QMap<QString, double>& positions)
{
    QJsonObject object;
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        // JSON cannot hold NaN or infinity. One such value abandons the whole save, leaving the
        // stored map as it was.
        if (!std::isfinite(it.value()))
            return;
        object.insert(it.key(), it.value());
    }
    StoredDocument::write(Preferences::shared(), storageKey, StoredDocument::encode(object),
                          [](const QByteArray& bytes) { return decode(bytes).has_value(); });
}

// Entries leave by the order of their URL text, not by age.
void PlaybackPositionManager::savePosition(double seconds, const QUrl& url)
{
    QMap<QString, double> positions = loadPositions();
    const QString newest = key(url);
    positions.insert(newest, seconds);
    // Trim in key order, stepping over the entry just written so a resume point is never lost
    // the moment it is saved.
    for (auto it = positions.begin(); positions.size() > maxEntries && it != positions.end();) {
        if (it.key() == newest)
            ++it;
        else
            it = positions.erase(it);
    }
    savePositions(positions);
}
