#include "HttpTestServer.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

// Shared by the server, the Worker and every Connection through shared_ptr; `held` counts
// connections now stopped at their holdAfterBytes, and `released`, once set, is never reset.
struct HttpTestServer::Shared {
    mutable QMutex mutex;
    QHash<QString, Handler> routes;
    Handler fallback;
    QList<Request> requests;
    int connections = 0;
    bool released = false;
    int held = 0;
};

namespace {

// The reason phrase used when a Response gives none; any status not listed here gets "Status".
QByteArray standardReason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool hasHeaderIn(const HttpTestServer::HeaderList &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Statuses 1xx, 204 and 304 get neither a framing header nor body bytes from encodeResponse.
bool statusHasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Parses one request from the front of `buffer`; false while it is incomplete.
bool takeRequest(QByteArray &buffer, HttpTestServer::Request &request)
{
    // A request is only taken once its blank line has arrived; lines are split on LF and trimmed,
    // so CRLF and bare LF endings both parse.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    HttpTestServer::Request parsed;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    parsed.method = first.value(0);
    parsed.target = first.value(1);
    parsed.version = first.value(2);
    // A request without Content-Length has an empty body; with several, the last one wins.
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        parsed.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    const qsizetype bodyStart = end + 4;
    // Example: the head ends at 100, so the body starts at 104; with Content-Length 10 this waits
    // until the buffer holds 114 bytes, then removes exactly those and leaves any pipelined bytes
    // after them.
    if (buffer.size() - bodyStart < length)
        return false;
    parsed.body = buffer.mid(bodyStart, length);
    buffer.remove(0, bodyStart + length);
    request = parsed;
    return true;
}

// Content-Length is added only for ContentLength framing when the handler set none; for Chunked
// the body goes out in pieces of chunkSize (at least 1), e.g. "abcde" with chunkSize 2 gives 2 ab,
// 2 cd, 1 e, then the 0 chunk.
QByteArray encodeResponse(const HttpTestServer::Response &r, bool headRequest)
{
    const bool noBody = statusHasNoBody(r.status);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' '
                     + (r.reason.isEmpty() ? standardReason(r.status) : r.reason) + "\r\n";
    for (const auto &h : r.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (!noBody) {
        if (r.framing == HttpTestServer::Framing::ContentLength && !hasHeaderIn(r.headers, "Content-Length"))
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        if (r.framing == HttpTestServer::Framing::Chunked)
            out += "Transfer-Encoding: chunked\r\n";
    }
    if (r.closeAfter || r.framing == HttpTestServer::Framing::CloseDelimited)
        out += "Connection: close\r\n";
    out += "\r\n";
    // A HEAD answer keeps the Content-Length of the body it would have had, but carries no body
    // bytes.
    if (noBody || headRequest)
        return out;
    if (r.framing != HttpTestServer::Framing::Chunked)
        return out + r.body;
    const qsizetype piece = qMax(1, r.chunkSize);
    for (qsizetype at = 0; at < r.body.size(); at += piece) {
        const QByteArray chunk = r.body.mid(at, piece);
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

// One accepted connection: reads requests one after the other and answers each
// before it looks at the next (so pipelined requests are answered in order).
class HttpTestServer::Connection : public QObject {
public:
    // The socket is reparented so it dies with the connection, a disconnect deletes the
    // connection, and the first readMore picks up bytes that arrived before the connect.
    Connection(QTcpSocket *socket, int serial, std::shared_ptr<Shared> shared,
                   QObject *parent)
        : QObject(parent), m_socket(socket), m_serial(serial), m_shared(std::move(shared))
    {
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::readMore);
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        readMore();
    }

private:
    void readMore()
    {
        m_buffer += m_socket->readAll();
        serveNext();
    }

    void serveNext()
    {
        // Only one request is answered at a time: while an answer is delayed, dripping or held,
        // new requests just stay in m_buffer, and sendRest calls serveNext once it is done, which
        // keeps pipelined answers in order.
        if (m_answering || m_closing)
            return;
        HttpTestServer::Request request;
        if (!takeRequest(m_buffer, request))
            return;
        request.connection = m_serial;
        HttpTestServer::Handler handler;
        {
            // The request is recorded before its handler runs, so requestCount already counts it
            // during a delay; the handler is called outside the lock, so it may call route() or
            // the counters without deadlocking on the non-recursive mutex.
            QMutexLocker lock(&m_shared->mutex);
            m_shared->requests.append(request);
            const QString path = QString::fromUtf8(request.target);
            // Keys are matched against the whole target, query included; with no route the
            // fallback is used, and with no fallback the 404 below.
            handler = m_shared->routes.value(path, m_shared->fallback);
        }
        HttpTestServer::Response response;
        if (handler) {
            response = handler(request);
        } else {
            response.status = 404;
            response.body = "Not Found";
        }
        const bool head = request.method == "HEAD";
        const bool clientCloses = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
        m_answering = true;
        if (response.delayMs > 0) {
            // The timer is tied to this connection, so if the connection is deleted first, the
            // answer is simply dropped.
            QTimer::singleShot(response.delayMs, this, [this, response, head, clientCloses] {
                answer(response, head, clientCloses);
            });
        } else {
            answer(response, head, clientCloses);
        }
    }

    void answer(const HttpTestServer::Response &response, bool head, bool clientCloses)
    {
        m_answering = false;
        if (response.closeWithoutAnswer) {
            close();
            return;
        }
        // endlessHeadStart (possibly empty) is followed by endlessHeadLine over and over;
        // m_answering stays true, so no later request is served and only the connection's end
        // stops it.
        if (!response.endlessHeadLine.isEmpty()) {
            m_socket->write(response.endlessHeadStart);
            m_response = response;
            m_answering = true;
            sendEndlessHead();
            return;
        }
        const QByteArray encoded = encodeResponse(response, head);
        // The headers go out at once; only the bytes after them pass through sendRest's dripping
        // and holding, and for HEAD or bodiless statuses m_rest is empty.
        const qsizetype headerEnd = encoded.indexOf("\r\n\r\n") + 4;
        m_socket->write(encoded.left(headerEnd));
        m_rest = encoded.mid(headerEnd);
        m_restSent = 0;
        m_response = response;
        m_clientCloses = clientCloses;
        m_answering = true;
        sendRest();
    }

    // Sends what follows the headers as the response asks: at once, dripping,
    // or held back until the test releases it.
    void sendRest()
    {
        const qint64 holdAt = m_response.holdAfterBytes;
        // Example: with holdAfterBytes 4 and a 10-byte body, the first call sends 4 bytes (capped
        // below), the next finds 4 sent and polls every kHoldPollMs, counted once in held, until
        // release(), then sends the other 6.
        if (holdAt >= 0 && m_restSent >= holdAt && m_restSent < m_rest.size()) {
            QMutexLocker lock(&m_shared->mutex);
            if (!m_shared->released) {
                if (!m_holding) {
                    m_holding = true;
                    ++m_shared->held;
                }
                QTimer::singleShot(kHoldPollMs, this, &Connection::sendRest);
                return;
            }
            if (m_holding) {
                m_holding = false;
                --m_shared->held;
            }
        }
        qint64 piece = m_rest.size() - m_restSent;
        if (m_response.dripBytes > 0)
            piece = qMin<qint64>(piece, m_response.dripBytes);
        if (holdAt >= 0 && m_restSent < holdAt)
            piece = qMin(piece, holdAt - m_restSent);
        m_socket->write(m_rest.mid(m_restSent, piece));
        m_restSent += piece;
        if (m_restSent < m_rest.size()) {
            // When dripping, the next piece follows after dripEveryMs; otherwise a zero timer
            // sends it on the next turn of the event loop.
            QTimer::singleShot(m_response.dripBytes > 0 ? m_response.dripEveryMs : 0, this, &Connection::sendRest);
            return;
        }
        m_answering = false;
        m_rest.clear();
        // CloseDelimited needs the close because the connection's end is what marks the end of
        // that body.
        if (m_response.closeAfter || m_clientCloses || m_response.framing == HttpTestServer::Framing::CloseDelimited) {
            close();
            return;
        }
        // Goes on with a request already waiting in the buffer, if any.
        serveNext();
    }

    // One more line of a head that never ends; the connection's end stops it.
    void sendEndlessHead()
    {
        m_socket->write(m_response.endlessHeadLine);
        // The interval is at least 1 ms even when endlessHeadEveryMs is zero or less.
        QTimer::singleShot(qMax(1, m_response.endlessHeadEveryMs), this, &Connection::sendEndlessHead);
    }

    void close()
    {
        // m_closing keeps serveNext from starting another answer; when the socket is already
        // unconnected, the connection is scheduled for deletion here as well.
        m_closing = true;
        m_socket->disconnectFromHost();
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
    }

    QTcpSocket *m_socket;
    int m_serial;
    std::shared_ptr<Shared> m_shared;
    QByteArray m_buffer;
    bool m_answering = false;
    bool m_closing = false;
    // The answer being sent: what follows its headers, and how much of it went out.
    HttpTestServer::Response m_response;
    QByteArray m_rest;
    qint64 m_restSent = 0;
    bool m_clientCloses = false;
    bool m_holding = false;
    static constexpr int kHoldPollMs = 10;

public:
    // A connection deleted while holding gives back its count, so heldCount drops.
    ~Connection() override
    {
        if (m_holding) {
            QMutexLocker lock(&m_shared->mutex);
            --m_shared->held;
        }
    }
};

class HttpTestServer::Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    // Port 0 lets the system pick a free port, and failing to listen ends the test process; each
    // new socket gets the next serial under the lock (1 for the first) and a Connection parented
    // to the Worker, so shutdown() deletes it.
    quint16 listen()
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            qFatal("HttpTestServer: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                int serial = 0;
                {
                    QMutexLocker lock(&m_shared->mutex);
                    serial = ++m_shared->connections;
                }
                new Connection(socket, serial, m_shared, this);
            }
        });
        return m_server->serverPort();
    }

