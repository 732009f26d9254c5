#include "RegExp.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace {

// Limits. Every call (Test, Execute, Replace) has one budget of work for all
// of its searches; a call that spends it, or reaches an engine limit, fails
// whole (false, no matches, text unchanged) instead of running on. The work
// is counted, never timed: the engine's steps (PCRE2's match limit count, as
// the JIT counts them; the interpreter, where the JIT cannot run, counts more),
// the characters a search reads (CharsPerStep of them count as a step), and
// what the callouts below count. The same text and pattern take the same work
// on any machine, whatever its load, and no clock is ever read.
//
// Every starting place may read PlaceChars characters beyond itself and take
// PlaceSteps steps without charge: ordinary patterns take a few of each at a
// place, which is work linear in the text. A search never sees more of the
// text than that, so a place that would read further stops there (PCRE2's hard
// partial match) and is known to need more. Such a place, and one that runs
// out of steps, is tried again alone, with TryGrowth times the characters and
// as many steps each time, until it completes (a try that may read past the
// end of the text reads all of it). The call is charged what each try that
// fell short was given (the characters it read, or the steps it ran out of),
// and for the try that completed what the try before it was charged (it took
// at least as much again). Runaway matches are such places, and quadratic ones
// (a pattern that reads to the end of a long run of text from every place in
// it) are made of them, so both spend the budget.
constexpr PCRE2_SIZE PlaceChars = 128;
constexpr int64_t PlaceSteps = 32;
constexpr int64_t CharsPerStep = 4;
constexpr int64_t TryGrowth = 4;
// The budget: a base for any text, plus a share per character and per match.
// The base: thousands of times what a sane pattern takes on a link or a
// title, small enough that a runaway pattern costs a loop over many short
// texts (a bad-URL list tried on every link) little.
constexpr int64_t BudgetBaseSteps = 250'000;
// Two a character: a greedy "." that reads to the end of a one-line page and
// steps back over all of it (a title pattern at the top of the page) is
// charged about 0.6 a character of the page, so a page may hold three such
// places. A runaway pattern over a 32 MiB text spends it in two to four times
// what a title pattern takes there (see bench_patterns).
constexpr int64_t BudgetStepsPerChar = 2;
// A match may take some work of its own beyond its characters' share.
constexpr int64_t BudgetStepsPerMatch = 16;
// Nesting of backtracking points of the interpreter (used only where the JIT is
// not available); bounds its memory together with the heap limit below.
constexpr uint32_t DepthLimit = 1'000'000;
// Memory the interpreter may take for backtracking, in KiB.
constexpr uint32_t HeapLimitKiB = 256 * 1024;
// Stack of JIT-compiled matches: it starts small and grows up to the maximum,
// which a group repeated over a long run of text can reach (a failure then).
constexpr size_t JitStackStart = 64 * 1024;
constexpr size_t JitStackMax = 32 * 1024 * 1024;
// Memory of the compiled patterns kept per thread (pattern text, code and JIT
// code): a bad-URL list of thousands of patterns, all used at every link, stays
// compiled; past this the least recently used pattern goes.
constexpr size_t CacheBytes = 64 * 1024 * 1024;
// Largest count PCRE2 accepts in "{n,m}".
constexpr uint32_t MaxRepeatCount = 65535;

// The callouts of a translated pattern, by number. The engine counts no step
// for three kinds of work that may read the same characters again and again,
// which a callout before or after it counts instead: the least number of
// repeats of an atom ("a{1000}"), the characters a back reference compares,
// and the text a lookahead reads (a lookahead that succeeds is never stepped
// back into). Callout 0 opens the locating form of a pattern: it tells which
// starting place the engine is trying.
namespace Callout {
constexpr int StartingPlace = 0;
// BackReference + n: the characters of group n (1 to 99) are compared next.
constexpr int BackReference = 0;
// RepeatCharge + e: an atom repeated at least 2^e times (e up to 16) follows.
constexpr int RepeatCharge = 100;
// LookaheadStart + 2k and the next number: the start and the end of the k-th
// lookahead of the pattern; the end is charged the text read since the start.
constexpr int LookaheadStart = 120;
constexpr int LookaheadSites = 67;
// The end of any further lookahead: charged the text read since the place.
constexpr int LookaheadEndUnnumbered = 255;
} // namespace Callout

QString calloutText(int number)
{
    return QStringLiteral("(?C%1)").arg(number);
}

// The exponent e of the least power of two at or above `count`.
int chargeExponent(uint32_t count)
{
    int e = 0;
    while ((uint32_t(1) << e) < count)
        ++e;
    return e;
}

// ---------------------------------------------------------------------------
// Translation of the JScript 5.5 syntax into PCRE2's.

bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isOctalDigit(char32_t c) { return c >= '0' && c <= '7'; }
bool isAsciiAlnum(char32_t c) { return isAsciiLetter(c) || isAsciiDigit(c); }
int hexValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}
bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

class Translator {
public:
    Translator(const QString &pattern, bool multiline) : m_p(pattern), m_multiline(multiline) {}

