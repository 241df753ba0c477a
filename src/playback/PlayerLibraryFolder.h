#pragma once

#include <QUrl>

#include <qcoro/qcorotask.h>

class PlayerViewModel;
class QMimeData;

// The player model's library folder (the root the user chose, remembered across launches, and
// the folder listed now), its open panel and the files dropped on the player. Owned by the
// model, which forwards its operations here; the listing stays the model's properties. Main
// thread only; the panels' coroutines hold the model through a QPointer.
class PlayerLibraryFolder {
public:
    explicit PlayerLibraryFolder(PlayerViewModel& model);

    void showFolderPicker();
    void selectLibraryFolder(const QUrl& folder);
    void loadDirectory(const QUrl& folder);
    void navigateToParentFolder();
    bool canNavigateToParentFolder() const;
    void clearLibraryFolder();
    // Lists the remembered library folder again, when its bookmark still resolves.
    void restoreLibraryFolder();
    void showOpenPanel();
    bool handleDrop(const QMimeData* data);

private:
    QCoro::Task<> runFolderPicker();
    QCoro::Task<> runOpenPanel();
    void queueDroppedFile(const QUrl& url);

    PlayerViewModel& m_model;
};
