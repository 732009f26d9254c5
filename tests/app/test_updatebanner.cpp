// The update banner of the main window: when it shows, how it looks under the
// mouse, and what its question's answers do.
#include "FileBytes.h"
#include "HttpTestServer.h"
#include "TestRegistry.h"

#include "app/MDIForm1.h"
#include "app/UpdateBanner.h"
#include "app/UpdateCheck.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QElapsedTimer>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QtTest>

using Response = HttpTestServer::Response;

// Each test gets a fresh server and program folder from init. The hooks installed there send
// message boxes, program starts and the program's end into the members below, so the tests read
// what was asked, started or ended from these fields. cleanup removes every hook, so later test
// classes see the defaults.
class TestUpdateBanner : public QObject {
    Q_OBJECT

    std::unique_ptr<HttpTestServer> m_server;
    // Set as the program folder in init. answeringYesStartsTheUpdaterAndEnds expects the updater
    // to be started as the file "update" in it, by its full path.
    std::unique_ptr<QTemporaryDir> m_folder;
    // The launcher installed in init appends the program and its arguments here and always reports
    // success, so no process starts unless a test removes that launcher.
    QList<QPair<QString, QStringList>> m_started;
    // Counts calls to the program-end hook. It stays 0 whenever the question is answered No or the
    // updater fails to start.
    int m_ends = 0;
    // The reply given to any Yes/No question. Every other box gets Ok. init resets it to No, so a
    // test that never sets it declines the update.
    MsgBox::Result m_answer = MsgBox::No;

    // Must be called before an MDIForm1 is constructed, because the check runs once while the
    // window is being made and reads this body then.
    void offer(const QByteArray &version)
    {
        m_server->route(QStringLiteral("/download/version3.txt"), 200, version);
    }

    // findChild returns the first UpdateBanner below the window, or null if there is none.
    static UpdateBanner *bannerOf(MDIForm1 &window) { return window.findChild<UpdateBanner *>(); }

    // Shows the main window as the program does.
    static void showWindow(MDIForm1 &window)
    {
        window.show();
        // The tests below use childAt and isVisible, which need the window laid out and exposed.
        // Without this wait a click could find no widget under the point.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Clicks `control` where it shows on `window`, as the mouse does.
    static void clickAt(QWidget *window, QWidget *control)
    {
        // The control's centre is mapped into window coordinates and the window is asked what lies
        // there. A widget covering the label then fails the comparison, where a direct click on
        // the label would pass.
        const QPoint at = control->mapTo(window, control->rect().center());
        QWidget *target = window->childAt(at);
        QCOMPARE(target, control);
        // The window point is mapped back into the target's coordinates, so the press lands at the
        // same screen spot the window reported.
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(window, at));
    }

private slots:
    void init()
    {
        // A new server per test starts with an empty request log. shownOnlyForNewerVersion counts
        // on exactly one request after constructing the window.
        m_server = std::make_unique<HttpTestServer>();
        m_folder = std::make_unique<QTemporaryDir>();
        Environment::setProgramFolderForTests(m_folder->path());
        // An empty path gives the server's base address. The check adds its own path, which the
        // tests route as /download/version3.txt.
        UpdateCheck::setServerForTests(m_server->url(QString()));
        // Restores the normal timeout, since silentServerStillLetsTheWindowAppear lowers it to 1.
        UpdateCheck::setTimeoutForTests(UpdateCheck::kRequestTimeout);
        m_started.clear();
        m_ends = 0;
        m_answer = MsgBox::No;
        // Only Yes/No questions take m_answer. Other boxes, such as the error after a failed
        // start, return Ok at once, so no test waits on a dialog.
        MsgBox::setAnswerer([this](const MsgBox::Request &request) {
            return request.buttons == MsgBox::YesNo ? m_answer : MsgBox::Ok;
        });
        Shell::setLauncher([this](const QString &program, const QStringList &arguments) {
            m_started.append({program, arguments});
            return true;
        });
        // Replaces the end of the program with a counter, so answering Yes leaves the test process
        // running.
        UpdateBanner::setProgramEndForTests([this] { ++m_ends; });
    }
    void cleanup()
    {
        // Clears each hook init installed before the folder and server they point at are
        // destroyed.
        UpdateBanner::setProgramEndForTests({});
        Shell::setLauncher({});
        MsgBox::setAnswerer({});
        UpdateCheck::setServerForTests(QString());
        Environment::setProgramFolderForTests(QString());
        m_folder.reset();
        m_server.reset();
    }

