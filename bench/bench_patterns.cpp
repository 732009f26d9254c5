// Times the pattern procedures on large one-line pages: StripHtml, and
// RegexMatch with the title and the e-mail patterns of the page fields, on
// plain text, on HTML, and on HTML with 5,000 unclosed script tags, at 1 MB and
// 5 MB. Target: every call on 5 MB well under 100 ms. Prints one line per case
// and "target missed" for a 5 MB call slower than the target. Pages made only
// to be hard on a backtracking engine (all "<", all "<!--", ...) follow; they
// have no target but must finish, in time that grows with their size only.
#include "BenchStats.h"

#include "shared/PageFields.h"
#include "shared/Regex.h"
#include "shared/TextCleaning.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

#include <functional>

namespace {

constexpr qsizetype OneMB = 1024 * 1024;
constexpr double TargetMs = 100.0;
constexpr int Runs = 3;

const QString TitlePattern = QStringLiteral("<title>(.*)</title>");
const QString EmailPattern = QStringLiteral("[A-Z0-9._%-]+@[A-Z0-9._%-]+\\.[A-Z]{2,6}");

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

double timeCall(const std::function<void()> &call)
{
    double best = 1e300;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        call();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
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
            const double strip = timeCall([&] {
                stripped = text;
                StripHtml(stripped);
            });
            const double titleMs = timeCall([&] { title = RegexMatch(text, TitlePattern); });
            const double emailMs = timeCall([&] { email = RegexMatch(text, EmailPattern); });
            out << QStringLiteral("%1 MB %2: StripHtml %3 ms, title %4 ms, e-mail %5 ms (title %6 chars, e-mail \"%7\")")
                       .arg(size / OneMB)
                       .arg(QString::fromLatin1(page.kind) + (page.target ? QString() : QStringLiteral(" (no target)")))
                       .arg(strip, 0, 'f', 1)
                       .arg(titleMs, 0, 'f', 1)
                       .arg(emailMs, 0, 'f', 1)
                       .arg(title.size())
                       .arg(email)
                << Qt::endl;
            if (page.target && size == 5 * OneMB && std::max({strip, titleMs, emailMs}) >= TargetMs) {
                out << "  target missed" << Qt::endl;
                ++missed;
            }
        }
    }
    // A runaway pattern stops at the engine's limits and fails instead of hanging.
    for (const qsizetype size : {qsizetype(30), 5 * OneMB}) {
        const QString text = QString(size, QLatin1Char('a')) + QLatin1Char('b');
        bool found = true;
        const double ms = timeCall([&] { found = RegexTest(text, QStringLiteral("(a+)+$")); });
        out << QStringLiteral("runaway \"(a+)+$\" on %1 characters: %2 in %3 ms")
                   .arg(text.size())
                   .arg(found ? QStringLiteral("found (unexpected)") : QStringLiteral("failed"))
                   .arg(ms, 0, 'f', 1)
            << Qt::endl;
    }
    out << (missed == 0 ? "all 5 MB calls under 100 ms" : "some 5 MB calls missed the target") << Qt::endl;
    const int textMissed = textProcedureRows(out);
    out << (textMissed == 0 ? "every text procedure under 1 s on 32 MiB" : "some text procedures missed 1 s on 32 MiB")
        << Qt::endl;
    missed += textMissed;
    return missed == 0 ? 0 : 1;
}
