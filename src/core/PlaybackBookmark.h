#pragma once

#include <QString>
#include <QUuid>

// A labelled position in the media now playing.
struct PlaybackBookmark {
    QUuid id;
    double time = 0;  // seconds
    QString label;

    bool operator==(const PlaybackBookmark& other) const = default;
};
