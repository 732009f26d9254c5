#include "RegExp.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QHash>

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <vector>

namespace {

// Limits. Every call (Test, Execute, Replace) has one budget of time for all
// of its searches; a call that spends it, or reaches an engine limit, fails
// whole (false, no matches, text unchanged) instead of running on.
// The budget: a base for any text, plus a share per character and per match.
// 10 ms: hundreds of times what a sane pattern takes on a link or a title, so a
// runaway pattern costs a loop over many short texts little.
constexpr int64_t BudgetBaseNs = 10'000'000;
// 20 ns a character, 0.68 s on a 32 MiB page: 2 to 25 times the linear work
// of the title, e-mail and link patterns over such a page (see bench_patterns).
constexpr int64_t BudgetPerCharNs = 20;
// 500 ns a match, about three times what a match costs Execute (which keeps
// it) or Replace (which copies it): matches are output the caller asked for,
// so a text with millions of them is not cut short.
constexpr int64_t BudgetPerMatchNs = 500;
// The time left, as PCRE2 match-limit steps: the slowest steps measured (a
// greedy "." stepping back over a run) take about 8 ns, so the steps allowed
// to one search never take longer than the time left.
constexpr int64_t NsPerStep = 10;
// A search covers a window of starting places, and each place may take its
// share of the steps left: at least this many, which ordinary patterns never
// need at one place (a place that needs more is tried again alone).
constexpr int64_t MinStepsPerPlace = 4096;
// A window reaching to the next required code unit may give each place fewer
// steps, but this many.
constexpr int64_t MinStepsPerPlaceToRequired = 64;
// A call's first window covers this many places, and so does any window that
// small: it runs the pattern's locating form (see Compiled::locating), so that
// a place that needs more than its share (a title near the top of a one-line
// page) is known at once instead of by a second search.
constexpr size_t LocatingPlaces = 64;
// A call on a text this long also reads its thread's CPU time, so that a busy
// machine taking the processor away does not fail an ordinary call.
constexpr qsizetype CpuClockFromLength = 64 * 1024;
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

// ---------------------------------------------------------------------------
// Translation of the original syntax into PCRE2's.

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

    // PCRE2's form of the pattern; false when the original would refuse it.
    bool run(QString &out)
    {
        out.clear();
        m_out = &out;
        Last last = Last::None;
        int depth = 0;
        while (m_i < m_p.size()) {
            const char32_t c = m_p.at(m_i).unicode();
            switch (c) {
            case '|':
                out += QLatin1Char('|');
                ++m_i;
                last = Last::None;
                break;
            case '(':
                if (peek(1) == '?') {
                    const char32_t kind = peek(2);
                    if (kind != ':' && kind != '=' && kind != '!')
                        return false; // lookbehind, named group, inline flags, atomic group...
                    if (kind != ':')
                        m_watched = true;
                    out += QStringLiteral("(?") + QChar(char16_t(kind));
                    m_i += 3;
                } else {
                    out += QLatin1Char('(');
                    ++m_groupsOpened;
                    ++m_i;
                }
                ++depth;
                last = Last::None;
                break;
            case ')':
                if (depth == 0)
                    return false;
                --depth;
                out += QLatin1Char(')');
                ++m_i;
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
                    last = Last::Atom;
                    break;
                case Braces::Invalid:
                    return false;
                case Braces::Quantifier:
                    if (last != Last::Atom)
                        return false;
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
                last = Last::Atom;
                break;
            case '[':
                if (!readClass())
                    return false;
                last = Last::Atom;
                break;
            case '\\': {
                const Escape e = readEscape();
                if (e == Escape::Invalid)
                    return false;
                last = e == Escape::Assertion ? Last::Assertion : Last::Atom;
                break;
            }
            default: {
                char32_t cp = 0;
                if (!readCodePoint(cp))
                    return false;
                emitLiteral(cp);
                last = Last::Atom;
                break;
            }
            }
        }
        return depth == 0;
    }

    int groups() const { return m_groupsOpened; }
    // True when the pattern holds a lookahead or a back reference: work that
    // the engine's step count does not see (a lookahead that succeeds is never
    // backtracked into; a reference compares a whole group in one step).
    bool watched() const { return m_watched; }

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
                        m_watched = true;
                        *m_out += QStringLiteral("\\g{%1}").arg(two);
                        m_i += 2;
                        return Escape::Atom;
                    }
                }
                if (int(c - '0') <= m_groupsOpened) {
                    m_watched = true;
                    *m_out += QStringLiteral("\\g{%1}").arg(int(c - '0'));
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
    bool m_watched = false;
};

