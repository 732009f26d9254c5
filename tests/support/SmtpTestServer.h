// A scripted SMTP server for tests, listening on 127.0.0.1 at a port the
// system picks. It records every byte it receives, answers each command with
// the reply the test chose (multi-line replies, silence, a reply followed by
// a close), can refuse chosen recipients, and collects the messages it took.
//
// It lives on the thread that creates it, the test's own: the exchange under
// test pumps events while it waits, and the server answers inside those
// waits, as a server in another process would. Nothing here blocks.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

class SmtpTestServer : public QObject {
    Q_OBJECT
public:
    enum class Verb { Greeting, Helo, Mail, Rcpt, Data, EndOfData, Quit };
    enum class After { Stay, Close };

    struct Message {
        QByteArray helo;                 // argument of HELO
        QByteArray mailFrom;             // argument of MAIL, as sent ("FROM: <a@b>")
        QList<QByteArray> recipients;    // arguments of the accepted RCPT commands
        QByteArray data;                 // the DATA block with the dot-stuffing undone, end mark excluded
    };

    explicit SmtpTestServer(QObject *parent = nullptr);
    ~SmtpTestServer() override;

    // Starts listening on 127.0.0.1, port 0.
    bool listen();
    quint16 port() const;
    QString portText() const { return QString::number(port()); }

    // The reply to a verb: its lines joined by "\r\n", without the final line
    // break. An empty reply is silence: the server hangs and answers nothing
    // more on that connection, though it goes on reading. With
    // After::Close the server closes the connection after the reply.
    // Defaults: 220, 250, 250, 250, 354, 250, and 221 followed by a close.
    void setReply(Verb verb, const QByteArray &reply, After after = After::Stay);
    // A RCPT TO naming this address (between the angle brackets) gets this reply.
    void setRecipientReply(const QByteArray &address, const QByteArray &reply);
    // The lines of a multi-line reply go out this many milliseconds apart.
    void setLineDelay(int milliseconds) { m_lineDelayMs = milliseconds; }

    // Every byte received, all connections in order of their opening.
    QByteArray received() const;
    QList<QByteArray> receivedPerConnection() const;
    // "C: line" for each line received and "S: line" for each line sent, in
    // the order in which they happened.
    QStringList dialogue() const { return m_dialogue; }
    // The messages whose end of data was answered with 2xx.
    QList<Message> messages() const { return m_messages; }
    int connectionCount() const { return int(m_connections.size()); }

    // Pumps events until every connection so far has been closed by the
    // client or the server (so everything sent has been read); false after
    // `milliseconds`.
    bool waitForAllClosed(int milliseconds = 5000);

private:
    struct Script {
        QByteArray reply;
        After after = After::Stay;
    };
    struct Connection;

    void accept();
    void readFrom(Connection *connection);
    void commandLine(Connection *connection, const QByteArray &line);
    void dataLine(Connection *connection, const QByteArray &line);
    void answer(Connection *connection, const Script &script);
    void drain(Connection *connection);

    QTcpServer *m_server = nullptr;
    QList<Connection *> m_connections;
    Script m_scripts[7];
    QList<QPair<QByteArray, QByteArray>> m_recipientReplies;
    int m_lineDelayMs = 0;
    QStringList m_dialogue;
    QList<Message> m_messages;
};
