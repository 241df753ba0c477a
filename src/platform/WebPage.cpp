/*
 * Ties a Qt web page to the shared profile and passes two engine callbacks on: new-window requests
 * go to the stored factory, or are refused with null when none is set, and console messages become
 * a signal.
 */
#include "platform/WebPage.h"

#include "platform/WebEngineProfile.h"

WebPage::WebPage(QObject* parent) : QWebEnginePage(WebEngineProfile::shared(), parent) {}

QWebEnginePage* WebPage::createWindow(QWebEnginePage::WebWindowType type)
{
    return m_windowFactory ? m_windowFactory(type) : nullptr;
}

void WebPage::javaScriptConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message,
                                       int lineNumber, const QString& sourceID)
{
    emit consoleMessage(level, message, lineNumber, sourceID);
}
