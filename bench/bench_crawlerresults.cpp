// Times the crawler's result commands at 100,000 rows, each through its button
// on the crawler window inside the main window:
//   - "Copy to Parser" and "Copy to SendMail" of 100,000 crawled rows, each
//     into a freshly opened receiving window (target under 1 s), and then the
//     receiving loop's step (take the first "Pending" row, mark it done) at
//     the top and at the bottom of the copied list, which must cost the same;
//   - "Save As" and "Export to Excel" of each of the three result grids
//     (target under 2 s; the workbook is written and handed to a stand-in
//     opener);
//   - "Remove Failed" once, with every tenth row failed.
// Three runs each; minimum, median and maximum beside the target.
// Usage: bench_bench_crawlerresults [rows] (default 100000).
#include "Headless.h"
#include "TestFolder.h"
#include "app/MDIForm1.h"
#include "platform/CommonDialog.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 3;

void report(const char *what, int rows, std::vector<double> ms, double targetMs)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s %d rows: min %8.1f ms, median %8.1f ms, max %8.1f ms (target under %.0f ms)\n", what, rows,
                ms.front(), ms[ms.size() / 2], ms.back(), targetMs);
}

double timed(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Microseconds for one step of a loop that takes the first "Pending" row and
// marks it done, averaged over `steps` steps.
double loopStepMicros(FlexGrid *grid, int steps)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < steps; ++i) {
        const int row = grid->FirstPendingRow();
        if (row < 1)
            break;
        grid->SetTextMatrix(row, 0, QStringLiteral("200"));
    }
    return double(timer.nsecsElapsed()) / 1e3 / steps;
}

// Marks rows done up to `keepPending` rows from the end, without timing.
void markDoneUntil(FlexGrid *grid, int keepPending)
{
    for (int row = 1; row < grid->Rows() - 1 - keepPending; ++row)
        grid->SetTextMatrix(row, 0, QStringLiteral("200"));
}

void closeWindow(Form *window)
{
    window->subWindow()->close();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100'000;

    const TestProgramFolder folder;
    QString opened;
    Shell::setLauncher([&opened](const QString &, const QStringList &arguments) {
        opened = arguments.value(arguments.size() - 1);
        return true;
    });
    const QString savedAs = folder.filePath(QStringLiteral("export.txt"));
    CommonDialog::setAnswerer([&savedAs](const CommonDialog::Request &) { return savedAs; });

    MDIForm1 window;
    window.show();
    Spider *spider = window.showSpider();
    const QString description = QStringLiteral(
        "A page of the site about widgets, gadgets and the people who make them, with prices and opening hours ");
    for (FlexGrid *grid : {spider->UrlGrid(), spider->EmailGrid(), spider->FileGrid()})
        grid->SetRedraw(false);
    for (int i = 0; i < rows; ++i) {
        const QString page = QStringLiteral("http://127.0.0.1/shop/item-%1.html").arg(i);
        spider->UrlGrid()->GridListAppend({i % 10 ? QStringLiteral("200") : QStringLiteral("404"), page,
                                           QStringLiteral("http://127.0.0.1/shop/"),
                                           QStringLiteral("Item %1 | Example shop").arg(i), description});
        spider->EmailGrid()->GridListAppend({QStringLiteral("sales%1@example.com").arg(i), page});
        spider->FileGrid()->GridListAppend({QStringLiteral("http://127.0.0.1/files/f%1.pdf").arg(i), page});
    }
    for (FlexGrid *grid : {spider->UrlGrid(), spider->EmailGrid(), spider->FileGrid()})
        grid->SetRedraw(true);

    std::vector<double> toParser, toMail, parserTop, parserBottom, mailTop, mailBottom;
    for (int run = 0; run < kRuns; ++run) {
        spider = window.showSpider();
        toParser.push_back(timed([&] { spider->Command2->Click(); }));
        FlexGrid *queue = window.quovane()->LinkQueue();
        if (queue->Rows() != rows + 2)
            return 1;
        parserTop.push_back(loopStepMicros(queue, 1000));
        markDoneUntil(queue, 1000);
        parserBottom.push_back(loopStepMicros(queue, 1000));
        closeWindow(window.quovane());

        spider = window.showSpider();
        toMail.push_back(timed([&] { spider->Command4->Click(); }));
        FlexGrid *list = window.sendMail()->RecipientList();
        if (list->Rows() != rows + 2)
            return 1;
        mailTop.push_back(loopStepMicros(list, 1000));
        markDoneUntil(list, 1000);
        mailBottom.push_back(loopStepMicros(list, 1000));
        closeWindow(window.sendMail());
    }
    report("Copy to Parser (window opened)", rows, toParser, 1000);
    report("Copy to SendMail (window opened)", rows, toMail, 1000);
    std::sort(parserTop.begin(), parserTop.end());
    std::sort(parserBottom.begin(), parserBottom.end());
    std::sort(mailTop.begin(), mailTop.end());
    std::sort(mailBottom.begin(), mailBottom.end());
    std::printf("parse loop step after the copy: median %.2f us at the top, %.2f us at the bottom (linear: alike)\n",
                parserTop[1], parserBottom[1]);
    std::printf("send loop step after the copy:  median %.2f us at the top, %.2f us at the bottom (linear: alike)\n",
                mailTop[1], mailBottom[1]);

    spider = window.showSpider();
    struct Export {
        const char *what;
        CommandButton *button;
        bool workbook;
    };
    const Export exports[] = {
        {"Save As, URLs", spider->Command1, false},         {"Save As, e-mails", spider->Command3, false},
        {"Save As, files", spider->Command5, false},        {"Export to Excel, URLs", spider->Command11, true},
        {"Export to Excel, e-mails", spider->Command12, true}, {"Export to Excel, files", spider->Command13, true},
    };
    for (const Export &e : exports) {
        std::vector<double> ms;
        for (int run = 0; run < kRuns; ++run) {
            opened.clear();
            QFile::remove(savedAs);
            ms.push_back(timed([&] { e.button->Click(); }));
            const QString written = e.workbook ? opened : savedAs;
            if (QFileInfo(written).size() == 0)
                return 2;
            if (e.workbook)
                QDir(QFileInfo(opened).absolutePath()).removeRecursively();
        }
        report(e.what, rows, ms, 2000);
    }

    // "Remove Failed" once: every tenth row failed (no target of its own).
    const double removeMs = timed([&] { spider->Command14->Click(); });
    std::printf("%-44s %d rows: %8.1f ms, %d rows left\n", "Remove Failed (every tenth row failed)", rows, removeMs,
                spider->UrlGrid()->Rows() - 2);
    return 0;
}
