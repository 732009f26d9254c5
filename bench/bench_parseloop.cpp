// Times the parser's parse loop over a long queue of a local site, beside the
// curl program fetching the same URLs one after another (one curl process,
// which keeps its connection open between them, as a browser would).
//
// Usage: bench_parseloop [small] [large] [runs]   (default 10000, 20000 URLs, 2 runs)
//
// For each size it runs the loop with the welcome mail off, then on against a
// local SMTP sink (a minimal server on its own thread that takes every message
// and keeps only a count), and prints URLs per second and the ratio to curl's
// time. Each time is the best of `runs` runs, since other work on the machine
// only ever adds to a time. Targets: the large queue takes at most 2.2 times the small one
// (time grows linearly), and the loop with mail off takes at most twice curl's
// time for the same fetches.
#include "Headless.h"
#include "HttpTestServer.h"

#include "parser/Quovane.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// An SMTP server that accepts every command and message and keeps only a count
// of the messages. It runs on its own thread, as a server in another process.
class SmtpSink : public QThread {
public:
    ~SmtpSink() override
    {
        quit();
        wait();
    }
    quint16 listen()
    {
        start();
        m_ready.acquire();
        return m_port;
    }
    int messages() const { return m_messages.load(); }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                serve(socket);
        });
        m_ready.release();
        exec();
    }

private:
    void serve(QTcpSocket *socket)
    {
        auto inData = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, inData] {
            while (socket->canReadLine()) {
                QByteArray line = socket->readLine();
                while (line.endsWith('\n') || line.endsWith('\r'))
                    line.chop(1);
                if (*inData) {
                    if (line == ".") {
                        *inData = false;
                        ++m_messages;
                        socket->write("250 OK\r\n");
                    }
                    continue;
                }
                const QByteArray verb = line.left(4).toUpper();
                if (verb == "DATA") {
                    *inData = true;
                    socket->write("354 Go ahead\r\n");
                } else if (verb == "QUIT") {
                    // The client closes once it has the answer, so the closed
                    // connections wait out on its side, where the system
                    // reuses their ports; tens of thousands of them would
                    // otherwise run the ephemeral ports out.
                    socket->write("221 Bye\r\n");
                } else {
                    socket->write("250 OK\r\n");
                }
            }
        });
        socket->write("220 sink ready\r\n");
    }

    QSemaphore m_ready;
    quint16 m_port = 0;
    std::atomic<int> m_messages{0};
};

// A page of a shop site: title, meta description, some text and an address.
QByteArray sitePage(const QByteArray &n)
{
    QByteArray body = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Item " + n +
                      " | Example shop</title>\n<meta name=\"description\" content=\"Item " + n +
                      " of the example shop: widgets, gadgets and the people who make them.\">\n"
                      "<style>body { font-family: sans-serif; }</style>\n</head>\n<body>\n<h1>Item " + n +
                      "</h1>\n";
    for (int p = 0; p < 12; ++p)
        body += "<p>Widgets and gadgets, with prices and opening hours. <a href=\"/item/" + n + "?p=" +
                QByteArray::number(p) + "\">More</a></p>\n";
    body += "<p>Write to <a href=\"mailto:owner" + n + "@shop" + n + ".example.com\">owner" + n + "@shop" + n +
            ".example.com</a></p>\n</body>\n</html>\n";
    return body;
}

QStringList siteUrls(const HttpTestServer &http, int count)
{
    QStringList urls;
    urls.reserve(count);
    for (int n = 0; n < count; ++n)
        urls.append(http.url(QStringLiteral("/item/%1").arg(n)));
    return urls;
}

