// The name a download proposes: from the address alone, always one plain name.
#include "TestRegistry.h"

#include "crawler/DownloadName.h"

#include <QtTest>

class TestDownloadName : public QObject {
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "http://h/files/report.pdf" << "report.pdf";
        QTest::newRow("query and fragment") << "http://h/a/b.zip?x=1/2#part/3" << "b.zip";
        QTest::newRow("fragment before query") << "http://h/a/b.zip#x?y" << "b.zip";
        QTest::newRow("decoded once") << "http://h/My%20File%2541.pdf" << "My File%41.pdf";
        QTest::newRow("utf-8") << "https://h/r%C3%A9sum%C3%A9.doc" << QString::fromUtf8("résumé.doc");
        QTest::newRow("encoded slashes") << "http://h/d/..%2F..%2F.bashrc" << ".bashrc";
        QTest::newRow("encoded backslashes") << "http://h/d/..%5C..%5Cwin.ini" << "win.ini";
        QTest::newRow("backslash in path") << "http://h/d\\evil\\x.exe" << "x.exe";
        QTest::newRow("control characters") << "http://h/a%0D%0Ab%00c%1B.txt%7F" << "abc.txt";
        QTest::newRow("raw control characters") << QString("http://h/a\tb\x01.txt") << "ab.txt";
        QTest::newRow("trailing slash") << "http://h/dir/" << "download";
        QTest::newRow("host only") << "http://h" << "download";
        QTest::newRow("host only with query") << "http://h?x=/y.exe" << "download";
        QTest::newRow("dot") << "http://h/a/." << "download";
        QTest::newRow("dot dot") << "http://h/a/.." << "download";
        QTest::newRow("encoded dot dot") << "http://h/a/%2E%2E" << "download";
        QTest::newRow("slash decoded to nothing") << "http://h/a/x%2F" << "download";
        QTest::newRow("only controls") << "http://h/%0A%0D" << "download";
        QTest::newRow("empty") << "" << "download";
        QTest::newRow("three dots stay a name") << "http://h/..." << "...";
        QTest::newRow("no scheme") << "h/files/a.zip" << "a.zip";
    }
    void names()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(DownloadFileName(address), name);
    }
};

QV_TEST_CLASS(TestDownloadName)
#include "test_downloadname.moc"
