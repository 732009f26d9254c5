// The mail window's send loop over many recipients against a local SMTP sink,
// beside Postfix's smtp-source sending the same number of messages (one
// connection each) to the same sink, and beside a plain blocking client.
//
//   bench_bench_sendloop [counts...] [--smtp-source PATH] [--no-fetch]
//
// Counts default to 10000 and 20000. The sink is a small SMTP server on its
// own thread in this process; it takes every message and keeps nothing but a
// count. smtp-source is looked for at --smtp-source, $QV_SMTP_SOURCE, on the
// PATH and in /usr/sbin; when it is not there the bench unpacks it from
// Debian's postfix package into a temporary folder ("apt-get download postfix"
// and "dpkg-deb -x", nothing is installed) unless --no-fetch is given.
//
// Targets: the largest count takes at most 2.2 times as long as the smallest
// (per message, the loop does not slow down as the list grows), and the loop
// takes at most 3 times as long as smtp-source (or, without it, the plain client).
#include "mailer/SendMail.h"
#include "mail/SmtpExchange.h"
#include "platform/Winsock.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <optional>

namespace {

// The message of every run: a sender, a subject, a few lines and a footer.
const char *const kFrom = "bench@example.com";
const char *const kSubject = "Bench";
const char *const kText = "Hello,\r\nthis is one of many messages sent by the bench.\r\nRegards";
const char *const kFooter = "-- \r\nUnsubscribe: reply with STOP";
// smtp-source's payload, about the size of the loop's DATA block.
constexpr int kPayloadBytes = 350;
// Messages sent once before measuring.
constexpr int kWarmUpMessages = 200;

// ---------------------------------------------------------------- the sink

// An SMTP server on its own thread that accepts everything and counts messages.
class Sink {
public:
    ~Sink() { stop(); }

    bool start()
    {
        std::promise<quint16> ready;
        std::future<quint16> port = ready.get_future();
        m_thread.reset(QThread::create([this, &ready] {
            QEventLoop loop;
            QTcpServer server;
            if (!server.listen(QHostAddress::LocalHost, 0)) {
                ready.set_value(0);
                return;
            }
            QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
                while (QTcpSocket *socket = server.nextPendingConnection())
                    serve(socket);
            });
            m_loop = &loop;
            ready.set_value(server.serverPort());
            loop.exec();
            m_loop = nullptr;
        }));
        m_thread->start();
        m_port = port.get();
        return m_port != 0;
    }

    void stop()
    {
        if (!m_thread)
            return;
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        m_thread->wait();
        m_thread.reset();
    }

    quint16 port() const { return m_port; }
    qint64 delivered() const { return m_delivered.load(); }

private:
    struct Session {
        QByteArray buffer;
        bool inData = false;
    };

    void serve(QTcpSocket *socket)
    {
        auto session = std::make_shared<Session>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, session] {
            session->buffer += socket->readAll();
            qsizetype start = 0;
            for (;;) {
                const qsizetype end = session->buffer.indexOf('\n', start);
                if (end < 0)
                    break;
                const QByteArrayView line(session->buffer.constData() + start, end + 1 - start);
                start = end + 1;
                if (session->inData) {
                    if (line == ".\r\n" || line == ".\n") {
                        session->inData = false;
                        ++m_delivered;
                        socket->write("250 2.0.0 Ok: queued\r\n");
                    }
                    continue;
                }
                const QByteArray verb = line.first(qMin<qsizetype>(4, line.size())).toByteArray().toUpper();
                if (verb == "HELO" || verb == "EHLO") {
                    socket->write("250 sink.example\r\n");
                } else if (verb == "MAIL" || verb == "RCPT" || verb == "RSET" || verb == "NOOP") {
                    socket->write("250 2.1.0 Ok\r\n");
                } else if (verb == "DATA") {
                    session->inData = true;
                    socket->write("354 End data with <CR><LF>.<CR><LF>\r\n");
                } else if (verb == "QUIT") {
                    socket->write("221 2.0.0 Bye\r\n");
                    socket->disconnectFromHost();
                    session->buffer.clear();
                    return;
                } else {
                    socket->write("502 5.5.2 Error: command not recognized\r\n");
                }
            }
            session->buffer.remove(0, start);
        });
        socket->write("220 sink.example ESMTP\r\n");
    }

    std::unique_ptr<QThread> m_thread;
    QEventLoop *m_loop = nullptr;
    quint16 m_port = 0;
    std::atomic<qint64> m_delivered{0};
};