    // PCRE2's form of the pattern; false when the syntax refuses it.
    bool run(QString &out)
    {
        out.clear();
        m_out = &out;
        Last last = Last::None;
        // The groups open at m_i: where each starts in `out`, and the callout
        // site of each lookahead (-1 for other groups).
        struct Open {
            qsizetype start;
            int lookahead;
        };
        std::vector<Open> open;
        qsizetype atomStart = 0; // where the last atom starts in `out`
        while (m_i < m_p.size()) {
            const char32_t c = m_p.at(m_i).unicode();
            const qsizetype here = out.size();
            switch (c) {
            case '|':
                out += QLatin1Char('|');
                ++m_i;
                last = Last::None;
                break;
            case '(': {
                int lookahead = -1;
                if (peek(1) == '?') {
                    const char32_t kind = peek(2);
                    if (kind != ':' && kind != '=' && kind != '!')
                        return false; // lookbehind, named group, inline flags, atomic group...
                    out += QStringLiteral("(?") + QChar(char16_t(kind));
                    m_i += 3;
                    if (kind != ':') {
                        lookahead = m_lookaheads++;
                        if (lookahead < Callout::LookaheadSites)
                            out += calloutText(Callout::LookaheadStart + 2 * lookahead);
                    }
                } else {
                    out += QLatin1Char('(');
                    ++m_groupsOpened;
                    ++m_i;
                }
                open.push_back({here, lookahead});
                last = Last::None;
                break;
            }
            case ')':
                if (open.empty())
                    return false;
                if (open.back().lookahead >= 0) {
                    const int site = open.back().lookahead;
                    out += calloutText(site < Callout::LookaheadSites ? Callout::LookaheadStart + 2 * site + 1
                                                                     : Callout::LookaheadEndUnnumbered);
                }
                out += QLatin1Char(')');
                ++m_i;
                atomStart = open.back().start;
                open.pop_back();
                last = Last::Atom;
                break;
            case '*':
            case '+':
            case '?':
                if (last != Last::Atom)
                    return false; // nothing to repeat, or a second quantifier ("C++")
                out += QChar(char16_t(c));
                ++m_i;
                lazySuffix();
                last = Last::Quantifier;
                break;
            case '{': {
                QString repeat;
                switch (readBraces(repeat)) {
                case Braces::NotAQuantifier:
                    out += QStringLiteral("\\{");
                    ++m_i;
                    atomStart = here;
                    last = Last::Atom;
                    break;
                case Braces::Invalid:
                    return false;
                case Braces::Quantifier:
                    if (last != Last::Atom)
                        return false;
                    // The engine repeats the atom its least number of times
                    // without counting steps: a callout before it counts them.
                    if (m_lowestRepeat >= 2)
                        out.insert(atomStart, calloutText(Callout::RepeatCharge + chargeExponent(m_lowestRepeat)));
                    out += repeat;
                    lazySuffix();
                    last = Last::Quantifier;
                    break;
                }
                break;
            }
            case '^':
                // Without Multiline only the very start; with it also after CR or LF.
                out += m_multiline ? QStringLiteral("(?<![^\\n\\r])") : QStringLiteral("^");
                ++m_i;
                last = Last::Assertion;
                break;
            case '$':
                // Compiled with DOLLAR_ENDONLY: the very end, not before a final LF.
                out += m_multiline ? QStringLiteral("(?![^\\n\\r])") : QStringLiteral("$");
                ++m_i;
                last = Last::Assertion;
                break;
            case '.':
                out += QLatin1Char('.'); // newline is LF: any character but LF
                ++m_i;
                atomStart = here;
                last = Last::Atom;
                break;
            case '[':
                if (!readClass())
                    return false;
                atomStart = here;
                last = Last::Atom;
                break;
            case '\\': {
                const Escape e = readEscape();
                if (e == Escape::Invalid)
                    return false;
                atomStart = here;
                last = e == Escape::Assertion ? Last::Assertion : Last::Atom;
                break;
            }
            default: {
                char32_t cp = 0;
                if (!readCodePoint(cp))
                    return false;
                emitLiteral(cp);
                atomStart = here;
                last = Last::Atom;
                break;
            }
            }
        }
        return open.empty();
    }

    int groups() const { return m_groupsOpened; }

private:
    enum class Last { None, Atom, Assertion, Quantifier };
    enum class Escape { Invalid, Atom, Assertion };
    enum class Braces { NotAQuantifier, Quantifier, Invalid };

    char32_t peek(qsizetype ahead) const
    {
        const qsizetype at = m_i + ahead;
        return at < m_p.size() ? char32_t(m_p.at(at).unicode()) : 0;
    }

    void lazySuffix()
    {
        if (peek(0) == '?') {
            *m_out += QLatin1Char('?');
            ++m_i;
        }
    }

    // A character of the pattern as it stands; a lone surrogate is refused.
    bool readCodePoint(char32_t &cp)
    {
        const char32_t c = m_p.at(m_i).unicode();
        if (isHighSurrogate(c) && isLowSurrogate(peek(1))) {
            cp = QChar::surrogateToUcs4(char16_t(c), char16_t(peek(1)));
            m_i += 2;
            return true;
        }
        if (isHighSurrogate(c) || isLowSurrogate(c))
            return false;
        cp = c;
        ++m_i;
        return true;
    }

    // "{n}", "{n,}" or "{n,m}" at m_i; anything else leaves "{" a literal.
    Braces readBraces(QString &repeat)
    {
        qsizetype j = m_i + 1;
        auto number = [&](uint64_t &value) {
            const qsizetype start = j;
            value = 0;
            while (j < m_p.size() && isAsciiDigit(m_p.at(j).unicode())) {
                value = std::min<uint64_t>(value * 10 + (m_p.at(j).unicode() - '0'), uint64_t(1) << 40);
                ++j;
            }
            return j > start;
        };
        uint64_t low = 0;
        uint64_t high = 0;
        bool bounded = true;
        if (!number(low))
            return Braces::NotAQuantifier;
        if (j < m_p.size() && m_p.at(j) == QLatin1Char(',')) {
            ++j;
            bounded = number(high);
            if (!bounded)
                high = 0;
        } else {
            high = low;
        }
        if (j >= m_p.size() || m_p.at(j) != QLatin1Char('}'))
            return Braces::NotAQuantifier;
        if (low > MaxRepeatCount || (bounded && (high > MaxRepeatCount || high < low)))
            return Braces::Invalid;
        m_i = j + 1;
        m_lowestRepeat = uint32_t(low);
        if (!bounded)
            repeat = QStringLiteral("{%1,}").arg(low);
        else if (high == low)
            repeat = QStringLiteral("{%1}").arg(low);
        else
            repeat = QStringLiteral("{%1,%2}").arg(low).arg(high);
        return Braces::Quantifier;
    }

