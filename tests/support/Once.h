// A step of a test that must come while the program is busy in a handler that
// lets events run: `action` runs once, at the first event-processing point at
// which `when` holds.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

inline void once(QObject *context, std::function<bool()> when, std::function<void()> action)
{
    auto *timer = new QTimer(context);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, context, [timer, when, action] {
        if (!when())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start();
}
