#include "PatternWorker.h"

#include "EventPump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A call runs where it is made when its text, weighed by its pattern, is at
// most this long: the budget of such a call is spent in a few tens of
// milliseconds, whatever the pattern (see bench_patterns).
constexpr qsizetype InlineWork = 16 * 1024;
// Each PatternWeight characters of a pattern weigh the text once more: a
// step of a long alternation or a large class costs more than one of a
// short pattern.
constexpr qsizetype PatternWeight = 256;
// How often the waiting handler looks at its stop condition when no event
// comes, in milliseconds.
constexpr int PollMs = 50;

thread_local PatternStop *innermostStop = nullptr;
// Calls of this thread running on a worker while events run.
thread_local int callsElsewhere = 0;

bool runsHere(qsizetype textLength, qsizetype patternLength)
{
    if (textLength * (1 + patternLength / PatternWeight) <= InlineWork)
        return true;
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() != app->thread() || !QAbstractEventDispatcher::instance();
}

// One call on its worker thread, shared by the worker and the waiting handler.
struct Job {
    std::function<RegExp::Status(const std::atomic<bool> &)> call;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    bool done = false;
    bool abandoned = false; // the handler has gone on: nobody waits any more
    RegExp::Status status = RegExp::Status::Ok;
    QAbstractEventDispatcher *wake = nullptr; // the handler's event loop
};

} // namespace

RegExp::Status PatternWorker::Run(qsizetype textLength, qsizetype patternLength,
                                  const std::function<RegExp::Status(const std::atomic<bool> &)> &call)
{
    if (runsHere(textLength, patternLength)) {
        const std::atomic<bool> never{false};
        return call(never);
    }
    // The stops that may end this call: those whose condition does not hold
    // yet (a loop paused before the call finishes its item as it said it
    // would). Once a stop has ended a call, it ends every later one at once.
    std::vector<PatternStop *> armed;
    for (PatternStop *stop = innermostStop; stop; stop = stop->m_outer) {
        if (stop->m_ended)
            return RegExp::Status::Stopped;
        if (!stop->m_endNow())
            armed.push_back(stop);
    }
    auto job = std::make_shared<Job>();
    job->call = call;
    job->wake = QAbstractEventDispatcher::instance();
    // The worker holds the job: a call that was stopped runs on to its next
    // look at the flag, alone, and nobody reads what it gives.
    try {
        std::thread([job] {
            const RegExp::Status status = job->call(job->stop);
            const std::lock_guard<std::mutex> lock(job->mutex);
            job->status = status;
            job->done = true;
            if (!job->abandoned)
                job->wake->wakeUp();
        }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the call runs here, as a short one does.
        return call(job->stop);
    }

    ++callsElsewhere;
    RegExp::Status status = RegExp::Status::Ok;
    while (true) {
        {
            const std::lock_guard<std::mutex> lock(job->mutex);
            if (job->done) {
                status = job->status;
                break;
            }
        }
        const auto due = std::find_if(armed.begin(), armed.end(), [](PatternStop *stop) { return stop->m_endNow(); });
        if (due != armed.end()) {
            (*due)->m_ended = true;
            const std::lock_guard<std::mutex> lock(job->mutex);
            job->abandoned = true;
            job->stop = true;
            status = RegExp::Status::Stopped;
            break;
        }
        EventPump::WaitEvents(PollMs);
    }
    --callsElsewhere;
    return status;
}

int PatternWorker::CallsElsewhere()
{
    return callsElsewhere;
}

PatternStop::PatternStop(std::function<bool()> endNow) : m_endNow(std::move(endNow)), m_outer(innermostStop)
{
    innermostStop = this;
}

PatternStop::~PatternStop()
{
    innermostStop = m_outer;
}