    static QString codePointEscape(char32_t cp)
    {
        return QStringLiteral("\\u{%1}").arg(uint(cp), 0, 16);
    }

    // A back reference, with a callout before it that counts the characters
    // it compares (the engine compares them in one step). In a group of its
    // own, so that a quantifier after it repeats the callout too.
    void emitBackReference(int group)
    {
        *m_out += QStringLiteral("(?:") + calloutText(Callout::BackReference + group)
                  + QStringLiteral("\\g{%1})").arg(group);
    }

    void emitLiteral(char32_t cp)
    {
        if (isAsciiAlnum(cp) || cp == ' ')
            *m_out += QChar(char16_t(cp));
        else if (cp < 0x80 && cp > 0x20 && cp != 0x7F)
            *m_out += QLatin1Char('\\') + QChar(char16_t(cp)); // ASCII punctuation
        else
            *m_out += codePointEscape(cp);
    }

    // Hex digits after "\x" or "\u"; -1 when there are not `count` of them.
    int hexAt(qsizetype at, int count) const
    {
        int value = 0;
        for (int k = 0; k < count; ++k) {
            const qsizetype pos = at + k;
            const int h = pos < m_p.size() ? hexValue(m_p.at(pos).unicode()) : -1;
            if (h < 0)
                return -1;
            value = value * 16 + h;
        }
        return value;
    }

    // "\uHHHH" at m_i (the backslash); a surrogate pair written as two escapes
    // is one character, a lone surrogate is refused. `cp` 0xFFFFFFFF: not an escape.
    bool readUnicodeEscape(char32_t &cp)
    {
        const int unit = hexAt(m_i + 2, 4);
        if (unit < 0) {
            cp = 0xFFFFFFFF;
            return true;
        }
        m_i += 6;
        if (isLowSurrogate(char32_t(unit)))
            return false;
        if (isHighSurrogate(char32_t(unit))) {
            const int low = (peek(0) == '\\' && peek(1) == 'u') ? hexAt(m_i + 2, 4) : -1;
            if (low < 0 || !isLowSurrogate(char32_t(low)))
                return false;
            m_i += 6;
            cp = QChar::surrogateToUcs4(char16_t(unit), char16_t(low));
            return true;
        }
        cp = char32_t(unit);
        return true;
    }

    // Octal escape at m_i (the first digit, 0-7): "\nml" when n is 0-3, else "\nm", else "\n".
    char32_t readOctal()
    {
        const char32_t first = peek(0);
        qsizetype length = 1;
        if (isOctalDigit(peek(1)))
            length = (first <= '3' && isOctalDigit(peek(2))) ? 3 : 2;
        char32_t value = 0;
        for (qsizetype k = 0; k < length; ++k)
            value = value * 8 + (peek(k) - '0');
        m_i += length;
        return value;
    }

    // One escape outside a class, m_i at the backslash.
    Escape readEscape()
    {
        if (m_i + 1 >= m_p.size())
            return Escape::Invalid; // a lone backslash at the end
        const char32_t c = peek(1);
        switch (c) {
        case 'b':
        case 'B':
            *m_out += QLatin1Char('\\') + QChar(char16_t(c));
            m_i += 2;
            return Escape::Assertion;
        case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
        case 'f': case 'n': case 'r': case 't':
            *m_out += QLatin1Char('\\') + QChar(char16_t(c));
            m_i += 2;
            return Escape::Atom;
        case 'v':
            emitLiteral(0x0B);
            m_i += 2;
            return Escape::Atom;
        case 'c':
            if (isAsciiLetter(peek(2))) {
                emitLiteral(peek(2) % 32);
                m_i += 3;
            } else {
                // Not a control escape: a backslash, and "c" is read next.
                emitLiteral('\\');
                m_i += 1;
            }
            return Escape::Atom;
        case 'x': {
            const int value = hexAt(m_i + 2, 2);
            if (value < 0) {
                emitLiteral('x');
                m_i += 2;
            } else {
                emitLiteral(char32_t(value));
                m_i += 4;
            }
            return Escape::Atom;
        }
        case 'u': {
            char32_t cp = 0;
            if (!readUnicodeEscape(cp))
                return Escape::Invalid;
            if (cp == 0xFFFFFFFF) {
                emitLiteral('u');
                m_i += 2;
            } else {
                emitLiteral(cp);
            }
            return Escape::Atom;
        }
        default:
            break;
        }
        if (isAsciiDigit(c)) {
            ++m_i; // at the first digit
            if (c != '0') {
                // A back reference when that many groups were opened before it:
                // two digits when they name such a group, else one.
                const char32_t next = peek(1);
                if (isAsciiDigit(next)) {
                    const int two = int(c - '0') * 10 + int(next - '0');
                    if (two <= m_groupsOpened) {
                        emitBackReference(two);
                        m_i += 2;
                        return Escape::Atom;
                    }
                }
                if (int(c - '0') <= m_groupsOpened) {
                    emitBackReference(int(c - '0'));
                    m_i += 1;
                    return Escape::Atom;
                }
            }
            if (isOctalDigit(c)) {
                emitLiteral(readOctal());
            } else {
                emitLiteral(c); // "\8", "\9"
                m_i += 1;
            }
            return Escape::Atom;
        }
        // Any other escaped character is the character itself ("\q" is "q").
        ++m_i;
        char32_t cp = 0;
        if (!readCodePoint(cp))
            return Escape::Invalid;
        emitLiteral(cp);
        return Escape::Atom;
    }

