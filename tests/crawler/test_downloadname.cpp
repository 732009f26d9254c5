#include "TestRegistry.h"

#include "crawler/DownloadName.h"

#include <QtTest>

class TestDownloadName : public QObject {
    Q_OBJECT
private slots:
    void downloadFileName_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "http://h/d/report.pdf" << "report.pdf";
        QTest::newRow("query dropped") << "http://h/d/report.pdf?x=1/y.exe" << "report.pdf";
        QTest::newRow("fragment dropped") << "https://h/d/a.zip#part/b" << "a.zip";
        QTest::newRow("percent-decoded") << "http://h/d/my%20file%C3%A9.txt" << QStringLiteral("my fileé.txt");
        QTest::newRow("decoded once") << "http://h/d/a%2520b" << "a%20b";
        QTest::newRow("encoded climb") << "http://h/d/..%2F..%2F.bashrc" << ".bashrc";
        QTest::newRow("encoded backslash") << "http://h/d/..%5C..%5Cwin.ini" << "win.ini";
        QTest::newRow("raw backslash") << "http://h/d/a\\b.txt" << "b.txt";
        QTest::newRow("encoded slash at end") << "http://h/d/a%2F" << "download";
        QTest::newRow("controls dropped") << "http://h/d/a%00b%0D%0A%1Fc%7F.txt" << "abc.txt";
        QTest::newRow("c1 control dropped") << "http://h/d/a%C2%85b" << "ab";
        QTest::newRow("folder") << "http://h/d/" << "download";
        QTest::newRow("host only") << "http://h" << "download";
        QTest::newRow("host and slash") << "http://h/" << "download";
        QTest::newRow("host and query") << "http://h?f=a.txt" << "download";
        QTest::newRow("dot") << "http://h/d/." << "download";
        QTest::newRow("dot dot") << "http://h/d/.." << "download";
        QTest::newRow("encoded dot dot") << "http://h/d/%2e%2E" << "download";
        QTest::newRow("dot dot around a control") << "http://h/d/.%01." << "download";
        QTest::newRow("three dots stay") << "http://h/d/..." << "...";
        QTest::newRow("empty") << "" << "download";
        QTest::newRow("no scheme") << "d/file.txt" << "file.txt";
        QTest::newRow("not utf-8") << "http://h/d/caf%E9.txt" << QStringLiteral("café.txt");
        QTest::newRow("bad escape stays") << "http://h/d/100%.txt" << "100%.txt";
        QTest::newRow("escape cut off") << "http://h/d/a%2" << "a%2";
        QTest::newRow("escape not hex") << "http://h/d/a%zz%4" << "a%zz%4";
    }
    void downloadFileName()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(DownloadFileName(address), name);
    }
};

QV_TEST_CLASS(TestDownloadName)
#include "test_downloadname.moc"
