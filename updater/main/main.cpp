// The updater: a small window that downloads, checks and installs a new qv3.
// Takes no command line; the server and the key are those it was built with.
#include "updater/UpdateWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(form1::applicationTitle());
    form1 window(UpdateSource::FromBuild());
    window.show();
    return app.exec();
}
