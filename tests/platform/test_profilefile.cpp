/*
 * Checks GetPrivateProfileString and WritePrivateProfileString against INI files in a fresh
 * temporary directory: putBytes lays down exact starting bytes and fileBytes reads the result
 * back. Each data slot builds rows, and the slot of the same name without "_data" fetches the
 * columns and runs one check per row. Reads are compared with kDefault so that a missing key can
 * be told from an empty value. Writes are checked on the whole file, byte for byte, and then read
 * back. Refused writes and bad paths must leave existing files unchanged and create none.
 */
#include "TestRegistry.h"
#include "FileBytes.h"

#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {


// A default that no row's file holds, so a row expecting it proves the lookup found nothing;
// "Empty=" reads back as an empty string, not as this.
const QString kDefault = QStringLiteral("DEF");

} // namespace

class TestProfileFile : public QObject {
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Shared by several rows: a value that is a lone quote, an empty value, and a second
        // section whose key Only must not be found when looking in Parser.
        const QByteArray basic("[Parser]\r\nSearchFind='\r\nTimeout=60\r\nEmpty=\r\n[Other]\r\nOnly=1\r\n");
        QTest::newRow("plain") << basic << "Parser" << "Timeout" << "60";
        QTest::newRow("names without case") << basic << "pARSER" << "TIMEOUT" << "60";
        QTest::newRow("lone quote stays") << basic << "Parser" << "SearchFind" << "'";
        QTest::newRow("empty value is not the default") << basic << "Parser" << "Empty" << "";
        QTest::newRow("missing key") << basic << "Parser" << "Nope" << kDefault;
        QTest::newRow("missing section") << basic << "Nope" << "Timeout" << kDefault;
        QTest::newRow("key of another section") << basic << "Parser" << "Only" << kDefault;
        // Blanks and tabs around the brackets, the section name, the key and the value are
        // trimmed, while the blank inside "some value" stays.
        QTest::newRow("blanks trimmed")
            << QByteArray("  [ Parser ]  \r\n\t Key \t=  some value \t\r\n") << "Parser" << "Key" << "some value";
        // Quotes come off after trimming, and the blanks inside them are kept: "  v " keeps two
        // leading blanks and one trailing.
        QTest::newRow("double quotes removed") << QByteArray("[s]\r\nk=\"  v \"\r\n") << "s" << "k" << "  v ";
        QTest::newRow("single quotes removed") << QByteArray("[s]\r\nk='x'\r\n") << "s" << "k" << "x";
        // Only the outer pair is stripped, so ""x"" reads as "x" with its quotes.
        QTest::newRow("only one pair removed") << QByteArray("[s]\r\nk=\"\"x\"\"\r\n") << "s" << "k" << "\"x\"";
        QTest::newRow("unmatched quotes stay") << QByteArray("[s]\r\nk=\"x'\r\n") << "s" << "k" << "\"x'";
        QTest::newRow("equals and semicolon in value") << QByteArray("[s]\r\nk=a=b;c\r\n") << "s" << "k" << "a=b;c";
        QTest::newRow("comment line is no key") << QByteArray("[s]\r\n;k=1\r\n") << "s" << "k" << kDefault;
        // Keys are matched without case, so K=2 is a second copy of k, and the first one in the
        // section wins.
        QTest::newRow("first of two keys") << QByteArray("[s]\r\nk=1\r\nK=2\r\n") << "s" << "k" << "1";
        // A key above the first section header belongs to no section and is not found under [s].
        QTest::newRow("key before any section") << QByteArray("k=0\r\n[s]\r\nk=1\r\n") << "s" << "k" << "1";
        QTest::newRow("lf line ends") << QByteArray("[s]\nk=1\nj=2\n") << "s" << "j" << "2";
        // Lines ended by CR alone, and a last line with no line end at all.
        QTest::newRow("cr line ends") << QByteArray("[s]\rk=1\rj=2") << "s" << "j" << "2";
        // A file that is not valid UTF-8 is read as windows-1252, while a file with a byte order
        // mark is read as UTF-8 and the mark does not become part of the first section name.
        QTest::newRow("windows-1252 file") << QByteArray("[s]\r\nk=caf\xE9\r\n") << "s" << "k" << "café";
        QTest::newRow("utf-8 file with bom")
            << QByteArray("\xEF\xBB\xBF[s]\r\nk=caf\xC3\xA9\r\n") << "s" << "k" << "café";
        // A 5000-character value comes back whole, not cut to a fixed buffer.
        QTest::newRow("long value whole") << (QByteArray("[s]\r\nk=") + QByteArray(5000, 'v') + "\r\n") << "s" << "k"
                                          << QString(5000, QLatin1Char('v'));
    }
    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        // The raw row bytes go straight to disk, so line ends and encodings reach the reader
        // unchanged.
        putBytes(path, file);
        QCOMPARE(GetPrivateProfileString(section, key, kDefault, path), value);
    }

    void readMissingFileCreatesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        // Reading a file that does not exist gives the default and must not create the file.
        QCOMPARE(GetPrivateProfileString("Parser", "Timeout", kDefault, path), kDefault);
        QVERIFY(!QFile::exists(path));
    }

    // The whole file after one write, byte for byte.
    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // A new file gets a section header and the key, each line ended by CRLF.
        QTest::newRow("new file") << QByteArray() << "Parser" << "Timeout" << "60"
                                  << QByteArray("[Parser]\r\nTimeout=60\r\n");
        // Section and key are matched without case; the stored spelling "Bee" is kept, only its
        // value changes, and the lines around it keep their places.
        QTest::newRow("replace keeps others in place")
            << QByteArray("[P]\r\na=1\r\nBee=2\r\nc=3\r\n") << "p" << "bee" << "9"
            << QByteArray("[P]\r\na=1\r\nBee=9\r\nc=3\r\n");
        // A new key goes after the last key of its section, before the blank line that separates
        // it from the next section.
        QTest::newRow("new key at end of its section")
            << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n") << "A" << "z" << "3"
            << QByteArray("[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
        QTest::newRow("new key in last section before trailing blank lines")
            << QByteArray("[A]\r\nx=1\r\n\r\n") << "a" << "y" << "2" << QByteArray("[A]\r\nx=1\r\ny=2\r\n\r\n");
        QTest::newRow("new key in empty section") << QByteArray("[A]\r\n[B]\r\n") << "A" << "x" << "1"
                                                  << QByteArray("[A]\r\nx=1\r\n[B]\r\n");
        // A last line without a line end gets one before the new section is appended.
        QTest::newRow("new section at end") << QByteArray("[A]\r\nx=1") << "B" << "y" << "2"
                                            << QByteArray("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
        QTest::newRow("comments and odd lines kept")
            << QByteArray("; note\r\n[A]\r\n; about x\r\nx=1\r\nno equals here\r\n") << "A" << "x" << "2"
            << QByteArray("; note\r\n[A]\r\n; about x\r\nx=2\r\nno equals here\r\n");
        // A commented-out key does not count as the key, so the write appends a real one below it.
        QTest::newRow("commented key is not replaced")
            << QByteArray("[A]\r\n;x=old\r\n") << "A" << "x" << "new" << QByteArray("[A]\r\n;x=old\r\nx=new\r\n");
        // The whole file is written back with CRLF, including the lines that were already there.
        QTest::newRow("lf file comes back with crlf") << QByteArray("[A]\nx=1\n") << "A" << "y" << "2"
                                                      << QByteArray("[A]\r\nx=1\r\ny=2\r\n");
        // A file read as windows-1252 is written back as UTF-8.
        QTest::newRow("windows-1252 file comes back as utf-8")
            << QByteArray("[A]\r\nx=caf\xE9\r\n") << "A" << "y" << "2"
            << QByteArray("[A]\r\nx=caf\xC3\xA9\r\ny=2\r\n");
        // Quoting on write undoes the reader's rules: blanks at the ends are protected by quotes
        // that the reader strips off again after trimming.
        QTest::newRow("blanks at the ends quoted") << QByteArray() << "A" << "k" << " a "
                                                   << QByteArray("[A]\r\nk=\" a \"\r\n");
        // A value already enclosed in quotes gets one more pair, because the reader removes only
        // the outer pair.
        QTest::newRow("enclosed in quotes quoted") << QByteArray() << "A" << "k" << "\"q\""
                                                   << QByteArray("[A]\r\nk=\"\"q\"\"\r\n");
        // A quote that does not enclose the whole value is written bare, since the reader leaves
        // such quotes alone.
        QTest::newRow("inner quote bare") << QByteArray() << "A" << "k" << "\\'"
                                          << QByteArray("[A]\r\nk=\\'\r\n");
    }
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        // An empty "before" means no file exists, so the "new file" row tests that the write
        // creates it.
        if (!before.isEmpty())
            putBytes(path, before);
        QVERIFY(WritePrivateProfileString(section, key, value, path));
        QCOMPARE(fileBytes(path), after);
        // Reading back checks that the bytes written parse to the same value, quoting included.
        QCOMPARE(GetPrivateProfileString(section, key, kDefault, path), value);
    }

    // Every value without a line break reads back exactly as written.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("plain");
        QTest::newRow("leading blank") << QStringLiteral(" lead");
        QTest::newRow("trailing tab") << QStringLiteral("trail\t");
        QTest::newRow("only blanks") << QStringLiteral("   ");
        QTest::newRow("double quoted") << QStringLiteral("\"quoted\"");
        QTest::newRow("single quoted") << QStringLiteral("'single'");
        QTest::newRow("quoted with blanks") << QStringLiteral(" \"x\" ");
        QTest::newRow("two quotes") << QStringLiteral("\"\"");
        QTest::newRow("one quote") << QStringLiteral("\"");
        QTest::newRow("quote inside") << QStringLiteral("a\"b");
        QTest::newRow("brackets and equals") << QStringLiteral("[x]=y;z");
        QTest::newRow("line break marker") << QStringLiteral("Hello,QVNEWLINEQVNEWLINEBye");
        QTest::newRow("non-ascii") << QStringLiteral("é€ж");
        QTest::newRow("5000 characters") << QString(5000, QLatin1Char('x'));
    }
    void roundTrip()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        // k is placed between two neighbours and written twice, so the second write replaces a key
        // in place and both neighbours must survive.
        QVERIFY(WritePrivateProfileString("S", "before", "1", path));
        QVERIFY(WritePrivateProfileString("S", "k", "old", path));
        QVERIFY(WritePrivateProfileString("S", "after", "2", path));
        QVERIFY(WritePrivateProfileString("S", "k", value, path));
        QCOMPARE(GetPrivateProfileString("S", "k", kDefault, path), value);
        QCOMPARE(GetPrivateProfileString("S", "before", kDefault, path), QStringLiteral("1"));
        QCOMPARE(GetPrivateProfileString("S", "after", kDefault, path), QStringLiteral("2"));
    }

    // What would break the file's lines is refused and changes nothing.
    void refused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each of CRLF, LF and CR alone in a value would split it over lines, so each is refused.
        QTest::newRow("crlf in value") << "S" << "k" << "a\r\nb";
        QTest::newRow("lf in value") << "S" << "k" << "a\nb";
        QTest::newRow("cr in value") << "S" << "k" << "a\r";
        // A key of blanks only trims to nothing and is refused.
        QTest::newRow("empty key") << "S" << " " << "v";
        // A key that would read back as a different key, as a comment or as a section header is
        // refused.
        QTest::newRow("equals in key") << "S" << "a=b" << "v";
        QTest::newRow("comment key") << "S" << ";k" << "v";
        QTest::newRow("section-like key") << "S" << "[k]" << "v";
        // A section name that would end its header early, or break its line, is refused.
        QTest::newRow("bracket in section") << "S]x" << "k" << "v";
        QTest::newRow("line break in section") << "S\nT" << "k" << "v";
    }
    void refused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.ini");
        const QByteArray before("[S]\r\nk=old\r\n");
        putBytes(path, before);
        // A refused write returns false, and the existing file keeps its bytes exactly.
        QVERIFY(!WritePrivateProfileString(section, key, value, path));
        QCOMPARE(fileBytes(path), before);
        // The same refusal on a path that does not exist yet must not create the file either.
        QVERIFY(!WritePrivateProfileString(section, key, value, dir.filePath("new.ini")));
        QVERIFY(!QFile::exists(dir.filePath("new.ini")));
    }

    void writeToBadPathFails()
    {
        QTemporaryDir dir;
        putBytes(dir.filePath("plainfile"), "x");
        // A path under a regular file, a path in a missing directory, and an empty path all fail
        // to write.
        QVERIFY(!WritePrivateProfileString("S", "k", "v", dir.filePath("plainfile/config.ini")));
        QVERIFY(!WritePrivateProfileString("S", "k", "v", dir.filePath("missing/config.ini")));
        QVERIFY(!WritePrivateProfileString("S", "k", "v", QString()));
        // The failed writes left the regular file holding its one byte.
        QCOMPARE(fileBytes(dir.filePath("plainfile")), QByteArray("x"));
    }
};

QV_TEST_CLASS(TestProfileFile)
#include "test_profilefile.moc"
