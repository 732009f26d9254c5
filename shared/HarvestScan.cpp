#include "HarvestScan.h"

#include "MarkupScan.h"

namespace HarvestScan {

namespace {

// A letter of "[A-Z]" with case ignored.
bool isLetter(char16_t u)
{
    const char16_t lower = u | 0x20;
    return (u < 0x80 && lower >= 'a' && lower <= 'z') || u == 0x017F || u == 0x212A;
}

// A character of "[A-Z0-9._%-]" with case ignored.
bool isAddressChar(char16_t u)
{
    return isLetter(u) || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '%' || u == '-';
}

// "\s": tab, LF, vertical tab, form feed, CR, blank.
bool isBlank(char16_t u)
{
    return u == ' ' || (u >= 0x09 && u <= 0x0D);
}

bool isQuote(char16_t u)
{
    return u == '"' || u == '\'';
}

// Calls found(start, end) for each match of EmailPattern, in order.
//
// At a place inside a run of address characters, the first run of the
// pattern takes the rest of the run and can give nothing back (no address
// character is "@"), so the place matches only when "@" ends the run, and
// then every place of the run gives the same end: the first one is the match.
// The second run takes the run after "@" and gives characters back until it
// stands before the last "." of that run that two letters follow; the letters
// then take up to six. A run that fails fails at every place in it.
template <typename Found>
void forEachAddress(const QString &text, Found found)
{
    const char16_t *d = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && !isAddressChar(d[i]))
            ++i;
        if (i >= n)
            break;
        qsizetype r = i; // the end of the run from i
        while (r < n && isAddressChar(d[r]))
            ++r;
        if (r >= n || d[r] != '@') {
            i = r; // no place of the run is followed by "@"
            continue;
        }
        qsizetype s = r + 1; // the end of the run after "@"
        while (s < n && isAddressChar(d[s]))
            ++s;
        qsizetype end = -1;
        for (qsizetype t = s - 1; t >= r + 2; --t) {
            if (d[t] == '.' && t + 2 < s && isLetter(d[t + 1]) && isLetter(d[t + 2])) {
                qsizetype letters = 2;
                while (letters < 6 && t + 1 + letters < s && isLetter(d[t + 1 + letters]))
                    ++letters;
                end = t + 1 + letters;
                break;
            }
        }
        if (end < 0) {
            i = r + 1; // the run after "@" is tried next, from its own first place
            continue;
        }
        found(i, end);
        i = end;
    }
}

RegExp::Match matchOf(const QString &text, qsizetype start, qsizetype end)
{
    return RegExp::Match{text.sliced(start, end - start), start, end - start};
}

} // namespace

RegExp::MatchCollection EmailAddresses(const QString &text)
{
    RegExp::MatchCollection matches;
    matches.reserve(QStringView(text).count(QLatin1Char('@'))); // each address holds one
    forEachAddress(text, [&](qsizetype start, qsizetype end) { matches.append(matchOf(text, start, end)); });
    return matches;
}

QString LastEmailAddress(const QString &text)
{
    qsizetype lastStart = -1;
    qsizetype lastEnd = -1;
    forEachAddress(text, [&](qsizetype start, qsizetype end) {
        lastStart = start;
        lastEnd = end;
    });
    return lastStart < 0 ? QString() : text.sliced(lastStart, lastEnd - lastStart);
}

// At an "href" (case ignored), an optional blank and "=" must follow, then a
// run of blanks and quotes. The shortest text up to a quote comes after the
// whole run when a quote follows it before any LF; else the run gives
// characters back, and the match ends with the last quote of the run (not its
// first character, which the run must keep). Otherwise the place fails.
RegExp::MatchCollection Links(const QString &text)
{
    RegExp::MatchCollection matches;
    const QStringView view(text);
    const char16_t *d = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    // The first quote and the first LF at or after a place, found once for
    // all the places up to them: places only move forward.
    qsizetype quoteFrom = n + 1;
    qsizetype quoteAt = n;
    qsizetype lineFrom = n + 1;
    qsizetype lineEndAt = n;
    const auto firstFrom = [&](qsizetype from, qsizetype &cachedFrom, qsizetype &cachedAt, auto wanted) {
        if (from < cachedFrom || from > cachedAt) {
            cachedFrom = from;
            cachedAt = from;
            while (cachedAt < n && !wanted(d[cachedAt]))
                ++cachedAt;
        }
        return cachedAt;
    };
    qsizetype i = 0;
    while (true) {
        const qsizetype p = MarkupScan::indexOfIgnoringCase(view, u"href", i);
        if (p < 0)
            break;
        i = p + 1;
        qsizetype x = p + 4;
        if (x < n && isBlank(d[x]))
            ++x;
        if (x >= n || d[x] != '=')
            continue;
        qsizetype y = x + 1;
        while (y < n && (isBlank(d[y]) || isQuote(d[y])))
            ++y;
        if (y == x + 1)
            continue;
        const qsizetype quote = firstFrom(y, quoteFrom, quoteAt, isQuote);
        const qsizetype lineEnd = firstFrom(y, lineFrom, lineEndAt, [](char16_t u) { return u == '\n'; });
        qsizetype end = -1;
        if (quote < n && quote < lineEnd) {
            end = quote + 1;
        } else {
            for (qsizetype q = y - 1; q >= x + 2; --q) {
                if (isQuote(d[q])) {
                    end = q + 1;
                    break;
                }
            }
        }
        if (end < 0)
            continue;
        matches.append(matchOf(text, p, end));
        i = end;
    }
    return matches;
}

} // namespace HarvestScan
