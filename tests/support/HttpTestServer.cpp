/*
 * Answers HTTP requests on a thread of its own, so that a test can block while it waits for a
 * reply. The worker object lives on that thread: it collects the bytes of each connection in a
 * buffer, cuts complete requests out of it, asks the owner's respond() for an answer and writes
 * that to the socket. The test's thread registers routes, folders and a fallback and reads the
 * request log; these are shared under m_mutex, while the streamed byte count is atomic. listen()
 * has to come before url(), and the destructor takes the worker down on its own thread before it
 * ends the thread.
 */
#include "HttpTestServer.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Used when a response leaves its reason empty. A code that is not listed gets the word "Status",
// so the status line still has its third part.
QByteArray standardReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool hasHeaderIn(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

// When a name occurs more than once, the first one received wins; the others can be read from
// `headers`.
QByteArray HttpTestServer::Request::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool HttpTestServer::Request::hasHeader(const QByteArray& name) const { return hasHeaderIn(headers, name); }

// "/a?x=1" gives "/a". Both the routing and requestsTo() match on this form, so a path registered
// with a query would not match a request.
QByteArray HttpTestServer::Request::pathOnly() const
{
    const int q = path.indexOf('?');
    return q < 0 ? path : path.left(q);
}

HttpTestServer::Response HttpTestServer::Response::text(const QByteArray& body, const QByteArray& contentType)
{
    Response r;
    r.body = body;
    r.headers.append({"Content-Type", contentType});
    return r;
}

HttpTestServer::Response HttpTestServer::Response::withStatus(int code)
{
    Response r;
    r.status = code;
    return r;
}

HttpTestServer::Response HttpTestServer::Response::redirect(const QByteArray& location, int code)
{
    Response r;
    r.status = code;
    r.headers.append({"Location", location});
    return r;
}

// Appends without replacing: a name set twice is sent twice. The returned reference allows chained
// calls.
HttpTestServer::Response& HttpTestServer::Response::header(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

// Lives on the server thread; owns the listening socket and the connections.
class HttpTestServer::Worker : public QObject {
public:
    explicit Worker(HttpTestServer* owner) : m_owner(owner) {}

    // Has to run on the server thread, because the listening socket is created here and belongs to
    // the thread that creates it. As a child of the worker it is deleted with it. On failure
    // boundPort is left as it was.
    bool start(const QString& host, quint16 port, quint16* boundPort)
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress(host), port))
            return false;
        *boundPort = m_server->serverPort();
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so take them until none is
            // left.
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                adopt(socket);
        });
        return true;
    }

    // Entries stay in m_connections after their socket is gone; the QPointer is null then, hence
    // the check.
    void stop()
    {
        if (m_server)
            m_server->close();
        for (auto& c : m_connections)
            if (c.first)
                c.first->abort();
    }

