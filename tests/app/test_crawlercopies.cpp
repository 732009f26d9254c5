// The crawler's copies into the other tool windows, inside the main window:
// "Copy to Parser", "Copy to SendMail" and the "Send message" hover button.
// Every row is copied, duplicates too; the receiving window is shown, and
// created when it was closed; no counter of it changes.
#include "TestRegistry.h"
#include "GridRows.h"
#include "TestFolder.h"

#include "app/MDIForm1.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The crawler brought to the front, as "Tools > Spider" does, and shown.
Spider *frontSpider(MDIForm1 &window)
{
    Spider *spider = window.showSpider();
    QApplication::processEvents();
    return spider;
}

} // namespace

class TestCrawlerCopies : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
    }
    void cleanupTestCase() { MsgBox::setAnswerer({}); }

    // Every URL of the grid, whatever its status, twice when pressed twice;
    // rows without a URL are passed over.
    void copyToParser()
    {
        MDIForm1 window;
        window.resize(1000, 800);
        window.show();
        Spider *spider = frontSpider(window);
        FlexGrid *urls = spider->UrlGrid();
        urls->GridListAppend({"Pending", "http://a/", "You gave me this URL"});
        urls->GridListAppend({"404", "http://a/gone", "http://a/"});
        urls->GridListAppend({"200", "http://a/emptied", "http://a/"});
        urls->GridListAppend({"", "http://a/odd", "http://a/"});
        urls->SetTextMatrix(3, 1, QString()); // a URL emptied with the cell editor
        QVERIFY(!window.quovane());

        QTest::mouseClick(spider->Command2, Qt::LeftButton);
        QPointer<Quovane> parser = window.quovane();
        QVERIFY(parser);
        QCOMPARE(window.mdiArea()->activeSubWindow(), parser->subWindow());
        QVERIFY(parser->Option2->Value());
        QVERIFY(parser->Picture2->isVisible());
        const QStringList once = {"Pending|http://a/", "Pending|http://a/gone", "Pending|http://a/odd"};
        QCOMPARE(listRows(*parser->LinkQueue()), once);

        spider = frontSpider(window);
        QTest::mouseClick(spider->Command2, Qt::LeftButton);
        QCOMPARE(window.quovane(), parser.data());
        QCOMPARE(listRows(*parser->LinkQueue()), once + once);
        QVERIFY(parser->LinkQueue()->TextMatrix(parser->LinkQueue()->Rows() - 1, 1).isEmpty());
        // The crawler's own grid is as it was.
        QCOMPARE(urls->Rows(), 6);
    }

    // Only the start row: one row, and the parser shows its links page.
    void copyToParserStartRowOnly()
    {
        MDIForm1 window;
        window.show();
        Spider *spider = frontSpider(window);
        spider->UrlGrid()->GridListAppend({"Pending", "http://a/start", "You gave me this URL"});
        QTest::mouseClick(spider->Command2, Qt::LeftButton);
        QVERIFY(window.quovane());
        QVERIFY(window.quovane()->Option2->Value());
        QCOMPARE(listRows(*window.quovane()->LinkQueue()), QStringList({"Pending|http://a/start"}));
    }

    // Every address row, an empty one too; the mail window is created when
    // closed and its counter stays.
    void copyToSendMail()
    {
        MDIForm1 window;
        window.show();
        Spider *spider = frontSpider(window);
        QTest::mouseClick(spider->Option2, Qt::LeftButton);
        FlexGrid *mails = spider->EmailGrid();
        mails->GridListAppend({"sales@shop.org", "http://a/"});
        mails->GridListAppend({"", "http://a/2"});
        mails->GridListAppend({"sales@shop.org", "http://a/3"});
        QVERIFY(!window.sendMail());
        QTest::mouseClick(spider->Command4, Qt::LeftButton);
        QPointer<SendMail> mailer = window.sendMail();
        QVERIFY(mailer);
        QCOMPARE(window.mdiArea()->activeSubWindow(), mailer->subWindow());
        QCOMPARE(listRows(*mailer->RecipientList()),
                 QStringList({"Pending|sales@shop.org", "Pending|", "Pending|sales@shop.org"}));
        QCOMPARE(mailer->StatusBar1->PanelText(1), QStringLiteral("Pending: 0 "));
    }

    // No addresses: the mail window shows, and no row is added.
    void copyToSendMailWithoutAddresses()
    {
        MDIForm1 window;
        window.show();
        Spider *spider = frontSpider(window);
        QTest::mouseClick(spider->Option2, Qt::LeftButton);
        QTest::mouseClick(spider->Command4, Qt::LeftButton);
        QVERIFY(window.sendMail());
        QVERIFY(window.sendMail()->isVisible());
        QCOMPARE(window.sendMail()->RecipientList()->Rows(), 2);
    }

    // "Send message" on an address: a row each time, into a window created
    // afresh when it was closed.
    void sendMessage()
    {
        MDIForm1 window;
        window.resize(1000, 800);
        window.show();
        Spider *spider = frontSpider(window);
        QTest::mouseClick(spider->Option2, Qt::LeftButton);
        FlexGrid *mails = spider->EmailGrid();
        mails->GridListAppend({"o'neil&co@shop.org", "http://a/"});
        const QRect cell(mails->ColPos(0) / 15, mails->RowPos(1) / 15, mails->ColWidth(0) / 15, mails->RowHeight(1) / 15);
        QTest::mouseMove(spider, QPoint(1, 1));
        QTest::mouseMove(mails, cell.center());
        QTRY_VERIFY(spider->Command19->isVisible());

        QTest::mouseClick(spider->Command19, Qt::LeftButton);
        QPointer<SendMail> mailer = window.sendMail();
        QVERIFY(mailer);
        QCOMPARE(listRows(*mailer->RecipientList()), QStringList({"Pending|o'neil&co@shop.org"}));
        spider = frontSpider(window);
        QTest::mouseClick(spider->Command19, Qt::LeftButton);
        QCOMPARE(listRows(*mailer->RecipientList()),
                 QStringList({"Pending|o'neil&co@shop.org", "Pending|o'neil&co@shop.org"}));

        mailer->subWindow()->close();
        QTRY_VERIFY(mailer.isNull());
        spider = frontSpider(window);
        QTest::mouseClick(spider->Command19, Qt::LeftButton);
        QVERIFY(window.sendMail());
        QCOMPARE(listRows(*window.sendMail()->RecipientList()), QStringList({"Pending|o'neil&co@shop.org"}));
    }
};

QV_TEST_CLASS(TestCrawlerCopies)
#include "test_crawlercopies.moc"
