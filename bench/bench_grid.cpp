// Times the grid work of the loops on large queues: filling with redrawing
// off, adding with redrawing on, duplicate tests, the loop's "first Pending row, mark it" steps and
// removals in the middle. Each step runs at three sizes, three times each (the
// sizes in turn); min / median / max microseconds per item are printed, and the
// cost per item should stay flat as the grid grows. Then half of a 100,000-row
// grid removed at once, scattered and in one run, against its target. Last,
// the heap bytes per row of a 100,000-row grid of two cells, with and
// without the two columns indexed, the texts the model keeps counted.
#include "BenchStats.h"

#include "loop/LoopKit.h"
#include "loop/RowInHand.h"
#include "platform/FlexGrid.h"
#include "platform/FlexGridModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

// Duplicate tests and removals per size.
static constexpr int kLookups = 10000;
static constexpr int kRemovals = 100;

static QString url(int i)
{
    return QStringLiteral("http://www.example%1.com/page/%2.html").arg(i % 97).arg(i);
}

struct Timing {
    double addUs = 0;
    double addShownUs = 0;
    double findUs = 0;
    double scanUs = 0;
    double removeUs = 0;
};

// A shown URL grid as the crawler's: status and URL columns, both indexed.
static void setUp(FlexGrid &grid)
{
    grid.SetCols(2);
    grid.SetTextMatrix(0, 0, QStringLiteral("Status"));
    grid.SetTextMatrix(0, 1, QStringLiteral("URL"));
    grid.SetStatusColumn(0);
    grid.SetIndexedColumn(1);
    grid.Move(0, 0, 11655, 4335);
    grid.show();
    QCoreApplication::processEvents();
}

// Appends `entries` rows with redrawing off.
static void fill(FlexGrid &grid, int entries)
{
    grid.SetRedraw(false);
    for (int i = 0; i < entries; ++i)
        grid.AddItem(QStringLiteral("Pending\t") + url(i));
    grid.SetRedraw(true);
    QCoreApplication::processEvents();
}

