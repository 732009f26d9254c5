// Times the page steps that run the fixed patterns over whole pages, on
// 32 MiB pages (the transfer's cap) of the shapes that made them slow:
// - the e-mail step, as the crawler's harvest runs it (every address of the
//   page, its line breaks made blanks) and as the parser's page fields run it
//   (the last address), on pages of 64 KB percent-encoded inline pictures, on
//   one 32 MiB run of letters, digits, ".", "%" and "-", and on millions of
//   addresses;
// - the crawler's link harvest with the link box's design value, on a page of
//   links and on one of links whose "href=" no quote closes;
// - the description step on a page whose meta description is 32 MiB.
// Each is timed three times, cold (a fresh copy of the page each time), and
// printed as min / median / max seconds beside the target (under 1 s) and
// beside the code the step ran before, with what each found.
//
// "bench_bench_harvest N" builds pages of N MiB instead of 32.
#include "BenchStats.h"

#include "platform/RegExp.h"
#include "shared/HarvestScan.h"
#include "shared/PageFields.h"
#include "shared/Regex.h"
#include "shared/TextCleaning.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

constexpr qsizetype OneMiB = 1024 * 1024;
constexpr double TargetSeconds = 1.0;
constexpr int Runs = 3;

qsizetype PageSize = 32 * OneMiB;

