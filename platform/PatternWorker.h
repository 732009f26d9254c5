// Long pattern calls of the user-interface thread run on a thread of their
// own, while the handler that made them lets the window system process events:
// no pattern call holds a window for longer than a short call takes, however
// long it runs. Short calls (short texts and patterns, as the links, titles
// and addresses of a page are), and every call of another thread, run where
// they are made. The result is the same either way.
//
// A loop that makes pattern calls for its item holds a PatternStop: when its
// condition comes true (the loop was paused, or its window closed) while such
// a call runs, the call ends at once, as a failure with status Stopped, and so
// does every later one under that stop; the loop knows not to keep what it
// has of its item. A call that starts when the condition already holds runs
// to its end: the loop finishes its item, as it said it would.
#pragma once

#include "RegExp.h"

#include <QString>

#include <atomic>
#include <functional>

namespace PatternWorker {
// Runs `call` and gives its status. `call` polls the flag it is given and
// ends (status Stopped) once the flag holds true; it must own all it uses,
// since a call that ended that way may run on after Run has returned.
// `textLength` and `patternLength` tell how long it may take.
RegExp::Status Run(qsizetype textLength, qsizetype patternLength,
                   const std::function<RegExp::Status(const std::atomic<bool> &stop)> &call);
// The calls of this thread running on a worker now, while events run.
int CallsElsewhere();
} // namespace PatternWorker

// While it lives on the user-interface thread, the long pattern calls of that
// thread end once `endNow` comes true (see above).
class PatternStop {
public:
    explicit PatternStop(std::function<bool()> endNow);
    ~PatternStop();
    PatternStop(const PatternStop &) = delete;
    PatternStop &operator=(const PatternStop &) = delete;

    // True once a call has ended because of it.
    bool ended() const { return m_ended; }

private:
    friend RegExp::Status PatternWorker::Run(qsizetype, qsizetype,
                                             const std::function<RegExp::Status(const std::atomic<bool> &)> &);
    std::function<bool()> m_endNow;
    PatternStop *m_outer;
    bool m_ended = false;
};
