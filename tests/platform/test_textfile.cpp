/*
 * Checks how TextFile decodes bytes to text, splits text into lines, reads files and writes lines
 * or text to disk as a whole. Decoding is judged line by line: a line of well-formed UTF-8 is read
 * as UTF-8, while a line holding any byte sequence that is not is read as Windows-1252 on its own,
 * and a leading BOM is dropped either way. The write tests read their output back through
 * ReadTextFile and SplitLines, so writing and reading must agree: the lines written are the lines
 * read. The failure tests require that a write which cannot finish leaves the earlier file byte
 * for byte and leaves no other file in the folder.
 */
#include "FileSizeLimit.h"
#include "TestRegistry.h"
#include "FileBytes.h"

#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestTextFile : public QObject {
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("plain, text") << QStringLiteral("plain, text");
        QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC") << QStringLiteral("café €");
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9") << QStringLiteral("café");
        // A lone E9 cannot start a complete UTF-8 sequence here, so the line falls back to
        // Windows-1252, where E9 is é.
        QTest::newRow("1252 letter") << QByteArray("caf\xE9") << QStringLiteral("café");
        QTest::newRow("1252 high table")
            << QByteArray("\x80\x85\x8A\x93\x94\x96\x99\x9F")
            << QStringLiteral("€…Š“”–™Ÿ");
        // These five bytes have no Windows-1252 character; each comes out as the control code
        // point of the same value, while E9 is still read as é.
        QTest::newRow("1252 undefined bytes") << QByteArray("\x81\x8D\x8F\x90\x9D\xE9")
                                              << QStringLiteral("\u0081\u008D\u008F\u0090\u009Dé");
        QTest::newRow("1252 latin-1 range") << QByteArray("\xA0\xFF\xC0") << QStringLiteral("\u00A0ÿÀ");
        // C0 AF is an overlong form, which UTF-8 forbids, so both bytes are read as Windows-1252:
        // C0 is À and AF is ¯.
        QTest::newRow("overlong utf-8 is 1252") << QByteArray("\xC0\xAF") << QStringLiteral("À¯");
        // ED A0 80 would encode a UTF-16 surrogate, which is not allowed in UTF-8, so each byte is
        // read alone: í, no-break space and €.
        QTest::newRow("surrogate utf-8 is 1252") << QByteArray("\xED\xA0\x80") << QStringLiteral("í\u00A0€");
        // A sequence cut off by the end of the data is not valid UTF-8, so the whole line falls
        // back, and C3 becomes Ã.
        QTest::newRow("cut sequence at end is 1252") << QByteArray("abc\xC3") << QStringLiteral("abcÃ");
        // The BOM is removed even when the rest of the line turns out not to be UTF-8.
        QTest::newRow("bom then 1252") << QByteArray("\xEF\xBB\xBF" "caf\xE9") << QStringLiteral("café");
        QTest::newRow("empty") << QByteArray() << QString();
        // Only the middle line holds a lone EF, so only that line is read as Windows-1252 (EF is
        // ï); the lines before and after it stay UTF-8.
        QTest::newRow("one stray byte garbles only its own line")
            << QByteArray("caf\xC3\xA9\r\nna\xEFve\r\n\xC3\xBC\xC3\xA9") << QStringLiteral("café\r\nnaïve\r\nüé");
        // A lone CR and a lone LF each end a line for the fallback, and LF followed by CR counts
        // as two ends; the line ends themselves are kept in the text.
        QTest::newRow("lines end at lone CR and lone LF")
            << QByteArray("\xC3\xA9\r\xE9\n\xC3\xA9\n\r\xE9") << QStringLiteral("é\ré\né\n\ré");
        QTest::newRow("bom, then a 1252 line and a UTF-8 line")
            << QByteArray("\xEF\xBB\xBF" "caf\xE9\r\ncaf\xC3\xA9\r\n") << QStringLiteral("café\r\ncafé\r\n");
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(TextFile::DecodeText(bytes), text);
    }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("no line end") << QStringLiteral("a") << QStringList{"a"};
        QTest::newRow("crlf") << QStringLiteral("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("last line open") << QStringLiteral("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("lone cr") << QStringLiteral("a\rb\r") << QStringList{"a", "b"};
        QTest::newRow("lone lf") << QStringLiteral("a\nb\n") << QStringList{"a", "b"};
        QTest::newRow("empty line") << QStringLiteral("a\r\n\r\nb") << QStringList{"a", "", "b"};
        // A text that is only one line end gives one empty line, not two.
        QTest::newRow("only a line end") << QStringLiteral("\r\n") << QStringList{""};
        // LF followed by CR is two line ends, so an empty line sits between a and b.
        QTest::newRow("lf then cr is two ends") << QStringLiteral("a\n\rb") << QStringList{"a", "", "b"};
        // The first CR ends a line on its own, and the CR LF after it ends the empty line that
        // follows.
        QTest::newRow("cr before crlf") << QStringLiteral("a\r\r\nb") << QStringList{"a", "", "b"};
        QTest::newRow("blanks kept") << QStringLiteral(" a \r\n") << QStringList{" a "};
    }
    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(TextFile::SplitLines(text), lines);
    }

    void readMissingFile()
    {
        QTemporaryDir dir;
        QString text = QStringLiteral("old");
        // A failed read clears the output text rather than leaving "old" in it, and reading does
        // not create the file.
        QVERIFY(!TextFile::ReadTextFile(dir.filePath("missing.txt"), &text));
        QVERIFY(text.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("missing.txt")));
    }

    void writeLinesBytes_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("two lines") << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n");
        // No lines give an empty file, with no line end at all.
        QTest::newRow("no lines") << QStringList() << QByteArray();
        QTest::newRow("one empty line") << QStringList{""} << QByteArray("\r\n");
        // The written text carries no BOM, and each line, the last included, ends in CR LF.
        QTest::newRow("utf-8 without bom") << QStringList{"é€"} << QByteArray("\xC3\xA9\xE2\x82\xAC\r\n");
    }
    void writeLinesBytes()
    {
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        // The old content is longer than any new one, so a leftover tail would show if the file
        // were only overwritten in place.
        putBytes(path, "something longer that was there before\r\n");
        QVERIFY(TextFile::WriteLinesAtomic(path, lines));
        QCOMPARE(fileBytes(path), bytes);
        QString back;
        QVERIFY(TextFile::ReadTextFile(path, &back));
        // Reading back and splitting must give the very lines that were written.
        QCOMPARE(TextFile::SplitLines(back), lines);
    }

    void writeTextUnchanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        QVERIFY(TextFile::WriteTextFileAtomic(path, QStringLiteral("a\r\nb\nc")));
        // WriteTextFileAtomic writes the text exactly as given: mixed line ends stay mixed and no
        // line end is added at the end.
        QCOMPARE(fileBytes(path), QByteArray("a\r\nb\nc"));
    }

    // A write that cannot finish leaves the old file whole and no stray file beside it.
    void failedWriteKeepsOldFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("disk full") << QStringLiteral("disk full");
        QTest::newRow("parent path is a regular file") << QStringLiteral("parent is a file");
    }
    void failedWriteKeepsOldFile()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString path = dir.filePath("keep.txt");
        const QByteArray old("old line\r\n");
        putBytes(path, old);
        // 200 lines of 50 characters, each written with CR LF, come to 200 × 52 = 10400 bytes, far
        // over the 1000 that the limit below takes.
        const QStringList lines(200, QString(50, QLatin1Char('x')));
        bool written = false;
        if (how == QLatin1String("disk full")) {
            FileSizeLimit limit(1000);
            QVERIFY(limit.ok());
            written = TextFile::WriteLinesAtomic(path, lines);
        } else {
            // No temporary file can be made below a regular file, not even by root.
            written = TextFile::WriteLinesAtomic(path + QStringLiteral("/inner.txt"), lines);
        }
        QVERIFY(!written);
        QCOMPARE(fileBytes(path), old);
        // Hidden is included so a leftover temporary file would be seen even if its name began
        // with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.txt"});
    }

    void writeIntoMissingFolderFails()
    {
        QTemporaryDir dir;
        // Missing parent folders are not created, and an empty path fails as well.
        QVERIFY(!TextFile::WriteTextFileAtomic(dir.filePath("no/such/out.txt"), QStringLiteral("a")));
        QVERIFY(!TextFile::WriteTextFileAtomic(QString(), QStringLiteral("a")));
        // AllEntries also catches any folder the failed writes might have made, not only files.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
};

QV_TEST_CLASS(TestTextFile)
#include "test_textfile.moc"
