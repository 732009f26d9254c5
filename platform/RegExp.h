// The pattern object: a stand-in for the scripting run time's regular
// expression object (JScript 5.5 pattern syntax), on PCRE2 (16-bit, UTF).
//
// What it reproduces:
// - The JScript 5.5 pattern syntax, read by PatternSyntax.h and handed to
//   PCRE2 in PCRE2's syntax: an escaped letter without a meaning is the letter
//   itself, "[]" matches nothing, "[^]" any character, a "{" that starts no
//   quantifier is a "{"; constructs that syntax does not know (lookbehind,
//   named groups, inline flags, possessive quantifiers such as "C++", ...)
//   are refused as invalid patterns.
// - "." matches any character except a line feed; "^" and "$" match only at the
//   very start and the very end, or, with Multiline, also after and before each
//   CR and LF. "\w", "\d", "\s" and "\b" are ASCII only. IgnoreCase ignores case
//   for every letter ("É" and "é" alike), not only for ASCII.
// - Global iteration: after an empty match the search goes on one character
//   further, so "x*" finds an empty match between every two characters.
// - The replacement text: "$1".."$99" (two digits only when that group exists),
//   "$&", "$`", "$'" and "$$"; anything else, a backslash included, is literal,
//   and a group that did not take part gives empty text.
//
// What it deliberately does differently:
// - Runaway matches. Each call has one budget of work for all of its
//   searches (PatternBudget.h), counted, never timed, and sized so that only
//   runaway work spends it: a pattern the engine finishes in ordinary time
//   gives its whole result on any page up to the transfer's 32 MiB cap, the
//   same on any machine and under any load. A call that spends its budget, or
//   reaches the engine's depth, heap or stack limits, fails whole: Test gives
//   false, Execute no matches and Replace the text unchanged (status
//   LimitReached), never a hang or a crash.
// - Long calls and the window. A long call of the user-interface thread runs
//   on a thread of its own while the window keeps processing events, and a
//   loop's pause or close ends it as a failure (status Stopped; see
//   PatternWorker.h).
// - UTF-16 code units. Matching is by characters, so a character outside the
//   BMP is one character for "." and for the step after an empty match. A lone
//   surrogate in the text is matched as if it were U+FFFD (the replacement
//   character), and found matches hold the text's own code units; in a pattern
//   a lone surrogate makes the pattern invalid.
// - Error messages. An invalid pattern is reported through status(), never
//   raised: every operation then gives its failure value.
//
// Objects are cheap; compiled patterns are kept in a per-thread cache
// (PatternCache.h) that holds no state a caller could see.
#pragma once

#include <QList>
#include <QString>

class RegExp {
public:
    // One match of Execute, as the scripting run time's match object gives it.
    struct Match {
        QString Value;          // the whole matched text
        qsizetype FirstIndex = 0; // where it starts in the text (0-based)
        qsizetype Length = 0;     // its length in UTF-16 code units
    };
    using MatchCollection = QList<Match>;

    // Outcome of the last operation (or of IsValid()).
    enum class Status {
        Ok,             // ran to the end; it may have found nothing
        InvalidPattern, // the pattern was refused; nothing was matched
        LimitReached,   // the call spent its work budget or reached an engine limit; a failure
        Stopped,        // a PatternStop ended the call before it ran to its end; a failure
    };

    RegExp() = default;
    explicit RegExp(const QString &pattern) : Pattern(pattern) {}

    QString Pattern;
    bool Global = false;     // all matches instead of the first
    bool IgnoreCase = false; // letters match without regard to case
    bool Multiline = false;  // "^" and "$" also match at line breaks

    // True when the pattern matches anywhere in `text`.
    bool Test(const QString &text) const;
    // The matches in `text`, in order (only the first unless Global).
    MatchCollection Execute(const QString &text) const;
    // `text` with its matches (only the first unless Global) replaced.
    QString Replace(const QString &text, const QString &replacement) const;

    // True when Pattern is accepted with the current settings.
    bool IsValid() const;
    Status status() const { return m_status; }

private:
    mutable Status m_status = Status::Ok;
};
