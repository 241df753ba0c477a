#pragma once

#include <QWidget>

class QScreen;
class QWebEnginePage;
class QWebEngineView;

// A tab's page in element full screen: a window of its own that fills `screen` and shows the
// page (handed over from the browser window's view, which takes it back, or takes it off this
// window when the browser window goes, before this window is deleted). Esc asks the page to
// leave full screen, as the page's own exit does.
class PageFullScreenWindow : public QWidget {
    Q_OBJECT
public:
    PageFullScreenWindow(QWebEnginePage* page, QScreen* screen);
    ~PageFullScreenWindow() override;

    QWebEngineView* view() const { return m_view; }
    QWebEnginePage* page() const;

protected:
    // Closing the window (by the window manager) is leaving full screen too.
    void closeEvent(QCloseEvent* event) override;

private:
    QWebEngineView* m_view = nullptr;
};
