#include "MarkupScan.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace MarkupScan {

bool sameIgnoringCase(QChar c, char16_t lower)
{
    const char16_t u = c.unicode();
    if (u == lower)
        return true;
    if (lower < 'a' || lower > 'z')
        return false;
    if (u == lower - 32)
        return true;
    // The two letters outside ASCII that case folding joins to ASCII letters.
    return (lower == 's' && u == 0x017F) || (lower == 'k' && u == 0x212A);
}

// Position of the first `c` in data[from, end), or `end`. Inline, since in
// markup the characters looked for ("<", "-") can stand at every other place.
static inline qsizetype findUnit(const char16_t *data, qsizetype from, qsizetype end, char16_t c)
{
    qsizetype at = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; at + 8 <= end; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted));
        if (mask)
            return at + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    while (at < end && data[at] != c)
        ++at;
    return at;
}

// Position of the first `c0` in data[from, last] that `lower1` (case ignored)
// follows, or last + 1; data[last + 1] must exist. Pages made of the first
// character alone ("<<<<") then cost no more than other pages.
static inline qsizetype findPair(const char16_t *data, qsizetype from, qsizetype last, char16_t c0, char16_t lower1)
{
    qsizetype at = from;
#ifdef __SSE2__
    const bool letter = lower1 >= 'a' && lower1 <= 'z';
    const char16_t other = lower1 == 's' ? char16_t(0x017F) : lower1 == 'k' ? char16_t(0x212A) : lower1;
    const __m128i first = _mm_set1_epi16(short(c0));
    const __m128i lower = _mm_set1_epi16(short(lower1));
    const __m128i upper = _mm_set1_epi16(short(letter ? lower1 - 32 : lower1));
    const __m128i special = _mm_set1_epi16(short(other));
    // Each step reads data[at, at + 8], all at or before last + 1.
    for (; at + 8 <= last + 1; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + 1));
        const __m128i nextMatches = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(next, lower), _mm_cmpeq_epi16(next, upper)),
                                                 _mm_cmpeq_epi16(next, special));
        const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(units, first), nextMatches));
        if (mask)
            return at + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; at <= last; ++at) {
        if (data[at] == c0 && sameIgnoringCase(QChar(data[at + 1]), lower1))
            return at;
    }
    return last + 1;
}

qsizetype indexOfIgnoringCase(QStringView text, QStringView lowerNeedle, qsizetype from)
{
    const qsizetype needleSize = lowerNeedle.size();
    if (needleSize == 0)
        return from <= text.size() ? from : -1;
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    const QChar *needle = lowerNeedle.data();
    const char16_t first = needle[0].unicode();
    const bool firstIsLetter = first >= 'a' && first <= 'z';
    const qsizetype last = text.size() - needleSize;
    for (qsizetype at = from; at <= last; ++at) {
        if (!firstIsLetter) {
            at = needleSize >= 2 ? findPair(data, at, last, first, needle[1].unicode())
                                 : findUnit(data, at, last + 1, first);
            if (at > last)
                return -1;
        } else if (!sameIgnoringCase(QChar(data[at]), first)) {
            continue;
        }
        qsizetype k = 1;
        while (k < needleSize && sameIgnoringCase(QChar(data[at + k]), needle[k].unicode()))
            ++k;
        if (k == needleSize)
            return at;
    }
    return -1;
}

bool replaceBlocks(QString &text, QStringView open, bool tagRest, QStringView close, QStringView replacement)
{
    Q_ASSERT(replacement.size() <= open.size() + close.size());
    QChar *data = nullptr; // the text's own buffer, once something matched
    qsizetype read = 0;    // text before this position is dealt with
    qsizetype write = 0;   // the result so far is data[0, write)
    while (true) {
        const QStringView view(text);
        const qsizetype start = indexOfIgnoringCase(view, open, read);
        if (start < 0)
            break;
        qsizetype contentFrom = start + open.size();
        if (tagRest) {
            const qsizetype tagEnd = view.indexOf(QLatin1Char('>'), contentFrom);
            if (tagEnd < 0)
                break;
            contentFrom = tagEnd + 1;
        }
        const qsizetype closeAt = indexOfIgnoringCase(view, close, contentFrom);
        if (closeAt < 0)
            break;
        if (!data) {
            data = text.data(); // detaches a shared text; positions stay
            write = read;
        }
        // A match is longer than its replacement, so `write` stays behind `read`.
        std::copy(data + read, data + start, data + write);
        write += start - read;
        std::copy(replacement.begin(), replacement.end(), data + write);
        write += replacement.size();
        read = closeAt + close.size();
    }
    if (!data)
        return false;
    const qsizetype size = text.size();
    std::copy(data + read, data + size, data + write);
    text.truncate(write + (size - read));
    return true;
}

// True when data[at, end) begins with `lowerNeedle`, case ignored.
static bool startsWithIgnoringCase(const char16_t *data, qsizetype at, qsizetype end, QStringView lowerNeedle)
{
    if (end - at < lowerNeedle.size())
        return false;
    for (qsizetype k = 0; k < lowerNeedle.size(); ++k) {
        if (!sameIgnoringCase(QChar(data[at + k]), lowerNeedle[k].unicode()))
            return false;
    }
    return true;
}

bool replaceEntities(QString &text)
{
    static constexpr QStringView nbsp = u"&nbsp;";
    static constexpr QStringView amp = u"&amp;";
    // The entities of the last steps, each without its "&".
    static constexpr QStringView blanks[] = {u"quot;", u"gt;", u"lt;", u"copy;", u"raquo;",
                                             u"#149;", u"#176;", u"#183;", u"#187;"};
    const qsizetype size = text.size();
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype read = findUnit(in, 0, size, '&');
    if (read == size)
        return false;
    char16_t *data = nullptr; // the text's own buffer, once something changed
    qsizetype write = read;
    // Length of a last-step entity (without "&") at `at`, or 0.
    const auto blankEntityAt = [&](qsizetype at) -> qsizetype {
        for (const QStringView entity : blanks) {
            if (startsWithIgnoringCase(in, at, size, entity))
                return entity.size();
        }
        return 0;
    };
    while (read < size) {
        // in[read] is "&".
        qsizetype matched = 0;
        char16_t replacement = ' ';
        if (startsWithIgnoringCase(in, read, size, nbsp)) {
            matched = nbsp.size();
        } else if (startsWithIgnoringCase(in, read, size, amp)) {
            const qsizetype after = blankEntityAt(read + amp.size());
            matched = amp.size() + after;
            replacement = after ? u' ' : u'&';
        } else if (const qsizetype entity = blankEntityAt(read + 1)) {
            matched = 1 + entity;
        }
        if (matched == 0) {
            if (data)
                data[write] = '&';
            ++write;
            ++read;
        } else {
            if (!data) {
                data = reinterpret_cast<char16_t *>(text.data()); // detaches a shared text
                in = data;
            }
            data[write++] = replacement;
            read += matched;
        }
        const qsizetype next = findUnit(in, read, size, '&');
        if (data)
            std::copy(in + read, in + next, data + write);
        write += next - read;
        read = next;
    }
    if (!data)
        return false;
    text.truncate(write);
    return true;
}

} // namespace MarkupScan
