// Grid to workbook: the report's "Export to Excel" and the crawler pages'
// switches, read back from the .xlsx that would have been opened.
#include "FileSizeLimit.h"
#include "TestFolder.h"
#include "TestRegistry.h"
#include "UserInput.h"
#include "XlsxReader.h"

#include "report/GridToExcel.h"
#include "parser/Quovane.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

class TestGridToExcel : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;
    std::unique_ptr<Quovane> m_window;
    QStringList m_opened; // the files handed to the desktop's opener
    Shell::Launch::Outcome m_opener = Shell::Launch::Started; // what the opener comes to

    // Every written cell is a text cell, never a formula.
    static void verifyTextCells(const XlsxReader &sheet)
    {
        for (const XlsxReader::Cell &cell : sheet.cells()) {
            QVERIFY(!cell.formula);
            if (!cell.text.isEmpty())
                QVERIFY2(cell.type == "inlineStr" || cell.type == "s", qPrintable(cell.type));
        }
    }
    // The highest row (from 0) that holds a written cell.
    static int lastRow(const XlsxReader &sheet)
    {
        int last = -1;
        for (auto it = sheet.cells().cbegin(); it != sheet.cells().cend(); ++it)
            last = std::max(last, it.key().first);
        return last;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
    }

    void init()
    {
        m_window = std::make_unique<Quovane>();
        m_opened.clear();
        m_opener = Shell::Launch::Started;
        MsgBox::clearShownForTests();
        Shell::setLauncher([this](const QString &, const QStringList &arguments) {
            m_opened << arguments.value(arguments.size() - 1);
            return Shell::Launch(m_opener);
        });
    }

    void cleanup()
    {
        Shell::setLauncher({});
        for (const QString &file : std::as_const(m_opened))
            QDir(QFileInfo(file).absolutePath()).removeRecursively();
        m_window.reset();
    }

    void cleanupTestCase()
    {
        MsgBox::setAnswerer({});
    }

    void reportToSheet()
    {
        FlexGrid *grid = m_window->ReportGrid();
        grid->GridListAppend({"", "http://one.example/", "=1+1", "@SUM(A1)", "a@one.example"});
        grid->GridListAppend({"", "http://two.example/", "Ends in a blank ", "", ""});
        grid->GridListAppend({"", "http://three.example/", "+1-2", "Third", "c@three.example"});
        QCOMPARE(grid->Rows(), 5);

        m_window->Command8->Click();

        QVERIFY(MsgBox::shownForTests().isEmpty());
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_opened.at(0).endsWith(QLatin1String(".xlsx")));
        const XlsxReader sheet(m_opened.at(0));
        QVERIFY(sheet.isValid());
        QCOMPARE(sheet.sheetNames(), QStringList{QStringLiteral("Quovane")});
        verifyTextCells(sheet);
        // Sheet columns A to D hold grid columns 1 to 4, from the header to the blank row.
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 4; ++col)
                QCOMPARE(sheet.text(row, col), grid->TextMatrix(row, col + 1) + QLatin1Char(' '));
            QVERIFY(sheet.text(row, 4).isEmpty());
        }
        QCOMPARE(sheet.text(0, 0), QStringLiteral("URL "));
        QCOMPARE(sheet.text(1, 1), QStringLiteral("=1+1 "));
        QCOMPARE(sheet.text(1, 2), QStringLiteral("@SUM(A1) "));
        QCOMPARE(sheet.text(2, 1), QStringLiteral("Ends in a blank  "));
        QCOMPARE(sheet.text(4, 3), QStringLiteral(" "));
        QCOMPARE(lastRow(sheet), 4);
        // The format covers A1 to E5, the empty column E included.
        QVERIFY(sheet.style(sheet.cell(0, 0)->style).bold);
        QVERIFY(sheet.cell(4, 4));
        QVERIFY(sheet.style(sheet.cell(4, 4)->style).bordered);
        QVERIFY(!sheet.cell(0, 5));
        // The report's columns keep the standard width.
        for (int col = 0; col < 5; ++col)
            QCOMPARE(sheet.columnWidth(col), 0.0);

        // A second press gives a second workbook.
        m_window->Command8->Click();
        QCOMPARE(m_opened.size(), 2);
        QVERIFY(m_opened.at(1) != m_opened.at(0));
        QVERIFY(QFileInfo::exists(m_opened.at(0)) && QFileInfo::exists(m_opened.at(1)));
    }

    void emptyReport()
    {
        m_window->Command8->Click();
        QCOMPARE(m_opened.size(), 1);
        const XlsxReader sheet(m_opened.at(0));
        QVERIFY(sheet.isValid());
        const QStringList header = {"URL ", "Title ", "Description ", "Email "};
        for (int col = 0; col < 4; ++col) {
            QCOMPARE(sheet.text(0, col), header.at(col));
            QCOMPARE(sheet.text(1, col), QStringLiteral(" "));
        }
        QCOMPARE(lastRow(sheet), 1);
        QVERIFY(sheet.cell(1, 4)); // E2, blank inside the format
    }

    // The crawler pages' switches: every column, each fitted.
    void pageSwitches_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sheetName");
        QTest::newRow("Emails") << "Emails"
                                << "Emails";
        QTest::newRow("ampersand") << "Binary & Other files"
                                   << "Binary & Other files";
        QTest::newRow("no name") << QString() << "Sheet1";
    }
    void pageSwitches()
    {
        QFETCH(QString, name);
        QFETCH(QString, sheetName);
        FlexGrid grid;
        grid.SetTextMatrix(0, 0, QStringLiteral("Email"));
        grid.SetTextMatrix(0, 1, QStringLiteral("Referrer"));
        grid.GridListAppend({"somebody@example.com", "http://www.example.com/contact/people.html"});
        grid.GridListAppend({"=HYPERLINK(\"x\")", "@x"});

        FlexGrid_To_Excel(grid, grid.Rows(), grid.Cols(), name, PageToExcel);

        QCOMPARE(m_opened.size(), 1);
        const XlsxReader sheet(m_opened.at(0));
        QVERIFY(sheet.isValid());
        QCOMPARE(sheet.sheetNames(), QStringList{sheetName});
        verifyTextCells(sheet);
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 2; ++col)
                QCOMPARE(sheet.text(row, col), grid.TextMatrix(row, col) + QLatin1Char(' '));
            QVERIFY(!sheet.cell(row, 2));
        }
        QCOMPARE(lastRow(sheet), 3);
        // Fitted: the referrer column is wider than the e-mail column, both wider than their longest text.
        QVERIFY(sheet.columnWidth(0) >= 21.0);
        QVERIFY(sheet.columnWidth(1) >= 43.0);
        QVERIFY(sheet.columnWidth(1) > sheet.columnWidth(0));
    }

    // The opener cannot be started, or it starts and then reports by its exit
    // status that nothing opens the file (xdg-open without a program for it).
    void noProgramToOpenIt_data()
    {
        QTest::addColumn<int>("opener");
        QTest::newRow("opener not started") << int(Shell::Launch::NotStarted);
        QTest::newRow("opener failed") << int(Shell::Launch::Failed);
    }
    void noProgramToOpenIt()
    {
        QFETCH(int, opener);
        m_opener = Shell::Launch::Outcome(opener);
        m_window->ReportGrid()->GridListAppend({"", "http://one.example/", "One", "", ""});
        m_window->Command8->Click();
        QCOMPARE(MsgBox::shownForTests().size(), 1);
        const MsgBox::Request box = MsgBox::shownForTests().at(0);
        QCOMPARE(box.text, QStringLiteral("You need Microsoft Excel to use this function"));
        QCOMPARE(box.title, QStringLiteral("Print to Excel"));
        QCOMPARE(box.icon, MsgBox::Exclamation);
        QCOMPARE(box.buttons, MsgBox::OkOnly);
        // Nothing is left behind.
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(!QFileInfo::exists(m_opened.at(0)));
    }

    // A disk that fills while the workbook is written (a file-size limit of
    // 8 KiB stands in for it): a message with the system's reason, nothing
    // opened, nothing left in the temporary folder. Without the limit the same
    // export opens as before. The report's "Export to Excel" and the crawler
    // pages' switches.
    void fullDiskOpensNothing_data()
    {
        QTest::addColumn<bool>("report");
        QTest::newRow("report") << true;
        QTest::newRow("crawler page") << false;
    }
    void fullDiskOpensNothing()
    {
        QFETCH(bool, report);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        // The workbook's folder is made under the temporary folder.
        const bool hadTemporary = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray oldTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restore = qScopeGuard([&] {
            if (hadTemporary)
                qputenv("TMPDIR", oldTemporary);
            else
                qunsetenv("TMPDIR");
        });

        FlexGrid page;
        FlexGrid *grid = report ? m_window->ReportGrid() : &page;
        for (int row = 0; row < 400; ++row) {
            QString random;
            for (int i = 0; i < 40; ++i)
                random += QChar(u'a' + QRandomGenerator::global()->bounded(26));
            if (report)
                grid->GridListAppend({"", QStringLiteral("http://one.example/page%1.html").arg(row), "Title", "", ""});
            else
                grid->GridListAppend({random, QStringLiteral("http://one.example/") + random});
        }
        const auto exportGrid = [&] {
            if (report)
                UserInput::click(m_window->Command8);
            else
                FlexGrid_To_Excel(page, page.Rows(), page.Cols(), QStringLiteral("Emails"), PageToExcel);
        };
        if (report) {
            QVERIFY(UserInput::showWindow(m_window.get()));
            UserInput::click(m_window->Option3); // the report's page
            QVERIFY(m_window->Command8->isVisible());
        }
        {
            const FileSizeLimit limit(8 * 1024);
            QVERIFY(limit.ok());
            exportGrid();
        }
        QCOMPARE(m_opened, QStringList());
        QCOMPARE(MsgBox::shownForTests().size(), 1);
        const MsgBox::Request box = MsgBox::shownForTests().at(0);
        QCOMPARE(box.text, QStringLiteral("The workbook could not be written: ") + QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(box.title, QStringLiteral("Print to Excel"));
        QCOMPARE(box.icon, MsgBox::Exclamation);
        QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

        MsgBox::clearShownForTests();
        exportGrid();
        QVERIFY(MsgBox::shownForTests().isEmpty());
        QCOMPARE(m_opened.size(), 1);
        const XlsxReader sheet(m_opened.at(0));
        QVERIFY(sheet.isValid());
        QCOMPARE(lastRow(sheet), grid->Rows() - 1);
        QCOMPARE(sheet.text(400, 0), grid->TextMatrix(400, report ? 1 : 0) + QLatin1Char(' '));
    }

    void moreRowsThanASheetHolds()
    {
        FlexGrid_To_Excel(*m_window->ReportGrid(), 1048577, 5, QStringLiteral("Quovane"), ReportToExcel,
                          m_window.get());
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(MsgBox::shownForTests().size(), 1);
        const MsgBox::Request box = MsgBox::shownForTests().at(0);
        QVERIFY2(box.text.contains(QLatin1String("1,048,577")) && box.text.contains(QLatin1String("1,048,576")),
                 qPrintable(box.text));
        QCOMPARE(box.title, QStringLiteral("Print to Excel"));
    }
};

QV_TEST_CLASS(TestGridToExcel)
#include "test_gridtoexcel.moc"