    // One member of a class at m_i: a character (`cp`) or a class escape such as
    // "\d" (`classEscape`). The caller checks m_i is inside the pattern.
    bool readClassAtom(char32_t &cp, QString &classEscape)
    {
        classEscape.clear();
        if (m_p.at(m_i) != QLatin1Char('\\'))
            return readCodePoint(cp);
        if (m_i + 1 >= m_p.size())
            return false;
        const char32_t c = peek(1);
        switch (c) {
        case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
            classEscape = QLatin1Char('\\') + QChar(char16_t(c));
            m_i += 2;
            return true;
        case 'b': cp = 0x08; m_i += 2; return true; // backspace inside a class
        case 'f': cp = 0x0C; m_i += 2; return true;
        case 'n': cp = 0x0A; m_i += 2; return true;
        case 'r': cp = 0x0D; m_i += 2; return true;
        case 't': cp = 0x09; m_i += 2; return true;
        case 'v': cp = 0x0B; m_i += 2; return true;
        case 'c': {
            const char32_t x = peek(2);
            if (isAsciiLetter(x) || isAsciiDigit(x) || x == '_') {
                cp = x % 32;
                m_i += 3;
            } else {
                cp = '\\'; // a backslash member; "c" is read next
                m_i += 1;
            }
            return true;
        }
        case 'x': {
            const int value = hexAt(m_i + 2, 2);
            cp = value < 0 ? 'x' : char32_t(value);
            m_i += value < 0 ? 2 : 4;
            return true;
        }
        case 'u':
            if (!readUnicodeEscape(cp))
                return false;
            if (cp == 0xFFFFFFFF) {
                cp = 'u';
                m_i += 2;
            }
            return true;
        default:
            break;
        }
        ++m_i; // past the backslash
        if (isOctalDigit(c)) {
            cp = readOctal(); // no back references inside a class
            return true;
        }
        return readCodePoint(cp); // "\8", "\-", "\]", "\q"...: the character
    }

    void emitClassChar(char32_t cp)
    {
        if (isAsciiAlnum(cp))
            *m_out += QChar(char16_t(cp));
        else
            *m_out += codePointEscape(cp);
    }

    bool readClass()
    {
        ++m_i; // past "["
        const bool negated = peek(0) == '^';
        if (negated)
            ++m_i;
        if (m_i < m_p.size() && m_p.at(m_i) == QLatin1Char(']')) {
            // "[]" matches nothing, "[^]" any character.
            *m_out += negated ? QStringLiteral("[\\s\\S]") : QStringLiteral("[^\\s\\S]");
            ++m_i;
            return true;
        }
        *m_out += negated ? QStringLiteral("[^") : QStringLiteral("[");
        while (true) {
            if (m_i >= m_p.size())
                return false; // no closing "]"
            if (m_p.at(m_i) == QLatin1Char(']')) {
                ++m_i;
                break;
            }
            char32_t low = 0;
            QString lowEscape;
            if (!readClassAtom(low, lowEscape))
                return false;
            const bool range = lowEscape.isEmpty() && peek(0) == '-' && m_i + 1 < m_p.size()
                               && m_p.at(m_i + 1) != QLatin1Char(']');
            if (!range) {
                if (lowEscape.isEmpty())
                    emitClassChar(low);
                else
                    *m_out += lowEscape;
                continue;
            }
            ++m_i; // past "-"
            char32_t high = 0;
            QString highEscape;
            if (!readClassAtom(high, highEscape))
                return false;
            if (!highEscape.isEmpty()) {
                // "a-\d": no range; the "-" is a member of its own.
                emitClassChar(low);
                emitClassChar('-');
                *m_out += highEscape;
                continue;
            }
            if (high < low)
                return false; // range out of order
            emitClassChar(low);
            *m_out += QLatin1Char('-');
            emitClassChar(high);
        }
        *m_out += QLatin1Char(']');
        return true;
    }

    const QString &m_p;
    const bool m_multiline;
    QString *m_out = nullptr;
    qsizetype m_i = 0;
    int m_groupsOpened = 0;
    int m_lookaheads = 0;         // lookaheads opened so far
    uint32_t m_lowestRepeat = 0;  // the least count of the last "{n,m}" read
};

// ---------------------------------------------------------------------------
// Compiled patterns and their cache.

// PCRE2's form of a translated pattern, JIT-compiled where the JIT is
// available, for complete and for hard partial matches; null when PCRE2
// refuses it.
pcre2_code *compileTranslated(const QString &translated, bool ignoreCase)
{
    pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
    if (!context)
        return nullptr;
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    pcre2_set_compile_extra_options(context, PCRE2_EXTRA_ALT_BSUX);
    // USE_OFFSET_LIMIT: a place is tried alone (an anchored match would not
    // run on the JIT). NO_AUTO_POSSESS: a run that fails is stepped back over,
    // so the step count sees the work of scanning it (the same matches, a
    // little slower).
    uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF
                       | PCRE2_NEVER_BACKSLASH_C | PCRE2_NEVER_UCP | PCRE2_USE_OFFSET_LIMIT | PCRE2_NO_AUTO_POSSESS;
    if (ignoreCase)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.utf16()), PCRE2_SIZE(translated.size()),
                                     options, &error, &errorOffset, context);
    pcre2_compile_context_free(context);
    // Without the JIT (unsupported here, or out of executable memory) the
    // interpreter runs the pattern under the same limits.
    if (code)
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
    return code;
}

struct Compiled {
    QString pattern;
    bool ignoreCase = false;
    bool multiline = false;
    QString translated;
    pcre2_code *code = nullptr; // null: the pattern is invalid
    uint32_t groups = 0;
    bool matchesEmpty = false; // some match may be empty
    // A code unit that every match holds (PCRE2's "last code unit"), in each
    // of its cases: no match starts after its last occurrence. None when
    // PCRE2 knows of none, or when case could give it a form not listed here.
    char16_t required[2] = {};
    int requiredForms = 0;
    size_t bytes = 0; // memory held, as the cache counts it

    Compiled() = default;
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;
    ~Compiled()
    {
        pcre2_code_free(m_locating);
        pcre2_code_free(code);
    }

    // The pattern opened by the starting-place callout, which tells at which
    // place a search ran out of steps; made when first needed. Null if it
    // cannot be.
    pcre2_code *locating() const
    {
        if (!m_locating)
            m_locating = compileTranslated(calloutText(Callout::StartingPlace) + translated, ignoreCase);
        return m_locating;
    }

private:
    mutable pcre2_code *m_locating = nullptr;
};