private:
    // Parse state of one connection, shared by the list, the readyRead handler and a pending delay
    // timer, so it lives until the last of them lets go.
    struct Connection {
        QByteArray buffer;
        bool busy = false;  // a response is being delayed
    };

    void adopt(QTcpSocket* socket)
    {
        m_connections.append(qMakePair(QPointer<QTcpSocket>(socket), std::make_shared<Connection>()));
        auto state = m_connections.last().second;
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] {
            // A read may bring part of a request or several at once, so the bytes are added to
            // what is left over and process() decides what is complete.
            state->buffer += socket->readAll();
            process(socket, state);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Parses as many complete requests as the buffer holds and answers them in order.
    void process(QTcpSocket* socket, const std::shared_ptr<Connection>& state)
    {
        // While busy, new bytes just pile up in the buffer. This keeps the answers in request
        // order even when a client sends the next request early.
        while (!state->busy) {
            const int end = state->buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = state->buffer.left(end);
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes below.
            const QList<QByteArray> lines = head.split('\n');
            Request request;
            // value() returns an empty array for a missing part, so a malformed request line gives
            // an empty method or path instead of an out-of-range access.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            qsizetype contentLength = 0;
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    contentLength = value.toLongLong();
            }
            // The body is still arriving. The buffer is left untouched and the head is parsed
            // again on the next read: with a head of 100 bytes and a length of 20, the request is
            // complete at 124 bytes, the blank line included.
            if (state->buffer.size() < end + 4 + contentLength)
                return;
            request.body = state->buffer.mid(end + 4, contentLength);
            // Cut the request off before answering, so that the next round, or the one after a
            // delay, starts at the following request.
            state->buffer.remove(0, end + 4 + contentLength);

            // A scripted handler runs inside this call, on the server thread, so a slow one holds
            // up the other connections too.
            Response response = m_owner->respond(request);
            if (response.noResponse) {
                state->busy = true;  // never answer; ignore what follows on this connection
                return;
            }
            if (response.delayMs > 0) {
                state->busy = true;
                // The client may leave during the delay and the socket be deleted; the guard is
                // then null and the answer is dropped.
                QPointer<QTcpSocket> guarded(socket);
                QTimer::singleShot(response.delayMs, this, [this, guarded, state, request, response] {
                    if (!guarded)
                        return;
                    // Must be cleared before process() is called, which would otherwise return at
                    // once and leave requests that came in during the delay unanswered.
                    state->busy = false;
                    send(guarded, request, response);
                    process(guarded, state);
                });
                return;
            }
            send(socket, request, response);
        }
    }

    void send(QTcpSocket* socket, const Request& request, Response response)
    {
        QByteArray body = response.body;
        int status = response.status;
        QList<QPair<QByteArray, QByteArray>> headers = response.headers;
        // Ranges apply to a plain 200 only; a scripted error or redirect goes out unchanged.
        if (response.supportRange && status == 200) {
            headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
            const QByteArray range = request.header("Range");
            if (range.startsWith("bytes=")) {
                const QByteArray spec = range.mid(6);
                const int dash = spec.indexOf('-');
                bool okStart = false;
                qint64 start = spec.left(dash).toLongLong(&okStart);
                // Without an end the range runs to the last byte; a given end is capped there. For
                // a body of 150 bytes, "bytes=100-199" gives start 100 and last 149, so 50 bytes
                // are sent with "bytes 100-149/150".
                qint64 last = body.size() - 1;
                if (dash >= 0 && dash + 1 < spec.size())
                    last = qMin(last, spec.mid(dash + 1).toLongLong());
                if (okStart && start < body.size() && start <= last) {
                    headers.append({"Content-Range", "bytes " + QByteArray::number(start) + '-' +
                                                         QByteArray::number(last) + '/' +
                                                         QByteArray::number(body.size())});
                    body = body.mid(start, last - start + 1);
                    status = 206;
                } else {
                    // The start is unreadable, past the end or after the last byte; an empty body
                    // always lands here, as no start is below 0 bytes. The header tells the client
                    // the full size.
                    headers.append({"Content-Range", "bytes */" + QByteArray::number(body.size())});
                    body.clear();
                    status = 416;
                }
            }
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' +
                         (response.reason.isEmpty() ? standardReason(status) : response.reason) + "\r\n";
        // A HEAD request for a streamed response takes the ordinary path below, which sends no
        // body.
        if (!response.streamChunk.isEmpty() && request.method != "HEAD") {
            for (const auto& h : headers)
                out += h.first + ": " + h.second + "\r\n";
            out += "Connection: close\r\n\r\n";
            socket->write(out);
            stream(socket, response);
            return;
        }
        for (const auto& h : headers)
            out += h.first + ": " + h.second + "\r\n";
        // A length set by the test wins, so a response can announce a size other than its real
        // one. Otherwise it is the size after any range cut, and for HEAD the size of the body
        // that is held back.
        if (!hasHeaderIn(headers, "Content-Length"))
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += "\r\n";
        const bool isHead = request.method == "HEAD";
        if (!isHead) {
            // Content-Length already names the whole body, so the client sees a transfer that
            // breaks off. 0 sends the head alone; a value beyond the body sends all of it and
            // still closes.
            if (response.dropAfterBytes >= 0) {
                out += body.left(response.dropAfterBytes);
                socket->write(out);
                socket->flush();
                socket->disconnectFromHost();
                return;
            }
            out += body;
        }
        socket->write(out);
        // disconnectFromHost() first lets the queued bytes go out. Without this request header the
        // connection stays open for the next request.
        if (request.header("Connection").compare("close", Qt::CaseInsensitive) == 0)
            socket->disconnectFromHost();
    }

    void stream(QTcpSocket* socket, const Response& response)
    {
        // On the heap and shared, because writeChunk is copied into slots that outlive this call
        // and the copies must count together.
        auto sent = std::make_shared<qint64>(0);
        QPointer<QTcpSocket> guarded(socket);
        const QByteArray chunk = response.streamChunk;
        const qint64 limit = response.streamLimitBytes;
        // Writes one chunk; false once the limit is reached (the connection is then closed).
        auto writeChunk = [this, guarded, chunk, limit, sent]() -> bool {
            // Also stops a bytesWritten signal that arrives after the limit was reached, when the
            // socket is already closing.
            if (!guarded || guarded->state() != QAbstractSocket::ConnectedState)
                return false;
            QByteArray piece = chunk;
            // The last piece is cut to fit: with chunks of 4 and a limit of 10, the pieces are 4,
            // 4 and 2 bytes.
            if (limit >= 0 && *sent + piece.size() > limit)
                piece.truncate(limit - *sent);
            guarded->write(piece);
            *sent += piece.size();
            m_owner->addStreamedBytes(piece.size());
            if (limit >= 0 && *sent >= limit) {
                guarded->disconnectFromHost();
                return false;
            }
            return true;
        };
        if (response.streamIntervalMs > 0) {
            // A child of the socket, so it ends with the connection. The first chunk goes out
            // after one interval, not at once.
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [timer, writeChunk] {
                if (!writeChunk())
                    timer->stop();
            });
            timer->start(response.streamIntervalMs);
            return;
        }
        // As fast as the client reads: keep a little queued, top up as it drains.
        auto topUp = [guarded, writeChunk] {
            // Without this bound, an unlimited stream would loop here and fill memory. The queue
            // can exceed it by at most one chunk.
            while (guarded && guarded->bytesToWrite() < 256 * 1024)
                if (!writeChunk())
                    return;
        };
        // Each drain of the socket's queue calls topUp again, so the client's reading sets the
        // pace.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        topUp();
    }

    // Outlives the worker, which the owner's destructor deletes first.
    HttpTestServer* m_owner;
    QTcpServer* m_server = nullptr;
    QList<QPair<QPointer<QTcpSocket>, std::shared_ptr<Connection>>> m_connections;
};