    // Against the program's own 3.3.5, only the first two rows show the banner. 3.3.10 is newer
    // because its third part, 10, is compared as a number with 5. The 404 row shows none even
    // though its body is not a version.
    void shownOnlyForNewerVersion_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("shown");
        QTest::newRow("newer") << 200 << QByteArray("3.4\n") << true;
        QTest::newRow("3.3.10") << 200 << QByteArray("3.3.10") << true;
        QTest::newRow("same") << 200 << QByteArray("3.3.5") << false;
        QTest::newRow("older") << 200 << QByteArray("3.3.4") << false;
        QTest::newRow("empty") << 200 << QByteArray() << false;
        QTest::newRow("error page") << 404 << QByteArray("<html>Not Found</html>") << false;
    }
    void shownOnlyForNewerVersion()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, shown);
        m_server->route(QStringLiteral("/download/version3.txt"), status, body);
        // Constructed but not shown yet. The request count checked next proves the check ran
        // during construction.
        MDIForm1 window;
        // Asked once, while the window was made, before it was shown.
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_server->requests().at(0).target, QByteArray("/download/version3.txt"));
        showWindow(window);
        UpdateBanner *banner = bannerOf(window);
        QVERIFY(banner);
        // Visible exactly when the served version is newer. The text checks that follow hold in
        // both cases.
        QCOMPARE(banner->isVisible(), shown);
        // The text is set whether or not the banner shows; the caption follows.
        QCOMPARE(banner->Label1->text(), UpdateBanner::bannerText());
        QCOMPARE(banner->Label1->text(),
                 QStringLiteral(" New version of Quovane is available! \r\n Click here to download update! "));
        QCOMPARE(window.windowTitle(), QStringLiteral("Quovane 3.3.5"));
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    void bannerLiesAlongTheBottomBelowTheToolWindows()
    {
        // Served as newer so the banner is visible and its geometry can be measured.
        offer("3.4");
        MDIForm1 window;
        window.resize(800, 600);
        showWindow(window);
        UpdateBanner *banner = bannerOf(window);
        QVERIFY(banner->isVisible());
        // The banner's rectangle in window coordinates, so it can be compared with the window's
        // own rect and with the MDI area below.
        const QRect strip(banner->mapTo(&window, QPoint(0, 0)), banner->size());
        QCOMPARE(strip.height(), 49); // 735 twips
        QCOMPARE(strip.bottom(), window.rect().bottom());
        QCOMPARE(strip.width(), window.width());
        const QRect area(window.mdiArea()->mapTo(&window, QPoint(0, 0)), window.mdiArea()->size());
        // The MDI area ends above the strip's top, so no tool window can lie under the banner.
        QVERIFY(area.bottom() < strip.top());
        QCOMPARE(banner->palette().color(QPalette::Window), QColor(181, 190, 206));
        QCOMPARE(banner->Label1->Left(), 2175);
        QCOMPARE(banner->Label1->Top(), 120);
        // The label fits its two lines.
        QVERIFY(banner->Label1->height() >= 2 * banner->Label1->fontMetrics().height());
        QVERIFY(banner->Label1->width() >= banner->Label1->fontMetrics().horizontalAdvance(
                                               QStringLiteral(" New version of Quovane is available!")));
        // BitmapCursor means a custom cursor image rather than one of Qt's stock shapes.
        QCOMPARE(banner->Label1->cursor().shape(), Qt::BitmapCursor);
    }

    void silentServerStillLetsTheWindowAppear()
    {
        Response silent;
        // A 15 s delay, far longer than the 1 ms timeout set below, so the check gives up before
        // any answer arrives.
        silent.delayMs = 15'000;
        silent.body = "9.9";
        m_server->route(QStringLiteral("/download/version3.txt"), silent);
        UpdateCheck::setTimeoutForTests(1);
        QElapsedTimer took;
        took.start();
        MDIForm1 window;
        showWindow(window);
        // 6 s is well under the 15 s delay, so the window appeared without waiting for the server.
        // On failure the message prints the elapsed milliseconds.
        QVERIFY2(took.elapsed() < 6'000, qPrintable(QString::number(took.elapsed())));
        // No banner even though the delayed body, 9.9, would have been newer.
        QVERIFY(!bannerOf(window)->isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Quovane 3.3.5"));
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    void labelSinksWhilePressed()
    {
        offer("3.4");
        MDIForm1 window;
        showWindow(window);
        Label *label = bannerOf(window)->Label1;
        // Plain before any press. The sunken shadow is taken on press and dropped on release.
        QCOMPARE(label->frameShadow(), QFrame::Plain);
        const QPoint centre = label->rect().center();
        QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(label->frameShadow(), QFrame::Sunken);
        QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(label->frameShadow(), QFrame::Plain);
        // The right button sinks the label just like the left one.
        QTest::mousePress(label, Qt::RightButton, Qt::NoModifier, centre);
        QCOMPARE(label->frameShadow(), QFrame::Sunken);
        QTest::mouseRelease(label, Qt::RightButton, Qt::NoModifier, centre);
        QCOMPARE(label->frameShadow(), QFrame::Plain);
    }

    void answeringNoChangesNothing()
    {
        offer("3.4");
        MDIForm1 window;
        showWindow(window);
        UpdateBanner *banner = bannerOf(window);
        m_answer = MsgBox::No;
        clickAt(&window, banner->Label1);
        clickAt(&window, banner->Label1); // each click asks again
        const QList<MsgBox::Request> &shown = MsgBox::shownForTests();
        // Two clicks gave two questions. With No, the banner stays and can be clicked again.
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).text, QStringLiteral("Quovane must be closed to update properly!\r\nClose Quovane now?"));
        QCOMPARE(shown.at(0).buttons, MsgBox::YesNo);
        QCOMPARE(shown.at(0).icon, MsgBox::NoIcon);
        QCOMPARE(shown.at(0).title, QStringLiteral("Quovane"));
        // Yes is the default button, so pressing Enter in the real box would accept the update.
        QCOMPARE(shown.at(0).defaultButton, MsgBox::Yes);
        QVERIFY(m_started.isEmpty());
        QCOMPARE(m_ends, 0);
        QVERIFY(banner->isVisible());
        QVERIFY(window.isVisible());
    }

    void answeringYesStartsTheUpdaterAndEnds()
    {
        offer("3.4");
        MDIForm1 window;
        showWindow(window);
        // Accepts the update, so the launcher runs and the end hook fires once.
        m_answer = MsgBox::Yes;
        clickAt(&window, bannerOf(window)->Label1);
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(m_started.at(0).first, m_folder->filePath(QStringLiteral("update"))); // its full path
        QCOMPARE(m_started.at(0).second, QStringList());
        QCOMPARE(m_ends, 1);
        QCOMPARE(MsgBox::shownForTests().size(), 1); // the question only
    }

    void answeringYesWithoutAnUpdaterKeepsTheProgramOpen_data()
    {
        QTest::addColumn<bool>("present");
        // Both rows remove the recording launcher. Either nothing exists at the updater path, or a
        // non-executable file does. In both cases the real start fails.
        QTest::newRow("no updater in the program folder") << false;
        QTest::newRow("an updater that cannot run") << true;
    }
    void answeringYesWithoutAnUpdaterKeepsTheProgramOpen()
    {
        QFETCH(bool, present);
        if (present)
            putBytes(m_folder->filePath(QStringLiteral("update")), "not a program\n"); // not executable
        Shell::setLauncher({}); // the real start
        offer("3.4");
        MDIForm1 window;
        showWindow(window);
        m_answer = MsgBox::Yes;
        clickAt(&window, bannerOf(window)->Label1);
        const QList<MsgBox::Request> &shown = MsgBox::shownForTests();
        // The question, then the error about the failed start.
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.at(1).text.startsWith(QStringLiteral("The updater could not be started")));
        // The error names the full path that failed, the same path the launcher would have
        // started.
        QVERIFY(shown.at(1).text.contains(m_folder->filePath(QStringLiteral("update"))));
        QCOMPARE(shown.at(1).title, QStringLiteral("Quovane"));
        // A failed start does not end the program, and the window and banner stay.
        QCOMPARE(m_ends, 0);
        QVERIFY(window.isVisible());
        QVERIFY(bannerOf(window)->isVisible());
    }
};

QV_TEST_CLASS(TestUpdateBanner)
#include "test_updatebanner.moc"
