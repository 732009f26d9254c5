#include "HttpTestServer.h"
#include "TestRegistry.h"

#include "crawler/UrlCompletion.h"
#include "platform/Inet.h"

#include <QtTest>

#include <type_traits>

// CompleteURL takes copies of its texts: the caller's never change, whatever
// it does to them. A signature that could change them does not compile here.
static_assert(std::is_invocable_r_v<QString, decltype(CompleteURL), const QString &, const QString &>);

class TestUrlCompletion : public QObject {
    Q_OBJECT
private slots:
    void completeUrl_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("result");
        const QString none;
        // The worked table.
        QTest::newRow("dot segment") << none << "http://h/a/./b/" << "http://h/a/b/";
        QTest::newRow("dot dot then root") << none << "http://h/a/..//x" << "http://h/x";
        QTest::newRow("host only") << none << "http://h" << "http://h";
        QTest::newRow("above the root") << none << "https://h/a/b/../../../c" << "https://h/c";
        QTest::newRow("port stays") << none << "http://h:81/a/../b" << "http://h:81/b";
        QTest::newRow("page then link") << none << "http://h/a/b.html/../c.html" << "http://h/a/c.html";
        QTest::newRow("page then ../link") << none << "http://h/a/b.html/../../c.html" << "http://h/c.html";
        QTest::newRow("page then /link") << none << "http://h/a/b.html/..//x/y.html" << "http://h/x/y.html";
        QTest::newRow("page then ?query") << none << "http://h/d/list.php/../?p=2" << "http://h/d/?p=2";
        QTest::newRow("folder then /link") << none << "http://h/a//x" << "http://h/x";
        QTest::newRow("host then link") << none << "http://h/../c.html" << "http://h/c.html";
        QTest::newRow("last .. stays") << none << "http://h/a/b/.." << "http://h/a/b/..";
        QTest::newRow("three dots are a name") << none << "http://h/a/.../b" << "http://h/a/.../b";
        QTest::newRow("colon slash is text") << none << "http://h/p:/q" << "http://h/p:/q";
        QTest::newRow("no scheme") << none << "a/b" << "/a/b";
        QTest::newRow("scheme mark too far") << none << "mailto://x" << "/mailto://x";
        // The segment walk's edge cases.
        QTest::newRow("empty link gives domain") << "D" << "" << "D";
        QTest::newRow("domain in front of a path") << "http://d" << "/a/./b" << "http://d/a/b";
        QTest::newRow("absolute link replaces domain") << "http://d" << "http://h/a" << "http://h/a";
        QTest::newRow("query with ../ is a path") << none << "http://h/a/b/c.html/../?x=1/../y" << "http://h/a/b/y";
        QTest::newRow("fragment stays in last segment") << none << "http://h/a/b.html#top" << "http://h/a/b.html#top";
        QTest::newRow("query stays in last segment") << none << "http://h/a/?q=a.b" << "http://h/a/?q=a.b";
        QTest::newRow("last . stays") << none << "http://h/a/." << "http://h/a/.";
        QTest::newRow(". before slash goes") << none << "http://h/a/./" << "http://h/a/";
        QTest::newRow(".. before slash goes") << none << "http://h/a/b/../" << "http://h/a/";
        QTest::newRow("many .. stop at root") << none << "http://h/../../../x" << "http://h/x";
        QTest::newRow("root only") << none << "http://h/" << "http://h/";
        QTest::newRow("host case kept") << none << "HTTP://H.Example:8080/A/../B" << "HTTP://H.Example:8080/B";
        QTest::newRow("x. is a name") << none << "http://h/x./y" << "http://h/x./y";
        QTest::newRow(".x is a name") << none << "http://h/.x/y" << "http://h/.x/y";
        QTest::newRow("..x is a name") << none << "http://h/a/..x/y" << "http://h/a/..x/y";
        QTest::newRow("colon before dots") << none << "http://h/a/b/:../c" << "http://h/a/b/:../c";
        QTest::newRow("url in query") << none << "http://h/r?u=http://x/../y" << "http://h/r?u=http://y";
        QTest::newRow("non-ascii letters are plain") << none << QStringLiteral("http://h/ä/./ö") << QStringLiteral("http://h/ä/ö");
        QTest::newRow("look-alike dot") << none << QStringLiteral("http://h/a/\u2024/b") << QStringLiteral("http://h/a/\u2024/b");
        QTest::newRow("ftp is absolute too") << none << "ftp://h/a/../b" << "ftp://h/b";
        QTest::newRow("position 4") << none << "abc://h/./x" << "abc://h/x";
        QTest::newRow("position 3 is a path") << none << "ab://h/./x" << "/ab://h/x";
        QTest::newRow("only slashes") << none << "//" << "/";
    }
    void completeUrl()
    {
        QFETCH(QString, domain);
        QFETCH(QString, link);
        QFETCH(QString, result);
        QCOMPARE(CompleteURL(domain, link), result);
    }

    void joinLink_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("result");
        // RFC 3986 section 5.4, where joining agrees with it.
        const QString rfc = QStringLiteral("http://a/b/c/d;p?q");
        QTest::newRow("rfc g") << rfc << "g" << "http://a/b/c/g";
        QTest::newRow("rfc ./g") << rfc << "./g" << "http://a/b/c/g";
        QTest::newRow("rfc g/") << rfc << "g/" << "http://a/b/c/g/";
        QTest::newRow("rfc /g") << rfc << "/g" << "http://a/g";
        QTest::newRow("rfc //g") << rfc << "//g" << "http://g";
        QTest::newRow("rfc ?y") << rfc << "?y" << "http://a/b/c/d;p?y";
        QTest::newRow("rfc g?y") << rfc << "g?y" << "http://a/b/c/g?y";
        QTest::newRow("rfc g#s") << rfc << "g#s" << "http://a/b/c/g#s";
        QTest::newRow("rfc g?y#s") << rfc << "g?y#s" << "http://a/b/c/g?y#s";
        QTest::newRow("rfc ;x") << rfc << ";x" << "http://a/b/c/;x";
        QTest::newRow("rfc g;x") << rfc << "g;x" << "http://a/b/c/g;x";
        QTest::newRow("rfc g;x?y#s") << rfc << "g;x?y#s" << "http://a/b/c/g;x?y#s";
        QTest::newRow("rfc ./") << rfc << "./" << "http://a/b/c/";
        QTest::newRow("rfc ../") << rfc << "../" << "http://a/b/";
        QTest::newRow("rfc ../g") << rfc << "../g" << "http://a/b/g";
        QTest::newRow("rfc ../../") << rfc << "../../" << "http://a/";
        QTest::newRow("rfc ../../g") << rfc << "../../g" << "http://a/g";
        QTest::newRow("rfc ../../../g") << rfc << "../../../g" << "http://a/g";
        QTest::newRow("rfc ../../../../g") << rfc << "../../../../g" << "http://a/g";
        QTest::newRow("rfc /./g") << rfc << "/./g" << "http://a/g";
        QTest::newRow("rfc /../g") << rfc << "/../g" << "http://a/g";
        QTest::newRow("rfc g.") << rfc << "g." << "http://a/b/c/g.";
        QTest::newRow("rfc .g") << rfc << ".g" << "http://a/b/c/.g";
        QTest::newRow("rfc g..") << rfc << "g.." << "http://a/b/c/g..";
        QTest::newRow("rfc ..g") << rfc << "..g" << "http://a/b/c/..g";
        QTest::newRow("rfc ./../g") << rfc << "./../g" << "http://a/b/g";
        QTest::newRow("rfc g/./h") << rfc << "g/./h" << "http://a/b/c/g/h";
        QTest::newRow("rfc g/../h") << rfc << "g/../h" << "http://a/b/c/h";
        QTest::newRow("rfc g;x=1/./y") << rfc << "g;x=1/./y" << "http://a/b/c/g;x=1/y";
        QTest::newRow("rfc g;x=1/../y") << rfc << "g;x=1/../y" << "http://a/b/c/y";
        QTest::newRow("rfc absolute") << rfc << "https://x/y/../z" << "https://x/z";
        // Where the segment rules give another result than RFC 3986: a last "."
        // or ".." stays, queries and fragments are path text, a scheme without
        // "//" is a relative name.
        QTest::newRow("own: .") << rfc << "." << "http://a/b/c/.";
        QTest::newRow("own: ..") << rfc << ".." << "http://a/b/c/..";
        QTest::newRow("own: ../..") << rfc << "../.." << "http://a/b/..";
        QTest::newRow("own: ./g/.") << rfc << "./g/." << "http://a/b/c/g/.";
        QTest::newRow("own: g?y/./x") << rfc << "g?y/./x" << "http://a/b/c/g?y/x";
        QTest::newRow("own: g?y/../x") << rfc << "g?y/../x" << "http://a/b/c/x";
        QTest::newRow("own: g#s/../x") << rfc << "g#s/../x" << "http://a/b/c/x";
        QTest::newRow("own: g:h") << rfc << "g:h" << "http://a/b/c/g:h";
        QTest::newRow("own: http:g") << rfc << "http:g" << "http://a/b/c/http:g";
        QTest::newRow("own: empty") << rfc << "" << "http://a/b/c/";
        QTest::newRow("own: #s") << rfc << "#s" << "http://a/b/c/#s";
        // The page's own query and fragment never take part.
        QTest::newRow("query link replaces query") << "http://h/d/list.php" << "?p=2" << "http://h/d/list.php?p=2";
        QTest::newRow("query link on page with query") << "http://h/d/list.php?p=1" << "?p=2" << "http://h/d/list.php?p=2";
        QTest::newRow("query link on page with fragment") << "http://h/d/list.php#top" << "?p=2" << "http://h/d/list.php?p=2";
        QTest::newRow("query link on folder") << "http://h/d/" << "?p=2" << "http://h/d/?p=2";
        QTest::newRow("query link on host") << "http://h" << "?p=2" << "http://h/?p=2";
        QTest::newRow("slash in page query") << "http://h/a/list.php?dir=x/y" << "c.html" << "http://h/a/c.html";
        QTest::newRow("fragment of page") << "http://h/a/b.html#x/y" << "c.html" << "http://h/a/c.html";
        QTest::newRow("folder page with query") << "http://h/a/?x=1/2" << "c.html" << "http://h/a/c.html";
        QTest::newRow("root link on page with query") << "http://h/a/b?u=/x/" << "/c" << "http://h/c";
        // The page as the worked table joins it.
        QTest::newRow("page link") << "http://h/a/b.html" << "c.html" << "http://h/a/c.html";
        QTest::newRow("page ../link") << "http://h/a/b.html" << "../c.html" << "http://h/c.html";
        QTest::newRow("page /link") << "http://h/a/b.html" << "/x/y.html" << "http://h/x/y.html";
        QTest::newRow("folder /link") << "http://h/a/" << "/x" << "http://h/x";
        QTest::newRow("host link") << "http://h" << "c.html" << "http://h/c.html";
        // A link without a scheme takes the page's.
        QTest::newRow("scheme-relative https") << "https://h/a/b" << "//cdn.test/x/../y" << "https://cdn.test/y";
        QTest::newRow("scheme-relative host only") << "https://h/a/b" << "//cdn.test" << "https://cdn.test";
        QTest::newRow("scheme-relative with port") << "http://h:8080/" << "//o:81/p" << "http://o:81/p";
        QTest::newRow("absolute link alone") << "https://h/a/b" << "http://o/./p" << "http://o/p";
        QTest::newRow("absolute host alone") << "https://h/a/b" << "http://o" << "http://o";
    }
    void joinLink()
    {
        QFETCH(QString, base);
        QFETCH(QString, link);
        QFETCH(QString, result);
        QCOMPARE(JoinLink(base, link), result);
    }

    void isAbsoluteLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("absolute");
        QTest::newRow("ftp") << "ftp://h" << true;
        QTest::newRow("http") << "http://h" << true;
        QTest::newRow("https") << "https://h/x" << true;
        QTest::newRow("scheme of two") << "ab://h" << false;
        QTest::newRow("mailto") << "mailto://x" << false;
        QTest::newRow("later mark") << "a/b?u=http://h" << false;
        QTest::newRow("relative") << "x.html" << false;
        QTest::newRow("scheme-relative") << "//h/x" << false;
    }
    void isAbsoluteLink()
    {
        QFETCH(QString, link);
        QFETCH(bool, absolute);
        QCOMPARE(IsAbsoluteLink(link), absolute);
    }

    void decodeLinkAmpersands_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("none") << "a.php?x=1" << "a.php?x=1";
        QTest::newRow("named") << "a.php?x=1&amp;y=2" << "a.php?x=1&y=2";
        QTest::newRow("numeric") << "a.php?x=1&#38;y=2" << "a.php?x=1&y=2";
        QTest::newRow("both") << "?a&amp;b&#38;c" << "?a&b&c";
        QTest::newRow("bare ampersand stays") << "?a&b" << "?a&b";
        QTest::newRow("decoded once") << "?a&amp;amp;b" << "?a&amp;b";
        QTest::newRow("numeric then named text") << "?a&#38;amp;b" << "?a&amp;b";
        QTest::newRow("named then numeric text") << "?a&amp;#38;b" << "?a&#38;b";
        QTest::newRow("capitals stay") << "?a&AMP;b" << "?a&AMP;b";
        QTest::newRow("cut off") << "?a&amp" << "?a&amp";
    }
    void decodeLinkAmpersands()
    {
        QFETCH(QString, link);
        QFETCH(QString, decoded);
        QCOMPARE(DecodeLinkAmpersands(link), decoded);
    }

    void linkPath_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("path");
        QTest::newRow("path and query") << "http://h/a/b?x=1" << "/a/b?x=1";
        QTest::newRow("root") << "http://h/" << "/";
        QTest::newRow("host only") << "http://h" << "";
        QTest::newRow("port") << "http://h:81/x" << "/x";
        QTest::newRow("no double slash") << "/a/b" << "/b";
        QTest::newRow("no slash at all") << "abc" << "";
        QTest::newRow("first double slash counts") << "http://h/r?u=//x/y" << "/r?u=//x/y";
        QTest::newRow("host with query") << "http://h?x=/y" << "/y";
    }
    void linkPath()
    {
        QFETCH(QString, link);
        QFETCH(QString, path);
        QCOMPARE(LinkPath(link), path);
    }

    // What a request for a link puts on its request line, read by the server
    // it goes to, and the path the locks and robots.txt rules judge: the same
    // text, percent-encoded UTF-8 shown as its characters.
    void linkPathAsSent_data()
    {
        QTest::addColumn<QString>("link"); // after the server's "http://127.0.0.1:PORT"
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("judged");
        QTest::newRow("unreserved letter") << "/%65xcluded.html" << QByteArray("/excluded.html") << "/excluded.html";
        QTest::newRow("letter in a folder") << "/priv%61te/z.html" << QByteArray("/private/z.html") << "/private/z.html";
        QTest::newRow("encoded dot segment") << "/a/%2e%2e/private/x.html" << QByteArray("/private/x.html")
                                            << "/private/x.html";
        QTest::newRow("encoded dot segment, capitals") << "/a/%2E%2E/private/x.html" << QByteArray("/private/x.html")
                                                       << "/private/x.html";
        QTest::newRow("half-encoded dot segment") << "/a/.%2e/b" << QByteArray("/b") << "/b";
        QTest::newRow("encoded single dot") << "/a/%2e/b" << QByteArray("/a/b") << "/a/b";
        QTest::newRow("dot segments") << "/a/./b/../c" << QByteArray("/a/c") << "/a/c";
        QTest::newRow("last dot dot") << "/a/b/.." << QByteArray("/a/") << "/a/";
        QTest::newRow("dots in a name") << "/p%2e%2e/" << QByteArray("/p../") << "/p../";
        QTest::newRow("encoded slash stays") << "/A%2Fb" << QByteArray("/A%2Fb") << "/A%2Fb";
        QTest::newRow("encoded slash in lower case") << "/a%2fb" << QByteArray("/a%2Fb") << "/a%2Fb";
        QTest::newRow("encoded slash is no separator") << "/a/..%2Fb" << QByteArray("/a/..%2Fb") << "/a/..%2Fb";
        QTest::newRow("segment with an encoded slash") << "/a%2Fb/../c" << QByteArray("/c") << "/c";
        QTest::newRow("tilde") << "/%7Euser/" << QByteArray("/~user/") << "/~user/";
        QTest::newRow("tilde, lower hex") << "/%7euser/" << QByteArray("/~user/") << "/~user/";
        QTest::newRow("letters and digits") << "/%41%42%5a%30" << QByteArray("/ABZ0") << "/ABZ0";
        QTest::newRow("query") << "/x?q=%65%2F%7e" << QByteArray("/x?q=e%2F~") << "/x?q=e%2F~";
        QTest::newRow("dots in a query stay") << "/x?a/%2e%2e/b" << QByteArray("/x?a/../b") << "/x?a/../b";
        QTest::newRow("empty query") << "/x?" << QByteArray("/x?") << "/x?";
        QTest::newRow("blank") << "/sp ace" << QByteArray("/sp%20ace") << "/sp%20ace";
        QTest::newRow("bar and backslash") << "/a|b\\c" << QByteArray("/a%7Cb%5Cc") << "/a%7Cb%5Cc";
        QTest::newRow("stray percent") << "/%zz" << QByteArray("/%25zz") << "/%25zz";
        QTest::newRow("encoded letter beyond ascii") << "/caf%c3%a9/" << QByteArray("/caf%C3%A9/") << QStringLiteral("/café/");
        QTest::newRow("letter beyond ascii") << QStringLiteral("/café/") << QByteArray("/caf%C3%A9/") << QStringLiteral("/café/");
        QTest::newRow("broken utf-8 stays encoded") << "/%C3x/%E2%82" << QByteArray("/%C3x/%E2%82") << "/%C3x/%E2%82";
        QTest::newRow("host only") << "" << QByteArray("/") << "";
    }
    void linkPathAsSent()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, sent);
        QFETCH(QString, judged);
        HttpTestServer site;
        const QString address = site.url(QString()) + link;
        QCOMPARE(Inet::RequestTargetOf(address), sent);
        QCOMPARE(LinkPathAsSent(address), judged);
        Inet fetch;
        fetch.OpenURL(address);
        QCOMPARE(fetch.LastError(), Inet::Error::None);
        QCOMPARE(site.requestCount(), 1);
        QCOMPARE(site.requests().first().target, sent);
    }

    // Most links need no reading: their text is their request target. Every
    // printable character in a path and a query, and the segment shapes next
    // to a dot segment, judged as the transfer reads them and as the server
    // gets them, whether the link needs reading or not.
    void plainLinksAsSent_data()
    {
        QTest::addColumn<QString>("link"); // after the server's "http://127.0.0.1:PORT"
        for (char16_t c = u' '; c <= u'~'; ++c)
            if (c != u'#' && c != u'%')
                QTest::addRow("%s", qPrintable(QString(QChar(c)))) << QStringLiteral("/a%1b/c%1?q%1").arg(QChar(c));
        for (const char *link : {"/", "/?", "/a?", "/a//b", "/.a/..b/c./d../...", "/a/b?x=./../y", "/a/b?/./", "/.",
                                 "/a/.", "/a/..", "/a/./b", "/../b"})
            QTest::newRow(link) << QString::fromLatin1(link);
    }
    void plainLinksAsSent()
    {
        QFETCH(QString, link);
        HttpTestServer site;
        const QString address = site.url(QString()) + link;
        const QByteArray sent = Inet::RequestTargetOf(address);
        QVERIFY(!sent.isEmpty());
        QCOMPARE(LinkPathAsSent(address), QString::fromLatin1(sent));
        QCOMPARE(LinkAsSent(address), site.url(QString()) + QString::fromLatin1(sent));
        Inet fetch;
        fetch.OpenURL(address);
        QCOMPARE(site.requestCount(), 1);
        QCOMPARE(site.requests().first().target, sent);
    }

    void linkAsSent_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("sent");
        QTest::newRow("own port left out") << "http://LOCALHOST:80/a/%61" << "http://localhost/a/a";
        QTest::newRow("https own port") << "HTTPS://h:443/x/../y" << "https://h/y";
        QTest::newRow("other port") << "http://h:8080/%7E" << "http://h:8080/~";
        QTest::newRow("host only") << "http://h" << "http://h/";
        QTest::newRow("user information") << "http://u:p@h/a/" << "http://h/a/";
        QTest::newRow("ipv6") << "http://[::1]:81/a/%2e%2e/b" << "http://[::1]:81/b";
        QTest::newRow("international host") << QStringLiteral("http://bücher.example/ä") << QStringLiteral("http://xn--bcher-kva.example/ä");
        QTest::newRow("no scheme") << "h/a/" << "http://h/a/";
        QTest::newRow("scheme only") << "http://" << "";
        QTest::newRow("other scheme") << "ftp://h/a/" << "";
    }
    void linkAsSent()
    {
        QFETCH(QString, link);
        QFETCH(QString, sent);
        QCOMPARE(LinkAsSent(link), sent);
    }

    // A robots.txt rule's text as a request carries it; its dot segments stay.
    void pathTextAsSent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        QTest::newRow("plain") << "/private/" << "/private/";
        QTest::newRow("stars and end mark") << "/*.pdf$" << "/*.pdf$";
        QTest::newRow("no slash") << "sessionid" << "sessionid";
        QTest::newRow("encoded tilde") << "/%7Euser/" << "/~user/";
        QTest::newRow("encoded tilde, lower hex") << "/%7euser/" << "/~user/";
        QTest::newRow("encoded letter") << "/priv%61te/" << "/private/";
        QTest::newRow("encoded slash stays") << "/x%2fy" << "/x%2Fy";
        QTest::newRow("dot segments stay") << "/a/../b" << "/a/../b";
        QTest::newRow("encoded dot segments") << "/a/%2e%2e/b" << "/a/../b";
        QTest::newRow("query") << "/s?q=%65" << "/s?q=e";
        QTest::newRow("blank") << "/a b" << "/a%20b";
        QTest::newRow("bar") << "/a|b" << "/a%7Cb";
        QTest::newRow("stray percent") << "/100%" << "/100%25";
        QTest::newRow("letter beyond ascii") << QStringLiteral("/café/") << QStringLiteral("/café/");
        QTest::newRow("encoded letter beyond ascii") << "/caf%C3%A9/" << QStringLiteral("/café/");
        QTest::newRow("leading slashes") << "//x%41" << "//xA";
    }
    void pathTextAsSent()
    {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        QCOMPARE(PathTextAsSent(text), sent);
    }

    // The links that are neither http nor https, and their literal host part.
    void otherSchemes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("other");
        QTest::addColumn<QString>("host");
        QTest::newRow("ftp") << "ftp://user:pw@files.example:21/x" << true << "files.example:21";
        QTest::newRow("FTP") << "FTP://h/x" << true << "h";
        QTest::newRow("file") << "file:///etc/passwd" << true << "";
        QTest::newRow("blank before") << " ftp://h" << true << "h";
        QTest::newRow("http") << "http://h/x" << false << "h";
        QTest::newRow("HTTPS") << "HTTPS://h?x" << false << "h";
        QTest::newRow("no scheme") << "h/x" << false << "";
        QTest::newRow("scheme mark too far") << "gopher://h/x" << false << "h";
        QTest::newRow("not a scheme") << "a b://h/x" << false << "h";
        QTest::newRow("digit first") << "1ab://h/x" << false << "h";
        QTest::newRow("backslash ends the host") << "ftp://h\\x/y" << true << "h";
    }
    void otherSchemes()
    {
        QFETCH(QString, link);
        QFETCH(bool, other);
        QFETCH(QString, host);
        QCOMPARE(NamesOtherScheme(link), other);
        QCOMPARE(LiteralHostPart(link), host);
    }

    void linkOrigin_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("origin");
        QTest::newRow("http default port") << "http://h/a" << "http://h:80";
        QTest::newRow("https default port") << "https://h/a" << "https://h:443";
        QTest::newRow("own port") << "http://h:8080/a" << "http://h:8080";
        QTest::newRow("default port spelled out") << "http://h:80/a" << "http://h:80";
        QTest::newRow("small letters") << "HTTP://Host.Example/A" << "http://host.example:80";
        QTest::newRow("host only") << "http://h" << "http://h:80";
        QTest::newRow("query after host") << "http://h?x=/y" << "http://h:80";
        QTest::newRow("user information dropped") << "http://u:p@h:81/" << "http://h:81";
        QTest::newRow("ipv6") << "http://[::1]:8080/x" << "http://[::1]:8080";
        QTest::newRow("ipv6 default port") << "https://[::1]/x" << "https://[::1]:443";
        QTest::newRow("empty port") << "http://h:/x" << "http://h:80";
        QTest::newRow("other scheme") << "ftp://h/x" << "";
        QTest::newRow("not absolute") << "/x/y" << "";
        QTest::newRow("no host") << "http:///x" << "";
        QTest::newRow("bad port") << "http://h:8x/" << "";
        QTest::newRow("port too large") << "http://h:65536/" << "";
        QTest::newRow("port zero") << "http://h:0/" << "";
        // The site a fetch contacts, whatever the text looks like.
        QTest::newRow("backslash before @") << "http://127.0.0.1:81\\@localhost:81/x" << "http://localhost:81";
        QTest::newRow("backslash in port") << "http://localhost:81\\.127.0.0.1/x" << "";
        QTest::newRow("percent-encoded host") << "http://%6c%6fcalhost:81/x" << "http://localhost:81";
        QTest::newRow("encoded slash in user") << "http://a.example%2F@b.example/" << "http://b.example:80";
        QTest::newRow("blank in host") << "http://a example/x" << "";
    }
    void linkOrigin()
    {
        QFETCH(QString, link);
        QFETCH(QString, origin);
        QCOMPARE(LinkOrigin(link), origin);
    }
};

QV_TEST_CLASS(TestUrlCompletion)
#include "test_urlcompletion.moc"
