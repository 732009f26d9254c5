/*
 * Qt Test cases for Workbook, which writes one-sheet xlsx files. Each test fills a Workbook
 * through setCell, sometimes adds autoFormat or autoFitColumn, then calls save() or show(), and
 * reads the file back with XlsxReader to check texts, cell types, styles, widths and the sheet
 * name. Size limits are checked through the static fits() and through result(), which save() and
 * show() then return. The show() tests swap the desktop opener through Shell::setLauncher and
 * record the folders show() made. cleanup() undoes both after each test function.
 */
#include "FileSizeLimit.h"
#include "TestRegistry.h"
#include "XlsxReader.h"

#include "platform/Shell.h"
#include "platform/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

// Every private slot except cleanup() is a test function, and a name ending in _data supplies the
// rows for the function of the same name.
class TestWorkbook : public QObject {
    Q_OBJECT

private:
    // Holds every file that save() writes here; it is deleted with the test object, so these tests
    // delete nothing themselves.
    QTemporaryDir m_dir;
    QStringList m_shownFolders; // folders show() made, removed after each test

    // Makes no folders, so "no such folder/book.xlsx" stays unwritable for
    // saveReplacesTheFileWhole.
    QString file(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // QtTest calls this after every test function, and after every data row. The launcher must be
    // cleared here because the lambdas capture locals (calls, opened) that are gone once their
    // test returns.
    void cleanup()
    {
        Shell::setLauncher({});
        // show() puts its folders under the system temporary location, outside m_dir, so nothing
        // else would remove them.
        for (const QString &folder : std::as_const(m_shownFolders))
            QDir(folder).removeRecursively();
        m_shownFolders.clear();
    }

    // Whatever a grid cell holds comes back as the same text, in a text cell.
    void cellTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Quovane";
        QTest::newRow("trailing blank") << "Title ";
        QTest::newRow("one blank") << " ";
        QTest::newRow("leading blanks") << "  indented";
        // The rows starting with =, @, + or - would be formulas if typed into a spreadsheet, and
        // "00123" and "TRUE" would become a number and a boolean. All of them must stay text.
        QTest::newRow("formula") << "=1+1";
        QTest::newRow("at function") << "@SUM(A1)";
        QTest::newRow("plus and minus") << "+1-2";
        QTest::newRow("number") << "00123";
        QTest::newRow("boolean") << "TRUE";
        QTest::newRow("accented") << QString::fromUtf8("Café crème, Ærøskøbing, Ñandú ");
        QTest::newRow("other scripts") << QString::fromUtf8("漢字 Ελληνικά 😀 ");
        QTest::newRow("markup") << "<b>&amp;</b> \"quoted\" 'single'";
        // CR LF, a lone LF and a lone CR must each survive unchanged, although an XML parser would
        // fold them all to LF.
        QTest::newRow("line breaks") << "one\r\ntwo\nthree\rfour";
        QTest::newRow("control character") << QString("bell") + QChar(7) + "tab\t";
        // _xHHHH_ is the OOXML escape form, so these literal sequences must be written so that the
        // reader does not decode them into A and é.
        QTest::newRow("escape lookalike") << "_x0041_ and _X00e9_ stay";
        // NUL, BEL, VT, FF, ESC, U+FFFE and U+FFFF are not allowed in XML 1.0, yet the text must
        // still read back exactly.
        QTest::newRow("NUL inside") << QString("before") + QChar(0) + "after";
        QTest::newRow("U+FFFE and U+FFFF") << QString("title ") + QChar(0xFFFE) + " and " + QChar(0xFFFF) + " end";
        QTest::newRow("vertical tab, form feed, escape")
            << QString("a") + QChar(0x0B) + "b" + QChar(0x0C) + "c" + QChar(0x1B) + "d_x0000_";
    }
    void cellTexts()
    {
        QFETCH(QString, text);
        Workbook book(QStringLiteral("Texts"));
        // The header with its trailing blank puts a second text cell into the same shared or
        // inline string table.
        QVERIFY(book.setCell(0, 0, QStringLiteral("Header ")));
        QVERIFY(book.setCell(1, 1, text));
        // autoFormat(2, 2) covers rows 0–1 and columns 0–1, so the cell under test is also written
        // with a style.
        book.autoFormat(2, 2);
        QCOMPARE(book.save(file(QStringLiteral("texts.xlsx"))), Workbook::Ok);

        const XlsxReader sheet(file(QStringLiteral("texts.xlsx")));
        QVERIFY(sheet.isValid());
        QCOMPARE(sheet.text(1, 1), text);
        for (const XlsxReader::Cell &cell : sheet.cells()) {
            QVERIFY(!cell.formula);
            // Empty cells are skipped, because the formatted but unset cells (0,1) and (1,0) may
            // be written with a style and no type.
            if (!cell.text.isEmpty())
                QVERIFY2(cell.type == "inlineStr" || cell.type == "s", qPrintable(cell.type));
        }
        // This also checks the raw sheet XML, in case the reader does not report a formula
        // element.
        QVERIFY(!sheet.part(QStringLiteral("xl/worksheets/sheet1.xml")).contains("<f>"));
    }

