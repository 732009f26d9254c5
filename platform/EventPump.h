// The event pump and the busy pointer.
//
// Long loops run inside a button's handler and let the window system process
// pending events between their steps. DoEvents() is cheap when called often:
// it skips the work when it ran less than a millisecond ago. Waits that poll a
// flag use WaitEvents(), which sleeps in the event loop instead of spinning.
#pragma once

namespace EventPump {
// Processes the pending events of the user-interface thread.
void DoEvents();
// Processes events, waiting up to `milliseconds` for one to arrive.
void WaitEvents(int milliseconds);
} // namespace EventPump

using EventPump::DoEvents;

// The busy mouse pointer over the whole program for as long as the object lives.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
};
