// Times the parser's link queue with large numbers: "Get links" of a page with
// many links, into an empty queue and into one that already holds many
// entries (the cost per link must not grow with the queue), a second "Get
// links" of the same page (every link a duplicate), and "Load list" of a large
// file. The page comes from a local server on 127.0.0.1 and is loaded by the
// real browser. Last, "Get links" into an empty queue with 100 bad-URL
// patterns (target under 1 s for 10,000 links): every link is tried against
// every pattern, so the compiled patterns must stay compiled however long the
// list is. Usage: bench_bench_linkqueue [links] [queued] (defaults 10000 and
// 100000). Each case runs three times, its queue set up afresh before each
// run; min / median / max are printed.
#include "BenchStats.h"
#include "TestFolder.h"
#include "Headless.h"
#include "HttpTestServer.h"
#include "parser/Quovane.h"
#include "platform/CommonDialog.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/WebBrowser.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray linksPage(int links)
{
    QByteArray html = "<!DOCTYPE html><html><head><title>Many links</title></head><body>";
    html.reserve(links * 40);
    for (int i = 0; i < links; ++i)
        html += "<a href=\"/page/" + QByteArray::number(i) + "\">" + QByteArray::number(i) + "</a>\n";
    return html + "</body></html>";
}

// Runs "Get links" three times, `prepare` (untimed) before each, and prints
// its time.
void timeGetLinks(Quovane &window, const char *what, int links, const std::function<void()> &prepare = {})
{
    int before = 0;
    int added = 0;
    const BenchStats::Spread s = BenchStats::timeRuns(
        BenchStats::kMinimumRuns,
        [&] {
            window.Command1->click();
            added = window.LinkQueue()->Rows() - 2 - before;
        },
        [&] {
            if (prepare)
                prepare();
            before = window.LinkQueue()->Rows() - 2;
        });
    std::printf("Get links, %d links, %s (%d entries before): ", links, what, before);
    BenchStats::printSpread(s, 1e3, "%.0f");
    std::printf(" ms, %.2f us a link (median), %d added\n", s.median * 1e6 / links, added);
}

} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    const int links = argc > 1 ? QByteArray(argv[1]).toInt() : 10'000;
    const int queued = argc > 2 ? QByteArray(argv[2]).toInt() : 100'000;

    const TestProgramFolder folder;
    HttpTestServer server;
    server.route(QStringLiteral("/links"), 200, linksPage(links), {{"Content-Type", "text/html; charset=utf-8"}});

    Quovane window;
    window.resize(1024, 768);
    window.show();
    window.List2->AddItem(QStringLiteral("/ads/"));
    window.List2->AddItem(QStringLiteral("tracking"));
    if (!Headless::loadPage(window.WebBrowser1, server.url(QStringLiteral("/links")))) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }

    // One untimed run first: the browser's script engine and the pattern
    // cache warm up. Then into an empty queue, and the same links again.
    window.Command1->click();
    const auto clearQueue = [&] { window.Command9->click(); };
    timeGetLinks(window, "empty queue", links, clearQueue);
    timeGetLinks(window, "all already queued", links);

    // A list file of `queued` lines, loaded as the queue.
    QByteArray lines;
    lines.reserve(qsizetype(queued) * 32);
    for (int i = 0; i < queued; ++i)
        lines += "http://www.example.com/item/" + QByteArray::number(i) + "\r\n";
    const QString listFile = folder.filePath(QStringLiteral("queue.txt"));
    {
        QFile file(listFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
            return 1;
    }
    CommonDialog::setAnswerer([&](const CommonDialog::Request &) { return listFile; });
    const BenchStats::Spread load =
        BenchStats::timeRuns(BenchStats::kMinimumRuns, [&] { window.Command13->click(); }, clearQueue);
    std::printf("Load list, %d lines: ", queued);
    BenchStats::printSpread(load, 1e3, "%.0f");
    std::printf(" ms, %.2f us a line (median), %d entries\n", load.median * 1e6 / queued,
                window.LinkQueue()->Rows() - 2);

    // Into the large queue: the cost per link should match the empty queue's.
    const auto loadQueue = [&] {
        clearQueue();
        window.Command13->click();
    };
    timeGetLinks(window, "large queue", links, loadQueue);
    timeGetLinks(window, "large queue, all already queued", links);

    // 100 bad-URL patterns that refuse none of the page's links: plain texts,
    // classes, anchors and alternatives, as users write them.
    while (window.List2->ListCount() < 100) {
        const int i = window.List2->ListCount();
        switch (i % 4) {
        case 0: window.List2->AddItem(QStringLiteral("/promo%1/").arg(i)); break;
        case 1: window.List2->AddItem(QStringLiteral("[?&]utm_source=site%1").arg(i)); break;
        case 2: window.List2->AddItem(QStringLiteral("^https?://ads%1\\.").arg(i)); break;
        default: window.List2->AddItem(QStringLiteral("\\.(exe|zip|pdf)%1$").arg(i)); break;
        }
    }
    std::vector<double> ms;
    int added = 0;
    for (int run = 0; run < 3; ++run) {
        window.Command9->click(); // an empty queue
        QElapsedTimer patterns;
        patterns.start();
        window.Command1->click();
        ms.push_back(double(patterns.nsecsElapsed()) / 1e6);
        added = window.LinkQueue()->Rows() - 2;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("Get links, %d links, %d bad-URL patterns: min %.0f / median %.0f / max %.0f ms, %d added "
                "(target: under 1000 ms for 10000 links)%s\n",
                links, window.List2->ListCount(), ms.front(), ms[1], ms.back(), added,
                links <= 10'000 && ms.back() >= 1000.0 ? "  target missed" : "");
    return 0;
}
