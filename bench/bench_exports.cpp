// Times the exports of a large report: the delimited text file and the
// workbook (written and handed to a stand-in opener), for a grid of the
// report's five columns. Usage: bench_exports [rows] [runs]  (default 100000
// rows, 3 runs; at least 3). Each export runs `runs` times, in turn; min /
// median / max seconds are printed beside the target: under 2 s each for
// 100,000 rows.
#include "BenchStats.h"

#include "report/DelimitedExport.h"
#include "report/GridToExcel.h"
#include "platform/FlexGrid.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

// Builds one grid, runs the three exports back to back in each run, then prints each export's
// spread and fails the exit code if any export failed or any run was too slow.
int main(int argc, char **argv)
{
    // The offscreen platform is set only when the variable is unset, so a platform the caller
    // chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int results = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    // A non-numeric argument parses as 0, so the run count is raised to BenchStats::kMinimumRuns.
    const int runs = std::max(BenchStats::kMinimumRuns, argc > 2 ? QByteArray(argv[2]).toInt() : 3);
    constexpr double kTargetSeconds = 2.0;

    FlexGrid grid;
    grid.SetCols(5);
    // Row 0 holds these headers; the appended data rows follow it, numbered 1 to `results`.
    const QStringList header = {"Go!", "URL", "Title", "Description", "Email"};
    for (int col = 0; col < 5; ++col)
        grid.SetTextMatrix(0, col, header.at(col));
    const QString description = QStringLiteral(
        "A page of the site about widgets, gadgets and the people who make them, with prices and opening hours ");
    grid.SetRedraw(false);
    for (int r = 1; r <= results; ++r) {
        const QString number = QString::number(r);
        // Column 0 is left empty, and each description gets its row number so no two rows share a
        // text.
        grid.GridListAppend({QString(), QStringLiteral("http://www.example.com/shop/item-") + number + ".html",
                             QStringLiteral("Item ") + number + " | Example shop", description + number,
                             QStringLiteral("sales") + number + "@example.com"});
    }
    grid.SetRedraw(true);

    QTemporaryDir dir;
    // Only columns 1 to 4 are listed for the delimited export; column 0 is not among them.
    const QList<ExportField> fields = {{1, true}, {2, true}, {3, true}, {4, true}};
    QString opened;
    // The launcher opens nothing: it records its last argument, the workbook's path, so an empty
    // `opened` means no workbook was handed over.
    Shell::setLauncher([&opened](const QString &, const QStringList &arguments) {
        opened = arguments.value(arguments.size() - 1);
        return true;
    });
    bool ok = true;
    qint64 bytes = 0;
    qint64 reportBytes = 0;
    std::vector<double> delimited, report, page;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The export comes first in the expression so it still runs after an earlier failure has
        // cleared `ok`.
        ok = DelimitedExport(grid, fields, QStringLiteral("|[@]|"), true, dir.filePath("report.txt")) && ok;
        delimited.push_back(timer.nsecsElapsed() / 1e9);
        // Overwritten each run, so the printed size is the last run's.
        bytes = QFileInfo(dir.filePath("report.txt")).size();

        // Cleared before each workbook so a path left by the previous export cannot pass as this
        // one's.
        opened.clear();
        timer.restart();
        FlexGrid_To_Excel(grid, grid.Rows(), grid.Cols(), QStringLiteral("Quovane"), ReportToExcel);
        report.push_back(timer.nsecsElapsed() / 1e9);
        reportBytes = QFileInfo(opened).size();
        ok = ok && !opened.isEmpty();
        // Removes the whole folder the workbook was written in, so runs do not pile up files.
        if (!opened.isEmpty())
            QDir(QFileInfo(opened).absolutePath()).removeRecursively();

        opened.clear();
        timer.restart();
        FlexGrid_To_Excel(grid, grid.Rows(), grid.Cols(), QStringLiteral("Spider URLs"), PageToExcel);
        page.push_back(timer.nsecsElapsed() / 1e9);
        ok = ok && !opened.isEmpty();
        if (!opened.isEmpty())
            QDir(QFileInfo(opened).absolutePath()).removeRecursively();
    }

    std::printf("%d rows x 5 columns, seconds min / median / max of %d runs (target < %.0f s)\n", grid.Rows(), runs,
                kTargetSeconds);
    const auto row = [&](const char *what, const std::vector<double> &seconds, const QString &note) {
        const BenchStats::Spread s = BenchStats::spreadOf(seconds);
        // The target is judged on the slowest run, not the median: one slow run is enough to miss
        // it.
        const bool met = s.max < kTargetSeconds;
        ok = ok && met;
        std::printf("%-28s ", what);
        BenchStats::printSpread(s);
        std::printf(" s  %s  %s\n", met ? "met" : "MISSED", qPrintable(note));
    };
    row("delimited export:", delimited, QStringLiteral("(%1 bytes)").arg(bytes));
    row("workbook, report switches:", report, QStringLiteral("(%1 bytes)").arg(reportBytes));
    row("workbook, crawler switches:", page, QStringLiteral("(every column, fitted)"));
    return ok ? 0 : 1;
}
