/*
 * Answers a media engine's requests on a local server by fetching the matching web address itself,
 * with the asset's header fields, user agent and cookies. relayURL files an address under an id
 * below a prefix published on first use; a request to that prefix comes back through handle, which
 * looks up the id and starts an Exchange. The Exchange follows redirects hop by hop and peeks at
 * the body, then either streams it or collects a playlist and sends it rewritten, so that its URIs
 * lead through relayURL again. Exchanges share the relay's address table, the cookies set by
 * earlier answers and the last transport error.
 */
#include "platform/MediaRelay.h"

#include "platform/LocalPlaylistServer.h"
#include "platform/WebAddress.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Addresses a relay remembers at most (a live stream adds a few per refresh of its playlist).
constexpr std::size_t kMaxAddresses = 20000;
// Body bytes held between the web and the engine, each side.
constexpr qint64 kBufferBytes = 256 * 1024;
constexpr qint64 kChunkBytes = 64 * 1024;

// A ';' would end the cookie pair and start another, and a line break would end the whole header
// line. cookieHeader leaves out a cookie that fails this check instead of trimming it, as a
// changed value would mean something else to the server.
bool isSafeCookieToken(const QByteArray& text)
{
    for (char c : text)
        if (c == ';' || c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// Keeps a value from breaking out of its header line. The cast matters where char is signed: the
// UTF-8 bytes of "é" (0xC3 0xA9) would be negative there, compare below 0x20 and be dropped. Tabs
// are removed too.
QByteArray withoutControlCharacters(const QByteArray& text)
{
    QByteArray out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            out.append(c);
    return out;
}

// The file name of an address, reduced to characters that need no escaping.
QString safeName(const QUrl& url)
{
    QString name;
    for (QChar c : url.fileName()) {
        // The limit counts kept characters, not those read: "a b(1).ts" becomes "ab1.ts", which
        // counts as 6.
        if (name.size() >= 80)
            break;
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('_'))
            name.append(c);
    }
    // An address that ends in "/" has no file name and gets "media". The name carries no meaning
    // for the lookup, since upstreamFor reads only the id before it.
    return name.isEmpty() ? QStringLiteral("media") : name;
}

// Needs up to 10 bytes to decide: 3 for a UTF-8 byte order mark and 7 for the tag. The sniffing
// step in onReadable waits for that many.
bool isPlaylistStart(QByteArray start)
{
    if (start.startsWith("\xEF\xBB\xBF"))
        start.remove(0, 3);
    return start.startsWith("#EXTM3U");
}

// Other 3xx codes, such as 304, are not followed; onHead passes them to the engine as a head
// without a body.
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray statusLine(int status, const QByteArray& reason)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + (reason.isEmpty() ? QByteArray("Status") : reason)
        + "\r\n";
}

// The URI attributes of one tag line, read the way FFmpeg's HLS demuxer reads them: after the
// tag's ":", keys run to "=", values are quoted (to the next quote) or run to a comma or space.
QByteArray rewriteTagLine(const QByteArray& line, const QUrl& base, const std::function<QUrl(const QUrl&)>& map)
{
    // A tag without ":", such as #EXT-X-ENDLIST, has no attributes and is returned unchanged.
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return line;
    QByteArray out = line.left(colon + 1);
    qsizetype i = colon + 1;
    const qsizetype n = line.size();
    while (i < n) {
        // Remembers where the separators before the key begin, so they are copied along with the
        // key and the line keeps its layout.
        qsizetype keyStart = i;
        while (i < n && (line.at(i) == ',' || line.at(i) == ' ' || line.at(i) == '\t'))
            ++i;
        const qsizetype eq = line.indexOf('=', i);
        // Without another "=" no attribute can follow, so the rest is copied as it is:
        // "#EXTINF:9.6,Title" comes out unchanged.
        if (eq < 0) {
            out += line.mid(keyStart);
            break;
        }
        const QByteArray key = line.mid(i, eq - i);
        out += line.mid(keyStart, eq + 1 - keyStart);
        i = eq + 1;
        const qsizetype valueStart = i;
        QByteArray value;
        // Inside quotes a comma or space belongs to the value. A missing closing quote makes the
        // value run to the end of the line.
        if (i < n && line.at(i) == '"') {
            const qsizetype close = line.indexOf('"', i + 1);
            value = close < 0 ? line.mid(i + 1) : line.mid(i + 1, close - i - 1);
            i = close < 0 ? n : close + 1;
        } else {
            while (i < n && line.at(i) != ',' && line.at(i) != ' ' && line.at(i) != '\t')
                ++i;
            value = line.mid(valueStart, i - valueStart);
        }
        if (key == "URI") {
            const QUrl target = map(base.resolved(QUrl(QString::fromUtf8(value.trimmed()))));
            out += '"' + target.toEncoded() + '"';
        } else {
            out += line.mid(valueStart, i - valueStart);
        }
    }
    return out;
}

