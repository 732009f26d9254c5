// A positive signal that the work the program left for the event loop is
// done, for a test that then checks that something did not happen.
//
// handled() posts a marker event behind every event posted so far, at the
// lowest priority (behind repaint requests too), and runs the events until it
// arrives; the events those events posted in turn are covered by further
// rounds, `rounds` deep. Timers that wait longer than that are not covered:
// wait for their own signal.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>

namespace PostedEvents {

inline bool handled(int rounds = 3, int timeoutMs = 5000)
{
    class Marker : public QObject {
    public:
        bool arrived = false;

    protected:
        bool event(QEvent *event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            arrived = true;
            return true;
        }
    };
    for (int round = 0; round < rounds; ++round) {
        Marker marker;
        QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
        if (!QTest::qWaitFor([&marker] { return marker.arrived; }, timeoutMs))
            return false;
    }
    return true;
}

} // namespace PostedEvents
