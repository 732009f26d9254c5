// Times a spreadsheet export of a large crawl: rows of five columns as the URL
// grid holds them (every text followed by one blank), fitted and formatted,
// then written. Usage: bench_workbook_export [rows]  (default 100000).
#include "platform/Workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100000;
    constexpr int columns = 5;
    const QString description = QStringLiteral(
        "A page of the site about widgets, gadgets and the people who make them, with prices and opening hours ");

    // The grid's texts, made before the clock starts: the export finds them in place.
    std::vector<QStringList> grid;
    grid.reserve(static_cast<size_t>(rows));
    grid.push_back({"Status", "URL", "Referrer", "Title", "Description"});
    for (qint64 r = 1; r < rows; ++r) {
        const QString number = QString::number(r);
        grid.push_back({QStringLiteral("200 OK"), QStringLiteral("http://www.example.com/shop/item-") + number + ".html",
                        QStringLiteral("http://www.example.com/shop/list-") + number + ".html",
                        QStringLiteral("Item ") + number + " | Example shop", description + number});
    }

    QElapsedTimer timer;
    timer.start();
    Workbook book(QStringLiteral("Spider URLs"));
    for (qint64 r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            book.setCell(r, c, grid[static_cast<size_t>(r)].at(c) + QLatin1Char(' '));
    }
    const qint64 filled = timer.restart();
    for (int c = 0; c < columns; ++c)
        book.autoFitColumn(c);
    book.autoFormat(rows, columns);
    const qint64 fitted = timer.restart();

    QTemporaryDir dir;
    const Workbook::Result result = book.save(dir.filePath(QStringLiteral("export.xlsx")));
    const qint64 saved = timer.elapsed();
    std::printf("%lld rows x %d columns: fill %lld ms, fit+format %lld ms, save %lld ms, total %lld ms (result %d)\n",
                static_cast<long long>(rows), columns, static_cast<long long>(filled), static_cast<long long>(fitted),
                static_cast<long long>(saved), static_cast<long long>(filled + fitted + saved), int(result));
    return result == Workbook::Ok ? 0 : 1;
}
