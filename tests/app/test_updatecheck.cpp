// The update check at start: which answers of the update server name a newer
// version than the program's own.
#include "HttpTestServer.h"
#include "TestRegistry.h"

#include "app/UpdateCheck.h"
#include "platform/Environment.h"

#include <QElapsedTimer>
#include <QtTest>

using Response = HttpTestServer::Response;
// Lets Response be a QTest data column, as serverAnswers_data uses it.
Q_DECLARE_METATYPE(HttpTestServer::Response)

class TestUpdateCheck : public QObject {
    Q_OBJECT

    std::unique_ptr<HttpTestServer> m_server;

private slots:
    // A fresh server per test, so each test's request count starts at zero.
    void init()
    {
        m_server = std::make_unique<HttpTestServer>();
        UpdateCheck::setServerForTests(m_server->url(QString()));
        // Restores the normal timeout after silentServerIsGivenUpAfterTheTimeOut lowers it.
        UpdateCheck::setTimeoutForTests(UpdateCheck::kRequestTimeout);
    }
    void cleanup()
    {
        UpdateCheck::setServerForTests(QString());
        m_server.reset();
    }

    void comparison_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("newer");
        // Against the program's own 3.3.5.
        QTest::newRow("same version") << "3.3.5" << false;
        QTest::newRow("same, with a fourth number 0") << "3.3.5.0" << false;
        QTest::newRow("3.3.10: ten is more than five") << "3.3.10" << true;
        QTest::newRow("3.4") << "3.4" << true;
        QTest::newRow("10.0") << "10.0" << true;
        QTest::newRow("3.3.5.1") << "3.3.5.1" << true;
        QTest::newRow("3.3: older") << "3.3" << false;
        QTest::newRow("3.3.4.9: older") << "3.3.4.9" << false;
        QTest::newRow("2.99.99") << "2.99.99" << false;
        QTest::newRow("leading zeros") << "03.03.06" << true;
        // A part too large for a 64-bit integer still compares as larger than 5 rather than
        // failing to parse.
        QTest::newRow("longer than any 64-bit number") << "3.3.100000000000000000000" << true;
        QTest::newRow("newer, then a line break") << "3.3.6\r\n" << true;
        QTest::newRow("same, then a line break") << "3.3.5\n" << false;
        QTest::newRow("blanks around") << "  3.4\t" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("only a line break") << "\r\n" << false;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("a letter after the numbers") << "3.4a" << false;
        QTest::newRow("a word before") << "v3.4" << false;
        QTest::newRow("an error page") << "<html><body>Not Found</body></html>" << false;
        QTest::newRow("two dots") << "3..4" << false;
        QTest::newRow("a dot at the end") << "3.4." << false;
        QTest::newRow("a sign") << "+3.4" << false;
        QTest::newRow("a blank inside") << "3. 4" << false;
        QTest::newRow("a comma") << "3,4" << false;
        QTest::newRow("other digits") << QString::fromUtf8("\xef\xbc\x94") << false; // fullwidth 4
        QTest::newRow("two lines") << "3.4\n3.5" << false;
    }
    void comparison()
    {
        QFETCH(QString, remote);
        QFETCH(bool, newer);
        // IsNewer takes the served text first and the program's version second.
        QCOMPARE(UpdateCheck::IsNewer(remote, QStringLiteral("3.3.5")), newer);
    }

    void programVersionIsTheBase()
    {
        // The program's own version is 3.3.5, the base the comparison rows assume.
        QCOMPARE(Environment::versionText(), QStringLiteral("3.3.5"));
        m_server->route(QStringLiteral("/download/version3.txt"), 200, Environment::versionText().toUtf8());
        // A server offering exactly the program's version is not newer.
        QVERIFY(!UpdateCheck::NewVersionAvailable());
    }

    void serverAnswers_data()
    {
        QTest::addColumn<Response>("answer");
        QTest::addColumn<bool>("newer");
        // Builds a Response with the given status and body and the other fields left as defaults.
        auto answer = [](int status, const QByteArray &body) {
            Response r;
            r.status = status;
            r.body = body;
            return r;
        };
        QTest::newRow("200 newer") << answer(200, "3.4") << true;
        QTest::newRow("200 newer with a line break") << answer(200, "3.3.10\r\n") << true;
        QTest::newRow("200 same") << answer(200, "3.3.5\n") << false;
        QTest::newRow("200 empty") << answer(200, "") << false;
        QTest::newRow("200 error page") << answer(200, "<!DOCTYPE html><title>Oops</title>") << false;
        // Any 2xx status is accepted. A 404 or 500 is refused even when its body reads as a newer
        // version.
        QTest::newRow("203 newer (any 2xx)") << answer(203, "3.4") << true;
        QTest::newRow("404 whose body reads newer") << answer(404, "3.4") << false;
        QTest::newRow("404 page") << answer(404, "<html>Not Found</html>") << false;
        QTest::newRow("500 whose body reads newer") << answer(500, "9.9") << false;
        Response chunked = answer(200, "3.4\n");
        // The body is sent chunked in 2-byte pieces. It must be reassembled to read as 3.4.
        chunked.framing = HttpTestServer::Framing::Chunked;
        chunked.chunkSize = 2;
        QTest::newRow("chunked") << chunked << true;
        Response cut = answer(200, "3.4");
        // Content-Length promises 40 bytes, but only 3 are sent before the connection closes. An
        // incomplete body counts as no answer.
        cut.headers = {{"Content-Length", "40"}};
        cut.closeAfter = true;
        QTest::newRow("body cut off") << cut << false;
    }
    void serverAnswers()
    {
        QFETCH(Response, answer);
        QFETCH(bool, newer);
        m_server->route(QStringLiteral("/download/version3.txt"), answer);
        QCOMPARE(UpdateCheck::NewVersionAvailable(), newer);
        // Exactly one request per check, and it is a GET.
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_server->requests().at(0).method, QByteArray("GET"));
    }

    void redirectIsFollowed()
    {
        // A 302 to /current.txt. The newer version is found only if the redirect is followed.
        m_server->route(QStringLiteral("/download/version3.txt"),
                        Response::redirect(302, m_server->url(QStringLiteral("/current.txt")).toUtf8()));
        m_server->route(QStringLiteral("/current.txt"), 200, "3.4");
        QVERIFY(UpdateCheck::NewVersionAvailable());
    }

    void noServer()
    {
        // The temporary server is destroyed at the end of this statement, so the address points at
        // a port where nothing listens.
        UpdateCheck::setServerForTests(HttpTestServer().url(QString())); // nothing listens there any more
        QVERIFY(!UpdateCheck::NewVersionAvailable());
    }

    void silentServerIsGivenUpAfterTheTimeOut()
    {
        Response silent;
        // A 10 s delay against the 1 ms timeout below.
        silent.delayMs = 10'000;
        silent.body = "9.9";
        m_server->route(QStringLiteral("/download/version3.txt"), silent);
        UpdateCheck::setTimeoutForTests(1);
        QElapsedTimer took;
        took.start();
        QVERIFY(!UpdateCheck::NewVersionAvailable());
        // Well under the 10 s delay, so the request was abandoned at the timeout. The message
        // prints the elapsed milliseconds on failure.
        QVERIFY2(took.elapsed() < 5'000, qPrintable(QString::number(took.elapsed())));
    }
};

QV_TEST_CLASS(TestUpdateCheck)
#include "test_updatecheck.moc"
