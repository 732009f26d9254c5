/*
 * Wraps a QTcpSocket as the socket control's client side: calls return at once, and results show
 * up later through State(), ErrorNumber() and the DataArrival signal. Qt's socket errors are
 * turned into the control's numbers by errorNumberFor() and recorded by setError(). m_errorState
 * holds State() at 9 until Close() or the next Connect() clears it. A peer's orderly close sets
 * m_peerClosed instead, which makes State() report closing.
 */
#include "Winsock.h"

#include <QTcpSocket>

namespace {
// The control's error number (sck...) for a socket error of Qt.
int errorNumberFor(QAbstractSocket::SocketError error)
{
    // Access and resource errors both map to sckConnectAborted; any error not listed gives
    // sckUnknownError.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return Winsock::sckConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return Winsock::sckHostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return Winsock::sckTimedout;
    case QAbstractSocket::NetworkError:
        return Winsock::sckNetworkUnreachable;
    case QAbstractSocket::RemoteHostClosedError:
        return Winsock::sckConnectionReset;
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
        return Winsock::sckConnectAborted;
    default:
        return Winsock::sckUnknownError;
    }
}

QString badStateText()
{
    return Winsock::tr("Wrong protocol or connection state for the requested transaction or request");
}
} // namespace

Winsock::Winsock(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        // bytesAvailable() is 64-bit, so it is clamped to INT_MAX to fit the signal's int
        // argument.
        emit DataArrival(int(qMin<qint64>(m_socket->bytesAvailable(), INT_MAX)));
    });
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &Winsock::socketError);
}

Winsock::~Winsock()
{
    // Nobody hears from a socket that is going away.
    m_socket->disconnect(this);
    // abort() drops the connection at once, discarding bytes still queued.
    m_socket->abort();
}

bool Winsock::Connect()
{
    if (!startConnect())
        return false;
    // These checks run after startConnect() has cleared the error, so a bad host or port sets
    // State() to 9. A busy socket, refused inside startConnect(), keeps its state.
    if (m_remoteHost.trimmed().isEmpty()) {
        setError(sckInvalidArgument, tr("No host name given"), true);
        return false;
    }
    if (m_remotePort < 1 || m_remotePort > 65535) {
        setError(sckInvalidArgument, tr("Invalid port number: %1").arg(m_remotePort), true);
        return false;
    }
    // The range check above keeps the quint16 cast from wrapping; 65536 would otherwise become
    // port 0.
    m_socket->connectToHost(m_remoteHost.trimmed(), quint16(m_remotePort));
    return true;
}

bool Winsock::Connect(const QString &host, int port)
{
    m_remoteHost = host;
    m_remotePort = port;
    return Connect();
}

bool Winsock::Connect(const QString &host, const QString &port)
{
    bool ok = false;
    const int number = port.trimmed().toInt(&ok);
    if (ok)
        return Connect(host, number);
    // The host is stored even though the port text is not a number, such as "abc". A busy socket
    // then gets sckBadState with its state unchanged; otherwise the state becomes 9 with
    // sckInvalidArgument.
    m_remoteHost = host;
    if (startConnect())
        setError(sckInvalidArgument, tr("Invalid port number: \"%1\"").arg(port), true);
    return false;
}

bool Winsock::startConnect()
{
    // sckError counts as closed, so a failed connect can be retried without calling Close() first.
    if (State() != sckClosed && State() != sckError) {
        setError(sckBadState, badStateText(), false);
        return false;
    }
    m_socket->abort();
    m_peerClosed = false;
    clearError();
    return true;
}

int Winsock::State() const
{
    // A recorded error outranks whatever state the Qt socket reports.
    if (m_errorState)
        return sckError;
    switch (m_socket->state()) {
    case QAbstractSocket::HostLookupState:
        return sckResolvingHost;
    case QAbstractSocket::ConnectingState:
        return sckConnecting;
    case QAbstractSocket::ConnectedState:
        return sckConnected;
    case QAbstractSocket::ClosingState:
        return sckClosing;
    case QAbstractSocket::UnconnectedState:
        // After the peer closes, Qt reports unconnected, but this still gives 8 until Close() or
        // Connect() resets m_peerClosed.
        return m_peerClosed ? sckClosing : sckClosed;
    default:
        return sckClosed;
    }
}

bool Winsock::SendData(const QByteArray &data)
{
    // Passing false records the number and text but leaves the connection usable, not in state 9.
    if (m_socket->state() != QAbstractSocket::ConnectedState || m_errorState) {
        setError(sckBadState, badStateText(), false);
        return false;
    }
    // write() gives -1 on failure, so any count other than the full size is treated as a broken
    // connection.
    if (m_socket->write(data) != data.size()) {
        setError(errorNumberFor(m_socket->error()), m_socket->errorString(), true);
        return false;
    }
    return true;
}

bool Winsock::SendData(const QString &text)
{
    return SendData(text.toUtf8());
}

QByteArray Winsock::GetData()
{
    return m_socket->readAll();
}

void Winsock::Close()
{
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->flush(); // hand the last queued bytes to the system before the close
    m_socket->abort();
    m_peerClosed = false;
    clearError();
}

void Winsock::socketError()
{
    const QAbstractSocket::SocketError error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // The peer's orderly close is no error of ours: the state says "closing".
        m_peerClosed = true;
        return;
    }
    setError(errorNumberFor(error), m_socket->errorString(), true);
}

void Winsock::setError(int number, const QString &description, bool errorState)
{
    m_errorNumber = number;
    m_errorDescription = description;
    // Passing false never clears m_errorState; only clearError() resets it.
    if (errorState)
        m_errorState = true;
}

void Winsock::clearError()
{
    m_errorNumber = sckNoError;
    m_errorDescription.clear();
    m_errorState = false;
}
