// The peers of the benches, run as processes of their own (bench/siteserver):
// a web site server and an SMTP sink. Each prints its port on its first line.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>

class PeerProcess {
public:
    PeerProcess() = default;
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;
    ~PeerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // Starts `program` and reads the port it prints; false when it does not start.
    bool start(const QString &program, const QStringList &arguments = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(5000))
                return false;
        }
        m_port = quint16(m_process.readLine().trimmed().toUInt());
        return m_port != 0;
    }

    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// The number of messages the SMTP sink on `port` has taken; -1 when it does not answer.
inline long sinkMessages(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return -1;
    QByteArray received;
    const auto line = [&]() -> QByteArray {
        while (!received.contains('\n')) {
            if (!socket.waitForReadyRead(5000))
                return {};
            received += socket.readAll();
        }
        const qsizetype end = received.indexOf('\n');
        const QByteArray text = received.left(end).trimmed();
        received.remove(0, end + 1);
        return text;
    };
    line(); // greeting
    socket.write("XCNT\r\n");
    const QByteArray answer = line();
    socket.write("QUIT\r\n");
    socket.waitForBytesWritten(1000);
    if (!answer.startsWith("250 "))
        return -1;
    bool ok = false;
    const long count = answer.mid(4).toLong(&ok);
    return ok ? count : -1;
}
