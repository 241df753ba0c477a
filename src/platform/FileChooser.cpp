/*
 * Shows a file dialog, or asks a scripted responder in its place, and hands the chosen URLs to a
 * callback. Both routes end in one shared pending answer, which lets a single delivery through,
 * records the folder and then calls the caller back. The folders remembered here are process-wide
 * and unlocked, and they decide where the next dialog opens. The awaitable form wraps the callback
 * form in a promise.
 */
#include "platform/FileChooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>

#include <QCoro/QCoroFuture>

#include <memory>

namespace {

// The function-local static is built on first use, so it does not depend on the order in which
// globals are initialised.
FileChooser::Responder& responder()
{
    static FileChooser::Responder instance;
    return instance;
}

QString& currentMediaFolder()
{
    static QString folder;
    return folder;
}

QString& lastUsedFolder()
{
    static QString folder;
    return folder;
}

// Only the first URL counts: opening /a/b.mp4 remembers /a, while choosing the folder /a/b
// remembers /a/b. An empty or non-local answer leaves the earlier folder in place.
void rememberFolder(FileChooser::Kind kind, const QList<QUrl>& urls)
{
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    const QFileInfo chosen(urls.first().toLocalFile());
    lastUsedFolder() = kind == FileChooser::Kind::ChooseFolder ? chosen.absoluteFilePath() : chosen.absolutePath();
}

// Calls the caller's callback at most once, whichever of answer or destruction comes first.
struct PendingAnswer {
    FileChooser::Kind kind = FileChooser::Kind::OpenFiles;
    FileChooser::Callback done;
    bool answered = false;
    void deliver(const QList<QUrl>& urls)
    {
        if (answered)
            return;
        // Set before the callback runs, so a second delivery made from inside it is ignored.
        answered = true;
        // Recorded first, so the callback already sees the new last folder.
        rememberFolder(kind, urls);
        if (done)
            done(urls);
    }
};

// Works on its own copy of the list. Only the chosen name's suffix is lowered, so the allowed ones
// must be lower case: with "png" allowed, shot.PNG stays as it is and shot.jpg becomes
// shot.jpg.png.
QList<QUrl> withSuffix(QList<QUrl> urls, const QStringList& suffixes)
{
    if (suffixes.isEmpty())
        return urls;
    for (QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (!suffixes.contains(QFileInfo(path).suffix().toLower()))
            url = QUrl::fromLocalFile(path + QLatin1Char('.') + suffixes.first());
    }
    return urls;
}

}  // namespace

FileChooser::Request FileChooser::Request::mediaFiles(const QString& message, const QString& acceptLabel)
{
    Request request;
    request.kind = Kind::OpenFiles;
    request.message = message;
    request.acceptLabel = acceptLabel;
    request.allowedSuffixes = mediaSuffixes();
    request.allowsMultiple = true;
    return request;
}

FileChooser::Request FileChooser::Request::subtitleFile(const QString& message, const QString& acceptLabel)
{
    Request request;
    request.kind = Kind::OpenFiles;
    request.message = message;
    request.acceptLabel = acceptLabel;
    request.allowedSuffixes = {QStringLiteral("srt"), QStringLiteral("vtt")};
    return request;
}

// The suffix list stays empty, so the dialog gets no name filter.
FileChooser::Request FileChooser::Request::folder(const QString& message, const QString& acceptLabel)
{
    Request request;
    request.kind = Kind::ChooseFolder;
    request.message = message;
    request.acceptLabel = acceptLabel;
    return request;
}

FileChooser::Request FileChooser::Request::savePng(const QString& proposedName)
{
    Request request;
    request.kind = Kind::SaveFile;
    request.allowedSuffixes = {QStringLiteral("png")};
    request.proposedName = proposedName;
    return request;
}

const QStringList& FileChooser::mediaSuffixes()
{
    // Movies and videos (MPEG-4 and QuickTime among them), then audio (MP3, WAVE, AIFF among them).
    static const QStringList suffixes = {
        QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"), QStringLiteral("qt"),
        QStringLiteral("avi"), QStringLiteral("mkv"), QStringLiteral("wmv"), QStringLiteral("flv"),
        QStringLiteral("webm"), QStringLiteral("mpeg"), QStringLiteral("mpg"), QStringLiteral("m2v"),
        QStringLiteral("3gp"), QStringLiteral("3g2"), QStringLiteral("ts"), QStringLiteral("mts"),
        QStringLiteral("m2ts"), QStringLiteral("ogv"),
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("wav"),
        QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("aifc"), QStringLiteral("flac"),
        QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"), QStringLiteral("wma"),
        QStringLiteral("caf"),
    };
    return suffixes;
}

