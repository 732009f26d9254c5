// Times the pattern procedures on large one-line pages: StripHtml, and
// RegexMatch with the title and the e-mail patterns of the page fields, on
// plain text, on HTML, and on HTML with 5,000 unclosed script tags, at 1 MB and
// 5 MB. Target: every call on 5 MB well under 100 ms. Prints one line per case,
// each time as min/median/max of three calls, and "target missed" for a 5 MB
// call slower than the target. Pages made only
// to be hard on a backtracking engine (all "<", all "<!--", ...) follow; they
// have no target but must finish, in time that grows with their size only.
//
// Then the call budget: ordinary patterns, on texts of up to 32 MiB, must give
// what the pattern engine gives without a budget, and runaway patterns over
// texts built to make them backtrack or rescan at every place must fail.
// These print the minimum, median and maximum of three separate calls, each
// on a text built afresh and timed alone. "--budget-only" runs only these.
//
// Then every text procedure and the description step, cold, on 32 MiB pages
// of the shapes that were slow ("bench_bench_patterns text [MiB]" runs only
// those rows); target under 1 s each.
#include "BenchStats.h"
#include "EngineReference.h"
#include "GeneratedPages.h"
#include "HeavyPatterns.h"

#include "platform/RegExp.h"
#include "shared/HarvestScan.h"
#include "shared/PageFields.h"
#include "shared/Regex.h"
#include "shared/TextCleaning.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr qsizetype OneMB = 1024 * 1024;
constexpr double TargetMs = 100.0;
constexpr int Runs = 3;

const QString TitlePattern = QStringLiteral("<title>(.*)</title>");
const QString &EmailPattern = HarvestScan::EmailPattern;

QString plainText(qsizetype size)
{
    const QString sentence = QStringLiteral("Our shop sells fresh bread, cakes and coffee every day of the week. "
                                            "Call us on 555-0123 or write to Info.Desk@bakery-example.com today! ");
    QString page;
    page.reserve(size + sentence.size());
    while (page.size() < size)
        page += sentence;
    page.truncate(size);
    return page;
}

QString html(qsizetype size, int unclosedScripts, bool scriptsWithoutEnd)
{
    const QString head = QStringLiteral(
        "<html><head><title>Fresh Bread &amp; Cakes</title>"
        "<meta name=\"description\" content=\"A bakery\"><style type=\"text/css\">body { color: #333; }</style>"
        "<script type=\"text/javascript\">var a = 1 < 2;</script></head><body>");
    const QString block = QStringLiteral(
        "<div class=\"item\"><!-- item --><h2>Cakes &raquo; Fresh</h2><p>Our shop sells fresh bread&nbsp;and "
        "cakes &copy; every day. <a href=\"/order.html\">Order</a> or mail "
        "<a href=\"mailto:shop@bakery-example.com\">shop@bakery-example.com</a>.</p></div>");
    QString page = head;
    page.reserve(size + block.size());
    const qsizetype every = unclosedScripts > 0 ? size / unclosedScripts : 0;
    qsizetype nextScript = every;
    int scripts = 0;
    while (page.size() < size) {
        page += block;
        if (scripts < unclosedScripts && page.size() >= nextScript) {
            page += scriptsWithoutEnd ? QStringLiteral("<script src=\"x.js\"") : QStringLiteral("<script>var b = 2;");
            ++scripts;
            nextScript += every;
        }
    }
    page += QStringLiteral("</body></html>");
    return page;
}

QString repeated(const QString &piece, qsizetype size)
{
    QString page;
    page.reserve(size + piece.size());
    while (page.size() < size)
        page += piece;
    return page;
}

// Milliseconds of `Runs` calls, as min / median / max.
BenchStats::Spread timeCall(const std::function<void()> &call)
{
    const BenchStats::Spread s = BenchStats::timeRuns(Runs, call);
    return {s.min * 1e3, s.median * 1e3, s.max * 1e3};
}

QString spreadText(const BenchStats::Spread &s)
{
    return QStringLiteral("%1/%2/%3").arg(s.min, 0, 'f', 1).arg(s.median, 0, 'f', 1).arg(s.max, 0, 'f', 1);
}

