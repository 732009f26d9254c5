// The window service of the main window: a tool window finds it among its
// ancestors and hands URLs to the parser's queue and addresses to the mail
// window's list, which open when closed and keep what they hold when open.
#include "TestFolder.h"
#include "GridRows.h"
#include "TestRegistry.h"

#include "app/MDIForm1.h"
#include "loop/ToolWindows.h"
#include "platform/FlexGrid.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>

class TestToolWindows : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // The crawler window finds the service; a window outside the main window finds none.
    void toolWindowFindsTheMainWindow()
    {
        MDIForm1 window;
        window.show();
        Spider *spider = window.showSpider();
        QCOMPARE(ToolWindows::of(spider), static_cast<ToolWindows *>(&window));
        Spider bare;
        QVERIFY(!ToolWindows::of(&bare));
    }

    void parserLinksOpensTheParserOnItsLinksPage()
    {
        MDIForm1 window;
        window.show();
        QVERIFY(!window.quovane());
        ToolWindows *service = ToolWindows::of(window.showSpider());
        QVERIFY(service);
        service->ShowParserLinks()->AppendLinks({QStringLiteral("http://127.0.0.1/a"), QStringLiteral("http://127.0.0.1/b")});
        QPointer<Quovane> parser = window.quovane();
        QVERIFY(parser);
        QCOMPARE(window.mdiArea()->activeSubWindow(), parser->subWindow());
        QVERIFY(parser->Option2->Value());
        QVERIFY(parser->Picture2->isVisible());
        QVERIFY(!parser->Picture1->isVisible());
        QCOMPARE(listRows(*parser->LinkQueue()),
                 QStringList({"Pending|http://127.0.0.1/a", "Pending|http://127.0.0.1/b"}));
        QVERIFY(parser->LinkQueue()->Redraw());

        // Open on another page, with rows of its own: the same window, its rows kept, the new ones after.
        parser->LinkQueue()->SetTextMatrix(1, 0, QStringLiteral("Scanned"));
        parser->Option3->SetValue(true);
        window.showSpider();
        QCOMPARE(window.ShowParserLinks(), static_cast<ParserLinks *>(parser.data()));
        QVERIFY(parser->Picture2->isVisible());
        QVERIFY(!parser->Picture3->isVisible());
        parser->AppendLinks({QStringLiteral("http://127.0.0.1/c")});
        QCOMPARE(listRows(*parser->LinkQueue()), QStringList({"Scanned|http://127.0.0.1/a",
                                                              "Pending|http://127.0.0.1/b",
                                                              "Pending|http://127.0.0.1/c"}));
    }

    void sendMailOpensTheMailWindow()
    {
        MDIForm1 window;
        window.show();
        ToolWindows *service = ToolWindows::of(window.showSpider());
        service->ShowMailRecipients()->AppendRecipients(
            {QStringLiteral("a@example.com"), QStringLiteral("b@example.com")});
        QPointer<SendMail> mailer = window.sendMail();
        QVERIFY(mailer);
        QCOMPARE(window.mdiArea()->activeSubWindow(), mailer->subWindow());
        service->ShowMailRecipients()->AppendRecipient(QStringLiteral("c@example.com"));
        QCOMPARE(window.sendMail(), mailer.data());
        QCOMPARE(listRows(*mailer->RecipientList()),
                 QStringList({"Pending|a@example.com", "Pending|b@example.com", "Pending|c@example.com"}));
        QVERIFY(mailer->RecipientList()->Redraw());

        // Closed, it opens afresh with only the new rows.
        mailer->subWindow()->close();
        QTRY_VERIFY(mailer.isNull());
        service->ShowMailRecipients()->AppendRecipients({QStringLiteral("d@example.com")});
        QVERIFY(window.sendMail());
        QCOMPARE(listRows(*window.sendMail()->RecipientList()), QStringList({"Pending|d@example.com"}));
    }
};

QV_TEST_CLASS(TestToolWindows)
#include "test_toolwindows.moc"