std::shared_ptr<const Compiled> compile(const QString &pattern, bool ignoreCase, bool multiline)
{
    auto result = std::make_shared<Compiled>();
    result->pattern = pattern;
    result->ignoreCase = ignoreCase;
    result->multiline = multiline;
    result->bytes = sizeof(Compiled) + size_t(pattern.size()) * sizeof(QChar);

    Translator translator(pattern, multiline);
    if (!translator.run(result->translated))
        return result;
    result->code = compileTranslated(result->translated, ignoreCase);
    if (!result->code)
        return result;
    pcre2_pattern_info(result->code, PCRE2_INFO_CAPTURECOUNT, &result->groups);
    uint32_t matchesEmpty = 0;
    pcre2_pattern_info(result->code, PCRE2_INFO_MATCHEMPTY, &matchesEmpty);
    result->matchesEmpty = matchesEmpty != 0;
    uint32_t lastType = 0;
    uint32_t lastUnit = 0;
    pcre2_pattern_info(result->code, PCRE2_INFO_LASTCODETYPE, &lastType);
    pcre2_pattern_info(result->code, PCRE2_INFO_LASTCODEUNIT, &lastUnit);
    if (lastType == 1) {
        const QChar unit{char16_t(lastUnit)};
        // Half of a pair says nothing of the case of its character.
        const bool caseless = !unit.isSurrogate() && unit.toLower() == unit && unit.toUpper() == unit
                              && unit.toTitleCase() == unit;
        if (!ignoreCase || caseless) {
            result->required[result->requiredForms++] = unit.unicode();
        } else if (isAsciiLetter(lastUnit) && unit.toLower() != QLatin1Char('k')
                   && unit.toLower() != QLatin1Char('s')) {
            // An ASCII letter whose only other case is ASCII ("k" and "s" have
            // the Kelvin sign and the long s as well).
            result->required[result->requiredForms++] = unit.toLower().unicode();
            result->required[result->requiredForms++] = unit.toUpper().unicode();
        }
    }
    size_t codeSize = 0;
    size_t jitSize = 0;
    pcre2_pattern_info(result->code, PCRE2_INFO_SIZE, &codeSize);
    pcre2_pattern_info(result->code, PCRE2_INFO_JITSIZE, &jitSize);
    // Twice: room for the locating form, should it be made.
    result->bytes += size_t(result->translated.size()) * sizeof(QChar) + 2 * (codeSize + jitSize);
    return result;
}

// Compiled patterns of this thread, most recently used first, found by their
// text and settings.
class PatternCache {
public:
    std::shared_ptr<const Compiled> get(const QString &pattern, bool ignoreCase, bool multiline)
    {
        const Key key{pattern, ignoreCase, multiline};
        const auto found = m_index.constFind(key);
        if (found != m_index.cend()) {
            m_entries.splice(m_entries.begin(), m_entries, found.value());
            return m_entries.front();
        }
        auto compiled = compile(pattern, ignoreCase, multiline);
        m_entries.push_front(compiled);
        m_index.insert(key, m_entries.begin());
        m_bytes += compiled->bytes;
        while (m_bytes > CacheBytes && m_entries.size() > 1) {
            const Compiled &last = *m_entries.back();
            m_bytes -= last.bytes;
            m_index.remove(Key{last.pattern, last.ignoreCase, last.multiline});
            m_entries.pop_back();
        }
        return compiled;
    }

private:
    struct Key {
        QString pattern;
        bool ignoreCase;
        bool multiline;
        bool operator==(const Key &other) const
        {
            return ignoreCase == other.ignoreCase && multiline == other.multiline && pattern == other.pattern;
        }
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.pattern, key.ignoreCase, key.multiline);
    }
    using Entries = std::list<std::shared_ptr<const Compiled>>;

    Entries m_entries;
    QHash<Key, Entries::iterator> m_index;
    size_t m_bytes = 0;
};

std::shared_ptr<const Compiled> cachedCompile(const QString &pattern, bool ignoreCase, bool multiline)
{
    thread_local PatternCache cache;
    return cache.get(pattern, ignoreCase, multiline);
}

// ---------------------------------------------------------------------------
// Matching.

// The work one call may still do.
class WorkBudget {
public:
    explicit WorkBudget(qsizetype length) : m_left(BudgetBaseSteps + BudgetStepsPerChar * int64_t(length)) {}

    void addMatch() { m_left += BudgetStepsPerMatch; }
    void charge(int64_t work) { m_left -= work; }
    int64_t left() const { return std::max<int64_t>(0, m_left); }

private:
    int64_t m_left;
};

// What the callouts see of one search.
struct CalloutState {
    static constexpr PCRE2_SIZE NoPlace = PCRE2_SIZE(-1);
    int64_t allowance = 0;          // steps each place may take in this search
    int64_t placeSteps = 0;         // steps the callouts counted at `place`
    PCRE2_SIZE place = NoPlace;     // the starting place being tried
    PCRE2_SIZE lookaheadFrom[Callout::LookaheadSites] = {};
};

// Counts the work the engine does not (see Callout), and notes the place being
// tried; ends the search, as running out of steps does, when the place has
// taken more than its allowance.
int onCallout(pcre2_callout_block *block, void *data)
{
    auto *state = static_cast<CalloutState *>(data);
    if (block->start_match != state->place) {
        state->place = block->start_match;
        state->placeSteps = 0;
    }
    const int number = int(block->callout_number);
    int64_t steps = 0;
    if (number == Callout::StartingPlace) {
        return 0;
    } else if (number < Callout::RepeatCharge) {
        const uint32_t group = uint32_t(number - Callout::BackReference);
        const PCRE2_SIZE *ovector = block->offset_vector;
        if (group < block->capture_top && ovector[2 * group] != PCRE2_UNSET)
            steps = int64_t(ovector[2 * group + 1] - ovector[2 * group]);
    } else if (number < Callout::LookaheadStart) {
        steps = int64_t(1) << (number - Callout::RepeatCharge);
    } else if (number == Callout::LookaheadEndUnnumbered) {
        steps = int64_t(block->current_position - block->start_match);
    } else {
        const int site = (number - Callout::LookaheadStart) / 2;
        if ((number - Callout::LookaheadStart) % 2 == 0) {
            state->lookaheadFrom[site] = block->current_position;
            return 0;
        }
        steps = int64_t(block->current_position - state->lookaheadFrom[site]);
    }
    state->placeSteps += steps;
    return state->placeSteps > state->allowance ? PCRE2_ERROR_CALLOUT : 0;
}

