// Pictures of the main window (its tool windows open inside it), the About
// box, and the bulk mailer on each of its pages at the mailer's design size,
// saved as PNG files into the folder given as the argument: main.png,
// about.png, sendmail.png and sendmail-settings.png. Runs on any platform
// plugin (offscreen too).
// Usage: bench_screens_main FOLDER
#include "Headless.h"
#include "TestFolder.h"
#include "app/AboutBox.h"
#include "app/MDIForm1.h"
#include "mailer/SendMail.h"
#include "platform/Environment.h"
#include "platform/Pictures.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    app.setWindowIcon(Pictures::windowIcon());
    const QString folder = Headless::pictureFolder(argc, argv);
    if (folder.isEmpty())
        return 2;
    const TestProgramFolder programFolder;

    bool ok = true;
    {
        MDIForm1 window;
        window.resize(1024, 768);
        window.show();
        window.showSendMail();
        window.showSpider();
        window.showQuovane();
        QTest::qWait(1200);
        ok = Headless::savePicture(window, folder, "main.png") && ok;

        about box(&window);
        box.show();
        ok = Headless::savePicture(box, folder, "about.png") && ok;
        box.accept();
    }

    // The mailer alone, at the client size it was designed for.
    SendMail mailer;
    mailer.show();
    mailer.AppendRecipient(QStringLiteral("first@example.com"));
    mailer.AppendRecipient(QStringLiteral("second@example.com"));
    ok = Headless::savePicture(mailer, folder, "sendmail.png") && ok;
    mailer.Option2->click();
    ok = Headless::savePicture(mailer, folder, "sendmail-settings.png") && ok;
    return ok ? 0 : 1;
}
