// The updater for tests only: the same window as the shipped `update`, but
// the update server and the public key come from its command line, since a
// test makes its own key and its server listens on a port the system chose.
// It then acts as the user: it presses "Download" with the space bar and
// answers every message box with OK, writing the box's text to stdout.
//
//   update_for_tests SERVER PUBLIC_KEY_HEX
#include "platform/MessageBox.h"
#include "updater/UpdateWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(form1::applicationTitle());
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: update_for_tests SERVER PUBLIC_KEY_HEX\n");
        return 2;
    }
    UpdateSource source;
    source.server = args.at(1);
    source.publicKeyHex = args.at(2);

    MsgBox::setAnswerer([](const MsgBox::Request &request) {
        std::printf("MESSAGE: %s\n", qPrintable(QString(request.text).replace(QStringLiteral("\r\n"), " / ")));
        std::fflush(stdout);
        return MsgBox::Ok;
    });
    // A hung download must not hang the test.
    QTimer::singleShot(60'000, &app, [] {
        std::fprintf(stderr, "gave up waiting\n");
        std::_Exit(4);
    });

    form1 window(source);
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        QWidget *focus = window.focusWidget();
        if (focus != window.cmdDownload) {
            std::fprintf(stderr, "\"Download\" does not have the focus\n");
            std::_Exit(3);
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(focus, &press);
        QApplication::sendEvent(focus, &release);
    });
    return app.exec();
}
