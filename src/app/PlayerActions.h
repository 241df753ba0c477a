#pragma once

#include "core/MediaItem.h"

#include <QPointer>

#include <functional>

class RecentFilesManager;

// What the menu bar can ask of one main window: one function per command plus the window's
// recent-files list. The window builds a fresh value whenever a command is chosen; the menu
// items call the function of their command and nothing else.
//
// Every function acts on the models of the window that built it, returns at once, and is safe
// to call with no media open. The first sixteen are always set by a main window; the others may
// be empty, and an item whose function is empty does nothing.
struct PlayerActions {
    using Action = std::function<void()>;

    Action openFile;
    Action togglePlayPause;
    Action skipForward;
    Action skipBackward;
    Action skipForward3;
    Action skipBackward3;
    Action skipForward30;
    Action skipBackward30;
    Action volumeUp;
    Action volumeDown;
    Action toggleMute;
    Action toggleFullScreen;
    Action playNext;
    Action playPrevious;
    Action togglePlaylist;
    Action toggleLibrary;

    Action toggleCurrentFavorite;
    QPointer<RecentFilesManager> recentFilesManager;
    std::function<void(const MediaItem&)> loadAndPlay;
    Action clearRecentFiles;
    Action setABRepeatPoint;
    Action addBookmark;
    Action captureScreenshot;
    Action openURL;
    Action toggleBrowser;
    Action showDownloads;
    Action toggleTranscription;
};
