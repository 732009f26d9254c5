// Delimited export: the lines of the report's and the crawler pages' rules, and
// the report's "Save As" down to the bytes of the file.
#include "FileSizeLimit.h"
#include "TestFolder.h"
#include "TestRegistry.h"

#include "report/DelimitedExport.h"
#include "parser/Quovane.h"
#include "platform/CommonDialog.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {
// Gives "<missing>" for a file that cannot be opened, so a comparison with expected bytes fails
// instead of matching an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A delimiter of several characters; the expected lines of the table cases are built from it.
const QString D = QStringLiteral("|[@]|");
} // namespace

// Each test drives Save As on a fresh window, with message boxes always answered Ok and file
// dialogs answered through answerWith.
class TestDelimitedExport : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;
    std::unique_ptr<Quovane> m_window;
    // What each file dialog was asked, and whether the wait cursor was on while it was open, one
    // entry per dialog.
    QList<CommonDialog::Request> m_requests;
    QList<bool> m_busyDuringDialog;
    QString m_answer;

    QString path(const QString &name) const { return m_folder.filePath(name); }

    // Installs a dialog answerer that records what it was asked and gives `answer`.
    void answerWith(const QString &answer)
    {
        m_answer = answer;
        // The lambda reads m_answer when a dialog opens, so a later answerWith only changes the
        // answer; it captures this, which is why cleanup clears the answerer.
        CommonDialog::setAnswerer([this](const CommonDialog::Request &request) {
            m_requests << request;
            const QCursor *cursor = QApplication::overrideCursor();
            m_busyDuringDialog << (cursor && cursor->shape() == Qt::WaitCursor);
            return m_answer;
        });
    }

    // The first row carries é so that the written bytes show the encoding; the second has only URL
    // and title.
    void fillReport()
    {
        FlexGrid *grid = m_window->ReportGrid();
        grid->GridListAppend({"", "http://café.example/", "Café", "Coffee and cake", "info@café.example"});
        grid->GridListAppend({"", "http://two.example/", "Two", "", ""});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Every message box returns Ok at once, so none blocks; the tests still check through
        // shownForTests that none was shown.
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
    }

    void init()
    {
        m_window = std::make_unique<Quovane>();
        m_requests.clear();
        m_busyDuringDialog.clear();
        MsgBox::clearShownForTests();
    }

    void cleanup()
    {
        m_window.reset();
        // Cleared so that no later test calls a lambda bound to this test's members.
        CommonDialog::setAnswerer({});
    }

    void cleanupTestCase()
    {
        MsgBox::setAnswerer({});
    }

    // Each case: a grid of `cols` columns whose field list runs from column
    // `firstField` to the last, ticked as `ticks` says ('1' a ticked box).
    void lines_data()
    {
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("firstField");
        QTest::addColumn<QString>("ticks");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<bool>("afterLast");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("lines");

        const QList<QStringList> report = {{"", "A", "T", "D", ""}, {"", "B", "", "", "b@x"}};
        // The report: a delimiter after every ticked field, the last column's too.
        QTest::newRow("nothing ticked") << 5 << 1 << "0000" << D << true << report << QStringList{"", "", ""};
        QTest::newRow("URL and Email") << 5 << 1 << "1001" << D << true << report
                                       << QStringList{"A" + D, "B" + D + "b@x", D};
        QTest::newRow("all four") << 5 << 1 << "1111" << D << true << report
                                  << QStringList{"A" + D + "T" + D + "D" + D, "B" + D + D + D + "b@x", D + D + D};
        QTest::newRow("empty report, one field") << 5 << 1 << "0100" << D << true << QList<QStringList>{}
                                                 << QStringList{""};
        QTest::newRow("empty report, two fields") << 5 << 1 << "0110" << D << true << QList<QStringList>{}
                                                  << QStringList{D};
        QTest::newRow("empty delimiter") << 5 << 1 << "1111" << QString() << true << report
                                         << QStringList{"ATD", "Bb@x", ""};
        QTest::newRow("blanks in the delimiter") << 5 << 1 << "1100" << " ; " << true << report
                                                 << QStringList{"A ; T", "B ; ", " ; "};
        // The text "x"+D followed by its own delimiter ends in D twice; only one is dropped,
        // leaving "x"+D.
        QTest::newRow("delimiter inside a text")
            << 5 << 1 << "1000" << D << true << QList<QStringList>{{"", "x" + D, "", "", ""}}
            << QStringList{"x" + D, ""};
        // With delimiter "ab", "xab" becomes "xabab" and keeps "xab"; "b" becomes "bab" and keeps
        // "b", so exactly one whole "ab" goes each time.
        QTest::newRow("removed once and only whole")
            << 5 << 1 << "1000" << "ab" << true << QList<QStringList>{{"", "xab", "", "", ""}, {"", "b", "", "", ""}}
            << QStringList{"xab", "b", ""};

        // The crawler's URL page: no delimiter after the last column's field.
        const QList<QStringList> urls = {{"200 OK", "u", "r", "t", "d"},
                                         {"200 OK", "u", "r", "t", ""},
                                         {"200 OK", "u", "r", "", ""},
                                         {"200 OK", "u", "r", "t", "d@]|"},
                                         {"200 OK", "u", "r", "t", "d" + D}};
        // Traced for the URL page: no delimiter follows the last column's field, then one whole
        // trailing delimiter is dropped; row two, u D t D "", ends as "u" D "t", while "d@]|" does
        // not end in a whole D and stays.
        QTest::newRow("URL page") << 5 << 0 << "01011" << D << false << urls
                                  << QStringList{"u" + D + "t" + D + "d", "u" + D + "t", "u" + D,
                                                 "u" + D + "t" + D + "d@]|", "u" + D + "t" + D + "d", D};
        QTest::newRow("URL page, last column unticked")
            << 5 << 0 << "11000" << D << false << urls.mid(0, 1) << QStringList{"200 OK" + D + "u", D};
        const QList<QStringList> emails = {{"e@x", "http://r/"}, {"f@x", ""}};
        // Row f@x with an empty referrer gives "f@x" D, which drops to "f@x"; the blank row gives
        // D alone, which drops to "".
        QTest::newRow("e-mail page, both") << 2 << 0 << "11" << D << false << emails
                                           << QStringList{"e@x" + D + "http://r/", "f@x", ""};
        QTest::newRow("e-mail page, address alone") << 2 << 0 << "10" << D << false << emails
                                                    << QStringList{"e@x", "f@x", ""};
    }
    void lines()
    {
        QFETCH(int, cols);
        QFETCH(int, firstField);
        QFETCH(QString, ticks);
        QFETCH(QString, delimiter);
        QFETCH(bool, afterLast);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, lines);

        FlexGrid grid;
        grid.SetCols(cols);
        for (int col = 0; col < cols; ++col)
            grid.SetTextMatrix(0, col, QStringLiteral("Header %1").arg(col));
        for (const QStringList &row : rows)
            grid.GridListAppend(row);
        QList<ExportField> fields;
        for (int i = 0; i < ticks.size(); ++i)
            fields << ExportField{firstField + i, ticks.at(i) == QLatin1Char('1')};

        QString expected;
        // Every line, the last included, ends in CRLF.
        for (const QString &line : lines)
            expected += line + QStringLiteral("\r\n");
        QCOMPARE(DelimitedText(grid, fields, delimiter, afterLast), expected);
    }

    void saveAsWritesTheReport()
    {
        fillReport();
        m_window->Check2->SetValue(1); // URL
        // Value 2 is greyed and counts as unticked, so the lines carry URL and Email only.
        m_window->Check3->SetValue(2); // Title: greyed is not ticked
        m_window->Check5->SetValue(1); // Email
        const QString target = path("report");
        // The target already holds 4096 bytes; an exact comparison after saving shows none of them
        // is left.
        QVERIFY(writeFile(target, QByteArray(4096, 'x'))); // replaced, not overwritten in place
        answerWith(target);

        m_window->Command7->Click();

        // é is written as its UTF-8 bytes C3 A9; the third line is the blank row, with URL and
        // Email both empty.
        QCOMPARE(readFile(target), QByteArray("http://caf\xc3\xa9.example/|[@]|info@caf\xc3\xa9.example\r\n"
                                              "http://two.example/|[@]|\r\n"
                                              "|[@]|\r\n"));
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests.at(0).kind, CommonDialog::Save);
        QCOMPARE(m_requests.at(0).filter, QStringLiteral("*.*|*.*;"));
        QVERIFY(m_requests.at(0).fileName.isEmpty());
        // The wait cursor is on while the dialog is open and gone afterwards, and the grid's
        // redraw is on again.
        QVERIFY(m_busyDuringDialog.at(0));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(m_window->ReportGrid()->Redraw());
        QVERIFY(MsgBox::shownForTests().isEmpty());

        // The delimiter as it stands in the box, blanks included; the next
        // dialog opens with an empty name and the title and folder an earlier
        // file command left.
        m_window->Text8->SetText(QStringLiteral(" , "));
        // Set as an earlier file command would leave them on the shared dialog: title and folder
        // carry into the next Save As, the file name does not.
        m_window->cd().DialogTitle = QStringLiteral("Load list");
        m_window->cd().InitDir = m_folder.path();
        m_window->Command7->Click();
        QCOMPARE(m_requests.size(), 2);
        QVERIFY(m_requests.at(1).fileName.isEmpty());
        QCOMPARE(m_requests.at(1).title, QStringLiteral("Load list"));
        QCOMPARE(m_requests.at(1).initDir, m_folder.path());
        // The blanks around the comma stay part of the delimiter in every line.
        QCOMPARE(readFile(target), QByteArray("http://caf\xc3\xa9.example/ , info@caf\xc3\xa9.example\r\n"
                                              "http://two.example/ , \r\n"
                                              " , \r\n"));
    }

    void newWindowWritesEmptyLines()
    {
        // A new window starts with every box unticked, so each of the three rows gives an empty
        // line.
        fillReport();
        answerWith(path("empty-lines.txt"));
        m_window->Command7->Click();
        QCOMPARE(readFile(path("empty-lines.txt")), QByteArray("\r\n\r\n\r\n"));
    }

    void cancelWritesNothing()
    {
        fillReport();
        m_window->Check2->SetValue(1);
        m_window->cd().FileName = path("earlier.txt");
        // Redraw is off and a file name is set before the cancel; afterwards redraw is on, the
        // name is empty and no file appears.
        m_window->ReportGrid()->SetRedraw(false);
        answerWith(QString());
        m_window->Command7->Click();
        QCOMPARE(m_requests.size(), 1);
        QVERIFY(m_requests.at(0).fileName.isEmpty());
        QVERIFY(!QFile::exists(path("earlier.txt")));
        QVERIFY(m_window->cd().FileName.isEmpty());
        QVERIFY(m_window->ReportGrid()->Redraw());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    // A file that cannot be written ends the command quietly; an existing one
    // stays whole.
    void unwritableFile()
    {
        fillReport();
        m_window->Check2->SetValue(1);
        // The folder does not exist, and the command does not create it.
        const QString missingFolder = path("no-such-folder/report.txt");
        answerWith(missingFolder);
        m_window->Command7->Click();
        QVERIFY(!QFile::exists(missingFolder));
        QVERIFY(!QDir(path("no-such-folder")).exists());
        QVERIFY(m_window->ReportGrid()->Redraw());
        QVERIFY(!QApplication::overrideCursor());

        const QString full = path("full-disk.txt");
        QVERIFY(writeFile(full, "old report\r\n"));
        answerWith(full);
        {
            // The limit lives only in this block, so the read-back below runs without it.
            const FileSizeLimit limit(8);
            QVERIFY(limit.ok());
            m_window->Command7->Click();
        }
        // The old 12-byte report stays as it was, and no message box reports the failure.
        QCOMPARE(readFile(full), QByteArray("old report\r\n"));
        QVERIFY(m_window->ReportGrid()->Redraw());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }
};

QV_TEST_CLASS(TestDelimitedExport)
#include "test_delimitedexport.moc"
