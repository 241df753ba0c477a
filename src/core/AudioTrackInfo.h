#pragma once

#include <QString>
#include <QUuid>

// One audio track of the current media, as offered for selection.
struct AudioTrackInfo {
    QUuid id;           // new each time the track list is built
    int index = 0;      // position among the media's audible options; selects the track
    QString name;       // the track's own name as the media reports it
    QString languageCode;  // empty when the track declares none
    QString displayName;   // the label offered to the user

    bool operator==(const AudioTrackInfo& other) const = default;
};
