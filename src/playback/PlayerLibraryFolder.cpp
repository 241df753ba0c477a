/*
 * Lets the user choose a media folder or files, lists the folder, remembers it through a stored
 * bookmark and queues dropped files. Choosing and restoring a folder take a similar path: start
 * access, set the root and the listed folder to the same URL, then fill the lists with
 * loadDirectory. Going to the parent changes the listed folder but not the root.
 * m_directorySecurityScopedURL records the folder whose access was started, and the matching stop
 * relies on it.
 */
#include "playback/PlayerLibraryFolder.h"

#include "core/LocalizationManager.h"
#include "core/LocalizedText.h"
#include "core/MediaItem.h"
#include "core/Playlist.h"
#include "platform/FileBookmark.h"
#include "platform/FileChooser.h"
#include "platform/Preferences.h"
#include "playback/LibraryFolderBrowser.h"
#include "playback/PlayerViewModel.h"

#include <QMimeData>
#include <QPointer>

namespace {

// Saving, restoring and clearing share this key; under another name, folders already stored would
// no longer be found.
const QString kSelectedDirectoryBookmark = QStringLiteral("selectedDirectoryBookmark");

}  // namespace

PlayerLibraryFolder::PlayerLibraryFolder(PlayerViewModel& model) : m_model(model) {}

void PlayerLibraryFolder::showFolderPicker()
{
    runFolderPicker();
}

QCoro::Task<> PlayerLibraryFolder::runFolderPicker()
{
    // The model can be destroyed while the dialog is open, and this object goes with it, so the
    // code after the co_await uses only this pointer.
    QPointer<PlayerViewModel> self(&m_model);
    const auto request = FileChooser::Request::folder(
        tr3(QStringLiteral("Select a folder containing media files"),
            QStringLiteral("재생할 파일이 있는 폴더를 선택하세요"),
            QStringLiteral("再生するファイルがあるフォルダを選択してください")),
        tr3(QStringLiteral("Select"), QStringLiteral("선택"), QStringLiteral("選択")));
    const QList<QUrl> chosen = co_await FileChooser::chooseAsync(nullptr, request);
    if (!self || chosen.isEmpty())
        co_return;
    self->selectLibraryFolder(chosen.first());
}

void PlayerLibraryFolder::selectLibraryFolder(const QUrl& folder)
{
    // The old access is released before the new one starts: the field holds a single URL, and
    // overwriting it first would lose the one to stop.
    if (m_model.m_directorySecurityScopedURL) {
        FileBookmark::stopAccessing(*m_model.m_directorySecurityScopedURL);
        m_model.setDirectorySecurityScopedURL(std::nullopt);
    }
    // The field is set only when access was started, so a later stop always has a matching start.
    // The folder is listed either way.
    if (FileBookmark::startAccessing(folder))
        m_model.setDirectorySecurityScopedURL(folder);
    m_model.setRootDirectoryURL(folder);
    m_model.setSelectedDirectoryURL(folder);
    loadDirectory(folder);
    // Without a bookmark the folder is shown for this run only; the earlier one stays stored.
    if (const auto bookmark = FileBookmark::create(folder))
        Preferences::shared().setData(kSelectedDirectoryBookmark, *bookmark);
}

// Replaces both lists but does not set the selected folder; callers here set it just before, so
// that it matches the listing.
void PlayerLibraryFolder::loadDirectory(const QUrl& folder)
{
    const LibraryFolderBrowser::Listing listing = LibraryFolderBrowser::list(folder);
    m_model.setDirectoryFiles(listing.files);
    m_model.setDirectorySubfolders(listing.subfolders);
}

void PlayerLibraryFolder::navigateToParentFolder()
{
    if (!m_model.m_selectedDirectoryURL || !m_model.m_rootDirectoryURL)
        return;
    const auto parent = LibraryFolderBrowser::parentWithin(*m_model.m_selectedDirectoryURL, *m_model.m_rootDirectoryURL);
    // With no parent to go to, the folder and its listing stay as they are.
    if (!parent)
        return;
    m_model.setSelectedDirectoryURL(*parent);
    loadDirectory(*parent);
}