    // Runs on the server's thread: everything with a socket notifier goes here.
    void shutdown()
    {
        // The children list is copied first because each delete changes it.
        const QObjectList children = this->children();
        for (QObject *child : children)
            delete child;
        m_server = nullptr;
    }

private:
    std::shared_ptr<Shared> m_shared;
    QTcpServer *m_server = nullptr;
};

// Gives the value of the first header with that name, compared without case; an empty array when
// there is none.
QByteArray HttpTestServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool HttpTestServer::Request::hasHeader(const QByteArray &name) const
{
    return hasHeaderIn(headers, name);
}

HttpTestServer::Response HttpTestServer::Response::redirect(int status, const QByteArray &location)
{
    Response r;
    r.status = status;
    r.headers.append({"Location", location});
    return r;
}

namespace {
constexpr int kEndlessHeadPadBytes = 1000;
} // namespace

// Every line is a complete 102 interim answer padded to about 1 KB, sent again and again with no
// final answer ever following.
HttpTestServer::Response HttpTestServer::Response::endlessInterimAnswers()
{
    Response r;
    r.endlessHeadLine = "HTTP/1.1 102 Processing\r\nX-Wait: " + QByteArray(kEndlessHeadPadBytes, 'p') + "\r\n\r\n";
    return r;
}

