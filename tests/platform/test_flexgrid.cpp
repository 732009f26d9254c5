/*
 * Exercises a grid widget and its item model through edits, mouse, keys, painting and
 * accessibility, and compares each answer with a plain scan of the cells or with a second grid
 * given the same work. The static helpers build shown grids, fill list grids from a seeded
 * generator, and check the index answers (FindRow, CountText, FirstPendingRow, PendingCount)
 * against scans, so the randomized tests rest on them. Tests that swap the model's text hash do it
 * through a guard that sets the hash back to null when it goes out of scope. Seeded generators
 * make every random run repeat exactly for its data row.
 */
#include "PostedEvents.h"
#include "TestRegistry.h"

#include "platform/FlexGrid.h"
#include "platform/FlexGridModel.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <vector>

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Tests set this to zero just before the work they measure, so it holds only the paints that
    // came after.
    int paints = 0;

protected:
    // Returns false so that the paint still reaches the widget; the filter only watches.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A mouse move without buttons, as the window system sends it to a tracking widget.
static void hover(FlexGrid &grid, const QPoint &pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    // The event goes to the viewport, the widget that the grid's mouse tests click on, and
    // sendEvent delivers it at once, so MouseMove handlers have already run when hover returns.
    QWidget *viewport = grid.viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// The pixel in the middle of a cell as the grid shows it.
static QPoint cellCentre(const FlexGrid &grid, int row, int col)
{
    // Column positions come in twips, so dividing by Twips::perPixel gives the left pixel, and
    // half the column's pixel width is added; the row's middle is found the same way from RowPos
    // and RowHeight.
    const int x = grid.ColPos(col) / Twips::perPixel + Twips::toPixels(grid.ColWidth(col)) / 2;
    const int y = grid.RowPos(row) / Twips::perPixel + grid.RowHeight(row) / Twips::perPixel / 2;
    return QPoint(x, y);
}

// A shown grid; null when it never became exposed (the caller's QVERIFY fails
// then: mouse and paint tests mean nothing on a grid that is not on show).
static std::unique_ptr<FlexGrid> shownGrid(int rows, int cols)
{
    // Columns are set before rows, and the grid is moved to the origin with a fixed size before it
    // is shown, so every test that uses it starts from the same layout.
    auto grid = std::make_unique<FlexGrid>();
    grid->SetCols(cols);
    grid->SetRows(rows);
    grid->Move(0, 0, 6000, 3000);
    grid->show();
    // qWaitForWindowExposed returns false if the window is not exposed before its timeout.
    if (!QTest::qWaitForWindowExposed(grid.get()))
        return nullptr;
    return grid;
}

// Lets std::vector<int> serve as a QTest data column and be fetched with QFETCH in the RemoveRows
// test.
Q_DECLARE_METATYPE(std::vector<int>)

// A list grid: header row 0, rows 1 to rows-1 with a status (column 0,
// "Pending" or "Scanned"), a repeated text (column 1, indexed) and a text of
// its own (column 2), every other row's column-2 cell coloured.
static void fillListGrid(FlexGrid &grid, int rows, QRandomGenerator &random)
{
    // The status and indexed columns are named before any cell is written, so both indexes see
    // every write that follows.
    grid.SetCols(3);
    grid.SetRows(rows);
    grid.SetStatusColumn(0);
    grid.SetIndexedColumn(1);
    grid.SetTextMatrix(0, 0, QStringLiteral("Status"));
    for (int row = 1; row < rows; ++row) {
        // bounded(3u) is 0 about one time in three, so most rows hold the pending text and some
        // hold "Scanned".
        grid.SetTextMatrix(row, 0, random.bounded(3u) == 0 ? QStringLiteral("Scanned") : FlexGrid::Pending());
        // Only four texts from "u0" to "u3" are used, so each one is shared by many rows of the
        // indexed column.
        grid.SetTextMatrix(row, 1, QStringLiteral("u%1").arg(random.bounded(4u)));
        grid.SetTextMatrix(row, 2, QStringLiteral("r%1").arg(row));
        // SetCellBackColor colours the current cell, so SetRow and SetCol have to move there
        // first; this leaves the current cell on the last even row, and callers set their own
        // current row afterwards.
        if (row % 2 == 0) {
            grid.SetRow(row);
            grid.SetCol(2);
            grid.SetCellBackColor(QColor(row, 0, 0));
        }
    }
}

// Every cell with its colour, row by row.
static QStringList gridCells(const FlexGrid &grid)
{
    // Each entry is "text/#rrggbb", so comparing two lists checks both where the texts landed and
    // where the colours went.
    QStringList cells;
    for (int row = 0; row < grid.Rows(); ++row) {
        for (int col = 0; col < grid.Cols(); ++col)
            cells << grid.TextMatrix(row, col) + QLatin1Char('/') + grid.model()->backColor(row, col).name();
    }
    return cells;
}

// The index answers of every column and text, from every row, against a scan.
static bool indexesMatchScan(const FlexGrid &grid, const QStringList &texts)
{
    // Every column is checked, indexed or not, so FindRow and CountText must answer right for
    // plain columns as well.
    for (int col = 0; col < grid.Cols(); ++col) {
        for (const QString &text : texts) {
            int count = 0;
            for (int row = 0; row < grid.Rows(); ++row)
                count += grid.TextMatrix(row, col) == text ? 1 : 0;
            if (grid.CountText(col, text) != count)
                return false;
            // The walk goes from Rows() upwards to 0 so that `next` can be updated in one pass;
            // for example, with the text in rows 2 and 5 of 7 rows, from 7 and 6 expect -1, from 5
            // to 3 expect 5, and from 2 to 0 expect 2.
            int next = -1; // the first row at or below `from` holding the text
            for (int from = grid.Rows(); from >= 0; --from) {
                // from equal to Rows() is one past the last row, where FindRow must answer -1.
                if (from < grid.Rows() && grid.TextMatrix(from, col) == text)
                    next = from;
                if (grid.FindRow(col, text, from) != next)
                    return false;
                // FirstPendingRow is checked only at from equal to FixedRows, because it is the
                // first pending row below the fixed rows.
                if (col == 0 && text == FlexGrid::Pending() && from == grid.FixedRows()
                    && grid.FirstPendingRow() != next)
                    return false;
            }
        }
    }
    // PendingCount must equal the count of the pending text over the whole of column 0, fixed rows
    // included.
    return grid.PendingCount() == grid.CountText(0, FlexGrid::Pending());
}

// Hashes the model's indexes may be given, so that different texts collide.
static quint64 oneHashForAll(QStringView)
{
    // Every text gets the same hash, so every text in a column lands in one bucket and must be
    // told apart by comparing the texts themselves.
    return 42;
}
static quint64 hashOfLength(QStringView text)
{
    // Texts of equal length collide: "Pending", "Scanned" and "Failed!" all have 7 characters and
    // so share a hash.
    return quint64(text.size());
}

// Gives the model's indexes a hash for the life of the guard.
struct TextHashForTest {
    // setTextHashForTests is static, so the hash applies to every FlexGridModel until the guard is
    // destroyed; null is the hash the data rows call "seeded".
    explicit TextHashForTest(FlexGridModel::TextHash hash) { FlexGridModel::setTextHashForTests(hash); }
    ~TextHashForTest() { FlexGridModel::setTextHashForTests(nullptr); }
};

// Lets a TextHash function pointer be a QTest data column.
Q_DECLARE_METATYPE(FlexGridModel::TextHash)

// Data rows "hash", "seed": each seed with the seeded hash, with one hash for
// every text and, when asked, with the hash of the length.
static void addHashAndSeedRows(std::initializer_list<quint32> seeds, bool byLength)
{
    // Each seed gives two data rows, or three when byLength is set, and each row's name tells both
    // the hash and the seed.
    QTest::addColumn<FlexGridModel::TextHash>("hash");
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : seeds) {
        QTest::addRow("seeded hash, seed %u", seed) << FlexGridModel::TextHash(nullptr) << seed;
        QTest::addRow("one hash for all, seed %u", seed) << FlexGridModel::TextHash(oneHashForAll) << seed;
        if (byLength)
            QTest::addRow("hash of the length, seed %u", seed) << FlexGridModel::TextHash(hashOfLength) << seed;
    }
}

// Texts that test the cells' storage: one byte a character or two, NUL, a lone
// surrogate, a pair, and one longer than 16-bit ends reach.
static QStringList awkwardTexts()
{
    // The list ends with "b" and "B", which differ only in case, and an empty text, so matching
    // must be exact and empty cells must be found like any other text.
    return {QStringLiteral("http://a.example/"),
            QStringLiteral("Caf\u00e9 \u00ff\u00c0"),
            QStringLiteral("\u20ac 5"),
            QString(QChar(0xD800)) + QStringLiteral("x"),
            QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
            QString::fromUtf8("\xf0\x9f\x98\x80"),
            QStringLiteral("b"),
            QStringLiteral("B"),
            QString()};
}