// --- Text procedures on 32 MiB pages ---------------------------------------
//
// Every text procedure, and the description step of a page without a meta
// description, on pages of 32 MiB (the transfer's cap) of each shape that has
// been slow before. Each call is cold: it runs on a fresh copy of the page, at
// least three times; min / median / max are printed beside the target of 1 s.

qsizetype TextPageSize = 32 * OneMB; // "text N" sets N MiB
constexpr double TextTargetSeconds = 1.0;

QString repeatedTo(qsizetype size, const std::function<QString(qsizetype)> &piece)
{
    QString page;
    page.reserve(size + 1024);
    for (qsizetype n = 0; page.size() < size; ++n)
        page += piece(n);
    page.truncate(size);
    return page;
}

struct TextShape {
    const char *name;
    std::function<QString(qsizetype)> make;
};

const TextShape TextShapes[] = {
    {"blank-rich",
     [](qsizetype size) {
         return repeatedTo(size, [](qsizetype n) {
             return QStringLiteral("<p>Fresh bread.</p>") + QString(1 + n % 300, QLatin1Char(' '));
         });
     }},
    {"long indented table",
     [](qsizetype size) {
         return QStringLiteral("<table>\r\n") + repeatedTo(size, [](qsizetype n) {
                    return QStringLiteral("\t\t        <tr>\r\n\t\t            <td>Cell %1</td>\r\n"
                                          "\t\t            <td>&nbsp;</td>\r\n\t\t        </tr>\r\n")
                        .arg(n);
                });
     }},
    {"all \"<\"", [](qsizetype size) { return QString(size, QLatin1Char('<')); }},
    {"all entities",
     [](qsizetype size) {
         return repeatedTo(size, [](qsizetype) {
             return QStringLiteral("&nbsp;&amp;&quot;&gt;&lt;&copy;&raquo;&#149;&#176;&#183;&#187;&AMP;lt;");
         });
     }},
    {"one long line",
     [](qsizetype size) {
         return repeatedTo(size, [](qsizetype) {
             return QStringLiteral("our shop sells fresh bread, CAKES and coffee. call us today! ");
         });
     }},
    {"many lines",
     [](qsizetype size) {
         return repeatedTo(size, [](qsizetype n) {
             return n % 2 ? QStringLiteral("a line of text\n") : QStringLiteral("Another line.\r\n");
         });
     }},
};

struct TextProcedure {
    const char *name;
    std::function<void(QString &)> run;
};

const TextProcedure TextProcedures[] = {
    {"StripHtml", [](QString &page) { StripHtml(page); }},
    {"RemoveLineBreaks", [](QString &page) { RemoveLineBreaks(page); }},
    {"FixLineBreaks", [](QString &page) { page = FixLineBreaks(page); }},
    {"RemoveDoubleSpaces", [](QString &page) { RemoveDoubleSpaces(page); }},
    {"ProperCase", [](QString &page) { page = ProperCase(page); }},
    {"description step",
     [](QString &page) {
         // As the parse loop runs it: line breaks removed, the default
         // description pattern, and the page text written back.
         RemoveLineBreaks(page);
         const PageFields::DescriptionPattern pattern{
             QStringLiteral("<meta +name *=[\"']?description[\"']? *content=[\"']?"),
             QStringLiteral("([^<>\"]+)"), QStringLiteral("[\"']?")};
         PageFields::Description(page, pattern, QStringLiteral("Fresh bread"), {QStringLiteral("300"), 300}, true);
     }},
};

// Prints one row per procedure and shape; gives the number of missed targets.
int textProcedureRows(QTextStream &out)
{
    int missed = 0;
    out << QStringLiteral("Text procedures on %1 MiB pages, cold calls, seconds min / median / max (target < %2 s)")
               .arg(TextPageSize / OneMB)
               .arg(TextTargetSeconds)
        << Qt::endl;
    for (const TextShape &shape : TextShapes) {
        const QString page = shape.make(TextPageSize);
        for (const TextProcedure &procedure : TextProcedures) {
            QString copy;
            const BenchStats::Spread s = BenchStats::timeRuns(
                Runs, [&] { procedure.run(copy); },
                [&] { copy = QString(page.constData(), page.size()); }); // a copy of its own, not shared
            const bool met = s.max < TextTargetSeconds;
            missed += met ? 0 : 1;
            out << QStringLiteral("  %1 on %2: %3 / %4 / %5 s %6")
                       .arg(QLatin1String(procedure.name), -20)
                       .arg(QLatin1String(shape.name), -20)
                       .arg(s.min, 0, 'f', 3)
                       .arg(s.median, 0, 'f', 3)
                       .arg(s.max, 0, 'f', 3)
                       .arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"))
                << Qt::endl;
        }
    }
    return missed;
}