// Qt's jar checks a Set-Cookie against its URL (domain, path defaults); its list is read back.
class CheckedCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
};

}  // namespace

// One request of the engine: fetched from the web hop by hop, answered on the engine's socket.
class MediaRelay::Exchange : public QObject {
public:
    // The relay is the parent, so an exchange cannot outlive the relay it refers to. Losing the
    // socket, by disconnection or destruction, ends the exchange, and each write the socket
    // completes calls pump for more.
    Exchange(MediaRelay& relay, QTcpSocket* socket, QByteArray method, QUrl url, QByteArray range,
             QByteArray engineUserAgent)
        : QObject(&relay)
        , m_relay(relay)
        , m_socket(socket)
        , m_method(std::move(method))
        , m_url(std::move(url))
        , m_range(std::move(range))
        , m_engineUserAgent(std::move(engineUserAgent))
    {
        m_inactivity.setSingleShot(true);
        // At least 1 ms, because a timer with interval 0 would fire on the next turn of the event
        // loop and time out every request.
        m_inactivity.setInterval(int(qMax<qint64>(1, relay.m_settings.timeout.count())));
        connect(&m_inactivity, &QTimer::timeout, this, &Exchange::onInactive);
        connect(socket, &QTcpSocket::disconnected, this, &Exchange::end);
        connect(socket, &QObject::destroyed, this, &Exchange::end);
        connect(socket, &QTcpSocket::bytesWritten, this, &Exchange::pump);
    }

    ~Exchange() override { dropReply(); }

    void start() { sendHop(); }

private:
    // In waiting, sniffing and playlist nothing has been written to the engine yet, so a failure
    // can still be answered with a 502. From streaming on the head is out, and only aborting the
    // socket can signal a failure.
    enum class Mode { waiting, sniffing, playlist, streaming, done };

