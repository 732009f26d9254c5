// How long a window goes without processing its events while its loop works
// through one page whose pattern calls are long: the parser's "Get Data" and
// the crawler's crawl over pages of the shapes that made pattern calls hold
// the window, served by bench_siteserver from files this bench writes (a
// process of its own, so the peer's work is not timed). A timer of one
// millisecond runs in the window's thread; the longest gap between its ticks
// while the loop runs is the longest hold. Target: under 1 s. Each case runs
// three times (more with a count argument) and prints min / median / max of
// the longest hold and of the page's time, and whether the page's row holds
// what the pattern engine itself finds without a work budget.
//
// Usage: bench_windowholds [runs] [--quick]   (--quick: pages of 1 MiB, not
// just under the transfer's cap of 32 MiB)
#include "BenchPeers.h"
#include "BenchStats.h"
#include "EngineReference.h"
#include "GeneratedPages.h"
#include "HeavyPatterns.h"
#include "Headless.h"
#include "TestFolder.h"

#include "crawler/Spider.h"
#include "parser/Quovane.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"
#include "platform/RegExp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr double TargetHoldSeconds = 1.0;
qsizetype BigPage = 32 * 1024 * 1024;

// The longest gap between the ticks of a 1 ms timer while `work` runs.
struct Hold {
    double longest = 0;
    double seconds = 0;
};

Hold measureHold(const std::function<void()> &work)
{
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    tick.start(1);
    clock.start();
    sinceTick.start();
    work();
    longest = std::max(longest, sinceTick.nsecsElapsed());
    Hold hold;
    hold.seconds = clock.nsecsElapsed() / 1e9;
    hold.longest = longest / 1e9;
    return hold;
}

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

QString pageWithDescription(const QString &description, const QString &title = QStringLiteral("A page"))
{
    return QStringLiteral("<html><head><title>%1</title><meta name=\"description\" content=\"%2\"></head>"
                          "<body><p>Text.</p></body></html>")
        .arg(title, description);
}

// Prose of `size` characters from the generated pages, without the
// characters that would end a meta description.
QString prose(qsizetype size, quint32 seed)
{
    QString text = GeneratedPages::longLines(size, seed);
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.truncate(size);
    return text;
}

struct ParserCase {
    const char *name;
    QString page;             // the page served
    QString find;             // the search-and-replace pattern, on the description; empty: none
    QString replaceWith;
};

struct Row {
    std::vector<double> holds;
    std::vector<double> seconds;
    bool right = true;
    QString fault;
};

void printRow(const char *name, const Row &row)
{
    const BenchStats::Spread hold = BenchStats::spreadOf(row.holds);
    const BenchStats::Spread time = BenchStats::spreadOf(row.seconds);
    std::printf("%-58s hold ", name);
    BenchStats::printSpread(hold, 1000.0, "%6.0f");
    std::printf(" ms, page ");
    BenchStats::printSpread(time, 1.0, "%6.2f");
    std::printf(" s  %s%s%s\n", hold.max < TargetHoldSeconds ? "met" : "MISSED", row.right ? "" : "  WRONG: ",
                row.right ? "" : qPrintable(row.fault));
}

