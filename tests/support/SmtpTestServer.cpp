/*
 * Runs a scripted SMTP exchange on the test's thread. accept greets each new connection. readFrom
 * cuts what arrives into CRLF lines and passes them to commandLine or, between an accepted DATA
 * and the lone dot, to dataLine. Both reply through answer, which queues the scripted lines in the
 * connection's outbox, where an empty entry stands for a close; drain writes them out, spaced by
 * the line delay. Connection records are kept until the server is destroyed, so received() and the
 * closed flags stay readable after a peer has gone.
 */
#include "SmtpTestServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct SmtpTestServer::Connection {
    // A QPointer, because the socket is deleted later once it disconnects; every use checks it for
    // null first.
    QPointer<QTcpSocket> socket;
    QByteArray received;
    QByteArray pending;          // received, not yet a whole line
    QList<QByteArray> outbox;    // lines to send; an empty entry means "close now"
    // Set while a line-delay timer is pending, so that lines queued in the meantime wait their
    // turn in the outbox instead of going out at once.
    bool draining = false;
    bool inData = false;
    bool closed = false;
    bool hung = false;           // a silent reply: the server answers nothing more
    Message message;
    QByteArray data;
};

SmtpTestServer::SmtpTestServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // Indexed by the value of Verb; m_scripts holds one entry for each of the seven verbs.
    m_scripts[int(Verb::Greeting)] = {"220 localhost test server ready", After::Stay};
    m_scripts[int(Verb::Helo)] = {"250 localhost", After::Stay};
    m_scripts[int(Verb::Mail)] = {"250 OK", After::Stay};
    m_scripts[int(Verb::Rcpt)] = {"250 OK", After::Stay};
    m_scripts[int(Verb::Data)] = {"354 End data with <CR><LF>.<CR><LF>", After::Stay};
    m_scripts[int(Verb::EndOfData)] = {"250 OK queued", After::Stay};
    m_scripts[int(Verb::Quit)] = {"221 Bye", After::Close};
    connect(m_server, &QTcpServer::newConnection, this, &SmtpTestServer::accept);
}

SmtpTestServer::~SmtpTestServer()
{
    // Each Connection is owned by this list; a socket that is still open is aborted before its
    // record is deleted.
    for (Connection *connection : std::as_const(m_connections)) {
        if (connection->socket)
            connection->socket->abort();
        delete connection;
    }
}

bool SmtpTestServer::listen()
{
    // Port 0 lets the system choose; port() reads 0 until this succeeds.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 SmtpTestServer::port() const
{
    return m_server->serverPort();
}

void SmtpTestServer::setReply(Verb verb, const QByteArray &reply, After after)
{
    m_scripts[int(verb)] = {reply, after};
}

void SmtpTestServer::setRecipientReply(const QByteArray &address, const QByteArray &reply)
{
    m_recipientReplies.append({address, reply});
}

QByteArray SmtpTestServer::received() const
{
    QByteArray all;
    for (const Connection *connection : m_connections)
        all += connection->received;
    return all;
}

QList<QByteArray> SmtpTestServer::receivedPerConnection() const
{
    QList<QByteArray> list;
    for (const Connection *connection : m_connections)
        list.append(connection->received);
    return list;
}

bool SmtpTestServer::waitForAllClosed(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    const auto allClosed = [this] {
        for (const Connection *connection : std::as_const(m_connections)) {
            if (!connection->closed)
                return false;
        }
        return true;
    };
    while (!allClosed()) {
        if (deadline.hasExpired())
            return false;
        // Waits at most 50 ms for events, so the loop sleeps instead of spinning and still looks
        // at the deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void SmtpTestServer::accept()
{
    // One newConnection signal can stand for several pending connections, so all of them are
    // taken.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *connection = new Connection;
        connection->socket = socket;
        m_connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readFrom(connection); });
        // Only the socket goes; the record stays, with closed set, so waitForAllClosed and
        // received() still see it.
        connect(socket, &QTcpSocket::disconnected, this, [connection] {
            connection->closed = true;
            if (connection->socket)
                connection->socket->deleteLater();
        });
        answer(connection, m_scripts[int(Verb::Greeting)]);
    }
}

void SmtpTestServer::readFrom(Connection *connection)
{
    if (!connection->socket)
        return;
    const QByteArray bytes = connection->socket->readAll();
    connection->received += bytes;
    connection->pending += bytes;
    for (;;) {
        // Only CRLF ends a line: "HELO a\r\nMA" gives the line "HELO a" and leaves "MA" pending.
        const qsizetype end = connection->pending.indexOf("\r\n");
        if (end < 0)
            break;
        const QByteArray line = connection->pending.left(end);
        connection->pending.remove(0, end + 2);
        m_dialogue.append(QStringLiteral("C: ") + QString::fromUtf8(line));
        if (connection->inData)
            dataLine(connection, line);
        else
            commandLine(connection, line);
    }
}

