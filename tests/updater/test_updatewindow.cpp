// The updater's window against a local update server: progress in whole
// percents while the program arrives, the signature and version checks before
// anything is installed, the atomic install, slow, stalled, refused and silent
// servers, servers that send only heads, a full disk, "Exit", and closing
// during a download.
#include "TestRegistry.h"
#include "UpdaterFixture.h"

#include "FileSizeLimit.h"

#include "platform/EventPump.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>

#include <cerrno>
#include <cstring>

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
        f.publish(answer);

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

    // The signed file says which version it is; only a version newer than
    // the installed qv3's is installed, whatever the server's version file
    // says (a signed older release offered under a higher number included).
    void onlyANewerReleaseIsInstalled_data()
    {
        QTest::addColumn<QByteArray>("installed"); // empty: no qv3 in the folder
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<QString>("refusal");      // empty: installed
        const QByteArray old = UpdaterFixture::oldProgram(); // 3.3.5
        auto release = [](const char *version) { return UpdaterFixture::newProgram(3000, QString::fromLatin1(version)); };
        QByteArray twoVersions = release("3.3.6");
        twoVersions.replace(100, UpdaterFixture::marker("3.3.7").size(), UpdaterFixture::marker("3.3.7"));
        QByteArray unmarkedOld = old;
        unmarkedOld.replace(QV_RELEASE_MARKER_PREFIX, "Another-Text-Here-Entire=");

        QTest::newRow("older release") << old << release("3.3.4") << "version 3.3.4, not newer than the installed version 3.3.5";
        QTest::newRow("older by its first number") << old << release("2.9.9") << "not newer";
        QTest::newRow("the same release") << old << release("3.3.5") << "not newer";
        QTest::newRow("the same, one more zero") << old << release("3.3.5.0") << "not newer";
        QTest::newRow("newer") << old << release("3.3.6") << "";
        QTest::newRow("newer by number, not by text") << old << release("3.3.10") << "";
        QTest::newRow("download without a version") << old << release("") << "does not say which version";
        QTest::newRow("download with two versions") << old << twoVersions << "does not say which version";
        QTest::newRow("installed qv3 without a version") << unmarkedOld << release("3.3.4") << "";
        QTest::newRow("no installed qv3") << QByteArray() << release("3.3.4") << "";
    }
    void onlyANewerReleaseIsInstalled()
    {
        QFETCH(QByteArray, installed);
        QFETCH(QByteArray, offered);
        QFETCH(QString, refusal);
        if (installed.isEmpty())
            QVERIFY(QFile::remove(f.programPath()));
        else if (installed != UpdaterFixture::oldProgram())
            putBytes(f.programPath(), installed);
        f.publish(offered, f.key.sign(offered));
        f.server->route(QStringLiteral("/download/version3.txt"), 200, "9.9.9\n");
        form1 window(f.source());
        UpdaterFixture::pressDownload(window);
        const QList<MsgBox::Request> &shown = MsgBox::shownForTests();
        QCOMPARE(shown.size(), 1);
        if (refusal.isEmpty()) {
            QCOMPARE(shown.at(0).text, QStringLiteral("Download Complete"));
            QCOMPARE(fileBytes(f.programPath()), offered);
        } else {
            f.expectNotInstalled(window);
            QVERIFY2(shown.at(0).text.contains(refusal), qPrintable(shown.at(0).text));
        }
    }

    // The bar moves while the program arrives: here the server holds back the
    // rest until the bar has moved.
    void barMovesWhileTheProgramArrives()
    {
        const QByteArray program = UpdaterFixture::newProgram(100 * 1024);
        f.publish(UpdaterFixture::heldAfter(program, 30 * 1024));
        UpdateSource source = f.source();
        source.requestTimeout = 5; // without progress, the held answer stalls the download
        form1 window(source);
        int valueWhileHeld = -1;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (valueWhileHeld >= 0 || f.server->heldCount() != 1 || window.ProgressBar1->value() <= 0)
                return;
            valueWhileHeld = window.ProgressBar1->value();
            f.server->release();
        });
        watch.start();
        UpdaterFixture::pressDownload(window);
        QVERIFY2(valueWhileHeld > 0 && valueWhileHeld <= 30, qPrintable(QString::number(valueWhileHeld)));
        QCOMPARE(window.ProgressBar1->value(), 100);
        QCOMPARE(fileBytes(f.programPath()), program);
        QCOMPARE(MsgBox::shownForTests().size(), 1);
        QCOMPARE(MsgBox::shownForTests().at(0).text, QStringLiteral("Download Complete"));
    }

    // The time-out ends a download that stalls, never one that keeps coming.
    void slowLinks_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<bool>("installed");
        const QByteArray program = UpdaterFixture::newProgram(12 * 1024);
        Response dripping; // 1.2 s, ten times the least a second
        dripping.body = program;
        dripping.dripBytes = 1024;
        dripping.dripEveryMs = 100;
        QTest::newRow("keeps coming past the time-out") << dripping << true;
        QTest::newRow("stalls") << UpdaterFixture::heldAfter(program, 4096) << false;
    }
    void slowLinks()
    {
        QFETCH(Response, answer);
        QFETCH(bool, installed);
        f.publish(answer);
        UpdateSource source = f.source();
        source.requestTimeout = 1;
        form1 window(source);
        UpdaterFixture::pressDownload(window);
        if (installed) {
            QCOMPARE(fileBytes(f.programPath()), answer.body);
            QCOMPARE(MsgBox::shownForTests().at(0).text, QStringLiteral("Download Complete"));
        } else {
            f.expectNotInstalled(window);
            QVERIFY2(MsgBox::shownForTests().at(0).text.contains(QLatin1String("The download failed: Less than 1024 bytes")),
                     qPrintable(MsgBox::shownForTests().at(0).text));
        }
    }

    // A download that cannot be written says why, in the system's words. It
    // is written while it arrives: the write fails while the server still
    // holds back the rest (else the stall would end it first).
    void fullDiskSaysWhy()
    {
        f.publish(UpdaterFixture::heldAfter(UpdaterFixture::newProgram(256 * 1024), 128 * 1024));
        UpdateSource source = f.source();
        source.requestTimeout = 5;
        form1 window(source);
        {
            const FileSizeLimit limit(64 * 1024 + 100); // a write stops within a buffer
            QVERIFY(limit.ok());
            UpdaterFixture::pressDownload(window);
        }
        f.expectNotInstalled(window);
        const QString text = MsgBox::shownForTests().at(0).text;
        QVERIFY2(text.contains(QStringLiteral("The download could not be written: ")
                               + QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(text));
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

    // A server that never gets to the body is given up by the stall time-out,
    // whatever else it keeps sending (header lines and interim answers are no
    // progress), for the program and for its signature alike.
    void serverWithoutBodyIsGivenUp_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Response>("answer");
        QTest::addColumn<QString>("said");
        Response silent;
        silent.delayMs = 20'000;
        silent.body = "late";
        const QString program = QStringLiteral("/download/qv3.exe");
        const QString signature = QStringLiteral("/download/qv3.exe.sig");
        const QString stalled = QStringLiteral("Less than 1024 bytes of the body arrived in 1 seconds");
        QTest::newRow("silent") << program << silent << "The download failed: No answer within 1 seconds";
        QTest::newRow("interim answers for ever") << program << Response::endlessInterimAnswers()
                                                  << "The download failed: " + stalled;
        QTest::newRow("header lines for ever") << program << Response::endlessHeaderLines()
                                               << "The download failed: " + stalled;
        QTest::newRow("signature: interim answers for ever")
            << signature << Response::endlessInterimAnswers()
            << "The signature of the download could not be fetched: " + stalled;
    }
    void serverWithoutBodyIsGivenUp()
    {
        QFETCH(QString, path);
        QFETCH(Response, answer);
        QFETCH(QString, said);
        const QByteArray program = UpdaterFixture::newProgram(2500);
        f.publish(program, f.key.sign(program));
        f.server->route(path, answer);
        UpdateSource source = f.source();
        source.requestTimeout = 1;
        form1 window(source);
        QElapsedTimer took;
        took.start();
        UpdaterFixture::pressDownload(window);
        QVERIFY2(took.elapsed() < 8'000, qPrintable(QString::number(took.elapsed())));
        f.expectNotInstalled(window);
        const QString text = MsgBox::shownForTests().at(0).text;
        QVERIFY2(text.contains(said), qPrintable(text));
    }

    // A program folder where no file can be made: nothing is fetched, and the
    // message says why in the system's words.
    void unwritableFolderSaysWhy()
    {
        const QByteArray program = UpdaterFixture::newProgram(2500);
        f.publish(program, f.key.sign(program));
        putBytes(f.folder->filePath(QStringLiteral("plain-file")), "x");
        // A file where the folder should be: no file can be made inside it.
        Environment::setProgramFolderForTests(f.folder->filePath(QStringLiteral("plain-file")));
        form1 window(f.source());
        UpdaterFixture::pressDownload(window);
        Environment::setProgramFolderForTests(f.folder->path());
        QCOMPARE(f.server->requestCount(), 0);
        const QString text = MsgBox::shownForTests().at(0).text;
        QVERIFY2(text.contains(QStringLiteral("The program folder cannot be written: ")
                               + QString::fromLocal8Bit(std::strerror(ENOTDIR))),
                 qPrintable(text));
    }

    // A server that answers with an error is no download and no signature:
    // the message gives its answer, not a signature's fault.
    void serverErrorsAreSaid_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::newRow("no program") << "/download/qv3.exe" << 404
                                    << "The download failed: The server answered \"HTTP/1.1 404 Not Found\"";
        QTest::newRow("no signature") << "/download/qv3.exe.sig" << 404
                                      << "The signature of the download could not be fetched: "
                                         "The server answered \"HTTP/1.1 404 Not Found\"";
        QTest::newRow("program server fails") << "/download/qv3.exe" << 500 << "The server answered \"HTTP/1.1 500";
    }
    void serverErrorsAreSaid()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, said);
        const QByteArray program = UpdaterFixture::newProgram(2500);
        f.publish(program, f.key.sign(program));
        f.server->route(path, status, QByteArray(64, 'x')); // as long as a signature
        form1 window(f.source());
        UpdaterFixture::pressDownload(window);
        f.expectNotInstalled(window);
        const QString text = MsgBox::shownForTests().at(0).text;
        QVERIFY2(text.contains(said), qPrintable(text));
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
        bool closed = false;
        // Once the slow file has been asked for, the user closes the window.
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, this, [&] {
            const QList<HttpTestServer::Request> requests = f.server->requests();
            if (closed || requests.isEmpty() || requests.last().target != slowPath.toLatin1())
                return;
            closed = true;
            // Mid-download: both buttons off, the bar and the busy pointer on.
            busyWhileRunning = !window.cmdDownload->isEnabled() && !window.Command1->isEnabled()
                               && window.ProgressBar1->isVisible() && QApplication::overrideCursor()
                               && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            window.close(); // the close box
        });
        watch.start();
        QElapsedTimer took;
        took.start();
        UpdaterFixture::pressDownload(window);
        QTRY_VERIFY(!window.isVisible()); // the window goes once the handler has returned
        QVERIFY(closed);
        QVERIFY(busyWhileRunning);
        QVERIFY2(took.elapsed() < 5'000, qPrintable(QString::number(took.elapsed())));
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