// The description the pattern engine gives for `description` after the
// search and replace, without a work budget.
QString engineReplace(const QString &description, const QString &find, const QString &with)
{
    if (find.isEmpty())
        return description;
    const EngineReference::Result engine = EngineReference::Execute(find, description, true, true, false);
    QString out;
    qsizetype copied = 0;
    for (const RegExp::Match &m : engine.matches) {
        out += QStringView(description).sliced(copied, m.FirstIndex - copied);
        out += with;
        copied = m.FirstIndex + m.Length;
    }
    out += QStringView(description).sliced(copied);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.removeAll(QStringLiteral("--quick")))
        BigPage = 1024 * 1024;
    const int runs = std::max(BenchStats::kMinimumRuns, arguments.isEmpty() ? 3 : arguments.first().toInt());

    const TestProgramFolder folder;
    MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });

    // The pages, written before the server starts.
    const QString sha = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    QString words47 = prose(47'000, 1);
    words47.insert(23'000, QStringLiteral(" ") + sha + QStringLiteral(" "));
    QString words20 = prose(20'000, 2);
    words20.insert(10'000, QStringLiteral(" abcdefghijklmnopqrstuvwxyz0123456789 "));
    const QString words500 = prose(500, 3);
    QString words50k = prose(50'000, 4);
    words50k.insert(25'000, QStringLiteral(" ") + sha + QStringLiteral(" "));
    const QString runOfA(1'000'000, QLatin1Char('a'));
    // The transfer takes at most 32 MiB of a page: the big pages stay a little
    // under it (the large-class letters take two bytes each).
    const qsizetype room = BigPage - 4096;
    const QString bigDescription = prose(room, 5);
    QString titles = QStringLiteral("<html><head>");
    while (titles.size() < room)
        titles += QStringLiteral("<title>");
    titles += QStringLiteral("</title"); // never closed
    const QString classText = HeavyPatterns::largeClassText(room / 2);

    std::vector<ParserCase> cases = {
        {"SHA-1 in 47 KB of words, [0-9a-f]{40} replaced", pageWithDescription(words47),
         QStringLiteral("[0-9a-f]{40}"), QStringLiteral("HASH")},
        {"a long token in 20 KB of words, [a-z0-9]{33,} replaced", pageWithDescription(words20),
         QStringLiteral("[a-z0-9]{33,}"), QStringLiteral("TOKEN")},
        {"500 characters, (?=.{257}). replaced", pageWithDescription(words500), QStringLiteral("(?=.{257})."),
         QString()},
        {"SHA-1 in a 50 KB description, [0-9a-f]{40} replaced", pageWithDescription(words50k),
         QStringLiteral("[0-9a-f]{40}"), QStringLiteral("HASH")},
        {"1,000,000-character description, 30 alternatives of 121", pageWithDescription(runOfA),
         HeavyPatterns::thirtyAlternatives(), QStringLiteral("x")},
        {"meta description of the whole page, the page steps", pageWithDescription(bigDescription), QString(),
         QString()},
        {"page of unclosed <title>, the page steps", titles, QString(), QString()},
        {"description of large-class letters, three classes of 800", pageWithDescription(classText),
         HeavyPatterns::threeLargeClasses(), QStringLiteral("x")},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        if (!writeFile(folder.filePath(QStringLiteral("%1.html").arg(k)), cases[k].page)) {
            std::printf("cannot write the pages\n");
            return 1;
        }
    }
    PeerProcess site;
    if (!site.start(QStringLiteral(SITESERVER_PATH), {QStringLiteral("--pages"), QStringLiteral("1"),
                                                      QStringLiteral("--dir"), folder.path()})) {
        std::printf("the site server did not start: %s\n", SITESERVER_PATH);
        return 1;
    }

    std::printf("Longest hold of the window (target under %.0f ms) and the page's time, min / median / max of %d runs;"
                " pages of up to %lld characters\n",
                TargetHoldSeconds * 1000, runs, (long long)BigPage);
    Quovane parser;
    parser.Text7->SetText(QStringLiteral("100"));
    parser.Text6->SetText(QStringLiteral("300"));
    for (CheckBox *box : {parser.Check6, parser.Check7, parser.Check8, parser.Check9, parser.Check11,
                          parser.Check12, parser.Check13, parser.Check15})
        box->SetValue(0);
    parser.Check10->SetValue(1); // search and replace on the description
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);

    int missed = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        const ParserCase &c = cases[k];
        const QString url = QStringLiteral("http://127.0.0.1:%1/d/%2.html").arg(site.port()).arg(k);
        // The description the report must show: the meta description, replaced as the engine replaces it.
        const QRegularExpression meta(QStringLiteral("content=\"([^\"]*)\""));
        const QString metaDescription = meta.match(c.page).captured(1);
        const QString expected = c.page.startsWith(QStringLiteral("<html><head><title>A page"))
                                     ? engineReplace(metaDescription, c.find, c.replaceWith)
                                     : QString();
        Row row;
        for (int r = 0; r < runs; ++r) {
            parser.Command10->Click(); // "Clear results"
            parser.ResetQueue();
            parser.QueueUrl(url);
            parser.Text11->SetText(c.find);
            parser.Text12->SetText(c.replaceWith);
            const Hold hold = measureHold([&] { parser.Toggle(); });
            row.holds.push_back(hold.longest);
            row.seconds.push_back(hold.seconds);
            if (parser.ReportGrid()->Rows() != 3) {
                row.right = false;
                row.fault = QStringLiteral("%1 report rows").arg(parser.ReportGrid()->Rows() - 2);
            } else if (!expected.isNull() && parser.ReportGrid()->TextMatrix(1, 3) != expected.trimmed()
                       && parser.ReportGrid()->TextMatrix(1, 3) != expected) {
                row.right = false;
                row.fault = QStringLiteral("the description differs from the engine's");
            }
        }
        printRow(c.name, row);
        missed += BenchStats::spreadOf(row.holds).max < TargetHoldSeconds && row.right ? 0 : 1;
    }

    // The crawler over the page of unclosed titles and the page whose meta
    // description is the whole page: fetch, harvests, title and description.
    for (const size_t k : {size_t(5), size_t(6)}) {
        Row row;
        for (int r = 0; r < runs; ++r) {
            Spider spider; // a window of its own for each crawl
            spider.Text1->SetText(QStringLiteral("http://127.0.0.1:%1/d/%2.html").arg(site.port()).arg(k));
            const Hold hold = measureHold([&] { spider.CmdToggle_Click(); });
            row.holds.push_back(hold.longest);
            row.seconds.push_back(hold.seconds);
            if (spider.UrlGrid()->TextMatrix(1, 0) != QLatin1String("200")) {
                row.right = false;
                row.fault = QStringLiteral("status \"%1\"").arg(spider.UrlGrid()->TextMatrix(1, 0));
            }
        }
        const QByteArray name = QByteArray("crawler: ") + cases[k].name;
        printRow(name.constData(), row);
        missed += BenchStats::spreadOf(row.holds).max < TargetHoldSeconds && row.right ? 0 : 1;
    }
    std::printf(missed == 0 ? "every case under the target, every result the engine's\n"
                            : "%d cases missed the target or gave another result than the engine\n",
                missed);
    return missed == 0 ? 0 : 1;
}
