// qv3: the main program. Takes no command line and reads no environment.
#include "app/MDIForm1.h"
#include "platform/Environment.h"
#include "platform/Pictures.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setApplicationName(Environment::applicationTitle());
    app.setWindowIcon(Pictures::windowIcon());
    MDIForm1 window;
    window.showMaximized();
    return app.exec();
}
