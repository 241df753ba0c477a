#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>

class QWidget;

// The window system's close request (the title bar's close button) for a main window while one
// of its sheets is up. Qt drops a close request for a window that a window-modal dialog blocks;
// this filter takes it first and closes the window as a close request without a sheet would
// (through the window's close event, so the running-work question still comes first). Only the
// X11 platform is served: other platforms leave the request to Qt.
class CloseRequestFilter : public QAbstractNativeEventFilter {
public:
    CloseRequestFilter();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // True when a visible modal dialog belongs to `window` (a sheet is up on it).
    static bool hasOpenSheet(const QWidget* window);

private:
    std::uint32_t m_protocols = 0;
    std::uint32_t m_deleteWindow = 0;
};
