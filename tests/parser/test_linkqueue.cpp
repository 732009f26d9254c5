// The link queue of the parser window: "Get links" on a page that the real
// browser loads from a local server, "Add URL", "Clear selected", "Clear all",
// "Save list" and "Load list".
#include "Headless.h"
#include "FileBytes.h"
#include "TestFolder.h"
#include "TestRegistry.h"
#include "UserInput.h"

#include "HttpTestServer.h"
#include "parser/Quovane.h"
#include "platform/CommonDialog.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/WebBrowser.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The queue's entries (rows between the header and the blank last row) as
// "status url" texts; also checks the header and the blank last row.
QStringList entries(const Quovane &window)
{
    // The header and blank-row checks append marker strings instead of failing, so a QCOMPARE
    // against pending() shows the fault in its diff. For example, a queue with only "u1" has
    // Rows() == 3 and gives {"Pending u1"}.
    const FlexGrid *queue = window.LinkQueue();
    QStringList rows;
    if (queue->TextMatrix(0, 0) != QLatin1String("Status") || queue->TextMatrix(0, 1) != QLatin1String("URL"))
        rows.append(QStringLiteral("<bad header>"));
    // Rows 1 to Rows() - 2 are the entries. An empty queue has Rows() == 2 (header and blank row),
    // so the loop does not run and the list is empty.
    for (int row = 1; row < queue->Rows() - 1; ++row)
        rows.append(queue->TextMatrix(row, 0) + QLatin1Char(' ') + queue->TextMatrix(row, 1));
    if (!queue->TextMatrix(queue->Rows() - 1, 0).isEmpty() || !queue->TextMatrix(queue->Rows() - 1, 1).isEmpty())
        rows.append(QStringLiteral("<last row not blank>"));
    return rows;
}

// Builds what entries() gives for freshly queued rows by putting "Pending " before each URL. An
// empty input gives an empty list.
QStringList pending(const QStringList &urls)
{
    QStringList rows;
    for (const QString &url : urls)
        rows.append(QStringLiteral("Pending ") + url);
    return rows;
}

} // namespace

// Runs each queue command on its own Quovane window. The file dialog is answered by m_answer and
// each request is recorded, so a test sets m_answer before pressing Save or Load and reads
// m_dialogs afterwards.
class TestLinkQueue : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;
    // Made once in initTestCase and shared by every test, so url() works only after initTestCase
    // has run.
    std::unique_ptr<HttpTestServer> m_server;
    // Every request the dialog answerer received, in order. init() clears it, so each test sees
    // only its own requests.
    QList<CommonDialog::Request> m_dialogs;
    QString m_answer; // what the file dialog answers; empty is a cancel

    // The absolute URL of a path on the local server, for example "/a" to the server's own address
    // followed by "/a".
    QString url(const QString &path) const { return m_server->url(path); }

    // The page's links, in document order; the queue should take /a, /A, /b.
    static QByteArray linksPage()
    {
        // The relative "a" resolves against /links to /a, so it counts as a repeat of the two "/a"
        // links. "/A" differs only in case and is kept. The mailto, javascript and news links are
        // dropped, and so is the query that holds "MAILTO:". The "/ads/" entry that the tests put
        // in List2 drops /ads/banner and /ADS/Other. The area's /b is the only link outside an
        // anchor.
        return "<!DOCTYPE html><html><head><title>Links</title></head><body>"
               "<a href=\"/a\">a</a> <a href=\"/a\">again</a> <a href=\"a\">relative</a>"
               "<a href=\"/A\">other case</a>"
               "<a href=\"mailto:someone@example.com\">mail</a>"
               "<a href=\"/form?next=MAILTO:x\">mail in the query</a>"
               "<a href=\"javascript:void(0)\">script</a>"
               "<a href=\"news:comp.lang.basic\">news</a>"
               "<a href=\"/ads/banner\">ad</a>"
               "<map name=\"m\"><area href=\"/b\" shape=\"rect\" coords=\"0,0,1,1\"></map>"
               "<a href=\"/ADS/Other\">ad in capitals</a>"
               "</body></html>";
    }
    // Document order of first appearance: /a, then /A, then /b from the image map.
    QStringList acceptedLinks() const { return {url("/a"), url("/A"), url("/b")}; }

