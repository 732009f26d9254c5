#include "EventPump.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {
// Below this interval a second DoEvents() finds nothing worth the work.
constexpr qint64 kMinimumPumpIntervalNs = 1'000'000;
}

void EventPump::DoEvents()
{
    static QElapsedTimer last;
    if (last.isValid() && last.nsecsElapsed() < kMinimumPumpIntervalNs)
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    last.start();
}

void EventPump::WaitEvents(int milliseconds)
{
    // The timer wakes the blocking call when nothing else arrives in time.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(qMax(0, milliseconds));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

BusyPointer::BusyPointer()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyPointer::~BusyPointer()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::restoreOverrideCursor();
}
