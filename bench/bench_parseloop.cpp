// Times the parser's parse loop over a long queue of a generated site, beside
// the curl program fetching the same URLs one after another (one curl process,
// which keeps its connection open between them, as a browser would). The site
// is served by bench_siteserver and the welcome mail taken by bench_smtpsink,
// each a fast process of its own (bench/siteserver), so that neither pads the
// loop's time nor curl's.
//
// Usage: bench_parseloop [small] [large] [runs] [--no-mail]
//        (defaults 10000 and 100000 URLs, 3 runs; at least 3)
//
// For each size it runs, `runs` times and in turn, curl, the loop with the
// welcome mail off and the loop with it on, and prints min / median / max
// seconds of each, the time per URL, and the ratio of the medians to curl's.
// Targets: the loop with mail off takes at most 1.3 times curl's time, and the
// large queue takes at most 1.1 times its share of the small one's time (at
// most 11 times for 100,000 against 10,000 URLs), from one process.
#include "BenchPeers.h"
#include "TestFolder.h"
#include "BenchStats.h"
#include "Headless.h"

#include "parser/Quovane.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

QStringList siteUrls(quint16 port, int count)
{
    QStringList urls;
    urls.reserve(count);
    for (int n = 0; n < count; ++n)
        urls.append(QStringLiteral("http://127.0.0.1:%1/p/%2.html").arg(port).arg(n));
    return urls;
}

// A curl configuration that fetches the URLs one after another; empty on failure.
QString curlConfig(const QStringList &urls, const QString &folder)
{
    QFile config(folder + QStringLiteral("/curl-%1.conf").arg(urls.size()));
    if (!config.open(QIODevice::WriteOnly))
        return {};
    for (const QString &url : urls)
        config.write("url = \"" + url.toUtf8() + "\"\noutput = \"/dev/null\"\n");
    return config.fileName();
}

// curl's time for the URLs of `config`; -1 on failure.
double curlSeconds(const QString &curl, const QString &config)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(curl, {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--http1.1"),
                         QStringLiteral("--config"), config});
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

struct Series {
    std::vector<double> seconds;
    bool complete = true;
    QString fault;
    BenchStats::Spread spread() const { return BenchStats::spreadOf(seconds); }
};

void printRow(int size, const char *what, const Series &series, double curlMedian)
{
    const BenchStats::Spread s = series.spread();
    std::printf("%6d URLs  %-15s ", size, what);
    BenchStats::printSpread(s, 1.0, "%7.2f");
    std::printf(" s  %6.1f us/URL", s.median * 1e6 / size);
    if (curlMedian > 0)
        std::printf("  %5.2f x curl", s.median / curlMedian);
    if (!series.complete)
        std::printf("  INCOMPLETE: %s", qPrintable(series.fault));
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each result shows as soon as it is known
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quovane"));
    QStringList arguments = app.arguments().mid(1);
    const bool withMail = !arguments.removeAll(QStringLiteral("--no-mail"));
    const int small = arguments.size() > 0 ? arguments.at(0).toInt() : 10000;
    const int large = arguments.size() > 1 ? arguments.at(1).toInt() : 100000;
    const int runs = std::max(BenchStats::kMinimumRuns, arguments.size() > 2 ? arguments.at(2).toInt() : 3);

    const TestProgramFolder folder;
    MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });

    PeerProcess site;
    if (!site.start(QStringLiteral(SITESERVER_PATH), {QStringLiteral("--pages"), QString::number(std::max(small, large) + 200)})) {
        std::printf("the site server did not start: %s\n", SITESERVER_PATH);
        return 1;
    }
    PeerProcess smtp;
    const bool smtpUp = withMail && smtp.start(QStringLiteral(SMTPSINK_PATH));
    if (withMail && !smtpUp)
        std::printf("the SMTP sink did not start: mail runs skipped\n");
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        std::printf("curl is not installed: no ratio to curl\n");

    Quovane window;
    setUpWindow(window, smtp.port());
    // Warm-up: the browser engine's processes start with the window.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    loopSeconds(window, siteUrls(site.port(), 200), smtpUp);

    std::printf("seconds min / median / max of %d runs; curl and the loop run in turn\n", runs);
    bool ok = true;
    const int sizes[2] = {small, large};
    double curlMedians[2] = {};
    double loopMedians[2][2] = {}; // [mail off, on][small, large]
    for (int s = 0; s < 2; ++s) {
        const int size = sizes[s];
        const QStringList urls = siteUrls(site.port(), size);
        const QString config = curl.isEmpty() ? QString() : curlConfig(urls, folder.path());
        Series curlRuns;
        Series loopRuns[2];
        for (int r = 0; r < runs; ++r) {
            if (!config.isEmpty()) {
                const double seconds = curlSeconds(curl, config);
                if (seconds > 0)
                    curlRuns.seconds.push_back(seconds);
                else
                    curlRuns.complete = false;
            }
            for (int mail = 0; mail < 2; ++mail) {
                if (mail && !smtpUp)
                    continue;
                const long mailedBefore = mail ? sinkMessages(smtp.port()) : 0;
                const LoopRun one = loopSeconds(window, urls, mail);
                const long mailed = mail ? sinkMessages(smtp.port()) - mailedBefore : 0;
                loopRuns[mail].seconds.push_back(one.seconds);
                if (one.reported != size || one.pending != 0 || mailed != (mail ? size : 0)) {
                    loopRuns[mail].complete = false;
                    loopRuns[mail].fault = QStringLiteral("%1 reported, %2 pending, %3 mailed")
                                               .arg(one.reported)
                                               .arg(one.pending)
                                               .arg(mailed);
                }
            }
        }
        curlMedians[s] = curlRuns.seconds.empty() ? 0 : curlRuns.spread().median;
        if (!curlRuns.seconds.empty())
            printRow(size, "curl", curlRuns, 0);
        for (int mail = 0; mail < 2; ++mail) {
            if (mail && !smtpUp)
                continue;
            loopMedians[mail][s] = loopRuns[mail].spread().median;
            ok = ok && loopRuns[mail].complete;
            printRow(size, mail ? "loop, mail on" : "loop, mail off", loopRuns[mail], curlMedians[s]);
        }
    }

    const auto verdict = [&](const QString &what, double value, double limit) {
        const bool met = value > 0 && value <= limit;
        ok = ok && met;
        std::printf("%-44s %6.2f (target <= %.2f) %s\n", qPrintable(what), value, limit, met ? "met" : "MISSED");
    };
    const double sizeRatio = double(large) / double(small);
    std::printf("time per URL, mail off: %.1f us at %d, %.1f us at %d URLs\n", loopMedians[0][0] * 1e6 / small,
                small, loopMedians[0][1] * 1e6 / large, large);
    verdict(QStringLiteral("growth, mail off (%1 / %2 URLs)").arg(large).arg(small),
            loopMedians[0][1] / loopMedians[0][0], 1.1 * sizeRatio);
    if (smtpUp)
        verdict(QStringLiteral("growth, mail on (%1 / %2 URLs)").arg(large).arg(small),
                loopMedians[1][1] / loopMedians[1][0], 1.1 * sizeRatio);
    for (int s = 0; s < 2; ++s) {
        if (curlMedians[s] > 0)
            verdict(QStringLiteral("mail off / curl, %1 URLs (medians)").arg(sizes[s]),
                    loopMedians[0][s] / curlMedians[s], 1.3);
    }
    return ok ? 0 : 1;
}
