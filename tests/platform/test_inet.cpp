// The HTTP transfer component against the local test server.
#include "HttpTestServer.h"
#include "Ports.h"
#include "TestRegistry.h"
#include "platform/EventPump.h"
#include "platform/Inet.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

using Response = HttpTestServer::Response;
Q_DECLARE_METATYPE(Inet::Error)
Q_DECLARE_METATYPE(HttpTestServer::Framing)
Q_DECLARE_METATYPE(HttpTestServer::Response)
Q_DECLARE_METATYPE(Inet::TimeoutMode)

namespace {

// Pumps events until the background request of `inet` has ended (or 10 s passed).
bool waitUntilDone(Inet &inet)
{
    QElapsedTimer timer;
    timer.start();
    while (inet.StillExecuting()) {
        if (timer.elapsed() > 10000)
            return false;
        EventPump::WaitEvents(10);
    }
    return true;
}

} // namespace

class TestInet : public QObject {
    Q_OBJECT

private slots:
    void statusLineKeepsReasonPhrase_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QString>("statusLine");
        QTest::newRow("200") << 200 << QByteArray() << "HTTP/1.1 200 OK";
        QTest::newRow("404") << 404 << QByteArray() << "HTTP/1.1 404 Not Found";
        QTest::newRow("401 own phrase") << 401 << QByteArray("Authorization Required")
                                        << "HTTP/1.1 401 Authorization Required";
        QTest::newRow("500") << 500 << QByteArray() << "HTTP/1.1 500 Internal Server Error";
    }
    void statusLineKeepsReasonPhrase()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QString, statusLine);
        HttpTestServer server;
        Response r;
        r.status = status;
        r.reason = reason;
        r.body = "page body";
        r.headers = {{"X-Test", "yes"}, {"Content-Type", "text/plain"}};
        server.route(QStringLiteral("/page"), r);

        Inet inet;
        // An error status is an answer, not a failure: the body comes back.
        QCOMPARE(inet.OpenURL(server.url(QStringLiteral("/page"))), QStringLiteral("page body"));
        QCOMPARE(inet.LastError(), Inet::Error::None);
        QCOMPARE(inet.StatusCode(), status);
        const QStringList lines = inet.GetHeader().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.first(), statusLine);
        QVERIFY(lines.contains(QStringLiteral("X-Test: yes")));
        QVERIFY(!inet.GetHeader().endsWith(QLatin1Char('\n')));
        QCOMPARE(inet.GetHeader(QStringLiteral("x-test")), QStringLiteral("yes"));
        QCOMPARE(inet.GetHeader(QStringLiteral("Content-Length")), QStringLiteral("9"));
        QCOMPARE(inet.GetHeader(QStringLiteral("X-Absent")), QString());

        const HttpTestServer::Request sent = server.requests().value(0);
        QCOMPARE(sent.version, QByteArray("HTTP/1.1"));
        QVERIFY2(!sent.hasHeader("User-Agent"), "no user agent of our own");
    }

    void redirectIsFollowedAndFinalHeadersShown()
    {
        HttpTestServer server;
        server.route(QStringLiteral("/old"), Response::redirect(301, "/middle"));
        server.route(QStringLiteral("/middle"), Response::redirect(302, server.url(QStringLiteral("/new")).toUtf8()));
        server.route(QStringLiteral("/new"), 200, "new page", {{"X-Final", "1"}});

        Inet inet;
        const QString asked = server.url(QStringLiteral("/old"));
        QCOMPARE(inet.OpenURL(asked), QStringLiteral("new page"));
        QVERIFY(inet.GetHeader().startsWith(QStringLiteral("HTTP/1.1 200 OK\r\n")));
        QVERIFY(!inet.GetHeader().contains(QStringLiteral("301")));
        QVERIFY(!inet.GetHeader().contains(QStringLiteral("Location")));
        QCOMPARE(inet.GetHeader(QStringLiteral("X-Final")), QStringLiteral("1"));
        QCOMPARE(inet.URL(), asked);
        QCOMPARE(server.requestCount(), 3);
    }

    void redirectLoopFails()
    {
        HttpTestServer server;
        server.route(QStringLiteral("/loop"), Response::redirect(302, "/loop"));
        Inet inet;
        QCOMPARE(inet.OpenURL(server.url(QStringLiteral("/loop"))), QString());
        QCOMPARE(inet.LastError(), Inet::Error::Failed);
        QCOMPARE(inet.GetHeader(), QString());
        QCOMPARE(server.requestCount(), Inet::kMaxRedirects + 1);
    }

    void otherSchemesAreRefused_data()
    {
        QTest::addColumn<QString>("path");     // a route of the server, or empty
        QTest::addColumn<QString>("address");  // fetched directly when `path` is empty
        QTest::newRow("file") << QString() << "file:///etc/passwd";
        QTest::newRow("file one slash") << QString() << "file:/etc/passwd";
        QTest::newRow("ftp") << QString() << "ftp://127.0.0.1/x";
        QTest::newRow("mailto") << QString() << "mailto:someone@example.com";
        QTest::newRow("javascript") << QString() << "javascript:alert(1)";
        QTest::newRow("redirect to file") << "/to-file" << QString();
        QTest::newRow("redirect to ftp") << "/to-ftp" << QString();
    }
    void otherSchemesAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, address);
        HttpTestServer server;
        server.route(QStringLiteral("/to-file"), Response::redirect(302, "file:///etc/passwd"));
        server.route(QStringLiteral("/to-ftp"), Response::redirect(302, "ftp://127.0.0.1/x"));
        Inet inet;
        QCOMPARE(inet.OpenURL(path.isEmpty() ? address : server.url(path)), QString());
        QCOMPARE(inet.LastError(), Inet::Error::Refused);
        QCOMPARE(inet.GetHeader(), QString());
        QVERIFY(!inet.Execute(QStringLiteral("file:///etc/passwd")));
        QCOMPARE(inet.LastError(), Inet::Error::Refused);
    }

    void addressWithoutSchemeMeansHttp()
    {
        HttpTestServer server;
        server.route(QStringLiteral("/robots.txt"), 200, "User-agent: *");
        Inet inet;
        QCOMPARE(inet.OpenURL(server.hostAndPort(QStringLiteral("/robots.txt"))), QStringLiteral("User-agent: *"));
        QCOMPARE(inet.URL(), server.url(QStringLiteral("/robots.txt")));
        QCOMPARE(inet.RemoteHost(), QStringLiteral("127.0.0.1"));

        // Links taken from pages may hold blanks and letters outside ASCII.
        server.setFallback([](const HttpTestServer::Request &) { return Response(); });
        inet.OpenURL(server.url(QStringLiteral("/a b/caf\u00E9?q=\u00E9#part")));
        QCOMPARE(inet.LastError(), Inet::Error::None);
        QCOMPARE(server.requests().last().target, QByteArray("/a%20b/caf%C3%A9?q=%C3%A9"));
    }

    // One reading of an address: the scheme, host and port a request
    // contacts, and what it sends; an empty origin means refused.
    void targetOf_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("plain") << "http://a.example/x" << "http://a.example:80" << QByteArray("http://a.example/x");
        QTest::newRow("https") << "https://a.example/" << "https://a.example:443" << QByteArray("https://a.example/");
        QTest::newRow("own port") << "http://a.example:8080/" << "http://a.example:8080"
                                  << QByteArray("http://a.example:8080/");
        QTest::newRow("empty port") << "http://a.example:/x" << "http://a.example:80" << QByteArray("http://a.example/x");
        QTest::newRow("port with zeros") << "http://a.example:0081/" << "http://a.example:81"
                                         << QByteArray("http://a.example:81/");
        QTest::newRow("port zero") << "http://a.example:0/" << "" << QByteArray();
        QTest::newRow("port too large") << "http://a.example:65536/" << "" << QByteArray();
        QTest::newRow("port not a number") << "http://a.example:8x/" << "" << QByteArray();
        QTest::newRow("two ports") << "http://a.example:80:81/" << "" << QByteArray();
        QTest::newRow("uppercase") << "HTTP://A.Example/X" << "http://a.example:80" << QByteArray("http://a.example/X");
        QTest::newRow("no scheme") << "localhost:8080/x" << "http://localhost:8080"
                                   << QByteArray("http://localhost:8080/x");
        QTest::newRow("blanks around") << " \thttp://a.example/x \r\n" << "http://a.example:80"
                                       << QByteArray("http://a.example/x");
        QTest::newRow("blank in path") << "http://a.example/Annual Report.pdf" << "http://a.example:80"
                                       << QByteArray("http://a.example/Annual%20Report.pdf");
        QTest::newRow("bar and braces") << "http://a.example/a|b {c}.html" << "http://a.example:80"
                                        << QByteArray("http://a.example/a%7Cb%20%7Bc%7D.html");
        QTest::newRow("fragment not sent") << "http://a.example/x#top" << "http://a.example:80"
                                           << QByteArray("http://a.example/x");
        QTest::newRow("blank in host") << "http://a example/" << "" << QByteArray();
        // A backslash is no end of the host: what stands before "@" is the user's name.
        QTest::newRow("backslash before @") << "http://127.0.0.1:8080\\@localhost:8080/x" << "http://localhost:8080"
                                            << QByteArray("http://127.0.0.1:8080%5C@localhost:8080/x");
        QTest::newRow("backslash in port") << "http://localhost:8080\\.127.0.0.1/x" << "" << QByteArray();
        QTest::newRow("backslash after host") << "http://a.example/\\@b.example/" << "http://a.example:80"
                                              << QByteArray("http://a.example/%5C@b.example/");
        QTest::newRow("user and password") << "http://u:p@a.example:81/" << "http://a.example:81"
                                           << QByteArray("http://u:p@a.example:81/");
        QTest::newRow("two @") << "http://u@p@a.example/" << "" << QByteArray();
        QTest::newRow("encoded slash in user") << "http://a.example%2F@b.example/" << "http://b.example:80"
                                               << QByteArray("http://a.example%2F@b.example/");
        QTest::newRow("@ after query") << "http://a.example?@b.example/" << "http://a.example:80"
                                       << QByteArray("http://a.example?@b.example/");
        QTest::newRow("@ after fragment") << "http://a.example#@b.example/" << "http://a.example:80"
                                          << QByteArray("http://a.example");
        QTest::newRow("percent-encoded host") << "http://%6c%6fcalhost:8080/" << "http://localhost:8080"
                                              << QByteArray("http://localhost:8080/");
        QTest::newRow("percent-encoded @ in host") << "http://a.example%40b.example/" << "" << QByteArray();
        QTest::newRow("short IPv4") << "http://127.1/" << "http://127.0.0.1:80" << QByteArray("http://127.0.0.1/");
        QTest::newRow("IPv6") << "http://[::1]:8080/x" << "http://[::1]:8080" << QByteArray("http://[::1]:8080/x");
        QTest::newRow("IPv6 capitals") << "https://[::FFFF:7F00:1]/" << "https://[::ffff:127.0.0.1]:443"
                                       << QByteArray("https://[::ffff:127.0.0.1]/");
        QTest::newRow("IPv6 unclosed") << "http://[::1/" << "" << QByteArray();
        QTest::newRow("IPv6 zone") << "http://[fe80::1%25eth0]/" << "" << QByteArray();
        QTest::newRow("international name") << QStringLiteral("http://b\u00FCcher.example/")
                                            << "http://xn--bcher-kva.example:80"
                                            << QByteArray("http://xn--bcher-kva.example/");
        // libcurl would read the host "x" here.
        QTest::newRow("no host") << "http:///x" << "" << QByteArray();
        QTest::newRow("no slashes") << "http:a.example" << "" << QByteArray();
        QTest::newRow("other scheme") << "ftp://a.example/" << "" << QByteArray();
        QTest::newRow("empty") << "" << "" << QByteArray();
    }
    void targetOf()
    {
        QFETCH(QString, address);
        QFETCH(QString, origin);
        QFETCH(QByteArray, request);
        const std::optional<Inet::Target> target = Inet::TargetOf(address);
        QCOMPARE(target ? target->Origin() : QString(), origin);
        QCOMPARE(target ? target->request : QByteArray(), request);
        // The site alone gives the same, also when read again from what was
        // kept of its first reading.
        for (int round = 0; round < 2; ++round) {
            const std::optional<Inet::Site> site = Inet::SiteOf(address);
            QCOMPARE(site ? site->Origin() : QString(), origin);
        }
    }

    // The request contacts the host of that reading, and refuses what it refuses.
    void requestGoesWhereTheAddressIsRead_data()
    {
        QTest::addColumn<QString>("address"); // "PORT" stands for the server's port
        QTest::addColumn<QByteArray>("hostHeader");
        QTest::newRow("backslash before @") << "http://127.0.0.1:PORT\\@localhost:PORT/x"
                                            << QByteArray("localhost:PORT");
        QTest::newRow("percent-encoded host") << "http://%6c%6fcalhost:PORT/x" << QByteArray("localhost:PORT");
        QTest::newRow("short IPv4") << "http://127.1:PORT/x" << QByteArray("127.0.0.1:PORT");
        QTest::newRow("backslash in port") << "http://localhost:PORT\\.127.0.0.1/x" << QByteArray();
        QTest::newRow("no host") << "http:///127.0.0.1:PORT/x" << QByteArray();
    }
    void requestGoesWhereTheAddressIsRead()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, hostHeader);
        HttpTestServer server;
        server.setFallback([](const HttpTestServer::Request &) { return Response(); });
        const QByteArray port = QByteArray::number(server.port());
        address.replace(QStringLiteral("PORT"), QString::fromLatin1(port));
        hostHeader.replace("PORT", port);
        const std::optional<Inet::Target> target = Inet::TargetOf(address);
        Inet inet;
        inet.OpenURL(address);
        if (hostHeader.isEmpty()) {
            QVERIFY(!target);
            QCOMPARE(inet.LastError(), Inet::Error::BadUrl);
            QVERIFY(!inet.Execute(address));
            QCOMPARE(inet.LastError(), Inet::Error::BadUrl);
            QCOMPARE(server.requestCount(), 0);
            return;
        }
        QCOMPARE(inet.LastError(), Inet::Error::None);
        QCOMPARE(server.requests().last().header("Host"), hostHeader);
        QVERIFY(target);
        QCOMPARE(target->host + QLatin1Char(':') + QString::number(target->port), QString::fromLatin1(hostHeader));
    }

    void timeOutGivesEmptyText()
    {
        HttpTestServer server;
        Response slow;
        slow.delayMs = 4000;
        slow.body = "too late";
        server.route(QStringLiteral("/slow"), slow);
        Inet inet;
        QCOMPARE(inet.RequestTimeout(), 60);
        inet.setRequestTimeout(1);
        inet.setRequestTimeout(0); // ignored: every request has a bound
        QCOMPARE(inet.RequestTimeout(), 1);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(inet.OpenURL(server.url(QStringLiteral("/slow"))), QString());
        QVERIFY2(timer.elapsed() >= 900 && timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(inet.LastError(), Inet::Error::TimedOut);
    }

    void decodesBodyText_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        const QString cafe = QStringLiteral("caf\u00E9");
        QTest::newRow("header utf-8") << QByteArray("text/html; charset=utf-8") << QByteArray("caf\xC3\xA9") << cafe;
        QTest::newRow("header latin-1 read as 1252")
            << QByteArray("text/html; charset=ISO-8859-1") << QByteArray("caf\xE9 \x80") << cafe + QStringLiteral(" \u20AC");
        QTest::newRow("header quoted 1252")
            << QByteArray("text/html; charset=\"windows-1252\"") << QByteArray("\x93q\x94") << QStringLiteral("\u201Cq\u201D");
        QTest::newRow("header other charset")
            << QByteArray("text/plain; charset=iso-8859-2") << QByteArray("\xB1") << QStringLiteral("\u0105");
        QTest::newRow("header wins over meta")
            << QByteArray("text/html; charset=utf-8") << QByteArray("<meta charset=\"windows-1252\">caf\xC3\xA9")
            << QStringLiteral("<meta charset=\"windows-1252\">") + cafe;
        QTest::newRow("meta charset")
            << QByteArray("text/html") << QByteArray("<head><meta charset=\"windows-1252\"></head>caf\xC3\xA9")
            << QStringLiteral("<head><meta charset=\"windows-1252\"></head>caf\u00C3\u00A9");
        QTest::newRow("meta http-equiv")
            << QByteArray("text/html")
            << QByteArray("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-2\">\xB1")
            << QStringLiteral("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-2\">\u0105");
        const QByteArray farMeta = QByteArray(Inet::kMetaScanBytes, ' ') + "<meta charset=\"windows-1252\">caf\xC3\xA9";
        QTest::newRow("meta too far") << QByteArray("text/html") << farMeta << QString::fromUtf8(farMeta);
        QTest::newRow("valid utf-8") << QByteArray() << QByteArray("\xE2\x82\xAC 1") << QStringLiteral("\u20AC 1");
        QTest::newRow("invalid utf-8 is 1252")
            << QByteArray("text/plain") << QByteArray("caf\xE9 \x80\x81") << cafe + QStringLiteral(" \u20AC\u0081");
        QTest::newRow("overlong utf-8 is 1252") << QByteArray() << QByteArray("\xC0\xAF") << QStringLiteral("\u00C0\u00AF");
        QTest::newRow("surrogate utf-8 is 1252")
            << QByteArray() << QByteArray("\xED\xA0\x80") << QStringLiteral("\u00ED\u00A0\u20AC");
        QTest::newRow("cut utf-8 is 1252") << QByteArray() << QByteArray("ab\xE2\x82") << QStringLiteral("ab\u00E2\u201A");
        QTest::newRow("unknown charset falls through")
            << QByteArray("text/html; charset=no-such-set") << QByteArray("caf\xC3\xA9") << cafe;
        QTest::newRow("utf-8 byte-order mark")
            << QByteArray("text/html; charset=windows-1252") << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9") << cafe;
    }
    void decodesBodyText()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        HttpTestServer server;
        HttpTestServer::HeaderList headers;
        if (!contentType.isEmpty())
            headers.append({"Content-Type", contentType});
        server.route(QStringLiteral("/text"), 200, body, headers);
        Inet inet;
        QCOMPARE(inet.OpenURL(server.url(QStringLiteral("/text"))), text);
    }

    void bodyIsCapped_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the cap") << false << Inet::kMaxBodyBytes << true;
        QTest::newRow("announced over the cap") << false << Inet::kMaxBodyBytes + 1 << false;
        QTest::newRow("chunked over the cap") << true << Inet::kMaxBodyBytes + 1 << false;
    }
    void bodyIsCapped()
    {
        QFETCH(bool, chunked);
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        HttpTestServer server;
        Response big;
        big.body = QByteArray(size, 'x');
        big.framing = chunked ? HttpTestServer::Framing::Chunked : HttpTestServer::Framing::ContentLength;
        big.chunkSize = 1 << 16;
        server.route(QStringLiteral("/big"), big);
        Inet inet;
        const QByteArray got = inet.OpenURLBytes(server.url(QStringLiteral("/big")));
        if (accepted) {
            QCOMPARE(got.size(), size);
            QCOMPARE(inet.LastError(), Inet::Error::None);
        } else {
            QVERIFY(got.isEmpty());
            QCOMPARE(inet.LastError(), Inet::Error::TooLarge);
            QCOMPARE(inet.GetHeader(), QString());
        }
    }

    void failedRequestShowsNoHeaders_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<Inet::Error>("error");
        QTest::newRow("closed without answer") << "/closed" << Inet::Error::Failed;
        QTest::newRow("no server") << QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()) << Inet::Error::Failed;
        QTest::newRow("refused scheme") << "ftp://127.0.0.1/" << Inet::Error::Refused;
        QTest::newRow("no host") << "http:///path" << Inet::Error::BadUrl;
        QTest::newRow("empty") << "" << Inet::Error::BadUrl;
    }
    void failedRequestShowsNoHeaders()
    {
        QFETCH(QString, failing);
        QFETCH(Inet::Error, error);
        HttpTestServer server;
        server.route(QStringLiteral("/ok"), 200, "fine");
        Response closed;
        closed.closeWithoutAnswer = true;
        server.route(QStringLiteral("/closed"), closed);
        Inet inet;
        QCOMPARE(inet.OpenURL(server.url(QStringLiteral("/ok"))), QStringLiteral("fine"));
        QVERIFY(inet.GetHeader().startsWith(QStringLiteral("HTTP/1.1 200 OK")));

        const QString address = failing.startsWith(QLatin1Char('/')) ? server.url(failing) : failing;
        QCOMPARE(inet.OpenURL(address), QString());
        QCOMPARE(inet.LastError(), error);
        QVERIFY(!inet.LastErrorText().isEmpty());
        QCOMPARE(inet.GetHeader(), QString());
        QCOMPARE(inet.GetHeader(QStringLiteral("Content-Length")), QString());
        QCOMPARE(inet.StatusCode(), 0);
    }

    void executeThenReadInChunks_data()
    {
        QTest::addColumn<HttpTestServer::Framing>("framing");
        QTest::addColumn<QString>("contentLength");
        QTest::newRow("with length") << HttpTestServer::Framing::ContentLength << "2500";
        QTest::newRow("chunked, no length") << HttpTestServer::Framing::Chunked << "";
        QTest::newRow("ended by closing") << HttpTestServer::Framing::CloseDelimited << "";
    }
    void executeThenReadInChunks()
    {
        QFETCH(HttpTestServer::Framing, framing);
        QFETCH(QString, contentLength);
        QByteArray file;
        for (int i = 0; i < 2500; ++i)
            file.append(char(i % 251));
        HttpTestServer server;
        Response r;
        r.body = file;
        r.delayMs = 200; // the caller sees the request running
        r.framing = framing;
        server.route(QStringLiteral("/download/qv3.exe"), r);

        Inet inet;
        inet.setURL(server.url(QStringLiteral("/download/qv3.exe")));
        QVERIFY(inet.Execute(QString(), QStringLiteral("GET"), QByteArray(), QStringLiteral("Range: bytes=0-\r\n")));
        QVERIFY(inet.StillExecuting());
        QVERIFY(!inet.Execute(server.url(QStringLiteral("/other"))));
        QCOMPARE(inet.LastError(), Inet::Error::Busy);
        QVERIFY(waitUntilDone(inet));
        QCOMPARE(inet.LastError(), Inet::Error::None);
        QCOMPARE(inet.GetHeader(QStringLiteral("Content-Length")), contentLength);

        QList<int> sizes;
        QByteArray received;
        for (;;) {
            const QByteArray chunk = inet.GetChunk(1024);
            if (chunk.isEmpty())
                break;
            sizes.append(int(chunk.size()));
            received += chunk;
        }
        QCOMPARE(sizes, (QList<int>{1024, 1024, 452}));
        QCOMPARE(received, file);
        QVERIFY(inet.GetChunk(1024).isEmpty());

        QCOMPARE(server.requestCount(), 1);
        const HttpTestServer::Request sent = server.requests().first();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.header("Range"), QByteArray("bytes=0-"));
    }

    void cancelEndsRequestAtOnce()
    {
        HttpTestServer server;
        Response stall;
        stall.delayMs = 5000;
        server.route(QStringLiteral("/stall"), stall);
        Inet inet;
        QVERIFY(inet.Execute(server.url(QStringLiteral("/stall"))));
        QVERIFY(server.waitForRequests(1));
        QVERIFY(inet.StillExecuting());
        QElapsedTimer timer;
        timer.start();
        inet.Cancel();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!inet.StillExecuting());
        QCOMPARE(inet.LastError(), Inet::Error::Cancelled);
        QCOMPARE(inet.GetHeader(), QString());
        QVERIFY(inet.GetChunk(1024).isEmpty());

        // A component that goes away while its request runs ends it too.
        timer.restart();
        {
            Inet leaving;
            QVERIFY(leaving.Execute(server.url(QStringLiteral("/stall"))));
            QVERIFY(server.waitForRequests(2));
        }
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    }

    // The time-out of a page fetch covers the whole request; that of a file
    // transfer ends only a transfer that stalls (less than kStallBytes of the
    // body in a span of the time-out, or no answer), never one that keeps
    // delivering. Header lines and interim answers are no progress.
    void timeOutModes_data()
    {
        QTest::addColumn<Inet::TimeoutMode>("mode");
        QTest::addColumn<Response>("response");
        QTest::addColumn<QString>("said"); // why it failed; empty: it completes
        using Mode = Inet::TimeoutMode;
        const QByteArray body(24 * 1024, 'b');
        Response dripping; // 24 KiB in 2.4 s: far more than 1 KiB in every second
        dripping.body = body;
        dripping.dripBytes = 2048;
        dripping.dripEveryMs = 200;
        Response trickle; // 500 bytes a second
        trickle.body = body;
        trickle.dripBytes = 100;
        trickle.dripEveryMs = 200;
        Response held; // 4 KiB, then nothing
        held.body = body;
        held.holdAfterBytes = 4096;
        Response silent;
        silent.body = body;
        silent.delayMs = 4000;
        const QString stalled = QStringLiteral("Less than 1024 bytes of the body arrived in 1 seconds");
        QTest::newRow("page fetch: dripping past the time-out") << Mode::WholeRequest << dripping
                                                                << "No complete answer within 1 seconds";
        QTest::newRow("file: dripping past the time-out") << Mode::Stall << dripping << "";
        QTest::newRow("file: a trickle below 1 KiB a second") << Mode::Stall << trickle << stalled;
        QTest::newRow("file: stops halfway") << Mode::Stall << held << stalled;
        QTest::newRow("file: no answer") << Mode::Stall << silent << "No answer within 1 seconds";
        QTest::newRow("file: interim answers for ever") << Mode::Stall << Response::endlessInterimAnswers() << stalled;
        QTest::newRow("file: header lines for ever") << Mode::Stall << Response::endlessHeaderLines() << stalled;
    }
    void timeOutModes()
    {
        QFETCH(Inet::TimeoutMode, mode);
        QFETCH(Response, response);
        QFETCH(QString, said);
        HttpTestServer server;
        server.route(QStringLiteral("/file"), response);
        Inet inet;
        QCOMPARE(inet.timeoutMode(), Inet::TimeoutMode::WholeRequest);
        inet.setRequestTimeout(1);
        inet.setTimeoutMode(mode);
        QElapsedTimer timer;
        timer.start();
        // In the background, so that a transfer the time-out misses fails here
        // instead of holding the test.
        QVERIFY(inet.Execute(server.url(QStringLiteral("/file"))));
        QVERIFY2(waitUntilDone(inet), "still running after 10 s");
        QByteArray body;
        for (QByteArray chunk = inet.GetChunk(64 * 1024); !chunk.isEmpty(); chunk = inet.GetChunk(64 * 1024))
            body += chunk;
        if (said.isEmpty()) {
            QCOMPARE(inet.LastError(), Inet::Error::None);
            QCOMPARE(body, response.body);
            QVERIFY2(timer.elapsed() > 1500, qPrintable(QString::number(timer.elapsed())));
        } else {
            QCOMPARE(inet.LastError(), Inet::Error::TimedOut);
            QCOMPARE(inet.LastErrorText(), said);
            QVERIFY(body.isEmpty());
            QVERIFY2(timer.elapsed() >= 900 && timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        }
    }

    // While a request of Execute runs, its body is handed over as it arrives:
    // whole chunks once they are in, the headers with the first of them; what
    // was taken is not handed over again.
    void bodyIsHandedOverWhileItArrives_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("heldAfter");
        QTest::newRow("small") << 10000 << 3000;
        QTest::newRow("megabytes taken while they come") << 3 * 1024 * 1024 + 500 << 5 * 1024 * 1024 / 2;
    }
    void bodyIsHandedOverWhileItArrives()
    {
        QFETCH(int, size);
        QFETCH(int, heldAfter);
        QByteArray file;
        file.reserve(size);
        for (int i = 0; i < size; ++i)
            file.append(char((i * 7 + i / 1024) % 251));
        HttpTestServer server;
        Response r;
        r.body = file;
        r.holdAfterBytes = heldAfter;
        server.route(QStringLiteral("/big"), r);

        Inet inet;
        inet.setTimeoutMode(Inet::TimeoutMode::Stall);
        QVERIFY(inet.Execute(server.url(QStringLiteral("/big"))));
        QCOMPARE(inet.GetHeader(), QString()); // nothing has arrived yet
        QByteArray received;
        QList<int> sizes;
        // Every whole chunk before the held-back rest, while the request runs.
        const int wholeBeforeHold = heldAfter / 1024;
        QVERIFY(QTest::qWaitFor([&] {
            for (QByteArray chunk = inet.GetChunk(1024); !chunk.isEmpty(); chunk = inet.GetChunk(1024)) {
                received += chunk;
                sizes.append(int(chunk.size()));
            }
            return sizes.size() >= wholeBeforeHold;
        }, 10000));
        QCOMPARE(sizes.size(), wholeBeforeHold);
        QVERIFY(std::all_of(sizes.cbegin(), sizes.cend(), [](int n) { return n == 1024; }));
        QVERIFY(inet.StillExecuting());
        QCOMPARE(server.heldCount(), 1);
        QCOMPARE(inet.GetHeader(QStringLiteral("Content-Length")), QString::number(size));
        QVERIFY(inet.GetHeader().startsWith(QLatin1String("HTTP/1.1 200 OK\r\n")));
        QVERIFY(inet.GetChunk(1024).isEmpty()); // the part chunk waits for the rest

        server.release();
        QVERIFY(waitUntilDone(inet));
        QCOMPARE(inet.LastError(), Inet::Error::None);
        for (QByteArray chunk = inet.GetChunk(1024); !chunk.isEmpty(); chunk = inet.GetChunk(1024))
            received += chunk;
        QCOMPARE(received.size(), file.size());
        QVERIFY(received == file);
        QCOMPARE(inet.GetHeader(QStringLiteral("Content-Length")), QString::number(size));
    }

    // The component keeps one transfer handle for all its requests: what one
    // request asked (method, body, extra headers, no body, a cookie the site
    // set, a short time-out) never reaches the next, while the connection stays.
    void nothingOfOneRequestReachesTheNext_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("sameConnection");
        QTest::newRow("post with headers") << "post" << true;
        QTest::newRow("head") << "head" << true;
        QTest::newRow("site sets a cookie") << "cookie" << true;
        QTest::newRow("cookie, then redirect") << "cookie-redirect" << true;
        QTest::newRow("timed out") << "stall" << false;
        QTest::newRow("too large") << "large" << false;
    }
    void nothingOfOneRequestReachesTheNext()
    {
        QFETCH(QString, first);
        QFETCH(bool, sameConnection);
        HttpTestServer server;
        server.route(QStringLiteral("/page"), 200, "the page");
        server.route(QStringLiteral("/cookie"), 200, "set", {{"Set-Cookie", "id=42; Path=/"}});
        Response cookieRedirect = Response::redirect(302, "/page");
        cookieRedirect.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("hop=1; Path=/")));
        server.route(QStringLiteral("/cookie-redirect"), cookieRedirect);
        Response stall;
        stall.delayMs = 3000;
        server.route(QStringLiteral("/stall"), stall);
        Response large;
        large.body = QByteArray(Inet::kMaxBodyBytes + 1, 'x');
        server.route(QStringLiteral("/large"), large);

        Inet inet;
        if (first == QLatin1String("post")) {
            QVERIFY(inet.Execute(server.url(QStringLiteral("/page")), QStringLiteral("POST"), "a=1",
                                 QStringLiteral("X-Extra: 1\r\nContent-Type: text/plain")));
            QVERIFY(waitUntilDone(inet));
        } else if (first == QLatin1String("head")) {
            QVERIFY(inet.Execute(server.url(QStringLiteral("/page")), QStringLiteral("HEAD")));
            QVERIFY(waitUntilDone(inet));
        } else if (first == QLatin1String("stall")) {
            inet.setRequestTimeout(1);
            inet.OpenURL(server.url(QStringLiteral("/stall")));
            QCOMPARE(inet.LastError(), Inet::Error::TimedOut);
            inet.setRequestTimeout(Inet::kDefaultRequestTimeout);
        } else if (first == QLatin1String("large")) {
            inet.OpenURL(server.url(QStringLiteral("/large")));
            QCOMPARE(inet.LastError(), Inet::Error::TooLarge);
        } else {
            QCOMPARE(inet.OpenURL(server.url(QLatin1Char('/') + first)),
                     first == QLatin1String("cookie") ? QStringLiteral("set") : QStringLiteral("the page"));
        }
        const int before = server.requestCount();

        for (int k = 0; k < 2; ++k) {
            QCOMPARE(inet.OpenURL(server.url(QStringLiteral("/page"))), QStringLiteral("the page"));
            QCOMPARE(inet.LastError(), Inet::Error::None);
            QCOMPARE(inet.StatusCode(), 200);
        }
        const QList<HttpTestServer::Request> seen = server.requests();
        QCOMPARE(seen.size(), before + 2);
        for (int k = before; k < seen.size(); ++k) {
            const HttpTestServer::Request &next = seen.at(k);
            QCOMPARE(next.method, QByteArray("GET"));
            QVERIFY(next.body.isEmpty());
            QVERIFY(!next.hasHeader("X-Extra"));
            QVERIFY(!next.hasHeader("Content-Type"));
            QVERIFY(!next.hasHeader("Cookie"));
        }
        QCOMPARE(seen.last().connection == seen.first().connection, sameConnection);
        QCOMPARE(seen.last().connection, seen.at(before).connection);
    }

    // The test server itself: answers requests that arrive together on one
    // connection in order, and keeps the connection open between them.
    void testServerKeepsConnectionOpen()
    {
        HttpTestServer server;
        server.route(QStringLiteral("/one"), 200, "first");
        server.route(QStringLiteral("/two"), 404, "second");
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /one HTTP/1.1\r\nHost: x\r\n\r\nGET /two HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray answers;
        QVERIFY(QTest::qWaitFor([&] {
            socket.waitForReadyRead(50);
            answers += socket.readAll();
            return answers.endsWith("second");
        }, 5000));
        QCOMPARE(answers, QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst"
                                     "HTTP/1.1 404 Not Found\r\nContent-Length: 6\r\n\r\nsecond"));
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(server.connectionCount(), 1);
        const QList<HttpTestServer::Request> seen = server.requests();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(1).target, QByteArray("/two"));
        QCOMPARE(seen.at(1).connection, 1);
    }
};

QV_TEST_CLASS(TestInet)
#include "test_inet.moc"
