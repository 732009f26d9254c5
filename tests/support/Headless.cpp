/*
 * Prepares the process to run windows without a display and gives tests small helpers around the
 * embedded browser and picture programs: loading a page and waiting for its DocumentComplete,
 * finding the output folder, and saving a grab of a window. prepare() only sets environment
 * variables and an application attribute, so it has to run before the application object is made.
 */
#include "Headless.h"

#include "platform/WebBrowser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cstdio>

void Headless::prepare()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--no-sandbox --disable-gpu --disable-background-networking --disable-component-update");
    // Qt WebEngine expects shared OpenGL contexts to be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool Headless::loadPage(WebBrowser *browser, const QString &url, int milliseconds)
{
    // The spy exists before Navigate, so a DocumentComplete emitted during the call is still
    // recorded.
    QSignalSpy complete(browser, &WebBrowser::DocumentComplete);
    if (!browser->Navigate(url))
        return false;
    return waitForDocument(complete, url, milliseconds);
}

bool Headless::waitForDocument(QSignalSpy &complete, const QString &url, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        // Every recorded emission is checked, not only the newest, and only one naming `url` ends
        // the wait; a completion of another page does not.
        for (const QList<QVariant> &args : complete) {
            if (args.at(0).toString() == url)
                return true;
        }
        // Runs the event loop for up to 100 ms, returning early on a new emission, so the deadline
        // is checked about ten times a second.
        complete.wait(100);
    }
    return false;
}

QString Headless::pictureFolder(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return QString();
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    return folder;
}

bool Headless::savePicture(QWidget &window, const QString &folder, const char *name)
{
    QTest::qWait(300); // let the window paint
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    const bool ok = window.grab().save(path, "PNG");
    std::printf("%s %s (%d x %d)\n", ok ? "saved" : "FAILED", qPrintable(path), window.width(), window.height());
    return ok;
}
