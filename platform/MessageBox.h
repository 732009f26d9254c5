// Message boxes: a text, a set of buttons, an icon and a title.
//
// A test installs an answerer: every box is then handed to it instead of being
// shown, and its return value is the button pressed. No test ever waits on a
// modal window. Without a title the box carries the application title.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace MsgBox {

enum Buttons { OkOnly, OkCancel, YesNo, YesNoCancel };
enum Icon { NoIcon, Information, Exclamation, Critical, Question };
enum Result { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct Request {
    QString text;
    Buttons buttons = OkOnly;
    Icon icon = NoIcon;
    QString title;
    Result defaultButton = Ok;
};

using Answerer = std::function<Result(const Request &)>;

// Shows the box modally over `owner` (may be null) and gives the button pressed.
Result Show(const QString &text, Buttons buttons = OkOnly, Icon icon = NoIcon, const QString &title = QString(),
            QWidget *owner = nullptr);
// The same with the button that Enter presses given (Yes, No, Ok or Cancel);
// the one above makes it Yes for a question, else Ok.
Result Show(const QString &text, Buttons buttons, Icon icon, const QString &title, QWidget *owner,
            Result defaultButton);

// Installs an answerer for tests (an empty one shows real boxes again).
void setAnswerer(Answerer answerer);
// Every box shown since the answerer was installed, oldest first (tests only).
const QList<Request> &shownForTests();
void clearShownForTests();

} // namespace MsgBox
