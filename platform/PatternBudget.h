// The work budget of a pattern call, and the searches that spend it.
//
// Each call of the pattern object (Test, Execute, Replace) has one budget of
// work for all of its searches over one text. Work is counted, never timed,
// so the same text and pattern give the same result on any machine and under
// any load. A call that spends its budget, or reaches one of the engine's
// limits (depth, heap, JIT stack), fails whole: no hang, no crash.
//
// The budget is there for runaway work only, work that grows faster than the
// text (a pattern that reads to the end of a long line from every place in
// it, or tries more and more ways at one place). It is sized from what
// ordinary patterns take on ordinary pages, with room to spare: counted
// repeats, lookaheads, back references, long lines and long alternations
// included. A call may therefore take seconds on a 32 MiB page; the pattern
// object runs such calls while the window keeps processing events
// (PatternWorker.h).
//
// What counts as work, and how it is counted:
// - Every starting place in the text may read PlaceChars characters beyond
//   itself and take PlaceSteps of the engine's steps without charge: ordinary
//   patterns take a few of each at a place, which is work linear in the text.
//   A search never sees more of the text than that, so a place that would
//   read further stops there (PCRE2's hard partial match) and is known to
//   need more. Such a place, and one that runs out of steps, is tried again
//   alone, with TryGrowth times the characters and as many steps each time,
//   until it completes. The call is charged what each try that fell short was
//   given (the characters it read, CharsPerStep of them a step, or the steps
//   it ran out of), and for the try that completed what the try before it was
//   charged (it took at least as much again).
// - The engine counts a step for each point it may step back to; work it does
//   within one step (a back reference, a counted repeat, a lookahead) is
//   counted by the callouts the pattern's syntax puts around it
//   (PatternSyntax.h), against the same allowance of the place.
// - Searches that see a few characters at a time cannot skip places as the
//   engine does when it sees the whole text. The one skip that matters most,
//   that of the places inside a run that a pattern's opening run already
//   tried ("[a-z0-9._-]+@" over a long word, "<title>(.*)</title>" over a
//   long line), is made here (PatternSyntax::Translation::OpeningRun), so
//   such patterns take the linear time they take in the engine.
#pragma once

#include "PatternCache.h"
#include "RegExp.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class PatternRun {
public:
    // `stop`, when given, is polled between searches: once it holds true the
    // run ends with status Stopped.
    PatternRun(const CompiledPattern &compiled, const QString &text, const std::atomic<bool> *stop = nullptr);
    ~PatternRun();
    PatternRun(const PatternRun &) = delete;
    PatternRun &operator=(const PatternRun &) = delete;

    // Which matches a run hands over: all, or (for a replace with empty text,
    // which an empty match leaves as it was) those that are not empty.
    enum class Wanted { All, NonEmpty };

    // Gets each match's start, end, PCRE2's ovector and its number of pairs.
    using OnMatch = std::function<void(qsizetype start, qsizetype end, const PCRE2_SIZE *ovector, int pairs)>;

    // Calls onMatch for each match, in order (only the first unless
    // `global`). Ok when the search ran to its end; after another status the
    // caller drops what it was given.
    RegExp::Status forEach(bool global, Wanted wanted, const OnMatch &onMatch);

    // The budget of a call over `length` characters, in steps.
    static int64_t BudgetFor(qsizetype length);

private:
    class Budget;
    struct Searches;
    std::unique_ptr<Searches> m; // the state of the run's searches (PatternBudget.cpp)
};