static Timing run(int entries)
{
    FlexGrid grid;
    setUp(grid);

    Timing timing;
    QElapsedTimer timer;

    timer.start();
    fill(grid, entries);
    timing.addUs = timer.nsecsElapsed() / 1000.0 / entries;

    // A crawl adds its rows with redrawing on and lets events run between pages.
    timer.start();
    for (int i = 0; i < kLookups; ++i) {
        grid.AddItem(QStringLiteral("Pending\t") + url(entries + i));
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    timing.addShownUs = timer.nsecsElapsed() / 1000.0 / kLookups;

    QRandomGenerator random(1);
    int found = 0;
    timer.start();
    for (int i = 0; i < kLookups; ++i) {
        const int n = int(random.bounded(entries * 2)); // half of them are not in the grid
        found += grid.FindRow(1, url(n)) >= 0 ? 1 : 0;
    }
    timing.findUs = timer.nsecsElapsed() / 1000.0 / kLookups;

    const QString scanned = QStringLiteral("Scanned");
    int steps = 0;
    timer.start();
    for (int row = grid.FirstPendingRow(); row >= 0; row = grid.FirstPendingRow()) {
        grid.SetTextMatrix(row, 0, scanned);
        ++steps;
    }
    timing.scanUs = timer.nsecsElapsed() / 1000.0 / std::max(steps, 1);

    timer.start();
    for (int i = 0; i < kRemovals; ++i)
        grid.RemoveItem(grid.Rows() / 2);
    QCoreApplication::processEvents();
    timing.removeUs = timer.nsecsElapsed() / 1000.0 / kRemovals;

    if (steps != entries + kLookups || found < kLookups / 3)
        std::printf("unexpected: %d steps, %d found\n", steps, found);
    return timing;
}

// Removing half of a large grid at once, as "Remove Failed" does, while a
// loop holds a row near the end: the rows picked at random, or one run.
static constexpr int kBulkRows = 100000;
static constexpr int kBulkRemoved = 50000;
static constexpr double kBulkTargetMs = 200;

static double bulkRemovalMs(bool scattered)
{
    FlexGrid grid;
    setUp(grid);
    fill(grid, kBulkRows);
    std::vector<int> rows;
    if (scattered) {
        std::vector<int> all(kBulkRows);
        std::iota(all.begin(), all.end(), 1);
        std::shuffle(all.begin(), all.end(), std::mt19937(7));
        rows.assign(all.begin(), all.begin() + kBulkRemoved);
        std::sort(rows.begin(), rows.end());
    } else {
        rows.resize(kBulkRemoved);
        std::iota(rows.begin(), rows.end(), kBulkRows / 4);
    }
    int currentRow = kBulkRows - 1;
    if (std::binary_search(rows.begin(), rows.end(), currentRow))
        --currentRow;
    RowInHand inHand(&grid, currentRow, 1);
    inHand.take();
    const QString held = grid.TextMatrix(currentRow, 1);

    const int rowsBefore = grid.Rows();
    QElapsedTimer timer;
    timer.start();
    {
        const RedrawOff quiet(&grid);
        grid.RemoveRows(rows);
    }
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (grid.Rows() != rowsBefore - kBulkRemoved || !inHand.held() || grid.TextMatrix(currentRow, 1) != held)
        std::printf("unexpected: %d rows left, row in hand %s at %d\n", grid.Rows(), inHand.held() ? "held" : "lost",
                    currentRow);
    return ms;
}

// Heap bytes per row held by a model of kBulkRows rows of two cells: the
// crawler's (a "Pending" status, a URL of its own) or two texts of its own per
// row; both columns indexed or neither. Each row's texts are made for it and
// dropped once it is in, so that what the model keeps of them is counted.
static double bytesPerRow(bool indexed, bool sharedStatus)
{
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    double perRow = 0;
    {
        FlexGridModel model;
        model.setColumnCount(2);
        if (indexed) {
            model.setStatusColumn(0, FlexGrid::Pending());
            model.addIndexedColumn(1);
        }
        for (int i = 0; i < kBulkRows; ++i) {
            const QString status = sharedStatus ? QStringLiteral("Pending") : QStringLiteral("s%1").arg(i);
            model.insertRow(model.rows(), {status, url(i)});
        }
        perRow = double(mallinfo2().uordblks - before) / kBulkRows;
    }
    return perRow;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const int sizes[] = {25000, 50000, 100000};
    std::vector<Timing> timings[3];
    for (int r = 0; r < BenchStats::kMinimumRuns; ++r) {
        for (int k = 0; k < 3; ++k)
            timings[k].push_back(run(sizes[k]));
    }
    static const struct {
        const char *name;
        double Timing::*field;
    } columns[] = {{"AddItem", &Timing::addUs},     {"shown AddItem", &Timing::addShownUs},
                   {"FindRow", &Timing::findUs},    {"Pending step", &Timing::scanUs},
                   {"RemoveItem", &Timing::removeUs}};
    std::printf("microseconds per item, min / median / max of %d runs\n", BenchStats::kMinimumRuns);
    for (const auto &column : columns) {
        std::printf("%-14s", column.name);
        for (int k = 0; k < 3; ++k) {
            std::vector<double> values;
            for (const Timing &t : timings[k])
                values.push_back(t.*column.field);
            std::printf("  %6d rows: ", sizes[k]);
            BenchStats::printSpread(BenchStats::spreadOf(values), 1.0, "%.3f");
        }
        std::printf("\n");
    }
    std::printf("per-item costs; only RemoveItem may grow with the rows (it moves the rows below)\n\n");

    std::printf("RemoveRows of %d rows out of %d, three runs each (target under %.0f ms)\n", kBulkRemoved, kBulkRows,
                kBulkTargetMs);
    for (const bool scattered : {true, false}) {
        std::vector<double> ms;
        for (int i = 0; i < 3; ++i)
            ms.push_back(bulkRemovalMs(scattered));
        std::sort(ms.begin(), ms.end());
        std::printf("%-12s min %8.1f ms  median %8.1f ms  max %8.1f ms  target < %.0f ms: %s\n",
                    scattered ? "scattered" : "one run", ms[0], ms[1], ms[2], kBulkTargetMs,
                    ms[2] < kBulkTargetMs ? "met" : "MISSED");
    }

    std::printf("\nheap bytes per row of %d rows of two cells (texts counted), three runs each\n", kBulkRows);
    for (const bool shared : {true, false}) {
        double perRow[2][3];
        for (int i = 0; i < 3; ++i) {
            for (const bool indexed : {false, true})
                perRow[indexed][i] = bytesPerRow(indexed, shared);
        }
        for (const bool indexed : {false, true})
            std::sort(perRow[indexed], perRow[indexed] + 3);
        std::printf("%-34s unindexed min %.1f median %.1f max %.1f; indexed min %.1f median %.1f max %.1f;"
                    " index %.1f bytes per row\n",
                    shared ? "shared status, URL of its own:" : "two texts of its own:", perRow[0][0], perRow[0][1],
                    perRow[0][2], perRow[1][0], perRow[1][1], perRow[1][2], perRow[1][1] - perRow[0][1]);
    }
    return 0;
}
