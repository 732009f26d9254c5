// Opening addresses in the browser: which addresses open, and the one
// argument the opener gets.
#include "TestRegistry.h"

#include "platform/Shell.h"

#include <QtTest>

class TestShell : public QObject {
    Q_OBJECT

private slots:
    // The launcher set in a test captures a list local to that test by reference; passing an empty
    // launcher here keeps it from being called once the test has returned.
    void cleanup() { Shell::setLauncher({}); }

    // Every absolute http or https address a request takes opens, in the
    // encoded form the request sends (its fragment kept); nothing else opens.
    void openUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("argument"); // empty: refused
        QTest::newRow("plain") << "http://a.example/x?y=1&z=2" << "http://a.example/x?y=1&z=2";
        // The blank in the path goes out percent-encoded as %20.
        QTest::newRow("blank") << "http://a.example/Annual Report.pdf" << "http://a.example/Annual%20Report.pdf";
        QTest::newRow("bar and braces") << "https://a.example/a|b {c}" << "https://a.example/a%7Cb%20%7Bc%7D";
        // Blanks and tabs around the address are cut before it is judged.
        QTest::newRow("blanks around") << "  http://a.example/x\t" << "http://a.example/x";
        // Scheme and host are lowercased; the path keeps its case.
        QTest::newRow("capitals") << "HTTPS://A.Example/X" << "https://a.example/X";
        QTest::newRow("fragment kept") << "http://a.example/x#part two" << "http://a.example/x#part%20two";
        QTest::newRow("not ASCII") << QStringLiteral("http://a.example/caf\u00E9") << "http://a.example/caf%C3%A9";
        // A host name that is not ASCII goes out in its Punycode form.
        QTest::newRow("international name") << QStringLiteral("http://b\u00FCcher.example/")
                                            << "http://xn--bcher-kva.example/";
        // The backslash goes out percent-encoded, and the address still opens.
        QTest::newRow("backslash before @") << "http://a.example\\@b.example/" << "http://a.example%5C@b.example/";
        // Shell characters pass unchanged; the address reaches the launcher as the only item of
        // its argument list.
        QTest::newRow("shell characters") << "http://a.example/p?q=1;rm$(id)&x='y'"
                                          << "http://a.example/p?q=1;rm$(id)&x='y'";
        QTest::newRow("blank in host") << "http://a example/" << "";
        QTest::newRow("no host") << "http:///x" << "";
        QTest::newRow("no slashes") << "http:a.example" << "";
        QTest::newRow("port too large") << "http://a.example:65536/" << "";
        QTest::newRow("no scheme") << "a.example/x" << "";
        QTest::newRow("option") << "--help" << "";
        // An option in front of an address is refused, not split off.
        QTest::newRow("option before address") << "--help http://a.example/" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("empty") << "" << "";
    }
    void openUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, argument);
        QList<QStringList> started;
        // The recorder stands in for starting a program: it keeps each argument list and reports
        // success.
        Shell::setLauncher([&started](const QString &, const QStringList &arguments) {
            started.append(arguments);
            return true;
        });
        // isWebAddress and OpenUrl must agree: an address opens exactly when it is judged a web
        // address.
        QCOMPARE(Shell::isWebAddress(address), !argument.isEmpty());
        QCOMPARE(Shell::OpenUrl(address), !argument.isEmpty());
        // An accepted address gives exactly one launch with exactly one argument; a refused one
        // gives no launch.
        QCOMPARE(started, argument.isEmpty() ? QList<QStringList>() : QList<QStringList>{{argument}});
    }
};

QV_TEST_CLASS(TestShell)
#include "test_shell.moc"
