// The mail window's send loop over many recipients against a local SMTP sink,
// beside Postfix's smtp-source sending the same number of messages (one
// connection each) to the same sink, and beside a plain blocking client.
//
//   bench_bench_sendloop [counts...] [--runs N] [--smtp-source PATH] [--no-fetch]
//
// Counts default to 10000 and 20000, runs to 3 (at least 3). The sink is
// bench_smtpsink, a process of its own (bench/siteserver) that takes every
// message and keeps nothing but a count. smtp-source is looked for at
// --smtp-source, $QV_SMTP_SOURCE, on the PATH, in /usr/sbin and in the
// bench's own peers folder (peers/postfix beside this program); when it is
// nowhere the bench unpacks it from Debian's postfix package into that folder
// once ("apt-get download postfix" and "dpkg-deb -x", nothing is installed),
// unless --no-fetch is given; later runs use that copy.
//
// Every client runs `runs` times per count, all in turn, and each prints min /
// median / max seconds. Targets, on medians: the largest count takes at most
// 1.1 times its share of the smallest one's time (per message, the loop does
// not slow down as the list grows), and the loop takes at most 3 times as long
// as smtp-source (or, without it, the plain client).
#include "BenchPeers.h"
#include "BenchStats.h"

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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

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

// ---------------------------------------------------------------- the clients

struct Run {
    double seconds = -1; // -1: did not run
    qint64 sent = 0;     // messages the sink took during the run
    QString note;
};

// Messages the sink has taken so far.
struct Sink {
    quint16 port;
    qint64 delivered() const { return sinkMessages(port); }
};

// The mail window, shown, sending to `count` recipients.
Run sendLoop(const Sink &sink, int count)
{
    SendMail window;
    window.Text1->SetText(QStringLiteral("127.0.0.1"));
    window.Text2->SetText(QString::number(sink.port));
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
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.sent = sink.delivered() - before;
    const int marked = window.RecipientList()->CountText(0, QStringLiteral("Sent"));
    if (marked != count)
        run.note = QStringLiteral("only %1 rows marked Sent").arg(marked);
    return run;
}

// The shared exchange alone, one message after the other, no window.
Run exchangeAlone(const Sink &sink, int count)
{
    Winsock socket;
    SmtpMessage message;
    message.server = QStringLiteral("127.0.0.1");
    message.port = QString::number(sink.port);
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
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.sent = sink.delivered() - before;
    if (failures > 0)
        run.note = QStringLiteral("%1 failed").arg(failures);
    return run;
}

// A plain blocking client on its own thread: the same dialogue, nothing else.
Run plainClient(const Sink &sink, int count)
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
            socket.connectToHost(QHostAddress::LocalHost, sink.port);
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
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.sent = sink.delivered() - before;
    if (failures > 0)
        run.note = QStringLiteral("%1 failed").arg(failures.load());
    return run;
}

struct SmtpSource {
    QString program;
    QString libraryFolder; // for a copy unpacked from the package
};

// Where a copy unpacked from the package is kept between runs.
QString peersFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("peers/postfix"));
}

std::optional<SmtpSource> unpackedSmtpSource(const QString &folder)
{
    const QString program = QDir(folder).filePath(QStringLiteral("root/usr/sbin/smtp-source"));
    const QString libraries = QDir(folder).filePath(QStringLiteral("root/usr/lib/postfix"));
    if (QFileInfo(program).isExecutable())
        return SmtpSource{program, libraries};
    return std::nullopt;
}

std::optional<SmtpSource> fetchSmtpSource(const QString &folder)
{
    const QString apt = QStandardPaths::findExecutable(QStringLiteral("apt-get"));
    const QString dpkgDeb = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (apt.isEmpty() || dpkgDeb.isEmpty() || !QDir().mkpath(QFileInfo(folder).absolutePath()))
        return std::nullopt;
    // Into a temporary folder first, so an interrupted fetch leaves no half copy.
    const QTemporaryDir dir(folder + QStringLiteral("-fetch-XXXXXX"));
    if (!dir.isValid())
        return std::nullopt;
    std::fprintf(stderr, "fetching smtp-source once: apt-get download postfix, dpkg-deb -x into %s\n",
                 qPrintable(folder));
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
    if (!unpackedSmtpSource(dir.path()))
        return std::nullopt;
    QDir(folder).removeRecursively(); // a half copy of an earlier fetch
    if (!QDir().mkpath(folder) ||
        !QDir().rename(QDir(dir.path()).filePath(QStringLiteral("root")), QDir(folder).filePath(QStringLiteral("root"))))
        return std::nullopt;
    return unpackedSmtpSource(folder);
}

std::optional<SmtpSource> findSmtpSource(const QString &given, bool fetch)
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
    if (const std::optional<SmtpSource> kept = unpackedSmtpSource(peersFolder()))
        return kept;
    return fetch ? fetchSmtpSource(peersFolder()) : std::nullopt;
}

