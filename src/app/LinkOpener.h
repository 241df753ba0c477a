#pragma once

#include <QUrl>

#include <functional>

// Opens a web address outside the application (the user's default browser). The Help links go
// through here so that tests can record what would have been opened.
//
// Main thread only. The opener is process-wide; an empty function restores the desktop's.
namespace LinkOpener {

using Opener = std::function<void(const QUrl&)>;

void open(const QUrl& url);
void setTestOpener(Opener opener);

}  // namespace LinkOpener
