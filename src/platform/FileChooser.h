#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

// The file panels of the player: open media files, import a subtitle file, choose a folder, and
// save a file under a proposed name. A thin seam over QFileDialog so that models can ask for a
// file and tests can answer for the user.
//
// Contract:
// - Main thread only. `choose` returns at once; the panel stays open while the event loop runs.
// - The answer is a list of URLs, empty when the user cancelled (or the panel went away with its
//   parent). It is delivered exactly once, on the main thread, always after `choose` returned.
// - With a parent the panel is window-modal to the parent's window; without one it is a window
//   of its own (application-modal). The panel deletes itself once it has answered.
// - The texts (message, button) come from the caller, already in the interface language.
// - Tests install a responder: it receives every request instead of a panel being shown, and
//   its return value is the answer (delivered as above). The responder is process-wide.
// - Every non-empty answer, from a panel or a responder, becomes the last folder used.
class FileChooser {
public:
    enum class Kind {
        OpenFiles,     // existing files: one, or several with `allowsMultiple`
        ChooseFolder,  // one existing folder
        SaveFile,      // a new or existing file; folders can be created in the panel
    };

    struct Request {
        Kind kind = Kind::OpenFiles;
        QString message;              // shown as the panel's title; empty: the dialog's own
        QString acceptLabel;          // the confirming button; empty: the dialog's own
        QStringList allowedSuffixes;  // lower case, no dot; empty: any file
        bool allowsMultiple = false;  // OpenFiles only
        QString proposedName;         // SaveFile only: the name field's initial text
        QString directory;            // the folder first shown; empty: the dialog's default

        bool operator==(const Request&) const = default;

        // Several media files of the playable kinds (movies, videos, audio).
        static Request mediaFiles(const QString& message, const QString& acceptLabel);
        // One subtitle file (SubRip or WebVTT).
        static Request subtitleFile(const QString& message = {}, const QString& acceptLabel = {});
        // One folder.
        static Request folder(const QString& message, const QString& acceptLabel);
        // A PNG picture under `proposedName`.
        static Request savePng(const QString& proposedName);
    };

    using Callback = std::function<void(const QList<QUrl>& chosen)>;
    using Responder = std::function<QList<QUrl>(const Request& request)>;

    // Shows the panel for `request` and calls `done` with the answer. For SaveFile with allowed
    // suffixes, a chosen name without one of them gets the first appended.
    static void choose(QWidget* parent, const Request& request, Callback done);

    // The same, awaitable. `parent` may be null; if it is deleted meanwhile the answer is empty.
    static QCoro::Task<QList<QUrl>> chooseAsync(QWidget* parent, Request request);

    // Replaces every panel with `responder` (tests); an empty function restores the panels.
    static void setTestResponder(Responder responder);

    // The folder a panel opens in: the request's own folder when it names one, else the folder
    // of the current media, else the folder of the last answer, else the user's Videos folder
    // (XDG), else the home folder. Folders that no longer exist are passed over.
    static QString startingFolder(const Request& request);
    // The folder of the media now open (a local file), or empty; the application keeps it.
    static void setCurrentMediaFolder(const QString& folder);
    // The folder of the last non-empty answer (the chosen folder itself for ChooseFolder).
    static QString lastFolder();

    // The name filter QFileDialog gets for `suffixes` ("*.mp4 *.mov"); empty for none.
    static QString nameFilter(const QStringList& suffixes);

    // The extensions of the media files the open panel offers.
    static const QStringList& mediaSuffixes();
};