    // Builds the request anew for the current m_url, so each redirect hop gets the cookies that
    // apply to its own address.
    void sendHop()
    {
        QNetworkRequest request(m_url);
        // Redirects and cookies are taken out of Qt's hands: follow checks each target and onHead
        // stores what an answer sets. The manager's own jar neither adds to the Cookie header
        // below nor learns from the answers.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // HTTP/1.1 only: its reads stop when the reply's buffer is full, so a paused engine
        // holds the download back instead of the download filling memory.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        const Settings& settings = m_relay.m_settings;
        // Three sources in rising order of preference: the engine's own user agent, the setting if
        // it is not empty, and a User-Agent among the header fields, which replaces both in the
        // loop below.
        QByteArray userAgent = settings.userAgent && !settings.userAgent->isEmpty()
            ? withoutControlCharacters(settings.userAgent->toUtf8())
            : m_engineUserAgent;
        // Fields that are set further down or belong to the connection itself; one of these names
        // in the settings is skipped. Names are compared in lower case, so the entries here must
        // be lower case.
        static const QSet<QByteArray> reserved{"cookie", "host", "connection", "content-length",
                                               "transfer-encoding", "range", "accept-encoding"};
        for (const auto& [name, value] : settings.headerFields) {
            const QByteArray field = withoutControlCharacters(name).trimmed();
            if (field.isEmpty() || field.contains(':') || reserved.contains(field.toLower()))
                continue;
            if (field.compare("User-Agent", Qt::CaseInsensitive) == 0)
                userAgent = withoutControlCharacters(value);
            else
                request.setRawHeader(field, withoutControlCharacters(value));
        }
        if (!userAgent.isEmpty())
            request.setRawHeader("User-Agent", userAgent);
        // Read at each hop, so a cookie set by a redirect answer already goes out with the request
        // that follows it.
        if (const QByteArray cookies = cookieHeader(m_relay.cookies(), m_url); !cookies.isEmpty())
            request.setRawHeader("Cookie", cookies);
        if (!m_range.isEmpty())
            request.setRawHeader("Range", m_range);
        // Lengths and ranges stay those of the bytes as sent.
        request.setRawHeader("Accept-Encoding", "identity");

        m_reply = m_method == "HEAD" ? m_relay.m_manager.head(request) : m_relay.m_manager.get(request);
        m_reply->setReadBufferSize(kBufferBytes);
        m_mode = Mode::waiting;
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Exchange::onHead);
        connect(m_reply, &QNetworkReply::readyRead, this, &Exchange::onReadable);
        connect(m_reply, &QNetworkReply::finished, this, &Exchange::onFinished);
        m_inactivity.start();
    }

    // The member is cleared and the signals are disconnected before abort, because abort emits
    // finished at once and would re-enter onFinished. The reply is deleted later since this often
    // runs inside one of its own signals.
    void dropReply()
    {
        if (!m_reply)
            return;
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }

    // 0 while no response head has arrived, and also when the request failed before one came.
    int status() const { return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0; }

    // Reached from metaDataChanged, readyRead or finished, whichever comes first with a status;
    // the mode check makes it act once per hop.
    void onHead()
    {
        if (m_mode != Mode::waiting || !m_reply)
            return;
        const int code = status();
        if (code == 0)
            return;
        m_inactivity.start();
        // Must come before follow, which moves m_url on: cookies are checked against the address
        // that set them.
        m_relay.adoptCookies(m_reply->header(QNetworkRequest::SetCookieHeader), m_url);
        if (isRedirect(code)) {
            const QUrl location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (!location.isEmpty()) {
                follow(m_url.resolved(location), code);
                return;
            }
        }
        if (m_method == "HEAD" || code < 200 || code >= 300) {
            // Errors (and a HEAD) pass on as a head without a body.
            writeHead(code, m_method == "HEAD", false);
            finish();
            return;
        }
        m_mode = Mode::sniffing;
        // Body bytes may have arrived with the head, and no further readyRead is certain to
        // announce them.
        onReadable();
    }

    // The hop count covers the whole exchange: kMaxRedirects redirects are followed and the next
    // one is answered with a 502, as is a target that is not a web address. The range is kept and
    // sent again at each hop.
    void follow(const QUrl& next, int code)
    {
        dropReply();
        if (!WebAddress::isWeb(next) || ++m_hops > kMaxRedirects) {
            answerBadGateway(std::nullopt);
            return;
        }
        if (code == 303 && m_method != "HEAD")
            m_method = "GET";
        m_url = next;
        sendHop();
    }

    void onReadable()
    {
        if (!m_reply)
            return;
        m_inactivity.start();
        switch (m_mode) {
        case Mode::waiting:
            onHead();
            return;
        case Mode::sniffing: {
            // Peeking leaves the bytes in the reply, so both the playlist and the streaming path
            // read the body from its first byte. Fewer than 10 bytes, say "#EXT", decide nothing
            // until the reply has finished.
            const QByteArray start = m_reply->peek(16);
            if (start.size() < 10 && !m_reply->isFinished())
                return;
            if (isPlaylistStart(start)) {
                m_mode = Mode::playlist;
                onReadable();
            } else {
                m_mode = Mode::streaming;
                writeHead(status(), true, true);
                pump();
            }
            return;
        }
        case Mode::playlist:
            m_playlist += m_reply->readAll();
            // Checked as the text grows, so an endless body that starts like a playlist is cut off
            // instead of filling memory.
            if (m_playlist.size() > kMaxPlaylistBytes)
                answerBadGateway(std::nullopt);
            return;
        case Mode::streaming:
            pump();
            return;
        case Mode::done:
            return;
        }
    }

    void onFinished()
    {
        if (!m_reply)
            return;
        if (m_mode == Mode::waiting) {
            if (status() != 0) {
                onHead();
                // onHead may have followed a redirect, leaving a new reply in waiting mode, or
                // ended the exchange, leaving none. In either case the finished reply needs no
                // more work here.
                if (m_mode == Mode::waiting || !m_reply || !m_reply->isFinished())
                    return;
                // A 2xx whose body came with the head: go on below.
            } else {
                answerBadGateway(m_reply->error());
                return;
            }
        }
        // A body under 10 bytes is still undecided; with the reply finished, onReadable now
        // settles it.
        if (m_mode == Mode::sniffing)
            onReadable();
        if (m_mode == Mode::playlist) {
            m_playlist += m_reply->readAll();
            // A playlist that broke off is refused as a whole, since the engine could take the
            // shortened text for the complete list.
            if (m_reply->error() != QNetworkReply::NoError || m_playlist.size() > kMaxPlaylistBytes) {
                answerBadGateway(m_reply->error() == QNetworkReply::NoError ? std::nullopt
                                                                           : std::optional(m_reply->error()));
                return;
            }
            servePlaylist();
            return;
        }
        if (m_mode == Mode::streaming) {
            if (m_reply->error() != QNetworkReply::NoError) {
                // Cut short: the engine must see a broken transfer, not a clean end.
                if (m_socket)
                    m_socket->abort();
                end();
                return;
            }
            // The web is done, but the engine may still be behind. Whatever pump cannot pass on
            // now goes out on later bytesWritten signals, and pump then finishes the exchange.
            pump();
        }
    }

    void onInactive()
    {
        if (m_mode == Mode::done)
            return;
        // Either buffer being full shows that the engine is the one holding things up, so the
        // timer just starts again.
        if (m_mode == Mode::streaming && m_socket && m_reply
            && (m_socket->bytesToWrite() >= kBufferBytes || m_reply->bytesAvailable() >= kBufferBytes)) {
            // The engine is not reading (paused): that is not the web's silence.
            m_inactivity.start();
            return;
        }
        if (m_mode == Mode::waiting || m_mode == Mode::sniffing || m_mode == Mode::playlist) {
            answerBadGateway(QNetworkReply::TimeoutError);
            return;
        }
        // Only streaming is left here. The head is already out, so the timeout is recorded and the
        // connection broken, which keeps the engine from taking the partial body as complete.
        m_relay.m_lastTransportError = QNetworkReply::TimeoutError;
        if (m_socket)
            m_socket->abort();
        end();
    }

    // Reads the current reply, so it must run before finish or dropReply.
    void writeHead(int code, bool passHeaders, bool withBody)
    {
        if (!m_socket || !m_reply)
            return;
        QByteArray head = statusLine(code, m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        if (passHeaders) {
            // Only these fields reach the engine. Set-Cookie is not among them; cookies from the
            // web stay in the relay.
            for (const char* name : {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges",
                                     "Content-Encoding", "Last-Modified", "ETag"}) {
                if (m_reply->hasRawHeader(name))
                    head += QByteArray(name) + ": " + withoutControlCharacters(m_reply->rawHeader(name)) + "\r\n";
            }
        }
        // An error answer says outright that it has no body. The answer to a HEAD keeps the web's
        // Content-Length, which describes the body a GET would bring.
        if (!withBody && !passHeaders)
            head += "Content-Length: 0\r\n";
        head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
        m_socket->write(head);
    }

    void servePlaylist()
    {
        const QUrl base = m_url;
        const std::optional<QByteArray> text = rewritePlaylist(m_playlist, base, [this](const QUrl& uri) {
            const QUrl relayed = m_relay.relayURL(uri);
            return relayed.isEmpty() ? refusedURL() : relayed;
        });
        if (!text) {
            answerBadGateway(std::nullopt);
            return;
        }
        if (m_socket) {
            // The rewritten text has its own length, so the head is built here and the web's
            // Content-Length is not passed on.
            QByteArray head = statusLine(200, "OK");
            const QByteArray type = m_reply->rawHeader("Content-Type");
            head += "Content-Type: "
                + (type.isEmpty() ? QByteArray("application/vnd.apple.mpegurl") : withoutControlCharacters(type))
                + "\r\nContent-Length: " + QByteArray::number(text->size())
                + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
            m_socket->write(head + *text);
        }
        finish();
    }

    // Stands in for a URI that relayURL does not take. Its path holds no id, so upstreamFor finds
    // nothing and the engine gets a 404 instead of opening the original address itself.
    QUrl refusedURL() const
    {
        QUrl url = m_relay.m_prefix;
        url.setPath(url.path() + QStringLiteral("refused"));
        return url;
    }

    // Without a transport error, as for too many redirects or an oversized playlist, the relay's
    // last recorded error stays as it was.
    void answerBadGateway(std::optional<QNetworkReply::NetworkError> transportError)
    {
        if (transportError)
            m_relay.m_lastTransportError = *transportError;
        dropReply();
        if (m_socket && m_mode != Mode::streaming && m_mode != Mode::done)
            m_socket->write(statusLine(502, "Bad Gateway") + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        else if (m_socket)
            m_socket->abort();
        finish();
    }

    // Moves body bytes from the web to the engine while the engine takes them.
    void pump()
    {
        // bytesWritten also fires for heads and playlists, which are not streamed, hence the mode
        // check.
        if (m_mode != Mode::streaming || !m_socket)
            return;
        // The backlog is checked before each chunk, so it can pass 256 KiB by less than one chunk
        // and stays under 320 KiB. What is not taken remains in the reply, whose full buffer then
        // holds back the download.
        while (m_reply && m_reply->bytesAvailable() > 0 && m_socket->bytesToWrite() < kBufferBytes)
            m_socket->write(m_reply->read(kChunkBytes));
        if (m_reply && m_reply->isFinished() && m_reply->bytesAvailable() == 0)
            finish();
    }

    // The answer is complete: let the socket send what it holds, then close.
    void finish()
    {
        // The mode is set first because closing the socket can emit disconnected at once and run
        // end. Otherwise the exchange lives on until the socket has sent its pending bytes and
        // disconnects.
        m_mode = Mode::done;
        m_inactivity.stop();
        dropReply();
        if (m_socket) {
            m_socket->disconnectFromHost();  // after the pending bytes are written
            if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
                end();
        } else {
            end();
        }
    }

    // Several paths lead here, sometimes one within another, such as an abort that emits
    // disconnected before its caller also calls end. The flag lets the first one through, and
    // deletion waits until the signal handlers have returned.
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        m_mode = Mode::done;
        m_inactivity.stop();
        dropReply();
        deleteLater();
    }

    MediaRelay& m_relay;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_method;
    QUrl m_url;
    QByteArray m_range;
    QByteArray m_engineUserAgent;
    // Guarded: the manager deletes its replies when the application ends, maybe before this.
    QPointer<QNetworkReply> m_reply;
    Mode m_mode = Mode::waiting;
    // Redirects followed so far in this exchange; never reset between hops.
    int m_hops = 0;
    QByteArray m_playlist;
    QTimer m_inactivity;
    bool m_ended = false;
};

