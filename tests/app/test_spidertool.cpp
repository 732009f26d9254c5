// The crawler window inside the main window: "Tools > Spider" while the
// window's load sequence lets events run, and "Exit" during a crawl.
#include "FileBytes.h"
#include "TestFolder.h"
#include "HttpTestServer.h"
#include "TestRegistry.h"
#include "UserInput.h"

#include "app/MDIForm1.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

class TestSpiderTool : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QStringList endings;
        for (int i = 0; i < 50; ++i)
            endings << QStringLiteral(".e%1").arg(i);
        putBytes(m_folder.filePath(QStringLiteral("s-files.qv")), endings.join(QStringLiteral("\r\n")).toUtf8());
    }
    void cleanupTestCase() { MsgBox::setAnswerer({}); }

    // "Load list" lets events run while the window is created; a second
    // "Tools > Spider" meanwhile finds the window being created.
    void secondRequestDuringLoadFindsTheWindow()
    {
        MDIForm1 window;
        window.show();
        QAction *spiderEntry = window.action(QStringLiteral("mnuSpider"));
        QVERIFY(spiderEntry);
        bool requestedDuringLoad = false;
        QTimer::singleShot(0, &window, [&] {
            requestedDuringLoad = window.spider() && window.spider()->FileEndings()->ListCount() < 50;
            spiderEntry->trigger();
        });
        spiderEntry->trigger();
        QVERIFY(requestedDuringLoad);
        QCOMPARE(window.findChildren<Spider *>().size(), 1);
        QCOMPARE(window.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(window.spider()->FileEndings()->ListCount(), 50);
        spiderEntry->trigger();
        QCOMPARE(window.findChildren<Spider *>().size(), 1);
    }

    // "Exit" during a crawl: the page in hand is finished, then everything closes.
    void exitDuringACrawl()
    {
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
        MsgBox::clearShownForTests();
        HttpTestServer site;
        QByteArray links;
        for (int i = 1; i <= 5; ++i)
            links += "<a href=\"" + QByteArray::number(i) + ".html\">x</a>";
        site.route(QStringLiteral("/x/0.html"), 200, "<title>Zero</title>" + links);
        HttpTestServer::Response slow;
        slow.body = "<title>Page</title>";
        slow.delayMs = 100;
        for (int i = 1; i <= 5; ++i)
            site.route(QStringLiteral("/x/%1.html").arg(i), slow);

        MDIForm1 window;
        window.show();
        QPointer<Spider> spider = window.showSpider();
        spider->Text1->SetText(site.url(QStringLiteral("/x/0.html")));
        int rowAtExit = 0;
        auto *watch = new QTimer(&window);
        connect(watch, &QTimer::timeout, &window, [&] {
            if (!spider || spider->currentRow < 2)
                return;
            watch->stop();
            rowAtExit = spider->currentRow;
            window.action(QStringLiteral("mnuExit"))->trigger();
        });
        watch->start(0);
        UserInput::click(spider->CmdToggle);
        QVERIFY(rowAtExit >= 2);
        QTRY_VERIFY(spider.isNull());
        QTRY_VERIFY(!window.isVisible());
        // Pages up to the one in hand were fetched, none after it.
        int pages = 0;
        for (const HttpTestServer::Request &request : site.requests())
            if (request.target.startsWith("/x/"))
                ++pages;
        QCOMPARE(pages, rowAtExit);
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }
};

QV_TEST_CLASS(TestSpiderTool)
#include "test_spidertool.moc"
