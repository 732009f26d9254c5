// Times the exports of a large report: the delimited text file and the
// workbook (written and handed to a stand-in opener), for a grid of the
// report's five columns. Usage: bench_exports [rows]  (default 100000).
// Target: under 2 s each for 100,000 rows.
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

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int results = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;

    FlexGrid grid;
    grid.SetCols(5);
    const QStringList header = {"Go!", "URL", "Title", "Description", "Email"};
    for (int col = 0; col < 5; ++col)
        grid.SetTextMatrix(0, col, header.at(col));
    const QString description = QStringLiteral(
        "A page of the site about widgets, gadgets and the people who make them, with prices and opening hours ");
    grid.SetRedraw(false);
    for (int r = 1; r <= results; ++r) {
        const QString number = QString::number(r);
        grid.GridListAppend({QString(), QStringLiteral("http://www.example.com/shop/item-") + number + ".html",
                             QStringLiteral("Item ") + number + " | Example shop", description + number,
                             QStringLiteral("sales") + number + "@example.com"});
    }
    grid.SetRedraw(true);

    QTemporaryDir dir;
    const QList<ExportField> fields = {{1, true}, {2, true}, {3, true}, {4, true}};
    QElapsedTimer timer;
    timer.start();
    const bool written = DelimitedExport(grid, fields, QStringLiteral("|[@]|"), true, dir.filePath("report.txt"));
    const qint64 delimited = timer.elapsed();
    const qint64 bytes = QFileInfo(dir.filePath("report.txt")).size();

    QString opened;
    Shell::setLauncher([&opened](const QString &, const QStringList &arguments) {
        opened = arguments.value(arguments.size() - 1);
        return true;
    });
    timer.restart();
    FlexGrid_To_Excel(grid, grid.Rows(), grid.Cols(), QStringLiteral("Quovane"), ReportToExcel);
    const qint64 report = timer.elapsed();
    const qint64 reportBytes = QFileInfo(opened).size();
    if (!opened.isEmpty())
        QDir(QFileInfo(opened).absolutePath()).removeRecursively();

    const QString reportFile = opened;
    opened.clear();
    timer.restart();
    FlexGrid_To_Excel(grid, grid.Rows(), grid.Cols(), QStringLiteral("Spider URLs"), PageToExcel);
    const qint64 page = timer.elapsed();
    if (!opened.isEmpty())
        QDir(QFileInfo(opened).absolutePath()).removeRecursively();

    std::printf("%d rows x 5 columns\n", grid.Rows());
    std::printf("delimited export:            %6lld ms (%lld bytes)\n", static_cast<long long>(delimited),
                static_cast<long long>(bytes));
    std::printf("workbook, report switches:   %6lld ms (%lld bytes)\n", static_cast<long long>(report),
                static_cast<long long>(reportBytes));
    std::printf("workbook, crawler switches:  %6lld ms (every column, fitted)\n", static_cast<long long>(page));
    return written && !reportFile.isEmpty() && !opened.isEmpty() ? 0 : 1;
}