// Publishes nothing yet; the first relayURL does. The manager and the server are held by reference
// and must outlive the relay, whose destructor still calls the server.
MediaRelay::MediaRelay(Settings settings, QNetworkAccessManager& manager, LocalPlaylistServer& server, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_manager(manager)
    , m_server(server)
{
}

// The order sets precedence, because cookieHeader keeps the first usable cookie of a name. Cookies
// from answers come first, read from the end of the jar, then those of the settings: with sid=1 in
// the settings and sid=2 set by an answer, sid=2 is sent.
HttpCookieList MediaRelay::cookies() const
{
    HttpCookieList out;
    if (m_setCookies) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The cast holds because adoptCookies is where the jar is made, and it makes a
        // CheckedCookieJar.
        const QList<QNetworkCookie> set = static_cast<CheckedCookieJar*>(m_setCookies.get())->allCookies();
        for (auto it = set.crbegin(); it != set.crend(); ++it)
            if (it->isSessionCookie() || it->expirationDate() > now)
                out.append(HttpCookie::fromNetworkCookie(*it));
    }
    out.append(m_settings.cookies);
    return out;
}

void MediaRelay::adoptCookies(const QVariant& setCookieHeader, const QUrl& url)
{
    const QList<QNetworkCookie> set = setCookieHeader.value<QList<QNetworkCookie>>();
    if (set.isEmpty())
        return;
    if (!m_setCookies)
        m_setCookies = std::make_unique<CheckedCookieJar>();
    m_setCookies->setCookiesFromUrl(set, url);
}

