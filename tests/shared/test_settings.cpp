#include "FileSizeLimit.h"
#include "TestRegistry.h"
#include "FileBytes.h"

#include "shared/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {


const QString kParser = QStringLiteral("Parser");

// The parser's settings page, as "Save" writes them: key and stored value.
QList<QPair<QString, QString>> settingsPage(const QString &variant)
{
    return {
        {"SearchFind", "'"},
        {"SearchReplace", "\\'"},
        {"SearchURL", "0"},
        {"SearchTitle", "1"},
        {"SearchDescription", "1"},
        {"SearchEmail", "0"},
        {"Timeout", "60"},
        {"Header200OK", "1"},
        {"TitleProper", "1"},
        {"TitleLength", "50"},
        {"DescriptionProper", "1"},
        {"DescriptionLength", "255"},
        {"EmailNotFound", "1"},
        {"EmailWelcome", "0"},
        {"EmailServer", "mail.example.test" + variant},
        {"EmailPort", "25"},
        {"EmailClient", " client "},
        {"EmailFrom", "\"Me\" <me@example.test>"},
        {"EmailSubject", "Hello, " + variant},
        {"EmailMessage", "Dear webmaster,QVNEWLINEQVNEWLINE  your site" + variant + "QVNEWLINE"},
        {"EmailFooter", ""},
    };
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void missingFileReadsEmptyAndCreatesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        QCOMPARE(ReadIni(kParser, "Timeout", path), QString());
        QVERIFY(!QFile::exists(path));
        WriteIni(kParser, "Timeout", "60", path);
        QCOMPARE(ReadIni(kParser, "Missing", path), QString());
        QCOMPARE(ReadIni("Missing", "Timeout", path), QString());
    }

    // "Save" twice and "Reload": every value back unchanged, the keys in the
    // order of the first save, one line each.
    void saveAndReloadSettingsPage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        for (const QString &variant : {QStringLiteral("1"), QStringLiteral("2")}) {
            for (const auto &[key, value] : settingsPage(variant))
                WriteIni(kParser, key, value, path);
            for (const auto &[key, value] : settingsPage(variant))
                QCOMPARE(ReadIni(kParser, key, path), value);
        }
        const QList<QByteArray> lines = fileBytes(path).split('\n');
        QCOMPARE(lines.size(), 1 + 21 + 1); // header, keys, nothing after the last CR LF
        QCOMPARE(lines.first(), QByteArray("[Parser]\r"));
        const auto page = settingsPage("2");
        for (int i = 0; i < page.size(); ++i)
            QVERIFY2(lines.at(i + 1).startsWith(page.at(i).first.toUtf8() + '='), lines.at(i + 1).constData());
        QCOMPARE(ReadIni("parser", "emailsubject", path), QStringLiteral("Hello, 2"));
    }

    // A value reads back whole, however long (no cut at 2999 characters).
    void longValueReadsWhole_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("2999") << 2999;
        QTest::newRow("3000") << 3000;
        QTest::newRow("5000") << 5000;
    }
    void longValueReadsWhole()
    {
        QFETCH(int, length);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        QString value(length, QLatin1Char('a'));
        value.back() = QLatin1Char('z');
        WriteIni(kParser, "EmailMessage", value, path);
        QCOMPARE(ReadIni(kParser, "EmailMessage", path), value);
    }

    // A file kept by hand, or written in the Windows-1252 code page.
    void handEditedFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        putBytes(path, "; my settings\r\n[parser]\r\n  emailfrom = Andr\xE9 <a@example.test>  \r\n"
                       "; the port\r\nEmailPort=25\r\n");
        QCOMPARE(ReadIni(kParser, "EmailFrom", path), QStringLiteral("André <a@example.test>"));
        WriteIni(kParser, "EMAILPORT", "587", path);
        QCOMPARE(fileBytes(path), QByteArray("; my settings\r\n[parser]\r\n  emailfrom = Andr\xC3\xA9 <a@example.test>  \r\n"
                                             "; the port\r\nEmailPort=587\r\n"));
    }

    // A UTF-8 file with one stray byte (a line written by hand in another code
    // page): every other line still reads as UTF-8, and the next save keeps
    // its bytes as they were.
    void strayByteGarblesOnlyItsLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        putBytes(path, "[Parser]\r\nEmailFrom=Andr\xC3\xA9 <a@example.test>\r\nEmailSubject=Caf\xE9\r\n");
        QCOMPARE(ReadIni(kParser, "EmailFrom", path), QStringLiteral("André <a@example.test>"));
        QCOMPARE(ReadIni(kParser, "EmailSubject", path), QStringLiteral("Café"));
        WriteIni(kParser, "EmailPort", "25", path);
        QCOMPARE(fileBytes(path), QByteArray("[Parser]\r\nEmailFrom=Andr\xC3\xA9 <a@example.test>\r\n"
                                             "EmailSubject=Caf\xC3\xA9\r\nEmailPort=25\r\n"));
    }

    // A write that fails changes nothing: a later read gives the old value.
    void failedWriteChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("disk full") << QStringLiteral("disk full");
        QTest::newRow("parent path is a regular file") << QStringLiteral("parent is a file");
        QTest::newRow("line break in value") << QStringLiteral("line break");
    }
    void failedWriteChangesNothing()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        WriteIni(kParser, "EmailSubject", "old", path);
        const QByteArray before = fileBytes(path);
        const QString longValue(4000, QLatin1Char('n'));
        if (how == QLatin1String("disk full")) {
            FileSizeLimit limit(1000);
            QVERIFY(limit.ok());
            WriteIni(kParser, "EmailSubject", longValue, path);
        } else if (how == QLatin1String("parent is a file")) {
            // No file can be made below a regular file, not even by root.
            const QString below = path + QStringLiteral("/config.ini");
            WriteIni(kParser, "EmailSubject", longValue, below);
            QCOMPARE(ReadIni(kParser, "EmailSubject", below), QString());
        } else {
            WriteIni(kParser, "EmailSubject", "two\r\nlines", path);
        }
        QCOMPARE(fileBytes(path), before);
        QCOMPARE(ReadIni(kParser, "EmailSubject", path), QStringLiteral("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.ini"});
    }
};

QV_TEST_CLASS(TestSettings)
#include "test_settings.moc"