HttpTestServer::HttpTestServer() = default;

// The worker and its sockets have to be closed and deleted on the thread they belong to, and the
// queued calls need its event loop, so quit() comes last. Because the calls block, destroying the
// server from one of its own handlers would deadlock. If listen() was not called there is nothing
// to do.
HttpTestServer::~HttpTestServer()
{
    if (m_thread) {
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->stop(); }, Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(m_worker, [w = m_worker] { delete w; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    }
}

bool HttpTestServer::listen(const QString& host, quint16 port)
{
    m_host = host;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("HttpTestServer"));
    m_thread->start();
    // Created without a parent, since an object with a parent cannot be moved to another thread.
    m_worker = new Worker(this);
    m_worker->moveToThread(m_thread.get());
    bool ok = false;
    quint16 bound = 0;
    // Blocks until start() has run, which keeps the captured locals valid and means the port is
    // known on return. After a failure the port is 0.
    QMetaObject::invokeMethod(
        m_worker, [&] { ok = m_worker->start(host, port, &bound); }, Qt::BlockingQueuedConnection);
    m_port = bound;
    return ok;
}

QUrl HttpTestServer::url(const QString& path) const
{
    // The path is filled in last, so a "%2" inside it is not taken for a placeholder. It brings
    // its own leading slash.
    return QUrl(QStringLiteral("http://%1:%2%3").arg(m_host).arg(m_port).arg(path));
}

void HttpTestServer::route(const QByteArray& path, Response response)
{
    // The explicit Handler selects the other overload; each request gets a fresh copy of the
    // response.
    route(path, Handler([response](const Request&) { return response; }));
}

void HttpTestServer::route(const QByteArray& path, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // A second registration of the same path replaces the first.
    m_routes[path] = std::move(handler);
}

// The request log is kept; clearRequests() empties that.
void HttpTestServer::clearRoutes()
{
    QMutexLocker lock(&m_mutex);
    m_routes.clear();
    m_folders.clear();
    m_fallback = nullptr;
}

void HttpTestServer::serveFolder(const QByteArray& prefix, const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    m_folders[prefix] = folder;
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, so the caller can walk it while the server thread goes on recording.
    return m_requests;
}

QList<HttpTestServer::Request> HttpTestServer::requestsTo(const QByteArray& path) const
{
    QMutexLocker lock(&m_mutex);
    QList<Request> out;
    for (const auto& r : m_requests)
        if (r.pathOnly() == path)
            out.append(r);
    return out;
}

// Takes no lock itself: requestsTo() does, and the mutex is not recursive.
int HttpTestServer::requestCount(const QByteArray& path) const { return requestsTo(path).size(); }

void HttpTestServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

// Looks for an exact route, then a folder, then the fallback, and ends in 404. The lock covers
// only the recording and the choice; the handler runs after its release, so it may itself call
// route() or requests().
HttpTestServer::Response HttpTestServer::respond(const Request& request)
{
    Handler handler;
    QString file;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        auto it = m_routes.find(request.pathOnly());
        if (it != m_routes.end()) {
            handler = it->second;
        } else {
            // Prefixes are tried in key order and the first match ends the search: with "/a/" and
            // "/a/b/" registered, "/a/b/c" goes to the folder of "/a/".
            for (const auto& [prefix, folder] : m_folders) {
                if (request.pathOnly().startsWith(prefix)) {
                    const QString name = QString::fromUtf8(request.pathOnly().mid(prefix.size()));
                    // A name containing ".." selects no file, so the request goes on to the
                    // fallback or 404.
                    if (!name.contains(QLatin1String("..")))
                        file = folder + QLatin1Char('/') + name;
                    break;
                }
            }
            if (file.isEmpty())
                handler = m_fallback;
        }
    }
    if (handler)
        return handler(request);
    if (!file.isEmpty()) {
        // Read in full for each request, so a changed file shows at once. One that cannot be
        // opened ends in the 404 below and not in the fallback.
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            Response r;
            r.body = f.readAll();
            r.supportRange = true;
            r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
            return r;
        }
    }
    return Response::withStatus(404);
}

void HttpTestServer::setFallback(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // An empty handler brings the 404 back.
    m_fallback = std::move(handler);
}
