// The crawl loop of the crawler window against sites served on 127.0.0.1:
// links in every form, the file endings, the path and host locks (also after a
// redirected start), robots.txt rules (also of another port, and late), a 404,
// a redirect, a page slower than the time-out, addresses over two lines; the
// three grids, the excluded list, the status bar, the page buttons and both
// site maps; pause and resume, the start box, the time-out box, and closing
// the window during a run.
//
// The crawl is started as a user starts it: the start URL typed into the
// shown window's focus widget and Enter pressed; presses during a run are
// mouse clicks on the start button or Enter in the start box.
#include "FileBytes.h"
#include "TestFolder.h"
#include "HeavyPatterns.h"
#include "HttpTestServer.h"
#include "Once.h"
#include "TestRegistry.h"
#include "UserInput.h"

#include "crawler/Spider.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/Inet.h"
#include "platform/PatternWorker.h"
#include "platform/MessageBox.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

const QString kStopMessage = QStringLiteral("Let me finish scanning the curernt URL,\r\nand then I will stop.");
const QString kNoMorePending = QStringLiteral("No more pending URLs");

QByteArray page(const QByteArray &title, const QByteArray &description, const QByteArray &body = QByteArray())
{
    QByteArray head = "<html><head><title>" + title + "</title>";
    if (!description.isEmpty())
        head += "<meta name=\"description\" content=\"" + description + "\">";
    return head + "</head><body>" + body + "</body></html>";
}

QByteArray links(const QList<QByteArray> &targets)
{
    QByteArray out;
    for (const QByteArray &target : targets)
        out += "<a href=\"" + target + "\">x</a>\r\n";
    return out;
}

QStringList column(const FlexGrid *grid, int col)
{
    QStringList out;
    for (int row = 1; row < grid->Rows() - 1; ++row)
        out.append(grid->TextMatrix(row, col));
    return out;
}

QStringList shownTexts()
{
    QStringList out;
    for (const MsgBox::Request &request : MsgBox::shownForTests())
        out.append(request.text);
    return out;
}

QStringList excluded(const Spider &window)
{
    QStringList out;
    for (int i = 1; i < window.ExcludedList()->ListCount(); ++i)
        out.append(window.ExcludedList()->List(i));
    return out;
}

// The addresses of the XML site map, read by an XML parser.
QStringList xmlLocations(const QString &xml, QString *error)
{
    QStringList out;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("loc"))
            out.append(reader.readElementText());
    }
    if (reader.hasError())
        *error = reader.errorString();
    return out;
}

QStringList htmlLinks(const QString &html)
{
    QStringList out;
    static const QRegularExpression anchor(QStringLiteral("<A HREF=\"([^\"]*)\">"));
    for (const QRegularExpressionMatch &m : anchor.globalMatch(html))
        out.append(m.captured(1));
    return out;
}

int requestsFor(const HttpTestServer &server, const QByteArray &target)
{
    int count = 0;
    for (const HttpTestServer::Request &request : server.requests())
        if (request.target == target)
            ++count;
    return count;
}

// The Host header of each robots.txt request, in order.
QStringList robotsRequests(const HttpTestServer &server)
{
    QStringList out;
    for (const HttpTestServer::Request &request : server.requests())
        if (request.target == "/robots.txt")
            out.append(QString::fromLatin1(request.header("Host")));
    return out;
}

// A shown, active window: the first key goes to the start box.
std::unique_ptr<Spider> shownWindow()
{
    auto window = std::make_unique<Spider>();
    window->resize(758, 570);
    if (!UserInput::showWindow(window.get()))
        qWarning("window not active");
    return window;
}

// Types the start URL over the start box's text and presses Enter; returns
// when the run has ended.
void startCrawl(Spider &window, const QString &url)
{
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.Text1));
    QVERIFY(UserInput::key(Qt::Key_A, Qt::ControlModifier));
    QVERIFY(UserInput::type(url));
    QVERIFY(UserInput::key(Qt::Key_Return));
}

} // namespace