struct MatchResources {
    pcre2_match_context *context = nullptr;
    pcre2_jit_stack *jitStack = nullptr;

    MatchResources()
    {
        context = pcre2_match_context_create(nullptr);
        jitStack = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
        if (context) {
            pcre2_set_depth_limit(context, DepthLimit);
            pcre2_set_heap_limit(context, HeapLimitKiB);
            if (jitStack)
                pcre2_jit_stack_assign(context, nullptr, jitStack);
        }
    }
    ~MatchResources()
    {
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
    }
};

MatchResources &matchResources()
{
    thread_local MatchResources resources;
    return resources;
}

// True when `data` holds any surrogate code unit (0xD800-0xDFFF): a quick
// pass, since most texts hold none and this runs before every operation.
bool hasSurrogate(const char16_t *data, qsizetype size)
{
    qsizetype k = 0;
#ifdef __SSE2__
    const __m128i mask = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    for (; k + 8 <= size; k += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, mask), surrogate)))
            return true;
    }
#endif
    for (; k < size; ++k) {
        if ((data[k] & 0xF800) == 0xD800)
            return true;
    }
    return false;
}

// True when `text` holds a surrogate that is not part of a pair.
bool hasLoneSurrogate(const QString &text)
{
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    if (!hasSurrogate(data, size))
        return false;
    for (qsizetype k = 0; k < size; ++k) {
        const char32_t c = data[k];
        if (isHighSurrogate(c) && k + 1 < size && isLowSurrogate(data[k + 1]))
            ++k;
        else if (isHighSurrogate(c) || isLowSurrogate(c))
            return true;
    }
    return false;
}

// Runs one compiled pattern over one text: the matches in order, from left to
// right, each handed to `onMatch` with its ovector. Texts with lone surrogates
// are matched in a copy where each is U+FFFD (same length, so positions hold).
//
// All the searches of one run share one WorkBudget. A search starts where the
// last match ended (or at the first place a search has not yet tried) and sees
// PlaceChars characters of text beyond that; it ends with a match, with none,
// or at the first place that would read further or run out of steps. A later
// place there is where the next search starts; the first place of the search
// is tried alone (see PlaceChars). A match or a failure that did not reach the
// end of the text a search saw is the one a search of the whole text gives.
class Run {
public:
    Run(const Compiled &compiled, const QString &text) : m_compiled(compiled), m_text(text)
    {
        if (hasLoneSurrogate(text)) {
            m_clean = text;
            char16_t *data = reinterpret_cast<char16_t *>(m_clean.data());
            const qsizetype size = m_clean.size();
            for (qsizetype k = 0; k < size; ++k) {
                if (isHighSurrogate(data[k]) && k + 1 < size && isLowSurrogate(data[k + 1]))
                    ++k;
                else if (isHighSurrogate(data[k]) || isLowSurrogate(data[k]))
                    data[k] = 0xFFFD;
            }
            m_subject = &m_clean;
        }
        m_size = PCRE2_SIZE(m_subject->size());
        m_units = reinterpret_cast<const char16_t *>(m_subject->utf16());
        m_data = pcre2_match_data_create_from_pattern(compiled.code, nullptr);
    }
    ~Run() { pcre2_match_data_free(m_data); }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // Which matches a run hands over: all, or (for a replace with empty text,
    // which an empty match leaves as it was) those that are not empty.
    enum class Wanted { All, NonEmpty };

    // Calls onMatch(start, end, ovector, pairs) for each match (only the first
    // unless `global`). Ok when the search ran to its end.
    //
    // For the non-empty matches of a global run, each search looks for the
    // next place where a non-empty match starts (PCRE2's NOTEMPTY), so a
    // pattern that matches empty text almost everywhere ("[\"']?") costs one
    // search per non-empty match instead of one per character. At that place
    // the pattern's own first match decides, as the full run would find it
    // there: every place before it has only empty matches or none.
    template <typename OnMatch>
    RegExp::Status forEach(bool global, Wanted wanted, OnMatch onMatch)
    {
        MatchResources &resources = matchResources();
        if (!m_data || !resources.context)
            return RegExp::Status::LimitReached;
        m_context = resources.context;
        pcre2_set_callout(m_context, onCallout, &m_callout);
        const bool skipEmpty = global && wanted == Wanted::NonEmpty;
        m_options = skipEmpty ? PCRE2_NOTEMPTY : 0;
        WorkBudget budget{qsizetype(m_size)};
        PCRE2_SIZE start = 0;
        while (start <= m_size) {
            if (nextRequired(start) == NoneLeft)
                return RegExp::Status::Ok; // no match can start here or later
            int rc = search(m_compiled.code, start, false, PlaceChars, PlaceSteps);
            if (ranOut(rc)) {
                // Which place ran out: the same search, told the place it tries.
                if (pcre2_code *locating = m_compiled.locating())
                    rc = search(locating, start, false, PlaceChars, PlaceSteps);
            }
            if (rc == PCRE2_ERROR_PARTIAL || ranOut(rc)) {
                const PCRE2_SIZE place = rc == PCRE2_ERROR_PARTIAL ? pcre2_get_ovector_pointer(m_data)[0]
                                                                   : m_callout.place;
                if (place == CalloutState::NoPlace)
                    return RegExp::Status::LimitReached;
                if (place > start) {
                    start = place; // the next search starts there
                    continue;
                }
                rc = tryAlone(place, budget);
                if (rc == PCRE2_ERROR_NOMATCH) {
                    start = nextPlace(place);
                    continue;
                }
            }
            if (rc == PCRE2_ERROR_NOMATCH) {
                const PCRE2_SIZE seen = m_seenTo;
                if (seen >= m_size)
                    return RegExp::Status::Ok;
                start = seen; // every place before failed
                continue;
            }
            if (rc > 0 && skipEmpty && m_compiled.matchesEmpty) {
                // The pattern's own first match at that place.
                const PCRE2_SIZE place = pcre2_get_ovector_pointer(m_data)[0];
                m_options = 0;
                rc = tryPlace(place, budget);
                m_options = PCRE2_NOTEMPTY;
                const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(m_data);
                if (rc > 0 && ovector[1] == ovector[0]) {
                    start = nextPlace(place);
                    continue;
                }
            }
            if (rc <= 0)
                return RegExp::Status::LimitReached; // budget, depth, heap or JIT stack, or no memory
            budget.addMatch();
            const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(m_data);
            const PCRE2_SIZE matchStart = ovector[0];
            const PCRE2_SIZE matchEnd = ovector[1];
            onMatch(qsizetype(matchStart), qsizetype(matchEnd), ovector, rc);
            if (!global)
                return RegExp::Status::Ok;
            // After an empty match the search goes on one character further.
            start = matchEnd > matchStart ? matchEnd : nextPlace(matchEnd);
        }
        return RegExp::Status::Ok;
    }

private:
    static constexpr PCRE2_SIZE NoneRequired = PCRE2_SIZE(-2);
    static constexpr PCRE2_SIZE NoneLeft = PCRE2_SIZE(-1);

