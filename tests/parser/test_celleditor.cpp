// The in-place cell editor on the report grid (box Text9), driven by real key
// presses and mouse clicks on the shown, active window; and one editor bound to
// a grid and box of another page, as the crawler binds its URL grid.
#include "TestFolder.h"
#include "TestRegistry.h"

#include "report/CellEditor.h"
#include "parser/Quovane.h"
#include "platform/FlexGrid.h"

#include <QtTest>

#include <memory>

namespace {
// The pixel point in the middle of a cell, in the grid's (and its viewport's) coordinates.
QPoint cellCentre(const FlexGrid &grid, int row, int col)
{
    // Grid positions and sizes come in units fifteen to a pixel, so the cell's middle is found in
    // those units and then divided; a column at 1200 with width 900 gives x = (1200 + 450) / 15 =
    // 110.
    return QPoint((grid.ColPos(col) + grid.ColWidth(col) / 2) / 15, (grid.RowPos(row) + grid.RowHeight(row) / 2) / 15);
}
} // namespace

// Each test gets a fresh, shown and active window whose report grid holds a header row, three
// filled rows and a blank last row, with the focus on the grid and the editor closed.
class TestCellEditor : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;
    // Owned per test: init creates it and cleanup destroys it, so no edit, focus or current cell
    // carries over from one test to the next.
    std::unique_ptr<Quovane> m_window;
    // Both point into m_window's widgets and are valid only between init and cleanup.
    FlexGrid *m_grid = nullptr;
    TextBox *m_box = nullptr;

    // Row is set before column; each setter moves the current cell, and a move closes an open
    // editor and writes its text into the cell being left, as leaveCellWritesIntoTheCellLeft
    // shows.
    void moveTo(int row, int col)
    {
        m_grid->SetRow(row);
        m_grid->SetCol(col);
    }
    // The box lies exactly over the grid's current cell.
    void verifyOverCurrentCell()
    {
        // Box and grid are placed in the same units, so the box's position is the grid's own
        // offset plus the cell's offset inside the grid.
        QCOMPARE(m_box->Left(), m_grid->Left() + m_grid->CellLeft());
        QCOMPARE(m_box->Top(), m_grid->Top() + m_grid->CellTop());
        QCOMPARE(m_box->Width(), m_grid->CellWidth());
        QCOMPARE(m_box->Height(), m_grid->CellHeight());
    }
    void verifyClosed()
    {
        // Closing hands the focus back to the grid; a box that is merely hidden while the focus
        // sits elsewhere fails here.
        QVERIFY(!m_box->Visible());
        QVERIFY(m_grid->hasFocus());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
    }

    void init()
    {
        m_window = std::make_unique<Quovane>();
        m_window->show();
        // Real key presses and clicks reach a widget only in the active window, so the test waits
        // for activation before any input.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->Option3->click();
        m_grid = m_window->ReportGrid();
        m_box = m_window->Text9;
        // After these three appends the grid has 5 rows: header row 0, the rows 1 to 3 added here,
        // and a blank row 4 that the Up and Down cases reach.
        m_grid->GridListAppend({"", "http://one.example/", "One", "The first page", "a@one.example"});
        m_grid->GridListAppend({"", "http://two.example/", "Two", "The second page", "b@two.example"});
        m_grid->GridListAppend({"", "http://three.example/", "Three", "The third page", ""});
        QCOMPARE(m_grid->Rows(), 5);
        m_grid->setFocus();
        QVERIFY(m_grid->hasFocus());
        QVERIFY(!m_box->Visible());
    }

    void cleanup()
    {
        m_window.reset();
    }

    void letterReplacesTheCellText()
    {
        moveTo(2, 3);
        // A printable key opens the editor with that key alone in place of the cell's text and the
        // caret after it; the cell keeps its old text until the editor closes.
        QTest::keyClick(m_grid, 'x');
        QVERIFY(m_box->Visible());
        QVERIFY(m_box->hasFocus());
        QCOMPARE(m_box->Text(), QStringLiteral("x"));
        QCOMPARE(m_box->cursorPosition(), 1);
        verifyOverCurrentCell();
        QCOMPARE(m_grid->TextMatrix(2, 3), QStringLiteral("The second page")); // not yet written

        QTest::keyClicks(m_box, "yz");
        // Return writes the box's text into the cell it was opened on and leaves the current cell
        // where it was.
        QTest::keyClick(m_box, Qt::Key_Return);
        verifyClosed();
        QCOMPARE(m_grid->TextMatrix(2, 3), QStringLiteral("xyz"));
        QCOMPARE(m_grid->Row(), 2);
        QCOMPARE(m_grid->Col(), 3);
    }

    // "Clear results" closes an open editor without writing: its text never
    // lands in the rows that the running loop adds afterwards.
    void clearResultsClosesTheEditorWithoutWriting()
    {
        moveTo(3, 2);
        // After the first key the focus is in the box, so keys go to whatever holds the focus, as
        // a user's typing does.
        QTest::keyClick(QApplication::focusWidget(), 'x');
        QVERIFY(m_box->Visible());
        QTest::keyClicks(QApplication::focusWidget(), "yz");
        // Command10 is the "Clear results" button; the editor holds "xyz" over cell (3,2) when it
        // is clicked.
        QTest::mouseClick(m_window->Command10, Qt::LeftButton);
        QVERIFY(!m_box->Visible());
        // The new rows fill rows 1 to 3 again, so the cell (3,2) the editor was opened on now
        // holds a fresh title.
        for (const char *url : {"http://a.example/", "http://b.example/", "http://c.example/"})
            m_grid->GridListAppend({"", QString::fromLatin1(url), "T", "D", ""});
        // Clicking a grid cell and then pressing Down are both moves that would write a
        // still-pending edit into the cell being left.
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(*m_grid, 1, 1));
        QVERIFY(m_grid->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Every cell, header and fixed column included, is checked, since a late write could land
        // anywhere the current cell has been.
        for (int row = 0; row < m_grid->Rows(); ++row) {
            for (int col = 0; col < m_grid->Cols(); ++col)
                QVERIFY2(m_grid->TextMatrix(row, col) != QStringLiteral("xyz"), qPrintable(QString::number(row)));
        }
        // Row 3 column 2 is exactly where "xyz" would have gone; it holds the third new row's
        // title instead.
        QCOMPARE(m_grid->TextMatrix(3, 2), QStringLiteral("T"));
    }

    // Control keys open the editor on the cell's own text; Esc then keeps it.
    void controlKeysShowTheCellText_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void controlKeysShowTheCellText()
    {
        QFETCH(int, key);
        moveTo(1, 1);
        QTest::keyClick(m_grid, Qt::Key(key));
        QVERIFY(m_box->Visible());
        QVERIFY(m_box->hasFocus());
        QCOMPARE(m_box->Text(), QStringLiteral("http://one.example/"));
        QCOMPARE(m_box->cursorPosition(), 19);
        verifyOverCurrentCell();

        QTest::keyClicks(m_box, "changed");
        // Esc discards the typed "changed" and leaves the cell's text as it was.
        QTest::keyClick(m_box, Qt::Key_Escape);
        verifyClosed();
        QCOMPARE(m_grid->TextMatrix(1, 1), QStringLiteral("http://one.example/"));
    }

    // Enter writes back whatever the shift state; Esc never does.
    void closingKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("written");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
        QTest::newRow("Shift+Esc") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << false;
    }
    void closingKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, written);
        moveTo(3, 4);
        // Cell (3,4) is the third row's empty e-mail, so an unwritten close leaves an empty string
        // and a written one leaves "e".
        QTest::keyClick(m_grid, 'e');
        QTest::keyClick(m_box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        verifyClosed();
        QCOMPARE(m_grid->TextMatrix(3, 4), written ? QStringLiteral("e") : QString());
        QCOMPARE(m_grid->Row(), 3);
    }

    void rightClickOpensOverTheCurrentCell()
    {
        moveTo(2, 2);
        // A right press elsewhere neither moves the current cell nor opens there.
        QTest::mouseClick(m_grid->viewport(), Qt::RightButton, {}, cellCentre(*m_grid, 3, 4));
        QCOMPARE(m_grid->Row(), 2);
        QCOMPARE(m_grid->Col(), 2);
        QVERIFY(m_box->Visible());
        QVERIFY(m_box->hasFocus());
        QCOMPARE(m_box->Text(), QStringLiteral("Two"));
        // "Two" is 3 characters; the caret sits after the last one.
        QCOMPARE(m_box->cursorPosition(), 3);
        verifyOverCurrentCell();
    }

    void leftClickDoesNotOpen()
    {
        // A left click moves the current cell to the cell under the pointer without opening the
        // editor.
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(*m_grid, 3, 2));
        QCOMPARE(m_grid->Row(), 3);
        QCOMPARE(m_grid->Col(), 2);
        QVERIFY(!m_box->Visible());
    }

    // Up and Down write into the edited cell, then move one row within 1..Rows-1.
    void upAndDown_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("newRow");
        // Row 0 is the header and row 4 the blank last row, so Up stops at 1 and Down at Rows - 1
        // = 4.
        QTest::newRow("Up from row 3") << 3 << int(Qt::Key_Up) << 2;
        QTest::newRow("Up from row 2") << 2 << int(Qt::Key_Up) << 1;
        QTest::newRow("Up on row 1 stays") << 1 << int(Qt::Key_Up) << 1;
        QTest::newRow("Down from row 1") << 1 << int(Qt::Key_Down) << 2;
        QTest::newRow("Down to the blank row") << 3 << int(Qt::Key_Down) << 4;
        QTest::newRow("Down on the blank row stays") << 4 << int(Qt::Key_Down) << 4;
    }
    void upAndDown()
    {
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(int, newRow);
        moveTo(row, 2);
        QTest::keyClick(m_grid, 'Q');
        // The arrow goes to the box, which closes, writes "Q" into the edited cell and only then
        // moves the row.
        QTest::keyClick(m_box, Qt::Key(key));
        verifyClosed();
        QCOMPARE(m_grid->TextMatrix(row, 2), QStringLiteral("Q"));
        QCOMPARE(m_grid->Row(), newRow);
        QCOMPARE(m_grid->Col(), 2);
        // When the row moved, the new row's cell is untouched by the write.
        if (newRow != row)
            QVERIFY(m_grid->TextMatrix(newRow, 2) != QStringLiteral("Q"));
        // Typing opens it again on the new row.
        QTest::keyClick(m_grid, 'R');
        QVERIFY(m_box->Visible());
        verifyOverCurrentCell();
    }

    // Tab walks every cell, fixed ones included, and keeps the focus on the grid.
    void tabWalk_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("newRow");
        QTest::addColumn<int>("newCol");
        // The walk runs row by row: past column 4 it goes to column 0 of the next row, past the
        // last cell (4,4) to the corner (0,0), and Shift+Tab on (0,0) stays put.
        QTest::newRow("next column") << 1 << 1 << false << 1 << 2;
        QTest::newRow("from column 0") << 2 << 0 << false << 2 << 1;
        QTest::newRow("end of a row") << 2 << 4 << false << 3 << 0;
        QTest::newRow("end of the header") << 0 << 4 << false << 1 << 0;
        QTest::newRow("last cell to the header") << 4 << 4 << false << 0 << 0;
        QTest::newRow("back a column") << 2 << 3 << true << 2 << 2;
        QTest::newRow("back from column 0") << 2 << 0 << true << 1 << 4;
        QTest::newRow("back into the header") << 1 << 0 << true << 0 << 4;
        QTest::newRow("back at the first cell") << 0 << 0 << true << 0 << 0;
    }
    void tabWalk()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(bool, shift);
        QFETCH(int, newRow);
        QFETCH(int, newCol);
        moveTo(row, col);
        if (shift)
            QTest::keyClick(m_grid, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(m_grid, Qt::Key_Tab);
        QCOMPARE(m_grid->Row(), newRow);
        QCOMPARE(m_grid->Col(), newCol);
        // Tab never opens the editor; the box stays hidden and the grid keeps the focus.
        verifyClosed();
    }

    // A fixed cell is grey until the grid leaves it; then it is white.
    void leavingACellTurnsItWhite_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        // Each case is a fixed cell: row 0, column 0 or both.
        QTest::newRow("corner") << 0 << 0;
        QTest::newRow("header") << 0 << 3;
        QTest::newRow("column 0") << 3 << 0;
    }
    void leavingACellTurnsItWhite()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        const QColor white(0xFF, 0xFF, 0xFF);
        moveTo(row, col);
        QVERIFY(m_grid->CellBackColor() != white);
        // Tab and then Shift+Tab leave the cell and come back to it, so the colour read afterwards
        // is the one the leaving left behind.
        QTest::keyClick(m_grid, Qt::Key_Tab);
        QTest::keyClick(m_grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(m_grid->Row(), row);
        QCOMPARE(m_grid->Col(), col);
        QCOMPARE(m_grid->CellBackColor(), white);
    }

    // Clicking another control leaves the editor open; clicking the grid
    // writes into the edited cell before the click moves the current cell.
    void focusBackToTheGridWritesBack()
    {
        moveTo(1, 2);
        QTest::keyClick(m_grid, 'N');
        // Clicking another control moves the focus away without closing the editor, and the grid
        // still shows the old text "One".
        QTest::mouseClick(m_window->Text8, Qt::LeftButton);
        QVERIFY(m_window->Text8->hasFocus());
        QVERIFY(m_box->Visible());
        QCOMPARE(m_box->Text(), QStringLiteral("N"));
        QCOMPARE(m_grid->TextMatrix(1, 2), QStringLiteral("One"));

        // The click lands on (3,3); the write goes into (1,2), the cell the editor was opened on,
        // before the current cell moves.
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cellCentre(*m_grid, 3, 3));
        verifyClosed();
        QCOMPARE(m_grid->TextMatrix(1, 2), QStringLiteral("N"));
        QCOMPARE(m_grid->Row(), 3);
        QCOMPARE(m_grid->Col(), 3);
        QCOMPARE(m_grid->TextMatrix(3, 3), QStringLiteral("The third page"));
    }

    // The grid leaving its cell writes into the cell being left.
    void leaveCellWritesIntoTheCellLeft()
    {
        moveTo(1, 3);
        QTest::keyClick(m_grid, 'K');
        // A move made in code, not by a key, is enough: the editor closes and writes into row 1,
        // not into row 2.
        m_grid->SetRow(2);
        QVERIFY(!m_box->Visible());
        QCOMPARE(m_grid->TextMatrix(1, 3), QStringLiteral("K"));
        QCOMPARE(m_grid->TextMatrix(2, 3), QStringLiteral("The second page"));
    }

    // The caret stops after 1000 characters; the whole text goes back.
    void longTexts_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("caret");
        // Lengths on both sides of 1000: the caret ends at the smaller of the text's length and
        // 1000.
        QTest::newRow("999") << 999 << 999;
        QTest::newRow("1000") << 1000 << 1000;
        QTest::newRow("1500") << 1500 << 1000;
        QTest::newRow("40000") << 40000 << 1000;
    }
    void longTexts()
    {
        QFETCH(int, length);
        QFETCH(int, caret);
        QString text;
        // Letters a to z repeat, so a text of any length is built one character at a time.
        for (int i = 0; i < length; ++i)
            text += QChar(u'a' + i % 26);
        m_grid->SetTextMatrix(2, 3, text);
        moveTo(2, 3);
        // Space opens the editor on the cell's own text, the whole of it.
        QTest::keyClick(m_grid, Qt::Key_Space);
        QCOMPARE(m_box->Text().size(), length);
        QCOMPARE(m_box->cursorPosition(), caret);
        QTest::keyClick(m_box, Qt::Key_Return);
        // The box gives back the whole text even where it is longer than 1000 characters.
        QCOMPARE(m_grid->TextMatrix(2, 3), text);
    }

    // Another page's grid and box, bound the same way: the same rules hold.
    void anyGridAndBox()
    {
        QWidget page;
        page.resize(600, 300);
        auto *grid = new FlexGrid(&page);
        grid->SetCols(5);
        // Sizes here are in the grid's units, fifteen to a pixel, so 8000 wide is about 533 pixels
        // on the 600-pixel page.
        grid->Move(0, 600, 8000, 3000);
        const QStringList header = {"Status", "URL", "Referrer", "Title", "Description"};
        for (int col = 0; col < 5; ++col)
            grid->SetTextMatrix(0, col, header.at(col));
        grid->GridListAppend({"200 OK", "http://a.example/", "You gave me this URL", "A", "Page A"});
        auto *box = new TextBox(&page);
        box->Move(5040, 1680, 615, 285);
        box->SetVisible(false);
        // The editor is bound with no pointer kept; the test reaches it only through key presses
        // on the grid and box.
        new CellEditor(grid, box);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        grid->setFocus();

        grid->SetRow(1);
        grid->SetCol(0);
        // Column 0 is fixed, yet a letter on it opens the editor all the same.
        QTest::keyClick(grid, 'F');
        QVERIFY(box->Visible());
        QCOMPARE(box->Left(), grid->Left() + grid->CellLeft());
        QCOMPARE(box->Top(), grid->Top() + grid->CellTop());
        // This grid has the header, one appended row and a blank row 2, so Down from row 1 lands
        // on the blank row.
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(grid->TextMatrix(1, 0), QStringLiteral("F"));
        QCOMPARE(grid->Row(), 2);
        grid->SetCol(4);
        // Tab from the last cell (2,4) wraps to the corner (0,0), as on the report grid.
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->Row(), 0);
        QCOMPARE(grid->Col(), 0);
    }
};

QV_TEST_CLASS(TestCellEditor)
#include "test_celleditor.moc"
