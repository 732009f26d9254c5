// The loop kit: the row in hand while the grid changes under the loop (rows
// removed or inserted above it, one at a time or many at once, its own
// removal, resets that keep or lose its key), the redraw-off guard, and the
// Toggle and run skeleton, closing the window during a run included.
#include "TestRegistry.h"

#include "loop/LoopKit.h"
#include "loop/RowInHand.h"
#include "platform/Controls.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"

#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr int kKeyColumn = 1;

// A grid with a header row and rows "a", "b", "c", "d", "e" in the key column (rows 1 to 5).
std::unique_ptr<FlexGrid> makeGrid()
{
    auto grid = std::make_unique<FlexGrid>();
    grid->SetCols(2);
    grid->SetRows(6);
    grid->SetTextMatrix(0, 0, QStringLiteral("Status"));
    grid->SetTextMatrix(0, kKeyColumn, QStringLiteral("Key"));
    const QStringList keys{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                           QStringLiteral("e")};
    for (int i = 0; i < keys.size(); ++i)
        grid->SetTextMatrix(i + 1, kKeyColumn, keys.at(i));
    return grid;
}

// A window with a loop button whose loop runs `step` once per turn.
class LoopWindow : public Form {
public:
    LoopWindow() : button(new CommandButton(this, QStringLiteral("Start"))) {}
    void Toggle() { ToggleLoop(this, isRunning, loopActive, QStringLiteral("stopping"), [this] { MainLoop(); }); }
    void MainLoop()
    {
        RunGuard run(this, isRunning, loopActive, button);
        while (isRunning) {
            if (!run.pump())
                return;
            ++turns;
            if (step)
                step(this);
            if (!run.pump())
                return;
        }
        run.finish();
    }
    void stopRequested() override { isRunning = false; }

    CommandButton *button;
    bool isRunning = false;
    bool loopActive = false;
    int turns = 0;
    std::function<void(LoopWindow *)> step;
};

} // namespace

Q_DECLARE_METATYPE(std::function<void(FlexGrid &)>)