MediaRelay::~MediaRelay()
{
    if (!m_prefix.isEmpty())
        m_server.revoke(m_prefix);
    // Exchanges are children: each aborts its request; their sockets belong to the server and
    // are closed here so the engine sees the end at once.
    for (auto* exchange : findChildren<QObject*>(Qt::FindDirectChildrenOnly))
        delete exchange;
    // Runs after the exchanges are gone, so the disconnected signals from these aborts reach none
    // of them.
    for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets))
        if (socket)
            socket->abort();
}

// Returns an empty URL for an address that is not a web one or when the server publishes no
// prefix; callers must check for that.
QUrl MediaRelay::relayURL(const QUrl& upstream)
{
    if (!WebAddress::isWeb(upstream))
        return {};
    if (m_prefix.isEmpty()) {
        // The server holds this handler and may call it when the relay is gone, so it keeps a
        // guarded pointer rather than this.
        QPointer<MediaRelay> self(this);
        m_prefix = m_server.publishHandler([self](const LocalPlaylistServer::Request& request, QTcpSocket* socket) {
            if (!self) {
                socket->abort();
                return;
            }
            self->handle(request.method, request.path, request.header("Range"), request.header("User-Agent"), socket);
        });
        if (m_prefix.isEmpty())
            return {};
    }
    // A fragment is never sent to a server, so addresses that differ only there share one id.
    const QUrl address = upstream.adjusted(QUrl::RemoveFragment);
    quint64 id = 0;
    // A known address keeps its id, so a live playlist fetched again gives the engine the same
    // URLs for the segments it already has.
    if (const auto found = m_ids.constFind(address); found != m_ids.constEnd()) {
        id = found.value();
    } else {
        id = m_nextId++;
        m_upstream.emplace(id, address);
        m_ids.insert(address, id);
        // Both tables shrink together. A dropped address gets a new id if it turns up again, while
        // a URL with its old id is answered with a 404.
        while (m_upstream.size() > kMaxAddresses) {
            m_ids.remove(m_upstream.begin()->second);
            m_upstream.erase(m_upstream.begin());
        }
    }
    QUrl url = m_prefix;
    url.setPath(m_prefix.path() + QString::number(id) + QLatin1Char('/') + safeName(address));
    return url;
}

