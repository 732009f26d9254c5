// qv3: the main program. Takes no command line and reads no environment.
#include "app/MDIForm1.h"
#include "platform/Environment.h"
#include "platform/Pictures.h"

#include "BuildConfig.h"

#include <QApplication>

// The version as the updater and the publishing script read it from this file;
// kept in the program although no code reads it.
[[gnu::used, gnu::retain]] static const char kReleaseMarker[] = QV_RELEASE_MARKER_PREFIX QV_VERSION_TEXT;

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
