// The TCP socket component, used as a client: connect to a host and a port,
// watch the connection state, send, be told when data arrives, read it, close.
//
// As the Windows socket control that the mail code was written against,
// Connect() returns at once and the connection is reported later through
// State(); SendData() queues its bytes without waiting; DataArrival is
// delivered only while the event loop runs (the callers pump events while they
// wait). State() gives that control's numbers:
//   0 closed, 4 resolving the host, 6 connecting, 7 connected,
//   8 closing (also: the peer has closed the connection, call Close()),
//   9 error (a failed connect, a broken connection, a refused argument).
// Errors keep that control's error numbers (sckConnectionRefused, ...) with a
// readable text.
// Not reproduced: listening, UDP, LocalPort/LocalIP and the Connect/Close/Error
// events; nothing here uses them. Texts handed to SendData() go out as UTF-8
// (there is no ANSI code page on this platform to send them in).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

class Winsock : public QObject {
    Q_OBJECT
public:
    enum StateConstants {
        sckClosed = 0,
        sckResolvingHost = 4,
        sckConnecting = 6,
        sckConnected = 7,
        sckClosing = 8,
        sckError = 9,
    };
    enum ErrorConstants {
        sckNoError = 0,
        sckInvalidArgument = 10014,  // empty host, port that is no number
        sckNetworkUnreachable = 10051,
        sckConnectAborted = 10053,
        sckConnectionReset = 10054,
        sckNotConnected = 10057,
        sckTimedout = 10060,
        sckConnectionRefused = 10061,
        sckHostNotFound = 11001,
        sckBadState = 40006,         // wrong connection state for the request
        sckUnknownError = 40020,
    };

    explicit Winsock(QObject *parent = nullptr);
    ~Winsock() override;

    QString RemoteHost() const { return m_remoteHost; }
    void setRemoteHost(const QString &host) { m_remoteHost = host; }
    int RemotePort() const { return m_remotePort; }
    void setRemotePort(int port) { m_remotePort = port; }

    // Starts connecting to RemoteHost at RemotePort and returns at once. False
    // (and State() 9) when the host is empty or the port out of range; false,
    // with the state unchanged, when the socket is not closed.
    bool Connect();
    // Sets RemoteHost and RemotePort, then connects. The port may be given as
    // text, as typed into a box: blanks around it are allowed, anything that
    // is not a number from 1 to 65535 is refused.
    bool Connect(const QString &host, int port);
    bool Connect(const QString &host, const QString &port);

    int State() const;

    // Queues the bytes for sending; false when not connected.
    bool SendData(const QByteArray &data);
    bool SendData(const QString &text);

    // Everything that has arrived and not been read yet; reading takes it out.
    QByteArray GetData();

    // Closes the connection at once, whatever its state; unread data is dropped.
    void Close();

    // The last error (0 when none since the last Close or Connect).
    int ErrorNumber() const { return m_errorNumber; }
    QString ErrorDescription() const { return m_errorDescription; }

signals:
    // Data has arrived; bytesTotal is what is now waiting to be read.
    void DataArrival(int bytesTotal);

private:
    bool startConnect();
    void socketError();
    void setError(int number, const QString &description, bool errorState);
    void clearError();

    QTcpSocket *m_socket = nullptr;
    QString m_remoteHost;
    int m_remotePort = 0;
    int m_errorNumber = sckNoError;
    QString m_errorDescription;
    bool m_errorState = false;
    bool m_peerClosed = false;
};