    static bool ranOut(int rc) { return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_CALLOUT; }

    // One search from `from` (only there when `alone`) that sees `chars`
    // characters of text beyond it, each place allowed `steps` steps. A search
    // that cannot see to the end of the text is a hard partial one.
    int search(const pcre2_code *code, PCRE2_SIZE from, bool alone, PCRE2_SIZE chars, int64_t steps)
    {
        PCRE2_SIZE end = chars >= m_size - from ? m_size : from + chars;
        if (end < m_size && isHighSurrogate(m_units[end - 1]) && isLowSurrogate(m_units[end]))
            ++end; // never half of a pair
        m_seenTo = end;
        m_callout.allowance = steps;
        m_callout.place = CalloutState::NoPlace;
        pcre2_set_match_limit(m_context, uint32_t(std::min<int64_t>(steps, UINT32_MAX)));
        pcre2_set_offset_limit(m_context, alone ? from : PCRE2_UNSET);
        uint32_t options = PCRE2_NO_UTF_CHECK | m_options;
        if (end < m_size)
            options |= PCRE2_PARTIAL_HARD;
        return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(m_units), end, from, options, m_data, m_context);
    }

    // Tries one place alone, with TryGrowth times the characters and steps
    // each time, until it completes; charges the budget (see PlaceChars). The
    // place fell short in a search that gave it PlaceChars characters and
    // PlaceSteps steps.
    int tryAlone(PCRE2_SIZE place, WorkBudget &budget)
    {
        const int64_t rest = int64_t(m_size - place);
        int64_t allowance = int64_t(PlaceChars);
        int64_t shortBy = PlaceSteps; // what the last try that fell short was charged
        budget.charge(shortBy);
        while (true) {
            allowance = std::min<int64_t>(allowance * TryGrowth, UINT32_MAX);
            const int64_t left = budget.left();
            const int64_t chars = std::min(allowance, left * CharsPerStep);
            const int64_t steps = std::min(allowance, left);
            if (steps <= 0)
                return PCRE2_ERROR_MATCHLIMIT;
            const int rc = search(m_compiled.code, place, true, chars > rest ? m_size : PCRE2_SIZE(chars), steps);
            if (rc == PCRE2_ERROR_PARTIAL) {
                shortBy = chars / CharsPerStep;
                budget.charge(shortBy);
                if (chars < allowance)
                    return PCRE2_ERROR_MATCHLIMIT;
                continue;
            }
            if (ranOut(rc)) {
                shortBy = steps;
                budget.charge(shortBy);
                if (steps < allowance || allowance == UINT32_MAX)
                    return PCRE2_ERROR_MATCHLIMIT;
                continue;
            }
            budget.charge(shortBy); // it took at least as much as the try before
            return rc;
        }
    }

    // One place alone: what a search tries there, given what it needs.
    int tryPlace(PCRE2_SIZE place, WorkBudget &budget)
    {
        const int rc = search(m_compiled.code, place, true, PlaceChars, PlaceSteps);
        return rc == PCRE2_ERROR_PARTIAL || ranOut(rc) ? tryAlone(place, budget) : rc;
    }

    // The place one character after `place` (a pair is one character); past
    // the end when `place` is the end.
    PCRE2_SIZE nextPlace(PCRE2_SIZE place) const
    {
        if (place >= m_size)
            return m_size + 1;
        const bool pair = isHighSurrogate(m_units[place]) && place + 1 < m_size && isLowSurrogate(m_units[place + 1]);
        return place + (pair ? 2 : 1);
    }

    // Where the next required code unit at or after `from` is: NoneLeft when
    // there is none, NoneRequired when the pattern requires none.
    PCRE2_SIZE nextRequired(PCRE2_SIZE from)
    {
        if (m_compiled.requiredForms == 0)
            return NoneRequired;
        const qsizetype size = m_subject->size();
        qsizetype nearest = size;
        for (int k = 0; k < m_compiled.requiredForms; ++k) {
            if (m_requiredAt[k] < qsizetype(from)) {
                const qsizetype found = m_subject->indexOf(QChar(m_compiled.required[k]), qsizetype(from));
                m_requiredAt[k] = found >= 0 ? found : size; // the size: none left
            }
            nearest = std::min(nearest, m_requiredAt[k]);
        }
        return nearest < size ? PCRE2_SIZE(nearest) : NoneLeft;
    }

    const Compiled &m_compiled;
    const QString &m_text;
    QString m_clean;
    const QString *m_subject = &m_text;
    PCRE2_SIZE m_size = 0;
    const char16_t *m_units = nullptr;
    pcre2_match_data *m_data = nullptr;
    pcre2_match_context *m_context = nullptr;
    CalloutState m_callout;
    uint32_t m_options = 0;  // PCRE2's options for every search (NOTEMPTY or none)
    PCRE2_SIZE m_seenTo = 0; // the end of the text the last search saw
    qsizetype m_requiredAt[2] = {-1, -1}; // the next occurrence of each form; the size when none
};

