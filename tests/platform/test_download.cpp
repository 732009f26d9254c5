// The download dialog against the local HTTP server: the dialog opens in the
// download folder and asks before it replaces a file; the file arrives whole,
// only at the confirmed path and never executable, however long it keeps
// coming; a failure (a stall included) says so and leaves nothing; a cancel
// (button, or the owner window closed for good) leaves nothing either, while a
// close the owner refuses leaves the download running; the owner window stays
// usable while the transfer runs. A symbolic link at the chosen name is itself
// replaced, and nothing is ever written through a link outside the folder.
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "HttpTestServer.h"
#include "TestRegistry.h"

#include "platform/CommonDialog.h"
#include "platform/Download.h"
#include "platform/Form.h"
#include "platform/Inet.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

Q_DECLARE_METATYPE(HttpTestServer::Response)

namespace {
constexpr QFile::Permissions kExecutable = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Every entry under `folder`, links as links: "path -> target", a file's
// "path = bytes", a folder's "path/".
QStringList treeOf(const QString &folder)
{
    QStringList tree;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString path = QDir(folder).relativeFilePath(entry.filePath());
        if (entry.isSymLink())
            tree.append(path + QStringLiteral(" -> ") + entry.symLinkTarget());
        else if (entry.isDir())
            tree.append(path + QLatin1Char('/'));
        else
            tree.append(path + QStringLiteral(" = ") + QString::fromLatin1(fileBytes(entry.filePath())));
    }
    tree.sort();
    return tree;
}

// The questions among the message boxes shown so far.
QList<MsgBox::Request> questionsShown()
{
    QList<MsgBox::Request> questions;
    for (const MsgBox::Request &shown : MsgBox::shownForTests())
        if (shown.buttons == MsgBox::YesNo)
            questions.append(shown);
    return questions;
}
} // namespace

class TestDownload : public QObject {
    Q_OBJECT

    QList<CommonDialog::Request> m_dialogs;
    QString m_answer;        // the dialog's answer once m_laterAnswers are used up
    QStringList m_laterAnswers; // answers of the dialog before m_answer, in order
    MsgBox::Result m_replace = MsgBox::Yes; // the answer to "replace it?"
    QTemporaryDir m_downloads; // stands in for the user's download folder

private slots:
    void initTestCase()
    {
        QVERIFY(m_downloads.isValid());
        FileDownload::setDownloadFolderForTests(m_downloads.path());
        CommonDialog::setAnswerer([this](const CommonDialog::Request &request) {
            m_dialogs.append(request);
            return m_laterAnswers.isEmpty() ? m_answer : m_laterAnswers.takeFirst();
        });
    }
    void cleanupTestCase()
    {
        FileDownload::setDownloadFolderForTests(QString());
        CommonDialog::setAnswerer({});
        MsgBox::setAnswerer({});
    }
    void init()
    {
        MsgBox::setAnswerer([this](const MsgBox::Request &request) {
            return request.buttons == MsgBox::YesNo ? m_replace : MsgBox::Ok;
        });
        MsgBox::clearShownForTests();
        m_dialogs.clear();
        m_answer.clear();
        m_laterAnswers.clear();
        m_replace = MsgBox::Yes;
    }