// The model's cells against `expected` (missing cells empty), and each
// indexed column's answers against a scan of `expected` for every text given.
static bool modelMatches(const FlexGridModel &model, const std::vector<QStringList> &expected,
                         const QStringList &texts, const std::vector<int> &indexed)
{
    // The model must hold exactly as many rows as expected; each expected row may be shorter than
    // the model's columns.
    if (size_t(model.rows()) != expected.size())
        return false;
    // A column past the end of an expected row counts as an empty cell, so rows written with few
    // cells need no padding.
    const auto cellOf = [&](int row, int col) {
        return col < expected[size_t(row)].size() ? expected[size_t(row)].at(col) : QString();
    };
    for (int row = 0; row < model.rows(); ++row) {
        for (int col = 0; col < model.cols(); ++col) {
            const QString cell = model.text(row, col);
            // The first mismatch is logged with its row and column before the check fails, so a
            // failing step points at the cell.
            if (cell != cellOf(row, col) || cell.size() != cellOf(row, col).size()) {
                qWarning("row %d col %d holds '%s'", row, col, qPrintable(cell));
                return false;
            }
        }
    }
    // An index may be registered for a column the model does not have yet; such columns are
    // skipped until they exist.
    for (const int col : indexed) {
        if (col >= model.cols())
            continue;
        // Two extra texts are asked for, so the answers for texts missing from the column are
        // checked as well.
        for (const QString &text : texts + QStringList{QStringLiteral("absent"), QStringLiteral("\u20ac 6")}) {
            int count = 0;
            for (int row = 0; row < model.rows(); ++row)
                count += cellOf(row, col) == text ? 1 : 0;
            int next = -1;
            // The same upward walk as in indexesMatchScan: `next` holds the first expected row at
            // or below `from` holding the text, and -1 from one past the last row.
            for (int from = model.rows(); from >= 0; --from) {
                if (from < model.rows() && cellOf(from, col) == text)
                    next = from;
                if (model.findRow(col, text, from) != next) {
                    qWarning("col %d '%s' from %d: %d, not %d", col, qPrintable(text), from,
                             model.findRow(col, text, from), next);
                    return false;
                }
            }
            if (model.countText(col, text) != count) {
                qWarning("col %d '%s' counted %d, not %d", col, qPrintable(text), model.countText(col, text), count);
                return false;
            }
        }
    }
    return true;
}

// Each private slot is one test; a slot whose name ends in _data gives the rows that the slot of
// the same name runs once per row.
class TestFlexGrid : public QObject {
    Q_OBJECT

private slots:
    // A new grid has two rows and two columns, one fixed of each, the current cell at (1, 1),
    // redraw on and no pending row.
    void newGridHasTheDesignDefaults()
    {
        FlexGrid grid;
        QCOMPARE(grid.Rows(), 2);
        QCOMPARE(grid.Cols(), 2);
        QCOMPARE(grid.FixedRows(), 1);
        QCOMPARE(grid.FixedCols(), 1);
        QCOMPARE(grid.Row(), 1);
        QCOMPARE(grid.Col(), 1);
        QVERIFY(grid.Redraw());
        QCOMPARE(grid.FirstPendingRow(), -1);
        // With no fixed column left, the current column moves to 0, the first column that is not
        // fixed.
        grid.SetFixedCols(0);
        QCOMPARE(grid.Col(), 0);
    }

    // Every index answer must equal a scan from the top, whatever the edits.
    void indexesAgreeWithScan_data()
    {
        // Each seed is its own data row, so a failure names the seed that reproduces it.
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 7u, 42u, 2024u, 99991u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void indexesAgreeWithScan()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        // The texts include a lower-case "pending", "a" beside "A", and an empty text, so the
        // indexes must match texts exactly, case and emptiness included.
        const QStringList texts = {"Pending", "Scanned", "pending", "a", "A", "", "b c"};
        const auto pick = [&] { return texts.at(int(random.bounded(texts.size()))); };

        FlexGrid grid;
        grid.SetCols(3);
        grid.SetTextMatrix(1, 1, "a");
        grid.SetIndexedColumn(1); // built over rows that exist
        grid.SetStatusColumn(0);
        grid.SetIndexedColumn(3); // beyond the columns until they grow
        // Column 3 is checked while the grid has only three columns; scanFind then answers -1, and
        // the index registered for it must agree.
        const int cols[] = {0, 1, 2, 3};

        // A negative `from` is treated as 0, and a column the grid does not have gives -1.
        const auto scanFind = [&](int col, const QString &text, int from) {
            if (col >= grid.Cols())
                return -1;
            for (int row = std::max(from, 0); row < grid.Rows(); ++row) {
                if (grid.TextMatrix(row, col) == text)
                    return row;
            }
            return -1;
        };
        // The column bound sits in the loop condition, so a missing column counts 0.
        const auto scanCount = [&](int col, const QString &text) {
            int count = 0;
            for (int row = 0; col < grid.Cols() && row < grid.Rows(); ++row)
                count += grid.TextMatrix(row, col) == text ? 1 : 0;
            return count;
        };
        // The check draws from the same generator, so the whole run, edits and checks alike,
        // follows from the seed.
        const auto check = [&](int step) {
            for (const int col : cols) {
                for (const QString &text : texts + QStringList{"absent"}) {
                    // bounded(Rows + 2) - 1 gives -1 to Rows; with 5 rows, `from` runs from -1
                    // (before the first row) to 5 (one past the last).
                    const int from = int(random.bounded(grid.Rows() + 2)) - 1;
                    if (grid.FindRow(col, text) != scanFind(col, text, 0)
                        || grid.FindRow(col, text, from) != scanFind(col, text, from)
                        || grid.CountText(col, text) != scanCount(col, text)
                        || grid.Contains(col, text) != (scanFind(col, text, 0) >= 0)) {
                        qWarning("step %d col %d text '%s' from %d", step, col, qPrintable(text), from);
                        return false;
                    }
                }
            }
            // FirstPendingRow is the first "Pending" at or below the fixed rows, while
            // PendingCount counts every row of column 0.
            return grid.FirstPendingRow() == scanFind(0, "Pending", grid.FixedRows())
                && grid.PendingCount() == scanCount(0, "Pending");
        };

        // The shares of op: 30 in 100 append a row, 10 insert 30 rows at one place, 15 remove one
        // row, 3 remove a random set, 27 write a cell, 7 resize the rows, 2 clear, 3 resize the
        // columns and 3 append through GridListAppend.
        for (int step = 0; step < 1500; ++step) {
            const quint32 op = random.bounded(100u);
            if (op < 30) {
                // Four parts for three columns often leave one part with no column; with fewer
                // columns more parts are dropped.
                grid.AddItem(pick() + "\t" + pick() + "\t" + pick() + "\t" + pick());
            } else if (op < 40) {
                // Many inserts at one place use up the room between two keys.
                const int at = grid.Rows() > 2 ? 2 : 1;
                for (int i = 0; i < 30; ++i)
                    grid.AddItem(pick() + "\t" + pick(), at);
            } else if (op < 55) {
                // bounded(Rows + 1) can pick row 0 (the header) or Rows (one past the last), both
                // of which RemoveItem refuses, so refused removals are checked too.
                grid.RemoveItem(int(random.bounded(grid.Rows() + 1)));
            } else if (op < 58) {
                std::vector<int> rows;
                for (int row = 0; row < grid.Rows(); ++row) {
                    if (random.bounded(3u) == 0)
                        rows.push_back(row);
                }
                // The random set may hold row 0; a list holding a fixed row is refused as a whole
                // and changes nothing.
                grid.RemoveRows(rows);
            } else if (op < 85) {
                // Writes may hit row 0, so the indexes cover the fixed rows as well.
                grid.SetTextMatrix(int(random.bounded(grid.Rows())), int(random.bounded(grid.Cols())), pick());
            } else if (op < 92) {
                // 1 + bounded(n) gives 1 to n; with 190 rows, n is min(210, 200) = 200, so the row
                // count may shrink sharply or grow by up to 20.
                grid.SetRows(1 + int(random.bounded(std::min(grid.Rows() + 20, 200))));
            } else if (op < 94) {
                grid.Clear();
            } else if (op < 97) {
                // Columns from 1 to 4: column 3 comes and goes, and so do the cells the indexes
                // hold for it.
                grid.SetCols(1 + int(random.bounded(4u)));
            } else {
                grid.GridListAppend({pick(), pick()});
            }
            QVERIFY2(check(step), qPrintable(QStringLiteral("mismatch after step %1").arg(step)));
        }
    }

    // After five appends rows 1 to 5 hold the pending text and row 6 is the blank row
    // GridListAppend leaves.
    void statusColumnFollowsTheLoopsWork()
    {
        FlexGrid grid;
        grid.SetStatusColumn(0);
        for (int i = 0; i < 5; ++i)
            grid.GridListAppend({"Pending", QString("u%1").arg(i)});
        QCOMPARE(grid.PendingCount(), 5);
        QCOMPARE(grid.FirstPendingRow(), 1);
        grid.SetTextMatrix(1, 0, "Scanned");
        grid.SetTextMatrix(2, 0, "PENDING"); // case counts
        QCOMPARE(grid.FirstPendingRow(), 3);
        // Removing row 2 moves the rows below it up, so the old row 3, holding "u2", becomes row 2
        // and is now the first pending row.
        grid.RemoveItem(2);
        QCOMPARE(grid.FirstPendingRow(), 2);
        QCOMPARE(grid.TextMatrix(2, 1), QString("u2"));
        QCOMPARE(grid.PendingCount(), 3);
        // Two rows keep only the header and row 1, which was set to "Scanned", so no pending row
        // is left.
        grid.SetRows(2);
        QCOMPARE(grid.FirstPendingRow(), -1);
        QCOMPARE(grid.PendingCount(), 0);
    }