QString FileChooser::nameFilter(const QStringList& suffixes)
{
    QStringList patterns;
    patterns.reserve(suffixes.size());
    for (const QString& suffix : suffixes)
        patterns << QStringLiteral("*.") + suffix;
    return patterns.join(QLatin1Char(' '));
}

QString FileChooser::startingFolder(const Request& request)
{
    if (!request.directory.isEmpty())
        return request.directory;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // The candidates are checked on each call, so a folder that was deleted or unmounted gives way
    // to the next one.
    for (const QString& candidate : {currentMediaFolder(), lastUsedFolder(), videos})
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return candidate;
    return QDir::homePath();
}

void FileChooser::setCurrentMediaFolder(const QString& folder)
{
    currentMediaFolder() = folder;
}

QString FileChooser::lastFolder()
{
    return lastUsedFolder();
}

void FileChooser::setTestResponder(Responder newResponder)
{
    responder() = std::move(newResponder);
}

void FileChooser::choose(QWidget* parent, const Request& request, Callback done)
{
    // Shared by the handlers below, so it outlives the dialog and its flag holds across all of
    // them.
    auto pending = std::make_shared<PendingAnswer>();
    pending->kind = request.kind;
    pending->done = std::move(done);

    // An empty function tests false and leads to the real dialog. The responder itself runs within
    // this call; only its answer is queued.
    if (const Responder& scripted = responder()) {
        QList<QUrl> answer = scripted(request);
        if (request.kind == Kind::SaveFile)
            answer = withSuffix(answer, request.allowedSuffixes);
        // Queued like a real panel's answer, so callers never see it re-entrantly.
        QMetaObject::invokeMethod(qApp, [pending, answer] { pending->deliver(answer); }, Qt::QueuedConnection);
        return;
    }

    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!request.message.isEmpty())
        dialog->setWindowTitle(request.message);
    if (!request.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    // Not the process's working folder: where the user's media is.
    dialog->setDirectory(startingFolder(request));
    if (const QString filter = nameFilter(request.allowedSuffixes); !filter.isEmpty())
        dialog->setNameFilter(filter);

    switch (request.kind) {
    case Kind::OpenFiles:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(request.allowsMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        break;
    case Kind::ChooseFolder:
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
        break;
    case Kind::SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::ReadOnly, false);  // keeps "Create New Folder"
        // The dialog adds this only to a name without a suffix; withSuffix() on the answer handles
        // a name with a different one.
        if (!request.allowedSuffixes.isEmpty())
            dialog->setDefaultSuffix(request.allowedSuffixes.first());
        if (!request.proposedName.isEmpty())
            dialog->selectFile(request.proposedName);
        break;
    }

    // A copy, because the caller's request may be gone by the time the dialog finishes.
    const Request asked = request;
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, pending, asked](int result) {
        // The result is checked because a cancelled dialog can still have a selection.
        QList<QUrl> urls = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>();
        if (asked.kind == Kind::SaveFile)
            urls = withSuffix(urls, asked.allowedSuffixes);
        // The dialog is deleted after closing, and its destroyed handler then delivers an empty
        // list; that one is queued and comes later, so it is ignored.
        pending->deliver(urls);
    });
    // A panel taken down with its parent answers as cancelled.
    QObject::connect(dialog, &QObject::destroyed, qApp, [pending] { pending->deliver({}); }, Qt::QueuedConnection);

    if (parent) {
        dialog->open();  // window-modal to the parent's window
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
}

// The request is taken by value so that the coroutine holds its own copy.
QCoro::Task<QList<QUrl>> FileChooser::chooseAsync(QWidget* parent, Request request)
{
    // std::function needs a copyable callable and QPromise can only be moved, hence the shared
    // pointer.
    auto promise = std::make_shared<QPromise<QList<QUrl>>>();
    QFuture<QList<QUrl>> future = promise->future();
    promise->start();
    choose(parent, request, [promise](const QList<QUrl>& urls) {
        promise->addResult(urls);
        // Finishing the promise completes the future, which lets the waiting coroutine resume with
        // the list.
        promise->finish();
    });
    co_return co_await future;
}