// ---------------------------------------------------------------------------
// Compiled patterns and their cache.

// PCRE2's form of a translated pattern, JIT-compiled where the JIT is
// available; null when PCRE2 refuses it.
pcre2_code *compileTranslated(const QString &translated, bool ignoreCase)
{
    pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
    if (!context)
        return nullptr;
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    pcre2_set_compile_extra_options(context, PCRE2_EXTRA_ALT_BSUX);
    // USE_OFFSET_LIMIT: a search covers a window of starting places.
    // NO_AUTO_POSSESS: a run that fails is stepped back over, so the step count
    // sees the work of scanning it (the same matches, a little slower).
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
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return code;
}

// A callout at the start of a pattern: PCRE2 calls it at every starting place.
const QString StartCallout = QStringLiteral("(?C)");

struct Compiled {
    QString pattern;
    bool ignoreCase = false;
    bool multiline = false;
    QString translated;
    pcre2_code *code = nullptr; // null: the pattern is invalid
    uint32_t groups = 0;
    bool watched = false; // code starts with StartCallout (see Translator::watched)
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
        if (m_locating != code)
            pcre2_code_free(m_locating);
        pcre2_code_free(code);
    }

    // The pattern with StartCallout, which tells which place a search was
    // trying when it stopped; made when first needed. Null if it cannot be.
    pcre2_code *locating() const
    {
        if (!m_locating)
            m_locating = watched ? code : compileTranslated(StartCallout + translated, ignoreCase);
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
    result->watched = translator.watched();
    if (result->watched)
        result->translated.prepend(StartCallout);
    result->code = compileTranslated(result->translated, ignoreCase);
    if (!result->code)
        return result;
    pcre2_pattern_info(result->code, PCRE2_INFO_CAPTURECOUNT, &result->groups);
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

// The coarse clock: a few milliseconds apart, a third of the cost of the
// precise one, which counts when it is read after every match.
int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The time one call may still take. Read on the monotonic clock (cheap); a call
// on a long text also reads its thread's CPU time once the clock says the time
// is up, and time the processor spent on other work is then not counted.
class CallBudget {
public:
    explicit CallBudget(qsizetype length)
        : m_allowedNs(BudgetBaseNs + BudgetPerCharNs * int64_t(length)), m_startNs(monotonicNs()),
          m_cpuStartNs(length >= CpuClockFromLength ? threadCpuNs() : -1)
    {
    }

    void addMatch() { m_allowedNs += BudgetPerMatchNs; }

    // Nanoseconds left; 0 when the budget is spent.
    int64_t leftNs()
    {
        int64_t elapsed = monotonicNs() - m_startNs;
        if (elapsed >= m_allowedNs && m_cpuStartNs >= 0) {
            const int64_t cpu = threadCpuNs() - m_cpuStartNs;
            if (cpu < elapsed) {
                m_startNs += elapsed - cpu;
                elapsed = cpu;
            }
        }
        return std::max<int64_t>(0, m_allowedNs - elapsed);
    }

private:
    int64_t m_allowedNs;
    int64_t m_startNs;
    int64_t m_cpuStartNs;
};

// What the callout at the start of a pattern (StartCallout) sees of its run.
struct CalloutState {
    CallBudget *budget = nullptr;
    bool checkBudget = false; // a watched pattern: end the search once the budget is spent
    PCRE2_SIZE place = 0;     // the starting place being tried
};

int atStartingPlace(pcre2_callout_block *block, void *data)
{
    auto *state = static_cast<CalloutState *>(data);
    state->place = block->start_match;
    return state->checkBudget && state->budget->leftNs() <= 0 ? PCRE2_ERROR_CALLOUT : 0;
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
// All the searches of one run share one CallBudget, read between searches. A
// search covers a window of starting places (PCRE2's offset limit), and each
// place may take an equal share of the steps that the time left stands for,
// so no search runs past the budget, whatever the pattern. A window that finds
// nothing is followed by one twice as wide; a window reaches at least to the
// next required code unit, since PCRE2 looks for it afresh at every search.
// When one place needs more than its share, the window is searched again with
// a callout that tells which place that is (a small window has it from the
// start), and that place is then tried alone with all the steps left; a place
// that needs more fails the call.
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
        m_data = pcre2_match_data_create_from_pattern(compiled.code, nullptr);
    }
    ~Run() { pcre2_match_data_free(m_data); }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // Calls onMatch(start, end, ovector, pairs) for each match (only the first
    // unless `global`). Ok when the search ran to its end.
    template <typename OnMatch>
    RegExp::Status forEach(bool global, OnMatch onMatch)
    {
        MatchResources &resources = matchResources();
        if (!m_data || !resources.context)
            return RegExp::Status::LimitReached;
        const PCRE2_SIZE size = PCRE2_SIZE(m_subject->size());
        const PCRE2_SPTR subject = reinterpret_cast<PCRE2_SPTR>(m_subject->utf16());
        CallBudget budget{qsizetype(size)};
        CalloutState callout{&budget, m_compiled.watched};
        pcre2_set_callout(resources.context, atStartingPlace, &callout);
        constexpr PCRE2_SIZE Unbounded = PCRE2_SIZE(-1);
        PCRE2_SIZE window = LocatingPlaces; // most places the next search covers
        bool alone = false; // the next search tries one place with all the steps left
        PCRE2_SIZE start = 0;
        while (start <= size) {
            const PCRE2_SIZE required = nextRequired(start);
            if (required == Unbounded)
                return RegExp::Status::Ok; // no match can start here or later
            const int64_t steps = budget.leftNs() / NsPerStep;
            if (steps <= 0)
                return RegExp::Status::LimitReached;
            const PCRE2_SIZE rest = size - start + 1;
            const auto placesFor = [steps](int64_t stepsEach) {
                return PCRE2_SIZE(std::max<int64_t>(1, steps / stepsEach));
            };
            PCRE2_SIZE places = std::min({window, placesFor(MinStepsPerPlace), rest});
            if (alone)
                places = 1;
            else if (required != NoneRequired)
                places = std::max(places,
                                  std::min({required - start + 1, placesFor(MinStepsPerPlaceToRequired), rest}));
            const int64_t share = std::min<int64_t>(std::max<int64_t>(steps / int64_t(places), 1), UINT32_MAX);
            pcre2_set_match_limit(resources.context, uint32_t(share));
            pcre2_set_offset_limit(resources.context, start + places - 1);
            pcre2_code *locating = m_compiled.watched || (places > 1 && places <= LocatingPlaces)
                                       ? m_compiled.locating()
                                       : nullptr;
            int rc = pcre2_match(locating ? locating : m_compiled.code, subject, size, start, PCRE2_NO_UTF_CHECK,
                                 m_data, resources.context);
            if (rc == PCRE2_ERROR_MATCHLIMIT && places > 1) {
                // The same search, told which place it was trying when it stopped.
                if (!locating && (locating = m_compiled.locating()))
                    rc = pcre2_match(locating, subject, size, start, PCRE2_NO_UTF_CHECK, m_data, resources.context);
                if (rc == PCRE2_ERROR_MATCHLIMIT && locating) {
                    start = callout.place; // no place before it matched
                    alone = true;
                    window = 1;
                    continue;
                }
            }
            alone = false;
            if (rc == PCRE2_ERROR_NOMATCH) {
                start += places;
                if (start > size)
                    return RegExp::Status::Ok;
                if (start < size && isLowSurrogate(subject[start]))
                    ++start; // not inside a pair
                if (window <= Unbounded / 2)
                    window *= 2;
                continue;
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
            if (matchEnd > matchStart) {
                start = matchEnd;
            } else {
                // An empty match: go on one character further.
                if (matchEnd >= size)
                    return RegExp::Status::Ok;
                const bool pair = isHighSurrogate(subject[matchEnd]) && matchEnd + 1 < size
                                  && isLowSurrogate(subject[matchEnd + 1]);
                start = matchEnd + (pair ? 2 : 1);
            }
        }
        return RegExp::Status::Ok;
    }

private:
    static constexpr PCRE2_SIZE NoneRequired = PCRE2_SIZE(-2);

    // Where the next required code unit at or after `from` is: PCRE2_SIZE(-1)
    // when there is none, NoneRequired when the pattern requires none.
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
        return nearest < size ? PCRE2_SIZE(nearest) : PCRE2_SIZE(-1);
    }

    const Compiled &m_compiled;
    const QString &m_text;
    QString m_clean;
    const QString *m_subject = &m_text;
    pcre2_match_data *m_data = nullptr;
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
    m_status = run.forEach(false, [&](qsizetype, qsizetype, const PCRE2_SIZE *, int) { found = true; });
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
    m_status = run.forEach(Global, [&](qsizetype start, qsizetype end, const PCRE2_SIZE *, int) {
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
    Run run(*compiled, text);
    m_status = run.forEach(Global, [&](qsizetype start, qsizetype end, const PCRE2_SIZE *ovector, int pairs) {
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