// ---------------------------------------------------------------- the clients

struct Run {
    qint64 ms = -1;   // -1: did not run
    qint64 sent = 0;  // messages the sink took during the run
    QString note;
};

// The mail window, shown, sending to `count` recipients.
Run sendLoop(Sink &sink, int count)
{
    SendMail window;
    window.Text1->SetText(QStringLiteral("127.0.0.1"));
    window.Text2->SetText(QString::number(sink.port()));
    window.Text7->SetText(QStringLiteral("client.example"));
    window.Text3->SetText(QString::fromLatin1(kFrom));
    window.Text5->SetText(QString::fromLatin1(kSubject));
    window.Text6->SetText(QString::fromLatin1(kText));
    window.Text8->SetText(QString::fromLatin1(kFooter));
    for (int i = 1; i <= count; ++i)
        window.AppendRecipient(QStringLiteral("r%1@example.org").arg(i));
    window.resize(773, 591);
    window.show();
    QApplication::processEvents();

    Run run;
    const qint64 before = sink.delivered();
    QElapsedTimer clock;
    clock.start();
    window.Command1->Click();
    run.ms = clock.elapsed();
    run.sent = sink.delivered() - before;
    const int marked = window.RecipientList()->CountText(0, QStringLiteral("Sent"));
    if (marked != count)
        run.note = QStringLiteral("only %1 rows marked Sent").arg(marked);
    return run;
}

// The shared exchange alone, one message after the other, no window.
Run exchangeAlone(Sink &sink, int count)
{
    Winsock socket;
    SmtpMessage message;
    message.server = QStringLiteral("127.0.0.1");
    message.port = QString::number(sink.port());
    message.clientName = QStringLiteral("client.example");
    message.from = QString::fromLatin1(kFrom);
    message.subject = QString::fromLatin1(kSubject);
    message.text = QString::fromLatin1(kText);
    message.footer = QString::fromLatin1(kFooter);
    Run run;
    const qint64 before = sink.delivered();
    int failures = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= count; ++i) {
        message.to = QStringLiteral("r%1@example.org").arg(i);
        failures += SmtpExchange::Send(socket, message).sent() ? 0 : 1;
    }
    run.ms = clock.elapsed();
    run.sent = sink.delivered() - before;
    if (failures > 0)
        run.note = QStringLiteral("%1 failed").arg(failures);
    return run;
}

