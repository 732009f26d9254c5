#include "TextCleaning.h"

#include <QChar>

namespace {

// Characters at which the proper-case conversion starts a new word inside a
// word of ProperCase: tab, LF, VT, FF, CR and NUL.
bool startsNewWord(char16_t u)
{
    return u == 0 || u == '\t' || u == '\n' || u == 0x0B || u == 0x0C || u == '\r';
}

bool endsSentence(char16_t u)
{
    return u == '.' || u == '!' || u == '?';
}

// Writes the UTF-16 units of `c` at `out`; gives the position after them.
char16_t *putCodePoint(char16_t *out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        *out++ = QChar::highSurrogate(c);
        *out++ = QChar::lowSurrogate(c);
    } else {
        *out++ = char16_t(c);
    }
    return out;
}

} // namespace

QString RemoveLineBreaks(QString &text)
{
    const qsizetype size = text.size();
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype k = 0;
    while (k < size && in[k] != '\t' && in[k] != '\r' && in[k] != '\n')
        ++k;
    if (k == size)
        return text; // nothing to change: the text is not even detached
    char16_t *data = reinterpret_cast<char16_t *>(text.data());
    for (; k < size; ++k) {
        if (data[k] == '\t' || data[k] == '\r' || data[k] == '\n')
            data[k] = ' ';
    }
    return text;
}

QString RemoveDoubleSpaces(QString &text)
{
    // One pass that keeps the first blank of every run gives the text that
    // replacing "  " by " " until none is left gives.
    const qsizetype size = text.size();
    const qsizetype first = text.indexOf(QLatin1String("  "));
    if (first < 0)
        return text;
    char16_t *data = reinterpret_cast<char16_t *>(text.data());
    qsizetype write = first + 1;
    for (qsizetype read = first + 1; read < size; ++read) {
        const char16_t c = data[read];
        if (c == ' ' && data[write - 1] == ' ')
            continue;
        data[write++] = c;
    }
    text.truncate(write);
    return text;
}

QString FixLineBreaks(const QString &text)
{
    // CR LF stays, a lone LF gets a CR in front of it: the result of turning
    // every CR LF into LF and then every LF into CR LF.
    const qsizetype size = text.size();
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype loneLineFeeds = 0;
    for (qsizetype k = 0; k < size; ++k) {
        if (in[k] == '\n' && (k == 0 || in[k - 1] != '\r'))
            ++loneLineFeeds;
    }
    if (loneLineFeeds == 0)
        return text;
    QString out(size + loneLineFeeds, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype k = 0; k < size; ++k) {
        if (in[k] == '\n' && (k == 0 || in[k - 1] != '\r'))
            *o++ = '\r';
        *o++ = in[k];
    }
    return out;
}

QString ProperCase(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // Words are split at each blank. Case changes map each character on its
    // own, so the text keeps its length ("ß" stays "ß" rather than becoming
    // "SS"), as the system's conversion does; a lone surrogate becomes
    // U+FFFD. A capitalised word is first put in lower case, then the first
    // character of each of its parts (split at startsNewWord) is upper cased.
    const qsizetype size = text.size();
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    // Case mappings stay within their plane, so the result has the text's
    // length and one blank; the slack covers a mapping that would not.
    QString out(size + 1, Qt::Uninitialized);
    qsizetype capacity = out.size();
    char16_t *base = reinterpret_cast<char16_t *>(out.data());
    char16_t *o = base;
    bool capitalise = true; // the first word, and each after a sentence's end
    qsizetype k = 0;
    while (true) {
        bool partStart = capitalise;
        char16_t last = 0;
        for (; k < size && in[k] != ' '; ++k) {
            if (capacity - (o - base) < 3) {
                const qsizetype used = o - base;
                capacity = capacity * 2 + 8;
                out.resize(capacity);
                base = reinterpret_cast<char16_t *>(out.data());
                o = base + used;
            }
            const char16_t u = in[k];
            last = u;
            if (u < 0x80) {
                if (startsNewWord(u)) {
                    *o++ = u;
                    partStart = capitalise;
                } else if (partStart) {
                    *o++ = (u >= 'a' && u <= 'z') ? char16_t(u - 32) : u;
                    partStart = false;
                } else {
                    *o++ = (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
                }
                continue;
            }
            char32_t c = u;
            if (QChar::isHighSurrogate(u) && k + 1 < size && QChar::isLowSurrogate(in[k + 1])) {
                c = QChar::surrogateToUcs4(u, in[k + 1]);
                last = in[++k];
            } else if (QChar::isSurrogate(u)) {
                c = QChar::ReplacementCharacter;
            }
            c = QChar::toLower(c);
            if (partStart) {
                c = QChar::toUpper(c);
                partStart = false;
            }
            o = putCodePoint(o, c);
        }
        capitalise = endsSentence(last);
        *o++ = ' ';
        if (k >= size)
            break;
        ++k; // the blank between two words
    }
    out.truncate(o - base);
    return out;
}