class TestCrawlLoop : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // The file endings of every window of these tests.
        putBytes(m_folder.filePath(QStringLiteral("s-files.qv")), ".pdf\r\n");
    }
    void cleanupTestCase() { MsgBox::setAnswerer({}); }
    void init()
    {
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
        MsgBox::clearShownForTests();
    }

    // One site with a link of every kind, crawled to its end.
    void crawlsASite()
    {
        HttpTestServer site;
        HttpTestServer other; // another port: its own robots.txt
        const QByteArray A = site.url(QString()).toUtf8();
        const QByteArray B = other.url(QString()).toUtf8();
        const QByteArray localhostA = "http://localhost:" + QByteArray::number(site.port());

        const QByteArray index = page(
            "Index", "The index page",
            "<a href=\"page1.html\">one</a>\r\n"
            "<A HREF ='sub/page2.html'>two</A>\r\n" +
                links({"../top.html", "/dir/abs.html", "?p=2", "//127.0.0.1:" + QByteArray::number(site.port()) +
                       "/dir/proto.html", A + "/dir/page1.html", "#top", "page1.html#frag", "javascript:void(0)",
                       "JavaScript:go()", "mailto:info@shop.org?subject=Hi", "docs/manual.pdf",
                       localhostA + "/other.pdf", "report.PDF", localhostA + "/dir/elsewhere.html",
                       B + "/dir/portb.html", "private/secret.html", "search.php", "run.cgi", "run.cgi?x=1",
                       "redirect.html", "missing.html", "slow.html", "page1.html?a=1&amp;b=2"}) +
                "<p>Write to sales@shop.org, Sales@shop.org or sales@shop.org.\r\nOr to mary\r\nsmith@example.org."
                "</p>");
        site.route(QStringLiteral("/dir/index.html"), 200, index);
        site.route(QStringLiteral("/robots.txt"), 200,
                   "User-agent: otherbot\r\nDisallow: /dir/private/\r\nDisallow: /search?\r\nDisallow: /*.cgi$\r\n"
                   "Disallow:\r\nDisallow: /?\r\n# Disallow: /dir/\r\nAllow: /dir/private/ok.html\r\n");
        site.route(QStringLiteral("/dir/page1.html"), 200, page("Page One", "First page", "sales@shop.org"));
        site.route(QStringLiteral("/dir/sub/page2.html"), 200,
                   page("C++ (beta)? [x]*", QByteArray(), "<p>C++ (beta)? [x]* Second page text</p>"));
        site.route(QStringLiteral("/top.html"), 200, page("Top", "Top page"));
        site.route(QStringLiteral("/dir/abs.html"), 200, page("Abs", "Abs page", "web@shop.org"));
        site.route(QStringLiteral("/dir/index.html?p=2"), 200, page("Index 2", "Second index", links({"page1.html"})));
        site.route(QStringLiteral("/dir/proto.html"), 200, page("Proto", "Scheme-relative"));
        site.route(QStringLiteral("/dir/redirect.html"), HttpTestServer::Response::redirect(302, "/moved/target.html"));
        site.route(QStringLiteral("/moved/target.html"), 200, page("Target", "Moved here", links({"next.html"})));
        site.route(QStringLiteral("/moved/next.html"), 200, page("Next", "After the redirect"));
        HttpTestServer::Response slow;
        slow.body = page("Slow", "Too late");
        slow.delayMs = 2500;
        site.route(QStringLiteral("/dir/slow.html"), slow);
        site.route(QStringLiteral("/dir/page1.html?a=1&b=2"), 200, page("Amp", "Query with two fields"));
        other.route(QStringLiteral("/robots.txt"), 200, "User-agent: *\r\nDisallow: /dir/\r\n");

        const auto window = shownWindow();
        window->Text6->SetText(QStringLiteral("1"));
        const QString start = QString::fromUtf8(A) + QStringLiteral("/dir/index.html");
        startCrawl(*window, start);

        QCOMPARE(shownTexts(), QStringList{kNoMorePending});
        QCOMPARE(MsgBox::shownForTests().first().icon, MsgBox::Information);
        QCOMPARE(window->CmdToggle->Caption(), QStringLiteral("Resume"));
        QVERIFY(!window->isRunning && !window->loopActive);
        QVERIFY(window->Image1->isHidden());
        QVERIFY(!window->Timer1->Enabled());

        const QString a = QString::fromUtf8(A);
        const QStringList urls = {start,
                                  a + "/dir/page1.html",
                                  a + "/dir/sub/page2.html",
                                  a + "/top.html",
                                  a + "/dir/abs.html",
                                  a + "/dir/index.html?p=2",
                                  a + "/dir/proto.html",
                                  a + "/dir/report.PDF",
                                  a + "/dir/run.cgi?x=1",
                                  a + "/dir/redirect.html",
                                  a + "/dir/missing.html",
                                  a + "/dir/slow.html",
                                  a + "/dir/page1.html?a=1&b=2",
                                  a + "/moved/next.html"};
        const FlexGrid *grid = window->UrlGrid();
        QCOMPARE(column(grid, 1), urls);
        QCOMPARE(column(grid, 0), QStringList({"200", "200", "200", "200", "200", "200", "200", "404", "404", "200",
                                                "404", "", "200", "200"}));
        QStringList referrers(12, start);
        referrers.prepend(QStringLiteral("You gave me this URL"));
        referrers.append(a + "/dir/redirect.html"); // its links are joined to the address it moved to
        QCOMPARE(column(grid, 2), referrers);
        QCOMPARE(grid->TextMatrix(1, 3), QStringLiteral("Index"));
        QCOMPARE(grid->TextMatrix(1, 4), QStringLiteral("The index page"));
        QCOMPARE(grid->TextMatrix(2, 3), QStringLiteral("Page One"));
        QCOMPARE(grid->TextMatrix(2, 4), QStringLiteral("First page"));
        // A title full of pattern characters, found as text in the description.
        QCOMPARE(grid->TextMatrix(3, 3), QStringLiteral("C++ (beta)? [x]*"));
        QCOMPARE(grid->TextMatrix(3, 4), QStringLiteral("C++ (beta)? [x]* Second page text"));
        QCOMPARE(grid->TextMatrix(10, 3), QStringLiteral("Target"));
        QCOMPARE(grid->TextMatrix(12, 3), QString()); // timed out: nothing fetched
        QVERIFY(grid->TextMatrix(grid->Rows() - 1, 1).isEmpty());

        // E-mail addresses: the page text (lines kept apart), then the mail link with its query.
        QCOMPARE(column(window->EmailGrid(), 0), QStringList({"info@shop.org", "sales@shop.org", "Sales@shop.org",
                                                              "smith@example.org", "info@shop.org?subject=Hi",
                                                              "web@shop.org"}));
        QCOMPARE(column(window->EmailGrid(), 1), QStringList({start, start, start, start, start, a + "/dir/abs.html"}));
        // Files by ending, case included, whatever their host.
        QCOMPARE(column(window->FileGrid(), 0),
                 QStringList({a + "/dir/docs/manual.pdf", QString::fromUtf8(localhostA) + "/other.pdf"}));
        QCOMPARE(column(window->FileGrid(), 1), QStringList({start, start}));
        // robots.txt: each origin's own rules, each file read once.
        QCOMPARE(excluded(*window), QStringList({QString::fromUtf8(B) + "/dir/portb.html",
                                                 a + "/dir/private/secret.html", a + "/dir/search.php",
                                                 a + "/dir/run.cgi"}));
        // (localhost is a site of its own: the host lock drops its link, so its rules are never read.)
        QCOMPARE(robotsRequests(site), QStringList({"127.0.0.1:" + QString::number(site.port())}));
        QCOMPARE(robotsRequests(other), QStringList({"127.0.0.1:" + QString::number(other.port())}));
        QCOMPARE(other.requestCount(), 1);
        QCOMPARE(requestsFor(site, "/dir/elsewhere.html"), 0);

        QCOMPARE(window->Option1->text(), QStringLiteral("URLs (14)"));
        QCOMPARE(window->Option2->text(), QStringLiteral("Emails (6)"));
        QCOMPARE(window->Option3->text(), QStringLiteral("Binary && Other files (2)"));
        QCOMPARE(window->StatusBar1->PanelText(1), QStringLiteral("Scanned: 14 "));
        QCOMPARE(window->StatusBar1->PanelText(2), QStringLiteral("Pending: 0 "));
        QCOMPARE(window->StatusBar1->PanelText(3), QStringLiteral("Failed: 4 "));
        QCOMPARE(window->StatusBar1->PanelText(4), QStringLiteral("Excluded: 4 "));
        QCOMPARE(window->StatusBar1->PanelText(5), a + "/moved/next.html");

        // Site maps: the pages with status "200", in crawl order, as queued.
        QStringList mapped;
        for (int i = 0; i < urls.size(); ++i)
            if (grid->TextMatrix(i + 1, 0) == QLatin1String("200"))
                mapped.append(urls.at(i));
        QString error;
        QCOMPARE(xmlLocations(window->Text7->Text(), &error), mapped);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(htmlLinks(window->Text8->Text()), mapped);
        QVERIFY(window->Text8->Text().contains(QStringLiteral("<!-- QV3 -->")));
    }

    // The path lock keeps to the start box's folder, as text, case ignored.
    void pathLock()
    {
        HttpTestServer site;
        const QByteArray A = site.url(QString()).toUtf8();
        site.route(QStringLiteral("/dir/index.html"), 200,
                   page("Index", "I",
                        links({"../top.html", "/dir/a.html", "/other/b.html", A + "/DIR/c.html", "sub/d.html",
                               "http://127.0.0.1:1/dir/e.html"})));
        const auto window = shownWindow();
        window->Check2->SetValue(1);
        window->Check4->SetValue(0);
        startCrawl(*window, QString::fromUtf8(A) + QStringLiteral("/dir/index.html"));
        const QString a = QString::fromUtf8(A);
        QCOMPARE(column(window->UrlGrid(), 1),
                 QStringList({a + "/dir/index.html", a + "/dir/a.html", a + "/DIR/c.html", a + "/dir/sub/d.html"}));
    }

    // The path lock and the robots.txt rules judge a link's path as its
    // request sends it: encoded unreserved characters decoded, dot segments
    // removed, an encoded "/" still encoded. The server's log shows each
    // request the crawl made: a link that the rules or the lock keep out is
    // never fetched under another spelling.
    void locksJudgeThePathSent_data()
    {
        QTest::addColumn<QString>("start");            // the start page's path
        QTest::addColumn<bool>("pathLock");            // robots.txt rules with it off
        QTest::addColumn<QStringList>("excludedLinks"); // paths of the links in the excluded list
        QTest::addColumn<QByteArrayList>("fetched");    // request targets, in order
        QTest::newRow("robots.txt")
            << "/a/index.html" << false
            << QStringList({"/%65xcluded.html", "/priv%61te/z.html", "/a/%2e%2e/private/x.html", "/PRIV%41TE/y.html"})
            << QByteArrayList({"/a/index.html", "/robots.txt", "/A%2Fprivate/w.html", "/~user/p.html",
                               "/a/ok-page.html", "/a/fine.html", "/b.html", "/"});
        QTest::newRow("path lock") << "/a/index.html" << true << QStringList()
                                   << QByteArrayList({"/a/index.html", "/a/ok-page.html", "/a/fine.html"});
        QTest::newRow("path lock, encoded start folder")
            << "/%61/index.html" << true << QStringList()
            << QByteArrayList({"/a/index.html", "/a/ok-page.html", "/a/fine.html"});
    }
    void locksJudgeThePathSent()
    {
        QFETCH(QString, start);
        QFETCH(bool, pathLock);
        QFETCH(QStringList, excludedLinks);
        QFETCH(QByteArrayList, fetched);
        HttpTestServer site;
        site.route(QStringLiteral("/a/index.html"), 200,
                   page("Index", "I",
                        links({"/%65xcluded.html", "/priv%61te/z.html", "/a/%2e%2e/private/x.html",
                               "/PRIV%41TE/y.html", "/A%2Fprivate/w.html", "/%7Euser/p.html", "/a/ok%2Dpage.html",
                               "/%61/fine.html", "/a/%2E%2E/b.html", "/private/.."})));
        site.route(QStringLiteral("/robots.txt"), 200, "Disallow: /excluded.html\r\nDisallow: /private/\r\n");
        const auto window = shownWindow();
        window->Check2->SetValue(pathLock ? 1 : 0);
        window->Check4->SetValue(pathLock ? 0 : 1);
        startCrawl(*window, site.url(start));
        QCOMPARE(shownTexts(), QStringList{kNoMorePending});
        excludedLinks.replaceInStrings(QRegularExpression(QStringLiteral("^")), site.url(QString()));
        QCOMPARE(excluded(*window), excludedLinks);
        QByteArrayList requested;
        for (const HttpTestServer::Request &request : site.requests())
            requested.append(request.target);
        QCOMPARE(requested, fetched);
    }

    // The host lock looks for the page's host in the link's host only, read
    // as the fetch reads it; a link whose host the fetch cannot read is dropped.
    void hostLock_data()
    {
        QTest::addColumn<int>("lock");
        QTest::addColumn<QStringList>("queued"); // "PORT" stands for the server's port
        QTest::newRow("on") << 1 << QStringList({"http://127.0.0.1:PORT/h/y.html"});
        QTest::newRow("off") << 0
                             << QStringList({"http://localhost:PORT/h/x.html", "http://127.0.0.1:PORT/h/y.html",
                                             "http://localhost:PORT/h/z?host=127.0.0.1",
                                             "http://127.0.0.1:PORT\\@localhost:PORT/h/v.html"});
    }
    void hostLock()
    {
        QFETCH(int, lock);
        QFETCH(QStringList, queued);
        HttpTestServer site;
        const QByteArray port = QByteArray::number(site.port());
        site.route(QStringLiteral("/h/index.html"), 200,
                   page("Index", "I",
                        links({"http://localhost:" + port + "/h/x.html", "y.html",
                               "http://localhost:" + port + "/h/z?host=127.0.0.1",
                               // No host a fetch could read: never queued.
                               "http://localhost:" + port + "\\.127.0.0.1/h/w.html",
                               // The fetch takes what stands before "@" for a user name: localhost.
                               "http://127.0.0.1:" + port + "\\@localhost:" + port + "/h/v.html"})));
        const auto window = shownWindow();
        window->Check1->SetValue(lock);
        window->Check4->SetValue(0);
        const QString start = site.url(QStringLiteral("/h/index.html"));
        startCrawl(*window, start);
        const QStringList expected = QStringList{start} + queued.replaceInStrings(QStringLiteral("PORT"), port);
        QCOMPARE(column(window->UrlGrid(), 1), expected);
        // The page fetched for the link with "@" came from localhost.
        int fromLocalhost = 0;
        for (const HttpTestServer::Request &request : site.requests())
            if (request.header("Host") == "localhost:" + port)
                ++fromLocalhost;
        QCOMPARE(fromLocalhost, lock ? 0 : 3);
        QCOMPARE(requestsFor(site, "/h/v.html"), lock ? 0 : 1);
    }

    // A link of another scheme goes through the tests (the host lock on its
    // literal host part) and is queued; its fetch fails and counts as failed.
    void linksOfOtherSchemes_data()
    {
        QTest::addColumn<int>("hostLock");
        QTest::addColumn<QStringList>("queued"); // after the start row; "A" stands for the site
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("host lock on") << 1 << QStringList({"ftp://127.0.0.1/pub/file.txt", "A/f/page.html"})
                                      << QStringList({"200", "", "200"});
        QTest::newRow("host lock off")
            << 0
            << QStringList({"ftp://127.0.0.1/pub/file.txt", "ftp://files.example/x", "file:///etc/passwd",
                            "A/f/page.html"})
            << QStringList({"200", "", "", "", "200"});
    }
    void linksOfOtherSchemes()
    {
        QFETCH(int, hostLock);
        QFETCH(QStringList, queued);
        QFETCH(QStringList, statuses);
        HttpTestServer site;
        site.route(QStringLiteral("/f/index.html"), 200,
                   page("Index", "I",
                        links({"ftp://127.0.0.1/pub/file.txt", "ftp://files.example/x", "file:///etc/passwd",
                               "ftp://127.0.0.1/pub/../pub/file.txt", "page.html"})));
        site.route(QStringLiteral("/f/page.html"), 200, page("Page", "P"));
        const auto window = shownWindow();
        window->Check1->SetValue(hostLock);
        const QString start = site.url(QStringLiteral("/f/index.html"));
        startCrawl(*window, start);
        QCOMPARE(shownTexts(), QStringList{kNoMorePending});
        queued.replaceInStrings(QRegularExpression(QStringLiteral("^A/")), site.url());
        QCOMPARE(column(window->UrlGrid(), 1), QStringList{start} + queued);
        QCOMPARE(column(window->UrlGrid(), 0), statuses);
        const int failed = int(statuses.count(QString()));
        QCOMPARE(window->StatusBar1->PanelText(1), QStringLiteral("Scanned: %1 ").arg(statuses.size()));
        QCOMPARE(window->StatusBar1->PanelText(3), QStringLiteral("Failed: %1 ").arg(failed));
        QVERIFY(excluded(*window).isEmpty());
    }

    // A link is judged by the robots.txt of the site its fetch contacts.
    void robotsOfTheSiteContacted()
    {
        HttpTestServer site;
        const QByteArray port = QByteArray::number(site.port());
        const QByteArray sneaky = "http://127.0.0.1:" + port + "\\@localhost:" + port + "/k/a.html";
        site.route(QStringLiteral("/k/index.html"), 200, page("Index", "I", links({sneaky, "b.html"})));
        site.route(QStringLiteral("/robots.txt"), [](const HttpTestServer::Request &request) {
            HttpTestServer::Response rules;
            rules.body = request.header("Host").startsWith("localhost") ? "Disallow: /k/a.html\r\n"
                                                                        : "Disallow: /k/b.html\r\n";
            return rules;
        });
        const auto window = shownWindow();
        window->Check1->SetValue(0);
        startCrawl(*window, site.url(QStringLiteral("/k/index.html")));
        QCOMPARE(column(window->UrlGrid(), 1), QStringList{site.url(QStringLiteral("/k/index.html"))});
        QCOMPARE(excluded(*window), QStringList({QString::fromUtf8(sneaky), site.url(QStringLiteral("/k/b.html"))}));
        QCOMPARE(robotsRequests(site), QStringList({"localhost:" + port, "127.0.0.1:" + port}));
    }

    // A start address that is redirected: the locks keep to the site and
    // folder it moved to; a later page's redirect never moves them.
    void redirectedStart_data()
    {
        QTest::addColumn<bool>("pathLock");
        QTest::newRow("host lock, localhost to 127.0.0.1") << false;
        QTest::newRow("path lock, other port and folder") << true;
    }
    void redirectedStart()
    {
        QFETCH(bool, pathLock);
        HttpTestServer site;   // where the start address moves to
        HttpTestServer before; // the start address's own port, with the path lock
        const QByteArray moved = site.url(QStringLiteral("/new/index.html")).toUtf8();
        const QString start = pathLock ? before.url(QStringLiteral("/old/index.html"))
                                       : QStringLiteral("http://localhost:%1/old/index.html").arg(site.port());
        (pathLock ? before : site).route(QStringLiteral("/old/index.html"), HttpTestServer::Response::redirect(301, moved));
        site.route(QStringLiteral("/new/index.html"), 200,
                   page("New", "n", links({"a.html", "../other/b.html", "later.html"})));
        site.route(QStringLiteral("/new/a.html"), 200, page("A", "a"));
        site.route(QStringLiteral("/other/b.html"), 200, page("B", "b"));
        // A later page moves out of the lock's reach: another site for the
        // host lock, another folder for the path lock. Its links stay out.
        const QByteArray outside = pathLock ? QByteArray("/other/elsewhere.html")
                                            : "http://localhost:" + QByteArray::number(site.port()) + "/new/elsewhere.html";
        site.route(QStringLiteral("/new/later.html"), HttpTestServer::Response::redirect(302, outside));
        site.setFallback([](const HttpTestServer::Request &) {
            HttpTestServer::Response r;
            r.body = page("Elsewhere", "e", links({"far.html"}));
            return r;
        });
        const auto window = shownWindow();
        window->Check2->SetValue(pathLock ? 1 : 0);
        window->Check4->SetValue(0);
        startCrawl(*window, start);
        QStringList expected = {start, site.url(QStringLiteral("/new/a.html"))};
        if (!pathLock)
            expected.append(site.url(QStringLiteral("/other/b.html")));
        expected.append(site.url(QStringLiteral("/new/later.html")));
        QCOMPARE(column(window->UrlGrid(), 1), expected);
        QCOMPARE(column(window->UrlGrid(), 0), QStringList(expected.size(), QStringLiteral("200")));
        QCOMPARE(requestsFor(site, "/new/far.html") + requestsFor(site, "/other/far.html"), 0);
    }

    // robots.txt has the time-out of the box: a file that comes later than
    // that gives no rules, and the crawl goes on.
    void robotsTxtHasTheBoxTimeOut()
    {
        HttpTestServer site;
        HttpTestServer::Response late;
        late.body = "Disallow: /d/\r\n";
        late.delayMs = 8000;
        site.route(QStringLiteral("/robots.txt"), late);
        site.route(QStringLiteral("/d/index.html"), 200, page("Index", "I", links({"page.html"})));
        site.route(QStringLiteral("/d/page.html"), 200, page("Page", "P"));
        const auto window = shownWindow();
        window->Text6->SetText(QStringLiteral("1"));
        startCrawl(*window, site.url(QStringLiteral("/d/index.html")));
        QCOMPARE(column(window->UrlGrid(), 1),
                 QStringList({site.url(QStringLiteral("/d/index.html")), site.url(QStringLiteral("/d/page.html"))}));
        QCOMPARE(column(window->UrlGrid(), 0), QStringList({"200", "200"}));
        QVERIFY(excluded(*window).isEmpty());
        QCOMPARE(requestsFor(site, "/robots.txt"), 1);
    }

    // Without the content scan only mail links give addresses; without
    // robots.txt rules no robots.txt is read and nothing is excluded.
    void scanAndRobotsOff()
    {
        HttpTestServer site;
        site.route(QStringLiteral("/o/index.html"), 200,
                   page("Index", "I", "Call desk@shop.org " + links({"mailto:help@shop.org", "private/x.html"})));
        site.route(QStringLiteral("/robots.txt"), 200, "Disallow: /o/private/\r\n");
        const auto window = shownWindow();
        window->Check3->SetValue(0);
        window->Check4->SetValue(0);
        startCrawl(*window, site.url(QStringLiteral("/o/index.html")));
        QCOMPARE(column(window->EmailGrid(), 0), QStringList{"help@shop.org"});
        QCOMPARE(column(window->UrlGrid(), 1), QStringList({site.url("/o/index.html"), site.url("/o/private/x.html")}));
        QVERIFY(excluded(*window).isEmpty());
        QCOMPARE(requestsFor(site, "/robots.txt"), 0);
        QCOMPARE(window->StatusBar1->PanelText(4), QStringLiteral("Excluded: 0 "));
    }

    // Only http and https are fetched; a start URL without a scheme is http.
    void startBoxSchemes()
    {
        HttpTestServer site;
        site.route(QStringLiteral("/s/page.html"), 200, page("Plain", "Without a scheme", links({"two.html"})));
        site.route(QStringLiteral("/s/two.html"), 200, page("Two", "Second"));
        {
            const auto window = shownWindow();
            startCrawl(*window, site.hostAndPort(QStringLiteral("/s/page.html")));
            QCOMPARE(column(window->UrlGrid(), 0), QStringList({"200", "200"}));
            QCOMPARE(column(window->UrlGrid(), 1),
                     QStringList({site.hostAndPort(QStringLiteral("/s/page.html")), site.url("/s/two.html")}));
        }
        const int before = site.requestCount();
        MsgBox::clearShownForTests();
        const auto window = shownWindow();
        startCrawl(*window, QStringLiteral("ftp://127.0.0.1:%1/s/page.html").arg(site.port()));
        QCOMPARE(column(window->UrlGrid(), 0), QStringList({""}));
        QCOMPARE(window->StatusBar1->PanelText(3), QStringLiteral("Failed: 1 "));
        QCOMPARE(shownTexts(), QStringList{kNoMorePending});
        QCOMPARE(site.requestCount(), before);
    }

    // A start box that holds only "http://" starts nothing.
    void emptyStartBoxStartsNothing()
    {
        const auto window = shownWindow();
        UserInput::key(Qt::Key_Return);
        UserInput::click(window->CmdToggle);
        QCOMPARE(window->UrlGrid()->Rows(), 2);
        QCOMPARE(window->CmdToggle->Caption(), QStringLiteral("Go!"));
        QVERIFY(shownTexts().isEmpty());
    }

    // Pause after the first page, by the button or by Enter (also with an
    // empty start box); a second press before the end does nothing; "Resume"
    // goes on with the first "Pending" row and counts failures from 0.
    void pauseAndResume_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("enter") << "enter";
        QTest::newRow("button, start box emptied") << "empty box";
    }
    void pauseAndResume()
    {
        QFETCH(QString, how);
        HttpTestServer site;
        // Pages that take a moment, so that events run between them.
        HttpTestServer::Response first;
        first.body = page("Zero", "0", links({"1.html", "2.html", "3.html", "gone"}));
        first.delayMs = 50;
        site.route(QStringLiteral("/p/0.html"), first);
        HttpTestServer::Response next;
        next.body = page("Page", "n");
        next.delayMs = 20;
        for (int i = 1; i <= 3; ++i)
            site.route(QStringLiteral("/p/%1.html").arg(i), next);
        const auto window = shownWindow();
        Spider *w = window.get();
        int inHand = 0;
        once(w, [w] { return w->UrlGrid()->TextMatrix(1, 0) != QLatin1String("Pending"); },
             [w, how, &inHand] {
                 inHand = w->currentRow;
                 if (how == QLatin1String("enter")) {
                     UserInput::key(Qt::Key_Return);
                     UserInput::key(Qt::Key_Return);
                 } else {
                     if (how == QLatin1String("empty box"))
                         w->Text1->SetText(QStringLiteral("http://"));
                     UserInput::click(w->CmdToggle);
                     UserInput::click(w->CmdToggle);
                 }
             });
        startCrawl(*window, site.url(QStringLiteral("/p/0.html")));
        QCOMPARE(shownTexts(), QStringList{kStopMessage});
        QCOMPARE(window->CmdToggle->Caption(), QStringLiteral("Resume"));
        QVERIFY(!window->loopActive);
        // The page in hand when "Pause" was pressed is the last one done.
        QVERIFY(inHand >= 1 && inHand < 5);
        QStringList statuses = {"200", "200", "200", "200"};
        statuses = statuses.mid(0, inHand);
        while (statuses.size() < 5)
            statuses.append(QStringLiteral("Pending"));
        QCOMPARE(column(window->UrlGrid(), 0), statuses);
        QCOMPARE(window->StatusBar1->PanelText(3), QStringLiteral("Failed: 0 "));

        // Resume: no new start row, the rest in order, failures counted afresh.
        window->Text1->SetText(site.url(QStringLiteral("/p/0.html")));
        UserInput::click(window->CmdToggle);
        QCOMPARE(shownTexts(), QStringList({kStopMessage, kNoMorePending}));
        QCOMPARE(column(window->UrlGrid(), 0), QStringList({"200", "200", "200", "200", "404"}));
        QCOMPARE(window->StatusBar1->PanelText(1), QStringLiteral("Scanned: 5 "));
        QCOMPARE(window->StatusBar1->PanelText(3), QStringLiteral("Failed: 1 "));
        QCOMPARE(requestsFor(site, "/p/0.html"), 1); // no retry, no second start row

        // Nothing left: "No more pending URLs" at once, the caption stays.
        UserInput::click(window->CmdToggle);
        QCOMPARE(shownTexts(), QStringList({kStopMessage, kNoMorePending, kNoMorePending}));
        QCOMPARE(window->CmdToggle->Caption(), QStringLiteral("Resume"));
    }

    // Removing rows above the row in hand: its results still go to its own row.
    void rowInHandFollowsRemovals()
    {
        HttpTestServer site;
        site.route(QStringLiteral("/r/0.html"), 200, page("Zero", "0", links({"missing", "1.html", "2.html"})));
        HttpTestServer::Response slowOne;
        slowOne.body = page("One", "1");
        slowOne.delayMs = 300;
        site.route(QStringLiteral("/r/1.html"), slowOne);
        site.route(QStringLiteral("/r/2.html"), 200, page("Two", "2"));
        const auto window = shownWindow();
        Spider *w = window.get();
        // While 1.html (row 3) is in hand, the 404 row above it goes.
        once(w, [w] { return w->currentRow == 3 && w->UrlGrid()->TextMatrix(2, 0) == QLatin1String("404"); },
             [w] { w->UrlGrid()->RemoveItem(2); });
        startCrawl(*window, site.url(QStringLiteral("/r/0.html")));
        QCOMPARE(column(window->UrlGrid(), 1),
                 QStringList({site.url("/r/0.html"), site.url("/r/1.html"), site.url("/r/2.html")}));
        QCOMPARE(column(window->UrlGrid(), 3), QStringList({"Zero", "One", "Two"}));
    }

    // 0, a negative number or no number leaves the previous time-out in force.
    void timeOutBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("slowStatus");
        QTest::newRow("zero") << "0" << "";
        QTest::newRow("negative") << "-3" << "";
        QTest::newRow("letters") << "abc" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("five seconds") << "5" << "200";
    }
    void timeOutBox()
    {
        QFETCH(QString, box);
        QFETCH(QString, slowStatus);
        HttpTestServer site;
        HttpTestServer::Response first;
        first.body = page("Zero", "0", links({"slow.html"}));
        first.delayMs = 50;
        site.route(QStringLiteral("/t/0.html"), first);
        HttpTestServer::Response slow;
        slow.body = page("Slow", "s");
        slow.delayMs = 2000;
        site.route(QStringLiteral("/t/slow.html"), slow);
        const auto window = shownWindow();
        window->Text6->SetText(QStringLiteral("1"));
        Spider *w = window.get();
        // Typed once the first page has arrived with the time-out of "1".
        once(w, [&site] { return site.requestCount() >= 1; }, [w, box] { w->Text6->SetText(box); });
        startCrawl(*window, site.url(QStringLiteral("/t/0.html")));
        QCOMPARE(window->UrlGrid()->TextMatrix(2, 0), slowStatus);
    }

    // Closing the window during a run: the page in hand is finished, no
    // further page is fetched, and the window goes once the loop has returned.
    void closingDuringARun()
    {
        HttpTestServer site;
        site.route(QStringLiteral("/c/0.html"), 200, page("Zero", "0", links({"1.html", "2.html"})));
        HttpTestServer::Response slow;
        slow.body = page("One", "1");
        slow.delayMs = 200;
        site.route(QStringLiteral("/c/1.html"), slow);
        site.route(QStringLiteral("/c/2.html"), 200, page("Two", "2"));
        auto *window = new Spider;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(UserInput::showWindow(window));
        QPointer<Spider> alive(window);
        bool closeRefused = false;
        // Closed while 1.html is in hand, before its fetch.
        once(window, [window] { return window->currentRow == 2; },
             [window, &closeRefused] {
                 window->close();
                 closeRefused = window->isVisible();
             });
        startCrawl(*window, site.url(QStringLiteral("/c/0.html")));
        QVERIFY(closeRefused);
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(requestsFor(site, "/c/0.html"), 1);
        QCOMPARE(requestsFor(site, "/c/1.html"), 1);
        QCOMPARE(requestsFor(site, "/c/2.html"), 0);
        QVERIFY(shownTexts().isEmpty());
    }

    // A pause that comes while a long pattern call of the page in hand runs
    // ends the call: the page's row stays "Pending", without status, title or
    // links, and the next run crawls it again. The long call: a link pattern
    // of thirty alternatives that each read 120 letters at every place.
    void pauseDuringALongPatternCall()
    {
        HttpTestServer site;
        site.route(QStringLiteral("/l/0.html"), 200, page("Zero", "0", QByteArray(15'000, 'a')));
        const auto window = shownWindow();
        Spider *w = window.get();
        w->Text3->SetText(HeavyPatterns::thirtyAlternatives());
        bool pausedDuringCall = false;
        once(w, [] { return PatternWorker::CallsElsewhere() > 0; }, [w, &pausedDuringCall] {
            pausedDuringCall = true;
            UserInput::click(w->CmdToggle);
        });
        startCrawl(*window, site.url(QStringLiteral("/l/0.html")));
        QVERIFY(pausedDuringCall);
        QCOMPARE(shownTexts(), QStringList{kStopMessage});
        QCOMPARE(w->UrlGrid()->Rows(), 3);
        QCOMPARE(w->UrlGrid()->TextMatrix(1, 0), QStringLiteral("Pending"));
        QCOMPARE(w->UrlGrid()->TextMatrix(1, 3), QString());

        MsgBox::clearShownForTests();
        UserInput::click(w->CmdToggle);
        QCOMPARE(w->UrlGrid()->TextMatrix(1, 0), QStringLiteral("200"));
        QCOMPARE(w->UrlGrid()->TextMatrix(1, 3), QStringLiteral("Zero"));
        QCOMPARE(requestsFor(site, "/l/0.html"), 2);
    }

    // Big inputs: a page with 100,000 links, a robots.txt of 1 MiB, a page
    // of nearly 32 MiB, a title full of pattern characters.
    void bigInputs()
    {
        HttpTestServer site;
        QByteArray many;
        many.reserve(100'000 * 40);
        for (int i = 0; i < 95'000; ++i)
            many += "<a href=\"f" + QByteArray::number(i) + ".pdf\">f</a>";
        for (int i = 0; i < 5'000; ++i)
            many += "<a href=\"/q/p" + QByteArray::number(i) + "\">p</a>";
        site.route(QStringLiteral("/q/0.html"), 200, page("((((a+)+)+)+$ [z", "", many));
        QByteArray robots;
        while (robots.size() < 1024 * 1024)
            robots += "Disallow: /nothing/here/*/at/all/" + QByteArray::number(robots.size()) + "$\r\n";
        site.route(QStringLiteral("/robots.txt"), 200, robots);
        QByteArray huge = page("Huge", "Big", QByteArray(32 * 1024 * 1024 - 200, 'x'));
        site.setFallback([&huge](const HttpTestServer::Request &request) {
            HttpTestServer::Response r;
            r.body = request.target == "/q/p0" ? huge : QByteArray("<title>P</title>");
            return r;
        });
        const auto window = shownWindow();
        Spider *w = window.get();
        QElapsedTimer clock;
        qint64 harvest = 0;
        once(w, [w] { return w->currentRow == 2; }, [w, &clock, &harvest] {
            harvest = clock.elapsed();
            UserInput::click(w->CmdToggle);
        });
        clock.start();
        startCrawl(*window, site.url(QStringLiteral("/q/0.html")));
        qDebug() << "first page" << harvest << "ms; whole run" << clock.elapsed() << "ms";
        QCOMPARE(MsgBox::shownForTests().size(), 1); // the stop message
        QCOMPARE(window->FileGrid()->Rows(), 95'002);
        QCOMPARE(window->Option3->text(), QStringLiteral("Binary && Other files (95000)"));
        QCOMPARE(window->UrlGrid()->Rows(), 5'003);
        QCOMPARE(window->Option1->text(), QStringLiteral("URLs (5001)"));
        QCOMPARE(window->UrlGrid()->TextMatrix(1, 3), QStringLiteral("((((a+)+)+)+$ [z"));
        QCOMPARE(window->UrlGrid()->TextMatrix(2, 3), QStringLiteral("Huge"));
    }

    // The busy picture slides while a run goes on and keeps its place after it.
    void busyPictureSlides()
    {
        HttpTestServer site;
        HttpTestServer::Response slow;
        slow.body = page("Zero", "0");
        slow.delayMs = 100;
        site.route(QStringLiteral("/b/0.html"), 200, page("Zero", "0", links({"1.html", "2.html", "3.html"})));
        for (int i = 1; i <= 3; ++i)
            site.route(QStringLiteral("/b/%1.html").arg(i), slow);
        const auto window = shownWindow();
        Spider *w = window.get();
        bool shownDuringRun = false;
        once(w, [w] { return w->currentRow >= 2; }, [w, &shownDuringRun] {
            shownDuringRun = w->Image1->isVisible() && w->Timer1->Enabled();
        });
        startCrawl(*window, site.url(QStringLiteral("/b/0.html")));
        QVERIFY(shownDuringRun);
        const int left = window->Image1->Left();
        QVERIFY(left > 0 && left <= 1930);
        QVERIFY(window->Image1->isHidden());
        QVERIFY(!window->Timer1->Enabled());
        // Two of the busy timer's intervals on a timer of our own: a tick that
        // were still due would have come first.
        QTimer twoTicks;
        twoTicks.setSingleShot(true);
        QSignalSpy passed(&twoTicks, &QTimer::timeout);
        twoTicks.start(2 * window->Timer1->Interval());
        QVERIFY(passed.wait());
        QCOMPARE(window->Image1->Left(), left);
    }
};

QV_TEST_CLASS(TestCrawlLoop)
#include "test_crawlloop.moc"