// A plain blocking client on its own thread: the same dialogue, nothing else.
Run plainClient(Sink &sink, int count)
{
    Run run;
    const qint64 before = sink.delivered();
    const QByteArray block = QByteArray("From: <") + kFrom + ">\r\nTo: <you@example.org>\r\nSubject: " + kSubject +
                             "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + kText +
                             "\r\n" + kFooter + "\r\n\r\n.\r\nQUIT\r\n";
    std::atomic<int> failures{0};
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QThread> thread(QThread::create([&] {
        const auto reply = [](QTcpSocket &socket) {
            QByteArray got;
            while (!got.endsWith('\n')) {
                if (!socket.waitForReadyRead(10'000))
                    return false;
                got += socket.readAll();
            }
            return got.at(0) == '2' || got.at(0) == '3';
        };
        for (int i = 1; i <= count; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, sink.port());
            bool ok = socket.waitForConnected(10'000) && reply(socket);
            for (const QByteArray &command :
                 {QByteArray("HELO client.example\r\n"), QByteArray("MAIL FROM: <") + kFrom + ">\r\n",
                  QByteArray("RCPT TO: <r") + QByteArray::number(i) + "@example.org>\r\n", QByteArray("DATA\r\n"),
                  block}) {
                if (!ok)
                    break;
                socket.write(command);
                ok = reply(socket);
            }
            if (ok)
                reply(socket); // QUIT's answer
            else
                ++failures;
            socket.abort();
        }
    }));
    thread->start();
    thread->wait();
    run.ms = clock.elapsed();
    run.sent = sink.delivered() - before;
    if (failures > 0)
        run.note = QStringLiteral("%1 failed").arg(failures.load());
    return run;
}

struct SmtpSource {
    QString program;
    QString libraryFolder; // for a copy unpacked from the package
};

std::optional<SmtpSource> unpackedSmtpSource(const QTemporaryDir &dir)
{
    const QString apt = QStandardPaths::findExecutable(QStringLiteral("apt-get"));
    const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (apt.isEmpty() || dpkgDeb.isEmpty() || !dir.isValid())
        return std::nullopt;
    std::fprintf(stderr, "fetching smtp-source: apt-get download postfix, dpkg-deb -x into %s\n",
                 qPrintable(dir.path()));
    QProcess download;
    download.setWorkingDirectory(dir.path());
    download.start(apt, {QStringLiteral("download"), QStringLiteral("postfix")});
    if (!download.waitForFinished(300'000) || download.exitCode() != 0)
        return std::nullopt;
    const QStringList packages = QDir(dir.path()).entryList({QStringLiteral("postfix_*.deb")});
    if (packages.isEmpty())
        return std::nullopt;
    QProcess unpack;
    unpack.start(dpkgDeb, {QStringLiteral("-x"), QDir(dir.path()).filePath(packages.first()),
                           QDir(dir.path()).filePath(QStringLiteral("root"))});
    if (!unpack.waitForFinished(120'000) || unpack.exitCode() != 0)
        return std::nullopt;
    const QString program = QDir(dir.path()).filePath(QStringLiteral("root/usr/sbin/smtp-source"));
    if (!QFileInfo(program).isExecutable())
        return std::nullopt;
    return SmtpSource{program, QDir(dir.path()).filePath(QStringLiteral("root/usr/lib/postfix"))};
}

std::optional<SmtpSource> findSmtpSource(const QString &given, bool fetch, const QTemporaryDir &dir)
{
    QStringList candidates{given, qEnvironmentVariable("QV_SMTP_SOURCE"),
                           QStandardPaths::findExecutable(QStringLiteral("smtp-source")),
                           QStringLiteral("/usr/sbin/smtp-source")};
    for (const QString &candidate : candidates) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isExecutable()) {
            // A copy unpacked by hand keeps its libraries in ../lib/postfix.
            const QString libs = QFileInfo(candidate).dir().filePath(QStringLiteral("../lib/postfix"));
            return SmtpSource{candidate, QFileInfo::exists(libs) ? QDir(libs).absolutePath() : QString()};
        }
    }
    return fetch ? unpackedSmtpSource(dir) : std::nullopt;
}

Run smtpSource(const SmtpSource &source, Sink &sink, int count)
{
    Run run;
    QProcess process;
    if (!source.libraryFolder.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), source.libraryFolder);
        process.setProcessEnvironment(environment);
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    const qint64 before = sink.delivered();
    QElapsedTimer clock;
    clock.start();
    process.start(source.program,
                  {QStringLiteral("-m"), QString::number(count), QStringLiteral("-s"), QStringLiteral("1"),
                   QStringLiteral("-M"), QStringLiteral("client.example"), QStringLiteral("-f"),
                   QString::fromLatin1(kFrom), QStringLiteral("-t"), QStringLiteral("you@example.org"),
                   QStringLiteral("-S"), QString::fromLatin1(kSubject), QStringLiteral("-l"),
                   QString::number(kPayloadBytes), QStringLiteral("127.0.0.1:%1").arg(sink.port())});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        run.note = QStringLiteral("smtp-source failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return run;
    }
    run.ms = clock.elapsed();
    run.sent = sink.delivered() - before;
    return run;
}

double perSecond(const Run &run, int count)
{
    return run.ms > 0 ? count * 1000.0 / double(run.ms) : 0.0;
}

void print(const char *name, int count, const Run &run)
{
    if (run.ms < 0) {
        std::printf("  %-14s %6d messages: not run %s\n", name, count, qPrintable(run.note));
        return;
    }
    std::printf("  %-14s %6d messages: %8.3f s  %8.0f messages/s  (sink took %lld)%s%s\n", name, count,
                run.ms / 1000.0, perSecond(run, count), static_cast<long long>(run.sent),
                run.note.isEmpty() ? "" : "  ", qPrintable(run.note));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each result shows as soon as it is known
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quovane"));

    QList<int> counts;
    QString given;
    bool fetch = true;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--smtp-source") && i + 1 < args.size())
            given = args.at(++i);
        else if (args.at(i) == QLatin1String("--no-fetch"))
            fetch = false;
        else if (args.at(i).toInt() > 0)
            counts << args.at(i).toInt();
    }
    if (counts.isEmpty())
        counts = {10'000, 20'000};
    std::sort(counts.begin(), counts.end());

    Sink sink;
    if (!sink.start()) {
        std::fprintf(stderr, "cannot start the sink\n");
        return 1;
    }
    MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });

    const QTemporaryDir fetched;
    const std::optional<SmtpSource> source = findSmtpSource(given, fetch, fetched);
    if (!source)
        std::printf("smtp-source not found (--smtp-source PATH); comparing with the plain client only\n");

    std::map<int, Run> loop, plain, postfix;
    std::printf("send loop against a local sink on 127.0.0.1:%u\n", unsigned(sink.port()));
    // The first window pays for fonts, styles and the first paint; that is not the loop's cost.
    sendLoop(sink, kWarmUpMessages);
    for (const int count : counts) {
        loop[count] = sendLoop(sink, count);
        print("send loop", count, loop[count]);
        print("exchange alone", count, exchangeAlone(sink, count));
        plain[count] = plainClient(sink, count);
        print("plain client", count, plain[count]);
        if (source) {
            postfix[count] = smtpSource(*source, sink, count);
            print("smtp-source", count, postfix[count]);
        }
    }

    const int small = counts.first();
    const int large = counts.last();
    bool met = true;
    if (large != small) {
        const double growth = double(loop[large].ms) / double(qMax<qint64>(1, loop[small].ms));
        const double limit = 2.2 * large / small / 2.0;
        std::printf("send loop: %d take %.2f times as long as %d (target at most %.2f): %s\n", large, growth,
                    small, limit, growth <= limit ? "met" : "MISSED");
        met = met && growth <= limit;
    }
    const std::map<int, Run> &reference = source ? postfix : plain;
    const char *referenceName = source ? "smtp-source" : "the plain client";
    for (const int count : counts) {
        const Run &other = reference.at(count);
        if (other.ms <= 0)
            continue;
        const double ratio = double(loop[count].ms) / double(other.ms);
        std::printf("send loop / %s at %d: %.2f (target at most 3): %s\n", referenceName, count, ratio,
                    ratio <= 3.0 ? "met" : "MISSED");
        met = met && ratio <= 3.0;
    }
    for (const int count : counts) {
        if (loop[count].sent != count || !loop[count].note.isEmpty()) {
            std::printf("send loop at %d: the sink took %lld of %d messages\n", count,
                        static_cast<long long>(loop[count].sent), count);
            met = false;
        }
    }
    std::printf("%s\n", met ? "all targets met" : "some targets missed");
    sink.stop();
    return 0;
}
