// Input as a user gives it: mouse clicks at a control's place on its shown
// window, and keys typed into whatever has the focus then. Both go the way real
// input goes (the window's own routing, focus proxies, event filters), never
// straight to an inner widget that a user's key or click would not reach first.
#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

namespace UserInput {
// Shows `control`'s top-level window when it is not on show yet, makes it the
// active window and waits until it is exposed; false when that fails.
bool showWindow(QWidget *control);

// Clicks `button` at `pos` of `control` (its middle when pos is null) through
// the top-level window, which delivers it to the widget under the pointer.
void click(QWidget *control, QPoint pos = QPoint(), Qt::MouseButton button = Qt::LeftButton);

// Presses and lets go `key` in the application's focus widget; false (and no
// key) when nothing has the focus.
bool key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Types `text` into the focus widget, character by character.
bool type(const QString &text);
} // namespace UserInput