void SmtpTestServer::commandLine(Connection *connection, const QByteArray &line)
{
    // The verb is the first four characters, case ignored, and the argument starts after one
    // separator: "MAIL FROM:<a@b>" gives "FROM:<a@b>".
    const QByteArray verb = line.left(4).toUpper();
    const QByteArray argument = line.mid(5);
    if (verb == "HELO" || verb == "EHLO") {
        // HELO or EHLO starts a fresh message; MAIL keeps the helo and clears only the recipients.
        connection->message = Message();
        connection->message.helo = argument;
        answer(connection, m_scripts[int(Verb::Helo)]);
    } else if (verb == "MAIL") {
        connection->message.mailFrom = argument;
        connection->message.recipients.clear();
        answer(connection, m_scripts[int(Verb::Mail)]);
    } else if (verb == "RCPT") {
        Script script = m_scripts[int(Verb::Rcpt)];
        const qsizetype open = argument.indexOf('<');
        const qsizetype close = argument.lastIndexOf('>');
        // The address lies between the first '<' and the last '>': "TO:<Ann@x>" gives "Ann@x".
        // Without both brackets the whole argument is compared.
        const QByteArray address = open >= 0 && close > open ? argument.mid(open + 1, close - open - 1) : argument;
        // Every matching entry is checked, so the last setRecipientReply for an address wins. Its
        // reply always keeps the connection open.
        for (const auto &[refused, reply] : std::as_const(m_recipientReplies)) {
            if (refused.compare(address, Qt::CaseInsensitive) == 0)
                script = {reply, After::Stay};
        }
        // Only recipients whose reply starts with '2' are recorded, as the full argument
        // ("TO:<Ann@x>").
        if (script.reply.startsWith('2'))
            connection->message.recipients.append(argument);
        answer(connection, script);
    } else if (verb == "DATA") {
        const Script &script = m_scripts[int(Verb::Data)];
        // The client's lines count as data only when the DATA reply starts with 354; otherwise
        // they are still read as commands.
        connection->inData = script.reply.startsWith("354");
        connection->data.clear();
        answer(connection, script);
    } else if (verb == "QUIT") {
        answer(connection, m_scripts[int(Verb::Quit)]);
    } else {
        answer(connection, {"500 Command not recognized", After::Stay});
    }
}

void SmtpTestServer::dataLine(Connection *connection, const QByteArray &line)
{
    if (line == ".") {
        connection->inData = false;
        const Script &script = m_scripts[int(Verb::EndOfData)];
        if (script.reply.startsWith('2')) {
            // A copy is stored, so a later MAIL on the same connection cannot change a message
            // already taken.
            Message message = connection->message;
            message.data = connection->data;
            m_messages.append(message);
        }
        answer(connection, script);
        return;
    }
    // Dot-stuffing is undone ("..x" becomes ".x") and each line gets its CRLF back, so the data
    // ends with CRLF.
    connection->data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
}

void SmtpTestServer::answer(Connection *connection, const Script &script)
{
    // Once a connection has hung, nothing more is sent on it, not even a close.
    if (connection->hung)
        return;
    if (script.reply.isEmpty()) {
        // An empty reply with After::Close still queues the close below, so the connection ends
        // without a word.
        connection->hung = true;
    } else {
        // The lines are split on '\n' and a trailing '\r' is dropped, so "250-a\r\n250 b" and
        // "250-a\n250 b" both go out as two CRLF lines.
        for (const QByteArray &line : script.reply.split('\n'))
            connection->outbox.append((line.endsWith('\r') ? line.chopped(1) : line) + "\r\n");
    }
    if (script.after == After::Close)
        connection->outbox.append(QByteArray());
    drain(connection);
}

void SmtpTestServer::drain(Connection *connection)
{
    // While a delay is pending, the timer's callback carries on with the outbox.
    if (connection->draining)
        return;
    while (!connection->outbox.isEmpty()) {
        if (!connection->socket)
            return;
        const QByteArray line = connection->outbox.takeFirst();
        if (line.isEmpty()) {
            // Lines queued after the close marker are never sent.
            connection->socket->disconnectFromHost();
            return;
        }
        m_dialogue.append(QStringLiteral("S: ") + QString::fromUtf8(line.chopped(2)));
        connection->socket->write(line);
        // The delay comes between entries, so it also comes before a queued close, but not after
        // the last line.
        if (m_lineDelayMs > 0 && !connection->outbox.isEmpty()) {
            connection->draining = true;
            // The timer's context is this server, and Connection records live as long as it does,
            // so the captured pointer is still valid when the timer fires.
            QTimer::singleShot(m_lineDelayMs, this, [this, connection] {
                connection->draining = false;
                drain(connection);
            });
            return;
        }
    }
}
