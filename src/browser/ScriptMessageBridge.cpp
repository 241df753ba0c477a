#include "browser/ScriptMessageBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>

namespace {

const QString kMarker = QStringLiteral("\u2063mirvanta-bridge:");

// A JavaScript string literal of `text` (JSON's quoting is valid JavaScript).
QString jsString(const QString& text)
{
    QJsonDocument doc(QJsonArray{text});
    QString array = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}

}  // namespace

ScriptMessageBridge::ScriptMessageBridge(QStringList handlerNames) : m_handlerNames(std::move(handlerNames))
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    for (quint32 word : words)
        m_nonce += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
}

QString ScriptMessageBridge::messagePrefix() const
{
    return kMarker + m_nonce + QLatin1Char(':');
}

QString ScriptMessageBridge::scriptSourceID(const QString& name)
{
    return QStringLiteral("userscript:") + name;
}

QString ScriptMessageBridge::prelude() const
{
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
               "    var prefix = %1;\n"
               "    var names = [%2];\n"
               "    var handlers = {};\n"
               "    names.forEach(function (name) {\n"
               "      handlers[name] = freeze({ postMessage: function (body) {\n"
               "        var text;\n"
               "        try { text = stringify(body); } catch (e) { return; }\n"
               "        if (typeof text !== 'string' || text.length > %3) { return; }\n"
               "        log(prefix + name + ':' + text);\n"
               "      } });\n"
               "    });\n"
               "    var webkit = freeze({ messageHandlers: freeze(handlers) });\n"
               "    Object.defineProperty(window, 'webkit', { value: webkit, writable: false, configurable: false, enumerable: false });\n"
               "  } catch (e) {}\n"
               "})();\n")
        .arg(jsString(messagePrefix()), names.join(QStringLiteral(", ")), QString::number(maxMessageBytes));
}

void ScriptMessageBridge::install(QWebEnginePage* page, const QString& name, const QString& source,
                                  QWebEngineScript::InjectionPoint point)
{
    if (!m_scriptNames.contains(name))
        m_scriptNames.append(name);
    QWebEngineScript script;
    script.setName(name);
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
    // the marker, nonce and name come before the body).
    if (consoleText.size() > maxMessageBytes + 1024)
        return std::nullopt;
    bool ours = false;
    for (const QString& name : m_scriptNames)
        ours = ours || sourceID == scriptSourceID(name);
    if (!ours)
        return std::nullopt;
    const QString prefix = messagePrefix();
    if (!consoleText.startsWith(prefix))
        return std::nullopt;
    const qsizetype colon = consoleText.indexOf(QLatin1Char(':'), prefix.size());
    if (colon < 0)
        return std::nullopt;
    Message message;
    message.name = consoleText.mid(prefix.size(), colon - prefix.size());
    const QByteArray body = consoleText.mid(colon + 1).toUtf8();
    if (body.size() > maxMessageBytes)
        return std::nullopt;
    QJsonParseError error;
    // Wrapped in an array so that any JSON value parses.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    message.body = doc.array().at(0);
    return message;
}
