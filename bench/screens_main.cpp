// Saves pictures of the main window and the About box, for a look at how they
// appear: screens_main FOLDER. Runs on any platform plugin (offscreen too).
#include "app/AboutBox.h"
#include "app/MDIForm1.h"
#include "platform/Pictures.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setWindowIcon(Pictures::windowIcon());
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);

    MDIForm1 window;
    window.resize(1024, 768);
    window.show();
    window.showSendMail();
    window.showSpider();
    window.showQuovane();
    QTimer::singleShot(1500, [&] {
        window.grab().save(folder + QStringLiteral("/main.png"));
        SendMail *mailer = window.showSendMail();
        QApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/sendmail.png"));
        mailer->Option2->click();
        QApplication::processEvents();
        window.grab().save(folder + QStringLiteral("/sendmail-settings.png"));
        about box(&window);
        box.show();
        QTimer::singleShot(300, [&] {
            box.grab().save(folder + QStringLiteral("/about.png"));
            box.accept();
            app.quit();
        });
        box.exec();
    });
    return app.exec();
}