    // An empty text is an empty cell, a broken surrogate a replacement
    // character; neither touches the cell after it.
    void oddTextsLeaveTheNextCellAlone()
    {
        Workbook book;
        // setCell accepts an empty text, and (0,0) must read back empty.
        QVERIFY(book.setCell(0, 0, QString()));
        QVERIFY(book.setCell(0, 1, QStringLiteral("after")));
        // 0xD83D is a high surrogate with no low half after it. Only the prefix is checked, so the
        // form of the replacement is not fixed by this test.
        QVERIFY(book.setCell(1, 0, QStringLiteral("lone ") + QChar(0xD83D)));
        QVERIFY(book.setCell(1, 1, QStringLiteral("next")));
        QCOMPARE(book.save(file(QStringLiteral("odd.xlsx"))), Workbook::Ok);
        const XlsxReader sheet(file(QStringLiteral("odd.xlsx")));
        QVERIFY(sheet.isValid());
        QCOMPARE(sheet.text(0, 0), QString());
        QCOMPARE(sheet.text(0, 1), QStringLiteral("after"));
        QVERIFY(sheet.text(1, 0).startsWith(QStringLiteral("lone ")));
        QCOMPARE(sheet.text(1, 1), QStringLiteral("next"));
    }

    void tooLongTextIsCutToOneCell()
    {
        Workbook book;
        // 40000 characters is more than a cell may hold. save() still returns Ok and reads back
        // exactly MaxCellText characters.
        QVERIFY(book.setCell(0, 0, QString(40000, QLatin1Char('d'))));
        QCOMPARE(book.save(file(QStringLiteral("long.xlsx"))), Workbook::Ok);
        QCOMPARE(XlsxReader(file(QStringLiteral("long.xlsx"))).text(0, 0).size(), Workbook::MaxCellText);
    }

