// The download dialog against the local HTTP server: the file arrives whole,
// only at the confirmed path and never executable; a failure says so and
// leaves nothing; a cancel (button or owner window closed) leaves nothing
// either; the owner window stays usable while the transfer runs.
#include "FileBytes.h"
#include "HttpTestServer.h"
#include "TestRegistry.h"

#include "platform/CommonDialog.h"
#include "platform/Download.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(HttpTestServer::Response)

namespace {
constexpr QFile::Permissions kExecutable = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}
} // namespace

class TestDownload : public QObject {
    Q_OBJECT

    QList<CommonDialog::Request> m_dialogs;
    QString m_answer;

private slots:
    void initTestCase()
    {
        CommonDialog::setAnswerer([this](const CommonDialog::Request &request) {
            m_dialogs.append(request);
            return m_answer;
        });
    }
    void cleanupTestCase()
    {
        CommonDialog::setAnswerer({});
        MsgBox::setAnswerer({});
    }
    void init()
    {
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
        MsgBox::clearShownForTests();
        m_dialogs.clear();
        m_answer.clear();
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
        QVERIFY(MsgBox::shownForTests().isEmpty());
        QVERIFY(!download->progressWindow());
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
        QTest::newRow("time-out") << "" << slow << 1 << "seconds";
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
        QCOMPARE(MsgBox::shownForTests().size(), 1);
        const MsgBox::Request shown = MsgBox::shownForTests().at(0);
        QCOMPARE(shown.title, QStringLiteral("Download"));
        QVERIFY2(shown.text.contains(url) && shown.text.contains(said), qPrintable(shown.text));
        QCOMPARE(fileBytes(m_answer), QByteArray("older"));
        QCOMPARE(filesIn(folder.path()), QStringList({"x.bin"}));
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
        QTest::qWait(100);
        QCOMPARE(site.requestCount(), 0);
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }

    // "Cancel" on the progress window, or the owner closed: nothing is left, nothing said.
    void cancel_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Cancel button") << true;
        QTest::newRow("owner closed") << false;
    }
    void cancel()
    {
        QFETCH(bool, byButton);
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
        if (byButton) {
            QVERIFY(QTest::qWaitForWindowExposed(download->progressWindow()));
            QTest::mouseClick(download->cancelButton(), Qt::LeftButton);
        } else {
            owner.close();
        }
        QCOMPARE(finished.size(), 1);
        QCOMPARE(download->state(), FileDownload::State::Cancelled);
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(!download->progressWindow() || !download->progressWindow()->isVisible());
        QTest::qWait(100);
        QVERIFY(filesIn(folder.path()).isEmpty());
        QVERIFY(MsgBox::shownForTests().isEmpty());
    }
};

QV_TEST_CLASS(TestDownload)
#include "test_download.moc"
