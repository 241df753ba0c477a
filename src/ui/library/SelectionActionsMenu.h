#pragma once

#include "core/MediaItem.h"
#include "ui/library/MenuEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

class LibrarySidebarModel;

// The menu a library list offers while rows of it are selected: every entry acts on all
// selected items at once, then runs `onDone` (which clears that list's selection).
class SelectionActionsMenu {
public:
    // "Add Selected (N)" in the current language, N being the number of selected ids, also of
    // ids that no longer name a listed item.
    static QString title(qsizetype selectionCount);
    // The items of `items` whose id is selected, in the order of `items`.
    static QList<MediaItem> selectedItems(const QSet<QUuid>& selection, const QList<MediaItem>& items);
    // "Now Playing", a divider, "Add to Favorites", one entry per user playlist (stored order,
    // titled with its name), a divider, "New Playlist" (a new playlist of that name in the
    // current language, holding the selected items).
    static QList<MenuEntry> entries(LibrarySidebarModel* sidebar, const QSet<QUuid>& selection,
                                    const QList<MediaItem>& items, std::function<void()> onDone);
};
