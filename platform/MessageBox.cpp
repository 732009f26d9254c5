/*
 * Shows a message box, or hands it to an installed answerer instead. Each Show builds a Request,
 * its title falling back to the application title. When an answerer is set, the request is
 * recorded in a list that setAnswerer and clearShownForTests empty, and the answerer's result is
 * returned without any window. Otherwise a modal QMessageBox is built from the request, and the
 * button pressed is mapped back to a Result.
 */
#include "MessageBox.h"

#include "Environment.h"

#include <QList>
#include <QMessageBox>
#include <QPushButton>

namespace {
// Function-local statics start empty on first use, whatever order other statics are set up in.
MsgBox::Answerer &answerer()
{
    static MsgBox::Answerer current;
    return current;
}
QList<MsgBox::Request> &shown()
{
    static QList<MsgBox::Request> all;
    return all;
}
} // namespace

void MsgBox::setAnswerer(Answerer a)
{
    answerer() = std::move(a);
    // Clearing here makes shownForTests list only the boxes seen by the current answerer.
    shown().clear();
}

const QList<MsgBox::Request> &MsgBox::shownForTests()
{
    return shown();
}

void MsgBox::clearShownForTests()
{
    shown().clear();
}

MsgBox::Result MsgBox::Show(const QString &text, Buttons buttons, Icon icon, const QString &title, QWidget *owner)
{
    // For example, YesNoCancel gets Yes as its default button, while OkOnly and OkCancel get Ok.
    return Show(text, buttons, icon, title, owner, (buttons == YesNo || buttons == YesNoCancel) ? Yes : Ok);
}

MsgBox::Result MsgBox::Show(const QString &text, Buttons buttons, Icon icon, const QString &title, QWidget *owner,
                            Result defaultButton)
{
    Request request;
    request.text = text;
    request.buttons = buttons;
    request.icon = icon;
    request.title = title.isEmpty() ? Environment::applicationTitle() : title;
    request.defaultButton = defaultButton;

    // An empty std::function tests false, so installing an empty answerer brings back real boxes.
    if (answerer()) {
        shown().append(request);
        return answerer()(request);
    }

    QMessageBox box(owner);
    box.setWindowTitle(request.title);
    // Line breaks in our texts are CR LF; the box wants LF alone.
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (icon) {
    case Information: box.setIcon(QMessageBox::Information); break;
    case Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Critical: box.setIcon(QMessageBox::Critical); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    case NoIcon: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (buttons) {
    case OkOnly: box.setStandardButtons(QMessageBox::Ok); break;
    case OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case YesNoCancel: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    }
    switch (request.defaultButton) {
    case Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case No: box.setDefaultButton(QMessageBox::No); break;
    case Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
    case Ok: box.setDefaultButton(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return Yes;
    case QMessageBox::No: return No;
    case QMessageBox::Cancel: return Cancel;
    // Any other code counts as Ok, except that an OkCancel box closed without a button clicked
    // counts as Cancel.
    default: return buttons == OkCancel ? (box.clickedButton() ? Ok : Cancel) : Ok;
    }
}
