// The common skeleton of the tool windows' loops ("Get Data", "Send", the
// crawl): one button that starts, pauses and resumes a loop running inside
// its own click handler, which lets events run between its steps.
//
// Each window keeps its state under its own readable names:
//   bool isRunning;   the loop is to go on (cleared to pause or stop)
//   bool loopActive;  the loop's handler is running, also while a stop is pending
//   int currentRow;   the row in hand (kept in step by RowInHand)
// The kit works on references to them:
//
//   void W::Toggle()
//   {
//       ToggleLoop(this, isRunning, loopActive, kStopMessage, [this] { MainLoop(); }, AfterToggle::RunEvents);
//   }
//   void W::MainLoop()
//   {
//       RunGuard run(this, isRunning, loopActive, Command1); // busy, "Pause", running
//       RowInHand inHand(grid, currentRow, keyColumn);
//       while (isRunning) {
//           if (!run.pump())
//               return;           // the window is gone: touch nothing
//           const int row = grid->FirstPendingRow();
//           if (row < 1) {        // the list is done: the end box, then stop
//               if (!run.endOfList(kEndMessage) || !run.pump())
//                   return;
//               break;
//           }
//           ...
//       }
//       run.finish();             // "Resume"
//   }                             // loopActive cleared
//
// Bulk writes to a grid hold a RedrawOff for as long as they run.
#pragma once

#include "platform/Form.h"
#include "platform/PatternWorker.h"

#include <QPointer>
#include <QString>

#include <functional>

class CommandButton;
class FlexGrid;

// The end box of the loops that work through a list of URLs (the parser's
// queue, the crawler's URL grid) when no "Pending" row is left.
inline const QString kNoMorePendingUrls = QStringLiteral("No more pending URLs");

// Lets pending events run and tells whether the window is still there; a
// handler that pumps events returns at once when it is not.
class WindowPump {
public:
    explicit WindowPump(QObject *window) : m_window(window) {}
    // Runs DoEvents; false when the window has gone meanwhile.
    bool operator()() const;
    bool alive() const { return !m_window.isNull(); }

private:
    QPointer<QObject> m_window;
};

// What the loop button's press does once it is over.
enum class AfterToggle {
    Nothing,
    // Lets events run once more; not when the window was closed during the
    // run: it goes once the press (and the key or click that made it) has
    // returned, never under them.
    RunEvents,
};

// The loop button's press: a running loop is asked to stop after its item
// (isRunning cleared, `stopMessage` shown); an idle window starts `mainLoop`;
// a loop that is still finishing after a stop is left alone.
void ToggleLoop(Form *window, bool &isRunning, bool loopActive, const QString &stopMessage,
                const std::function<void()> &mainLoop, AfterToggle after = AfterToggle::Nothing);

// Held by a loop's handler for as long as it runs. On creation: the window
// is busy (Form::Busy, so closing it only asks the loop to stop), loopActive
// is set, the button shows "Pause" and isRunning is set. finish() shows
// "Resume". On destruction loopActive is cleared, unless the window has gone.
// Once isRunning is cleared (a pause, or a close of the window), a long
// pattern call of the item in hand ends at once (PatternWorker.h): the loop
// then keeps nothing of that item, which stays to be done again whole.
class RunGuard {
public:
    RunGuard(Form *window, bool &isRunning, bool &loopActive, CommandButton *button);
    ~RunGuard();
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

    // Runs DoEvents; false when the window has gone (the loop returns at once).
    bool pump() const { return m_pump(); }
    bool alive() const { return m_pump.alive(); }
    // The list has no "Pending" row left: the loop is not to go on, and the
    // end box (an information box of the window) says `message`. False when
    // the window went while the box was up.
    bool endOfList(const QString &message);
    // The loop has ended normally: the button offers to resume.
    void finish();
    // True once a pattern call of this run was ended by a pause or a close.
    bool patternCallEnded() const { return m_patternStop.ended(); }

private:
    const Form::Busy m_busy;
    const WindowPump m_pump;
    QPointer<Form> m_window;
    bool &m_isRunning;
    bool &m_loopActive;
    QPointer<CommandButton> m_button;
    PatternStop m_patternStop;
};

// Switches a grid's redrawing off for a bulk write, and back to what it was
// when the guard goes.
class RedrawOff {
public:
    explicit RedrawOff(FlexGrid *grid);
    ~RedrawOff();
    RedrawOff(const RedrawOff &) = delete;
    RedrawOff &operator=(const RedrawOff &) = delete;

private:
    QPointer<FlexGrid> m_grid;
    bool m_was;
};
