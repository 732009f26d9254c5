// The updater's window against a local update server: progress in whole
// percents, the signature check before anything is installed, the atomic
// install, refused and silent servers, "Exit", and closing during a download.
#include "TestRegistry.h"
#include "UpdaterFixture.h"

#include "platform/EventPump.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>

using Response = HttpTestServer::Response;
Q_DECLARE_METATYPE(HttpTestServer::Framing)
Q_DECLARE_METATYPE(HttpTestServer::Response)

class TestUpdateWindow : public QObject {
    Q_OBJECT

    UpdaterFixture f;

    // The progress bar's values during one download, in order.
    QList<int> downloadWithProgress(form1 &window)
    {
        QList<int> values;
        connect(window.ProgressBar1, &QProgressBar::valueChanged, this, [&values](int v) { values << v; });
        UpdaterFixture::pressDownload(window);
        return values;
    }

private slots:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void windowOpensReadyToDownload()
    {
        form1 window(f.source());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Quovane 3 Update"));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QCOMPARE(window.size(), QSize(225, 57)); // 3375 x 855 twips
        QVERIFY(!(window.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY((window.frameGeometry().center() - screen.center()).manhattanLength() <= 40);
        QVERIFY(!window.ProgressBar1->isVisible());
        QCOMPARE(window.cmdDownload->text(), QStringLiteral("Download"));
        QCOMPARE(window.Command1->text(), QStringLiteral("Exit"));

        // "Download" has the focus: the space bar starts the download.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.cmdDownload));
        const QByteArray program = UpdaterFixture::newProgram(3000);
        f.publish(program, f.key.sign(program));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(fileBytes(f.programPath()), program);
    }

    void goodUpdateIsInstalledWithProgress_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<HttpTestServer::Framing>("framing");
        QTest::addColumn<QList<int>>("progress");
        using F = HttpTestServer::Framing;
        // 1024 + 1024 + 452, then an empty chunk ends the loop.
        QTest::newRow("2500 bytes") << 2500 << F::ContentLength << QList<int>{41, 82, 100};
        // Eight full chunks: 12.5, 37.5, 62.5 and 87.5 go to the even neighbour.
        QTest::newRow("8192 bytes") << 8192 << F::ContentLength << QList<int>{12, 25, 38, 50, 62, 75, 88, 100};
        // The last chunk holds one byte: it is written, and ends the loop.
        QTest::newRow("one-byte last chunk") << 2049 << F::ContentLength << QList<int>{50, 100};
        QTest::newRow("no Content-Length, ended by closing") << 3000 << F::CloseDelimited << QList<int>{};
        QTest::newRow("no Content-Length, chunked") << 5000 << F::Chunked << QList<int>{};
    }
    void goodUpdateIsInstalledWithProgress()
    {
        QFETCH(int, size);
        QFETCH(HttpTestServer::Framing, framing);
        QFETCH(QList<int>, progress);
        const QByteArray program = UpdaterFixture::newProgram(size);
        Response answer;
        answer.body = program;
        answer.framing = framing;
        answer.chunkSize = 700;
        f.server->route(QStringLiteral("/download/qv3.exe"), answer);
        f.server->route(QStringLiteral("/download/qv3.exe.sig"), 200, f.key.sign(program));

        form1 window(f.source());
        const QList<int> values = downloadWithProgress(window);
        QCOMPARE(values, progress);

        // The new file whole (shorter than the old one: nothing of it is left),
        // executable, under the program's name, and nothing else beside it.
        QCOMPARE(fileBytes(f.programPath()), program);
        QCOMPARE(UpdaterFixture::modeOf(f.programPath()), UpdaterFixture::programMode());
        QCOMPARE(f.folderEntries(), QStringList{QStringLiteral("qv3")});

        const QList<MsgBox::Request> &shown = MsgBox::shownForTests();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).text, QStringLiteral("Download Complete"));
        QCOMPARE(shown.at(0).icon, MsgBox::NoIcon);
        QCOMPARE(shown.at(0).title, QStringLiteral("Quovane 3 Update"));
        QCOMPARE(f.busyAtMessage, QList<bool>{false}); // the normal pointer is back first
        QCOMPARE(f.started.size(), 1);
        QCOMPARE(f.started.at(0).program, f.programPath());
        QCOMPARE(f.started.at(0).arguments, QStringList());
        QVERIFY(!window.isVisible());