// Reverses relayURL: after the prefix, "7/s1.ts" has its slash at 1 and gives id 7. No slash (-1)
// or nothing before it (0) means there is no id, and the name after the slash is ignored.
std::optional<QUrl> MediaRelay::upstreamFor(const QByteArray& path) const
{
    const QByteArray prefix = m_prefix.path().toLatin1();
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QByteArray rest = path.mid(prefix.size());
    const qsizetype slash = rest.indexOf('/');
    if (slash <= 0)
        return std::nullopt;
    bool ok = false;
    const quint64 id = rest.left(slash).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    const auto found = m_upstream.find(id);
    if (found == m_upstream.end())
        return std::nullopt;
    return found->second;
}

void MediaRelay::handle(const QByteArray& method, const QByteArray& path, const QByteArray& range,
                        const QByteArray& engineUserAgent, QTcpSocket* socket)
{
    const std::optional<QUrl> upstream = upstreamFor(path);
    if (!upstream) {
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // Kept so the destructor can close connections still open then; entries whose socket has been
    // deleted are cleared out with each new request.
    m_sockets.append(socket);
    m_sockets.removeIf([](const QPointer<QTcpSocket>& s) { return s.isNull(); });
    auto* exchange = new Exchange(*this, socket, method, *upstream, withoutControlCharacters(range),
                                  withoutControlCharacters(engineUserAgent));
    exchange->start();
}

// The first cookie that passes all checks claims its name; a skipped one does not, so a later
// cookie of the same name can still be sent. Two that apply, a=1 and b=2, give "a=1; b=2", and
// none gives an empty value, for which sendHop sets no header.
QByteArray MediaRelay::cookieHeader(const HttpCookieList& cookies, const QUrl& url)
{
    QByteArray value;
    QSet<QByteArray> names;
    for (const HttpCookie& cookie : cookies) {
        if (cookie.name.isEmpty() || cookie.name.contains('=') || !isSafeCookieToken(cookie.name)
            || !isSafeCookieToken(cookie.value) || names.contains(cookie.name) || !cookie.appliesTo(url))
            continue;
        names.insert(cookie.name);
        if (!value.isEmpty())
            value += "; ";
        value += cookie.name + '=' + cookie.value;
    }
    return value;
}

std::optional<QByteArray> MediaRelay::rewritePlaylist(const QByteArray& playlist, const QUrl& base,
                                                      const std::function<QUrl(const QUrl&)>& map)
{
    // A NUL byte means this is not playlist text; servePlaylist turns the missing result into a
    // 502.
    if (playlist.contains('\0'))
        return std::nullopt;
    QByteArray out;
    out.reserve(playlist.size() + playlist.size() / 2);
    qsizetype i = 0;
    const qsizetype n = playlist.size();
    while (i < n) {
        qsizetype end = i;
        while (end < n && playlist.at(end) != '\n' && playlist.at(end) != '\r')
            ++end;
        qsizetype next = end;
        // Takes a whole run of line breaks at once, so CRLF pairs and blank lines are copied below
        // exactly as they came.
        while (next < n && (playlist.at(next) == '\n' || playlist.at(next) == '\r'))
            ++next;
        QByteArray line = playlist.mid(i, end - i);
        while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t'))
            line.chop(1);
        // Tag lines have only their URI attributes changed; any other line with text is itself a
        // URI. In "#EXTINF:9.6,\r\ns1.ts\r\n" the first line stays, s1.ts is resolved and mapped,
        // and both CRLFs are kept.
        if (line.startsWith('#')) {
            out += rewriteTagLine(line, base, map);
        } else if (!line.trimmed().isEmpty()) {
            out += map(base.resolved(QUrl(QString::fromUtf8(line.trimmed())))).toEncoded();
        }
        out += playlist.mid(end, next - end);
        i = next;
    }
    return out;
}
