// Times the list procedures on long lists, on a shown list box: removing
// duplicates that form one long run and as many that alternate with kept
// items, removing a long run of selected items, and the bad-URL "Load list"
// (load, then remove duplicates) of a 5 MiB file of commas (five million
// empty items) and of as many distinct lines into a sorted list.
//
// Usage: bench_bench_lists [runs]   (default 3; at least 3)
// Each case runs `runs` times on a fresh list; min / median / max seconds are
// printed beside the target: 400,000 duplicates in one run under 1 s (and the
// same count alternating, and 400,000 selected items), the 400,000 case at most
// 4.4 times the 100,000 case. The loads have no target; they must finish, in
// time linear in the file.
#include "BenchStats.h"
#include "Headless.h"

#include "platform/Controls.h"
#include "shared/ListFiles.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr double kTargetSeconds = 1.0;
constexpr double kGrowthSlack = 1.1;

QStringList oneRun(int duplicates)
{
    QStringList items{QStringLiteral("first")};
    for (int i = 0; i < duplicates; ++i)
        items.append(QStringLiteral("http://www.example.com/"));
    items.append(QStringLiteral("last"));
    return items;
}

QStringList alternating(int duplicates)
{
    QStringList items;
    for (int i = 0; i < duplicates; ++i) {
        items.append(QStringLiteral("http://www.example.com/%1").arg(i));
        items.append(QStringLiteral("http://www.example.com/%1").arg(i));
    }
    return items;
}

struct Case {
    const char *name;
    std::function<void(ListBox &)> prepare; // untimed
    std::function<void(ListBox &)> run;     // timed
};

BenchStats::Spread timeCase(int runs, const Case &c)
{
    std::unique_ptr<ListBox> lst;
    return BenchStats::timeRuns(
        runs, [&] { c.run(*lst); },
        [&] {
            lst = std::make_unique<ListBox>();
            lst->SetMultiSelectExtended();
            lst->resize(400, 300);
            lst->show();
            c.prepare(*lst);
            QCoreApplication::processEvents();
        });
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    const int runs = std::max(BenchStats::kMinimumRuns, argc > 1 ? QByteArray(argv[1]).toInt() : 3);
    bool ok = true;
    const auto row = [&](const Case &c, double target) {
        const BenchStats::Spread s = timeCase(runs, c);
        std::printf("%-58s ", c.name);
        BenchStats::printSpread(s);
        if (target > 0) {
            const bool met = s.max < target;
            ok = ok && met;
            std::printf(" s  (target < %.1f s) %s\n", target, met ? "met" : "MISSED");
        } else {
            std::printf(" s\n");
        }
        return s;
    };
    std::printf("list procedures, seconds min / median / max of %d runs\n", runs);

    double oneRunMin[2] = {};
    for (const int n : {100000, 200000, 400000}) {
        const QStringList run = oneRun(n);
        const BenchStats::Spread s =
            row({qPrintable(QStringLiteral("remove %1 duplicates in one run").arg(n)),
                 [&](ListBox &lst) { lst.addItems(run); }, [](ListBox &lst) { ListRemoveDuplicates(lst); }},
                n == 400000 ? kTargetSeconds : 0);
        if (n == 100000)
            oneRunMin[0] = s.min;
        if (n == 400000)
            oneRunMin[1] = s.min;
    }
    const QStringList mixed = alternating(400000);
    row({"remove 400000 duplicates alternating with kept items", [&](ListBox &lst) { lst.addItems(mixed); },
         [](ListBox &lst) { ListRemoveDuplicates(lst); }},
        kTargetSeconds);
    const QStringList selectedRun = oneRun(400000);
    row({"remove 400000 selected items in one run",
         [&](ListBox &lst) {
             lst.addItems(selectedRun);
             lst.selectionModel()->select(QItemSelection(lst.model()->index(1, 0), lst.model()->index(400000, 0)),
                                          QItemSelectionModel::Select);
         },
         [](ListBox &lst) { ListRemoveSelected(lst); }},
        kTargetSeconds);

    QTemporaryDir folder;
    const QString commas = folder.filePath(QStringLiteral("commas.txt"));
    writeFile(commas, QByteArray(5 * 1024 * 1024, ','));
    row({"Load list of a 5 MiB file of commas, then remove duplicates", [](ListBox &) {},
         [&](ListBox &lst) {
             ListLoad(commas, lst);
             ListRemoveDuplicates(lst);
         }},
        0);
    const QString lines = folder.filePath(QStringLiteral("lines.txt"));
    QByteArray distinct;
    for (qint64 i = 0; i < 400000; ++i) {
        distinct += QByteArrayView("http://site");
        distinct += QByteArray::number((i * 7919) % 400000);
        distinct += QByteArrayView(".example.com/\r\n");
    }
    writeFile(lines, distinct);
    row({"Load list of 400000 lines into a sorted list of 1000", [](ListBox &lst) {
             lst.SetSorted(true);
             for (int i = 0; i < 1000; ++i)
                 lst.AddItem(QStringLiteral("http://old%1.example.com/").arg(i));
         },
         [&](ListBox &lst) { ListLoad(lines, lst); }},
        0);
    row({"Load list (pumping events) of 400000 lines, sorted list", [](ListBox &lst) { lst.SetSorted(true); },
         [&](ListBox &lst) { ListLoadWithEvents(lines, lst); }},
        0);

    const double growth = oneRunMin[1] / oneRunMin[0];
    const bool linear = growth <= 4 * kGrowthSlack;
    ok = ok && linear;
    std::printf("growth, one run of duplicates, 400000 / 100000 (minimums): %.2f (target <= %.1f) %s\n", growth,
                4 * kGrowthSlack, linear ? "met" : "MISSED");
    return ok ? 0 : 1;
}