bool PlayerLibraryFolder::canNavigateToParentFolder() const
{
    return m_model.m_selectedDirectoryURL && m_model.m_rootDirectoryURL
        && LibraryFolderBrowser::isBelow(*m_model.m_selectedDirectoryURL, *m_model.m_rootDirectoryURL);
}

void PlayerLibraryFolder::clearLibraryFolder()
{
    if (m_model.m_directorySecurityScopedURL) {
        FileBookmark::stopAccessing(*m_model.m_directorySecurityScopedURL);
        m_model.setDirectorySecurityScopedURL(std::nullopt);
    }
    m_model.setSelectedDirectoryURL(std::nullopt);
    m_model.setRootDirectoryURL(std::nullopt);
    m_model.setDirectoryFiles({});
    m_model.setDirectorySubfolders({});
    // Without this, restoreLibraryFolder would bring the cleared folder back.
    Preferences::shared().remove(kSelectedDirectoryBookmark);
}

// Expects no folder access to be open, since it records the new URL without stopping an earlier
// one.
void PlayerLibraryFolder::restoreLibraryFolder()
{
    const auto data = Preferences::shared().dataValue(kSelectedDirectoryBookmark);
    if (!data)
        return;
    // A stale bookmark still names the folder; it is not written again.
    const auto resolved = FileBookmark::resolve(*data);
    // A bookmark that does not resolve stays stored, so a later restore can try it again.
    if (!resolved)
        return;
    const QUrl url = resolved->url;
    if (FileBookmark::startAccessing(url))
        m_model.setDirectorySecurityScopedURL(url);
    m_model.setRootDirectoryURL(url);
    m_model.setSelectedDirectoryURL(url);
    loadDirectory(url);
}

void PlayerLibraryFolder::showOpenPanel()
{
    runOpenPanel();
}

QCoro::Task<> PlayerLibraryFolder::runOpenPanel()
{
    QPointer<PlayerViewModel> self(&m_model);
    const auto request = FileChooser::Request::mediaFiles(
        tr3(QStringLiteral("Open File…"), QStringLiteral("파일 열기…"), QStringLiteral("ファイルを開く…")),
        tr3(QStringLiteral("Open"), QStringLiteral("열기"), QStringLiteral("開く")));
    const QList<QUrl> chosen = co_await FileChooser::chooseAsync(nullptr, request);
    if (!self || chosen.isEmpty())
        co_return;
    self->handleImportedFiles(chosen);
}

// Returns true when at least one local file was taken. Other URLs are skipped: two files and a web
// link queue two items.
bool PlayerLibraryFolder::handleDrop(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    QList<QUrl> files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.append(url);
    if (files.isEmpty())
        return false;
    // Each file is its own later step: the first one to run on an idle player opens, the
    // others find it playing and only queue.
    QPointer<PlayerViewModel> self(&m_model);
    for (const QUrl& url : std::as_const(files)) {
        QMetaObject::invokeMethod(
            &m_model,
            [this, self, url] {
                if (self)
                    queueDroppedFile(url);
            },
            Qt::QueuedConnection);
    }
    return true;
}

void PlayerLibraryFolder::queueDroppedFile(const QUrl& url)
{
    // Edits a copy, so the model receives the new item and the index together in one setPlaylist
    // call.
    Playlist queue = m_model.m_playlist;
    queue.items.append(MediaItem::fromFileURL(url));
    if (!queue.currentIndex)
        queue.currentIndex = 0;
    // A paused player also opens the file. With three items queued and playback paused, the new
    // one becomes index 3 and opens; during playback it is only appended and a set index stays.
    const bool opens = !m_model.m_isPlaying || !m_model.m_hasCurrentItem;
    if (opens)
        queue.currentIndex = int(queue.items.size()) - 1;
    // Stored before openMedia, so the current index already points at the file when it opens.
    m_model.setPlaylist(queue);
    if (opens)
        m_model.openMedia(url);
    // The playlist is shown from two items on; a single file does not change its visibility.
    if (m_model.m_playlist.items.size() >= 2)
        m_model.setIsPlaylistVisible(true);
}
