#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QWebEngineScript>

#include <optional>

class QWebEnginePage;

// The road from our injected page scripts to C++, in every frame of a page.
//
// The scripts post with `window.webkit.messageHandlers.NAME.postMessage(body)`. A prelude,
// put before each script's text, defines that object when the document has none of ours yet:
// frozen, and locked on the window (not writable, not configurable), so a page that assigns
// `window.webkit` changes nothing. Posting writes one console message: a marker, this
// bridge's random nonce, the handler name and the body as JSON, through the console function
// captured before the page's own scripts ran.
//
// `take()` accepts a console message only when it carries the marker and the nonce and comes
// from one of our scripts (its source is our script's name), and gives back the handler name
// and the parsed body. What the body holds is untrusted: any script of the page, any frame,
// can call the posting function; the receiver checks it.
//
// A message text over `maxMessageBytes` is dropped before it is parsed (the prelude does not
// even write one): one page message of 50 MB took gigabytes and froze the window.
//
// One bridge per browser model (one nonce per run of the model). Main thread only.
class ScriptMessageBridge {
public:
    struct Message {
        QString name;
        QJsonValue body;
    };

    static constexpr qsizetype maxMessageBytes = 64 * 1024;

    explicit ScriptMessageBridge(QStringList handlerNames);

    // Adds `source` (prelude first) to the page's scripts under `name`: in the main world,
    // because the scripts wrap the page's own fetch and XMLHttpRequest, and in every frame.
    void install(QWebEnginePage* page, const QString& name, const QString& source,
                 QWebEngineScript::InjectionPoint point);

    std::optional<Message> take(const QString& consoleText, const QString& sourceID) const;

    // The prelude, as put before each script.
    QString prelude() const;
    // The text a genuine message starts with (marker and nonce).
    QString messagePrefix() const;
    // The source a console message of an installed script reports (Qt WebEngine names a
    // user script's code "userscript:" and the script's name).
    static QString scriptSourceID(const QString& name);

private:
    QStringList m_handlerNames;
    QString m_nonce;
    QStringList m_scriptNames;
};
