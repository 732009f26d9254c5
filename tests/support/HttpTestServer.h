// A small HTTP/1.1 server for tests, bound to 127.0.0.1 on a port the system
// picks.
//
// It runs on its own thread, so a test may call a blocking fetch (Inet::OpenURL)
// from the user-interface thread and still get an answer. Routes are exact
// paths (the query is part of the path: "/list?p=2"); a request for a path
// without a route gets "404 Not Found". Every complete request is recorded
// (method, target, headers, body) before it is answered.
//
// A response can wait before it answers (time-outs), close the connection
// without answering, send its body with Content-Length, chunked, or ended by
// closing the connection, and keep the connection open for further requests
// (the default, as HTTP/1.1 does) or close it after the answer. What follows
// its headers can drip (a few bytes at a time, slow links and stalls) and can
// be held back after a number of bytes until the test calls release(). It can
// also send, instead of an answer, a head that never ends (interim answers or
// header lines that keep coming, and never a body).
//
// Handlers run on the server's thread: they must not touch widgets, and data
// they share with the test needs its own lock. Request bodies are read by
// Content-Length only (no chunked request bodies).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class HttpTestServer {
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;  // "GET", "POST", ...
        QByteArray target;  // as sent: path and query, "/a/b?c=d"
        QByteArray version; // "HTTP/1.1"
        HeaderList headers; // in the order sent, names as sent
        QByteArray body;
        int connection = 0; // serial number of the connection it came on (1, 2, ...)

        // The value of the first header called `name` (case ignored); empty when none.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    enum class Framing {
        ContentLength, // "Content-Length" header (added unless the headers hold one)
        Chunked,       // "Transfer-Encoding: chunked", body in pieces of chunkSize bytes
        CloseDelimited // no length: the body ends when the connection closes
    };

    struct Response {
        int status = 200;
        QByteArray reason;         // empty: the usual phrase for the status ("Not Found")
        HeaderList headers;        // sent as given, after the status line
        QByteArray body;
        Framing framing = Framing::ContentLength;
        int chunkSize = 1000;      // for Framing::Chunked
        int delayMs = 0;           // silence before anything is sent
        bool closeWithoutAnswer = false; // after the delay, close the connection, send nothing
        bool closeAfter = false;   // close the connection after this answer
        // What follows the headers (the body, with its chunk lines when
        // chunked) goes out `dripBytes` at a time, one piece every
        // `dripEveryMs`; 0: all at once.
        int dripBytes = 0;
        int dripEveryMs = 0;
        // After this many bytes of what follows the headers, the rest waits
        // until release() (or for ever); -1: nothing is held back.
        qint64 holdAfterBytes = -1;
        // Instead of the answer (after the delay): `endlessHeadStart` once,
        // then `endlessHeadLine` every `endlessHeadEveryMs` for as long as the
        // connection stays open. Empty `endlessHeadLine`: an ordinary answer.
        QByteArray endlessHeadStart;
        QByteArray endlessHeadLine;
        int endlessHeadEveryMs = 100;

        // A redirect: `status` (301, 302, 303, 307, 308) with a Location header.
        static Response redirect(int status, const QByteArray &location);
        // Heads that never end, about 10 KB a second and never a body byte:
        // interim "102 Processing" answers, or header lines of a "200 OK".
        static Response endlessInterimAnswers();
        static Response endlessHeaderLines();
    };

    using Handler = std::function<Response(const Request &)>;

    // Starts listening; the port is known when the constructor returns.
    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    // Routes for an exact target; a later route for the same target replaces the earlier one.
    void route(const QString &path, int status, const QByteArray &body, const HeaderList &headers = {});
    void route(const QString &path, const Response &response);
    void route(const QString &path, Handler handler);
    // Answers every target that has no route of its own (instead of "404 Not Found").
    void setFallback(Handler handler);

    quint16 port() const;
    // "http://127.0.0.1:PORT" followed by `path` ("/x" gives "http://127.0.0.1:PORT/x").
    QString url(const QString &path = QStringLiteral("/")) const;
    // "127.0.0.1:PORT" followed by `path`: the same address without a scheme.
    QString hostAndPort(const QString &path = QString()) const;

    // The requests received so far, oldest first (a copy; safe from the test's thread).
    QList<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    // Connections accepted so far (keep-alive reuse shows as fewer connections than requests).
    int connectionCount() const;
    // Runs the test thread's events until `count` requests have arrived or `timeoutMs` passed.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    // Lets every answer held back by holdAfterBytes, now or later, go on.
    void release();
    // How many answers are waiting for release() right now.
    int heldCount() const;

private:
    class Worker;     // lives on the server's thread: the listening socket
    class Connection; // lives on the server's thread: one accepted connection
    struct Shared;    // routes and records, under a lock
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<class QThread> m_thread;
    Worker *m_worker = nullptr; // owned by the server's thread; deleted there
    quint16 m_port = 0;
};
