// Fast, linear forms of the block removals of StripHtml.
//
// StripHtml removes style and script blocks and comments with lazy patterns
// such as "<script[^>]*>[\s\S]*?</script>". Run by a backtracking engine over a
// page with many opening tags and no closing one, each opening tag scans to the
// end of the page, which is quadratic. These scanners give exactly the result of
// the global, case-ignoring replace with such a pattern, in one pass:
// - the leftmost match starts at the first opening text at or after the search
//   point; its opening tag ends at the first ">" after it, and the match ends
//   with the first closing text after that ">";
// - when that opening text finds no ">" or no closing text, no later opening
//   text can (its ">" and its search start lie further on), so the search ends.
// Letters are compared as the pattern engine compares them with case ignored:
// "s" also matches U+017F (long s) and "k" also U+212A (Kelvin sign).
#pragma once

#include <QString>
#include <QStringView>

namespace MarkupScan {

// True when `c` matches the ASCII character `lower` (a lower-case letter, or
// any character that is not a letter) with case ignored.
bool sameIgnoringCase(QChar c, char16_t lower);

// First position at or after `from` where `lowerNeedle` (ASCII, letters in lower
// case) stands in `text` with case ignored; -1 when nowhere.
qsizetype indexOfIgnoringCase(QStringView text, QStringView lowerNeedle, qsizetype from);

// Replaces every block in `text` by `replacement`, as the global replace with
// the pattern  open + (tagRest ? "[^>]*>" : "") + "[\s\S]*?" + close  and case
// ignored does. `open` and `close` are ASCII with letters in lower case; the
// replacement is no longer than `open` and `close` together, so the text is
// rewritten in its own buffer. False when nothing matched (text untouched).
bool replaceBlocks(QString &text, QStringView open, bool tagRest, QStringView close, QStringView replacement);

// The entity steps of StripHtml in one pass, with the text of the global,
// case-ignoring replaces run one after the other: "&nbsp;" becomes a blank,
// then "&amp;" becomes "&", then each of "&quot;", "&gt;", "&lt;", "&copy;",
// "&raquo;", "&#149;", "&#176;", "&#183;" and "&#187;" becomes a blank. Every
// entity holds one "&", at its start, so no two matches overlap, and only the
// "&" left by "&amp;" can begin a new match, of a later step ("&amp;lt;"
// gives a blank, "&amp;nbsp;" gives "&nbsp;"). False when nothing changed.
bool replaceEntities(QString &text);

} // namespace MarkupScan
