// The updater: a small window that downloads and installs a new qv3.
#include "updater/UpdateWindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quovane 3 Update"));
    form1 window;
    window.show();
    return app.exec();
}
