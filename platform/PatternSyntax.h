// The syntax of the program's patterns (the scripting run time's JScript 5.5
// regular expressions), read and written out in PCRE2's syntax.
//
// What the reader keeps of that syntax:
// - An escaped letter without a meaning is the letter itself ("\q" is "q",
//   "\Q" is "Q"), "[]" matches nothing, "[^]" matches any character, "{" that
//   does not start a quantifier is a literal "{", "\v" is the vertical tab,
//   "\1".."\99" are back references only when that many groups were opened
//   before them and octal escapes otherwise.
// - "." matches any character but a line feed; "^" and "$" match only at the
//   very start and end, or, with Multiline, also after and before each CR and LF.
// - Constructs the syntax does not know are refused as invalid patterns:
//   lookbehind, named groups, inline flags, atomic groups, conditionals,
//   recursion, "(*VERB)", possessive or doubled quantifiers ("C++", "a**"),
//   lone surrogates.
//
// The written pattern also holds callouts that mark work the engine does not
// count as steps, for the work budget of a call (PatternBudget.h).
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace PatternSyntax {

// The callouts of a written pattern, by number.
//
// The engine counts a step for each backtracking point; three kinds of work
// may read the same characters again and again within one step. Callouts
// around each say how much it read:
// - a back reference compares the characters of its group in one step: the
//   callout before it is charged that group's length;
// - an atom repeated a least number of times ("a{1000}") reads them all in
//   one step: the callout after the repeat is charged the count, once the
//   repeat has matched, and once for each place in the text where it
//   started (not again when the engine steps back into it). A repeat is
//   never charged before it runs, nor when it fails;
// - a lookahead that succeeds is never stepped back into: its end is charged
//   the text it read since its start.
// Callout 0 opens the locating form of a pattern: it tells which starting
// place the engine is trying.
namespace Callout {
constexpr int StartingPlace = 0;
// BackReference + n: the characters of group n (1 to 99) are compared next.
constexpr int BackReference = 0;
// RepeatStart + k and RepeatEnd + k: the start and the end of the k-th
// charged repeat of the pattern (its least count is the k-th of the counts
// that Translate gives). Further repeats are charged by their steps alone.
constexpr int RepeatStart = 100;
constexpr int RepeatEnd = 140;
constexpr int RepeatSites = 40;
// Repeats of fewer than this many are not charged: a step of theirs reads
// little more than any step does.
constexpr int RepeatChargeFrom = 16;
// LookaheadStart + k and LookaheadEnd + k: the start and the end of the
// k-th lookahead of the pattern.
constexpr int LookaheadStart = 180;
constexpr int LookaheadEnd = 217;
constexpr int LookaheadSites = 37;
// The end of any further lookahead: charged the text read since the place.
constexpr int LookaheadEndUnnumbered = 255;
} // namespace Callout

// "(?C<number>)".
QString CalloutText(int number);

struct Translation {
    QString pattern;                   // in PCRE2's syntax, with the callouts above
    std::vector<uint32_t> repeatCounts; // the least count of each charged repeat
    // The pattern's opening run, when it has one: the pattern opens with a
    // fixed prefix of one-character atoms (characters, classes, "."), none
    // quantified, then one more such atom with a quantifier without an upper
    // bound ("\w+", "[a-z]*?", "aa*", "<title>.*"), and it has no
    // alternatives at its top level and no back references. When such a
    // pattern fails at a place, it fails at every later place whose run would
    // start inside the run it had there: each of those would try again a part
    // of what the first tried. Empty atom: no opening run.
    struct OpeningRun {
        QString prefix;       // the prefix's atoms, in PCRE2's syntax
        int prefixLength = 0; // how many characters the prefix matches
        QString atom;         // the repeated atom, in PCRE2's syntax
    } openingRun;
};

// PCRE2's form of `pattern`; false when the syntax refuses the pattern.
// `multiline` gives "^" and "$" their line-break meaning.
bool Translate(const QString &pattern, bool multiline, Translation &translation);

} // namespace PatternSyntax
