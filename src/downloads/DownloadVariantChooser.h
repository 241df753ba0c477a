#pragma once

#include "downloads/DownloadItem.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

// Picks the variant of a master playlist that a download fetches. The downloads window asks
// the user; with no chooser installed the manager takes the highest bandwidth (the first
// variant). No value means the user declined: the download is cancelled.
class DownloadVariantChooser {
public:
    virtual ~DownloadVariantChooser() = default;
    // `variants` are ordered by bandwidth, highest first, and never empty.
    virtual QCoro::Task<std::optional<StreamVariant>> chooseVariant(const DownloadItem& item,
                                                                    const QList<StreamVariant>& variants) = 0;
    // The same with the master playlist's renditions, for a chooser that names the sound a
    // variant takes from one; by default the renditions are not shown.
    virtual QCoro::Task<std::optional<StreamVariant>> chooseVariant(const DownloadItem& item,
                                                                    const QList<StreamVariant>& variants,
                                                                    const QList<MediaRendition>& renditions)
    {
        static_cast<void>(renditions);
        return chooseVariant(item, variants);
    }
};
