/*
 * Drives widgets the way a user would. showWindow waits until the control's window is both exposed
 * and active. click sends a mouse click to that window at the control's point, or at its centre
 * when the point is null. key and type go to the widget that has focus and return false when no
 * widget has it.
 */
#include "UserInput.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

bool UserInput::showWindow(QWidget *control)
{
    QWidget *window = control->window();
    if (!window->isVisible())
        window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    return QTest::qWaitForWindowActive(window);
}

void UserInput::click(QWidget *control, QPoint pos, Qt::MouseButton button)
{
    if (pos.isNull())
        pos = control->rect().center();
    QWidget *window = control->window();
    // The click goes to the top-level window's native handle, so the point is mapped into that
    // window's coordinates.
    const QPoint at = control->mapTo(window, pos);
    QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier, at);
}

bool UserInput::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClick(focus, key, modifiers);
    return true;
}

bool UserInput::type(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClicks(focus, text);
    return true;
}