// curl's time for the URLs, fetched one after another by one process; -1 on failure.
double curlSeconds(const QStringList &urls, const QString &folder)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        return -1;
    QFile config(folder + QStringLiteral("/curl.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return -1;
    for (const QString &url : urls)
        config.write("url = \"" + url.toUtf8() + "\"\noutput = \"/dev/null\"\n");
    config.close();
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(curl, {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--http1.1"),
                         QStringLiteral("--config"), config.fileName()});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

struct LoopRun {
    double seconds = -1;
    int reported = 0;
    int pending = 0;
};

// The window whose loop is timed: one for every run, so that the browser
// engine it starts is settled before the clock runs.
void setUpWindow(Quovane &window, quint16 smtpPort)
{
    window.Text7->SetText(QStringLiteral("100"));
    window.Text6->SetText(QStringLiteral("300"));
    window.Text17->SetText(QStringLiteral("127.0.0.1"));
    window.Text18->SetText(QString::number(smtpPort));
    window.Text19->SetText(QStringLiteral("bench.example"));
    window.Text13->SetText(QStringLiteral("bench@sender.example"));
    window.Text14->SetText(QStringLiteral("Welcome"));
    window.Text15->SetText(QStringLiteral("Hello,\r\nwe parsed your site."));
    window.Text16->SetText(QStringLiteral("-- \r\nThe bench"));
}

LoopRun loopSeconds(Quovane &window, const QStringList &urls, bool mail)
{
    window.Check15->SetValue(mail ? 1 : 0);
    window.Command10->Click(); // "Clear results"
    FlexGrid *queue = window.LinkQueue();
    window.ResetQueue();
    for (const QString &url : urls)
        window.QueueUrl(url);

    QElapsedTimer clock;
    clock.start();
    window.Toggle();
    LoopRun run;
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.reported = window.ReportGrid()->Rows() - 2;
    run.pending = queue->PendingCount();
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quovane"));
    const int small = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int large = argc > 2 ? QByteArray(argv[2]).toInt() : 20000;
    const int runs = argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 2;

    QTemporaryDir folder;
    Environment::setProgramFolderForTests(folder.path());
    MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });

    HttpTestServer http;
    http.setFallback([](const HttpTestServer::Request &request) {
        HttpTestServer::Response response;
        response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        response.body = sitePage(request.target.mid(request.target.lastIndexOf('/') + 1));
        return response;
    });
    SmtpSink smtp;
    const quint16 smtpPort = smtp.listen();
    const bool smtpUp = smtpPort != 0;
    if (!smtpUp)
        std::printf("the SMTP sink did not start: mail runs skipped\n");

    Quovane window;
    setUpWindow(window, smtpPort);
    // Warm-up: the browser engine's processes start with the window.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    loopSeconds(window, siteUrls(http, 200), smtpUp);

    bool ok = true;
    double curlTimes[2] = {};
    double loopTimes[2][2] = {}; // [mail off, on][small, large]
    const int sizes[2] = {small, large};
    for (int s = 0; s < 2; ++s) {
        const QStringList urls = siteUrls(http, sizes[s]);
        for (int r = 0; r < runs; ++r) {
            const double seconds = curlSeconds(urls, folder.path());
            if (seconds > 0 && (curlTimes[s] <= 0 || seconds < curlTimes[s]))
                curlTimes[s] = seconds;
        }
        if (curlTimes[s] > 0)
            std::printf("%6d URLs  curl            %8.2f s  %8.0f URLs/s\n", sizes[s], curlTimes[s],
                        sizes[s] / curlTimes[s]);
        else
            std::printf("%6d URLs  curl failed or not installed\n", sizes[s]);
        for (int mail = 0; mail < 2; ++mail) {
            if (mail && !smtpUp)
                continue;
            LoopRun run;
            bool complete = true;
            for (int r = 0; r < runs; ++r) {
                const int mailedBefore = smtp.messages();
                const LoopRun one = loopSeconds(window, urls, mail);
                complete = complete && one.reported == sizes[s] && one.pending == 0 &&
                           smtp.messages() - mailedBefore == (mail ? sizes[s] : 0);
                if (r == 0 || one.seconds < run.seconds)
                    run = one;
            }
            loopTimes[mail][s] = run.seconds;
            ok = ok && complete;
            std::printf("%6d URLs  loop, mail %-4s %8.2f s  %8.0f URLs/s", sizes[s], mail ? "on" : "off",
                        run.seconds, sizes[s] / run.seconds);
            if (curlTimes[s] > 0)
                std::printf("  %5.2f x curl", run.seconds / curlTimes[s]);
            if (!complete)
                std::printf("  INCOMPLETE: %d reported, %d pending", run.reported, run.pending);
            std::printf("\n");
        }
    }

    const auto verdict = [&](const char *what, double value, double limit) {
        const bool met = value > 0 && value <= limit;
        ok = ok && met;
        std::printf("%-40s %5.2f (target <= %.1f) %s\n", what, value, limit, met ? "met" : "MISSED");
    };
    const double sizeRatio = double(large) / double(small);
    verdict("growth, mail off (large / small)", loopTimes[0][1] / loopTimes[0][0], 1.1 * sizeRatio);
    if (smtpUp)
        verdict("growth, mail on (large / small)", loopTimes[1][1] / loopTimes[1][0], 1.1 * sizeRatio);
    for (int s = 0; s < 2; ++s) {
        if (curlTimes[s] > 0)
            verdict(qPrintable(QStringLiteral("mail off / curl, %1 URLs").arg(sizes[s])),
                    loopTimes[0][s] / curlTimes[s], 2.0);
    }
    return ok ? 0 : 1;
}
