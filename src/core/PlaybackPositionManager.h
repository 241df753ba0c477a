#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

// Where the user left each media URL, kept under "playbackPositions" as one JSON object of
// absolute URL text to seconds. Stateless: every call reads the store afresh. Main thread only.
class PlaybackPositionManager : public QObject {
    Q_OBJECT
public:
    static constexpr int maxEntries = 100;

    explicit PlaybackPositionManager(QObject* parent = nullptr);

    // The stored map; empty when missing or when it is not an object of numbers.
    QMap<QString, double> loadPositions() const;
    // Writes the whole map; a position that is not finite (no JSON form) writes nothing. A
    // stored entry that does not decode is kept aside first (see StoredDocument).
    void savePositions(const QMap<QString, double>& positions);
    // Records one position. Over 100 entries, the first keys in map order are dropped until 100
    // remain; the entry just written is never one of them.
    void savePosition(double seconds, const QUrl& url);

    // The key of `url` in the map: its full encoded text.
    static QString key(const QUrl& url);
};
