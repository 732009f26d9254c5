// Pictures of the main window (its tool windows open inside it), the About
// box, and the bulk mailer on each of its pages at the mailer's design size,
// saved as PNG files into the folder given as the argument: main.png,
// about.png, sendmail.png and sendmail-settings.png. Runs on any platform
// plugin (offscreen too).
// Usage: bench_screens_main FOLDER
#include "Headless.h"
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

namespace {
bool save(QWidget &window, const QString &folder, const char *name)
{
    QTest::qWait(300); // let the window paint
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const bool ok = window.grab().save(path, "PNG");
    std::printf("%s %s (%d x %d)\n", ok ? "saved" : "FAILED", qPrintable(path), window.width(), window.height());
    return ok;
}
} // namespace

int main(int argc, char **argv)
{
    Headless::prepare();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setWindowIcon(Pictures::windowIcon());
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    QTemporaryDir programFolder;
    Environment::setProgramFolderForTests(programFolder.path());

    bool ok = true;
    {
        MDIForm1 window;
        window.resize(1024, 768);
        window.show();
        window.showSendMail();
        window.showSpider();
        window.showQuovane();
        QTest::qWait(1200);
        ok = save(window, folder, "main.png") && ok;

        about box(&window);
        box.show();
        ok = save(box, folder, "about.png") && ok;
        box.accept();
    }

    // The mailer alone, at the client size it was designed for.
    SendMail mailer;
    mailer.show();
    mailer.AppendRecipient(QStringLiteral("first@example.com"));
    mailer.AppendRecipient(QStringLiteral("second@example.com"));
    ok = save(mailer, folder, "sendmail.png") && ok;
    mailer.Option2->click();
    ok = save(mailer, folder, "sendmail-settings.png") && ok;
    return ok ? 0 : 1;
}
