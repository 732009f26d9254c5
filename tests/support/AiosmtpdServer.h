// A real SMTP server for tests: Debian's aiosmtpd, run as its own process on
// 127.0.0.1 at a free port the system picked, with a small handler that
// writes every delivered message to a folder: the raw bytes as received
// (dot-stuffing undone) and what Python's email package reads from them
// (decoded subject, decoded body, content type).
//
// start() returns once the server answers with its greeting; the destructor
// (or stop()) ends the process. Chosen recipients can be refused at RCPT TO. A message is on disk before the server answers
// its end of data, so it can be read as soon as the exchange has returned.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class AiosmtpdServer {
public:
    struct Message {
        QString heloName;          // the name the client gave with HELO
        QString mailFrom;          // envelope sender
        QStringList recipients;    // envelope recipients
        QByteArray raw;            // the message as received
        QString subject;           // decoded
        QString contentType;       // "text/plain"
        QString charset;           // "us-ascii", "utf-8"
        QString transferEncoding;  // empty when none was given
        QString body;              // decoded body (transfer encoding and charset undone)
        QStringList defects;       // what the email package found wrong with the message
    };

    AiosmtpdServer();
    ~AiosmtpdServer();
    AiosmtpdServer(const AiosmtpdServer &) = delete;
    AiosmtpdServer &operator=(const AiosmtpdServer &) = delete;

    // Starts the server and waits until it greets; false (with the reason in
    // errorText()) when it could not be started.
    bool start();
    // Before start(): RCPT TO naming one of these addresses (exactly, between
    // the angle brackets) gets `reply` instead of being accepted.
    void setRefusedRecipients(const QStringList &addresses,
                              const QString &reply = QStringLiteral("550 5.1.1 Mailbox unavailable"));
    void stop();

    quint16 port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }
    QString errorText() const { return m_error; }
    // The folder the messages are written to.
    QString folder() const;

    // The messages delivered so far, oldest first.
    QList<Message> messages() const;

private:
    bool startOn(quint16 port);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QStringList m_refused;
    QString m_refusal;
};
