#include "PatternSyntax.h"

#include <cstdint>

namespace PatternSyntax {
namespace {

// Largest count PCRE2 accepts in "{n,m}".
constexpr uint32_t MaxRepeatCount = 65535;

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
    bool run(Translation &translation)
    {
        m_repeatCounts = &translation.repeatCounts;
        QString &out = translation.pattern;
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
                closeOpening();
                if (open.empty())
                    m_topLevelAlternatives = true;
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
                            out += CalloutText(Callout::LookaheadStart + lookahead);
                    }
                } else {
                    out += QLatin1Char('(');
                    ++m_groupsOpened;
                    ++m_i;
                }
                if (lookahead < 0)
                    noteGroupOpened();
                else
                    closeOpening();
                open.push_back({here, lookahead});
                last = Last::None;
                break;
            }
            case ')':
                noteGroupClosed();
                if (open.empty())
                    return false;
                if (open.back().lookahead >= 0) {
                    const int site = open.back().lookahead;
                    out += CalloutText(site < Callout::LookaheadSites ? Callout::LookaheadEnd + site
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
                noteQuantifier(c != '?');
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
                    noteCharacterAtom(here);
                    break;
                case Braces::Invalid:
                    return false;
                case Braces::Quantifier:
                    if (last != Last::Atom)
                        return false;
                    out += repeat;
                    lazySuffix();
                    noteQuantifier(repeat.endsWith(QStringLiteral(",}")));
                    markRepeat(atomStart);
                    last = Last::Quantifier;
                    break;
                }
                break;
            }
            case '^':
                closeOpening();
                // Without Multiline only the very start; with it also after CR or LF.
                out += m_multiline ? QStringLiteral("(?<![^\\n\\r])") : QStringLiteral("^");
                ++m_i;
                last = Last::Assertion;
                break;
            case '$':
                closeOpening();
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
                noteCharacterAtom(here);
                break;
            case '[':
                if (!readClass())
                    return false;
                atomStart = here;
                last = Last::Atom;
                noteCharacterAtom(here);
                break;
            case '\\': {
                const Escape e = readEscape();
                if (e == Escape::Invalid)
                    return false;
                atomStart = here;
                last = e == Escape::Assertion ? Last::Assertion : Last::Atom;
                if (e == Escape::Atom && !m_backReferences)
                    noteCharacterAtom(here);
                else
                    closeOpening();
                break;
            }
            default: {
                char32_t cp = 0;
                if (!readCodePoint(cp))
                    return false;
                emitLiteral(cp);
                atomStart = here;
                last = Last::Atom;
                noteCharacterAtom(here);
                break;
            }
            }
        }
        closeOpening();
        if (!m_runAtom.isEmpty() && !m_topLevelAlternatives && !m_backReferences) {
            translation.openingRun.prefix = m_prefix;
            translation.openingRun.prefixLength = m_prefixLength;
            translation.openingRun.atom = m_runAtom;
        }
        return open.empty();
    }


private:
    enum class Last { None, Atom, Assertion, Quantifier };
    enum class Escape { Invalid, Atom, Assertion };
    enum class Braces { NotAQuantifier, Quantifier, Invalid };

    char32_t peek(qsizetype ahead) const
    {
        const qsizetype at = m_i + ahead;
        return at < m_p.size() ? char32_t(m_p.at(at).unicode()) : 0;
    }

    // A counted repeat whose atom starts at `atomStart` in the output has
    // just been written: callouts around it mark what it reads, when its
    // least count is worth a charge.
    void markRepeat(qsizetype atomStart)
    {
        if (m_lowestRepeat < uint32_t(Callout::RepeatChargeFrom))
            return;
        const int site = int(m_repeatCounts->size());
        if (site >= Callout::RepeatSites)
            return; // a pattern of that many such repeats is charged by its steps alone
        m_repeatCounts->push_back(m_lowestRepeat);
        m_out->insert(atomStart, CalloutText(Callout::RepeatStart + site));
        *m_out += CalloutText(Callout::RepeatEnd + site);
    }

    // Reads a "?" that makes the quantifier before it lazy; true when it did.
    bool lazySuffix()
    {
        if (peek(0) != '?')
            return false;
        *m_out += QLatin1Char('?');
        ++m_i;
        return true;
    }

    // The pattern's opening run: one-character atoms (a character, a class,
    // "." or a class escape) without quantifiers from the pattern's start, then
    // one with a quantifier without an upper bound, alone or in a group of its
    // own; any other item first leaves the pattern without one.
    enum class Opening {
        Prefix,     // every item so far is a one-character atom without quantifier
        GroupStart, // then a group opened
        GroupAtom,  // and an atom in it
        GroupRun,   // with a quantifier without an upper bound
        GroupEnd,   // and the group closed: the run, unless a quantifier follows
        Over,
    };

    void noteCharacterAtom(qsizetype at)
    {
        const QString atom = m_out->mid(at);
        if (m_opening == Opening::Prefix) {
            if (!m_lastAtom.isEmpty()) {
                m_prefix += m_lastAtom; // the atom before had no quantifier
                ++m_prefixLength;
            }
            m_lastAtom = atom;
        } else if (m_opening == Opening::GroupStart) {
            m_lastAtom = atom;
            m_opening = Opening::GroupAtom;
        } else {
            closeOpening();
        }
    }

    void noteQuantifier(bool unbounded)
    {
        if (m_opening == Opening::Prefix && !m_lastAtom.isEmpty() && unbounded) {
            m_runAtom = m_lastAtom;
        } else if (m_opening == Opening::GroupAtom && unbounded) {
            m_opening = Opening::GroupRun;
            return;
        } else if (m_opening == Opening::GroupEnd) {
            return closeOpening(false); // the group is repeated
        }
        closeOpening();
    }

    void noteGroupOpened()
    {
        if (m_opening != Opening::Prefix)
            return closeOpening();
        if (!m_lastAtom.isEmpty()) {
            m_prefix += m_lastAtom;
            ++m_prefixLength;
            m_lastAtom.clear();
        }
        m_opening = Opening::GroupStart;
    }

    void noteGroupClosed()
    {
        if (m_opening != Opening::GroupRun)
            return closeOpening();
        m_opening = Opening::GroupEnd;
    }

    // Any other item: the opening is over; a run that stood in a group of its
    // own is the pattern's, unless `keep` is false.
    void closeOpening(bool keep = true)
    {
        if (m_opening == Opening::GroupEnd && keep)
            m_runAtom = m_lastAtom;
        m_opening = Opening::Over;
        m_lastAtom.clear();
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
        m_backReferences = true;
        *m_out += QStringLiteral("(?:") + CalloutText(Callout::BackReference + group)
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
    std::vector<uint32_t> *m_repeatCounts = nullptr; // the least count of each marked repeat
    Opening m_opening = Opening::Prefix;
    QString m_lastAtom;        // the last one-character atom, while it may still be the run's
    QString m_prefix;          // those before it
    int m_prefixLength = 0;
    QString m_runAtom;         // the atom of the opening run, once found
    bool m_topLevelAlternatives = false;
    bool m_backReferences = false;
    uint32_t m_lowestRepeat = 0;  // the least count of the last "{n,m}" read
};

} // namespace

QString CalloutText(int number)
{
    return QStringLiteral("(?C%1)").arg(number);
}

bool Translate(const QString &pattern, bool multiline, Translation &translation)
{
    translation = {};
    Translator translator(pattern, multiline);
    return translator.run(translation);
}

} // namespace PatternSyntax
