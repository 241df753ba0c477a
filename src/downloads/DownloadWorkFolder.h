#pragma once

#include <QString>

#include <memory>
#include <optional>

// The private folders that hold a download's pieces while it runs. They live in one hidden
// folder inside the chosen download folder, so the space they need is on the disk the finished
// file goes to and moving that file into place never copies it.
//
// - The hidden folder and each download's folder are made with mode 0700 and checked through
//   descriptors opened without following links: a link, another user's folder or anything that
//   is not a folder is refused.
// - A download's folder holds a lock for as long as its Lease lives. A folder whose lock no
//   process holds was left by a run that ended without cleaning up (killed, crashed) and is
//   removed by `removeStale` (once it has been left alone for a few seconds: a download that is
//   being made has its folder a moment before its lock).
// Thread-safe: file system only.
namespace DownloadWorkFolder {

// The hidden folder's name inside a download folder.
QString hiddenFolderName();
// "<downloadFolder>/<hidden folder>".
QString rootPath(const QString& downloadFolder);

class Lease {
public:
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    const QString& path() const { return m_path; }
    // Removes the folder with everything in it, and the hidden folder when nothing else is in it.
    void remove();

private:
    friend std::shared_ptr<Lease> create(const QString&, const QString&, QString*);
    Lease(QString path, QString root, int lockFd);
    QString m_path;
    QString m_root;
    int m_lockFd = -1;
};

// A new folder `name` (one path component) for one download inside `downloadFolder`'s hidden
// folder; null with the reason in `error` when it cannot be made.
std::shared_ptr<Lease> create(const QString& downloadFolder, const QString& name, QString* error);

// Removes the folders that no running download holds (only the effective user's own entries), and the hidden partial files of merges
// (DownloadFileName::temporaryPath) that no running merge holds; returns how many were removed.
int removeStale(const QString& downloadFolder);

// Bytes free for us in the file system of `folder`; none when it cannot be told.
std::optional<qint64> freeBytes(const QString& folder);

}  // namespace DownloadWorkFolder
