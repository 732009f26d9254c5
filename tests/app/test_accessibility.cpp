// What a screen reader finds in the windows: every grid a named table with its
// rows, columns and cell texts, every picture button a name.
#include "TestRegistry.h"
#include "TestFolder.h"

#include "mailer/SendMail.h"
#include "parser/Quovane.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QtTest>

class TestAccessibility : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;

    // The grid's table: its name, counts, the header and one cell's text.
    static void verifyTable(FlexGrid *grid, const QString &name, int row, int col, const QString &text)
    {
        // Qt's accessibility factory supplies the grid's interface. A QVERIFY inside this helper
        // returns only from the helper, so a failure here is recorded but the calling test carries
        // on with its next lines.
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->text(QAccessible::Name), name);
        QAccessibleTableInterface *cells = table->tableInterface();
        QVERIFY(cells);
        // The table counts every grid row and column, with the header row 0 included, so cell
        // coordinates are the grid's own and data rows start at 1.
        QCOMPARE(cells->rowCount(), grid->Rows());
        QCOMPARE(cells->columnCount(), grid->Cols());
        QCOMPARE(cells->cellAt(row, col)->text(QAccessible::Name), text);
        // Each column description must equal that column's header text in row 0.
        for (int c = 0; c < grid->Cols(); ++c)
            QCOMPARE(cells->columnDescription(c), grid->TextMatrix(0, c));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
    }

    void parserGrids()
    {
        Quovane window;
        window.QueueUrl(QStringLiteral("http://one.example/"));
        window.QueueUrl(QStringLiteral("http://two.example/"));
        // The two queued URLs fill rows 1 and 2, so cell (2, 1) holds the second one; the queue
        // then has four rows in all.
        verifyTable(window.LinkQueue(), QStringLiteral("Link queue"), 2, 1, QStringLiteral("http://two.example/"));
        QCOMPARE(window.LinkQueue()->Rows(), 4);
        // The five fields fill one row, and its fifth field, in column 4, is the address the table
        // must report.
        window.ReportGrid()->GridListAppend({"", "http://one.example/", "One", "The first page", "a@one.example"});
        verifyTable(window.ReportGrid(), QStringLiteral("Report"), 1, 4, QStringLiteral("a@one.example"));
        QCOMPARE(window.ReportGrid()->Cols(), 5);
    }

    void recipientList()
    {
        SendMail window;
        window.AppendRecipient(QStringLiteral("first@example.com"));
        // The single recipient sits in row 1, and the list then has three rows in all.
        verifyTable(window.RecipientList(), QStringLiteral("Recepients"), 1, 1, QStringLiteral("first@example.com"));
        QCOMPARE(window.RecipientList()->Rows(), 3);
    }

    void pictureButtonsHaveNames()
    {
        Quovane window;
        // Each pair is a button and the exact name a screen reader must announce for it, and every
        // one must also report the Button role.
        const QList<QPair<QWidget *, QString>> buttons = {
            {window.Image2, "Back"},    {window.Image3, "Forward"}, {window.Image4, "Stop"},
            {window.Image5, "Refresh"}, {window.Image6, "Home"},    {window.Command4, "Open in web browser"},
        };
        for (const auto &[button, name] : buttons) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
            QVERIFY(face);
            QCOMPARE(face->role(), QAccessible::Button);
            QCOMPARE(face->text(QAccessible::Name), name);
        }
    }
};

QV_TEST_CLASS(TestAccessibility)
#include "test_accessibility.moc"
