/*
 * Builds the JavaScript that lets injected scripts post to C++ through the console, and reads such
 * console texts back into a name, a body and a frame description. The constructor draws a nonce,
 * `prelude` writes it into the script text together with the handler names and limits, and
 * `install` puts that text in front of a script it adds to a page. `take` undoes the same layout:
 * prefix, name, colon, frame JSON, line break, body JSON. A change to the layout must therefore be
 * made in both `prelude` and `take`. A script has to go through `install` on this bridge before
 * `take` accepts its source.
 */
#include "browser/ScriptMessageBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>

namespace {

// The first character is U+2063, an invisible separator, so a console text that merely begins with
// the readable word does not match.
const QString kMarker = QStringLiteral("\u2063mirvanta-bridge:");

// A JavaScript string literal of `text` (JSON's quoting is valid JavaScript).
QString jsString(const QString& text)
{
    // A JSON document needs an array or object at its root here, so the text goes in as a
    // one-element array and the two brackets are cut off again: `["a\"b"]` becomes `"a\"b"`, with
    // its quotes kept.
    QJsonDocument doc(QJsonArray{text});
    QString array = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

}  // namespace

ScriptMessageBridge::ScriptMessageBridge(QStringList handlerNames) : m_handlerNames(std::move(handlerNames))
{
    // Four 32-bit words from the system's generator give 128 random bits. Each is padded to eight
    // hex digits, so 0x1f becomes `0000001f` and the nonce is 32 characters long whatever the
    // values.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    for (quint32 word : words)
        m_nonce += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
}

QString ScriptMessageBridge::messagePrefix() const
{
    // The handler name follows the closing colon directly, which is why `take` can start reading
    // the name at the prefix's length.
    return kMarker + m_nonce + QLatin1Char(':');
}

QString ScriptMessageBridge::scriptSourceID(const QString& name)
{
    return QStringLiteral("userscript:") + name;
}

// When a second installed script runs in the same document, its prelude finds the locked `webkit`
// and returns, so both scripts share one set of handlers and one token bucket. The bucket starts
// with 1000 tokens; once it is empty, 5 ms bring back one (5 * 200 / 1000), and a long pause fills
// it to 1000 at most.
QString ScriptMessageBridge::prelude() const
{
    // Names enter the script as quoted literals, so a quote or backslash in one cannot end its
    // string. The six values are filled in by a single `arg` call, so a `%3` inside a name stays
    // as it is instead of being replaced.
    QStringList names;
    for (const QString& name : m_handlerNames)
        names.append(jsString(name));
    // Everything the posting function needs is captured here, before any page script of the
    // document can replace console.log, JSON.stringify or Object.freeze.
    return QStringLiteral(
               "(function () {\n"
               "  try {\n"
               "    var existing = Object.getOwnPropertyDescriptor(window, 'webkit');\n"
               "    if (existing && !existing.configurable) { return; }\n"
               "    var log = console.log.bind(console);\n"
               "    var stringify = JSON.stringify;\n"
               "    var freeze = Object.freeze;\n"
               "    var clock = performance.now.bind(performance);\n"
               "    var min = Math.min;\n"
               "    var loc = window.location;\n"
               "    var prefix = %1;\n"
               "    var names = [%2];\n"
               // Where this document is, read once: a frame's place does not change.
               "    var isTop = false;\n"
               "    try { isTop = window.top === window; } catch (e) {}\n"
               // The document's origin, not its address's: a sandboxed frame's is opaque.
               "    var origin = 'null';\n"
               "    try { origin = String(window.origin); } catch (e) {}\n"
               "    var sameOrigin = true;\n"
               "    try {\n"
               "      for (var w = window; w !== w.parent; w = w.parent) {\n"
               "        if (String(w.parent.origin) !== origin || origin === 'null') { sameOrigin = false; break; }\n"
               "      }\n"
               "    } catch (e) { sameOrigin = false; }\n"
               "    var ancestors = null;\n"
               "    try {\n"
               "      var list = loc.ancestorOrigins;\n"
               "      if (list && typeof list.length === 'number') {\n"
               "        ancestors = [];\n"
               "        for (var i = 0; i < list.length; i++) { ancestors.push(String(list[i])); }\n"
               "      }\n"
               "    } catch (e) { ancestors = null; }\n"
               "    var frameText = function () {\n"
               "      var href = '';\n"
               "      try { href = String(loc.href); } catch (e) {}\n"
               "      var text = stringify({ top: isTop, origin: origin, sameOrigin: sameOrigin, ancestors: ancestors, url: href });\n"
               "      if (text.length > %6) { text = stringify({ top: isTop, origin: 'null', sameOrigin: sameOrigin, ancestors: null, url: '' }); }\n"
               "      return text;\n"
               "    };\n"
               "    var tokens = %4;\n"
               "    var last = clock();\n"
               "    var admit = function () {\n"
               "      var t = clock();\n"
               "      if (t > last) { tokens = min(%4, tokens + (t - last) * %5 / 1000); }\n"
               "      last = t;\n"
               "      if (tokens < 1) { return false; }\n"
               "      tokens -= 1;\n"
               "      return true;\n"
               "    };\n"
               "    var handlers = {};\n"
               "    names.forEach(function (name) {\n"
               "      handlers[name] = freeze({ postMessage: function (body) {\n"
               "        if (!admit()) { return; }\n"
               "        var text;\n"
               "        try { text = stringify(body); } catch (e) { return; }\n"
               "        if (typeof text !== 'string' || text.length > %3) { return; }\n"
               "        log(prefix + name + ':' + frameText() + '\\n' + text);\n"
               "      } });\n"
               "    });\n"
               "    var webkit = freeze({ messageHandlers: freeze(handlers) });\n"
               "    Object.defineProperty(window, 'webkit', { value: webkit, writable: false, configurable: false, enumerable: false });\n"
               "  } catch (e) {}\n"
               "})();\n")
        .arg(jsString(messagePrefix()), names.join(QStringLiteral(", ")), QString::number(maxMessageBytes),
             QString::number(messageBurst), QString::number(messagesPerSecond), QString::number(maxFrameBytes));
}

void ScriptMessageBridge::install(QWebEnginePage* page, const QString& name, const QString& source,
                                  QWebEngineScript::InjectionPoint point)
{
    // `take` checks a message's source against this list. A name installed on several pages is
    // kept once.
    if (!m_scriptNames.contains(name))
        m_scriptNames.append(name);
    QWebEngineScript script;
    script.setName(name);
    // One script text holds both parts, so the handlers are defined before the first statement of
    // `source` runs. The prelude ends with a line break, which keeps `source` on lines of its own.
    script.setSourceCode(prelude() + source);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    page->scripts().insert(script);
}

std::optional<ScriptMessageBridge::Message> ScriptMessageBridge::take(const QString& consoleText,
                                                                      const QString& sourceID) const
{
    // Whatever it is, a text this long is not read (a UTF-16 unit is at least one UTF-8 byte;
    // the marker, nonce and name come before the frame's part and the body).
    if (consoleText.size() > maxMessageBytes + maxFrameBytes + 1024)
        return std::nullopt;
    // The console names the script whose prelude defined the posting function, which need not be
    // the script that posted. Hence a match with any installed name will do.
    bool ours = false;
    for (const QString& name : m_scriptNames)
        ours = ours || sourceID == scriptSourceID(name);
    if (!ours)
        return std::nullopt;
    // The prefix must stand at the very start; a text that quotes it further along is not a
    // message.
    const QString prefix = messagePrefix();
    if (!consoleText.startsWith(prefix))
        return std::nullopt;
    // The search begins behind the prefix because the prefix has colons of its own. The first
    // colon found ends the name, so those in the frame's JSON do no harm, but a handler name must
    // not contain one.
    const qsizetype colon = consoleText.indexOf(QLatin1Char(':'), prefix.size());
    if (colon < 0)
        return std::nullopt;
    const qsizetype lineBreak = consoleText.indexOf(QLatin1Char('\n'), colon + 1);
    if (lineBreak < 0)
        return std::nullopt;
    Message message;
    // With `media:{...}` and a second line `[1]` behind the prefix, the name is `media`, the
    // frame's part is the object and the body is `[1]`.
    message.name = consoleText.mid(prefix.size(), colon - prefix.size());
    const QByteArray frameText = consoleText.mid(colon + 1, lineBreak - colon - 1).toUtf8();
    const QByteArray body = consoleText.mid(lineBreak + 1).toUtf8();
    // The prelude counts UTF-16 units, this counts UTF-8 bytes. A body of 30000 three-byte
    // characters passes the prelude's limit of 65536 but is 90000 bytes here and is dropped.
    if (frameText.size() > maxFrameBytes || body.size() > maxMessageBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument frameDoc = QJsonDocument::fromJson(frameText, &error);
    if (error.error != QJsonParseError::NoError || !frameDoc.isObject())
        return std::nullopt;
    const QJsonObject frame = frameDoc.object();
    // A missing key gives an undefined value, which is neither bool, string, null nor array, so it
    // fails the type test below. Absent ancestors are thus refused, while an explicit null is
    // accepted.
    const QJsonValue top = frame.value(QStringLiteral("top"));
    const QJsonValue origin = frame.value(QStringLiteral("origin"));
    const QJsonValue sameOrigin = frame.value(QStringLiteral("sameOrigin"));
    const QJsonValue ancestors = frame.value(QStringLiteral("ancestors"));
    const QJsonValue url = frame.value(QStringLiteral("url"));
    if (!top.isBool() || !origin.isString() || !sameOrigin.isBool() || !url.isString()
        || !(ancestors.isNull() || ancestors.isArray()))
        return std::nullopt;
    message.frame.isTop = top.toBool();
    message.frame.origin = origin.toString();
    message.frame.sameOriginAncestors = sameOrigin.toBool();
    message.frame.url = url.toString();
    // An empty array becomes an empty list, meaning that the engine listed no ancestors; null
    // leaves the field without a value, meaning that there was no list.
    if (ancestors.isArray()) {
        QStringList origins;
        for (const QJsonValue& ancestor : ancestors.toArray()) {
            // One wrong element refuses the whole message, since a shortened list would misstate
            // the ancestors.
            if (!ancestor.isString())
                return std::nullopt;
            origins.append(ancestor.toString());
        }
        message.frame.ancestorOrigins = origins;
    }
    // Wrapped in an array so that any JSON value parses.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    // The wrapping would also let `1,2` parse as two values and an empty body as none, so exactly
    // one element is required.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    message.body = doc.array().at(0);
    return message;
}
