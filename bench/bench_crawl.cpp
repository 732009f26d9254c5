// Times the crawler window's crawl of a generated local site beside
// `wget --spider -r -l inf` on the same site and the same server.
//
// The site comes from bench_siteserver, a process of its own: pages
// /p/0.html .. /p/(N-1).html, 20 links a page to other pages, file links
// (.pdf, .zip), an address as text and as a mailto link, titles under 60 and
// descriptions under 160 characters, and a robots.txt. Both crawlers start at
// /p/0.html and reach every page; both fetch one page at a time.
//
// Usage: bench_bench_crawl [--pages N[,N...]] [--runs R] [--private N] [--server PATH] [--wget PATH]
//   --pages   site sizes, smallest first (default 10000,100000); for a quick
//             run: --pages 1000,10000
//   --runs    runs of each crawler per size, at least 3 (default 3)
//   --private links from each page to a page that robots.txt disallows
//             (default 0): the crawler lists each in its excluded list
// Each crawl of the window runs in a child process of this program
// (bench_bench_crawl --crawl URL), so that its peak memory is its own: the
// child creates and shows the window, notes its peak resident memory (VmHWM),
// types the start URL into the start box and presses Enter as a user does,
// answers the final information box, and reports the time from the key press
// to the end of the run, the rows it crawled and the new peak. The window and
// wget run alternately. For each size the bench prints minimum / median /
// maximum of seconds, pages per second, the time per page relative to wget's,
// the window process's peak memory and the memory per crawled URL, beside the
// targets:
//   - time per page at most 1.5 times wget's;
//   - the largest site takes at most 1.1 times its share of the smallest's
//     time (100,000 pages at most 11 times what 10,000 take);
//   - at most 2 KB of memory per crawled URL beyond the program's own.
// wget is told to skip .pdf and .zip links (-R pdf,zip), as the crawler lists
// them in its file grid instead of fetching them. In spider mode wget asks for
// each page twice (HEAD, then GET) on one kept-open connection; the crawler
// once.
// The child also prints its pages per second over the first and the last
// tenth of the crawl: a cost that grows with what is already there shows as a
// slower last tenth. Exit status 0 when every target is met.
//
// One crawl alone, for a profiler: bench_bench_crawl --crawl URL [--breakdown]
// against a site server started by hand; --breakdown also prints the heap
// each grid, list and site map keeps per crawled URL.
#include "BenchPeers.h"
#include "TestFolder.h"
#include "BenchStats.h"
#include "Headless.h"

#include "crawler/Spider.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double kWgetRatioTarget = 1.5;
constexpr double kGrowthSlack = 1.1;
constexpr double kBytesPerUrlTarget = 2048;
const QString kNoMorePending = QStringLiteral("No more pending URLs");

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"), or -1.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// ---- the child: one crawl in this process --------------------------------------

// Bytes the heap holds in use now, large blocks (mapped on their own) included.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// What each store of the window keeps per crawled URL: the heap it gives back
// when it is emptied, divided by the rows crawled.
void printBreakdown(Spider &window, int rows)
{
    const auto freed = [rows](const char *what, const std::function<void()> &empty) {
        const qint64 before = heapInUse();
        empty();
        QCoreApplication::processEvents();
        std::printf("  %-24s %6.0f bytes/URL\n", what, double(before - heapInUse()) / std::max(rows, 1));
    };
    std::printf("heap in use at the end: %.0f bytes/URL; of it\n", double(heapInUse()) / std::max(rows, 1));
    freed("URL grid", [&] { window.UrlGrid()->SetRows(2); });
    freed("e-mail grid", [&] { window.EmailGrid()->SetRows(2); });
    freed("file grid", [&] { window.FileGrid()->SetRows(2); });
    freed("excluded list", [&] { window.ExcludedList()->Clear(); });
    freed("XML site map", [&] { window.Text7->SetText(QString()); });
    freed("HTML site map", [&] { window.Text8->SetText(QString()); });
}

