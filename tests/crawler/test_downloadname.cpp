#include "TestRegistry.h"

#include "crawler/DownloadName.h"

#include <QUrl>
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
        QTest::newRow("encoded climb") << "http://h/d/..%2F..%2F.bashrc" << "_bashrc";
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
        QTest::newRow("three dots") << "http://h/d/..." << "_..";
        QTest::newRow("leading dot") << "http://h/d/.htaccess" << "_htaccess";
        QTest::newRow("dot after a hidden character") << "http://h/d/%E2%80%8B.profile" << "_profile";
        QTest::newRow("dot inside stays") << "http://h/d/a.b.c" << "a.b.c";
        QTest::newRow("bidi override dropped") << "http://h/d/bidi%E2%80%AEtxt.exe" << "biditxt.exe";
        QTest::newRow("bidi isolates dropped") << "http://h/d/a%E2%81%A6b%E2%81%A9.pdf" << "ab.pdf";
        QTest::newRow("zero-width characters dropped") << "http://h/d/a%E2%80%8Bb%E2%80%8Dc%E2%81%A0.txt" << "abc.txt";
        QTest::newRow("byte-order mark dropped") << "http://h/d/%EF%BB%BFname.txt" << "name.txt";
        QTest::newRow("soft hyphen dropped") << "http://h/d/in%C2%ADvoice.pdf" << "invoice.pdf";
        QTest::newRow("language tag dropped") << "http://h/d/a%F3%A0%80%81b.txt" << "ab.txt";
        QTest::newRow("emoji stays") << "http://h/d/%F0%9F%98%80.png" << QStringLiteral("\U0001F600.png");
        QTest::newRow("dot and a zero-width character") << "http://h/d/.%E2%80%8B" << "download";
        QTest::newRow("blanks only") << "http://h/d/%20%20%20" << "download";
        QTest::newRow("other blanks only") << "http://h/d/%C2%A0%E2%80%83%E3%80%80" << "download";
        QTest::newRow("blanks and controls") << "http://h/d/%20%09%20" << "download";
        QTest::newRow("blank inside stays") << "http://h/d/%20a%20" << " a ";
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

    // A name longer than a file system takes keeps its start and its
    // extension, cut between whole characters.
    void longNamesAreShortened_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("name");
        const QString e = QStringLiteral("\u00E9");        // 2 bytes
        const QString smile = QStringLiteral("\U0001F600"); // 4 bytes, two UTF-16 units
        QTest::newRow("255 bytes stay") << QString(251, u'a') + ".pdf" << QString(251, u'a') + ".pdf";
        QTest::newRow("extension kept") << QString(300, u'a') + ".pdf" << QString(251, u'a') + ".pdf";
        QTest::newRow("two-byte letters") << e.repeated(200) + ".txt" << e.repeated(125) + ".txt";
        QTest::newRow("four-byte characters") << smile.repeated(70) << smile.repeated(63);
        QTest::newRow("no extension") << QString(300, u'b') << QString(255, u'b');
        QTest::newRow("what follows the dot is too long for an extension")
            << QString(100, u'a') + "." + QString(200, u'b') << QString(100, u'a') + "." + QString(154, u'b');
        QTest::newRow("leading dot, then long") << "." + QString(300, u'c') + ".gz" << "_" + QString(251, u'c') + ".gz";
    }
    void longNamesAreShortened()
    {
        QFETCH(QString, segment);
        QFETCH(QString, name);
        const QString address = QStringLiteral("http://h/d/") + QString::fromLatin1(QUrl::toPercentEncoding(segment));
        const QString made = DownloadFileName(address);
        QCOMPARE(made, name);
        QVERIFY(made.toUtf8().size() <= kMaxNameBytes);
    }
};

QV_TEST_CLASS(TestDownloadName)
#include "test_downloadname.moc"