// The replacement text, read once into pieces.
class Replacement {
public:
    Replacement(const QString &text, uint32_t groups)
    {
        QString literal;
        auto flush = [&] {
            if (!literal.isEmpty()) {
                m_pieces.push_back({Piece::Literal, 0, literal});
                literal.clear();
            }
        };
        const qsizetype size = text.size();
        for (qsizetype k = 0; k < size; ++k) {
            const QChar c = text.at(k);
            if (c != QLatin1Char('$') || k + 1 >= size) {
                literal += c;
                continue;
            }
            const char16_t next = text.at(k + 1).unicode();
            if (next == '$') {
                literal += QLatin1Char('$');
                ++k;
            } else if (next == '&' || next == '`' || next == '\'') {
                flush();
                m_pieces.push_back({next == '&' ? Piece::Whole : next == '`' ? Piece::Before : Piece::After, 0, {}});
                ++k;
            } else if (next >= '0' && next <= '9') {
                // "$nn" when group nn exists, else "$n" when group n exists, else literal.
                const int one = next - '0';
                const char16_t third = k + 2 < size ? text.at(k + 2).unicode() : 0;
                const int two = (third >= '0' && third <= '9') ? one * 10 + (third - '0') : -1;
                if (two >= 1 && uint32_t(two) <= groups) {
                    flush();
                    m_pieces.push_back({Piece::Group, two, {}});
                    k += 2;
                } else if (one >= 1 && uint32_t(one) <= groups) {
                    flush();
                    m_pieces.push_back({Piece::Group, one, {}});
                    k += 1;
                } else {
                    literal += c;
                }
            } else {
                literal += c;
            }
        }
        flush();
    }

    void appendTo(QString &out, const QString &text, const PCRE2_SIZE *ovector, int pairs) const
    {
        for (const Piece &piece : m_pieces) {
            switch (piece.kind) {
            case Piece::Literal:
                out += piece.literal;
                break;
            case Piece::Whole:
                out += QStringView(text).sliced(qsizetype(ovector[0]), qsizetype(ovector[1] - ovector[0]));
                break;
            case Piece::Before:
                out += QStringView(text).first(qsizetype(ovector[0]));
                break;
            case Piece::After:
                out += QStringView(text).sliced(qsizetype(ovector[1]));
                break;
            case Piece::Group: {
                // A group that did not take part gives empty text.
                if (piece.group >= pairs)
                    break;
                const PCRE2_SIZE from = ovector[2 * piece.group];
                const PCRE2_SIZE to = ovector[2 * piece.group + 1];
                if (from != PCRE2_UNSET && to >= from)
                    out += QStringView(text).sliced(qsizetype(from), qsizetype(to - from));
                break;
            }
            }
        }
    }

private:
    struct Piece {
        enum Kind { Literal, Whole, Before, After, Group } kind;
        int group;
        QString literal;
    };
    std::vector<Piece> m_pieces;
};

} // namespace

bool RegExp::IsValid() const
{
    const auto compiled = cachedCompile(Pattern, IgnoreCase, Multiline);
    m_status = compiled->code ? Status::Ok : Status::InvalidPattern;
    return compiled->code != nullptr;
}

bool RegExp::Test(const QString &text) const
{
    const auto compiled = cachedCompile(Pattern, IgnoreCase, Multiline);
    if (!compiled->code) {
        m_status = Status::InvalidPattern;
        return false;
    }
    bool found = false;
    Run run(*compiled, text);
    m_status = run.forEach(false, Run::Wanted::All,
                           [&](qsizetype, qsizetype, const PCRE2_SIZE *, int) { found = true; });
    return m_status == Status::Ok && found;
}

RegExp::MatchCollection RegExp::Execute(const QString &text) const
{
    const auto compiled = cachedCompile(Pattern, IgnoreCase, Multiline);
    if (!compiled->code) {
        m_status = Status::InvalidPattern;
        return {};
    }
    MatchCollection matches;
    Run run(*compiled, text);
    m_status = run.forEach(Global, Run::Wanted::All, [&](qsizetype start, qsizetype end, const PCRE2_SIZE *, int) {
        matches.append(Match{text.sliced(start, end - start), start, end - start});
    });
    if (m_status != Status::Ok)
        return {};
    return matches;
}

QString RegExp::Replace(const QString &text, const QString &replacement) const
{
    const auto compiled = cachedCompile(Pattern, IgnoreCase, Multiline);
    if (!compiled->code) {
        m_status = Status::InvalidPattern;
        return text;
    }
    const Replacement pieces(replacement, compiled->groups);
    QString out;
    bool matched = false;
    qsizetype copied = 0; // text before this position is in `out`
    // Empty text in place of an empty match changes nothing.
    const Run::Wanted wanted = replacement.isEmpty() ? Run::Wanted::NonEmpty : Run::Wanted::All;
    Run run(*compiled, text);
    m_status = run.forEach(Global, wanted, [&](qsizetype start, qsizetype end, const PCRE2_SIZE *ovector, int pairs) {
        if (!matched)
            out.reserve(text.size());
        matched = true;
        out += QStringView(text).sliced(copied, start - copied);
        pieces.appendTo(out, text, ovector, pairs);
        copied = end;
    });
    if (m_status != Status::Ok || !matched)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}
