// The parser window as a whole: what it shows at creation, its layout rules
// and its page switching.
#include "TestFolder.h"
#include "TestRegistry.h"

#include "parser/Quovane.h"
#include "platform/FlexGrid.h"
#include "platform/WebBrowser.h"

#include <QtTest>

class TestParserWindow : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
    }

    void creation()
    {
        Quovane window;
        QVERIFY(window.Option1->Value());
        QVERIFY(window.Picture1->Visible());
        QVERIFY(!window.Picture2->Visible() && !window.Picture3->Visible() && !window.Picture4->Visible());
        QCOMPARE(window.ReportGrid()->Rows(), 2);
        QCOMPARE(window.ReportGrid()->Cols(), 5);
        const QStringList header = {"Go!", "URL", "Title", "Description", "Email"};
        for (int col = 0; col < 5; ++col) {
            QCOMPARE(window.ReportGrid()->TextMatrix(0, col), header.at(col));
            QVERIFY(window.ReportGrid()->TextMatrix(1, col).isEmpty());
        }
        QCOMPARE(window.LinkQueue()->Rows(), 2);
        QCOMPARE(window.LinkQueue()->TextMatrix(0, 0), QStringLiteral("Status"));
        QCOMPARE(window.LinkQueue()->TextMatrix(0, 1), QStringLiteral("URL"));
        QCOMPARE(window.Text8->Text(), QStringLiteral("|[@]|"));
        QCOMPARE(window.Text2->Text(), QStringLiteral("http://"));
        QVERIFY(window.windowTitle().isEmpty());
    }

    // The worked example: client height 8625, outer width 11865, status bar 255.
    void layoutExample()
    {
        Quovane window;
        window.show();
        const int framePixels = window.frameGeometry().width() - window.width();
        window.resize(11865 / 15 - framePixels, 8625 / 15);
        QCOMPARE(window.ScaleHeight(), 8625);
        QCOMPARE(window.OuterWidth(), 11865);
        QCOMPARE(window.Picture1->Top(), 855);
        for (PictureBox *page : {window.Picture1, window.Picture2, window.Picture3, window.Picture4}) {
            QCOMPARE(page->Width(), 11775);
            QCOMPARE(page->Height(), 7515);
        }
        QCOMPARE(window.Frame3->Top(), 5560);
        QCOMPARE(window.Frame3->Width(), 11515);
        QCOMPARE(window.List2->Width(), 8375);
        QCOMPARE(window.LinkQueue()->Height(), 4480);
        QCOMPARE(window.LinkQueue()->Width(), 11735);
        QCOMPARE(window.Command5->Left(), 10420);
        QCOMPARE(window.Text2->Width(), 6540);
        QCOMPARE(window.ReportGrid()->Width(), 11735);
        QCOMPARE(window.ReportGrid()->Height(), 6275);
        QCOMPARE(window.WebBrowser1->Width(), 11735);
        QCOMPARE(window.WebBrowser1->Height(), 6875);
        QCOMPARE(window.ProgressBar1->Top(), 8410);
        QCOMPARE(window.ProgressBar1->Height(), 195);
        QCOMPARE(window.ProgressBar2->Top(), 8410);
        // Columns: "Go!" 400 and a quarter each; the queue's URL column as wide as the grid.
        QCOMPARE(window.ReportGrid()->ColWidth(0), 400);
        QCOMPARE(window.ReportGrid()->ColWidth(1), 2934); // 11735 / 4 = 2933.75
        QCOMPARE(window.LinkQueue()->ColWidth(0), 800);
        QCOMPARE(window.LinkQueue()->ColWidth(1), 11735);
    }

    // The window is resized and the report's quarter columns read back as
    // Form_Resize set them: a width that falls on half a twip goes to the
    // even neighbour. (Outer widths are whole pixels, 15 twips each; the grid
    // is the outer width less 130 twips.)
    void reportColumnsRoundHalfToEven_data()
    {
        QTest::addColumn<int>("outerPixels");
        QTest::addColumn<int>("quarter");
        QTest::newRow("2922.5 goes down") << 788 << 2922;  // 11820 - 130 = 11690
        QTest::newRow("2937.5 goes up") << 792 << 2938;    // 11880 - 130 = 11750
        QTest::newRow("2933.75 is plain rounding") << 791 << 2934; // the worked example, 11865
    }
    void reportColumnsRoundHalfToEven()
    {
        QFETCH(int, outerPixels);
        QFETCH(int, quarter);
        Quovane window;
        window.show();
        const int framePixels = window.frameGeometry().width() - window.width();
        window.resize(outerPixels - framePixels, 8625 / 15);
        QCOMPARE(window.OuterWidth(), outerPixels * 15);
        QCOMPARE(window.ReportGrid()->Width(), outerPixels * 15 - 130);
        QCOMPARE(window.ReportGrid()->ColWidth(0), 400);
        for (int col = 1; col <= 4; ++col)
            QCOMPARE(window.ReportGrid()->ColWidth(col), quarter);
    }

    void tinyWindowKeepsLastValidSizes()
    {
        Quovane window;
        window.show();
        window.resize(11865 / 15, 8625 / 15);
        window.resize(40, 40);
        // Pages would get a negative height: they keep the last one that fitted.
        QCOMPARE(window.Picture1->Height(), 7515);
        QCOMPARE(window.Picture1->Width(), window.OuterWidth() - 90);
    }

    void pageSwitching()
    {
        Quovane window;
        window.show();
        window.Option3->click();
        QVERIFY(window.Picture3->Visible());
        QVERIFY(!window.Picture1->Visible() && !window.Picture2->Visible() && !window.Picture4->Visible());
        window.Option3->click();
        QVERIFY(window.Picture3->Visible());
        window.Option4->click();
        QVERIFY(window.Picture4->Visible() && !window.Picture3->Visible());
    }
};

QV_TEST_CLASS(TestParserWindow)
#include "test_parserwindow.moc"