    void sheetName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("written");
        QTest::newRow("report") << "Quovane" << "Quovane";
        QTest::newRow("ampersand") << "Binary & Other files" << "Binary & Other files";
        // An empty name becomes "Sheet1", and so do "''" and "history" in the rows below.
        QTest::newRow("empty") << "" << "Sheet1";
        QTest::newRow("forbidden") << "a[b]c:d*e?f/g\\h" << "a_b_c_d_e_f_g_h";
        QTest::newRow("control") << "tab\there" << "tab_here";
        // The name is cut to 31 characters: "Spider URLs of a very long craw" is exactly 31.
        QTest::newRow("too long") << "Spider URLs of a very long crawl run" << "Spider URLs of a very long craw";
        QTest::newRow("apostrophes") << "'quoted'" << "quoted";
        // 32 characters, cut to 31, gives "…1234'", and dropping the apostrophe at the end leaves
        // 30.
        QTest::newRow("apostrophe at cut") << "abcdefghijklmnopqrstuvwxyz1234'5" << "abcdefghijklmnopqrstuvwxyz1234";
        QTest::newRow("only apostrophes") << "''" << "Sheet1";
        QTest::newRow("reserved") << "history" << "Sheet1";
        // 30 x's and a surrogate pair make 32 UTF-16 units. Cutting at 31 would split the pair, so
        // both halves go and 30 remain.
        QTest::newRow("pair at cut") << QString(30, QLatin1Char('x')) + QString::fromUtf8("😀") << QString(30, QLatin1Char('x'));
    }
    void sheetName()
    {
        QFETCH(QString, given);
        QFETCH(QString, written);
        Workbook book(given);
        // The cleaned name is already known before save(), and the saved file must hold exactly
        // one sheet with that name.
        QCOMPARE(book.sheetName(), written);
        QVERIFY(book.setCell(0, 0, QStringLiteral("x")));
        QCOMPARE(book.save(file(QStringLiteral("named.xlsx"))), Workbook::Ok);
        const XlsxReader sheet(file(QStringLiteral("named.xlsx")));
        QCOMPARE(sheet.sheetNames(), QStringList{written});
    }

    // The parser's report: five grid columns of which four are copied, the
    // range formatted over five; header, body and the empty last column.
    void tableFormatCoversTheRange()
    {
        Workbook book(QStringLiteral("Quovane"));
        const QStringList header{"URL ", "Title ", "Description ", "Email "};
        for (int c = 0; c < header.size(); ++c) {
            // The return values are ignored because every index here is inside the limits.
            book.setCell(0, c, header.at(c));
            book.setCell(1, c, QStringLiteral("value "));
            book.setCell(2, c, QStringLiteral(" "));
        }
        // autoFormat(3, 5) covers rows 0–2 and columns 0–4. Column 4 has no text, yet it must
        // still get styled cells.
        book.autoFormat(3, 5);
        QCOMPARE(book.save(file(QStringLiteral("format.xlsx"))), Workbook::Ok);

        const XlsxReader sheet(file(QStringLiteral("format.xlsx")));
        QVERIFY(sheet.isValid());
        for (int c = 0; c < 5; ++c) {
            const XlsxReader::Cell *top = sheet.cell(0, c);
            QVERIFY(top);
            const XlsxReader::Style head = sheet.style(top->style);
            // Row 0 is the header: bold, filled and bordered. Rows 1–2 are bordered only.
            QVERIFY(head.bold && head.filled && head.bordered);
            for (int r = 1; r < 3; ++r) {
                const XlsxReader::Cell *cell = sheet.cell(r, c);
                QVERIFY(cell);
                const XlsxReader::Style style = sheet.style(cell->style);
                QVERIFY(style.bordered && !style.bold && !style.filled);
            }
        }
        QCOMPARE(sheet.text(0, 2), QStringLiteral("Description "));
        QCOMPARE(sheet.text(0, 3), QStringLiteral("Email "));
        QCOMPARE(sheet.text(2, 3), QStringLiteral(" "));
        // The formatted cell in column 4 exists but is empty.
        QCOMPARE(sheet.text(0, 4), QString());
        // The counts are exclusive: nothing is written in column 5 or row 3.
        QVERIFY(!sheet.cell(0, 5));
        QVERIFY(!sheet.cell(3, 0));
    }

    void noFormatWithoutAsking()
    {
        Workbook book;
        book.setCell(0, 0, QStringLiteral("Email "));
        QCOMPARE(book.save(file(QStringLiteral("plain.xlsx"))), Workbook::Ok);
        const XlsxReader sheet(file(QStringLiteral("plain.xlsx")));
        // Without autoFormat the cell is written but is not bold.
        QVERIFY(!sheet.style(sheet.cell(0, 0)->style).bold);
        // 0.0 is what the reader gives for a column with no width of its own, and column 2 in
        // fittedColumnWidths relies on the same value.
        QCOMPARE(sheet.columnWidth(0), 0.0);
    }

    // The crawler fits its columns: wider texts, wider columns; a column not
    // fitted keeps the standard width; no column beyond the widest allowed.
    void fittedColumnWidths()
    {
        Workbook book(QStringLiteral("Emails"));
        book.setCell(0, 0, QStringLiteral("Email "));
        // This text is 37 characters long, so the fitted width must be at least 37. Below 45
        // limits the padding.
        book.setCell(1, 0, QStringLiteral("someone.with.a.long.name@example.com "));
        book.setCell(0, 1, QStringLiteral("Referrer "));
        book.setCell(1, 1, QStringLiteral("http://a.example/ "));
        book.setCell(0, 2, QStringLiteral("x"));
        // 1000 characters must be capped at MaxColumnWidth, give or take one.
        book.setCell(0, 3, QString(1000, QLatin1Char('w')));
        book.autoFitColumn(0);
        book.autoFitColumn(1);
        book.autoFitColumn(3);
        QCOMPARE(book.save(file(QStringLiteral("widths.xlsx"))), Workbook::Ok);

        const XlsxReader sheet(file(QStringLiteral("widths.xlsx")));
        const double email = sheet.columnWidth(0);
        const double referrer = sheet.columnWidth(1);
        QVERIFY2(email >= 37 && email < 45, qPrintable(QString::number(email)));
        QVERIFY2(referrer >= 18 && referrer < email, qPrintable(QString::number(referrer)));
        QCOMPARE(sheet.columnWidth(2), 0.0);
        QVERIFY(sheet.columnWidth(3) <= Workbook::MaxColumnWidth + 1);
        QVERIFY(sheet.columnWidth(3) >= Workbook::MaxColumnWidth);
    }

    void sheetLimits_data()
    {
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<int>("result");
        QTest::newRow("empty") << qint64(0) << qint64(0) << int(Workbook::Ok);
        QTest::newRow("above 16 bits") << qint64(40000) << qint64(5) << int(Workbook::Ok);
        // Exactly MaxRows × MaxColumns is allowed, so the limits are inclusive counts.
        QTest::newRow("full sheet") << Workbook::MaxRows << Workbook::MaxColumns << int(Workbook::Ok);
        QTest::newRow("one row more") << Workbook::MaxRows + 1 << qint64(5) << int(Workbook::TooManyRows);
        // 2^33 rows must be refused and must not wrap into a small count.
        QTest::newRow("beyond 32 bits") << (qint64(1) << 33) << qint64(2) << int(Workbook::TooManyRows);
        QTest::newRow("one column more") << qint64(2) << Workbook::MaxColumns + 1 << int(Workbook::TooManyColumns);
    }
    void sheetLimits()
    {
        QFETCH(qint64, rows);
        QFETCH(qint64, columns);
        QFETCH(int, result);
        // fits() decides without a Workbook, and autoFormat on an empty book must record the same
        // Result in result().
        QCOMPARE(int(Workbook::fits(rows, columns)), result);
        Workbook book;
        book.autoFormat(rows, columns);
        QCOMPARE(int(book.result()), result);
    }

    // The last row of a sheet is written; one below it is refused, and the
    // refusal stops the save before anything is written.
    void lastRowAndBeyond()
    {
        Workbook last;
        // Row MaxRows - 1 is the last index that fits.
        QVERIFY(last.setCell(Workbook::MaxRows - 1, 0, QStringLiteral("last ")));
        QCOMPARE(last.save(file(QStringLiteral("last.xlsx"))), Workbook::Ok);
        const XlsxReader sheet(file(QStringLiteral("last.xlsx")));
        QCOMPARE(sheet.text(int(Workbook::MaxRows - 1), 0), QStringLiteral("last "));

        Workbook beyond;
        QVERIFY(beyond.setCell(0, 0, QStringLiteral("first")));
        QVERIFY(!beyond.setCell(Workbook::MaxRows, 0, QStringLiteral("one too many")));
        // A later column refusal still leaves result() at TooManyRows.
        QVERIFY(!beyond.setCell(0, Workbook::MaxColumns, QStringLiteral("column too many")));
        QCOMPARE(beyond.result(), Workbook::TooManyRows);
        // save() returns the refusal without creating the file, and show() returns the same
        // refusal.
        QCOMPARE(beyond.save(file(QStringLiteral("beyond.xlsx"))), Workbook::TooManyRows);
        QVERIFY(!QFileInfo::exists(file(QStringLiteral("beyond.xlsx"))));
        QCOMPARE(beyond.show(), Workbook::TooManyRows);
    }

    void saveReplacesTheFileWhole()
    {
        const QString path = file(QStringLiteral("replace/book.xlsx"));
        // An unrelated file already sits at the target path.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file");
        old.close();

        Workbook book;
        book.setCell(0, 0, QStringLiteral("new"));
        QCOMPARE(book.save(path), Workbook::Ok);
        QCOMPARE(XlsxReader(path).text(0, 0), QStringLiteral("new"));
        // Hidden files are listed too, so any file save() left beside the target would show up
        // here.
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"book.xlsx"});

        // save() does not create missing folders.
        QCOMPARE(book.save(file(QStringLiteral("no such folder/book.xlsx"))), Workbook::WriteFailed);
    }

    // A disk that fills while the workbook is written (a file-size limit of
    // 8 KiB stands in for it), at every point of the sheet, with texts that
    // pack well and with random ones: save() gives WriteFailed and leaves no
    // file, or Ok and a workbook that reads back whole; never a cut workbook.
    // The reason, where the system gave one, is the system's.
    void fullDiskGivesNoCutWorkbook_data()
    {
        QTest::addColumn<bool>("random");
        QTest::newRow("texts alike") << false;
        QTest::newRow("random texts") << true;
    }
    void fullDiskGivesNoCutWorkbook()
    {
        QFETCH(bool, random);
        const QString folder = file(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("book.xlsx"));
        // The fixed seed makes every run build the same texts.
        QRandomGenerator generator(7);
        int failed = 0;
        // 97 workbooks (10, 13, … 300 rows) grow past the 8 KiB limit at different places in the
        // file.
        for (int rows = 10; rows <= 300; rows += 3) {
            Workbook book(QStringLiteral("Full"));
            QStringList texts;
            for (int r = 0; r < rows; ++r) {
                QString text = QStringLiteral("http://www.example.test/page%1.html ").arg(r);
                // The 30 random lowercase letters compress poorly, so the file reaches the limit
                // after fewer rows than with the similar URLs.
                for (int i = 0; random && i < 30; ++i)
                    text += QChar(u'a' + generator.bounded(26));
                texts << text;
                book.setCell(r, 0, text);
            }
            Workbook::Result result = Workbook::Ok;
            {
                // The limit holds only inside this block, so the reads and QFile::remove below are
                // not limited.
                const FileSizeLimit limit(8 * 1024);
                QVERIFY(limit.ok());
                result = book.save(path);
            }
            const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            if (result == Workbook::Ok) {
                // On success the target must be the only file, with every row present.
                QCOMPARE(left, QStringList{"book.xlsx"});
                const XlsxReader sheet(path);
                QVERIFY2(sheet.isValid(), qPrintable(QString::number(rows)));
                QCOMPARE(sheet.cells().size(), rows);
                QCOMPARE(sheet.text(rows - 1, 0), texts.last());
                QVERIFY(QFile::remove(path));
            } else {
                QCOMPARE(result, Workbook::WriteFailed);
                QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
                // EFBIG is the errno for a file too large. Any reason given must be the system's
                // text for it.
                QVERIFY2(book.failure().isEmpty() || book.failure() == QString::fromLocal8Bit(std::strerror(EFBIG)),
                         qPrintable(book.failure()));
                ++failed;
            }
        }
        // At least one size must have hit the limit, or the failing branch was never tested.
        QVERIFY(failed > 0);
    }

    // The workbook is written into a folder of its own and handed to the
    // desktop's opener as one argument; each export gets a new folder.
    void showOpensTheFile()
    {
        QList<QStringList> calls;
        // The lambda captures calls by reference. cleanup() clears it before calls is gone.
        Shell::setLauncher([&calls](const QString &program, const QStringList &arguments) {
            calls.append(QStringList{program} + arguments);
            return true;
        });
        Workbook first(QStringLiteral("Binary & Other files"));
        first.setCell(0, 0, QStringLiteral("File "));
        QCOMPARE(first.show(), Workbook::Ok);
        // Each folder is recorded so that cleanup() deletes it.
        m_shownFolders.append(QFileInfo(first.path()).path());
        Workbook second(QStringLiteral("Binary & Other files"));
        // A workbook with no cells still opens and is still valid.
        QCOMPARE(second.show(), Workbook::Ok);
        m_shownFolders.append(QFileInfo(second.path()).path());

        QCOMPARE(calls.size(), 2);
        QVERIFY(calls.at(0).at(0).endsWith(QLatin1String("xdg-open")));
        // The path is passed as exactly one argument, with the & and the blanks kept.
        QCOMPARE(calls.at(0).mid(1), QStringList{first.path()});
        QCOMPARE(QFileInfo(first.path()).fileName(), QStringLiteral("Binary & Other files.xlsx"));
        const QString temporary = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        // The file sits in a new folder directly inside the temporary location.
        QCOMPARE(QFileInfo(QFileInfo(first.path()).path()).dir().canonicalPath(), QDir(temporary).canonicalPath());
        QVERIFY(QFileInfo(first.path()).path() != QFileInfo(second.path()).path());
        QCOMPARE(XlsxReader(first.path()).text(0, 0), QStringLiteral("File "));
        QVERIFY(XlsxReader(second.path()).isValid());
    }

    void showNamesTheFilePlainly_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("fileName");
        // "/" becomes "_" as in the sheet name and the leading dots are dropped: "../..etc" →
        // ".._..etc" → "_..etc".
        QTest::newRow("dots") << "../..etc" << "_..etc.xlsx";
        // Dropping the leading dots keeps the file from being hidden.
        QTest::newRow("leading dots") << "...hidden" << "hidden.xlsx";
        // ".." leaves nothing after the dots are dropped, so the file gets the default sheet name.
        QTest::newRow("only dots") << ".." << "Sheet1.xlsx";
        QTest::newRow("empty") << "" << "Sheet1.xlsx";
    }
    void showNamesTheFilePlainly()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, fileName);
        Shell::setLauncher([](const QString &, const QStringList &) { return true; });
        Workbook book(sheet);
        QCOMPARE(book.show(), Workbook::Ok);
        m_shownFolders.append(QFileInfo(book.path()).path());
        QCOMPARE(QFileInfo(book.path()).fileName(), fileName);
        QVERIFY(QFileInfo(book.path()).isFile());
    }

    // Nothing could be started to open it, or the opener started and then
    // reported failure: the caller is told, and the file and its folder are
    // gone again.
    void showWithoutAProgram_data()
    {
        QTest::addColumn<int>("opener");
        QTest::newRow("opener not started") << int(Shell::Launch::NotStarted);
        QTest::newRow("opener failed") << int(Shell::Launch::Failed);
    }
    void showWithoutAProgram()
    {
        QFETCH(int, opener);
        QString opened;
        // The launcher records the path it was given and returns the outcome from the data row.
        Shell::setLauncher([&opened, opener](const QString &, const QStringList &arguments) {
            opened = arguments.value(0);
            return Shell::Launch(Shell::Launch::Outcome(opener));
        });
        Workbook book(QStringLiteral("Spider URLs"));
        book.setCell(0, 0, QStringLiteral("Status "));
        QCOMPARE(book.show(), Workbook::NoProgram);
        // The opener was reached, so the file was written before it was removed.
        QVERIFY(!opened.isEmpty());
        QVERIFY(!QFileInfo::exists(opened));
        QVERIFY(!QFileInfo::exists(QFileInfo(opened).path()));
        // After a failed show(), path() is cleared.
        QCOMPARE(book.path(), QString());
    }

    // The real opener: a stand-in xdg-open first on the PATH that ends with the
    // given status (xdg-open ends with 3 when nothing opens the file's type)
    // after writing down the file it was given.
    void desktopOpenerStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("opens");
        QTest::newRow("opened") << 0 << true;
        QTest::newRow("no program for the type") << 3 << false;
        // Both 3 and 4 must give NoProgram; only 0 gives Ok.
        QTest::newRow("action failed") << 4 << false;
    }
    void desktopOpenerStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, opens);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString given = bin.filePath(QStringLiteral("given.txt"));
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // printf '%s' writes the path with no newline, so readAll gives it exactly. The %s is not
        // a %N placeholder, so QString::arg leaves it alone.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n").arg(given).arg(status).toUtf8());
        script.close();
        // exec needs the owner execute bit on the script.
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        // Putting the folder first on PATH makes this script the xdg-open that show() finds.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        Workbook book(QStringLiteral("Quovane"));
        book.setCell(0, 0, QStringLiteral("URL "));
        const Workbook::Result shown = book.show();
        // PATH is restored before any check, since a failing QCOMPARE returns from the function at
        // once.
        qputenv("PATH", path);

        QCOMPARE(shown, opens ? Workbook::Ok : Workbook::NoProgram);
        QFile givenFile(given);
        QVERIFY(givenFile.open(QIODevice::ReadOnly));
        const QString opened = QString::fromUtf8(givenFile.readAll());
        QVERIFY(opened.endsWith(QLatin1String("/Quovane.xlsx")));
        // The file is kept only when opening succeeded.
        QCOMPARE(QFileInfo::exists(opened), opens);
        if (opens)
            m_shownFolders.append(QFileInfo(opened).path());
    }
};

// The .moc include after it is needed because this .cpp file declares the Q_OBJECT class.
QV_TEST_CLASS(TestWorkbook)
#include "test_workbook.moc"
