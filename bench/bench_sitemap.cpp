// Times the growth of the two site-map boxes during a crawl: one XML and one
// HTML entry per page and events processed after each page, as the crawl loop
// does; first with the boxes' page not shown, then 1,000 more pages with the
// boxes shown (where painting them costs the most). Showing the boxes puts in
// the entries held back while they were hidden, a part at once and the rest
// between events: the first paint and the time until all are in are timed
// too. The cost per page must not
// grow with the pages already listed: 100,000 pages may take at most 11 times
// what 10,000 take. Each size runs three times; min, median and max are printed.
#include "crawler/SiteMap.h"
#include "platform/Controls.h"
#include "Headless.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

struct Run {
    double seconds = 0;      // the whole growth, boxes on a page not shown
    double shownUs = 0;      // per page, 1,000 more pages with the boxes shown
    double showMs = 0;       // showing the boxes: the first of the held entries go in and are painted
    double allInMs = 0;      // until every held entry is in, events running meanwhile
    long kbPerThousand = 0;
};

QString pageUrl(int i)
{
    return QStringLiteral("http://www.example.test/section%1/page%2.html").arg(i % 50).arg(i);
}

void addPage(SiteMap::Growth &xml, SiteMap::Growth &html, int i)
{
    const QString url = pageUrl(i);
    xml.Insert(SiteMap::XmlEntry(url));
    html.Insert(SiteMap::HtmlEntry(url, QStringLiteral("Title of page %1, about sixty characters long in all").arg(i),
                                   QStringLiteral("A description of the page, a sentence or two of plain text, "
                                                  "as a meta description usually holds; about 160 characters.")));
    QCoreApplication::processEvents();
}

Run grow(int pages)
{
    // The boxes stand on a page of the window that is mostly not shown during a crawl.
    QWidget window;
    window.resize(800, 500);
    MultiLineTextBox xml(&window, SiteMap::InitialXml());
    MultiLineTextBox html(&window, SiteMap::InitialHtml(QStringLiteral("http://home.test/")));
    xml.setGeometry(0, 0, 800, 250);
    html.setGeometry(0, 250, 800, 250);
    xml.hide();
    html.hide();
    window.show();
    QCoreApplication::processEvents();
    const int xmlBlocks = xml.document()->blockCount();
    const int htmlBlocks = html.document()->blockCount();
    SiteMap::Growth xmlGrowth(&xml, SiteMap::kXmlMark);
    SiteMap::Growth htmlGrowth(&html, SiteMap::kHtmlMark);

    const long kbBefore = residentKb();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < pages; ++i)
        addPage(xmlGrowth, htmlGrowth, i);
    Run run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.kbPerThousand = (residentKb() - kbBefore) * 1000 / pages;

    // The user looks at the site maps while the crawl goes on.
    timer.start();
    xml.show();
    html.show();
    QCoreApplication::processEvents();
    run.showMs = timer.nsecsElapsed() / 1e6;
    // An XML entry is three lines, an HTML entry two.
    while (xml.document()->blockCount() < xmlBlocks + 3 * pages || html.document()->blockCount() < htmlBlocks + 2 * pages)
        QCoreApplication::processEvents();
    run.allInMs = timer.nsecsElapsed() / 1e6;
    timer.start();
    for (int i = pages; i < pages + 1000; ++i)
        addPage(xmlGrowth, htmlGrowth, i);
    // What the shown boxes still hold goes in and is painted.
    xml.TakeHeldText();
    html.TakeHeldText();
    QCoreApplication::processEvents();
    run.shownUs = timer.nsecsElapsed() / 1000.0 / 1000;
    return run;
}

template <typename T> void printStats(const char *what, std::vector<T> values, const char *unit)
{
    std::sort(values.begin(), values.end());
    std::printf("  %-34s min %10.3f  median %10.3f  max %10.3f %s\n", what, double(values.front()),
                double(values[values.size() / 2]), double(values.back()), unit);
}

} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    // One round per process, so that the memory of one round is not reused by the next.
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--round")) {
        const Run run = grow(args.at(2).toInt());
        std::printf("%f %f %ld %f %f\n", run.seconds, run.shownUs, run.kbPerThousand, run.showMs, run.allInMs);
        return 0;
    }

    const int sizes[] = {10'000, 100'000};
    double medianSeconds[2] = {0, 0};
    for (int s = 0; s < 2; ++s) {
        std::vector<double> seconds, shownUs, kb, showMs, allInMs;
        for (int round = 0; round < 3; ++round) {
            QProcess child;
            child.start(app.applicationFilePath(), {QStringLiteral("--round"), QString::number(sizes[s])});
            child.waitForFinished(-1);
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
            if (fields.size() != 5) {
                std::fprintf(stderr, "a round failed\n");
                return 1;
            }
            seconds.push_back(fields.at(0).toDouble());
            shownUs.push_back(fields.at(1).toDouble());
            kb.push_back(fields.at(2).toDouble());
            showMs.push_back(fields.at(3).toDouble());
            allInMs.push_back(fields.at(4).toDouble());
        }
        std::printf("%d pages, an XML and an HTML entry each, events after each page:\n", sizes[s]);
        printStats("whole growth, boxes not shown", seconds, "s");
        printStats("showing the boxes, first paint", showMs, "ms");
        printStats("until all held entries are in", allInMs, "ms");
        printStats("per page after that, boxes shown", shownUs, "us");
        printStats("memory per 1,000 pages", kb, "KB");
        std::sort(seconds.begin(), seconds.end());
        medianSeconds[s] = seconds[1];
    }
    std::printf("100,000 / 10,000 pages: %.2f times (target: at most 11)\n", medianSeconds[1] / medianSeconds[0]);
    return 0;
}