    // Quarters of 11730 and 11734 are 2932.5 and 2933.5, which go to the even neighbours 2932 and
    // 2934; 3135 * 0.25 is 783.75 and goes to 784.
    void colWidthRoundsHalfToEven_data()
    {
        QTest::addColumn<double>("twips");
        QTest::addColumn<int>("expected");
        QTest::newRow("report quarter of 11730") << 11730 * 0.25 << 2932;
        QTest::newRow("report quarter of 11734") << 11734 * 0.25 << 2934;
        QTest::newRow("2932.5") << 2932.5 << 2932;
        QTest::newRow("2933.5") << 2933.5 << 2934;
        QTest::newRow("mailer 0.25 of 3135") << 3135 * 0.25 << 784;
        // The product is taken in float, as the expected width of 2100 assumes, and comes close to
        // 2100.45.
        QTest::newRow("mailer 0.67 of 3135") << double(float(3135) * float(0.67)) << 2100;
        QTest::newRow("just below a half") << 100.49 << 100;
        QTest::newRow("zero") << 0.0 << 0;
        // The grid is made 3000 wide, and a column of 50000 is still kept as given, not cut to the
        // grid.
        QTest::newRow("wider than the grid") << 50000.0 << 50000;
    }
    void colWidthRoundsHalfToEven()
    {
        QFETCH(double, twips);
        QFETCH(int, expected);
        FlexGrid grid;
        grid.SetWidth(3000);
        QVERIFY(grid.SetColWidth(1, twips));
        QCOMPARE(grid.ColWidth(1), expected);
    }

    // A negative width and a column past the last are both refused, and the width already set
    // stays as it was.
    void colWidthRefusesWhatCannotBe()
    {
        FlexGrid grid;
        grid.SetColWidth(1, 800);
        QVERIFY(!grid.SetColWidth(1, -1));
        QVERIFY(!grid.SetColWidth(2, 100));
        QCOMPARE(grid.ColWidth(1), 800);
        QCOMPARE(grid.ColWidth(2), 0);
    }

    // A new grid has two rows, so the first AddItem with no place appends at row 2.
    void addItemRemoveItemAndCounts()
    {
        FlexGrid grid;
        grid.SetCols(3);
        QVERIFY(grid.AddItem("a\tb\tc\td")); // the fourth part has no column
        QCOMPARE(grid.Rows(), 3);
        QCOMPARE(grid.TextMatrix(2, 0), QString("a"));
        QCOMPARE(grid.TextMatrix(2, 2), QString("c"));
        // Inserting at row 1 moves the "a b c" row down to row 3; the cells the text does not
        // reach are empty.
        QVERIFY(grid.AddItem("x", 1));
        QCOMPARE(grid.TextMatrix(1, 0), QString("x"));
        QCOMPARE(grid.TextMatrix(1, 1), QString());
        QCOMPARE(grid.TextMatrix(3, 1), QString("b"));
        // With 4 rows, place 0 is a fixed row and 5 is past the end, so both are refused, while 4,
        // equal to Rows, appends.
        QVERIFY(!grid.AddItem("fixed", 0));
        QVERIFY(!grid.AddItem("beyond", 5));
        QVERIFY(grid.AddItem("end", 4));
        QCOMPARE(grid.TextMatrix(4, 0), QString("end"));

        QVERIFY(!grid.RemoveItem(0)); // the header is fixed
        // There are 5 rows now, numbered 0 to 4, so row 5 does not exist.
        QVERIFY(!grid.RemoveItem(5));
        QVERIFY(grid.RemoveItem(1));
        QCOMPARE(grid.Rows(), 4);
        QCOMPARE(grid.TextMatrix(2, 1), QString("b"));

        QVERIFY(grid.SetRows(6));
        QCOMPARE(grid.TextMatrix(5, 0), QString());
        QVERIFY(grid.SetRows(2));
        QVERIFY(!grid.RemoveItem(1)); // the last non-fixed row stays
        QVERIFY(!grid.SetRows(0));    // below the fixed row
        QCOMPARE(grid.Rows(), 2);
        QVERIFY(!grid.SetTextMatrix(2, 0, "x"));
        // A negative row reads as an empty text.
        QCOMPARE(grid.TextMatrix(-1, 0), QString());
    }

    // RemoveRows leaves the grid as RemoveItem on each row from the bottom up
    // would: cells, colours, indexes, current cell and selection; refused
    // lists change nothing. The model keeps Qt's contract throughout.
    void removeRowsAsRemoveItemFromTheBottomUp_data()
    {
        // Each data row gives the grid size, the rows to remove, the current row and the selection
        // end set beforehand, and whether RemoveRows should accept the list.
        QTest::addColumn<int>("rows");
        QTest::addColumn<std::vector<int>>("removed");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("rowSel");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << 10 << std::vector<int>{} << 5 << 5 << true;
        QTest::newRow("one") << 10 << std::vector<int>{3} << 5 << 5 << true;
        QTest::newRow("scattered") << 10 << std::vector<int>{2, 4, 7} << 5 << 8 << true;
        QTest::newRow("a run") << 10 << std::vector<int>{3, 4, 5} << 5 << 5 << true;
        QTest::newRow("runs and singles") << 10 << std::vector<int>{1, 2, 5, 7, 8, 9} << 6 << 3 << true;
        QTest::newRow("any order, repeats") << 10 << std::vector<int>{7, 2, 2, 5} << 1 << 9 << true;
        QTest::newRow("the last rows: current clamps") << 10 << std::vector<int>{6, 8, 9} << 9 << 8 << true;
        QTest::newRow("every non-fixed row: the first stays")
            << 10 << std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << 4 << 4 << true;
        QTest::newRow("every row but one") << 10 << std::vector<int>{1, 2, 3, 4, 6, 7, 8, 9} << 9 << 1 << true;
        QTest::newRow("the only non-fixed row stays") << 2 << std::vector<int>{1} << 1 << 1 << false;
        QTest::newRow("fixed row refused") << 10 << std::vector<int>{0, 3} << 5 << 5 << false;
        QTest::newRow("beyond the end refused") << 10 << std::vector<int>{3, 10} << 5 << 5 << false;
        QTest::newRow("negative refused") << 10 << std::vector<int>{-1, 3} << 5 << 5 << false;
        // Texts held by about 75 (column 1) and 200 (status) rows each come
        // down to one row or none.
        for (const int kept : {150, 299}) {
            std::vector<int> removed;
            for (int row = 1; row < 300; ++row) {
                if (row != kept)
                    removed.push_back(row);
            }
            // Both the current row 200 and the selection end 100 are among the rows removed, so
            // both must move as RemoveItem would move them.
            QTest::addRow("all of 300 but row %d", kept) << 300 << removed << 200 << 100 << true;
        }
        for (const quint32 seed : {3u, 17u, 2026u}) {
            QRandomGenerator random(seed);
            std::vector<int> removed;
            // A row either starts a run of 1 to 4 removed rows or is kept; the run advances `row`
            // and the loop's ++row then skips one more, so every run ends before a kept row. For
            // example, a run of 3 from row 5 removes 5, 6 and 7 and keeps 8.
            for (int row = 1; row < 300; ++row) {
                // Runs and gaps of random lengths.
                if (random.bounded(2u) == 0) {
                    const int run = 1 + int(random.bounded(4u));
                    for (int i = 0; i < run && row < 300; ++i)
                        removed.push_back(row++);
                }
            }
            // bounded(1, 300) gives 1 to 299, a row that is never the header.
            QTest::addRow("random %u", seed) << 300 << removed << int(random.bounded(1, 300))
                                             << int(random.bounded(1, 300)) << true;
        }
    }
    void removeRowsAsRemoveItemFromTheBottomUp()
    {
        QFETCH(int, rows);
        QFETCH(std::vector<int>, removed);
        QFETCH(int, current);
        QFETCH(int, rowSel);
        QFETCH(bool, accepted);
        FlexGrid bulk;
        FlexGrid single;
        // Both grids are filled from a generator seeded alike, so they start with the same cells
        // and colours.
        for (FlexGrid *grid : {&bulk, &single}) {
            QRandomGenerator random(5);
            fillListGrid(*grid, rows, random);
            grid->SetRow(current);
            grid->SetRowSel(rowSel);
        }
        const QStringList before = gridCells(bulk);
        std::vector<int> sorted = removed;
        std::sort(sorted.begin(), sorted.end());
        // RemoveItem is given each row once, from the largest down, so the rows above each removal
        // keep their numbers.
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        // A refused list must change nothing, so the single grid is left as filled and stands for
        // the expected result.
        if (accepted) {
            for (auto row = sorted.rbegin(); row != sorted.rend(); ++row)
                single.RemoveItem(*row);
        }

        // model() gives a const pointer, and the tester and the signal connections need a
        // non-const one; the tester checks Qt's model contract during the removal.
        auto *model = const_cast<FlexGridModel *>(bulk.model());
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy runs(model, &QAbstractItemModel::rowsRemoved);
        // Between the signals the indexes already agree with the rows left.
        int wrongAnswers = 0;
        // After each rowsRemoved signal, the rows on both sides of the removal point and the last
        // row must each be found by FindRow at their own number, so the indexes are already up to
        // date for the rows that remain.
        connect(model, &QAbstractItemModel::rowsRemoved, &bulk, [&](const QModelIndex &, int first) {
            for (const int row : {first - 1, first, first + 1, bulk.Rows() - 1}) {
                if (row > 0 && row < bulk.Rows() && bulk.FindRow(1, bulk.TextMatrix(row, 1), row) != row)
                    ++wrongAnswers;
            }
        });
        // RemoveRows must emit neither LeaveCell nor EnterCell, even when the current row is
        // clamped.
        QSignalSpy leave(&bulk, &FlexGrid::LeaveCell);
        QSignalSpy enter(&bulk, &FlexGrid::EnterCell);
        QCOMPARE(bulk.RemoveRows(removed), accepted);

        QCOMPARE(gridCells(bulk), gridCells(single));
        if (!accepted)
            QCOMPARE(gridCells(bulk), before);
        QVERIFY(indexesMatchScan(bulk, {FlexGrid::Pending(), "Scanned", "Status", "u0", "u1", "u3", "absent", ""}));
        QCOMPARE(bulk.Row(), single.Row());
        QCOMPARE(bulk.RowSel(), single.RowSel());
        QCOMPARE(bulk.Col(), single.Col());
        QCOMPARE(wrongAnswers, 0);
        QCOMPARE(leave.size() + enter.size(), 0);
        // One signal per run of adjacent rows, from the bottom up.
        int removedRows = 0;
        // Each rowsRemoved signal carries the parent, the first and the last row. Every run must
        // end more than one row above the previous run's first row, so adjacent rows always come
        // in one signal; removing {3, 4, 5} gives a single signal for rows 3 to 5.
        for (int i = 0; i < runs.size(); ++i) {
            const int first = runs.at(i).at(1).toInt();
            const int last = runs.at(i).at(2).toInt();
            removedRows += last - first + 1;
            if (i > 0)
                QVERIFY(last < runs.at(i - 1).at(1).toInt() - 1);
        }
        // The rows named in the signals must add up to the rows that went.
        QCOMPARE(removedRows, rows - bulk.Rows());
    }

