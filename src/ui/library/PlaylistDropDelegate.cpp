/*
 * Screens a drop by its URLs before the player model gets it. performDrop() screens again itself,
 * so it needs no earlier validateDrop() call.
 */
#include "ui/library/PlaylistDropDelegate.h"

#include "playback/PlayerViewModel.h"

#include <QMimeData>

#include <algorithm>

bool PlaylistDropDelegate::validateDrop(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    // One local file is enough; a mixed drag is passed on whole.
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool PlaylistDropDelegate::performDrop(const QMimeData* data) const
{
    if (!validateDrop(data))
        return false;
    return m_vm->handleDrop(data);
}