int crawlOnce(const QString &startUrl, bool breakdown)
{
    const TestProgramFolder folder;
    {
        QFile endings(folder.filePath(QStringLiteral("s-files.qv")));
        if (!endings.open(QIODevice::WriteOnly))
            return 2;
        endings.write(".pdf\r\n.zip\r\n.exe\r\n.jpg\r\n.gif\r\n");
    }
    bool finished = false;
    MsgBox::setAnswerer([&finished](const MsgBox::Request &request) {
        if (request.text == kNoMorePending)
            finished = true;
        return MsgBox::Ok;
    });

    Spider window;
    window.show();
    window.resize(758, 570);
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowActive(&window))
        std::fprintf(stderr, "the window did not become active\n");
    QWidget *focus = QApplication::focusWidget();
    if (focus != window.Text1) {
        std::fprintf(stderr, "the start box does not have the focus\n");
        return 2;
    }
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus, startUrl);
    QCoreApplication::processEvents();
    const qint64 ownKb = statusKb("VmHWM");

    // Progress samples: (seconds, row in hand), taken while the loop runs events.
    std::vector<std::pair<double, int>> samples;
    QElapsedTimer clock;
    QTimer sampler;
    sampler.setInterval(50);
    QObject::connect(&sampler, &QTimer::timeout, [&] { samples.emplace_back(clock.nsecsElapsed() / 1e9, window.currentRow); });
    sampler.start();
    clock.start();
    QTest::keyClick(focus, Qt::Key_Return);
    const double seconds = clock.nsecsElapsed() / 1e9;
    sampler.stop();
    const qint64 peakKb = statusKb("VmHWM");

    const FlexGrid *urls = window.UrlGrid();
    const int rows = urls->Rows() - 2;
    int ok = 0;
    for (int row = 1; row <= rows; ++row) {
        if (urls->TextMatrix(row, 0) == QLatin1String("200"))
            ++ok;
    }
    // Pages per second over the first and the last tenth of the rows.
    const auto rateBetween = [&](double fromShare, double toShare) {
        const int from = int(rows * fromShare), to = int(rows * toShare);
        double t0 = -1, t1 = -1;
        int r0 = 0, r1 = 0;
        for (const auto &[t, row] : samples) {
            if (t0 < 0 && row >= from) {
                t0 = t;
                r0 = row;
            }
            if (row <= to) {
                t1 = t;
                r1 = row;
            }
        }
        return t0 >= 0 && t1 > t0 ? (r1 - r0) / (t1 - t0) : 0.0;
    };
    std::printf("crawl seconds=%.4f rows=%d ok=%d pending=%d emails=%d files=%d excluded=%d ownkb=%lld peakkb=%lld "
                "finished=%d first=%.0f last=%.0f\n",
                seconds, rows, ok, urls->PendingCount(), window.EmailGrid()->Rows() - 2,
                window.FileGrid()->Rows() - 2, window.ExcludedList()->ListCount() - 1, ownKb, peakKb,
                finished ? 1 : 0, rateBetween(0.0, 0.1), rateBetween(0.9, 1.0));
    if (breakdown)
        printBreakdown(window, rows);
    std::fflush(stdout);
    return 0;
}

// ---- the parent: server, wget and the children, alternately ----------------------

struct Crawl {
    bool ok = false;
    double seconds = 0;
    int pages = 0;
    double bytesPerUrl = 0;
    double peakMb = 0; // peak resident memory of the whole process
    double firstRate = 0, lastRate = 0;
    QString problem;
};

QByteArray field(const QByteArray &line, const QByteArray &name)
{
    for (const QByteArray &part : line.split(' ')) {
        if (part.startsWith(name + '='))
            return part.mid(name.size() + 1);
    }
    return QByteArray();
}

