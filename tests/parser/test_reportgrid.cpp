// The report grid of the parser window: "Clear results" and the
// open-in-browser button over the "Go!" cell of the row under the mouse.
#include "TestFolder.h"
#include "TestRegistry.h"
#include "UserInput.h"

#include "parser/Quovane.h"
#include "platform/FlexGrid.h"
#include "platform/Shell.h"
#include "platform/Twips.h"

#include <QMouseEvent>
#include <QtTest>

namespace {

const QStringList kHeader = {"Go!", "URL", "Title", "Description", "Email"};

// A mouse move over the grid's cells at pixel `pos` of its viewport.
void moveMouse(FlexGrid *grid, const QPoint &pos)
{
    QWidget *viewport = grid->viewport();
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// The pixel in the middle of a cell.
QPoint cellCentre(FlexGrid *grid, int row, int col)
{
    return QPoint(Twips::toPixels(grid->ColPos(col) + grid->ColWidth(col) / 2),
                  Twips::toPixels(grid->RowPos(row) + grid->RowHeight(row) / 2));
}

} // namespace

class TestReportGrid : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;
    QStringList m_opened;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        Shell::setLauncher([this](const QString &, const QStringList &arguments) {
            m_opened.append(arguments);
            return true;
        });
    }
    void cleanupTestCase()
    {
        Shell::setLauncher({});
    }
    void init()
    {
        m_opened.clear();
    }

    void clearResults()
    {
        Quovane window;
        FlexGrid *grid = window.ReportGrid();
        for (int n = 0; n < 300; ++n)
            grid->GridListAppend({QString(), QStringLiteral("http://a.example/%1").arg(n), "t", "d", "e"});
        grid->SetTextMatrix(0, 1, QStringLiteral("edited header"));
        window.Command10->Click();
        QCOMPARE(grid->Rows(), 2);
        QCOMPARE(grid->Cols(), 5);
        for (int col = 0; col < 5; ++col) {
            QCOMPARE(grid->TextMatrix(0, col), kHeader.at(col));
            QVERIFY(grid->TextMatrix(1, col).isEmpty());
        }
        // The next result goes into row 1.
        grid->GridListAppend({QString(), QStringLiteral("http://b.example/")});
        QCOMPARE(grid->TextMatrix(1, 1), QStringLiteral("http://b.example/"));
    }

    // Over the "Go!" cell of a row below the header the button covers that
    // cell; anywhere else over the grid it hides.
    void hoverButton_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("shown");
        QTest::newRow("first result row") << 1 << 0 << true;
        QTest::newRow("blank last row") << 3 << 0 << true;
        QTest::newRow("header row") << 0 << 0 << false;
        QTest::newRow("URL column") << 1 << 1 << false;
    }
    void hoverButton()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(bool, shown);
        Quovane window;
        window.show();
        window.Option3_Click();
        FlexGrid *grid = window.ReportGrid();
        grid->GridListAppend({QString(), QStringLiteral("http://a.example/")});
        grid->GridListAppend({QString(), QStringLiteral("http://b.example/")});

        // Shown somewhere first, so that hiding is seen.
        moveMouse(grid, cellCentre(grid, 2, 0));
        QVERIFY(window.Command4->Visible());
        moveMouse(grid, cellCentre(grid, row, col));
        QCOMPARE(grid->MouseRow(), row);
        QCOMPARE(window.Command4->Visible(), shown);
        if (shown) {
            QCOMPARE(window.Command4->Left(), grid->Left());
            QCOMPARE(window.Command4->Top(), grid->Top() + grid->RowPos(row));
            QCOMPARE(window.Command4->Width(), 400);
            QCOMPARE(window.Command4->Height(), grid->RowHeight(row));
        }
    }

    // X exactly on the right edge of column 0 is outside it.
    void rightEdgeOfGoColumnHides()
    {
        Quovane window;
        window.show();
        FlexGrid *grid = window.ReportGrid();
        grid->GridListAppend({QString(), QStringLiteral("http://a.example/")});
        moveMouse(grid, cellCentre(grid, 1, 0));
        QVERIFY(window.Command4->Visible());
        window.MSHFlexGrid1_MouseMove(Qt::NoButton, Qt::NoModifier, grid->ColWidth(0) - 1, 0);
        QVERIFY(window.Command4->Visible());
        window.MSHFlexGrid1_MouseMove(Qt::NoButton, Qt::NoModifier, grid->ColWidth(0), 0);
        QVERIFY(!window.Command4->Visible());
    }

    // The click opens the hovered row's URL, as the cell holds it now, when it
    // is a web address; anything else, or a row that is gone, opens nothing.
    void openInBrowser_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("http") << "http://a.example/page?q=1" << QStringList{"http://a.example/page?q=1"};
        // Every address a fetch takes, as one argument in the form the fetch sends.
        QTest::newRow("blank") << "http://a.example/Annual Report.pdf"
                               << QStringList{"http://a.example/Annual%20Report.pdf"};
        QTest::newRow("bar and braces") << "https://a.example/a|b {c}" << QStringList{"https://a.example/a%7Cb%20%7Bc%7D"};
        QTest::newRow("capitals") << "HTTP://A.Example/X" << QStringList{"http://a.example/X"};
        QTest::newRow("fragment kept") << "http://a.example/x#part two" << QStringList{"http://a.example/x#part%20two"};
        QTest::newRow("backslash before @") << "http://a.example\\@b.example/"
                                            << QStringList{"http://a.example%5C@b.example/"};
        QTest::newRow("no host") << "http:///x" << QStringList{};
        QTest::newRow("blank in host") << "http://a example/" << QStringList{};
        QTest::newRow("script") << "javascript:alert(1)" << QStringList{};
        QTest::newRow("local file") << "file:///etc/passwd" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void openInBrowser()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, opened);
        Quovane window;
        QVERIFY(UserInput::showWindow(&window));
        UserInput::click(window.Option3); // the report page
        FlexGrid *grid = window.ReportGrid();
        grid->GridListAppend({QString(), QStringLiteral("http://before.example/")});
        moveMouse(grid, cellCentre(grid, 1, 0));
        grid->SetTextMatrix(1, 1, url); // as the cell editor would change it
        QVERIFY(window.Command4->isVisible());
        UserInput::click(window.Command4);
        QCOMPARE(m_opened, opened);
    }

    void rowGoneOpensNothing()
    {
        Quovane window;
        window.show();
        FlexGrid *grid = window.ReportGrid();
        for (const char *url : {"http://a.example/", "http://b.example/", "http://c.example/"})
            grid->GridListAppend({QString(), QString::fromLatin1(url)});
        moveMouse(grid, cellCentre(grid, 3, 0));
        QVERIFY(window.Command4->Visible());
        window.Command10->Click();
        window.Command4->Click();
        QVERIFY(m_opened.isEmpty());
        // New results in rows 1 to 3 are not the row the button was placed
        // over, though row 3 exists again.
        for (const char *url : {"http://new1.example/", "http://new2.example/", "http://new3.example/"}) {
            grid->GridListAppend({QString(), QString::fromLatin1(url)});
            window.Command4->Click();
        }
        QVERIFY(m_opened.isEmpty());
        // A mouse move places it again.
        moveMouse(grid, cellCentre(grid, 3, 0));
        window.Command4->Click();
        QCOMPARE(m_opened, QStringList{"http://new3.example/"});
    }

    // The button follows its row when rows above it go.
    void buttonFollowsItsRow()
    {
        Quovane window;
        window.show();
        FlexGrid *grid = window.ReportGrid();
        for (const char *url : {"http://a.example/", "http://b.example/", "http://c.example/"})
            grid->GridListAppend({QString(), QString::fromLatin1(url)});
        moveMouse(grid, cellCentre(grid, 3, 0));
        QVERIFY(grid->RemoveItem(1));
        window.Command4->Click();
        QCOMPARE(m_opened, QStringList{"http://c.example/"});
    }
};

QV_TEST_CLASS(TestReportGrid)
#include "test_reportgrid.moc"