QString repeatedTo(qsizetype size, const std::function<QString(qsizetype)> &piece)
{
    QString page;
    page.reserve(size + 70'000);
    for (qsizetype n = 0; page.size() < size; ++n)
        page += piece(n);
    page.truncate(size);
    return page;
}

// A percent-encoded picture of 64 KB, as pages inline them.
QString inlinePicture()
{
    QString picture = QStringLiteral("<img src=\"data:image/svg+xml,");
    const QString piece = QStringLiteral("%3Cpath%20d%3D%22M10.5-3h7v2.25%22%2F%3E");
    while (picture.size() < 64 * 1024)
        picture += piece;
    return picture + QStringLiteral("\">");
}

struct Page {
    const char *name;
    std::function<QString()> make;
};

const Page EmailPages[] = {
    {"64 KB inline pictures",
     [] {
         const QString picture = inlinePicture();
         return repeatedTo(PageSize, [&](qsizetype n) {
             return QStringLiteral("<p>Write to shop%1@example.com today.</p>\r\n").arg(n) + picture;
         });
     }},
    {"one run of 32 MiB",
     [] {
         return repeatedTo(PageSize - 20, [](qsizetype) { return QStringLiteral("%2Fa7.-Zq%3D"); })
                + QStringLiteral(" last@example.org");
     }},
    {"millions of addresses",
     [] { return repeatedTo(PageSize, [](qsizetype n) { return QStringLiteral("a%1@b.com ").arg(n % 1000); }); }},
};

const Page LinkPages[] = {
    {"links",
     [] {
         return repeatedTo(PageSize, [](qsizetype n) {
             return QStringLiteral("<a href=\"/page/%1.html\">Page %1</a><br>").arg(n);
         });
     }},
    {"href= that no quote closes",
     [] {
         return repeatedTo(PageSize, [](qsizetype n) { return QStringLiteral("<a href= /page/%1>x</a> ").arg(n); });
     }},
};

// One timed measurement: seconds of `step` on a fresh copy of `page`, and
// what the step found, as a short text.
struct Timed {
    BenchStats::Spread seconds;
    QString found;
};

Timed timeStep(const QString &page, const std::function<QString(QString &)> &step)
{
    QString copy;
    QString found;
    const BenchStats::Spread s = BenchStats::timeRuns(
        Runs, [&] { found = step(copy); }, [&] { copy = QString(page.constData(), page.size()); });
    return {s, found};
}

QString described(const RegExp::MatchCollection &matches, const RegExp &re)
{
    if (re.status() == RegExp::Status::LimitReached)
        return QStringLiteral("nothing (the pattern's budget was spent)");
    return QStringLiteral("%1 matches, last \"%2\"")
        .arg(matches.size())
        .arg(matches.isEmpty() ? QString() : matches.constLast().Value.left(40));
}

QString described(const RegExp::MatchCollection &matches)
{
    return QStringLiteral("%1 matches, last \"%2\"")
        .arg(matches.size())
        .arg(matches.isEmpty() ? QString() : matches.constLast().Value.left(40));
}

// The crawler's former harvest: a test, then all matches, by the pattern
// object (all matches, case ignored, multi-line).
QString formerHarvest(const QString &pattern, const QString &page)
{
    RegExp re(pattern);
    re.Global = re.IgnoreCase = re.Multiline = true;
    if (!re.Test(page))
        return re.status() == RegExp::Status::LimitReached ? QStringLiteral("nothing (the pattern's budget was spent)")
                                                           : QStringLiteral("0 matches");
    const RegExp::MatchCollection matches = re.Execute(page);
    return described(matches, re);
}

int printRow(const char *step, const char *page, const Timed &now, const Timed &before)
{
    const bool met = now.seconds.max < TargetSeconds;
    std::printf("  %-28s %-28s %6.3f / %6.3f / %6.3f s  %s   before: %6.3f / %6.3f / %6.3f s\n", step, page,
                now.seconds.min, now.seconds.median, now.seconds.max, met ? "met   " : "MISSED", before.seconds.min,
                before.seconds.median, before.seconds.max);
    std::printf("  %-28s %-28s now found %s; before %s\n", "", "", qPrintable(now.found), qPrintable(before.found));
    return met ? 0 : 1;
}

// --- The description step as it was -----------------------------------------
//
// A copy of the former procedure, to compare its result and time with today's.
// Its replaces with empty text went through every match of the pattern,
// empty ones included, one search each: a replace that marks each match
// takes that same path, and the marked text is taken out afterwards.

const QChar MarkOpen(0x0001);
const QChar MarkClose(0x0002);

QString formerRegexReplaceWithNothing(QString &text, const QString &pattern)
{
    RegExp re(pattern);
    re.Global = true;
    re.IgnoreCase = true;
    const QString marked = re.Replace(text, QString(MarkOpen) + QStringLiteral("$&") + MarkClose);
    QString out;
    out.reserve(marked.size());
    bool inside = false;
    for (const QChar c : marked) {
        if (c == MarkOpen)
            inside = true;
        else if (c == MarkClose)
            inside = false;
        else if (!inside)
            out += c;
    }
    text = out;
    return text;
}

QString formerDescription(QString &pageText, const PageFields::DescriptionPattern &pattern)
{
    QString description = RegexMatch(pageText, pattern.first + pattern.middle + pattern.last);
    formerRegexReplaceWithNothing(description, pattern.first);
    formerRegexReplaceWithNothing(description, pattern.last);
    return description; // a meta description is used as it stands
}

int descriptionRow()
{
    const PageFields::DescriptionPattern pattern{
        QStringLiteral("<meta +name *=[\"']?description[\"']? *content=[\"']?"), QStringLiteral("([^<>\"]+)"),
        QStringLiteral("[\"']?")};
    QString page = QStringLiteral("<html><head><title>Fresh bread</title><meta name=\"description\" content=\"");
    page += repeatedTo(PageSize, [](qsizetype) { return QStringLiteral("Fresh bread and cakes every day. "); });
    page += QStringLiteral("\"></head><body><p>Welcome</p></body></html>");
    // As the parse loop runs it: line breaks removed and the page text written back.
    const auto now = [&](QString &text) {
        RemoveLineBreaks(text);
        return PageFields::Description(text, pattern, QStringLiteral("Fresh bread"), {QStringLiteral("300"), 300}, true)
            .text;
    };
    const auto before = [&](QString &text) {
        RemoveLineBreaks(text);
        return formerDescription(text, pattern);
    };
    Timed timedNow = timeStep(page, now);
    Timed timedBefore = timeStep(page, before);
    const bool same = timedNow.found == timedBefore.found;
    const QString length = QStringLiteral("%1 characters").arg(timedNow.found.size());
    timedNow.found =
        length + (same ? QStringLiteral(", the same text as before") : QStringLiteral(", NOT THE SAME TEXT"));
    timedBefore.found = QStringLiteral("%1 characters").arg(timedBefore.found.size());
    return printRow("description step", "32 MiB meta description", timedNow, timedBefore) + (same ? 0 : 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        PageSize = QByteArray(argv[1]).toLongLong() * OneMiB;
    std::printf("Page steps on %lld MiB pages, seconds min / median / max of %d cold runs (target < %.0f s),\n"
                "beside the code each step ran before\n",
                static_cast<long long>(PageSize / OneMiB), Runs, TargetSeconds);
    int missed = 0;
    for (const Page &shape : EmailPages) {
        const QString page = shape.make();
        // The crawler harvests the page with its line breaks made blanks.
        const Timed harvest = timeStep(page, [](QString &text) {
            RemoveLineBreaks(text);
            return described(HarvestScan::EmailAddresses(text));
        });
        const Timed harvestBefore = timeStep(page, [](QString &text) {
            RemoveLineBreaks(text);
            return formerHarvest(HarvestScan::EmailPattern, text);
        });
        missed += printRow("crawler e-mail harvest", shape.name, harvest, harvestBefore);
        const Timed step = timeStep(page, [](QString &text) {
            RemoveLineBreaks(text);
            return QStringLiteral("\"%1\"").arg(PageFields::Email(text, false, QString()).left(40));
        });
        const Timed stepBefore = timeStep(page, [](QString &text) {
            RemoveLineBreaks(text);
            return QStringLiteral("\"%1\"").arg(RegexMatch(text, HarvestScan::EmailPattern).left(40));
        });
        missed += printRow("parser e-mail step", shape.name, step, stepBefore);
    }
    for (const Page &shape : LinkPages) {
        const QString page = shape.make();
        const Timed harvest = timeStep(page, [](QString &text) { return described(HarvestScan::Links(text)); });
        const Timed harvestBefore =
            timeStep(page, [](QString &text) { return formerHarvest(HarvestScan::LinkPattern, text); });
        missed += printRow("crawler link harvest", shape.name, harvest, harvestBefore);
    }
    missed += descriptionRow();
    std::printf(missed == 0 ? "every step under 1 s\n" : "some steps missed 1 s\n");
    return missed == 0 ? 0 : 1;
}