Crawl crawlInChild(const QString &self, const QString &url, int expected, int expectedExcluded)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--crawl"), url});
    Crawl c;
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        c.problem = QStringLiteral("the crawl process failed");
        return c;
    }
    QByteArray line;
    for (const QByteArray &l : child.readAllStandardOutput().split('\n')) {
        if (l.startsWith("crawl "))
            line = l;
    }
    c.seconds = field(line, "seconds").toDouble();
    c.pages = field(line, "rows").toInt();
    const int ok = field(line, "ok").toInt();
    const qint64 grown = field(line, "peakkb").toLongLong() - field(line, "ownkb").toLongLong();
    c.bytesPerUrl = c.pages > 0 ? grown * 1024.0 / c.pages : 0;
    c.peakMb = field(line, "peakkb").toDouble() / 1024;
    c.firstRate = field(line, "first").toDouble();
    c.lastRate = field(line, "last").toDouble();
    if (field(line, "finished") != "1")
        c.problem = QStringLiteral("no \"No more pending URLs\" box");
    else if (c.pages != expected || ok != expected)
        c.problem = QStringLiteral("%1 rows, %2 with status 200, %3 expected").arg(c.pages).arg(ok).arg(expected);
    else if (const int excluded = field(line, "excluded").toInt(); excluded != expectedExcluded)
        c.problem = QStringLiteral("%1 excluded, %2 expected").arg(excluded).arg(expectedExcluded);
    c.ok = c.problem.isEmpty() && c.seconds > 0;
    return c;
}

Crawl crawlWithWget(const QString &wget, const QString &url, int expected)
{
    QTemporaryDir work;
    QProcess process;
    process.setWorkingDirectory(work.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString log = work.filePath(QStringLiteral("wget.log"));
    QElapsedTimer clock;
    clock.start();
    process.start(wget, {QStringLiteral("--spider"), QStringLiteral("-r"), QStringLiteral("-l"), QStringLiteral("inf"),
                         QStringLiteral("-nv"), QStringLiteral("-R"), QStringLiteral("pdf,zip"), QStringLiteral("-o"), log,
                         url});
    Crawl c;
    if (!process.waitForFinished(-1)) {
        c.problem = QStringLiteral("wget did not run");
        return c;
    }
    c.seconds = clock.nsecsElapsed() / 1e9;
    // One line "... URL:http://.../p/N.html [size/size] -> ..." for each page fetched.
    QFile file(log);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.contains(" URL:http") && line.contains("/p/"))
                ++c.pages;
        }
    }
    if (process.exitCode() != 0)
        c.problem = QStringLiteral("wget exit status %1").arg(process.exitCode());
    else if (c.pages != expected)
        c.problem = QStringLiteral("wget fetched %1 pages, %2 expected").arg(c.pages).arg(expected);
    c.ok = c.problem.isEmpty() && c.seconds > 0;
    return c;
}

struct SizeResult {
    int pages = 0;
    std::vector<double> ours, wget, ratio, bytes, peakMb;
};

bool report(const char *what, const BenchStats::Spread &s, const char *format, double target, bool lower)
{
    std::printf("  %-34s ", what);
    BenchStats::printSpread(s, 1.0, format);
    if (target <= 0) {
        std::printf("\n");
        return true;
    }
    const bool met = lower ? s.median <= target : s.median >= target;
    std::printf("   (target %s %g) %s\n", lower ? "<=" : ">=", target, met ? "met" : "MISSED");
    return met;
}

