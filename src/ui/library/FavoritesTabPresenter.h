#pragma once

#include "core/MediaItem.h"
#include "ui/library/MenuEntry.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

class LibrarySidebarModel;

// The rules of the Favorites tab: the favourites in stored order, opening a favourite when the
// selection becomes exactly that one row (and held at most one row before), Play All, the
// row menu and the selection actions.
class FavoritesTabPresenter : public QObject {
    Q_OBJECT
public:
    explicit FavoritesTabPresenter(LibrarySidebarModel* sidebar);

    QList<MediaItem> items() const;

    // The selection handler: opens the one newly selected favourite, through its bookmark when
    // that resolves, also when it is the open media; the queue is not touched.
    void openSelectedFavorite(const QSet<QUuid>& previous, const QSet<QUuid>& current,
                              const QList<MediaItem>& items);
    // The favourites become the play queue and the first plays.
    void playAllFavorites();
    void clearFavoriteSelection();

    // The menu of one favourite's row ("Remove from Favorites" first).
    QList<MenuEntry> contextMenu(const MediaItem& item) const;
    // The selection actions over the current selection; each clears it afterwards.
    QList<MenuEntry> selectionActions();

private:
    LibrarySidebarModel* m_sidebar;
};