    // A text many rows hold, taken from all of them but one and then given to
    // rows above and below that one again: the answers stay those of a scan,
    // also between the signals of a bulk removal.
    void sharedTextDownToOneAndBackAgain_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("kept"); // the one of the 16 sharing rows left
        // Each way of taking the text away is run keeping the first, a middle and the last of the
        // 16 sharing rows.
        for (const char *how : {"RemoveRows", "RemoveItem", "SetTextMatrix"}) {
            for (const int kept : {0, 7, 15})
                QTest::addRow("%s, row %d of 16 kept", how, kept) << QString(how) << kept;
        }
    }
    void sharedTextDownToOneAndBackAgain()
    {
        QFETCH(QString, how);
        QFETCH(int, kept);
        // The list has texts held by one row each as well as the shared one, so the indexes are
        // checked for both kinds.
        const QStringList texts = {"shared", FlexGrid::Pending(), "r3", "r4", "r24", "absent", ""};
        FlexGrid grid;
        grid.SetCols(3);
        grid.SetStatusColumn(0);
        grid.SetIndexedColumn(1);
        grid.SetIndexedColumn(2);
        // Rows 1 to 24: every third holds a text of its own, the others share one.
        std::vector<int> sharing;
        for (int i = 1; i <= 24; ++i) {
            const bool shares = i % 3 != 0;
            // The first arg fills %1 with "shared" or the row's own text and the second fills %2
            // with i; the new rows come after the blank row 1, so they are rows 2 to 25.
            QVERIFY(grid.AddItem(QStringLiteral("Pending\t%1\tr%2").arg(shares ? "shared" : QString("r%1").arg(i)).arg(i)));
            if (shares)
                sharing.push_back(grid.Rows() - 1);
        }
        QCOMPARE(int(sharing.size()), 16);
        QVERIFY(indexesMatchScan(grid, texts));
        // The kept row's column-2 text is unique to it, so it later shows which row was left
        // holding the shared text.
        const QString keptOwn = grid.TextMatrix(sharing[size_t(kept)], 2);
        std::vector<int> others = sharing;
        others.erase(others.begin() + kept);

        int wrongDuringSignals = 0;
        // The handler checks every answer at each rowsRemoved signal, so a bulk removal must keep
        // the indexes right between its runs and not only when it ends.
        connect(grid.model(), &QAbstractItemModel::rowsRemoved, &grid, [&] {
            wrongDuringSignals += indexesMatchScan(grid, texts) ? 0 : 1;
        });
        if (how == "RemoveRows") {
            QVERIFY(grid.RemoveRows(others));
        } else {
            // Going from the bottom up keeps the row numbers still to be visited valid after each
            // RemoveItem.
            for (auto row = others.rbegin(); row != others.rend(); ++row) {
                if (how == "RemoveItem")
                    QVERIFY(grid.RemoveItem(*row));
                else
                    QVERIFY(grid.SetTextMatrix(*row, 1, "own"));
                QVERIFY2(indexesMatchScan(grid, texts), qPrintable(QString("at row %1").arg(*row)));
            }
        }
        QCOMPARE(wrongDuringSignals, 0);
        QVERIFY(indexesMatchScan(grid, texts));
        QCOMPARE(grid.CountText(1, "shared"), 1);
        const int left = grid.FindRow(1, "shared");
        QCOMPARE(grid.TextMatrix(left, 2), keptOwn);
        // From the one row left, the search finds that row, and from the row after it, nothing.
        QCOMPARE(grid.FindRow(1, "shared", left), left);
        QCOMPARE(grid.FindRow(1, "shared", left + 1), -1);

        // Shared again: above the one left, below it, then taken from it.
        QVERIFY(grid.AddItem("Scanned\tshared\tabove", 1));
        QVERIFY(grid.AddItem("Scanned\tshared\tbelow"));
        QVERIFY(indexesMatchScan(grid, texts));
        QCOMPARE(grid.CountText(1, "shared"), 3);
        QCOMPARE(grid.FindRow(1, "shared", 2), left + 1);
        // The text is taken from the row that had kept it, then the row inserted above it is
        // removed, so only the appended row at the end still holds it.
        QVERIFY(grid.SetTextMatrix(left + 1, 1, "own"));
        QVERIFY(grid.RemoveItem(1));
        QVERIFY(indexesMatchScan(grid, texts));
        QCOMPARE(grid.FindRow(1, "shared"), grid.Rows() - 1);
        QCOMPARE(grid.CountText(1, "shared"), 1);
    }

    // Removing a row above the current one leaves the current row number as it was, so it now
    // shows the row that moved up.
    void currentRowKeepsItsNumberAndClampsAtTheEnd()
    {
        FlexGrid grid;
        grid.SetRows(6);
        grid.SetRow(4);
        grid.RemoveItem(2);
        QCOMPARE(grid.Row(), 4);
        // Cutting the grid to three rows clamps the current row to the last one, row 2.
        grid.SetRows(3);
        QCOMPARE(grid.Row(), 2);
    }

    // Clear empties every cell, the header included, and resets colours, but leaves the row and
    // column counts alone.
    void clearEmptiesCellsAndColoursAndKeepsCounts()
    {
        FlexGrid grid;
        grid.SetCols(3);
        grid.SetRows(4);
        grid.SetTextMatrix(0, 0, "Status");
        grid.SetTextMatrix(3, 2, "x");
        grid.SetRow(2);
        grid.SetCol(2);
        grid.SetCellBackColor(Qt::red);
        QCOMPARE(grid.CellBackColor(), QColor(Qt::red));
        grid.Clear();
        QCOMPARE(grid.Rows(), 4);
        QCOMPARE(grid.Cols(), 3);
        QCOMPARE(grid.TextMatrix(0, 0), QString());
        QCOMPARE(grid.TextMatrix(3, 2), QString());
        // The current cell (2, 2) was red and is white again after Clear.
        QCOMPARE(grid.CellBackColor(), QColor(Qt::white));
    }

    // The list fills the blank row 1, and a fresh blank row 2 is added after it.
    void gridListAppendFillsTheBlankRowAndAddsOne()
    {
        FlexGrid grid;
        grid.SetCols(5);
        grid.GridListAppend({"", "http://a/", "Title", "Desc", "e@a.com"});
        QCOMPARE(grid.Rows(), 3);
        QCOMPARE(grid.TextMatrix(1, 1), QString("http://a/"));
        QCOMPARE(grid.TextMatrix(1, 4), QString("e@a.com"));
        for (int col = 0; col < 5; ++col)
            QCOMPARE(grid.TextMatrix(2, col), QString());
    }

    void leaveCellComesBeforeTheMove()
    {
        auto grid = shownGrid(6, 3);
        QVERIFY(grid);
        QList<QPoint> left;
        QList<QPoint> entered;
        // Each point is stored as (column, row), so LeaveCell records the cell being left while
        // EnterCell records the cell now current.
        connect(grid.get(), &FlexGrid::LeaveCell, this, [&] { left.append(QPoint(grid->Col(), grid->Row())); });
        connect(grid.get(), &FlexGrid::EnterCell, this, [&] { entered.append(QPoint(grid->Col(), grid->Row())); });

        grid->SetRow(3);
        // LeaveCell is emitted while the old cell is still current, and EnterCell once the new one
        // is.
        QCOMPARE(left, QList<QPoint>{QPoint(1, 1)});
        QCOMPARE(entered, QList<QPoint>{QPoint(1, 3)});
        grid->SetCol(0); // a fixed cell may be current
        QCOMPARE(left.last(), QPoint(1, 3));
        QCOMPARE(entered.last(), QPoint(0, 3));
        // Setting the row that is already current emits neither signal.
        grid->SetRow(3); // no move, no events
        QCOMPARE(left.size(), 2);

        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(*grid, 4, 2));
        QCOMPARE(left.last(), QPoint(0, 3));
        QCOMPARE(entered.last(), QPoint(2, 4));
        QCOMPARE(grid->Row(), 4);
        QCOMPARE(grid->Col(), 2);

        // The Up key moves the current row from 4 to 3 and emits LeaveCell first.
        QTest::keyClick(grid.get(), Qt::Key_Up);
        QCOMPARE(left.last(), QPoint(2, 4));
        QCOMPARE(grid->Row(), 3);

        // The right button does not move the current cell.
        QSignalSpy down(grid.get(), &FlexGrid::MouseDown);
        QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, cellCentre(*grid, 1, 1));
        QCOMPARE(grid->Row(), 3);
        QCOMPARE(down.size(), 1);
        // The first argument of MouseDown is the button pressed.
        QCOMPARE(down.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    }

    // The fixed cell (0, 0) starts as the current cell; the handler colours whatever cell is
    // current when LeaveCell is emitted, which is the cell being left.
    void leaveCellMayColourTheCellBeingLeft()
    {
        FlexGrid grid;
        grid.SetRows(4);
        grid.SetRow(0);
        grid.SetCol(0);
        connect(&grid, &FlexGrid::LeaveCell, this, [&] { grid.SetCellBackColor(Qt::white); });
        // Leaving (0, 0) colours it white; leaving (0, 1) colours that cell white too, and the
        // grid is back on (0, 0), now white.
        grid.SetCol(1);
        grid.SetCol(0);
        QCOMPARE(grid.CellBackColor(), QColor(Qt::white));
        // Leaving (0, 0) again lands on (1, 0), a fixed cell no handler coloured, which shows the
        // palette's Button colour.
        grid.SetRow(1);
        QCOMPARE(grid.CellBackColor(), grid.palette().color(QPalette::Button)); // untouched fixed cell
    }

    void tabAndKeysReachTheHandlers()
    {
        // A line edit follows the grid in the window, so Tab would normally move the focus away;
        // the grid keeping the focus shows it handles Tab itself.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new FlexGrid;
        auto *box = new QLineEdit;
        layout->addWidget(grid);
        layout->addWidget(box);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());

        QList<QPair<QString, int>> events;
        connect(grid, &FlexGrid::KeyDown, this, [&](int key, Qt::KeyboardModifiers modifiers) {
            if (key == Qt::Key_Shift || key == Qt::Key_Alt) // the modifier key itself goes down first
                return;
            // Only Shift is kept from the modifiers and ORed into the key, so Shift+Tab shows as
            // Tab with the Shift bit, and Alt+B shows as plain B.
            events.append({QStringLiteral("down"), key | int(modifiers & Qt::ShiftModifier)});
        });
        // KeyPress gives the character code: 'a' for A, 13 for Return and 32 for Space.
        connect(grid, &FlexGrid::KeyPress, this, [&](int code) { events.append({QStringLiteral("press"), code}); });

        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        QVERIFY(grid->hasFocus());
        QTest::keyClick(window.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(grid->hasFocus());
        QTest::keyClick(window.windowHandle(), Qt::Key_A);
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        QTest::keyClick(window.windowHandle(), Qt::Key_Space);
        // A character beyond 16 bits arrives whole.
        QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(U"\U0001F600", 1));
        QCoreApplication::sendEvent(grid, &emoji);
        // Alt with a letter is a command: it goes down, but types nothing.
        QTest::keyClick(window.windowHandle(), Qt::Key_B, Qt::AltModifier);
        const QList<QPair<QString, int>> expected = {
            {"down", Qt::Key_Tab},
            {"down", Qt::Key_Tab | int(Qt::ShiftModifier)},
            {"down", Qt::Key_A},
            {"press", 'a'},
            {"down", Qt::Key_Return},
            {"press", 13},
            {"down", Qt::Key_Space},
            {"press", 32},
            {"down", 0},
            {"press", 0x1F600},
            {"down", Qt::Key_B},
        };
        QCOMPARE(events, expected);
        // Keys sent to the grid leave the current cell at (1, 1).
        QCOMPARE(grid->Row(), 1); // the grid itself does not walk on Tab
        QCOMPARE(grid->Col(), 1);
    }

    void gotFocusOnClick()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new QLineEdit;
        auto *grid = new FlexGrid;
        layout->addWidget(box);
        layout->addWidget(grid);
        window.show();
        // The line edit has the focus first, so the click on the grid is what gives it the focus.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        grid->SetRows(4);
        // The grid gets the focus before the click moves its current cell, so a
        // focus handler still sees the cell that was current.
        QStringList order;
        connect(grid, &FlexGrid::GotFocus, this, [&] { order << QString("focus %1").arg(grid->Row()); });
        connect(grid, &FlexGrid::LeaveCell, this, [&] { order << QString("leave %1").arg(grid->Row()); });
        connect(grid, &FlexGrid::EnterCell, this, [&] { order << QString("enter %1").arg(grid->Row()); });
        connect(grid, &FlexGrid::MouseDown, this, [&] { order << QString("down %1").arg(grid->Row()); });
        connect(grid, &FlexGrid::Click, this, [&] { order << QString("click %1").arg(grid->Row()); });
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(*grid, 2, 1));
        // Focus comes first with the old row 1, then leave and enter move to row 2, and MouseDown
        // and Click see row 2.
        QCOMPARE(order, (QStringList{"focus 1", "leave 1", "enter 2", "down 2", "click 2"}));
    }

    void mouseMoveGivesTheCellUnderThePointer()
    {
        auto grid = shownGrid(40, 4);
        QVERIFY(grid);
        grid->SetColWidth(0, 400);
        grid->SetColWidth(1, 1500);
        grid->SetColWidth(2, 2000);
        grid->SetColWidth(3, 2500);
        // The cell under the pointer is known when MouseMove is emitted.
        int seenRow = -2;
        int seenCol = -2;
        double seenX = -1;
        double seenY = -1;
        connect(grid.get(), &FlexGrid::MouseMove, this, [&](Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) {
            seenRow = grid->MouseRow();
            seenCol = grid->MouseCol();
            seenX = x;
            seenY = y;
        });

        const auto checkCell = [&](int row, int col) {
            const QPoint at = cellCentre(*grid, row, col);
            hover(*grid, at);
            // x and y in MouseMove are twips, the pixel times 15, and each must fall inside the
            // cell's span; the column's span uses its width rounded to whole pixels.
            return seenRow == row && seenCol == col && seenX == at.x() * 15.0 && seenY == at.y() * 15.0
                && seenX >= grid->ColPos(col) && seenX < grid->ColPos(col) + Twips::toPixels(grid->ColWidth(col)) * 15
                && seenY >= grid->RowPos(row) && seenY < grid->RowPos(row) + grid->RowHeight(row);
        };
        QVERIFY(checkCell(0, 0));
        QVERIFY(checkCell(0, 2));
        QVERIFY(checkCell(3, 0));
        QVERIFY(checkCell(5, 3));
        QCOMPARE(grid->ColPos(0), 0);
        QCOMPARE(grid->RowPos(0), 0);
        // Column positions are whole pixels expressed in twips: 27 * 15 = 405.
        QCOMPARE(grid->ColPos(1), 405); // 400 twips are 27 pixels
        QCOMPARE(grid->RowPos(2), 2 * grid->RowHeight(2));

        // Scrolled: the header row and the fixed column stay, the rest moves.
        grid->verticalScrollBar()->setValue(10);
        grid->horizontalScrollBar()->setValue(1);
        QCOMPARE(grid->TopRow(), 11);
        QCOMPARE(grid->LeftCol(), 2);
        QCOMPARE(grid->RowPos(0), 0);
        QCOMPARE(grid->RowPos(11), grid->RowHeight(0));
        QCOMPARE(grid->ColPos(2), 405); // column 2 now follows the fixed column
        // Rows scrolled off above get negative positions, behind the fixed header row.
        QVERIFY(grid->RowPos(5) < 0);
        QVERIFY(checkCell(0, 2));
        QVERIFY(checkCell(12, 0));
        QVERIFY(checkCell(13, 3));

        // Clicking makes the cell current; its place is the one the grid gives.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(*grid, 13, 2));
        QCOMPARE(grid->Row(), 13);
        QCOMPARE(grid->Col(), 2);
        QCOMPARE(grid->CellLeft(), grid->ColPos(2));
        QCOMPARE(grid->CellTop(), grid->RowPos(13));
        QCOMPARE(grid->CellHeight(), grid->RowHeight(13));
        // The width is that of 2000 twips rounded to whole pixels, given back in twips.
        QCOMPARE(grid->CellWidth(), Twips::toPixels(2000) * 15);

        // Below the last row and right of the last column the last ones count.
        grid->SetRows(3);
        hover(*grid, QPoint(grid->viewport()->width() - 2, grid->viewport()->height() - 2));
        QCOMPARE(grid->MouseRow(), 2);
        QCOMPARE(grid->MouseCol(), 3);
    }

    void clickOnAFixedCellSelectsItsColumnOrRow()
    {
        auto grid = shownGrid(5, 3);
        QVERIFY(grid);
        // Clicking the header of column 2 makes (1, 2) current and selects every non-fixed row, 1
        // to 4.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(*grid, 0, 2));
        QCOMPARE(grid->Row(), 1);
        QCOMPARE(grid->Col(), 2);
        QCOMPARE(grid->SelectedRows(), (QList<int>{1, 2, 3, 4}));
        // Clicking the fixed cell of row 3 makes (3, 1) current and stretches ColSel to the last
        // column, 2, so the whole row is selected.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(*grid, 3, 0));
        QCOMPARE(grid->Row(), 3);
        QCOMPARE(grid->Col(), 1);
        QCOMPARE(grid->ColSel(), 2);
        QCOMPARE(grid->SelectedRows(), QList<int>{3});
        grid->SetRow(2); // collapses the selection
        QCOMPARE(grid->RowSel(), 2);
        QCOMPARE(grid->ColSel(), 1);
    }

    void currentCellScrollsIntoView()
    {
        auto grid = shownGrid(200, 3);
        QVERIFY(grid);
        // After moving to row 150 it lies below the header and its bottom edge, divided by 15 into
        // pixels, lies within the viewport.
        grid->SetRow(150);
        QVERIFY(grid->RowPos(150) >= grid->RowHeight(0));
        QVERIFY((grid->RowPos(150) + grid->RowHeight(150)) / 15 <= grid->viewport()->height());
        // Going back to row 2 scrolls up so that row 2 is the top row.
        grid->SetRow(2);
        QCOMPARE(grid->TopRow(), 2);
    }

    void redrawOffPaintsNothingUntilOn()
    {
        auto grid = shownGrid(2, 2);
        QVERIFY(grid);
        PaintCounter counter;
        grid->viewport()->installEventFilter(&counter);
        QVERIFY(PostedEvents::handled()); // the first paints are done
        // The scroll bar's maximum before the work is kept, to show that work with redraw off
        // leaves it alone.
        const int maximum = grid->verticalScrollBar()->maximum();

        grid->SetRedraw(false);
        QVERIFY(!grid->Redraw());
        counter.paints = 0;
        for (int i = 0; i < 1000; ++i)
            grid->AddItem(QString("Pending\thttp://host/%1").arg(i));
        grid->SetTextMatrix(1, 1, "changed");
        QVERIFY(PostedEvents::handled()); // a repaint asked for meanwhile would be done
        QCOMPARE(counter.paints, 0);
        QCOMPARE(grid->verticalScrollBar()->maximum(), maximum);

        grid->SetRedraw(true);
        QVERIFY(grid->verticalScrollBar()->maximum() > maximum);
        QTRY_VERIFY(counter.paints > 0);
        // 2 rows to start with plus 1000 appended.
        QCOMPARE(grid->Rows(), 1002);
    }

    // With redraw off, work below the rows on show changes the scroll bar
    // when redraw comes back, and repaints nothing; work on show repaints.
    void redrawOnRepaintsOnlyWhatIsOnShow_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("repaints");
        QTest::newRow("rows appended below") << "append" << false;
        QTest::newRow("a row below written") << "write below" << false;
        QTest::newRow("a row below removed") << "remove below" << false;
        QTest::newRow("a row on show written") << "write on show" << true;
        QTest::newRow("a row on show removed") << "remove on show" << true;
    }
    void redrawOnRepaintsOnlyWhatIsOnShow()
    {
        QFETCH(QString, work);
        QFETCH(bool, repaints);
        // Row 400 lies far below the rows a 3000-high grid shows, and row 2 is on show.
        auto grid = shownGrid(500, 2);
        QVERIFY(grid);
        PaintCounter counter;
        grid->viewport()->installEventFilter(&counter);
        QVERIFY(PostedEvents::handled()); // the first paints are done
        const int maximum = grid->verticalScrollBar()->maximum();

        grid->SetRedraw(false);
        if (work == "append") {
            for (int i = 0; i < 100; ++i)
                grid->AddItem(QString("Pending\thttp://host/%1").arg(i));
        } else if (work == "write below") {
            grid->SetTextMatrix(400, 1, "changed");
        } else if (work == "remove below") {
            grid->RemoveItem(400);
        } else if (work == "write on show") {
            grid->SetTextMatrix(2, 1, "changed");
        } else if (work == "remove on show") {
            grid->RemoveItem(2);
        }
        // The count is reset after the work and before redraw comes back, so it counts only the
        // paints that turning redraw on causes.
        counter.paints = 0;
        grid->SetRedraw(true);
        // The maximum changes by one per row added or removed: 100 appends add 100, one removal
        // takes 1, a write adds 0.
        const int rowsAdded = work == "append" ? 100 : (work.startsWith("remove") ? -1 : 0);
        QCOMPARE(grid->verticalScrollBar()->maximum(), maximum + rowsAdded);
        QVERIFY(PostedEvents::handled()); // the repaint asked for, if any, is done
        QCOMPARE(counter.paints > 0, repaints);
    }

    // The scroll bar repaints when its thumb moves or changes size, not for
    // every row added far below the view.
    void scrollBarRepaintsWhenItsThumbChanges()
    {
        // 5000 rows make the scroll bar visible, and the rows appended next are far below the
        // view.
        auto grid = shownGrid(5000, 2);
        QVERIFY(grid);
        QScrollBar *bar = grid->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        PaintCounter counter;
        bar->installEventFilter(&counter);
        QVERIFY(PostedEvents::handled()); // the first paints are done

        const int maximum = bar->maximum();
        counter.paints = 0;
        for (int i = 0; i < 100; ++i) {
            grid->AddItem(QString("Pending\thttp://host/%1").arg(i));
            // Events are processed after each append, so any repaint asked for would take place
            // before the count is read.
            QCoreApplication::processEvents();
        }
        QCOMPARE(bar->maximum(), maximum + 100);
        QCOMPARE(counter.paints, 0);

        grid->SetRow(2500); // scrolls it into view
        QTRY_VERIFY(counter.paints > 0);
        counter.paints = 0;
        // Cutting to 200 rows makes the thumb larger, which must repaint the bar.
        grid->SetRows(200); // the thumb grows
        QTRY_VERIFY(counter.paints > 0);
    }

    // Screen readers see a table: its counts, each cell's text and place, the
    // headers (fixed rows and columns), the current cell as the focused one,
    // the selection, and the cell under a point; counts follow the grid.
    void accessibleTable()
    {
        auto grid = shownGrid(4, 3);
        grid->setAccessibleName(QStringLiteral("Link queue"));
        // Row 0 gives the column headers and column 0 the row headers, so "URL" describes column 1
        // and "Pending" describes row 2.
        grid->SetTextMatrix(0, 1, QStringLiteral("URL"));
        grid->SetTextMatrix(2, 0, QStringLiteral("Pending"));
        grid->SetTextMatrix(2, 1, QStringLiteral("http://b.example/"));
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid.get());
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Link queue"));
        QAccessibleTableInterface *cells = table->tableInterface();
        QVERIFY(cells);
        QCOMPARE(cells->rowCount(), 4);
        QCOMPARE(cells->columnCount(), 3);
        QCOMPARE(table->childCount(), 12);
        QCOMPARE(cells->columnDescription(1), QStringLiteral("URL"));
        QCOMPARE(cells->rowDescription(2), QStringLiteral("Pending"));

        QAccessibleInterface *cell = cells->cellAt(2, 1);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("http://b.example/"));
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(cell->parent(), table);
        // Children are numbered row by row: row 2, column 1 of a three-column table is child 2 * 3
        // + 1 = 7.
        QCOMPARE(table->indexOfChild(cell), 2 * 3 + 1);
        QCOMPARE(table->child(2 * 3 + 1), cell);
        QAccessibleTableCellInterface *place = cell->tableCellInterface();
        QVERIFY(place);
        QCOMPARE(place->rowIndex(), 2);
        QCOMPARE(place->columnIndex(), 1);
        QCOMPARE(place->columnHeaderCells().size(), 1);
        QCOMPARE(place->columnHeaderCells().at(0)->text(QAccessible::Name), QStringLiteral("URL"));
        QCOMPARE(place->columnHeaderCells().at(0)->role(), QAccessible::ColumnHeader);
        QCOMPARE(place->rowHeaderCells().at(0)->text(QAccessible::Name), QStringLiteral("Pending"));
        // A cell tells what its place holds now.
        grid->SetTextMatrix(2, 1, QStringLiteral("http://c.example/"));
        // The same cell interface gives the new text, so it reads its place's text when asked.
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("http://c.example/"));
        // The cell under a point of the screen.
        QCOMPARE(table->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);

        // The current cell is the focused one while the grid has the focus.
        grid->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(grid.get()));
        grid->setFocus();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(*grid, 2, 1));
        QCOMPARE(table->focusChild(), cell);
        QVERIFY(cell->state().focused);
        QVERIFY(!cells->cellAt(1, 1)->state().focused);
        // Shift+Up extends the selection to (1, 1) while the focused child stays the cell at (2,
        // 1); two cells are selected but no whole row, so selectedRows is empty.
        QTest::keyClick(grid.get(), Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(table->focusChild(), cell);
        QCOMPARE(cells->selectedCellCount(), 2);
        QVERIFY(cells->cellAt(1, 1)->tableCellInterface()->isSelected());
        QCOMPARE(cells->selectedRows(), QList<int>());

        // Rows come: the counts follow, the cells still tell their places.
        grid->AddItem(QStringLiteral("Pending\thttp://d.example/"));
        QCOMPARE(cells->rowCount(), 5);
        QCOMPARE(table->childCount(), 15);
        QCOMPARE(cells->cellAt(4, 1)->text(QAccessible::Name), QStringLiteral("http://d.example/"));
        QCOMPARE(cells->cellAt(2, 1)->text(QAccessible::Name), QStringLiteral("http://c.example/"));
        QVERIFY(!cells->cellAt(5, 0));

        // Rows go at once: the counts follow, the cells tell what moved up.
        QVERIFY(grid->RemoveRows({1, 3}));
        QCOMPARE(cells->rowCount(), 3);
        QCOMPARE(table->childCount(), 9);
        QCOMPARE(cells->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("http://c.example/"));
        QCOMPARE(cells->cellAt(2, 1)->text(QAccessible::Name), QStringLiteral("http://d.example/"));
        QCOMPARE(table->focusChild(), cells->cellAt(2, 1));
        QVERIFY(!cells->cellAt(3, 0));
    }

    // Any text comes back as it was written, by whole rows or cell by cell,
    // and the indexes find it.
    void cellsComeBackAsWritten_data()
    {
        QTest::addColumn<QStringList>("cells");
        const QStringList awkward = awkwardTexts();
        QTest::newRow("ASCII") << QStringList{"Pending", "http://a.example/p/1.html", "A title"};
        QTest::newRow("Latin-1 letters") << QStringList{"\u00e9t\u00e9", "\u00ff", "\u00c0 la carte"};
        QTest::newRow("beyond Latin-1 in one cell") << QStringList{"caf\u00e9", "\u20ac", "plain"};
        QTest::newRow("lone surrogates") << QStringList{QString(QChar(0xDC00)), "x" + QString(QChar(0xD800)), "y"};
        QTest::newRow("NUL inside") << QStringList{QString("a") + QChar(0) + "b", QString(QChar(0)), "c"};
        QTest::newRow("empty cells between full ones") << QStringList{"", "b", "", "", "e", ""};
        QTest::newRow("all empty") << QStringList{"", "", ""};
        // 70000 characters is more than 65535.
        QTest::newRow("long Latin-1 cell") << QStringList{"s", QString(70000, QChar(0xE9)), "t"};
        // The row's cells add up to 70000 characters, with an empty cell between the two long
        // ones.
        QTest::newRow("long UTF-16 cell") << QStringList{QString(40000, QChar(0x3042)), "", QString(30000, 'z')};
        // Eight cells for six columns: the last two have no column and are dropped.
        QTest::newRow("cells beyond the columns dropped") << QStringList{"a", "b", "c", "d", "e", "f", "g", "h"};
        QTest::newRow("every awkward text") << awkward;
    }
    void cellsComeBackAsWritten()
    {
        QFETCH(QStringList, cells);
        const int cols = 6;
        FlexGridModel model;
        model.setColumnCount(cols);
        const std::vector<int> indexed = {0, 1, 2, 4};
        for (const int col : indexed)
            model.addIndexedColumn(col);
        // The same cells are written two ways: whole at row 0, and one by one into an empty row
        // that the insert of "between" then pushes down to row 2.
        model.insertRow(0, cells);
        model.insertRow(1, {});
        for (int col = 0; col < cells.size() && col < cols; ++col)
            model.setText(1, col, cells.at(col));
        model.insertRow(1, {"between"});
        const QStringList kept = cells.mid(0, cols);
        // The texts asked for include "between" and an empty text, and the indexed columns 0, 1, 2
        // and 4 are checked against all three rows.
        QVERIFY(modelMatches(model, {kept, {"between"}, kept}, cells + QStringList{"between", ""}, indexed));
        // data() through the Qt model interface must give the same texts as text().
        for (int col = 0; col < cols; ++col)
            QCOMPARE(model.data(model.index(2, col)).toString(), kept.value(col));
    }

    // A write may turn a row's characters from one byte to two and back; the
    // other cells and the index answers stay right.
    void setTextSwitchesBetweenLatin1AndUtf16_data()
    {
        QTest::addColumn<QStringList>("writes"); // "col:text", in turn
        // Each write is "column:text"; section(':', 1) keeps everything after the first colon, so
        // a text may hold colons itself.
        QTest::newRow("one cell there and back") << QStringList{"1:\u20ac", "1:e", "1:\u0100", "1:\u00ff"};
        QTest::newRow("a second wide cell, then the first goes")
            << QStringList{"0:\u3042", "2:\u3044", "0:plain", "2:", "2:\u00e9"};
        // Column 3 lies past the cells row 0 was given, so the expected row is padded before the
        // write is recorded.
        QTest::newRow("wide cell beyond the kept ones") << QStringList{"3:\u20ac", "3:", "0:"};
        QTest::newRow("surrogates and NUL") << QStringList{"1:" + QString(QChar(0xD800)), "0:\u0000", "1:x"};
        QTest::newRow("row emptied and filled") << QStringList{"0:", "1:", "2:", "1:\u20ac", "0:a"};
    }
    void setTextSwitchesBetweenLatin1AndUtf16()
    {
        QFETCH(QStringList, writes);
        FlexGridModel model;
        model.setColumnCount(4);
        // Column 0 is the status column and column 1 an indexed one, and both are checked after
        // every write.
        model.setStatusColumn(0, "Pending");
        model.addIndexedColumn(1);
        std::vector<QStringList> expected = {{"Pending", "caf\u00e9", "x"}, {"Pending", "e", "\u20ac"}};
        for (const QStringList &row : expected)
            model.insertRow(model.rows(), row);
        QStringList texts = {"Pending", "caf\u00e9", "e", "x", ""};
        for (const QString &write : writes) {
            const int col = write.section(':', 0, 0).toInt();
            const QString text = write.section(':', 1);
            model.setText(0, col, text);
            while (expected[0].size() <= col)
                expected[0].append(QString());
            expected[0][col] = text;
            // Every text written is added to the texts asked for, so each one must be found where
            // it is.
            texts << text;
            QVERIFY2(modelMatches(model, expected, texts, {0, 1}), qPrintable(write));
        }
    }

    // Rows and columns coming and going, cells written and emptied, on a
    // model whose indexes see each text's own hash, one hash for every text,
    // or one per length (texts of a length collide): cells and answers stay
    // those of a plain table. Inserting at one place many times renumbers
    // the keys.
    void modelEditsKeepTextsAndAnswers_data()
    {
        addHashAndSeedRows({1u, 77u, 2026u}, true);
    }
    void modelEditsKeepTextsAndAnswers()
    {
        QFETCH(FlexGridModel::TextHash, hash);
        QFETCH(quint32, seed);
        // The guard is made before the model and destroyed after it, so the model lives its whole
        // life under the chosen hash.
        const TextHashForTest useHash(hash);
        QRandomGenerator random(seed);
        QStringList texts = awkwardTexts();
        // A text of 66000 characters goes past 65535, and "Pending" and "c" join the texts that
        // collide under the test hashes.
        texts << QString(66000, 'L') << QStringLiteral("Pending") << QStringLiteral("c");
        const auto pick = [&] { return texts.at(int(random.bounded(texts.size()))); };
        const auto pickRow = [&](int cols) {
            QStringList row;
            // A row gets 0 to cols + 1 texts, so some rows hold more texts than there are columns
            // and some none.
            for (int n = int(random.bounded(cols + 2)); n > 0; --n)
                row << pick();
            return row;
        };

        FlexGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setColumnCount(3);
        model.setStatusColumn(0, "Pending");
        model.addIndexedColumn(2);
        model.addIndexedColumn(3); // beyond the columns until they grow
        const std::vector<int> indexed = {0, 2, 3};
        std::vector<QStringList> expected;
        // Rows longer than the model's columns are cut the way the model cuts them.
        const auto trimmed = [&](QStringList row) {
            row = row.mid(0, model.cols());
            return row;
        };

        for (int step = 0; step < 400; ++step) {
            const quint32 op = random.bounded(100u);
            const int rows = model.rows();
            // The shares of op: 25 in 100 append a row, 7 insert 25 rows at one place, 10 remove a
            // row, 6 remove a random set, 37 write a cell, 6 resize the rows, 2 clear the cells, 4
            // resize the columns, and the rest do nothing.
            if (op < 25) {
                const QStringList row = pickRow(model.cols());
                model.insertRow(rows, row);
                expected.push_back(trimmed(row));
            } else if (op < 32) {
                // 25 inserts at row 0 or 1 in a row use up the keys between two neighbours.
                const int at = std::min(rows, 1);
                for (int i = 0; i < 25; ++i) { // uses up the keys between two rows
                    const QStringList row = pickRow(model.cols());
                    model.insertRow(at, row);
                    expected.insert(expected.begin() + at, trimmed(row));
                }
            } else if (op < 42 && rows > 0) {
                const int row = int(random.bounded(rows));
                model.removeRow(row);
                expected.erase(expected.begin() + row);
            } else if (op < 48) {
                std::vector<int> removed;
                for (int row = 0; row < rows; ++row) {
                    if (random.bounded(3u) == 0)
                        removed.push_back(row);
                }
                model.removeRows(removed);
                // The set is in ascending order, so erasing from the back keeps the row numbers
                // still to be erased valid.
                for (auto row = removed.rbegin(); row != removed.rend(); ++row)
                    expected.erase(expected.begin() + *row);
            } else if (op < 85 && rows > 0) {
                const int row = int(random.bounded(rows));
                const int col = int(random.bounded(model.cols()));
                const QString text = pick();
                model.setText(row, col, text);
                while (expected[size_t(row)].size() <= col)
                    expected[size_t(row)].append(QString());
                expected[size_t(row)][col] = text;
            } else if (op < 91) {
                // bounded(min(rows + 10, 80)) gives 0 to 79 at most; growing pads expected with
                // empty rows.
                const int count = int(random.bounded(std::min(rows + 10, 80)));
                model.setRowCount(count);
                expected.resize(size_t(count));
            } else if (op < 93) {
                model.clearCells();
                for (QStringList &row : expected)
                    row.clear();
            } else if (op < 97) {
                const int count = 1 + int(random.bounded(5u));
                // One to five columns: the index on column 3 holds cells only while there are at
                // least four columns.
                model.setColumnCount(count);
                for (QStringList &row : expected)
                    row = row.mid(0, count);
            }
            QVERIFY2(modelMatches(model, expected, texts, indexed), qPrintable(QString("after step %1").arg(step)));
        }
    }

    // Two texts with one hash: each answer is checked against the cells, a
    // row that moves from one text to the other is found under the new one,
    // and the bucket is right again once one text is left.
    void collidingTextsAreToldApart_data()
    {
        QTest::addColumn<FlexGridModel::TextHash>("hash");
        QTest::newRow("one hash for all") << FlexGridModel::TextHash(oneHashForAll);
        QTest::newRow("hash of the length") << FlexGridModel::TextHash(hashOfLength);
    }
    // Under both hashes "Pending", "Scanned", "Failed!" and "Absent!" share a hash, having 7
    // characters each.
    void collidingTextsAreToldApart()
    {
        QFETCH(FlexGridModel::TextHash, hash);
        const TextHashForTest useHash(hash);
        {
            // Rows that all hold one text: a colliding text asked for is not theirs.
            FlexGridModel same;
            same.setColumnCount(1);
            same.setStatusColumn(0, "Pending");
            for (int row = 0; row < 3; ++row)
                same.insertRow(row, {"Scanned"});
            // Three rows of "Scanned" share the bucket with "Pending", yet none of them may be
            // counted or found for it.
            QCOMPARE(same.findRow(0, "Pending"), -1);
            QCOMPARE(same.countText(0, "Pending"), 0);
            QCOMPARE(same.countText(0, "Scanned"), 3);
            same.removeRows({0, 1});
            QCOMPARE(same.findRow(0, "Pending"), -1);
            QCOMPARE(same.countText(0, "Pending"), 0);
            QCOMPARE(same.findRow(0, "Scanned"), 0);
        }
        FlexGridModel model;
        model.setColumnCount(2);
        model.setStatusColumn(0, "Pending");
        // Rows 0 to 5: "Pending", "Scanned" and "Failed!" in turn (one length).
        const QStringList statuses = {"Pending", "Scanned", "Failed!"};
        for (int row = 0; row < 6; ++row)
            model.insertRow(row, {statuses.at(row % 3), QString::number(row)});
        // Rows are P, S, F, P, S, F: "Scanned" is first at 1 and next at 4, "Pending" from row 1
        // is at 3.
        QCOMPARE(model.findRow(0, "Scanned"), 1);
        QCOMPARE(model.findRow(0, "Scanned", 2), 4);
        QCOMPARE(model.findRow(0, "Pending", 1), 3);
        QCOMPARE(model.findRow(0, "Failed!", 6), -1);
        QCOMPARE(model.findRow(0, "Absent!"), -1);
        QCOMPARE(model.countText(0, "Pending"), 2);
        QCOMPARE(model.countText(0, "Absent!"), 0);

        // Row 1 moves from "Scanned" to "Pending": rows are now P, P, F, P, S, F.
        model.setText(1, 0, "Pending"); // from one colliding text to the other
        QCOMPARE(model.findRow(0, "Pending", 1), 1);
        QCOMPARE(model.countText(0, "Pending"), 3);
        QCOMPARE(model.countText(0, "Scanned"), 1);
        QCOMPARE(model.findRow(0, "Scanned"), 4);

        // Removing rows 0, 3 and 4 leaves the old rows 1, 2 and 5 as rows 0 to 2.
        model.removeRows({0, 3, 4}); // rows 1, 2, 5: Pending, Failed!, Failed!
        QCOMPARE(model.findRow(0, "Scanned"), -1);
        QCOMPARE(model.findRow(0, "Failed!"), 1);
        QCOMPARE(model.findRow(0, "Failed!", 2), 2);
        QCOMPARE(model.countText(0, "Pending"), 1);
        // Two removals at row 0 leave one row holding "Failed!", so the bucket has one text left.
        model.removeRow(0);
        QCOMPARE(model.countText(0, "Failed!"), 2);
        QCOMPARE(model.countText(0, "Pending"), 0);
        QCOMPARE(model.findRow(0, "Pending"), -1);
        model.removeRow(0);
        QCOMPARE(model.findRow(0, "Pending"), -1);
        QCOMPARE(model.findRow(0, "Failed!"), 0);

        // Inserts at one place until the keys are given out afresh.
        for (int i = 0; i < 80; ++i)
            model.insertRow(0, {i % 2 ? "Pending" : "Scanned", QString::number(i)});
        QCOMPARE(model.rows(), 81);
        QCOMPARE(model.findRow(0, "Pending"), 0);
        QCOMPARE(model.findRow(0, "Scanned"), 1);
        QCOMPARE(model.findRow(0, "Failed!"), 80);
        QCOMPARE(model.findRow(0, "Pending", 79), -1);
        QCOMPARE(model.countText(0, "Pending"), 40);
        QCOMPARE(model.countText(0, "Scanned"), 40);
    }

    // A text hundreds of rows hold, its keys kept in several chunks: rows
    // holding it inserted anywhere, removed, given another text and back;
    // the answers stay those of a scan.
    void textOfManyRows_data()
    {
        addHashAndSeedRows({5u, 31u}, false);
    }
    void textOfManyRows()
    {
        QFETCH(FlexGridModel::TextHash, hash);
        QFETCH(quint32, seed);
        const TextHashForTest useHash(hash);
        QRandomGenerator random(seed);
        // "Pending" appears three times in five, so the text stays shared by many rows while rows
        // come and go.
        const QStringList texts = {"Pending", "Pending", "Pending", "Scanned", "\u20ac"};
        FlexGridModel model;
        model.setColumnCount(2);
        model.setStatusColumn(0, "Pending");
        std::vector<QStringList> expected;
        for (int row = 0; row < 300; ++row) {
            expected.push_back({"Pending", QString::number(row)});
            model.insertRow(row, expected.back());
        }
        QVERIFY(modelMatches(model, expected, texts, {0}));
        for (int step = 0; step < 300; ++step) {
            const int rows = model.rows();
            // bounded(rows + 1) can give rows itself, which suits an insert at the end; a removal
            // or write drawn there falls through to the removeRows branch.
            const int row = int(random.bounded(rows + 1));
            const quint32 op = random.bounded(10u);
            if (op < 5) {
                const QStringList cells = {texts.at(int(random.bounded(texts.size()))), "new"};
                model.insertRow(row, cells);
                expected.insert(expected.begin() + row, cells);
            } else if (op < 7 && row < rows) {
                model.removeRow(row);
                expected.erase(expected.begin() + row);
            } else if (op < 9 && row < rows) {
                const QString text = texts.at(int(random.bounded(texts.size())));
                model.setText(row, 0, text);
                expected[size_t(row)][0] = text;
            } else {
                std::vector<int> removed;
                for (int at = 0; at < rows; ++at) {
                    // About one row in eight is removed at once, in ascending order.
                    if (random.bounded(8u) == 0)
                        removed.push_back(at);
                }
                model.removeRows(removed);
                for (auto at = removed.rbegin(); at != removed.rend(); ++at)
                    expected.erase(expected.begin() + *at);
            }
            QVERIFY2(modelMatches(model, expected, texts, {0}), qPrintable(QString("after step %1").arg(step)));
        }
    }
};

QV_TEST_CLASS(TestFlexGrid)
#include "test_flexgrid.moc"