// "count" runs of twenty "a" and one "b": every run makes "(a+)+$" try about
// two million ways before it gives up on that run.
QString runsOfA(qsizetype count)
{
    return repeated(QString(20, QLatin1Char('a')) + QLatin1Char('b'), count * 21);
}

// A page of `links` links, filled with blank lines up to `size` characters.
QString linkPage(int links, qsizetype size)
{
    QString page = QStringLiteral("<html><head><title>Links</title></head><body>\n");
    for (int i = 0; i < links; ++i)
        page += QStringLiteral("<a href=\"/page/%1.html\">Page %1</a><br>\n").arg(i);
    if (page.size() < size)
        page += QString(size - page.size(), QLatin1Char('\n'));
    return page;
}

// The call budget. Ordinary patterns must give what the pattern engine itself
// gives without a budget (EngineReference), runaway ones must fail; each case
// prints min / median / max of three calls and its result. No time target: a
// long call runs while the window processes its events (bench_windowholds
// measures that), and a runaway one takes as long as its budget allows.
int budgetCases(QTextStream &out)
{
    const QString &linkPattern = HarvestScan::LinkPattern;
    // Runs of "a" followed by `tail`.
    const auto letters = [](qsizetype count, const char *tail) {
        return [count, tail] { return QString(count, QLatin1Char('a')) + QLatin1String(tail); };
    };
    // Prose of `size` characters on one line with `inserted` in its middle;
    // `lines`: in lines of 150 to 250 characters.
    const auto words = [](qsizetype size, const QString &inserted, bool lines = false) {
        return [size, inserted, lines] {
            QString text = GeneratedPages::longLines(size, 7);
            if (!lines)
                text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            text.truncate(size);
            text.insert(size / 2, QLatin1Char(' ') + inserted + QLatin1Char(' '));
            return text;
        };
    };
    const QString sha = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    struct Case {
        const char *what;
        QString pattern;
        bool runaway;
        std::function<QString()> make;
    };
    const Case cases[] = {
        // Ordinary: the engine's own result.
        {"SHA-1 in 47 KB of words", QStringLiteral("[0-9a-f]{40}"), false, words(47'000, sha)},
        {"[a-z0-9]{33,} in 20 KB of words", QStringLiteral("[a-z0-9]{33,}"), false,
         words(20'000, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"))},
        {"(?=.{257}). on 500 characters", QStringLiteral("(?=.{257})."), false, words(500, QString())},
        {"(?=.{256}). on 1,500 characters", QStringLiteral("(?=.{256})."), false, words(1500, QString())},
        {"SHA-1 in 32 MiB of words", QStringLiteral("[0-9a-f]{40}"), false, words(32 * OneMB, sha)},
        {".{200,} on 32 MiB of lines of 150 to 250", QStringLiteral(".{200,}"), false,
         words(32 * OneMB, QString(), true)},
        {"(?=.{300})<p on 32 MiB of html", QStringLiteral("(?=.{300})<p"), false,
         [] { return GeneratedPages::html(32 * OneMB, 3); }},
        {"title pattern on 32 MiB of unclosed <title>", QStringLiteral("<title>(.*)</title>"), false,
         [] { return repeated(QStringLiteral("<title>"), 32 * OneMB) + QStringLiteral("</title"); }},
        {"title pattern, 32 MiB one-line page", QStringLiteral("<title>(.*)</title>"), false,
         [] { return QStringLiteral("<title>T</title>") + plainText(32 * OneMB); }},
        {"e-mail pattern, 32 MiB of inline pictures", EmailPattern, false,
         [] { return GeneratedPages::inlinePictures(32 * OneMB, 4); }},
        {"link pattern, 32 MiB page of 100,000 links", linkPattern, false, [] { return linkPage(100'000, 32 * OneMB); }},
        {"\\w+ on a 32 MiB page", QStringLiteral("\\w+"), false, [] { return plainText(32 * OneMB); }},
        {"30 alternatives of 121 letters, 1 MiB of \"a\"", HeavyPatterns::thirtyAlternatives(), false, letters(OneMB, "")},
        {"three classes of 800 letters, case ignored, 1 Mi letters", HeavyPatterns::threeLargeClasses(), false,
         [] { return HeavyPatterns::largeClassText(OneMB); }},
        {"three classes of 800 letters, case ignored, 32 Mi letters", HeavyPatterns::threeLargeClasses(), false,
         [] { return HeavyPatterns::largeClassText(32 * OneMB); }},
        // Runaway: a failure.
        {"(a+)+$, 5,000 runs of 20 \"a\" and \"b\"", QStringLiteral("(a+)+$"), true, [] { return runsOfA(5000); }},
        {"(a+)+$, 32 MiB of such runs", QStringLiteral("(a+)+$"), true, [] { return runsOfA(32 * OneMB / 21); }},
        {"a(?=a*b), 1 MiB of \"a\" then \"b\"", QStringLiteral("a(?=a*b)"), true, letters(OneMB, "b")},
        {"(?:a|b)*c, 1 MiB of \"a\" then \" c\"", QStringLiteral("(?:a|b)*c"), true, letters(OneMB, " c")},
        {"(?:[a-z])+@, 1 MiB of \"a\" then \" xy@z\"", QStringLiteral("(?:[a-z])+@"), true, letters(OneMB, " xy@z")},
        {"(?:a{1000}b|a)+$, 1 MiB of \"a\"", QStringLiteral("(?:a{1000}b|a)+$"), true, letters(OneMB, "")},
        {"(a*)\\1c, 1 MiB of \"a\" then \"bc\"", QStringLiteral("(a*)\\1c"), true, letters(OneMB, "bc")},
    };
    int missed = 0;
    for (const Case &c : cases) {
        RegExp re(c.pattern);
        re.Global = true;
        re.IgnoreCase = true;
        bool asExpected = true;
        bool compared = false;
        QString result;
        std::vector<double> ms;
        for (int run = 0; run < Runs; ++run) {
            const QString text = c.make();
            QElapsedTimer timer;
            timer.start();
            const RegExp::MatchCollection matches = re.Execute(text);
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (c.runaway) {
                asExpected = asExpected && re.status() == RegExp::Status::LimitReached;
                result = asExpected ? QStringLiteral("failed") : QStringLiteral("DID NOT FAIL");
                continue;
            }
            if (compared) // the same text each time: the engine is asked once, untimed
                continue;
            compared = true;
            const EngineReference::Result engine = EngineReference::Execute(c.pattern, text, true, true, false);
            bool same = re.status() == RegExp::Status::Ok && engine.valid && matches.size() == engine.matches.size();
            for (qsizetype k = 0; same && k < matches.size(); ++k)
                same = matches.at(k).FirstIndex == engine.matches.at(k).FirstIndex
                       && matches.at(k).Length == engine.matches.at(k).Length;
            asExpected = same;
            result = same ? QStringLiteral("%1 matches, the engine's").arg(matches.size())
                          : QStringLiteral("OTHER THAN THE ENGINE'S (%1 matches, status %2; the engine %3)")
                                .arg(matches.size())
                                .arg(int(re.status()))
                                .arg(engine.matches.size());
        }
        std::sort(ms.begin(), ms.end());
        out << QStringLiteral("%1: min %2 / median %3 / max %4 ms, %5")
                   .arg(QString::fromUtf8(c.what), -58)
                   .arg(ms.front(), 0, 'f', 1)
                   .arg(ms[ms.size() / 2], 0, 'f', 1)
                   .arg(ms.back(), 0, 'f', 1)
                   .arg(result)
            << Qt::endl;
        missed += asExpected ? 0 : 1;
    }
    return missed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (app.arguments().contains(QStringLiteral("--budget-only")))
        return budgetCases(out) == 0 ? 0 : 1;
    // "bench_bench_patterns text [MiB]" runs only the text procedures.
    if (argc > 1 && QByteArray(argv[1]) == "text") {
        if (argc > 2)
            TextPageSize = QByteArray(argv[2]).toLongLong() * OneMB;
        return textProcedureRows(out) == 0 ? 0 : 1;
    }
    int missed = 0;
    struct Page {
        const char *kind;
        std::function<QString(qsizetype)> make;
        bool target = true; // false: pages that only have to finish, in linear time
    };
    const Page pages[] = {
        {"plain text", [](qsizetype size) { return plainText(size); }},
        {"html", [](qsizetype size) { return html(size, 0, false); }},
        {"html, 5000 unclosed <script>", [](qsizetype size) { return html(size, 5000, false); }},
        {"html, 5000 unclosed <script without >", [](qsizetype size) { return html(size, 5000, true); }},
        // Pages that are hard on backtracking engines.
        {"only \"<\"", [](qsizetype size) { return QString(size, QLatin1Char('<')); }, false},
        {"only \"<script>\"", [](qsizetype size) { return repeated(QStringLiteral("<script>"), size); }, false},
        {"only \"<!--\"", [](qsizetype size) { return repeated(QStringLiteral("<!--"), size); }, false},
        {"only \"<title>\"", [](qsizetype size) { return repeated(QStringLiteral("<title>"), size); }, false},
        {"one long word (inline data)", [](qsizetype size) { return QStringLiteral("<img src=\"data:") + QString(size, QLatin1Char('A')); }, false},
        {"only \"a@\"", [](qsizetype size) { return repeated(QStringLiteral("a@"), size); }, false},
        {"only \"&amp;\"", [](qsizetype size) { return repeated(QStringLiteral("&amp;"), size); }, false},
    };
    for (const qsizetype size : {OneMB, 5 * OneMB}) {
        for (const Page &page : pages) {
            const QString text = page.make(size);
            QString stripped;
            QString title;
            QString email;
            const BenchStats::Spread strip = timeCall([&] {
                stripped = text;
                StripHtml(stripped);
            });
            const BenchStats::Spread titleMs = timeCall([&] { title = RegexMatch(text, TitlePattern); });
            const BenchStats::Spread emailMs = timeCall([&] { email = RegexMatch(text, EmailPattern); });
            out << QStringLiteral("%1 MB %2: StripHtml %3 ms, title %4 ms, e-mail %5 ms (title %6 chars, e-mail \"%7\")")
                       .arg(size / OneMB)
                       .arg(QString::fromLatin1(page.kind) + (page.target ? QString() : QStringLiteral(" (no target)")))
                       .arg(spreadText(strip), spreadText(titleMs), spreadText(emailMs))
                       .arg(title.size())
                       .arg(email)
                << Qt::endl;
            if (page.target && size == 5 * OneMB && std::max({strip.max, titleMs.max, emailMs.max}) >= TargetMs) {
                out << "  target missed" << Qt::endl;
                ++missed;
            }
        }
    }
    // A runaway pattern stops at the engine's limits and fails instead of hanging.
    for (const qsizetype size : {qsizetype(30), 5 * OneMB}) {
        const QString text = QString(size, QLatin1Char('a')) + QLatin1Char('b');
        bool found = true;
        const BenchStats::Spread ms = timeCall([&] { found = RegexTest(text, QStringLiteral("(a+)+$")); });
        out << QStringLiteral("runaway \"(a+)+$\" on %1 characters: %2 in %3 ms")
                   .arg(text.size())
                   .arg(found ? QStringLiteral("found (unexpected)") : QStringLiteral("failed"))
                   .arg(spreadText(ms))
            << Qt::endl;
    }
    out << (missed == 0 ? "all 5 MB calls under 100 ms" : "some 5 MB calls missed the target") << Qt::endl;
    const int budgetMissed = budgetCases(out);
    out << (budgetMissed == 0 ? "every ordinary call gave the engine's result, every runaway call failed"
                              : "some budget cases gave another result")
        << Qt::endl;
    missed += budgetMissed;
    const int textMissed = textProcedureRows(out);
    out << (textMissed == 0 ? "every text procedure under 1 s on 32 MiB" : "some text procedures missed 1 s on 32 MiB")
        << Qt::endl;
    missed += textMissed;
    return missed == 0 ? 0 : 1;
}