        // The whole file was asked for, from its first byte.
        const QList<HttpTestServer::Request> requests = f.server->requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.at(0).target, QByteArray("/download/qv3.exe"));
        QCOMPARE(requests.at(0).header("Range"), QByteArray("bytes=0-"));
    }

    void unauthenticDownloadIsNotInstalled_data()
    {
        QTest::addColumn<Response>("program");
        QTest::addColumn<Response>("signature");
        QTest::addColumn<bool>("zeroKey");

        const QByteArray good = UpdaterFixture::newProgram(2500);
        const QByteArray goodSignature = f.key.sign(good);
        auto ok = [](const QByteArray &body) {
            Response r;
            r.body = body;
            return r;
        };
        Response notFound;
        notFound.status = 404;
        notFound.body = "<html><body><h1>Not Found</h1></body></html>";
        Response cut = ok(good.left(1200));
        cut.headers = {{"Content-Length", "2500"}};
        cut.closeAfter = true;
        QByteArray flipped = goodSignature;
        flipped[0] = char(flipped.at(0) ^ 0x40);
        const ThrowawayKey stranger;

        QTest::newRow("404 page, signature of the program")
            << notFound << ok(goodSignature) << false;
        QTest::newRow("404 page and 404 signature") << notFound << notFound << false;
        QTest::newRow("body cut off") << cut << ok(goodSignature) << false;
        QTest::newRow("signature missing") << ok(good) << notFound << false;
        QTest::newRow("signature empty") << ok(good) << ok(QByteArray()) << false;
        QTest::newRow("signature changed") << ok(good) << ok(flipped) << false;
        QTest::newRow("signature cut to 63 bytes") << ok(good) << ok(goodSignature.left(63)) << false;
        QTest::newRow("signature with a byte more") << ok(good) << ok(goodSignature + '\n') << false;
        QTest::newRow("signature of another file")
            << ok(good) << ok(f.key.sign(UpdaterFixture::newProgram(2400))) << false;
        QTest::newRow("signed by another key") << ok(good) << ok(stranger.sign(good)) << false;
        QTest::newRow("program changed after signing")
            << ok(QByteArray(good).replace(100, 1, "#")) << ok(goodSignature) << false;
        QTest::newRow("updater built with the all-zero key") << ok(good) << ok(goodSignature) << true;
    }
    void unauthenticDownloadIsNotInstalled()
    {
        QFETCH(Response, program);
        QFETCH(Response, signature);
        QFETCH(bool, zeroKey);
        f.server->route(QStringLiteral("/download/qv3.exe"), program);
        f.server->route(QStringLiteral("/download/qv3.exe.sig"), signature);
        UpdateSource source = f.source();
        if (zeroKey)
            source.publicKeyHex = QString(64, QLatin1Char('0'));
        form1 window(source);
        UpdaterFixture::pressDownload(window);
        f.expectNotInstalled(window);
    }

    void failedInstallLeavesOldProgram()
    {
        // A program that cannot be replaced (here: a folder in its place).
        QVERIFY(QFile::remove(f.programPath()));
        QVERIFY(QDir(f.folder->path()).mkpath(QStringLiteral("qv3/inside")));
        const QByteArray program = UpdaterFixture::newProgram(2500);
        f.publish(program, f.key.sign(program));
        form1 window(f.source());
        UpdaterFixture::pressDownload(window);
        QVERIFY(QFileInfo(f.programPath()).isDir());
        QCOMPARE(f.folderEntries(), QStringList{QStringLiteral("qv3")});
        QCOMPARE(MsgBox::shownForTests().size(), 1);
        QCOMPARE(MsgBox::shownForTests().at(0).text.section(QStringLiteral("\r\n"), 0, 0), form1::notInstalledText());
        QCOMPARE(f.started.size(), 1);
    }

    void refusedServer()
    {
        UpdateSource source = f.source();
        source.server = HttpTestServer().url(QString()); // nothing listens there any more
        form1 window(source);
        UpdaterFixture::pressDownload(window);
        f.expectNotInstalled(window);
    }

    void silentServerIsGivenUp_data()
    {
        QTest::addColumn<int>("requestTimeout");
        QTest::addColumn<int>("waitBoundMs");
        QTest::newRow("the transfer's time-out") << 1 << 60'000;
        QTest::newRow("the wait's own bound") << 60 << 1'000;
    }
    void silentServerIsGivenUp()
    {
        QFETCH(int, requestTimeout);
        QFETCH(int, waitBoundMs);
        Response silent;
        silent.delayMs = 20'000;
        silent.body = "late";
        f.server->route(QStringLiteral("/download/qv3.exe"), silent);
        UpdateSource source = f.source();
        source.requestTimeout = requestTimeout;
        source.waitBoundMs = waitBoundMs;
        form1 window(source);
        QElapsedTimer took;
        took.start();
        UpdaterFixture::pressDownload(window);
        QVERIFY2(took.elapsed() < 8'000, qPrintable(QString::number(took.elapsed())));
        f.expectNotInstalled(window);
    }

    void exitBeforeAnyDownload()
    {
        const QByteArray program = UpdaterFixture::newProgram(2500);
        f.publish(program, f.key.sign(program));
        form1 window(f.source());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        UpdaterFixture::clickAt(&window, window.Command1);
        QVERIFY(!window.isVisible());
        QCOMPARE(f.server->requestCount(), 0);
        QVERIFY(f.started.isEmpty());
        QVERIFY(MsgBox::shownForTests().isEmpty());
        QCOMPARE(fileBytes(f.programPath()), UpdaterFixture::oldProgram());
    }

    void closeDuringDownloadCancelsIt_data()
    {
        QTest::addColumn<QString>("slowPath");
        QTest::newRow("while the program comes") << "/download/qv3.exe";
        QTest::newRow("while its signature comes") << "/download/qv3.exe.sig";
    }
    void closeDuringDownloadCancelsIt()
    {
        QFETCH(QString, slowPath);
        const QByteArray program = UpdaterFixture::newProgram(2500);
        f.publish(program, f.key.sign(program));
        Response slow;
        slow.delayMs = 10'000;
        slow.body = slowPath.endsWith(QLatin1String(".sig")) ? f.key.sign(program) : program;
        f.server->route(slowPath, slow);

        form1 window(f.source());
        bool busyWhileRunning = false;
        QTimer::singleShot(700, &window, [&] {
            // Mid-download: both buttons off, the bar and the busy pointer on.
            busyWhileRunning = !window.cmdDownload->isEnabled() && !window.Command1->isEnabled()
                               && window.ProgressBar1->isVisible() && QApplication::overrideCursor()
                               && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            window.close(); // the close box
        });
        QElapsedTimer took;
        took.start();
        UpdaterFixture::pressDownload(window);
        QTest::qWait(50); // the window goes once the handler has returned
        QVERIFY(busyWhileRunning);
        QVERIFY2(took.elapsed() < 5'000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(!window.isVisible());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(fileBytes(f.programPath()), UpdaterFixture::oldProgram());
        QCOMPARE(f.folderEntries(), QStringList{QStringLiteral("qv3")});
        QVERIFY(MsgBox::shownForTests().isEmpty());
        QVERIFY(f.started.isEmpty());
    }

    void announcedLength_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("length");
        QTest::newRow("plain") << "2500" << qint64(2500);
        QTest::newRow("blanks and more after the number") << " 2500 bytes" << qint64(2500);
        QTest::newRow("a half goes to the even neighbour") << "2500.5" << qint64(2500);
        QTest::newRow("and up when that is even") << "2501.5" << qint64(2502);
        QTest::newRow("none") << "" << qint64(0);
        QTest::newRow("no number at the start") << "abc 2500" << qint64(0);
        QTest::newRow("beyond 32 bits") << "99999999999" << qint64(0);
    }
    void announcedLength()
    {
        QFETCH(QString, value);
        QFETCH(qint64, length);
        QCOMPARE(form1::AnnouncedLength(value), length);
    }
};

QV_TEST_CLASS(TestUpdateWindow)
#include "test_updatewindow.moc"
