// The crawler's result pages: the exports of each page (exact bytes, workbook
// cells), the hover buttons (placing by mouse moves over the shown window,
// captions with "&", open in browser, download), and "Remove Failed" before
// and during a crawl.
#include "FileBytes.h"
#include "TestFolder.h"
#include "HttpTestServer.h"
#include "TestRegistry.h"
#include "UserInput.h"
#include "XlsxReader.h"

#include "crawler/Spider.h"
#include "loop/ToolWindows.h"
#include "platform/CommonDialog.h"
#include "platform/Download.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using Rows = QList<QStringList>;

// A shown, active window.
std::unique_ptr<Spider> shownWindow(QWidget *parent = nullptr)
{
    // With a parent such as FakeWindows, the crawler's ToolWindows lookup finds that parent.
    auto window = std::make_unique<Spider>(parent);
    window->show();
    // This size leaves room for the grids' cells that the hover and click helpers aim at.
    window->resize(758, 570);
    QApplication::setActiveWindow(window.get());
    // Key presses go to the focus widget of the active window. If the window never becomes active,
    // this only warns, and the test continues.
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("window not active");
    return window;
}

void fill(FlexGrid *grid, const Rows &rows)
{
    // Each row is appended after the existing rows. The grids keep a blank last row below them,
    // which column skips and the exports write.
    for (const QStringList &row : rows)
        grid->GridListAppend(row);
}

QStringList column(const FlexGrid *grid, int col)
{
    QStringList out;
    // Reads rows 1 through Rows() - 2, skipping header row 0 and the blank last row. With two data
    // rows Rows() is 4, so rows 1 and 2 are read.
    for (int row = 1; row < grid->Rows() - 1; ++row)
        out.append(grid->TextMatrix(row, col));
    return out;
}

// The middle of cell (row, col) in the grid's own coordinates.
QPoint cellPoint(const FlexGrid *grid, int row, int col)
{
    // Grid positions and sizes are divided by 15 to give pixels. With ColPos 2000 and ColWidth
    // 2000, x is (2000 + 1000) / 15 = 200.
    return QPoint((grid->ColPos(col) + grid->ColWidth(col) / 2) / 15, (grid->RowPos(row) + grid->RowHeight(row) / 2) / 15);
}

// The pointer moved over the cell, as the window system delivers it (to
// whatever lies there: the grid, or a hover button over it). It comes from
// the window's corner, so that a move to where it already was still counts.
void hover(FlexGrid *grid, int row, int col)
{
    // Starting from the window's corner makes the second move a real change, even when the pointer
    // already sits over the cell.
    QTest::mouseMove(grid->window(), QPoint(1, 1));
    QTest::mouseMove(grid, cellPoint(grid, row, col));
    // Lets the enter and leave events of the move run before the caller checks the hover buttons.
    QApplication::processEvents();
}

// A left click on whatever control of the shown window lies at the cell.
void clickCell(FlexGrid *grid, int row, int col)
{
    QWidget *window = grid->window();
    const QPoint inWindow = grid->mapTo(window, cellPoint(grid, row, col));
    // This may be the hover button lying over the cell rather than the grid.
    QWidget *target = window->childAt(inWindow);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window, inWindow));
}

bool coversCell(const CommandButton *b, const FlexGrid *grid, int row, int col)
{
    // The button's Left is compared with the column position directly, its Top with the grid's Top
    // plus the row position, and its size with the cell's size.
    return b->Left() == grid->ColPos(col) && b->Top() == grid->Top() + grid->RowPos(row)
           && b->Width() == grid->ColWidth(col) && b->Height() == grid->RowHeight(row);
}

// A main window of our own: records what the crawler hands over.
class FakeWindows : public QWidget, public ToolWindows, public ParserLinks, public MailRecipients {
public:
    // Links handed over by AppendLinks, in order.
    QStringList links;
    QStringList recipients;
    // Counts calls to ShowParserLinks, one per hand-over.
    int parserShown = 0;
    int mailShown = 0;
    // Returns itself, so what the crawler appends lands in links and recipients.
    ParserLinks *ShowParserLinks() override
    {
        ++parserShown;
        return this;
    }
    MailRecipients *ShowMailRecipients() override
    {
        ++mailShown;
        return this;
    }
    void AppendLinks(const QStringList &urls) override { links += urls; }
    void AppendRecipient(const QString &address) override { recipients += address; }
    void AppendRecipients(const QStringList &addresses) override { recipients += addresses; }
};

} // namespace