class TestLoopKit : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
        MsgBox::clearShownForTests();
    }
    void cleanup() { MsgBox::setAnswerer({}); }

    // The row in hand is row 3 ("c"); `change` edits the grid; the row then
    // is `expectedRow` and still held, or let go.
    void rowInHand_data()
    {
        QTest::addColumn<std::function<void(FlexGrid &)>>("change");
        QTest::addColumn<bool>("held");
        QTest::addColumn<int>("expectedRow");
        using Change = std::function<void(FlexGrid &)>;
        QTest::newRow("row removed above") << Change([](FlexGrid &g) { g.RemoveItem(1); }) << true << 2;
        QTest::newRow("two removed above") << Change([](FlexGrid &g) { g.RemoveItem(2); g.RemoveItem(1); }) << true
                                           << 1;
        QTest::newRow("row removed below") << Change([](FlexGrid &g) { g.RemoveItem(4); }) << true << 3;
        QTest::newRow("the row itself removed") << Change([](FlexGrid &g) { g.RemoveItem(3); }) << false << 3;
        QTest::newRow("rows removed at once above") << Change([](FlexGrid &g) { g.RemoveRows({1, 2}); }) << true << 1;
        QTest::newRow("rows removed at once above and below")
            << Change([](FlexGrid &g) { g.RemoveRows({5, 1, 4}); }) << true << 2;
        QTest::newRow("rows removed at once below") << Change([](FlexGrid &g) { g.RemoveRows({4, 5}); }) << true << 3;
        QTest::newRow("removed at once with its neighbours")
            << Change([](FlexGrid &g) { g.RemoveRows({2, 3, 4}); }) << false << 3;
        QTest::newRow("removed at once with rows apart")
            << Change([](FlexGrid &g) { g.RemoveRows({1, 3, 5}); }) << false << 3;
        QTest::newRow("refused at once: nothing moves") << Change([](FlexGrid &g) { g.RemoveRows({1, 6}); }) << true
                                                        << 3;
        QTest::newRow("row inserted above") << Change([](FlexGrid &g) { g.AddItem(QStringLiteral("\tx"), 1); })
                                            << true << 4;
        QTest::newRow("row inserted at its place")
            << Change([](FlexGrid &g) { g.AddItem(QStringLiteral("\tx"), 3); }) << true << 4;
        QTest::newRow("row appended") << Change([](FlexGrid &g) { g.GridListAppend({QString(), QStringLiteral("x")}); })
                                      << true << 3;
        QTest::newRow("cleared: key gone") << Change([](FlexGrid &g) { g.Clear(); }) << false << 3;
        QTest::newRow("shrunk below it") << Change([](FlexGrid &g) { g.SetRows(2); }) << false << 3;
        QTest::newRow("reset, same key in the same row")
            << Change([](FlexGrid &g) { g.SetCols(3); }) << true << 3;
        QTest::newRow("key column dropped by a reset") << Change([](FlexGrid &g) { g.SetCols(1); }) << false << 3;
        QTest::newRow("cleared and refilled with another key")
            << Change([](FlexGrid &g) {
                   g.Clear();
                   g.SetTextMatrix(3, kKeyColumn, QStringLiteral("z"));
               })
            << false << 3;
    }
    void rowInHand()
    {
        QFETCH(std::function<void(FlexGrid &)>, change);
        QFETCH(bool, held);
        QFETCH(int, expectedRow);
        const auto grid = makeGrid();
        int currentRow = 3;
        RowInHand inHand(grid.get(), currentRow, kKeyColumn);
        inHand.take();
        change(*grid);
        QCOMPARE(inHand.held(), held);
        QCOMPARE(currentRow, expectedRow);
        if (held)
            QCOMPARE(grid->TextMatrix(currentRow, kKeyColumn), QStringLiteral("c"));
    }

    // A row let go stays let go, and a row not taken does not move; a new
    // take holds again.
    void rowInHandOnlyMovesWhileHeld()
    {
        const auto grid = makeGrid();
        int currentRow = 4;
        RowInHand inHand(grid.get(), currentRow, kKeyColumn);
        grid->RemoveItem(1);
        QCOMPARE(currentRow, 4);
        inHand.take(QStringLiteral("e"));
        grid->RemoveItem(1);
        QCOMPARE(currentRow, 3);
        inHand.release();
        grid->RemoveItem(1);
        QCOMPARE(currentRow, 3);
        QVERIFY(!inHand.held());
    }

    // Gone with its grid or before it, the row in hand harms nothing.
    void rowInHandOutlivedOrOutliving()
    {
        auto grid = makeGrid();
        int currentRow = 2;
        {
            RowInHand inHand(grid.get(), currentRow, kKeyColumn);
            inHand.take();
        }
        grid->RemoveItem(1);
        QCOMPARE(currentRow, 2);
        RowInHand inHand(grid.get(), currentRow, kKeyColumn);
        inHand.take();
        grid.reset();
        QCOMPARE(currentRow, 2);
    }

    void redrawOffRestoresWhatItFound()
    {
        FlexGrid grid;
        QVERIFY(grid.Redraw());
        {
            const RedrawOff outer(&grid);
            QVERIFY(!grid.Redraw());
            {
                const RedrawOff inner(&grid);
                QVERIFY(!grid.Redraw());
            }
            QVERIFY(!grid.Redraw());
        }
        QVERIFY(grid.Redraw());
    }

    // Start, pause from inside the loop through the button's Toggle, resume.
    void toggleRunsPausesAndResumes()
    {
        LoopWindow window;
        window.step = [](LoopWindow *w) {
            QCOMPARE(w->button->Caption(), QStringLiteral("Pause"));
            QVERIFY(w->loopActive);
            QVERIFY(w->isBusy());
            if (w->turns == 3)
                w->Toggle(); // the user's press during the run
            if (w->turns == 4)
                w->Toggle(); // a second press while the stop is pending does nothing
        };
        window.Toggle();
        QCOMPARE(window.turns, 3);
        QVERIFY(!window.isRunning);
        QVERIFY(!window.loopActive);
        QVERIFY(!window.isBusy());
        QCOMPARE(window.button->Caption(), QStringLiteral("Resume"));
        QCOMPARE(MsgBox::shownForTests().size(), 1);
        QCOMPARE(MsgBox::shownForTests().first().text, QStringLiteral("stopping"));

        window.step = [](LoopWindow *w) {
            if (w->turns == 5)
                w->isRunning = false;
        };
        window.Toggle();
        QCOMPARE(window.turns, 5);
        QCOMPARE(window.button->Caption(), QStringLiteral("Resume"));
        QVERIFY(!window.loopActive);
    }

    // A press while the loop finishes after a stop starts nothing.
    void pressDuringPendingStopIsIgnored()
    {
        LoopWindow window;
        window.step = [](LoopWindow *w) {
            w->isRunning = false; // stopped; the handler still runs
            w->Toggle();
            QCOMPARE(w->turns, 1);
        };
        window.Toggle();
        QCOMPARE(window.turns, 1);
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    // Closing the window during a run asks the loop to stop; the window goes
    // once the handler has returned. Destroyed under the loop all the same,
    // the guard touches nothing of it.
    void closingDuringRun()
    {
        QPointer<LoopWindow> window = new LoopWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->step = [](LoopWindow *w) {
            if (w->turns == 2)
                w->close();
        };
        window->Toggle();
        QVERIFY(window);
        QCOMPARE(window->turns, 2);
        QVERIFY(!window->loopActive);
        QTRY_VERIFY(window.isNull());

        auto *doomed = new LoopWindow;
        QPointer<LoopWindow> watch(doomed);
        doomed->step = [](LoopWindow *w) {
            if (w->turns == 1)
                QTimer::singleShot(0, [w] { delete w; });
        };
        doomed->Toggle();
        QVERIFY(watch.isNull());
    }

    void windowPump()
    {
        auto *object = new QObject;
        const WindowPump pump(object);
        QVERIFY(pump());
        QTimer::singleShot(0, object, [object] { delete object; });
        QTRY_VERIFY(!pump());
        QVERIFY(!pump.alive());
    }
};

QV_TEST_CLASS(TestLoopKit)
#include "test_loopkit.moc"