private slots:
    // The answerer captures this, which is why cleanupTestCase resets it before the test object
    // goes away.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_server = std::make_unique<HttpTestServer>();
        m_server->route(QStringLiteral("/links"), 200, linksPage(), {{"Content-Type", "text/html; charset=utf-8"}});
        CommonDialog::setAnswerer([this](const CommonDialog::Request &request) {
            m_dialogs.append(request);
            return m_answer;
        });
    }

    void cleanupTestCase() { CommonDialog::setAnswerer({}); }

    // Only the dialog record and the answer are reset here. Each test builds its own window, so no
    // queue state carries over.
    void init()
    {
        m_dialogs.clear();
        m_answer.clear();
    }

    // Repeats, case, the three schemes (anywhere, any case) and a bad-URL
    // pattern, for both buttons; a second harvest adds nothing.
    void getLinksFilters_data()
    {
        // true presses Command11 on the browse page, and false presses Command1 on the links page.
        QTest::addColumn<bool>("fromBrowsePage");
        QTest::newRow("links page") << false;
        QTest::newRow("browse page") << true;
    }
    void getLinksFilters()
    {
        QFETCH(bool, fromBrowsePage);
        Quovane window;
        window.show();
        // loadPage must succeed before either button is pressed, because the harvest reads the
        // loaded document.
        QVERIFY(Headless::loadPage(window.WebBrowser1, url("/links")));
        window.List2->AddItem(QStringLiteral("/ads/"));
        CommandButton *getLinks = fromBrowsePage ? window.Command11 : window.Command1;
        getLinks->click();
        QCOMPARE(entries(window), pending(acceptedLinks()));
        QVERIFY(window.Picture1->Visible()); // the browse page stays on show
        // A second press over the same document must add nothing, since every link is already
        // queued.
        getLinks->click();
        QCOMPARE(entries(window), pending(acceptedLinks()));
        // The grid's redraw is expected to be on again once the harvest ends.
        QVERIFY(window.LinkQueue()->Redraw());
    }

    // Links already queued, by any command, are not queued again; rows keep
    // their status.
    void getLinksKeepsEarlierRows()
    {
        Quovane window;
        QVERIFY(Headless::loadPage(window.WebBrowser1, url("/links")));
        // Row 1 holds first.example and row 2 holds /A. Row 2 is then marked Scanned, so the
        // harvest must skip /A and leave its status alone while it appends /a and /b after it.
        window.QueueUrl(QStringLiteral("http://first.example/"));
        window.QueueUrl(url("/A"));
        window.LinkQueue()->SetTextMatrix(2, 0, QStringLiteral("Scanned"));
        window.List2->AddItem(QStringLiteral("/ads/"));
        window.Command1->click();
        QCOMPARE(entries(window), QStringList({"Pending http://first.example/", "Scanned " + url("/A"),
                                               "Pending " + url("/a"), "Pending " + url("/b")}));
    }

    // "Clear list before adding new" leaves exactly the page's links.
    void getLinksClearsFirst()
    {
        Quovane window;
        QVERIFY(Headless::loadPage(window.WebBrowser1, url("/links")));
        window.QueueUrl(QStringLiteral("http://first.example/"));
        window.QueueUrl(url("/a"));
        window.List2->AddItem(QStringLiteral("/ads/"));
        // A value of 1 ticks "Clear list before adding new". The earlier first.example and /a are
        // gone, and /a is then queued again from the page.
        window.Check1->SetValue(1);
        window.Command1->click();
        QCOMPARE(entries(window), pending(acceptedLinks()));
    }

    // An empty entry matches every link; an entry the pattern engine refuses
    // matches none; case is ignored.
    void badUrlEntries_data()
    {
        // The bad-URL list is only the row's entry, with no "/ads/" added. The scheme filter still
        // drops mailto, javascript and news in every row.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("queued");
        QTest::newRow("empty entry refuses all") << QString() << QStringList();
        // "(unclosed" is not a valid pattern, so it matches nothing and all five http links are
        // queued, the two ad links included.
        QTest::newRow("invalid pattern refuses none")
            << QStringLiteral("(unclosed") << QStringList{"/a", "/A", "/ads/banner", "/b", "/ADS/Other"};
        // Ignoring case, the pattern matches /a, /A, /ads/banner and /ADS/Other, which leaves only
        // /b.
        QTest::newRow("pattern, case ignored") << QStringLiteral("/a(ds/.*)?$") << QStringList{"/b"};
    }
    void badUrlEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, queued);
        Quovane window;
        QVERIFY(Headless::loadPage(window.WebBrowser1, url("/links")));
        window.List2->AddItem(entry);
        window.Command1->click();
        QStringList urls;
        for (const QString &path : queued)
            urls.append(url(path));
        QCOMPARE(entries(window), pending(urls));
    }

    // With no page loaded and the box ticked, the press only clears the queue and adds nothing.
    void getLinksWithoutDocumentResetsOnly()
    {
        Quovane window;
        window.QueueUrl(QStringLiteral("http://first.example/"));
        window.Check1->SetValue(1);
        window.Command1->click();
        QCOMPARE(entries(window), QStringList());
    }

    // Another command run while the harvest lets events run acts on the queue
    // at once, and the harvest does not queue what it added.
    void commandsDuringHarvest()
    {
        // A zero-delay timer fires only when the event loop runs. If ran is true after the click
        // returns, the harvest processed events while it was running.
        Quovane window;
        QVERIFY(Headless::loadPage(window.WebBrowser1, url("/links")));
        bool ran = false;
        QTimer::singleShot(0, &window, [&] {
            window.Text2->SetText(url("/b"));
            window.Command5->click();
            ran = true;
        });
        window.List2->AddItem(QStringLiteral("/ads/"));
        window.Command1->click();
        QVERIFY(ran);
        // /b comes first because Add URL queued it during the harvest. When the harvest reaches /b
        // itself, the URL is already queued and is skipped.
        QCOMPARE(entries(window), pending({url("/b"), url("/a"), url("/A")}));
    }

    void addUrl_data()
    {
        QTest::addColumn<QStringList>("queuedBefore");
        QTest::addColumn<bool>("clearFirst");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("queuedAfter");
        QTest::addColumn<QString>("boxAfter");
        const QStringList two = {"http://one.example/", "http://two.example/"};
        QTest::newRow("http:// is an empty box") << two << true << "http://" << two << "http://";
        QTest::newRow("new") << two << false << "http://three.example/" << (two + QStringList{"http://three.example/"})
                             << "http://";
        QTest::newRow("already queued") << two << false << "http://two.example/" << two << "http://";
        // The duplicate check is case-sensitive, so an upper-case host becomes a new entry.
        QTest::newRow("other case") << two << false << "http://TWO.example/"
                                    << (two + QStringList{"http://TWO.example/"}) << "http://";
        QTest::newRow("clear first") << two << true << "http://one.example/" << QStringList{"http://one.example/"}
                                     << "http://";
        QTest::newRow("empty text") << two << false << "" << (two + QStringList{""}) << "http://";
        QTest::newRow("empty text queued") << (two + QStringList{""}) << false << "" << (two + QStringList{""})
                                           << "http://";
        // Text equal to the header's "URL" is not queued.
        QTest::newRow("header text") << two << false << "URL" << two << "http://";
    }
    void addUrl()
    {
        QFETCH(QStringList, queuedBefore);
        QFETCH(bool, clearFirst);
        QFETCH(QString, typed);
        QFETCH(QStringList, queuedAfter);
        QFETCH(QString, boxAfter);
        // The button, Enter and the keypad's Enter, pressed on the shown window.
        for (Qt::Key how : {Qt::Key_unknown, Qt::Key_Return, Qt::Key_Enter}) {
            Quovane window;
            window.Option2->click();
            QVERIFY(UserInput::showWindow(&window));
            for (const QString &u : queuedBefore)
                window.QueueUrl(u);
            window.Check1->SetValue(clearFirst ? 1 : 0);
            window.Text2->SetText(typed);
            if (how == Qt::Key_unknown) {
                UserInput::click(window.Command5);
            } else {
                // The key goes to the focused widget, so Text2 is clicked and its focus is checked
                // before the key is sent.
                UserInput::click(window.Text2);
                QCOMPARE(QApplication::focusWidget(), window.Text2);
                // The keypad's Enter is told apart from Return only by the KeypadModifier.
                QVERIFY(UserInput::key(how, how == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier));
            }
            QCOMPARE(entries(window), pending(queuedAfter));
            QCOMPARE(window.Text2->Text(), boxAfter);
        }
    }

    void clearSelected_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("left");
        // With three entries, rows 1 to 3 are u1 to u3 and row 4 is the blank last row.
        QTest::newRow("middle row") << 3 << 2 << QStringList{"u1", "u3"};
        QTest::newRow("first row") << 3 << 1 << QStringList{"u2", "u3"};
        // When the current row is the blank last row, clearing removes nothing.
        QTest::newRow("blank last row") << 3 << 4 << QStringList{"u1", "u2", "u3"};
        QTest::newRow("only entry") << 1 << 1 << QStringList();
        // With no entries, row 1 is the blank row. It is cleared without removing the row, so
        // entries() still finds a blank last row.
        QTest::newRow("no entry") << 0 << 1 << QStringList();
    }
    void clearSelected()
    {
        QFETCH(int, entries);
        QFETCH(int, current);
        QFETCH(QStringList, left);
        Quovane window;
        for (int i = 1; i <= entries; ++i)
            window.QueueUrl(QStringLiteral("u%1").arg(i));
        QVERIFY(window.LinkQueue()->SetRow(current));
        window.Command6->click();
        // The local int named entries hides the helper, hence the :: qualifier.
        QCOMPARE(::entries(window), pending(left));
    }

    // Only the current row goes, whatever else is marked.
    void clearSelectedIgnoresMarkedRows()
    {
        Quovane window;
        for (int i = 1; i <= 4; ++i)
            window.QueueUrl(QStringLiteral("u%1").arg(i));
        window.LinkQueue()->SetRow(2);
        // SetRowSel stretches the marked range from row 2 to row 4, but only u2, the current row,
        // is expected to go.
        window.LinkQueue()->SetRowSel(4);
        window.Command6->click();
        QCOMPARE(entries(window), pending({"u1", "u3", "u4"}));
    }

    void clearAll()
    {
        Quovane window;
        window.QueueUrl(QStringLiteral("u1"));
        window.Command9->click();
        // Header plus blank row.
        QCOMPARE(window.LinkQueue()->Rows(), 2);
        QCOMPARE(entries(window), QStringList());
    }

    // Every row below the header, the blank one too; scanned rows come back
    // "Pending"; the dialog is asked with an empty name and the given filter.
    void saveAndLoad()
    {
        const QString file = m_folder.filePath(QStringLiteral("queue.txt"));
        {
            Quovane window;
            window.QueueUrl(QStringLiteral("http://one.example/"));
            window.QueueUrl(QStringLiteral("http://two.example/ with, comma "));
            window.LinkQueue()->SetTextMatrix(1, 0, QStringLiteral("Scanned"));
            // A name is left in the dialog beforehand to show that Save still asks with an empty
            // name.
            window.cd().FileName = QStringLiteral("earlier.txt");
            m_answer = file;
            window.Command12->click();
            QCOMPARE(m_dialogs.size(), 1);
            QCOMPARE(m_dialogs.at(0).kind, CommonDialog::Save);
            QCOMPARE(m_dialogs.at(0).filter, QStringLiteral("*.*|*.*;"));
            QVERIFY(m_dialogs.at(0).fileName.isEmpty());
            QVERIFY(!QApplication::overrideCursor());
            QVERIFY(window.LinkQueue()->Redraw());
        }
        // Only the URL column is written, one line per row ending in CR LF. The blank last row
        // gives the final empty line. The comma and the trailing blank are kept as they are, and
        // the status is not saved.
        QCOMPARE(fileBytes(file), QByteArray("http://one.example/\r\nhttp://two.example/ with, comma \r\n\r\n"));

        Quovane window;
        // This earlier entry must be replaced by the loaded list.
        window.QueueUrl(QStringLiteral("http://earlier.example/"));
        m_dialogs.clear();
        window.Command13->click();
        QCOMPARE(m_dialogs.size(), 1);
        const CommonDialog::Request &request = m_dialogs.at(0);
        QCOMPARE(request.kind, CommonDialog::Open);
        QCOMPARE(request.title, QStringLiteral("Load URL list"));
        QCOMPARE(request.initDir, Environment::programFolder());
        QCOMPARE(request.filter, QStringLiteral("text files (*.txt)|*.txt|all files (*.*)|*.*"));
        // The dialog object's Flags are expected to read 4 after the load.
        QCOMPARE(window.cd().Flags, 4);
        // The saved blank line is not loaded as an entry, and the row that was Scanned comes back
        // Pending.
        QCOMPARE(entries(window), pending({"http://one.example/", "http://two.example/ with, comma "}));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(window.LinkQueue()->Redraw());
    }

    void saveEmptyQueue()
    {
        const QString file = m_folder.filePath(QStringLiteral("empty.txt"));
        Quovane window;
        m_answer = file;
        window.Command12->click();
        // An empty queue still saves its blank row as one CR LF line.
        QCOMPARE(fileBytes(file), QByteArray("\r\n"));
    }

    // A cancel writes nothing, keeps an existing file and brings the normal pointer back.
    void saveCancelled()
    {
        const QString file = m_folder.filePath(QStringLiteral("kept.txt"));
        putBytes(file, "kept\r\n");
        Quovane window;
        window.QueueUrl(QStringLiteral("u1"));
        // The file name already in the dialog object must not be used when the dialog is
        // cancelled.
        window.cd().FileName = file;
        m_answer.clear();
        window.Command12->click();
        QCOMPARE(fileBytes(file), QByteArray("kept\r\n"));
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(entries(window), pending({"u1"}));
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("loaded");
        // CR LF, LF alone and CR alone all split lines, and empty lines are dropped.
        QTest::newRow("CR LF with an empty line") << QByteArray("http://a/\r\n\r\nhttp://b/\r\n")
                                                  << QStringList{"http://a/", "http://b/"};
        QTest::newRow("LF alone") << QByteArray("http://a/\nhttp://b/\n\n") << QStringList{"http://a/", "http://b/"};
        QTest::newRow("CR alone") << QByteArray("http://a/\rhttp://b/") << QStringList{"http://a/", "http://b/"};
        // Loading applies no scheme filter and no duplicate check, and it keeps leading and
        // trailing blanks.
        QTest::newRow("no filter, repeats kept")
            << QByteArray("mailto:x@y\r\nhttp://a/\r\nhttp://a/\r\n  blanks kept  \r\n")
            << QStringList{"mailto:x@y", "http://a/", "http://a/", "  blanks kept  "};
        // The 0xE9 byte must come back as é, so these bytes are read as Windows-1252.
        QTest::newRow("Windows-1252") << QByteArray("http://a/caf\xe9\r\n") << QStringList{"http://a/caf\u00e9"};
        QTest::newRow("empty file") << QByteArray() << QStringList();
    }
    // A load replaces the queue, ticked "Clear list before adding new" or not.
    void load()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, loaded);
        const QString file = m_folder.filePath(QStringLiteral("load.txt"));
        putBytes(file, bytes);
        // The List2 entry "a" would match every loaded URL as a bad-URL pattern, yet all of them
        // are queued. This shows the load applies no bad-URL filter, with the box ticked or not.
        for (int ticked : {0, 1}) {
            Quovane window;
            window.List2->AddItem(QStringLiteral("a"));
            window.QueueUrl(QStringLiteral("http://earlier.example/"));
            window.Check1->SetValue(ticked);
            m_answer = file;
            window.Command13->click();
            QCOMPARE(entries(window), pending(loaded));
        }
    }

    // A cancel, or a file that cannot be read, leaves the queue as it was.
    void loadChangesNothing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("cancel") << QString();
        // The dialog answers with a path that does not exist, so the file cannot be read.
        QTest::newRow("missing file") << m_folder.filePath(QStringLiteral("no such file.txt"));
    }
    void loadChangesNothing()
    {
        QFETCH(QString, answer);
        Quovane window;
        window.QueueUrl(QStringLiteral("u1"));
        window.LinkQueue()->SetTextMatrix(1, 0, QStringLiteral("Scanned"));
        m_answer = answer;
        window.Command13->click();
        QCOMPARE(entries(window), QStringList({"Scanned u1"}));
        // Both paths must put the normal pointer back.
        QVERIFY(!QApplication::overrideCursor());
    }

    // More entries than a 16-bit row counter could number.
    void loadHasNoSmallLimit()
    {
        // 40,000 entries is more than a signed 16-bit counter can hold, whose highest value is
        // 32,767.
        const int count = 40'000;
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += "http://host/" + QByteArray::number(i) + "\r\n";
        const QString file = m_folder.filePath(QStringLiteral("large.txt"));
        putBytes(file, bytes);
        Quovane window;
        m_answer = file;
        window.Command13->click();
        // 40,000 entries plus the header and the blank row.
        QCOMPARE(window.LinkQueue()->Rows(), count + 2);
        // Row 1 holds entry 0, so row count holds the last entry, count - 1.
        QCOMPARE(window.LinkQueue()->TextMatrix(count, 1), QStringLiteral("http://host/%1").arg(count - 1));
        QCOMPARE(window.LinkQueue()->PendingCount(), count);
    }
};

QV_TEST_CLASS(TestLinkQueue)
#include "test_linkqueue.moc"
