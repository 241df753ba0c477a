#pragma once

#include <QWebEnginePage>

#include <functional>

// One page of the browser, on the shared profile, with the hooks the browser model needs:
//
// - `windowFactory`: a page's request for a new window (window.open, target=_blank) is handed
//   to it; it returns the page the new window loads into (Qt loads the request there itself),
//   or null to refuse.
// - `consoleMessage`: every console message of the page's frames, for the scripts' message
//   road.
// - Certificate errors keep Qt's default: the load is refused (no error is ever accepted).
// Main thread only.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using WindowFactory = std::function<QWebEnginePage*(QWebEnginePage::WebWindowType type)>;

    explicit WebPage(QObject* parent = nullptr);

    void setWindowFactory(WindowFactory factory) { m_windowFactory = std::move(factory); }

signals:
    void consoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message, int line,
                        const QString& sourceID);

protected:
    QWebEnginePage* createWindow(QWebEnginePage::WebWindowType type) override;
    void javaScriptConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceID) override;

private:
    WindowFactory m_windowFactory;
};
