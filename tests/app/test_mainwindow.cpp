// The main window: caption, menus, one window of each kind, the order in which
// "Exit" closes the windows, and a window that finishes its item first.
#include "PostedEvents.h"
#include "TestRegistry.h"

#include "app/AboutBox.h"
#include "app/MDIForm1.h"
#include "platform/CommonDialog.h"
#include "platform/Controls.h"
#include "platform/Environment.h"
#include "platform/EventPump.h"
#include "platform/Shell.h"

#include "BuildConfig.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <optional>

// Each test builds its own main window on the stack, except the one that deletes it by hand, so no
// window survives into the next test.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void captionHasTitleAndVersion()
    {
        MDIForm1 window;
        // The caption is the program name followed by the version text that versionText builds.
        QCOMPARE(window.windowTitle(), QStringLiteral("Quovane 3.3.5"));
    }

    void versionText_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("expected");
        QTest::newRow("release") << 3 << 3 << 5 << "3.3.5";
        // A two-digit part must be written whole, with no padding or cut to one digit.
        QTest::newRow("two-digit minor") << 3 << 10 << 2 << "3.10.2";
        // Zero parts still appear, so a version never loses a field.
        QTest::newRow("zeros") << 4 << 0 << 0 << "4.0.0";
    }
    void versionText()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, revision);
        QFETCH(QString, expected);
        QCOMPARE(Environment::versionText(major, minor, revision), expected);
    }

    void menusInOrder()
    {
        MDIForm1 window;
        QStringList bar;
        QStringList entries;
        // The bar's menus are read in order, and their entries are flattened into one list in the
        // same order.
        for (QAction *menuAction : window.menuBar()->actions()) {
            bar << menuAction->text();
            for (QAction *entry : menuAction->menu()->actions())
                entries << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        }
        QCOMPARE(bar, QStringList({"Main", "Tools", "Help"}));
        QCOMPARE(entries, QStringList({"Exit", "Parser", "SendMail", "Spider", "Support Forums", "-", "About"}));
    }

    void oneWindowOfEachKind()
    {
        MDIForm1 window;
        window.show();
        Quovane *first = window.showQuovane();
        window.showSpider();
        // The window shown last is the active one.
        QCOMPARE(window.mdiArea()->activeSubWindow()->widget()->objectName(), QStringLiteral("Spider"));
        Quovane *second = window.showQuovane();
        // Asking again for an open kind gives the same object and brings it to the front, so only
        // two subwindows exist.
        QCOMPARE(second, first);
        QCOMPARE(window.mdiArea()->subWindowList().size(), 2);
        QCOMPARE(window.mdiArea()->activeSubWindow()->widget(), static_cast<QWidget *>(first));
    }

    void closedWindowIsCreatedAfresh()
    {
        MDIForm1 window;
        window.show();
        QPointer<Quovane> first = window.showQuovane();
        first->subWindow()->close();
        // Closing the subwindow deletes the widget later, so QTRY_VERIFY lets events run until the
        // guarded pointer goes null.
        QTRY_VERIFY(first.isNull());
        Quovane *second = window.showQuovane();
        QVERIFY(second);
        // The new window is the only subwindow, which shows the closed one is gone.
        QCOMPARE(window.mdiArea()->subWindowList().size(), 1);
    }

    void exitWithoutToolWindowsCreatesNone()
    {
        auto *window = new MDIForm1;
        window->show();
        QSignalSpy closed(window, &MDIForm1::toolWindowClosed);
        // Exit with no tool window open must hide the main window, emit no closure and create no
        // tool window on the way.
        window->mnuExit_Click();
        QVERIFY(!window->isVisible());
        QCOMPARE(closed.count(), 0);
        QVERIFY(!window->quovane() && !window->sendMail() && !window->spider());
        delete window;
    }

    void exitClosesInOrder()
    {
        MDIForm1 window;
        window.show();
        window.showSendMail();
        window.showQuovane();
        window.showSpider();
        QStringList order;
        // The handler records each toolWindowClosed name in the order the signals arrive.
        connect(&window, &MDIForm1::toolWindowClosed, this, [&](const QString &name) { order << name; });
        window.mnuExit_Click();
        // The order is fixed by the code, not by the order in which the windows were opened.
        QCOMPARE(order, QStringList({"Quovane", "Spider", "SendMail"}));
        QVERIFY(!window.isVisible());
    }

    void closeBoxClosesEveryWindow()
    {
        MDIForm1 window;
        window.show();
        window.showSpider();
        window.showSendMail();
        window.showQuovane();
        QStringList closed;
        connect(&window, &MDIForm1::toolWindowClosed, this, [&](const QString &name) { closed << name; });
        window.close();
        // The close box's order is not checked, only that all three windows close, so the names
        // are sorted before comparing.
        closed.sort();
        QCOMPARE(closed, QStringList({"Quovane", "SendMail", "Spider"}));
        QVERIFY(!window.isVisible());
    }

    void restoredClientArea()
    {
        MDIForm1 window;
        window.show();
        // The client area is compared in pixels times 15, and QTRY_COMPARE lets events run until
        // that size is reached.
        QTRY_COMPARE(window.mdiArea()->width() * 15, 8760);
        QTRY_COMPARE(window.mdiArea()->height() * 15, 7035);
    }

    // A window whose handler is letting events run closes only when the
    // handler has returned; the main window waits for it.
    void exitWaitsForBusyWindow()
    {
        MDIForm1 window;
        window.show();
        QPointer<Quovane> parser = window.showQuovane();
        bool handlerSawWindow = false;
        bool exited = false;
        // The zero timer fires only when events run, which here happens inside the Busy scope,
        // during QTRY_VERIFY.
        QTimer::singleShot(0, &window, [&] {
            window.mnuExit_Click();
            exited = true;
        });
        {
            // The parser is marked busy for this scope, as if its handler were letting events run.
            Form::Busy busy(parser);
            QTRY_VERIFY(exited);
            // Exit has returned by this point, but the parser must still exist with its close
            // pending, and the main window must still be shown.
            handlerSawWindow = !parser.isNull() && parser->isClosePending();
            QVERIFY(window.isVisible());
        }
        QVERIFY(handlerSawWindow);
        // Once the busy scope ends, the parser goes first, and only then does the main window
        // hide.
        QTRY_VERIFY(parser.isNull());
        QTRY_VERIFY(!window.isVisible());
    }

    // "Exit" taken back by asking for a waiting window again: whether the
    // program closes is decided from the windows as they are when a window
    // goes, so neither the end of the run nor a later close of another
    // window closes it.
    void exitTakenBack_data()
    {
        QTest::addColumn<bool>("spiderBusyToo");
        QTest::newRow("parser busy, taken back") << false;
        QTest::newRow("parser and crawler busy, parser taken back") << true;
    }
    void exitTakenBack()
    {
        QFETCH(bool, spiderBusyToo);
        MDIForm1 window;
        window.show();
        QPointer<Quovane> parser = window.showQuovane();
        QPointer<Spider> crawler = spiderBusyToo ? window.showSpider() : nullptr;
        bool exited = false;
        QTimer::singleShot(0, &window, [&] {
            // This goes through the menu action rather than calling the slot directly, as the user
            // would.
            window.action(QStringLiteral("mnuExit"))->trigger();
            exited = true;
        });
        {
            Form::Busy parserBusy(parser);
            std::optional<Form::Busy> crawlerBusy;
            if (spiderBusyToo)
                crawlerBusy.emplace(crawler);
            QTRY_VERIFY(exited);
            QVERIFY(parser->isClosePending());
            // Asking for the parser again while its close is pending takes that close back.
            window.action(QStringLiteral("mnuParser"))->trigger();
            QVERIFY(!parser->isClosePending());
            if (spiderBusyToo) {
                QVERIFY(crawler->isClosePending());
                // The crawler's close was not taken back, so it goes as soon as its run ends.
                crawlerBusy.reset(); // the crawler's run ends: it closes, as asked
                QTRY_VERIFY(crawler.isNull());
            }
        } // the parser's run ends
        // Every posted event is handled before the window is checked, so a close set off by the
        // end of the run would already have happened.
        QVERIFY(PostedEvents::handled()); // what the end of the run set going is done
        QVERIFY(window.isVisible());
        QVERIFY(parser);

        QPointer<SendMail> mailer = window.showSendMail();
        // A later close of another window must not bring back the exit that was taken back.
        mailer->subWindow()->close();
        QTRY_VERIFY(mailer.isNull());
        QVERIFY(PostedEvents::handled());
        QVERIFY(window.isVisible());
        QVERIFY(parser);
        QVERIFY(parser->isVisible());
    }

    // Every file dialog keeps its window alive while it is open: the user
    // closes the window meanwhile, and it goes only when the button's handler
    // has returned.
    void fileDialogKeepsItsWindow_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("queue, Save list") << 12;
        QTest::newRow("queue, Load list") << 13;
        QTest::newRow("bad URLs, Save list") << 16;
        QTest::newRow("bad URLs, Load list") << 17;
        QTest::newRow("report, Save As") << 7;
    }
    void fileDialogKeepsItsWindow()
    {
        QFETCH(int, button);
        // The test rows name the buttons by number, and this map turns each number into the
        // parser's member to click.
        const QMap<int, CommandButton *Quovane::*> buttons = {
            {12, &Quovane::Command12}, {13, &Quovane::Command13}, {16, &Quovane::Command16},
            {17, &Quovane::Command17}, {7, &Quovane::Command7}};
        MDIForm1 window;
        window.show();
        QPointer<Quovane> parser = window.showQuovane();
        bool aliveWhileOpen = false;
        // The answerer stands in for the file dialog while the click's handler is still running.
        CommonDialog::setAnswerer([&](const CommonDialog::Request &) {
            parser->subWindow()->close();
            // A modal dialog runs its own event loop, which would take down a
            // window whose deletion was asked for meanwhile.
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
            // The parser must have outlived the nested loop, with its close only pending.
            aliveWhileOpen = !parser.isNull() && parser->isClosePending();
            return QString();
        });
        (parser->*buttons.value(button))->click();
        // The answerer captures locals by reference, so it is cleared before any check that could
        // return early.
        CommonDialog::setAnswerer({});
        QVERIFY(aliveWhileOpen);
        // The deferred close takes effect only after the handler has returned.
        QTRY_VERIFY(parser.isNull());
        QVERIFY(window.isVisible());
    }

    // Asking for a window that is finishing its item before closing keeps it.
    void reopeningABusyWindowKeepsIt()
    {
        MDIForm1 window;
        window.show();
        QPointer<SendMail> mailer = window.showSendMail();
        {
            // The mailer is held busy so that closing it only marks the close as pending.
            Form::Busy busy(mailer);
            mailer->subWindow()->close();
            QVERIFY(mailer->isClosePending());
            // Showing it again returns the same object and clears the pending close.
            QCOMPARE(window.showSendMail(), mailer.data());
            QVERIFY(!mailer->isClosePending());
        }
        // After the busy scope ends and the posted events are handled, the mailer must still be
        // alive and shown.
        QVERIFY(PostedEvents::handled());
        QVERIFY(mailer);
        QVERIFY(mailer->isVisible());
    }

    void supportForumsOpensForumPage()
    {
        QStringList opened;
        // The launcher records the arguments instead of opening anything, and returns success.
        Shell::setLauncher([&](const QString &, const QStringList &arguments) {
            opened << arguments;
            return true;
        });
        MDIForm1 window;
        window.action(QStringLiteral("mnuSupportForums"))->trigger();
        // The launcher is cleared before comparing, since it refers to a local.
        Shell::setLauncher(nullptr);
        // The forum page is the update server's address with this path added.
        const QString expected = QString::fromUtf8(BuildConfig::updateServer) + QStringLiteral("/forums/index.php");
        QCOMPARE(opened, QStringList{expected});
    }

    void aboutBoxTexts()
    {
        // A second, fresh box must show the same texts as the first.
        for (int opening = 0; opening < 2; ++opening) {
            about box;
            QCOMPARE(box.windowTitle(), QStringLiteral("About Quovane 3.3.5"));
            QCOMPARE(box.label3()->text(), QStringLiteral("Quovane 3.3.5"));
            QCOMPARE(box.label1()->text(), QString::fromUtf8(BuildConfig::homePage));
            QCOMPARE(box.command1()->text(), QStringLiteral("Ok"));
            // Ok is the default button, so Enter closes the box.
            QVERIFY(box.command1()->isDefault());
            QVERIFY(!box.text1()->Text().isEmpty());
        }
    }

    void aboutLinkOpensHomePageAndStaysOpen()
    {
        QStringList opened;
        Shell::setLauncher([&](const QString &, const QStringList &arguments) {
            opened << arguments;
            return true;
        });
        about box;
        box.show();
        box.Label1_Click();
        Shell::setLauncher(nullptr);
        QCOMPARE(opened, QStringList{QString::fromUtf8(BuildConfig::homePage)});
        // Following the home-page link leaves the box open.
        QVERIFY(box.isVisible());
        box.Command1_Click();
        QVERIFY(!box.isVisible());
        // Ok closes the box with the Accepted result.
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    void exitClosesAboutBoxFirst()
    {
        MDIForm1 window;
        window.show();
        window.showQuovane();
        bool aboutWasOpen = false;
        // The zero timer fires inside the About box's modal loop, while the box is still shown.
        QTimer::singleShot(0, &window, [&] {
            aboutWasOpen = window.aboutBox() && window.aboutBox()->isVisible();
            window.mnuExit_Click();
        });
        window.mnuAbout_Click(); // returns when Exit has closed it
        QVERIFY(aboutWasOpen);
        QVERIFY(!window.isVisible());
        // The parser goes later, through events, so QTRY_VERIFY waits for it.
        QTRY_VERIFY(!window.quovane());
    }
};

QV_TEST_CLASS(TestMainWindow)
#include "test_mainwindow.moc"
