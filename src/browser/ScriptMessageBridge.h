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
// bridge's random nonce, the handler name, what the prelude knows of its frame (as JSON, one
// line) and, after a line break, the body as JSON, through the console function captured before
// the page's own scripts ran. Neither JSON text can hold a raw line break, so a body cannot pass
// for the frame's part.
//
// The frame's part is the prelude's, never the page's: whether the frame is the top frame,
// the frame's own origin ("null" when it is opaque, as in a sandboxed frame), whether every
// ancestor is of that origin (read when the prelude is installed: a cross-origin read throws),
// the ancestors' origins as the engine lists them (`location.ancestorOrigins`, nearest first,
// when it has the list) and the frame's address when it posts. A message says nothing else of where it came from, and the scripts run in
// every frame.
//
// The posting function admits at most `messagesPerSecond` messages a second in bursts of at
// most `messageBurst` (a bucket private to the prelude's closure, one per document); the rest
// are dropped in the page. A page that posted faster than the main thread took the messages
// had them queued inside the engine without bound.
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
    // Where a message was posted, as the prelude saw it.
    struct Frame {
        bool isTop = false;
        QString origin;
        bool sameOriginAncestors = false;
        // Nearest first; none when the engine gave no list.
        std::optional<QStringList> ancestorOrigins;
        QString url;  // as the frame's location gave it; empty when it was too long
        bool operator==(const Frame&) const = default;
    };

    struct Message {
        QString name;
        QJsonValue body;
        Frame frame;
    };

    static constexpr qsizetype maxMessageBytes = 64 * 1024;
    // The frame's part of a message; an address that would make it longer is left out.
    static constexpr qsizetype maxFrameBytes = 16 * 1024;
    static constexpr int messagesPerSecond = 200;
    static constexpr int messageBurst = 1000;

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