Run smtpSource(const SmtpSource &source, const Sink &sink, int count)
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
                   QString::number(kPayloadBytes), QStringLiteral("127.0.0.1:%1").arg(sink.port)});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        run.note = QStringLiteral("smtp-source failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return run;
    }
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.sent = sink.delivered() - before;
    return run;
}

// The runs of one client at one count.
struct Series {
    std::vector<Run> runs;
    BenchStats::Spread spread() const
    {
        std::vector<double> seconds;
        for (const Run &run : runs) {
            if (run.seconds >= 0)
                seconds.push_back(run.seconds);
        }
        return BenchStats::spreadOf(seconds);
    }
    // True when every run ran and the sink took all its messages.
    bool complete(int count) const
    {
        for (const Run &run : runs) {
            if (run.seconds < 0 || run.sent != count || !run.note.isEmpty())
                return false;
        }
        return !runs.empty();
    }
};

void print(const char *name, int count, const Series &series)
{
    const BenchStats::Spread s = series.spread();
    std::printf("  %-14s %6d messages: ", name, count);
    if (s.max <= 0) {
        std::printf("not run %s\n", series.runs.empty() ? "" : qPrintable(series.runs.back().note));
        return;
    }
    BenchStats::printSpread(s);
    std::printf(" s  %8.0f messages/s (median)", count / s.median);
    for (const Run &run : series.runs) {
        if (run.sent != count || !run.note.isEmpty())
            std::printf("  [sink took %lld%s%s]", static_cast<long long>(run.sent), run.note.isEmpty() ? "" : ", ",
                        qPrintable(run.note));
    }
    std::printf("\n");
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
    int runs = BenchStats::kMinimumRuns;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--smtp-source") && i + 1 < args.size())
            given = args.at(++i);
        else if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(runs, args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--no-fetch"))
            fetch = false;
        else if (args.at(i).toInt() > 0)
            counts << args.at(i).toInt();
    }
    if (counts.isEmpty())
        counts = {10'000, 20'000};
    std::sort(counts.begin(), counts.end());

    PeerProcess sinkProcess;
    if (!sinkProcess.start(QStringLiteral(SMTPSINK_PATH))) {
        std::fprintf(stderr, "cannot start the sink %s\n", SMTPSINK_PATH);
        return 1;
    }
    const Sink sink{sinkProcess.port()};
    MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });

    const std::optional<SmtpSource> source = findSmtpSource(given, fetch);
    if (!source)
        std::printf("smtp-source not found (--smtp-source PATH); comparing with the plain client only\n");

    std::map<int, Series> loop, alone, plain, postfix;
    std::printf("send loop against bench_smtpsink on 127.0.0.1:%u; seconds min / median / max of %d runs, "
                "the clients in turn\n",
                unsigned(sink.port), runs);
    // The first window pays for fonts, styles and the first paint; that is not the loop's cost.
    sendLoop(sink, kWarmUpMessages);
    for (const int count : counts) {
        for (int r = 0; r < runs; ++r) {
            loop[count].runs.push_back(sendLoop(sink, count));
            alone[count].runs.push_back(exchangeAlone(sink, count));
            plain[count].runs.push_back(plainClient(sink, count));
            if (source)
                postfix[count].runs.push_back(smtpSource(*source, sink, count));
        }
        print("send loop", count, loop[count]);
        print("exchange alone", count, alone[count]);
        print("plain client", count, plain[count]);
        if (source)
            print("smtp-source", count, postfix[count]);
    }

    const int small = counts.first();
    const int large = counts.last();
    bool met = true;
    if (large != small) {
        const double growth = loop[large].spread().median / std::max(1e-9, loop[small].spread().median);
        const double limit = 1.1 * large / small;
        std::printf("send loop: %d take %.2f times as long as %d (target at most %.2f): %s\n", large, growth,
                    small, limit, growth <= limit ? "met" : "MISSED");
        met = met && growth <= limit;
    }
    std::map<int, Series> &reference = source ? postfix : plain;
    const char *referenceName = source ? "smtp-source" : "the plain client";
    for (const int count : counts) {
        const double other = reference[count].spread().median;
        if (other <= 0)
            continue;
        const double ratio = loop[count].spread().median / other;
        std::printf("send loop / %s at %d (medians): %.2f (target at most 3): %s\n", referenceName, count, ratio,
                    ratio <= 3.0 ? "met" : "MISSED");
        met = met && ratio <= 3.0;
    }
    for (const int count : counts) {
        if (!loop[count].complete(count)) {
            std::printf("send loop at %d: the sink did not take every message of every run\n", count);
            met = false;
        }
    }
    std::printf("%s\n", met ? "all targets met" : "some targets missed");
    return met ? 0 : 1;
}
