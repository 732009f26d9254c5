#include "TestRegistry.h"

#include "HttpTestServer.h"

#include "crawler/PageStatus.h"
#include "platform/Inet.h"

#include <QtTest>

class TestPageStatus : public QObject {
    Q_OBJECT
private slots:
    void pageStatus_data()
    {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("status");
        const QString rest = QStringLiteral("\r\nContent-Type: text/html\r\nContent-Length: 12");
        QTest::newRow("200") << "HTTP/1.1 200 OK" + rest << "200";
        QTest::newRow("200 in small letters") << "HTTP/1.1 200 ok" + rest << "200";
        QTest::newRow("401 authorization required") << "HTTP/1.1 401 Authorization Required" + rest << "401";
        QTest::newRow("401 unauthorized") << "HTTP/1.1 401 Unauthorized" + rest << "401";
        QTest::newRow("301 moved permanently") << "HTTP/1.1 301 Moved Permanently\r\nLocation: /x" << "301";
        QTest::newRow("404") << "HTTP/1.0 404 Not Found" + rest << "404";
        QTest::newRow("503 phrase of the table") << "HTTP/1.1 503 Gateway timeout" << "503";
        // Every phrase of the table is tested; the last one found wins.
        QTest::newRow("later phrase wins") << "HTTP/1.1 404 Not Found\r\nX-Note: 200 OK" << "404";
        QTest::newRow("later phrase wins in any place") << "HTTP/1.1 200 OK\r\nX-Note: 403 Forbidden" << "403";
        // No phrase of the table: the code of the status line.
        QTest::newRow("500 internal server error") << "HTTP/1.1 500 Internal Server Error" + rest << "500";
        QTest::newRow("302 moved temporarily") << "HTTP/1.1 302 Moved Temporarily\r\nLocation: /x" << "302";
        QTest::newRow("teapot") << "HTTP/1.1 418 I'm a teapot" << "418";
        QTest::newRow("no reason phrase") << "HTTP/2 200" + rest << "200";
        QTest::newRow("no reason phrase, blank") << "HTTP/1.1 204 " << "204";
        QTest::newRow("lf line ends") << "HTTP/1.1 410 Gone\nServer: x" << "410";
        QTest::newRow("four digits") << "HTTP/1.1 2000 Odd" << "";
        QTest::newRow("letters") << "HTTP/1.1 2x0 Odd" << "";
        QTest::newRow("no status line") << "Content-Type: text/html" << "";
        QTest::newRow("nothing") << "" << "";
        // After redirects only the last response counts.
        QTest::newRow("redirect then 200")
            << "HTTP/1.1 301 Moved Permanently\r\nLocation: /b\r\n\r\nHTTP/1.1 200 OK" + rest << "200";
        QTest::newRow("redirect then 500")
            << "HTTP/1.1 302 Found\r\nLocation: /b\r\nHTTP/1.1 500 Internal Server Error" << "500";
        QTest::newRow("continue then 404") << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found" << "404";
    }
    void pageStatus()
    {
        QFETCH(QString, headers);
        QFETCH(QString, status);
        QCOMPARE(PageStatus(headers), status);
    }

    // The header text of the transfer for real answers from a local server.
    void statusOfAnswers_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QString>("status");
        QTest::newRow("200") << 200 << QByteArray() << "200";
        QTest::newRow("404") << 404 << QByteArray() << "404";
        QTest::newRow("500 internal server error") << 500 << QByteArray("Internal Server Error") << "500";
        QTest::newRow("401 unauthorized") << 401 << QByteArray("Unauthorized") << "401";
        QTest::newRow("418") << 418 << QByteArray("I'm a teapot") << "418";
        QTest::newRow("redirect to 200") << 302 << QByteArray("Moved Temporarily") << "200";
        QTest::newRow("redirect to 404") << 301 << QByteArray("Moved Permanently") << "404";
        QTest::newRow("no answer") << 0 << QByteArray() << "";
    }
    void statusOfAnswers()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, reason);
        QFETCH(QString, status);
        HttpTestServer server;
        server.route(QStringLiteral("/ok"), 200, "fine");
        HttpTestServer::Response response;
        response.status = code;
        response.reason = reason;
        response.body = "<html>page</html>";
        if (code == 302)
            response.headers = {{"Location", "/ok"}};
        if (code == 301)
            response.headers = {{"Location", "/missing"}};
        if (code == 0)
            response.closeWithoutAnswer = true;
        server.route(QStringLiteral("/page"), response);

        Inet inet;
        inet.setRequestTimeout(5);
        inet.OpenURL(server.url(QStringLiteral("/page")));
        QCOMPARE(PageStatus(inet.GetHeader()), status);
    }
};

QV_TEST_CLASS(TestPageStatus)
#include "test_pagestatus.moc"