// A 200 head announcing a 10-byte body, followed by padding header lines without end, so the blank
// line closing the head never comes.
HttpTestServer::Response HttpTestServer::Response::endlessHeaderLines()
{
    Response r;
    r.endlessHeadStart = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n";
    r.endlessHeadLine = "X-Pad: " + QByteArray(kEndlessHeadPadBytes, 'p') + "\r\n";
    return r;
}

// The Worker is moved before the thread starts, and the blocking call waits until listen() has run
// on that thread and its port is stored in m_port, so port() is valid when the constructor
// returns.
HttpTestServer::HttpTestServer() : m_shared(std::make_shared<Shared>()), m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(QStringLiteral("HttpTestServer"));
    m_worker = new Worker(m_shared);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [this] { return m_worker->listen(); }, Qt::BlockingQueuedConnection,
                              &m_port);
}

HttpTestServer::~HttpTestServer()
{
    // Shutdown runs on the server's thread and is waited for before the thread quits; the Worker
    // itself is deleted only after the thread has stopped.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

void HttpTestServer::route(const QString &path, int status, const QByteArray &body, const HeaderList &headers)
{
    Response r;
    r.status = status;
    r.body = body;
    r.headers = headers;
    route(path, r);
}

void HttpTestServer::route(const QString &path, const Response &response)
{
    // Each matching request gets its own copy of the same response.
    route(path, [response](const Request &) { return response; });
}

void HttpTestServer::route(const QString &path, Handler handler)
{
    QMutexLocker lock(&m_shared->mutex);
    // A later route for the same path replaces the earlier one.
    m_shared->routes.insert(path, std::move(handler));
}

void HttpTestServer::setFallback(Handler handler)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->fallback = std::move(handler);
}

quint16 HttpTestServer::port() const
{
    return m_port;
}

QString HttpTestServer::url(const QString &path) const
{
    return QStringLiteral("http://") + hostAndPort(path);
}

QString HttpTestServer::hostAndPort(const QString &path) const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port) + path;
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->requests;
}

int HttpTestServer::requestCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return int(m_shared->requests.size());
}

void HttpTestServer::clearRequests()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->requests.clear();
}

int HttpTestServer::connectionCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->connections;
}

void HttpTestServer::release()
{
    QMutexLocker lock(&m_shared->mutex);
    // Held connections notice this within kHoldPollMs and send the rest; the release applies to
    // every connection from then on.
    m_shared->released = true;
}

int HttpTestServer::heldCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->held;
}

bool HttpTestServer::waitForRequests(int count, int timeoutMs) const
{
    // Processes events on the calling thread while polling the count, and gives false if `count`
    // requests have not been recorded within timeoutMs.
    return QTest::qWaitFor([this, count] { return requestCount() >= count; }, timeoutMs);
}
