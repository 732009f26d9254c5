#include "PostedEvents.h"
#include "TestRegistry.h"
#include "platform/WebBrowser.h"

#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace {

// WebEngine's first start takes seconds; later loads are quick.
constexpr int kWaitMs = 30'000;

// A small HTTP responder for these tests only: serves fixed pages by path and
// counts the requests for each. A page marked `hold` sends its head and the
// start of its body and then never finishes, as a slow server does.
class LocalPages : public QObject {
public:
    // Describes one page the server sends. extraHeaders is appended to the head as it stands, so
    // each header in it must end in CR LF.
    struct Page {
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QByteArray extraHeaders;
        bool hold = false;
    };

    // Port 0 lets the system pick a free port; url() reads the chosen port back.
    LocalPages()
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes all of them.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    void set(const QString &path, const Page &page) { m_pages.insert(path, page); }
    // Serves the given HTML with the default content type.
    void set(const QString &path, const QByteArray &html)
    {
        Page page;
        page.body = html;
        m_pages.insert(path, page);
    }
    // A path never asked for counts as 0.
    int hits(const QString &path) const { return m_hits.value(path); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    void serve(QTcpSocket *socket)
    {
        // The buffer belongs to this connection and is shared with its handler, collecting partial
        // reads until the blank line that ends the request head has arrived.
        auto buffer = std::make_shared<QByteArray>();
        // The socket is deleted once the client disconnects, and the handler below, bound to the
        // socket, goes with it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            // Only the request line is read: its second space-separated item is the path, query
            // and all, so "/root?q=1" would be a key of its own. Headers and any body are ignored.
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
            // The hit is counted before the lookup, so unknown paths answered with 404, such as
            // "/done" below, are counted too.
            m_hits[path] += 1;
            const auto found = m_pages.constFind(path);
            if (found == m_pages.constEnd()) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            const Page &page = *found;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + page.contentType + "\r\n" + page.extraHeaders;
            if (page.hold) {
                // Announces more than it sends, so the load stays open.
                head += "Content-Length: " + QByteArray::number(page.body.size() + 100000) + "\r\n";
            } else {
                head += "Content-Length: " + QByteArray::number(page.body.size()) + "\r\n";
            }
            socket->write(head + "Connection: close\r\n\r\n" + page.body);
            // A held page keeps its connection open, so the browser goes on waiting for the bytes
            // still announced.
            if (!page.hold)
                socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, Page> m_pages;
    QHash<QString, int> m_hits;
};

QByteArray titled(const QByteArray &title, const QByteArray &body = {})
{
    // Builds a whole HTML document with the given title and body markup.
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

} // namespace

class TestWebBrowser : public QObject {
    Q_OBJECT

private:
    // Navigates and waits until the load has ended.
    static bool load(WebBrowser &browser, const QString &url)
    {
        // The spy is made before Navigate so a completion that comes during the call is still
        // caught.
        QSignalSpy complete(&browser, &WebBrowser::DownloadComplete);
        if (!browser.Navigate(url))
            return false;
        // wait() only counts emissions during the wait itself, so a completion already recorded is
        // accepted through count().
        return complete.wait(kWaitMs) || complete.count() > 0;
    }

private slots:
    void initTestCase()
    {
        // One server serves every test function, so pages set by one test stay for the later ones.
        m_pages = std::make_unique<LocalPages>();
        // The link is fixed at the top left, half the width and the full height, in bright green,
        // so the pixel and hover checks below can find it.
        m_pages->set(QStringLiteral("/first"),
                     titled("First page", "<a href=\"second\" style=\"position:fixed; left:0; top:0;"
                                          " width:50%; height:100%; background:#00ff00\">on</a>"));
        m_pages->set(QStringLiteral("/second"), titled("Second page"));
    }

    void navigationEvents()
    {
        WebBrowser browser;
        // The grab below expects this call to give a control 400 by 300 pixels in size.
        browser.Move(0, 0, 6000, 4500);
        browser.show();
        QCOMPARE(browser.LocationURL(), QStringLiteral("about:blank"));
        // An empty address is refused.
        QVERIFY(!browser.Navigate(QString()));

        QSignalSpy before(&browser, &WebBrowser::BeforeNavigate2);
        QSignalSpy navigated(&browser, &WebBrowser::NavigateComplete2);
        QSignalSpy document(&browser, &WebBrowser::DocumentComplete);
        QSignalSpy begin(&browser, &WebBrowser::DownloadBegin);
        QSignalSpy complete(&browser, &WebBrowser::DownloadComplete);
        QSignalSpy progress(&browser, &WebBrowser::ProgressChange);
        QSignalSpy status(&browser, &WebBrowser::StatusTextChange);
        QSignalSpy title(&browser, &WebBrowser::TitleChange);

        const QString url = m_pages->url(QStringLiteral("/first"));
        QVERIFY(browser.Navigate(url));
        QTRY_VERIFY_WITH_TIMEOUT(document.count() > 0, kWaitMs);
        // Exactly one DownloadComplete for the one navigation, waited for after the document is
        // complete.
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, kWaitMs);

        QCOMPARE(before.first().at(0).toString(), url);
        // NavigateComplete2 may fire more than once for one load, so only its last address is
        // compared.
        QVERIFY(navigated.count() >= 1);
        QCOMPARE(navigated.last().at(0).toString(), url);
        QCOMPARE(document.last().at(0).toString(), url);
        QCOMPARE(begin.count(), 1);
        QVERIFY(!browser.Busy());
        QCOMPARE(browser.LocationURL(), url);
        QCOMPARE(title.last().at(0).toString(), QStringLiteral("First page"));
        QCOMPARE(browser.LocationName(), QStringLiteral("First page"));
        QVERIFY(!progress.isEmpty());
        // At the end of a load the progress stands at its maximum on both values.
        QCOMPARE(progress.last().at(0).toInt(), WebBrowser::progressMaximum);
        QCOMPARE(progress.last().at(1).toInt(), WebBrowser::progressMaximum);
        // The first status text announces the address being opened; the last one is "Done".
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("Opening page %1...").arg(url));
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Done"));

        // The page really shows, over the whole control: its green link fills the left half.
        const auto colourAt = [&browser](int x, int y) {
            const QImage shot = browser.grab().toImage();
            // A grab of the wrong size gives an invalid colour, so the comparison fails instead of
            // reading a pixel that is not there.
            return shot.size() == QSize(400, 300) ? QColor(shot.pixel(x, y)) : QColor();
        };
        // The comparison is retried because the page may be painted some time after the load has
        // ended.
        QTRY_COMPARE_WITH_TIMEOUT(colourAt(100, 150), QColor(0, 255, 0), kWaitMs);
        QCOMPARE(colourAt(300, 150), QColor(Qt::white));

        // The status text follows the mouse over the link and back.
        QWidget *surface = browser.findChild<QWebEngineView *>()->focusProxy(); // where Chromium takes input
        QVERIFY(surface);
        // Cleared so that only the status texts caused by the mouse are looked at.
        status.clear();
        QTest::mouseMove(surface, QPoint(100, 150));
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), kWaitMs);
        // Over the link, the status shows the link's resolved target, the address of /second.
        QCOMPARE(status.last().at(0).toString(), m_pages->url(QStringLiteral("/second")));
        QTest::mouseMove(surface, QPoint(300, 150));
        // Leaving the link sets the status back to "Done".
        QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), QStringLiteral("Done"), kWaitMs);
    }

    void linksOfDocument_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QStringList>("expected"); // "@/" stands for the server's root

        const QByteArray html = "text/html; charset=utf-8";
        // The page is served at /dir/pageN, so "a.html" resolves to @/dir/a.html, "../up" to @/up,
        // and " spaced " loses its blanks and resolves to @/dir/spaced.
        QTest::newRow("relative and absolute, resolved")
            << titled("t", "<a href=\"a.html\">1</a><a href=\"/root?q=1#f\">2</a><a href=\"../up\">3</a>"
                           "<a href=\"http://example.invalid/x\">4</a><a href=\" spaced \">5</a>")
            << html
            << QStringList{"@/dir/a.html", "@/root?q=1#f", "@/up", "http://example.invalid/x", "@/dir/spaced"};
        // Addresses of any scheme are kept as written, repeats are kept, an anchor without href is
        // left out, an area counts as a link, and letter case is kept.
        QTest::newRow("schemes, repeats and areas stay in document order")
            << titled("t", "<a href=\"mailto:Someone@Example.com\">m</a><a href=\"javascript:void(0)\">j</a>"
                           "<a>no href</a><a href=\"a.html\">1</a><a href=\"a.html\">2</a>"
                           "<map name=\"m\"><area href=\"/area\" shape=\"rect\" coords=\"0,0,1,1\"></map>"
                           "<a href=\"A.html\">3</a>")
            << html
            << QStringList{"mailto:Someone@Example.com", "javascript:void(0)", "@/dir/a.html", "@/dir/a.html",
                           "@/area", "@/dir/A.html"};
        // The base element's address, not the page's own, is what relative links resolve against.
        QTest::newRow("base element")
            << QByteArray("<html><head><base href=\"http://example.invalid/b/\"></head>"
                          "<body><a href=\"c\">c</a></body></html>")
            << html << QStringList{"http://example.invalid/b/c"};
        // A link added by the page's script is listed too, after the one in the markup.
        QTest::newRow("links made by the page's script")
            << titled("t", "<a href=\"first\">1</a><script>var a = document.createElement('a');"
                           "a.href = 'made'; document.body.appendChild(a);</script>")
            << html << QStringList{"@/dir/first", "@/dir/made"};
        // The expected list holds the real resolved address and not "forged", even though an image
        // is named "links" and the href getter is replaced.
        QTest::newRow("page scripts and named elements cannot hide them")
            << titled("t", "<img name=\"links\"><a href=\"x\">x</a>"
                           "<script>Object.defineProperty(HTMLAnchorElement.prototype, 'href',"
                           "{get: function () { return 'forged'; }});</script>")
            << html << QStringList{"@/dir/x"};
        QTest::newRow("no links") << titled("t", "text only") << html << QStringList{};
        // Served as plain text, the markup is not a document with links.
        QTest::newRow("plain text") << QByteArray("<a href=\"x\">x</a>") << QByteArray("text/plain")
                                    << QStringList{};
    }

    void linksOfDocument()
    {
        QFETCH(QByteArray, html);
        QFETCH(QByteArray, contentType);
        QFETCH(QStringList, expected);
        // Each row gets a path of its own, below /dir/, which the rows' relative links resolve
        // against.
        const QString path = QStringLiteral("/dir/page%1").arg(++m_pageNumber);
        LocalPages::Page page;
        page.contentType = contentType;
        page.body = html;
        m_pages->set(path, page);
        // "@/" becomes the server root, which ends in a slash.
        for (QString &link : expected)
            link.replace(QStringLiteral("@/"), m_pages->url(QStringLiteral("/")));

        WebBrowser browser;
        // Before any load, there are no links.
        QCOMPARE(browser.links(), QStringList());
        QVERIFY(load(browser, m_pages->url(path)));
        QCOMPARE(browser.LocationURL(), m_pages->url(path));
        QCOMPARE(browser.links(), expected);
    }

    void newWindowsAreRefused()
    {
        // The page tries two new windows once it has loaded, through window.open and a click on a
        // _blank link; 200 ms later it sets its title to "refused" or "opened" and asks for /done.
        m_pages->set(QStringLiteral("/popup"),
                     titled("Popup", "<a id=\"blank\" target=\"_blank\" href=\"second\">new</a>"
                                     "<script>window.onload = function () {"
                                     " var w = window.open('second');"
                                     " document.getElementById('blank').click();"
                                     " setTimeout(function () { document.title = (w === null || w.closed) ? 'refused' : 'opened';"
                                     " new Image().src = 'done'; }, 200); };</script>"));
        WebBrowser browser;
        browser.Move(0, 0, 6000, 4500);
        browser.show();
        QSignalSpy title(&browser, &WebBrowser::TitleChange);
        QSignalSpy newWindow(&browser, &WebBrowser::NewWindow2);
        // Counts taken before the load, so the checks below compare against them and not against
        // absolute numbers.
        const int topLevels = QApplication::topLevelWidgets().size();
        const int secondHits = m_pages->hits(QStringLiteral("/second"));

        const QString url = m_pages->url(QStringLiteral("/popup"));
        QVERIFY(browser.Navigate(url));
        QTRY_VERIFY_WITH_TIMEOUT(!title.isEmpty() && title.last().at(0).toString() == QStringLiteral("refused"),
                                 kWaitMs);
        // Both attempts are reported through NewWindow2.
        QTRY_COMPARE_WITH_TIMEOUT(newWindow.count(), 2, kWaitMs);
        // The page's last request, asked for after both attempts and its own
        // check: a new window would have asked for its page long before.
        QTRY_COMPARE_WITH_TIMEOUT(m_pages->hits(QStringLiteral("/done")), 1, kWaitMs);
        // Checked again after /done has come, so no late third attempt slipped in.
        QCOMPARE(newWindow.count(), 2);
        QCOMPARE(browser.LocationURL(), url);
        // /second was never fetched, so no new window loaded it.
        QCOMPARE(m_pages->hits(QStringLiteral("/second")), secondHits);
        // No new top-level widget was made.
        QCOMPARE(QApplication::topLevelWidgets().size(), topLevels);
    }

    void downloadsAreRefused()
    {
        LocalPages::Page file;
        file.contentType = "application/octet-stream";
        // The attachment header makes the browser treat this response as a download instead of a
        // page to show.
        file.extraHeaders = "Content-Disposition: attachment; filename=\"data.bin\"\r\n";
        file.body = QByteArray(2048, 'x');
        m_pages->set(QStringLiteral("/data.bin"), file);

        WebBrowser browser;
        const QString first = m_pages->url(QStringLiteral("/first"));
        QVERIFY(load(browser, first));

        // QPointer because a refused request may be deleted; a null pointer below counts as
        // refused.
        QList<QPointer<QWebEngineDownloadRequest>> requests;
        const auto watch = connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, this,
                                   [&requests](QWebEngineDownloadRequest *request) { requests.append(request); });
        QVERIFY(load(browser, m_pages->url(QStringLiteral("/data.bin"))));
        QTRY_COMPARE_WITH_TIMEOUT(requests.size(), 1, kWaitMs);
        // Disconnected before the local list, which the lambda holds by reference, goes out of
        // scope.
        disconnect(watch);
        QVERIFY(!requests.first() || requests.first()->state() == QWebEngineDownloadRequest::DownloadCancelled);
        // The download does not move the browser away from the page it showed, and no load is left
        // open.
        QCOMPARE(browser.LocationURL(), first);
        QVERIFY(!browser.Busy());
    }

    void historyAndHome()
    {
        WebBrowser browser;
        // With no history yet, both directions fail.
        QVERIFY(!browser.GoBack());
        QVERIFY(!browser.GoForward());
        const QString first = m_pages->url(QStringLiteral("/first"));
        const QString second = m_pages->url(QStringLiteral("/second"));
        QVERIFY(load(browser, first));
        QVERIFY(load(browser, second));

        QSignalSpy complete(&browser, &WebBrowser::DownloadComplete);
        QVERIFY(browser.GoBack());
        // The location changes after GoBack returns, so the comparison is retried.
        QTRY_COMPARE_WITH_TIMEOUT(browser.LocationURL(), first, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!browser.Busy(), kWaitMs);
        QVERIFY(browser.GoForward());
        QTRY_COMPARE_WITH_TIMEOUT(browser.LocationURL(), second, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!browser.Busy(), kWaitMs);
        // At the newest entry there is nothing to go forward to.
        QVERIFY(!browser.GoForward());

        const int hits = m_pages->hits(QStringLiteral("/second"));
        complete.clear();
        browser.Refresh();
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, kWaitMs);
        // Refresh asks the server again: /second gets exactly one more hit.
        QCOMPARE(m_pages->hits(QStringLiteral("/second")), hits + 1);
        QCOMPARE(browser.LocationURL(), second);

        // The home page starts as about:blank until SetHomePage changes it.
        QCOMPARE(browser.HomePage(), QStringLiteral("about:blank"));
        browser.SetHomePage(first);
        complete.clear();
        QVERIFY(browser.GoHome());
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, kWaitMs);
        QCOMPARE(browser.LocationURL(), first);
        QCOMPARE(browser.LocationName(), QStringLiteral("First page"));
    }

    void stopEndsASlowLoad()
    {
        LocalPages::Page slow;
        // Only the start of a page; with hold set the server announces far more than it sends.
        slow.body = "<html><head><title>Slow</title></head><body>partial";
        slow.hold = true;
        m_pages->set(QStringLiteral("/slow"), slow);

        WebBrowser browser;
        QSignalSpy begin(&browser, &WebBrowser::DownloadBegin);
        QSignalSpy complete(&browser, &WebBrowser::DownloadComplete);
        QSignalSpy document(&browser, &WebBrowser::DocumentComplete);
        QSignalSpy title(&browser, &WebBrowser::TitleChange);
        QVERIFY(browser.Navigate(m_pages->url(QStringLiteral("/slow"))));
        // The title arrives from the partial body while the load is still open.
        QTRY_VERIFY_WITH_TIMEOUT(!title.isEmpty() && title.last().at(0).toString() == QStringLiteral("Slow"),
                                 kWaitMs);
        QCOMPARE(begin.count(), 1);
        QVERIFY(browser.Busy());
        // With the body unfinished, no load has ended yet.
        QCOMPARE(complete.count(), 0);

        browser.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, kWaitMs);
        QVERIFY(!browser.Busy());
        // Stop ends the load with DownloadComplete but never with DocumentComplete.
        QCOMPARE(document.count(), 0);
    }

    // The browser is destroyed while links() waits for the document's answer.
    void linksWhenTheBrowserGoesAway()
    {
        const QString first = m_pages->url(QStringLiteral("/first"));
        const QStringList linksOfFirst{m_pages->url(QStringLiteral("/second"))};
        // Made with new because it is deleted during the links() call below.
        auto *browser = new WebBrowser;
        QVERIFY(load(*browser, first));
        const QPointer<WebBrowser> alive(browser);
        const QPointer<QWebEnginePage> page = browser->findChild<QWebEngineView *>()->page();
        QVERIFY(page);
        // The deletion runs from the event loop while links() is waiting for its answer, as the
        // checks after the call confirm.
        QTimer::singleShot(0, browser, [browser] { delete browser; });
        // The call returns an empty list rather than the links of /first.
        QCOMPARE(browser->links(), QStringList());
        // The page went with the browser, during the call. WebEngine settles a
        // page's pending script answers (with no value) as the page goes, so
        // no answer can arrive after the call to write anywhere.
        QVERIFY(alive.isNull());
        QVERIFY(page.isNull());

        // What the destruction left for the event loop has run; the engine
        // still answers a new browser, with that browser's own document.
        QVERIFY(PostedEvents::handled());
        WebBrowser next;
        QVERIFY(load(next, first));
        // The new browser reports the links of its own document: /first links only to /second.
        QCOMPARE(next.links(), linksOfFirst);
    }

private:
    // Made in initTestCase and kept for the whole run.
    std::unique_ptr<LocalPages> m_pages;
    // Only grows, giving each linksOfDocument row a new page path.
    int m_pageNumber = 0;
};

QV_TEST_CLASS(TestWebBrowser)
#include "test_webbrowser.moc"