// initTestCase installs a launcher and a save-dialog answerer once for the whole class. init
// clears what they recorded, so each test sees only its own launches and proposed names.
class TestCrawlerResults : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;
    QStringList m_launched;      // the arguments of every start, joined by "\n"
    QStringList m_proposedNames; // the names the save dialogs proposed
    // init clears it. saveAsCancelled sets no answer before pressing Save As.
    QString m_answer;            // what the save dialog answers

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // No process starts. The joined arguments are recorded and the launcher reports success.
        Shell::setLauncher([this](const QString &, const QStringList &arguments) {
            m_launched.append(arguments.join(QLatin1Char('\n')));
            return true;
        });
        // Records the name each save dialog proposed and returns m_answer as the chosen path.
        CommonDialog::setAnswerer([this](const CommonDialog::Request &request) {
            m_proposedNames.append(request.fileName);
            return m_answer;
        });
    }
    void cleanupTestCase()
    {
        MsgBox::setAnswerer({});
        Shell::setLauncher({});
        CommonDialog::setAnswerer({});
    }
    void init()
    {
        // Every message box is answered Ok, and the record of shown boxes is emptied, so each test
        // counts only its own boxes.
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
        MsgBox::clearShownForTests();
        m_launched.clear();
        m_proposedNames.clear();
        m_answer.clear();
    }

    // ---- "Save As" of each page: exact bytes.
    void saveAs_data()
    {
        QTest::addColumn<int>("page"); // 1 URLs, 2 e-mails, 3 files
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QByteArray>("expected");

        const Rows urls = {{"Pending", "http://a/", "You gave me this URL", "", ""},
                           {"200", "http://a/1", "http://a/", "One", "First"},
                           {"200", "http://a/2", "http://a/", "Two", ""},
                           {"404", "http://a/3", "http://a/", "", ""}};
        QTest::newRow("URLs, fields at start") << 1 << QList<int>{1, 3, 4} << "|[@]|" << urls
                                               << QByteArray("http://a/|[@]|\r\n"
                                                             "http://a/1|[@]|One|[@]|First\r\n"
                                                             "http://a/2|[@]|Two\r\n"
                                                             "http://a/3|[@]|\r\n"
                                                             "|[@]|\r\n");
        QTest::newRow("URLs, every field") << 1 << QList<int>{0, 1, 2, 3, 4} << ";" << urls.mid(0, 2)
                                           << QByteArray("Pending;http://a/;You gave me this URL;\r\n"
                                                         "200;http://a/1;http://a/;One;First\r\n"
                                                         ";;;\r\n");
        QTest::newRow("URLs, description ending in the delimiter")
            << 1 << QList<int>{1, 4} << "|" << Rows{{"200", "http://a/", "r", "t", "d|"}}
            << QByteArray("http://a/|d\r\n\r\n");
        QTest::newRow("URLs, last column not ticked")
            << 1 << QList<int>{1, 2} << "," << Rows{{"200", "http://a/", "http://r/", "t", "d"}}
            << QByteArray("http://a/,http://r/\r\n,\r\n");
        const Rows mails = {{"sales@shop.org", "http://a/"}, {"web@shop.org", "http://a/2"}};
        QTest::newRow("e-mails at start") << 2 << QList<int>{0} << "|[@]|" << mails
                                          << QByteArray("sales@shop.org\r\nweb@shop.org\r\n\r\n");
        QTest::newRow("e-mails with referrer") << 2 << QList<int>{0, 1} << "|[@]|" << mails
                                               << QByteArray("sales@shop.org|[@]|http://a/\r\n"
                                                             "web@shop.org|[@]|http://a/2\r\n\r\n");
        // An empty page still writes its blank last row, which is an empty line.
        QTest::newRow("e-mail page empty") << 2 << QList<int>{0} << "|[@]|" << Rows{} << QByteArray("\r\n");
        // Non-ASCII text is written as UTF-8.
        QTest::newRow("files, referrer alone") << 3 << QList<int>{1} << "|[@]|"
                                               << Rows{{"http://a/f.pdf", "http://a/é"}}
                                               << QByteArray("http://a/\xc3\xa9\r\n\r\n");
        QTest::newRow("files, both") << 3 << QList<int>{0, 1} << "~" << Rows{{"http://a/f.pdf", "http://a/"}}
                                     << QByteArray("http://a/f.pdf~http://a/\r\n\r\n");
    }
    void saveAs()
    {
        QFETCH(int, page);
        QFETCH(QList<int>, ticked);
        QFETCH(QString, delimiter);
        QFETCH(Rows, rows);
        QFETCH(QByteArray, expected);
        const auto w = shownWindow();
        struct PageControls {
            OptionButton *pageButton;
            FlexGrid *grid;
            QList<CheckBox *> checks;
            TextBox *delimiter;
            CommandButton *saveAs;
        };
        // Maps page numbers 1 to 3 to that page's option button, grid, column checkboxes,
        // delimiter box and Save As button.
        const PageControls pages[] = {
            {w->Option1, w->MSHFlexGrid1, {w->Check5, w->Check6, w->Check7, w->Check8, w->Check9}, w->Text14, w->Command1},
            {w->Option2, w->MSHFlexGrid2, {w->Check14, w->Check13}, w->Text15, w->Command3},
            {w->Option3, w->MSHFlexGrid3, {w->Check10, w->Check11}, w->Text16, w->Command5},
        };
        const PageControls &p = pages[page - 1];
        // The page is selected before filling and exporting, since the controls act on the shown
        // page.
        QTest::mouseClick(p.pageButton, Qt::LeftButton);
        fill(p.grid, rows);
        for (int i = 0; i < p.checks.size(); ++i) {
            // Only boxes whose state differs from the row's choice are clicked. The click at x = 5
            // hits the box rather than its caption.
            if ((p.checks.at(i)->Value() == 1) != ticked.contains(i))
                QTest::mouseClick(p.checks.at(i), Qt::LeftButton, {}, QPoint(5, p.checks.at(i)->height() / 2));
            QCOMPARE(p.checks.at(i)->Value() == 1, ticked.contains(i));
        }
        QTest::mouseClick(p.delimiter, Qt::LeftButton);
        // Select-all first, so the typed delimiter replaces the box's text instead of being added
        // to it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), delimiter);
        QCOMPARE(p.delimiter->Text(), delimiter);

        m_answer = m_folder.filePath(QStringLiteral("export-%1.txt").arg(page));
        QTest::mouseClick(p.saveAs, Qt::LeftButton);
        // One dialog was shown, and it proposed an empty file name.
        QCOMPARE(m_proposedNames, QStringList({QString()}));
        QCOMPARE(w->cd().Filter, QStringLiteral("*.*|*.*;"));
        QCOMPARE(fileBytes(m_answer), expected);
        // Redraw is left on after the export.
        QVERIFY(p.grid->Redraw());
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    // A cancelled dialog writes nothing and says nothing.
    void saveAsCancelled()
    {
        const auto w = shownWindow();
        // The folder listing before the click, compared afterwards to prove no file appeared.
        const QStringList before = QDir(m_folder.path()).entryList(QDir::Files);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        // The dialog was shown once and answered with the empty m_answer.
        QCOMPARE(m_proposedNames.size(), 1);
        QCOMPARE(QDir(m_folder.path()).entryList(QDir::Files), before);
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    // ---- "Export to Excel" of each page: every column, header and blank row, text cells.
    void toExcel_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("row");
        // Title and description start with "=" and "@", and the e-mail row starts with "+" and
        // "-". These are texts a spreadsheet could read as formulas, so the test checks every cell
        // stays text.
        QTest::newRow("URLs") << 1 << "Spider URLs" << QStringList{"Status", "URL", "Referrer", "Title", "Description"}
                              << QStringList{"200", "http://a/", "You gave me this URL", "=1+1", "@SUM(A1)"};
        QTest::newRow("e-mails") << 2 << "Emails" << QStringList{"Email", "Referrer"}
                                 << QStringList{"+sales@shop.org", "-http://a/"};
        QTest::newRow("files") << 3 << "Binary & Other files" << QStringList{"File", "Referrer"}
                               << QStringList{"http://a/f.pdf", "http://a/"};
    }
    void toExcel()
    {
        QFETCH(int, page);
        QFETCH(QString, sheet);
        QFETCH(QStringList, header);
        QFETCH(QStringList, row);
        const auto w = shownWindow();
        OptionButton *pageButtons[] = {w->Option1, w->Option2, w->Option3};
        FlexGrid *grids[] = {w->MSHFlexGrid1, w->MSHFlexGrid2, w->MSHFlexGrid3};
        CommandButton *buttons[] = {w->Command11, w->Command12, w->Command13};
        QTest::mouseClick(pageButtons[page - 1], Qt::LeftButton);
        fill(grids[page - 1], {row});
        QTest::mouseClick(buttons[page - 1], Qt::LeftButton);
        QCOMPARE(m_launched.size(), 1);
        // The workbook's path is the only argument of the one launch, so the test reads the file
        // the launcher was given.
        const XlsxReader book(m_launched.at(0));
        QVERIFY(book.isValid());
        QCOMPARE(book.sheetNames(), QStringList({sheet}));
        const int cols = int(header.size());
        for (int c = 0; c < cols; ++c) {
            // Every cell's text is its grid text followed by one blank.
            QCOMPARE(book.text(0, c), header.at(c) + QLatin1Char(' '));
            QCOMPARE(book.text(1, c), row.at(c) + QLatin1Char(' '));
            QCOMPARE(book.text(2, c), QStringLiteral(" ")); // the blank last row
            QVERIFY2(book.columnWidth(c) > 0, "every column fitted");
        }
        // Nothing beyond the last column, and nothing below row 2, the blank last row.
        QVERIFY(!book.cell(0, cols));
        QVERIFY(!book.cell(3, 0));
        for (const XlsxReader::Cell &cell : book.cells()) {
            // No cell holds a formula, and each cell is a shared or inline string.
            QVERIFY(!cell.formula);
            QVERIFY(cell.type == QLatin1String("s") || cell.type == QLatin1String("inlineStr"));
        }
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    // ---- Hover buttons: where each shows, by mouse moves over the shown window.
    void hoverUrlGrid_data()
    {
        // Moves, then the button's expected state: hidden (-1, -1) or over (row, col) with a caption.
        QTest::addColumn<QList<QPoint>>("moves"); // (col, row) pairs
        QTest::addColumn<QPoint>("over");
        QTest::addColumn<QString>("caption");
        const QPoint hidden(-1, -1);
        // Row 1's referrer is "You gave me this URL". Moving there from nowhere leaves the button
        // hidden, while the referrer of row 2 shows it.
        QTest::newRow("start referrer from hidden") << QList<QPoint>{{2, 1}} << hidden << "";
        QTest::newRow("start URL") << QList<QPoint>{{1, 1}} << QPoint(1, 1) << "http://a/";
        // Moving to that row 1 referrer after showing the button on row 2 leaves the button where
        // it was.
        QTest::newRow("start referrer keeps the last cell")
            << QList<QPoint>{{2, 2}, {2, 1}} << QPoint(2, 2) << "http://a/";
        QTest::newRow("referrer") << QList<QPoint>{{1, 1}, {2, 2}} << QPoint(2, 2) << "http://a/";
        // Row 3 is the blank last row. Moving onto it in either address column keeps the button on
        // row 2.
        QTest::newRow("blank row keeps the last cell") << QList<QPoint>{{1, 2}, {1, 3}} << QPoint(1, 2) << "http://a/1";
        QTest::newRow("blank row referrer keeps it") << QList<QPoint>{{1, 2}, {2, 3}} << QPoint(1, 2) << "http://a/1";
        // Status, title, description and header cells hide the button instead of keeping it.
        QTest::newRow("status column hides") << QList<QPoint>{{1, 2}, {0, 2}} << hidden << "";
        QTest::newRow("title column hides") << QList<QPoint>{{1, 2}, {3, 2}} << hidden << "";
        QTest::newRow("description column hides") << QList<QPoint>{{1, 2}, {4, 2}} << hidden << "";
        QTest::newRow("header hides") << QList<QPoint>{{1, 2}, {1, 0}} << hidden << "";
    }
    void hoverUrlGrid()
    {
        QFETCH(QList<QPoint>, moves);
        QFETCH(QPoint, over);
        QFETCH(QString, caption);
        const auto w = shownWindow();
        // Every column in sight, so the pointer can reach each.
        for (int col = 0; col < 5; ++col)
            w->MSHFlexGrid1->SetColWidth(col, 2000);
        fill(w->MSHFlexGrid1, {{"200", "http://a/", "You gave me this URL", "A", "a"},
                               {"404", "http://a/1", "http://a/", "", ""}});
        for (const QPoint &move : moves)
            hover(w->MSHFlexGrid1, move.y(), move.x());
        CommandButton *b = w->Command16;
        QCOMPARE(b->toolTip(), QStringLiteral("Open in web browser"));
        // The browser button takes the palette's tool-tip background as its button colour.
        QCOMPARE(b->palette().color(QPalette::Button), QPalette().color(QPalette::ToolTipBase));
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        // x < 0 marks the hidden case in the data.
        QCOMPARE(b->isVisible(), over.x() >= 0);
        if (over.x() >= 0) {
            QCOMPARE(Spider::HoverCaption(b), caption);
            QVERIFY(coversCell(b, w->MSHFlexGrid1, over.y(), over.x()));
        }
    }

    void hoverTwoColumnGrids_data()
    {
        QTest::addColumn<int>("page"); // 2 e-mails, 3 files
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<QString>("first");  // caption of the column-0 button, "-" hidden
        QTest::addColumn<QString>("second"); // caption of the column-1 button, "-" hidden
        // The same seven rows for each page. Only the item text and the row names differ.
        for (int page : {2, 3}) {
            const QByteArray p = page == 2 ? "e-mail: " : "file: ";
            const QString item = page == 2 ? QStringLiteral("sales@shop.org") : QStringLiteral("http://a/f.pdf");
            QTest::newRow(p + "item") << page << QList<QPoint>{{0, 1}} << item << "-";
            QTest::newRow(p + "referrer") << page << QList<QPoint>{{0, 1}, {1, 1}} << "-" << "http://a/";
            QTest::newRow(p + "blank row col 0") << page << QList<QPoint>{{0, 1}, {0, 2}} << item << "-";
            QTest::newRow(p + "blank row col 1") << page << QList<QPoint>{{1, 1}, {1, 2}} << "-" << "http://a/";
            QTest::newRow(p + "header") << page << QList<QPoint>{{0, 1}, {0, 0}} << "-" << "-";
            // After the referrer button has been shown, moving to the item on the same row shows
            // the item button and hides the referrer button.
            QTest::newRow(p + "item after referrer") << page << QList<QPoint>{{1, 1}, {0, 1}} << item << "-";
            // After the referrer, moving onto the blank row in column 0 leaves neither button
            // visible, unlike blank row col 0 from the item.
            QTest::newRow(p + "blank row col 0 after referrer")
                << page << QList<QPoint>{{1, 1}, {0, 2}} << "-" << "-";
        }
    }
    void hoverTwoColumnGrids()
    {
        QFETCH(int, page);
        QFETCH(QList<QPoint>, moves);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const auto w = shownWindow();
        FlexGrid *grid = page == 2 ? w->MSHFlexGrid2 : w->MSHFlexGrid3;
        // Column 0 and column 1 buttons: Command19 and Command20 for e-mails, Command17 and
        // Command18 for files.
        CommandButton *buttons[] = {page == 2 ? w->Command19 : w->Command17, page == 2 ? w->Command20 : w->Command18};
        QTest::mouseClick(page == 2 ? w->Option2 : w->Option3, Qt::LeftButton);
        fill(grid, {{page == 2 ? "sales@shop.org" : "http://a/f.pdf", "http://a/"}});
        for (const QPoint &move : moves)
            hover(grid, move.y(), move.x());
        const QString expected[] = {first, second};
        for (int c = 0; c < 2; ++c) {
            // "-" marks a button that must be hidden.
            QCOMPARE(buttons[c]->isVisible(), expected[c] != QLatin1String("-"));
            if (expected[c] != QLatin1String("-")) {
                QCOMPARE(Spider::HoverCaption(buttons[c]), expected[c]);
                QVERIFY(coversCell(buttons[c], grid, 1, c));
            }
        }
        // Colours and tool tips of the two buttons.
        QCOMPARE(buttons[1]->toolTip(), QStringLiteral("Open in web browser"));
        QCOMPARE(buttons[0]->toolTip(), page == 2 ? QStringLiteral("Send message") : QStringLiteral("Download"));
        QCOMPARE(buttons[0]->palette().color(QPalette::Button),
                 page == 2 ? QColor(192, 255, 192) : QColor(255, 224, 192));
        QCOMPARE(buttons[1]->palette().color(QPalette::Button), QPalette().color(QPalette::ToolTipBase));
        for (CommandButton *b : buttons)
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    }

    // Later grid changes leave a visible button as it was; the page hides it with itself.
    void hoverButtonIsStale()
    {
        const auto w = shownWindow();
        fill(w->MSHFlexGrid1, {{"404", "http://a/1", "http://a/", "", ""}});
        hover(w->MSHFlexGrid1, 1, 1);
        QVERIFY(w->Command16->isVisible());
        QTest::mouseClick(w->Command14, Qt::LeftButton); // "Remove Failed" takes the row
        // Only the header and the blank row remain, yet the button stays where it was with the
        // removed row's caption.
        QCOMPARE(w->MSHFlexGrid1->Rows(), 2);
        QVERIFY(w->Command16->isVisible());
        QCOMPARE(Spider::HoverCaption(w->Command16), QStringLiteral("http://a/1"));
        // Switching pages hides the button with its page, and switching back shows it again.
        QTest::mouseClick(w->Option2, Qt::LeftButton);
        QVERIFY(!w->Command16->isVisible());
        QTest::mouseClick(w->Option1, Qt::LeftButton);
        QVERIFY(w->Command16->isVisible());
    }

    // A button left over a row that "Remove Failed" took does nothing; over a
    // row that only moved up, or below which the crawl added rows, it opens
    // its caption.
    void hoverButtonOverAGoneRow_data()
    {
        QTest::addColumn<int>("row"); // the row hovered before the change
        QTest::addColumn<bool>("removeFailed"); // else a row is added
        QTest::addColumn<QStringList>("launched");
        QTest::newRow("its row removed") << 1 << true << QStringList();
        QTest::newRow("a row above removed") << 2 << true << QStringList({"http://a/2"});
        QTest::newRow("a row added") << 1 << false << QStringList({"http://a/1"});
    }
    void hoverButtonOverAGoneRow()
    {
        QFETCH(int, row);
        QFETCH(bool, removeFailed);
        QFETCH(QStringList, launched);
        const auto w = shownWindow();
        // The 404 row comes first, so Remove Failed takes row 1 and moves the 200 row up.
        fill(w->MSHFlexGrid1, {{"404", "http://a/1", "http://a/", "", ""}, {"200", "http://a/2", "http://a/", "", ""}});
        hover(w->MSHFlexGrid1, row, 1);
        QVERIFY(w->Command16->isVisible());
        if (removeFailed)
            QTest::mouseClick(w->Command14, Qt::LeftButton);
        else
            fill(w->MSHFlexGrid1, {{"Pending", "http://a/3", "http://a/2", "", ""}});
        QVERIFY(w->Command16->isVisible());
        QTest::mouseClick(w->Command16, Qt::LeftButton);
        QCOMPARE(m_launched, launched);
    }

    // ---- A caption with "&": shown as itself, no shortcut, used raw on a click.
    void ampersandCaption()
    {
        // Parent of the crawler window, so the crawler finds these fake windows as its main window
        // and hands recipients to them.
        FakeWindows main;
        main.resize(800, 600);
        main.show();
        const auto w = shownWindow(&main);
        QTest::mouseClick(w->Option2, Qt::LeftButton);
        // The address and the referrer both contain "&". The referrer also has "&&", which must
        // reach the launcher unchanged.
        fill(w->MSHFlexGrid2, {{"a&b@shop.org", "http://a/?x=1&&y=&z"}});
        hover(w->MSHFlexGrid2, 1, 0);
        QVERIFY(w->Command19->isVisible());
        QVERIFY(w->Command19->shortcut().isEmpty());
        QCOMPARE(w->Command19->text(), QStringLiteral("a&&b@shop.org")); // drawn as "a&b@shop.org"
        QTest::mouseClick(w->Command19, Qt::LeftButton);
        // The raw address is handed over with a single "&", not the caption's doubled form.
        QCOMPARE(main.recipients, QStringList({"a&b@shop.org"}));
        QCOMPARE(main.mailShown, 1);

        hover(w->MSHFlexGrid2, 1, 1);
        QVERIFY(w->Command20->isVisible());
        QVERIFY(w->Command20->shortcut().isEmpty());
        QTest::mouseClick(w->Command20, Qt::LeftButton);
        // The raw referrer text is launched, with "&&" kept as it was.
        QCOMPARE(m_launched, QStringList({"http://a/?x=1&&y=&z"}));
    }

    // ---- "Open in web browser": only http and https, one argument, no shell.
    void openInBrowser_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http, URL grid") << 1 << "http://a/x.html" << true;
        QTest::newRow("https, e-mail grid") << 2 << "https://a/contact" << true;
        QTest::newRow("http, file grid") << 3 << "http://a/files/" << true;
        // Shell characters are allowed. The address is launched unchanged as one argument.
        QTest::newRow("shell characters") << 1 << "http://a/p?q=1;rm$(id)&x='y'" << true;
        // Text that begins like a command-line option is refused, as are other schemes and an http
        // address with no host.
        QTest::newRow("option-like") << 1 << "--help http://a/" << false;
        QTest::newRow("file:") << 1 << "file:///etc/passwd" << false;
        QTest::newRow("smb:") << 2 << "smb://server/share/run.exe" << false;
        QTest::newRow("javascript:") << 3 << "javascript:alert(1)" << false;
        QTest::newRow("no host") << 1 << "http:///etc/passwd" << false;
    }
    void openInBrowser()
    {
        QFETCH(int, page);
        QFETCH(QString, address);
        QFETCH(bool, opened);
        const auto w = shownWindow();
        OptionButton *pageButtons[] = {w->Option1, w->Option2, w->Option3};
        FlexGrid *grids[] = {w->MSHFlexGrid1, w->MSHFlexGrid2, w->MSHFlexGrid3};
        CommandButton *buttons[] = {w->Command16, w->Command20, w->Command18};
        // The URL grid's referrer is column 2. The e-mail and file grids keep it in column 1.
        const int col = page == 1 ? 2 : 1;
        QTest::mouseClick(pageButtons[page - 1], Qt::LeftButton);
        if (page == 1)
            fill(grids[0], {{"200", "http://a/", address, "", ""}});
        else
            fill(grids[page - 1], {{"x", address}});
        hover(grids[page - 1], 1, col);
        QVERIFY(buttons[page - 1]->isVisible());
        QTest::mouseClick(buttons[page - 1], Qt::LeftButton);
        // Either exactly this address as one argument, or no launch at all, and no message either
        // way.
        QCOMPARE(m_launched, opened ? QStringList({address}) : QStringList());
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    // Addresses the crawl fetched with a blank, "|" or braces in them open in
    // the browser and download as the crawl fetched them: encoded, one argument.
    void crawledAddressesOpenAndDownload()
    {
        HttpTestServer site;
        site.route(QStringLiteral("/files/index.html"), 200,
                   "<a href=\"a|b {c}.html\">odd</a> <a href=\"Annual Report.pdf\">report</a>");
        // Only the percent-encoded paths are routed, so the crawl reaches these pages only if it
        // encodes the blank, "|" and braces.
        site.route(QStringLiteral("/files/a%7Cb%20%7Bc%7D.html"), 200, "<title>Odd</title>");
        site.route(QStringLiteral("/files/Annual%20Report.pdf"), 200, "%PDF-1.4 report");
        const QString endings = m_folder.filePath(QStringLiteral("s-files.qv"));
        // The endings file, listing only .pdf, exists while the window is made and is removed
        // right after. The window has read it by then, and later tests do not see it.
        putBytes(endings, ".pdf\r\n");
        const auto w = shownWindow();
        QFile::remove(endings);
        const QString start = site.url(QStringLiteral("/files/index.html"));
        // These keys go to the focused start-address box and start the crawl.
        QVERIFY(UserInput::key(Qt::Key_A, Qt::ControlModifier));
        QVERIFY(UserInput::type(start));
        QVERIFY(UserInput::key(Qt::Key_Return));
        // The grid shows the address as written in the link, while the launcher below gets the
        // encoded form.
        QCOMPARE(column(w->MSHFlexGrid1, 1), QStringList({start, site.url(QStringLiteral("/files/a|b {c}.html"))}));
        QCOMPARE(column(w->MSHFlexGrid1, 0), QStringList({"200", "200"}));

        hover(w->MSHFlexGrid1, 2, 1);
        QVERIFY(w->Command16->isVisible());
        QTest::mouseClick(w->Command16, Qt::LeftButton);
        QCOMPARE(m_launched, QStringList({site.url(QStringLiteral("/files/a%7Cb%20%7Bc%7D.html"))}));

        QTest::mouseClick(w->Option3, Qt::LeftButton);
        FlexGrid *files = w->MSHFlexGrid3;
        QCOMPARE(column(files, 0), QStringList({site.url(QStringLiteral("/files/Annual Report.pdf"))}));
        // Clicking the referrer first makes row 1 the current row. The download test shows that
        // nothing downloads while the blank last row is current.
        clickCell(files, 1, 1);
        hover(files, 1, 0);
        m_answer = m_folder.filePath(QStringLiteral("report.pdf"));
        clickCell(files, 1, 0);
        // Waits until the download has finished and its object is gone before reading the file.
        QTRY_VERIFY(!w->findChild<FileDownload *>());
        QCOMPARE(fileBytes(m_answer), QByteArray("%PDF-1.4 report"));
        QCOMPARE(MsgBox::shownForTests().size(), 1); // "No more pending URLs", nothing refused
        QFile::remove(m_answer);
    }

    // ---- "Download" from the file grid, against a local server.
    void download()
    {
        HttpTestServer site;
        // 12 bytes repeated 1000 times gives 12000 bytes. Passing the length keeps the zero byte
        // inside.
        const QByteArray bytes = QByteArray("\x7f" "ELF\x00\x01binary", 12).repeated(1000);
        // The route holds an encoded "../../" and a query, to check the saved name and where the
        // file is written.
        site.route(QStringLiteral("/files/..%2F..%2F.bashrc?v=1"), 200, bytes);
        const auto w = shownWindow();
        QTest::mouseClick(w->Option3, Qt::LeftButton);
        FlexGrid *grid = w->MSHFlexGrid3;
        const QString address = site.url(QStringLiteral("/files/..%2F..%2F.bashrc?v=1"));
        fill(grid, {{address, site.url()}});

        // The current cell is the blank last row: nothing happens.
        clickCell(grid, 2, 0);
        // Clicking the blank row made it current. Clicking the hover button below does not change
        // the current row.
        QCOMPARE(grid->Row(), 2);
        hover(grid, 1, 0);
        QVERIFY(w->Command17->isVisible());
        clickCell(grid, 1, 0); // on the button that covers the cell
        QCOMPARE(grid->Row(), 2);
        QVERIFY(m_proposedNames.isEmpty());
        // No dialog and no request, because the current row was the blank one.
        QCOMPARE(site.requestCount(), 0);

        // The current cell on the referrer of the row: the button's caption is fetched.
        clickCell(grid, 1, 1);
        hover(grid, 1, 0);
        m_answer = m_folder.filePath(QStringLiteral("saved.bin"));
        clickCell(grid, 1, 0);
        QCOMPARE(grid->Row(), 1);
        QCOMPARE(grid->Col(), 1);
        // The proposed name keeps no directory part, no query, and not the leading dot.
        QCOMPARE(m_proposedNames, QStringList({"_bashrc"}));
        auto *running = w->findChild<FileDownload *>();
        QVERIFY(running);
        QTRY_VERIFY(QFile::exists(m_answer));
        QCOMPARE(fileBytes(m_answer), bytes);
        // The saved file has no execute permission for anyone.
        QVERIFY(!(QFile::permissions(m_answer) & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)));
        // The encoded "../" did not lead to a file written under its decoded name in the folder.
        QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral(".bashrc"))));
        QVERIFY(MsgBox::shownForTests().isEmpty());
        QVERIFY(m_launched.isEmpty()); // never opened
        // The download object removes itself once finished.
        QTRY_VERIFY(!w->findChild<FileDownload *>());
        QFile::remove(m_answer);
    }

    // Closing the crawler window cancels its download: nothing is written.
    void closingCancelsTheDownload()
    {
        HttpTestServer site;
        HttpTestServer::Response slow;
        slow.body = "late";
        // The response is delayed 3 s, so the download is still running when the window closes.
        slow.delayMs = 3000;
        site.route(QStringLiteral("/slow.zip"), slow);
        auto w = shownWindow();
        QTest::mouseClick(w->Option3, Qt::LeftButton);
        fill(w->MSHFlexGrid3, {{site.url(QStringLiteral("/slow.zip")), site.url()}});
        clickCell(w->MSHFlexGrid3, 1, 0);
        hover(w->MSHFlexGrid3, 1, 0);
        m_answer = m_folder.filePath(QStringLiteral("slow.zip"));
        QTest::mouseClick(w->Command17, Qt::LeftButton);
        QPointer<FileDownload> running = w->findChild<FileDownload *>();
        QVERIFY(running);
        QSignalSpy finished(running.data(), &FileDownload::finished);
        // Waiting for the server to receive the request means the download is really running, not
        // just queued.
        QVERIFY(site.waitForRequests(1));
        QCOMPARE(running->state(), FileDownload::State::Running);
        QElapsedTimer timer;
        timer.start();
        // Closing emits finished once, with Cancelled, before close returns, as the next checks
        // require.
        w->close();
        // The download has ended as cancelled, and with the window it is gone:
        // nothing is left that could write the file later.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).value<FileDownload::State>(), FileDownload::State::Cancelled);
        w.reset();
        QVERIFY(running.isNull());
        // Under 2 s, shorter than the 3 s delay, so closing did not wait for the response.
        QVERIFY(timer.elapsed() < 2000);
        QVERIFY(!QFile::exists(m_answer));
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    // ---- "Remove Failed" before a run.
    void removeFailed_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("scanned");
        QTest::addColumn<int>("pending");
        // Scanned counts kept rows whose status is not "Pending", and Pending counts those that
        // are. Here "200" and "Pending" are kept, giving 1 and 1.
        QTest::newRow("two 404") << QStringList{"200", "404", "404", "Pending"} << QStringList{"200", "Pending"} << 1 << 1;
        // An empty status is kept and counts as scanned, so "" and "200" give Scanned 2.
        QTest::newRow("empty status kept") << QStringList{"", "500", "200"} << QStringList{"", "200"} << 2 << 0;
        // 3xx statuses go, and so do "pending" and "PENDING"; only the exact "Pending" stays
        // pending. "Status" is kept and counts as scanned.
        QTest::newRow("redirects and case") << QStringList{"301", "302", "303", "304", "pending", "Status", "PENDING"}
                                            << QStringList{"Status"} << 1 << 0;
        QTest::newRow("failed at both ends") << QStringList{"404", "Pending", "200", "410"}
                                             << QStringList{"Pending", "200"} << 1 << 1;
        QTest::newRow("no entries") << QStringList{} << QStringList{} << 0 << 0;
    }
    void removeFailed()
    {
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, left);
        QFETCH(int, scanned);
        QFETCH(int, pending);
        const auto w = shownWindow();
        // Rows with only status and URL. The URL's last part is the row's index in statuses.
        for (int i = 0; i < statuses.size(); ++i)
            w->MSHFlexGrid1->GridListAppend({statuses.at(i), QStringLiteral("http://a/%1").arg(i)});
        // Failed is reset to 0. Excluded and the fifth panel keep what they held.
        w->StatusBar1->SetPanelText(3, QStringLiteral("Failed: 9 "));
        w->StatusBar1->SetPanelText(4, QStringLiteral("Excluded: 3 "));
        w->StatusBar1->SetPanelText(5, QStringLiteral("http://a/"));
        QTest::mouseClick(w->Command14, Qt::LeftButton);
        QCOMPARE(column(w->MSHFlexGrid1, 0), left);
        // Kept rows plus header and blank row. Two kept rows give Rows() == 4.
        QCOMPARE(w->MSHFlexGrid1->Rows(), int(left.size()) + 2);
        QVERIFY(w->MSHFlexGrid1->TextMatrix(w->MSHFlexGrid1->Rows() - 1, 1).isEmpty());
        // Each row kept its own URL.
        for (int row = 1; row <= left.size(); ++row) {
            // The number at the end of the URL leads back to the status the row started with.
            const int queued = int(w->MSHFlexGrid1->TextMatrix(row, 1).section(QLatin1Char('/'), -1).toInt());
            QCOMPARE(statuses.at(queued), left.at(row - 1));
        }
        QCOMPARE(w->Option1->text(), QStringLiteral("URLs (%1)").arg(left.size()));
        QCOMPARE(w->StatusBar1->PanelText(1), QStringLiteral("Scanned: %1 ").arg(scanned));
        QCOMPARE(w->StatusBar1->PanelText(2), QStringLiteral("Pending: %1 ").arg(pending));
        QCOMPARE(w->StatusBar1->PanelText(3), QStringLiteral("Failed: 0 "));
        QCOMPARE(w->StatusBar1->PanelText(4), QStringLiteral("Excluded: 3 "));
        QCOMPARE(w->StatusBar1->PanelText(5), QStringLiteral("http://a/"));
    }

    // An edit left open on the URL grid is dropped when "Remove Failed" moves or
    // takes the row it was made on: its text never lands in another row.
    void removeFailedWithAnOpenEdit_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("editedRow");
        QTest::addColumn<QStringList>("titles"); // of the rows left, the blank row last
        // The 404 row 1 goes and the edited row moves up. The typed "x" is dropped, and the moved
        // row keeps its title t1.
        QTest::newRow("a row above goes") << QStringList{"404", "200"} << 2 << QStringList{"t1", ""};
        QTest::newRow("the edited row goes") << QStringList{"200", "404"} << 2 << QStringList{"t0", ""};
        // Rows below the edit go, so the edit's row stays in place and the "x" is written there.
        QTest::newRow("only rows below go") << QStringList{"200", "404"} << 1 << QStringList{"x", ""};
    }
    void removeFailedWithAnOpenEdit()
    {
        QFETCH(QStringList, statuses);
        QFETCH(int, editedRow);
        QFETCH(QStringList, titles);
        const auto w = shownWindow();
        FlexGrid *grid = w->MSHFlexGrid1;
        for (int col = 0; col < 5; ++col)
            grid->SetColWidth(col, 1500);
        for (int i = 0; i < statuses.size(); ++i)
            grid->GridListAppend({statuses.at(i), QStringLiteral("http://a/%1").arg(i), "http://a/",
                                  QStringLiteral("t%1").arg(i), ""});
        // Clicking the title cell makes it current and gives the grid focus.
        clickCell(grid, editedRow, 3);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
        // A printable key on the grid opens the editor box with that key in it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        QVERIFY(w->Text17->isVisible());
        QTest::mouseClick(w->Command14, Qt::LeftButton);
        clickCell(grid, 1, 1); // back on the grid: an edit still open is written now
        QStringList left;
        // Runs through the blank last row too, so titles lists it last as "".
        for (int row = 1; row < grid->Rows(); ++row)
            left.append(grid->TextMatrix(row, 3));
        QCOMPARE(left, titles);
    }

    // ---- The status bar's counts after a page and after "Remove Failed" are
    // one count of the grid: they agree, also when the user has put a crawled
    // row back to "Pending" and crawled it again.
    void countsAfterACrawlAndRemoveFailedAgree()
    {
        HttpTestServer site;
        site.route(QStringLiteral("/c/index.html"), 200,
                   "<html><head><title>I</title></head><body><a href=\"a.html\">a</a><a href=\"b.html\">b</a>"
                   "<a href=\"missing.html\">m</a></body></html>");
        site.route(QStringLiteral("/c/a.html"), 200, "<html><head><title>A</title></head></body></html>");
        site.route(QStringLiteral("/c/b.html"), 200, "<html><head><title>B</title></head></body></html>");
        const auto w = shownWindow();
        const auto panels = [&w] {
            return QStringList({w->StatusBar1->PanelText(1), w->StatusBar1->PanelText(2), w->StatusBar1->PanelText(3)});
        };
        QWidget *focus = QApplication::focusWidget();
        QCOMPARE(focus, static_cast<QWidget *>(w->Text1));
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, site.url(QStringLiteral("/c/index.html")));
        QTest::keyClick(focus, Qt::Key_Return);
        // missing.html is unrouted, so its row shows 404.
        QCOMPARE(column(w->MSHFlexGrid1, 0), QStringList({"200", "200", "200", "404"}));
        // Scanned counts every row that is not pending, the 404 included.
        QCOMPARE(panels(), QStringList({"Scanned: 4 ", "Pending: 0 ", "Failed: 1 "}));
        QTest::mouseClick(w->Command14, Qt::LeftButton);
        QCOMPARE(w->Option1->text(), QStringLiteral("URLs (3)"));
        QCOMPARE(panels(), QStringList({"Scanned: 3 ", "Pending: 0 ", "Failed: 0 "}));

        // The second row's status typed back to "Pending" in the grid's editor.
        FlexGrid *grid = w->MSHFlexGrid1;
        for (int col = 0; col < 5; ++col)
            grid->SetColWidth(col, 1500);
        clickCell(grid, 2, 1);
        // Backtab moves the current cell from column 1 to column 0, the status.
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(grid->Col(), 0);
        // The "P" opens the editor, and the rest is typed into it.
        QTest::keyClicks(grid, QStringLiteral("P"));
        QVERIFY(w->Text17->isVisible());
        QTest::keyClicks(w->Text17, QStringLiteral("ending"));
        QTest::keyClick(w->Text17, Qt::Key_Return);
        QCOMPARE(column(grid, 0), QStringList({"200", "Pending", "200"}));
        // Resuming fetches the row set back to "Pending", so a.html is fetched a second time.
        QTest::mouseClick(w->CmdToggle, Qt::LeftButton); // "Resume"
        QCOMPARE(column(grid, 0), QStringList({"200", "200", "200"}));
        int fetchesOfA = 0;
        for (const HttpTestServer::Request &request : site.requests())
            fetchesOfA += request.target == "/c/a.html" ? 1 : 0;
        QCOMPARE(fetchesOfA, 2);
        const QStringList afterThePage = panels();
        QCOMPARE(afterThePage, QStringList({"Scanned: 3 ", "Pending: 0 ", "Failed: 0 "}));
        // Remove Failed recounts the grid and gives the same panels as the page did.
        QTest::mouseClick(w->Command14, Qt::LeftButton);
        QCOMPARE(panels(), afterThePage);
        QCOMPARE(w->Option1->text(), QStringLiteral("URLs (3)"));
    }

    // ---- "Remove Failed" during a run: the page in hand gets its results in its own row.
    void removeFailedDuringARun()
    {
        HttpTestServer site;
        const auto page = [](const char *title, const QByteArray &links) {
            return QByteArray("<html><head><title>") + title + "</title></head><body>" + links + "</body></html>";
        };
        // Rows follow discovery order: 0.html is row 1, missing1 and missing2 are rows 2 and 3
        // (both 404), 1.html is row 4 and 2.html is row 5.
        site.route(QStringLiteral("/r/0.html"), 200,
                   page("Zero", "<a href=\"missing1\">m</a><a href=\"missing2\">m</a><a href=\"1.html\">1</a>"
                                "<a href=\"2.html\">2</a>"));
        HttpTestServer::Response slowOne;
        slowOne.body = page("One", "");
        // The 300 ms delay keeps row 4 in hand while the timer acts.
        slowOne.delayMs = 300;
        site.route(QStringLiteral("/r/1.html"), slowOne);
        site.route(QStringLiteral("/r/2.html"), 200, page("Two", ""));
        const auto window = shownWindow();
        Spider *w = window.get();
        // While 1.html (row 4) is in hand, the two 404 rows above it go.
        int rowWhenPressed = 0;
        int rowAfter = 0;
        QString captionAfter;
        auto *watch = new QTimer(w);
        connect(watch, &QTimer::timeout, w, [&] {
            // Acts only once row 4 is being fetched and row 3 already shows 404, that is, after
            // both missing pages failed.
            if (w->currentRow != 4 || w->MSHFlexGrid1->TextMatrix(3, 0) != QLatin1String("404"))
                return;
            watch->stop();
            rowWhenPressed = w->currentRow;
            // The removal takes rows 2 and 3 while row 4 is in hand, so the page in hand becomes
            // row 2.
            QTest::mouseClick(w->Command14, Qt::LeftButton);
            rowAfter = w->currentRow;
            captionAfter = w->Option1->text();
        });
        watch->start(0);
        QWidget *focus = QApplication::focusWidget();
        QCOMPARE(focus, static_cast<QWidget *>(w->Text1));
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focus, site.url(QStringLiteral("/r/0.html")));
        QTest::keyClick(focus, Qt::Key_Return);
        QCOMPARE(rowWhenPressed, 4);
        // The current row moved from 4 to 2. One.html's results were then written into that moved
        // row, not into old row 4.
        QCOMPARE(rowAfter, 2);
        QCOMPARE(captionAfter, QStringLiteral("URLs (3)"));
        QCOMPARE(column(w->MSHFlexGrid1, 1),
                 QStringList({site.url("/r/0.html"), site.url("/r/1.html"), site.url("/r/2.html")}));
        QCOMPARE(column(w->MSHFlexGrid1, 0), QStringList({"200", "200", "200"}));
        QCOMPARE(column(w->MSHFlexGrid1, 3), QStringList({"Zero", "One", "Two"}));
        // The next pages write the failed count of the run again.
        QCOMPARE(w->StatusBar1->PanelText(3), QStringLiteral("Failed: 2 "));
    }
};

QV_TEST_CLASS(TestCrawlerResults)
#include "test_crawlerresults.moc"
