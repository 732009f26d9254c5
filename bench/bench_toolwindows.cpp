// Times the window service's bulk appends, as the crawler's copies use them:
// N URLs into the parser's link queue ("Copy to Parser") and N addresses into
// the mail window's list ("Copy to SendMail"), each into a freshly opened
// window, three runs each (minimum, median, maximum beside the 1 s target).
// Usage: bench_bench_toolwindows [rows] (default 100000).
#include "Headless.h"
#include "TestFolder.h"
#include "app/MDIForm1.h"
#include "loop/ToolWindows.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr qint64 kTargetMs = 1000;

void report(const char *what, int rows, std::vector<qint64> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%s, %d rows: min %lld ms, median %lld ms, max %lld ms (target under %lld ms)\n", what, rows, ms.front(),
                ms[ms.size() / 2], ms.back(), kTargetMs);
}

} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100'000;

    const TestProgramFolder folder;
    QStringList urls;
    QStringList addresses;
    for (int i = 0; i < rows; ++i) {
        urls << QStringLiteral("http://127.0.0.1/page/%1.html").arg(i);
        addresses << QStringLiteral("user%1@example.com").arg(i);
    }

    MDIForm1 window;
    window.show();
    std::vector<qint64> parserMs;
    std::vector<qint64> mailMs;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        window.ShowParserLinks()->AppendLinks(urls);
        parserMs.push_back(timer.elapsed());
        if (window.quovane()->LinkQueue()->Rows() != rows + 2)
            return 1;
        window.quovane()->subWindow()->close();
        QApplication::processEvents();

        timer.restart();
        window.ShowMailRecipients()->AppendRecipients(addresses);
        mailMs.push_back(timer.elapsed());
        if (window.sendMail()->RecipientList()->Rows() != rows + 2)
            return 1;
        window.sendMail()->subWindow()->close();
        QApplication::processEvents();
    }
    report("Copy to Parser (window opened, URLs appended)", rows, parserMs);
    report("Copy to SendMail (window opened, addresses appended)", rows, mailMs);
    return 0;
}
