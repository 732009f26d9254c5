// Times the crawler window over a generated local site of a small and a large
// number of pages, beside wget crawling the same site (`wget --spider -r -l inf`,
// which also fetches one page at a time).
//
// Usage: bench_crawl [small] [large] [runs] [crawler]
//        (default 10000, 100000 pages, 3 runs; "crawler" leaves wget out)
//
// The site is served by a separate process (Debian's Python, a threading
// HTTP/1.1 server with keep-alive). Every page has a title of at most 60 and a
// description of at most 160 characters, 21 links (18 new pages, one
// page found before, one file, one link that robots.txt excludes), and every
// tenth page an address. For each size the crawler and wget run alternately
// `runs` times; the minimum, median and maximum are printed, with pages per
// second, the crawler's time per page against wget's, the growth from the
// small site to the large one, and the crawler's memory per crawled URL.
// Targets: at most 1.5 times wget's time; the large site takes at most 1.1
// times its share of pages (11 times for 10x the pages); at most 2 KB a URL.
#include "Headless.h"

#include "crawler/Spider.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *const kServerScript = R"PY(
import sys, http.server, socketserver
N = int(sys.argv[1])
DESCRIPTION = "A page of the generated bench site, with a description of about one hundred and fifty characters, as pages have them. "
class Site(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    def log_message(self, *args):
        pass
    def answer(self, with_body):
        status, kind, body = self.page(self.path)
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if with_body:
            self.wfile.write(body)
    def do_GET(self):
        self.answer(True)
    def do_HEAD(self):
        self.answer(False)
    def page(self, path):
        if path == "/robots.txt":
            return 200, "text/plain", b"User-agent: *\nDisallow: /private/\n"
        if path.startswith("/f/"):
            return 200, "application/pdf", b"%PDF-1.4 bench"
        if path.startswith("/p/") and path.endswith(".html"):
            try:
                i = int(path[3:-5])
            except ValueError:
                i = -1
            if 0 <= i < N:
                links = "".join('<a href="%d.html">page %d</a>\n' % (k, k) for k in range(18 * i + 1, 18 * i + 19) if k < N)
                links += '<a href="/p/%d.html">back</a>\n<a href="/f/%d.pdf">file</a>\n' % (i // 2, i)
                links += '<a href="/private/%d.html">private</a>\n' % i
                mail = "<p>Write to info%d@bench-site.org</p>" % i if i % 10 == 0 else ""
                body = ('<html><head><title>Page %d of the bench site</title>'
                        '<meta name="description" content="%s%d"></head><body><h1>Page %d</h1>%s%s</body></html>'
                        % (i, DESCRIPTION, i, i, links, mail))
                return 200, "text/html; charset=utf-8", body.encode()
        return 404, "text/html", b"<html><title>Not Found</title></html>"
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
server = Server(("127.0.0.1", 0), Site)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

struct Stats {
    double min = 0, median = 0, max = 0;
};

Stats stats(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    return {values.front(), values[values.size() / 2], values.back()};
}

// Resident memory of this process, bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

struct CrawlRun {
    double seconds = -1;
    int urls = 0;
    qint64 bytesPerUrl = 0;
};

CrawlRun crawl(const QString &start)
{
    CrawlRun run;
    auto window = std::make_unique<Spider>();
    // Shown, as the user has it: the URL page and its lists are on screen.
    window->resize(1200, 800);
    window->show();
    window->Text1->SetText(start);
    // The window itself is the program's own; what the crawl adds is counted.
    const qint64 before = residentBytes();
    QElapsedTimer clock;
    clock.start();
    window->CmdToggle->Click();
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.urls = window->UrlGrid()->Rows() - 2;
    if (window->UrlGrid()->PendingCount() != 0)
        run.urls = -run.urls;
    run.bytesPerUrl = run.urls > 0 ? (residentBytes() - before) / run.urls : 0;
    return run;
}

double wgetSeconds(const QString &wget, const QString &start, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    process.start(wget, {QStringLiteral("--spider"), QStringLiteral("-r"), QStringLiteral("-l"), QStringLiteral("inf"),
                         QStringLiteral("-q"), start});
    if (!process.waitForFinished(-1))
        return -1;
    // wget exits with 8 when a server answered with an error (the robots-excluded pages are never asked for).
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Headless::prepare();
    QApplication app(argc, argv);
    const int sizes[2] = {argc > 1 ? QByteArray(argv[1]).toInt() : 10000,
                          argc > 2 ? QByteArray(argv[2]).toInt() : 100000};
    const int runs = argc > 3 ? qMax(1, QByteArray(argv[3]).toInt()) : 3;
    // "crawler" as a fourth argument leaves wget out (for profiling).
    const bool withWget = argc <= 4 || QByteArray(argv[4]) != "crawler";

    QTemporaryDir folder;
    Environment::setProgramFolderForTests(folder.path());
    MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
    {
        QFile endings(folder.filePath(QStringLiteral("s-files.qv")));
        if (endings.open(QIODevice::WriteOnly))
            endings.write(".pdf\r\n");
    }
    QFile script(folder.filePath(QStringLiteral("site.py")));
    if (!script.open(QIODevice::WriteOnly) || script.write(kServerScript) < 0)
        return 2;
    script.close();
    const QString wget = withWget ? QStandardPaths::findExecutable(QStringLiteral("wget")) : QString();

    bool ok = true;
    double medians[2] = {};
    for (int s = 0; s < 2; ++s) {
        QProcess server;
        server.start(QStringLiteral("/usr/bin/python3"), {script.fileName(), QString::number(sizes[s])});
        if (!server.waitForReadyRead(10000)) {
            std::printf("the site server did not start\n");
            return 2;
        }
        const QString start =
            QStringLiteral("http://127.0.0.1:%1/p/0.html").arg(QString::fromLatin1(server.readLine().trimmed()));

        std::vector<double> crawler, other;
        qint64 bytesPerUrl = 0;
        for (int r = 0; r < runs; ++r) {
            const CrawlRun run = crawl(start);
            if (run.urls != sizes[s]) {
                std::printf("%7d pages  crawl INCOMPLETE: %d URLs\n", sizes[s], run.urls);
                ok = false;
            }
            crawler.push_back(run.seconds);
            bytesPerUrl = std::max(bytesPerUrl, run.bytesPerUrl);
            if (!wget.isEmpty())
                other.push_back(wgetSeconds(wget, start, folder.path()));
        }
        server.kill();
        server.waitForFinished();

        const Stats c = stats(crawler);
        medians[s] = c.median;
        std::printf("%7d pages  crawler  min %7.2f  median %7.2f  max %7.2f s  %7.0f pages/s  %5.2f KB/URL\n",
                    sizes[s], c.min, c.median, c.max, sizes[s] / c.median, bytesPerUrl / 1024.0);
        if (!other.empty()) {
            const Stats w = stats(other);
            std::printf("%7d pages  wget     min %7.2f  median %7.2f  max %7.2f s  %7.0f pages/s\n", sizes[s], w.min,
                        w.median, w.max, sizes[s] / w.median);
            const double ratio = c.median / w.median;
            const bool met = ratio <= 1.5;
            ok = ok && met;
            std::printf("%7d pages  crawler / wget %5.2f (target <= 1.5) %s\n", sizes[s], ratio, met ? "met" : "MISSED");
        } else {
            std::printf("wget not installed: no comparison\n");
        }
        const bool memoryMet = bytesPerUrl <= 2048;
        ok = ok && memoryMet;
        std::printf("%7d pages  memory %5.2f KB/URL (target <= 2) %s\n", sizes[s], bytesPerUrl / 1024.0,
                    memoryMet ? "met" : "MISSED");
    }
    const double growth = medians[1] / medians[0];
    const double limit = 1.1 * double(sizes[1]) / double(sizes[0]);
    const bool grew = growth > 0 && growth <= limit;
    ok = ok && grew;
    std::printf("growth (large / small) %5.2f (target <= %.1f) %s\n", growth, limit, grew ? "met" : "MISSED");
    return ok ? 0 : 1;
}