    // The whole body at the confirmed path, replacing an executable file
    // without keeping its executable bits; the owner stays usable meanwhile.
    void savesTheFile()
    {
        QTemporaryDir folder;
        HttpTestServer site;
        QByteArray body(300 * 1024, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char(i * 7);
        HttpTestServer::Response slow;
        slow.body = body;
        slow.framing = HttpTestServer::Framing::Chunked;
        slow.chunkSize = 64 * 1024;
        slow.delayMs = 300;
        site.route(QStringLiteral("/f/tool.sh"), slow);
        m_answer = folder.filePath(QStringLiteral("chosen.sh"));
        putBytes(m_answer, "#!/bin/sh\necho old\n");
        QVERIFY(QFile::setPermissions(m_answer, QFile::permissions(m_answer) | kExecutable));

        QWidget owner;
        auto *box = new QLineEdit(&owner);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        auto *download = new FileDownload(&owner);
        QSignalSpy finished(download, &FileDownload::finished);
        QVERIFY(download->Start(site.url(QStringLiteral("/f/tool.sh")), QStringLiteral("tool.sh")));
        QCOMPARE(m_dialogs.size(), 1);
        QCOMPARE(m_dialogs.at(0).kind, CommonDialog::Save);
        QCOMPARE(m_dialogs.at(0).fileName, QStringLiteral("tool.sh"));
        QCOMPARE(m_dialogs.at(0).initDir, m_downloads.path());
        // The file there is replaced only because the user said so.
        QCOMPARE(questionsShown().size(), 1);
        QCOMPARE(download->state(), FileDownload::State::Running);
        QVERIFY(download->progressWindow() && download->progressWindow()->isVisible());
        // The owner takes keys while the transfer runs.
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("typed"));
        QCOMPARE(box->text(), QStringLiteral("typed"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(download->state(), FileDownload::State::Saved);
        QCOMPARE(fileBytes(m_answer), body);
        QCOMPARE(QFile::permissions(m_answer) & kExecutable, QFile::Permissions());
        QCOMPARE(filesIn(folder.path()), QStringList({"chosen.sh"}));
        QCOMPARE(MsgBox::shownForTests().size(), 1); // the question alone
        QVERIFY(!download->progressWindow());
    }

    // The dialog opens in the user's download folder (the home folder when
    // there is none), whatever the working folder.
    void opensInTheDownloadFolder()
    {
        FileDownload::setDownloadFolderForTests(QString());
        const QString users = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        const QString expected = QFileInfo(users).isDir() ? users : QDir::homePath();
        QCOMPARE(FileDownload::DownloadFolder(), expected);
        FileDownload::setDownloadFolderForTests(m_downloads.path());
        QCOMPARE(FileDownload::DownloadFolder(), m_downloads.path());

        HttpTestServer site;
        QWidget owner;
        FileDownload download(&owner);
        QVERIFY(!download.Start(site.url(QStringLiteral("/f/x.bin")), QStringLiteral("x.bin"))); // cancelled
        QCOMPARE(m_dialogs.size(), 1);
        QCOMPARE(m_dialogs.at(0).initDir, m_downloads.path());
        QCOMPARE(m_dialogs.at(0).fileName, QStringLiteral("x.bin"));
    }

    // A file that is there already is replaced only on "Yes" (Enter says
    // "No"); "No" brings the dialog back at the name chosen, to pick another.
    void asksBeforeItReplaces_data()
    {
        QTest::addColumn<int>("replace");       // the answer to the question
        QTest::addColumn<QString>("thenChosen"); // the second dialog's answer ("-": none asked)
        QTest::addColumn<QString>("savedAs");    // where the body went ("": nowhere)
        QTest::newRow("yes replaces") << int(MsgBox::Yes) << "-" << "kept.txt";
        QTest::newRow("no, then another name") << int(MsgBox::No) << "other.txt" << "other.txt";
        QTest::newRow("no, then cancel") << int(MsgBox::No) << "" << "";
    }
    void asksBeforeItReplaces()
    {
        QFETCH(int, replace);
        QFETCH(QString, thenChosen);
        QFETCH(QString, savedAs);
        QTemporaryDir folder;
        HttpTestServer site;
        site.route(QStringLiteral("/f/kept.txt"), 200, "from the server");
        const QString existing = folder.filePath(QStringLiteral("kept.txt"));
        putBytes(existing, "the user's own");
        m_replace = MsgBox::Result(replace);
        m_laterAnswers = {existing};
        m_answer = thenChosen.isEmpty() ? QString() : folder.filePath(thenChosen);

        QWidget owner;
        auto *download = new FileDownload(&owner);
        QSignalSpy finished(download, &FileDownload::finished);
        const bool started = download->Start(site.url(QStringLiteral("/f/kept.txt")), QStringLiteral("kept.txt"));
        QCOMPARE(started, !savedAs.isEmpty());
        const QList<MsgBox::Request> questions = questionsShown();
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.at(0).text.contains(QLatin1String("kept.txt already exists")), qPrintable(questions.at(0).text));
        QCOMPARE(questions.at(0).defaultButton, MsgBox::No);
        QCOMPARE(questions.at(0).title, QStringLiteral("Download"));
        if (thenChosen == QLatin1String("-")) {
            QCOMPARE(m_dialogs.size(), 1);
        } else {
            QCOMPARE(m_dialogs.size(), 2);
            QCOMPARE(m_dialogs.at(1).fileName, existing);
        }
        if (started)
            QTRY_COMPARE(finished.size(), 1);
        if (savedAs.isEmpty()) {
            QCOMPARE(site.requestCount(), 0);
            QCOMPARE(filesIn(folder.path()), QStringList({"kept.txt"}));
        } else {
            QCOMPARE(download->state(), FileDownload::State::Saved);
            QCOMPARE(fileBytes(folder.filePath(savedAs)), QByteArray("from the server"));
        }
        if (savedAs != QLatin1String("kept.txt"))
            QCOMPARE(fileBytes(existing), QByteArray("the user's own"));
    }

    // A symbolic link at the chosen name is replaced by the file itself, after
    // the question as for any name that is there; nothing is written through
    // it, whatever it points to outside the folder.
    void replacesALinkNeverWritesThroughIt_data()
    {
        QTest::addColumn<QString>("pointsTo"); // in a folder outside the chosen one
        QTest::newRow("a file outside") << "victim.txt";
        QTest::newRow("a missing file outside (dangling)") << "missing.txt";
        QTest::newRow("a folder outside") << "sub";
    }
    void replacesALinkNeverWritesThroughIt()
    {
        QFETCH(QString, pointsTo);
        QTemporaryDir folder;
        QTemporaryDir outside;
        putBytes(outside.filePath(QStringLiteral("victim.txt")), "outside");
        QVERIFY(QDir(outside.path()).mkdir(QStringLiteral("sub")));
        const QStringList outsideBefore = treeOf(outside.path());
        HttpTestServer site;
        site.route(QStringLiteral("/f/report.pdf"), 200, "the report");
        m_answer = folder.filePath(QStringLiteral("report.pdf"));
        QVERIFY(QFile::link(outside.filePath(pointsTo), m_answer));

        QWidget owner;
        auto *download = new FileDownload(&owner);
        QSignalSpy finished(download, &FileDownload::finished);
        QVERIFY(download->Start(site.url(QStringLiteral("/f/report.pdf")), QStringLiteral("report.pdf")));
        const QList<MsgBox::Request> questions = questionsShown();
        QCOMPARE(questions.size(), 1);
        QCOMPARE(questions.at(0).text, QStringLiteral("report.pdf already exists.\r\nDo you want to replace it?"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(download->state(), FileDownload::State::Saved);
        QCOMPARE(treeOf(folder.path()), QStringList({"report.pdf = the report"}));
        QCOMPARE(QFile::permissions(m_answer) & kExecutable, QFile::Permissions());
        QCOMPARE(treeOf(outside.path()), outsideBefore);
    }

    // The folder is the one the user confirmed, for the whole download: put
    // aside while the file comes, with a link to another folder planted at its
    // path, the file still goes into it, and nothing into the other.
    void folderSwappedForALinkMeanwhile()
    {
        QTemporaryDir base;
        QTemporaryDir outside;
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("chosen")));
        HttpTestServer site;
        HttpTestServer::Response held;
        held.body = QByteArray(8192, 'h');
        held.holdAfterBytes = 1000;
        site.route(QStringLiteral("/f/held.bin"), held);
        m_answer = base.filePath(QStringLiteral("chosen/held.bin"));
        QWidget owner;
        auto *download = new FileDownload(&owner);
        QSignalSpy finished(download, &FileDownload::finished);
        QVERIFY(download->Start(site.url(QStringLiteral("/f/held.bin")), QStringLiteral("held.bin")));
        QTRY_COMPARE(site.heldCount(), 1);
        QVERIFY(QDir(base.path()).rename(QStringLiteral("chosen"), QStringLiteral("aside")));
        QVERIFY(QFile::link(outside.path(), base.filePath(QStringLiteral("chosen"))));
        site.release();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(download->state(), FileDownload::State::Saved);
        QCOMPARE(treeOf(outside.path()), QStringList());
        QCOMPARE(fileBytes(base.filePath(QStringLiteral("aside/held.bin"))), held.body);
    }

    // A file that keeps coming is saved, however long it takes beyond the time-out.
    void slowButSteadyIsSaved()
    {
        QTemporaryDir folder;
        HttpTestServer site;
        HttpTestServer::Response dripping;
        dripping.body = QByteArray(24 * 1024, 's');
        dripping.dripBytes = 2048;
        dripping.dripEveryMs = 200; // 2.4 s
        site.route(QStringLiteral("/f/slow.bin"), dripping);
        m_answer = folder.filePath(QStringLiteral("slow.bin"));
        QWidget owner;
        auto *download = new FileDownload(&owner);
        download->setTimeoutSeconds(1);
        QSignalSpy finished(download, &FileDownload::finished);
        QVERIFY(download->Start(site.url(QStringLiteral("/f/slow.bin")), QStringLiteral("slow.bin")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(download->state(), FileDownload::State::Saved);
        QCOMPARE(fileBytes(m_answer), dripping.body);
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    // A close that the owner refuses (a handler of it still runs, as a crawl
    // finishing its page) leaves the download running; it is saved.
    void goesOnWhenTheOwnerRefusesToClose()
    {
        QTemporaryDir folder;
        HttpTestServer site;
        HttpTestServer::Response held;
        held.body = QByteArray(8192, 'h');
        held.holdAfterBytes = 1000;
        site.route(QStringLiteral("/f/held.bin"), held);
        m_answer = folder.filePath(QStringLiteral("held.bin"));
        Form owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        auto *download = new FileDownload(&owner);
        QSignalSpy finished(download, &FileDownload::finished);
        {
            const Form::Busy busy(&owner);
            QVERIFY(download->Start(site.url(QStringLiteral("/f/held.bin")), QStringLiteral("held.bin")));
            QTRY_COMPARE(site.heldCount(), 1);
            owner.windowHandle()->close(); // as the close box does
            QVERIFY(owner.isClosePending());
            QVERIFY(owner.isVisible());
            QCOMPARE(download->state(), FileDownload::State::Running);
            site.release();
            QTRY_COMPARE(finished.size(), 1);
            QCOMPARE(download->state(), FileDownload::State::Saved);
            QCOMPARE(fileBytes(m_answer), held.body);
        }
        QTRY_VERIFY(!owner.isVisible()); // the close went through once the handler was over
    }

    // A failure: a message, no file, an older file at the path untouched.
    void failures_data()
    {
        QTest::addColumn<QString>("server"); // "closed": no server at the address
        QTest::addColumn<HttpTestServer::Response>("response");
        QTest::addColumn<int>("timeoutSeconds");
        QTest::addColumn<QString>("said");
        HttpTestServer::Response notFound;
        notFound.status = 404;
        notFound.body = "<html>missing</html>";
        QTest::newRow("404") << "" << notFound << 10 << "404 Not Found";
        HttpTestServer::Response error;
        error.status = 500;
        error.body = "oops";
        QTest::newRow("500") << "" << error << 10 << "500";
        HttpTestServer::Response cutShort;
        cutShort.body = "only ten b";
        cutShort.headers = {{"Content-Length", "100000"}};
        cutShort.closeAfter = true;
        QTest::newRow("cut short") << "" << cutShort << 10 << "failed";
        HttpTestServer::Response hangUp;
        hangUp.closeWithoutAnswer = true;
        QTest::newRow("no answer") << "" << hangUp << 10 << "failed";
        HttpTestServer::Response slow;
        slow.body = "late";
        slow.delayMs = 4000;
        QTest::newRow("no answer within the time-out") << "" << slow << 1 << "seconds";
        HttpTestServer::Response stalled;
        stalled.body = QByteArray(10000, 's');
        stalled.holdAfterBytes = 3000;
        QTest::newRow("stalls halfway") << "" << stalled << 1 << "seconds";
        QTest::newRow("interim answers for ever") << "" << HttpTestServer::Response::endlessInterimAnswers() << 1
                                                  << "Less than 1024 bytes of the body arrived in 1 seconds";
        QTest::newRow("refused") << "closed" << HttpTestServer::Response() << 10 << "failed";
    }
    void failures()
    {
        QFETCH(QString, server);
        QFETCH(HttpTestServer::Response, response);
        QFETCH(int, timeoutSeconds);
        QFETCH(QString, said);
        QTemporaryDir folder;
        HttpTestServer site;
        site.route(QStringLiteral("/f/x.bin"), response);
        QString url = site.url(QStringLiteral("/f/x.bin"));
        if (server == QLatin1String("closed")) {
            // The address of a server that has gone: nothing listens there any more.
            const HttpTestServer gone;
            url = gone.url(QStringLiteral("/f/x.bin"));
        }
        m_answer = folder.filePath(QStringLiteral("x.bin"));
        putBytes(m_answer, "older");
        QWidget owner;
        auto *download = new FileDownload(&owner);
        download->setTimeoutSeconds(timeoutSeconds);
        QSignalSpy finished(download, &FileDownload::finished);
        QVERIFY(download->Start(url, QStringLiteral("x.bin")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 8000);
        QCOMPARE(download->state(), FileDownload::State::Failed);
        QCOMPARE(MsgBox::shownForTests().size(), 2); // "replace it?", then the failure
        const MsgBox::Request shown = MsgBox::shownForTests().at(1);
        QCOMPARE(shown.title, QStringLiteral("Download"));
        QVERIFY2(shown.text.contains(url) && shown.text.contains(said), qPrintable(shown.text));
        QCOMPARE(fileBytes(m_answer), QByteArray("older"));
        QCOMPARE(filesIn(folder.path()), QStringList({"x.bin"}));
    }

    // A disk that fills up while the file is written: the message gives the
    // system's reason, and nothing is left behind.
    void fullDiskSaysWhy()
    {
        QTemporaryDir folder;
        HttpTestServer site;
        site.route(QStringLiteral("/f/big.bin"), 200, QByteArray(256 * 1024, 'b'));
        m_answer = folder.filePath(QStringLiteral("big.bin"));
        QWidget owner;
        auto *download = new FileDownload(&owner);
        QSignalSpy finished(download, &FileDownload::finished);
        {
            const FileSizeLimit limit(64 * 1024 + 100); // a write stops within a chunk
            QVERIFY(limit.ok());
            QVERIFY(download->Start(site.url(QStringLiteral("/f/big.bin")), QStringLiteral("big.bin")));
            QTRY_COMPARE(finished.size(), 1);
        }
        QCOMPARE(download->state(), FileDownload::State::Failed);
        const QString text = MsgBox::shownForTests().constLast().text;
        QVERIFY2(text.contains(QStringLiteral("The file could not be written: ")
                               + QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(text));
        QCOMPARE(filesIn(folder.path()), QStringList());
    }

    // Only http and https: anything else is refused before the dialog.
    void refusesOtherSchemes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("smb") << "smb://server/share/x.exe";
        QTest::newRow("ftp") << "ftp://127.0.0.1/x.zip";
        QTest::newRow("no scheme") << "127.0.0.1/x.zip";
        QTest::newRow("empty") << "";
    }
    void refusesOtherSchemes()
    {
        QFETCH(QString, address);
        QWidget owner;
        FileDownload download(&owner);
        QVERIFY(!download.Start(address, QStringLiteral("x")));
        QVERIFY(m_dialogs.isEmpty());
        QCOMPARE(MsgBox::shownForTests().size(), 1);
        QCOMPARE(download.state(), FileDownload::State::Idle);
    }

    // A cancelled dialog: no request, no message.
    void dialogCancelled()
    {
        HttpTestServer site;
        site.route(QStringLiteral("/f/x.bin"), 200, "x");
        QWidget owner;
        FileDownload download(&owner);
        QVERIFY(!download.Start(site.url(QStringLiteral("/f/x.bin")), QStringLiteral("x.bin")));
        QCOMPARE(m_dialogs.size(), 1);
        QVERIFY(MsgBox::shownForTests().isEmpty());
        // A request of ours reaches the server after any the download made.
        Inet after;
        after.OpenURLBytes(site.url(QStringLiteral("/after")));
        QCOMPARE(site.requestCount(), 1);
        QCOMPARE(site.requests().at(0).target, QByteArray("/after"));
    }

    // "Cancel" on the progress window, Esc there, its close box, or the owner
    // closed: nothing is left, nothing said.
    void cancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "button";
        QTest::newRow("Esc on the progress window") << "escape";
        QTest::newRow("progress window closed") << "close";
        QTest::newRow("owner closed") << "owner";
    }
    void cancel()
    {
        QFETCH(QString, how);
        QTemporaryDir folder;
        HttpTestServer site;
        HttpTestServer::Response slow;
        slow.body = "late";
        slow.delayMs = 3000;
        site.route(QStringLiteral("/f/slow.bin"), slow);
        m_answer = folder.filePath(QStringLiteral("slow.bin"));
        QWidget owner;
        owner.show();
        QPointer<FileDownload> download = new FileDownload(&owner);
        QSignalSpy finished(download.data(), &FileDownload::finished);
        QVERIFY(download->Start(site.url(QStringLiteral("/f/slow.bin")), QStringLiteral("slow.bin")));
        QVERIFY(site.waitForRequests(1));
        QElapsedTimer timer;
        timer.start();
        const QPointer<QDialog> progress = download->progressWindow();
        if (how == QLatin1String("button")) {
            QVERIFY(QTest::qWaitForWindowExposed(progress.data()));
            QTest::mouseClick(download->cancelButton(), Qt::LeftButton);
        } else if (how == QLatin1String("escape")) {
            QApplication::setActiveWindow(progress);
            QVERIFY(QTest::qWaitForWindowActive(progress.data()));
            QVERIFY(QApplication::focusWidget());
            QCOMPARE(QApplication::focusWidget()->window(), progress.data());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (how == QLatin1String("close")) {
            QVERIFY(QTest::qWaitForWindowExposed(progress.data()));
            progress->windowHandle()->close(); // as the close box does
        } else {
            owner.close();
        }
        QCOMPARE(finished.size(), 1);
        QCOMPARE(download->state(), FileDownload::State::Cancelled);
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(!download->progressWindow() || !download->progressWindow()->isVisible());
        QTRY_VERIFY(!progress); // the events that follow the cancel have run
        QVERIFY(filesIn(folder.path()).isEmpty());
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }
};

QV_TEST_CLASS(TestDownload)
#include "test_download.moc"
