// Runs the test classes of one folder. With a file name (for example
// "test_regexp") as first argument only the class of that file runs; further
// arguments go to Qt Test. Without one, every class of the folder runs.
#include "Headless.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QFileInfo>
#include <QtTest>

int main(int argc, char **argv)
{
    Headless::prepare();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quovane"));

    QStringList args = app.arguments();
    QString only;
    if (args.size() > 1 && !args.at(1).startsWith(QLatin1Char('-'))) {
        only = args.at(1);
        args.removeAt(1);
    }
    int failures = 0;
    int ran = 0;
    for (const TestRegistry::Entry &entry : TestRegistry::entries()) {
        if (!only.isEmpty() && entry.name != only)
            continue;
        std::unique_ptr<QObject> test(entry.make());
        failures += QTest::qExec(test.get(), args);
        ++ran;
    }
    if (ran == 0) {
        qCritical("no test class named %s", qPrintable(only));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