std::vector<int> parseSizes(const QString &text)
{
    std::vector<int> sizes;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const int n = part.toInt(); n > 0)
            sizes.push_back(n);
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}


} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const auto option = [&](const char *name, const QString &fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    if (args.contains(QLatin1String("--crawl")))
        return crawlOnce(option("--crawl", QString()), args.contains(QLatin1String("--breakdown")));

    const std::vector<int> sizes = parseSizes(option("--pages", QStringLiteral("10000,100000")));
    const int runs = std::max(BenchStats::kMinimumRuns, option("--runs", QStringLiteral("3")).toInt());
    const int privateLinks = std::max(0, option("--private", QStringLiteral("0")).toInt());
    const QString serverProgram = option("--server", QStringLiteral(SITESERVER_PATH));
    const QString wget = option("--wget", QStandardPaths::findExecutable(QStringLiteral("wget")));
    if (sizes.empty() || wget.isEmpty() || !QFile::exists(serverProgram)) {
        std::fprintf(stderr, "usage: %s [--pages N[,N...]] [--runs R] [--private N] [--server PATH] [--wget PATH]\n"
                             "(needs wget and the site server %s)\n",
                     argv[0], qPrintable(serverProgram));
        return 2;
    }
    const QString self = QCoreApplication::applicationFilePath();

    bool allMet = true;
    std::vector<SizeResult> results;
    for (const int pages : sizes) {
        PeerProcess server;
        if (!server.start(serverProgram, {QStringLiteral("--pages"), QString::number(pages), QStringLiteral("--private"),
                                          QString::number(privateLinks)})) {
            std::fprintf(stderr, "the site server did not start\n");
            return 2;
        }
        const QString url = QStringLiteral("http://127.0.0.1:%1/p/0.html").arg(server.port());
        std::printf("site of %d pages (%d links to disallowed pages each) at %s, %d runs of each crawler, alternately\n",
                    pages, privateLinks, qPrintable(url), runs);
        std::fflush(stdout);
        SizeResult result;
        result.pages = pages;
        std::vector<double> firstRates, lastRates;
        for (int r = 0; r < runs; ++r) {
            const Crawl w = crawlWithWget(wget, url, pages);
            const Crawl o = crawlInChild(self, url, pages, pages * privateLinks);
            std::printf("  run %d: wget %.2f s (%d pages)%s%s, window %.2f s (%d pages, %.0f bytes/URL, "
                        "first tenth %.0f pages/s, last tenth %.0f pages/s)%s%s\n",
                        r + 1, w.seconds, w.pages, w.ok ? "" : " FAILED: ", qPrintable(w.problem), o.seconds,
                        o.pages, o.bytesPerUrl, o.firstRate, o.lastRate, o.ok ? "" : " FAILED: ",
                        qPrintable(o.problem));
            std::fflush(stdout);
            allMet = allMet && w.ok && o.ok;
            if (!w.ok || !o.ok)
                continue;
            result.wget.push_back(w.seconds);
            result.ours.push_back(o.seconds);
            result.ratio.push_back((o.seconds / o.pages) / (w.seconds / w.pages));
            result.bytes.push_back(o.bytesPerUrl);
            result.peakMb.push_back(o.peakMb);
        }
        if (result.ours.empty())
            continue;
        std::vector<double> wgetRate, ourRate;
        for (double s : result.wget)
            wgetRate.push_back(pages / s);
        for (double s : result.ours)
            ourRate.push_back(pages / s);
        std::printf("  %-34s min / median / max\n", "");
        report("wget seconds", BenchStats::spreadOf(result.wget), "%.2f", 0, true);
        report("wget pages/s", BenchStats::spreadOf(wgetRate), "%.0f", 0, true);
        report("window seconds", BenchStats::spreadOf(result.ours), "%.2f", 0, true);
        report("window pages/s", BenchStats::spreadOf(ourRate), "%.0f", 0, true);
        allMet &= report("window / wget, time per page", BenchStats::spreadOf(result.ratio), "%.2f", kWgetRatioTarget,
                         true);
        report("window peak memory, MB", BenchStats::spreadOf(result.peakMb), "%.1f", 0, true);
        allMet &= report("window memory per URL, bytes", BenchStats::spreadOf(result.bytes), "%.0f",
                         kBytesPerUrlTarget, true);
        results.push_back(result);
    }

    if (results.size() >= 2) {
        const SizeResult &small = results.front();
        const SizeResult &large = results.back();
        const BenchStats::Spread s = BenchStats::spreadOf(small.ours), l = BenchStats::spreadOf(large.ours);
        const double limit = kGrowthSlack * large.pages / small.pages;
        char what[80];
        std::snprintf(what, sizeof what, "window time, %d / %d pages", large.pages, small.pages);
        std::printf("growth: the fastest, median and slowest runs of each size compared\n");
        allMet &= report(what, {l.min / s.min, l.median / s.median, l.max / s.max}, "%.2f", limit, true);
    }
    std::printf("%s\n", allMet ? "every target met" : "some target MISSED");
    return allMet ? 0 : 1;
}
