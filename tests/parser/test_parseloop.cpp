// The parse loop of the parser window against pages served on 127.0.0.1:
// the fields of each kind of page, the "200 OK" test, search and replace,
// failures that stop the run, pause and resume, the queue row in hand while
// the queue changes, closing the window during a run, and the welcome mail to
// each webmaster (scripted server and aiosmtpd).
#include "AiosmtpdServer.h"
#include "HeavyPatterns.h"
#include "HttpTestServer.h"
#include "Once.h"
#include "SmtpTestServer.h"
#include "Ports.h"
#include "TestFolder.h"
#include "TestRegistry.h"
#include "UserInput.h"

#include "parser/Quovane.h"
#include "mail/SmtpExchange.h"
#include "platform/FlexGrid.h"
#include "platform/Inet.h"
#include "platform/MessageBox.h"
#include "platform/PatternWorker.h"
#include "platform/WebBrowser.h"
#include "platform/Winsock.h"

#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Runs a Quovane window's parse loop against pages served by HttpTestServer, with SmtpTestServer
// or AiosmtpdServer taking the mail, and then checks the link queue, the report grid, status bar
// panel 3 and the message boxes shown. Each test builds the window with newWindow so the settings
// the loop reads start neutral, and fills the queue with "Pending" rows through queue. It then
// starts the run with Command3's Click or with Toggle, and checks the results right after that
// call returns, by which time the run has ended. Boxes are answered by the answerer that init
// sets, and their texts are read back through shownTexts. A run that empties the queue ends with
// the "No more pending URLs" box. Some tests press Command3 or close the window from a single-shot
// timer, a mail event or a once condition, so the action happens while the loop lets events run.
const QString kNoMorePending = QStringLiteral("No more pending URLs");
// Shown as an information box when Command3 is pressed during a run. pauseAndResume's answerer
// recognises that box by this exact text, so the two must match letter for letter.
const QString kLetMeFinish = QStringLiteral("Let me finish parsing the curernt URL,\r\nand then I will stop.");
// Bounds for exchanges with servers that answer at once.
const SmtpExchange::Bounds kTestBounds{5'000, 10'000, 10'000, 2'000};

// Builds a small HTML page with a title, a meta description and an optional body. For example,
// page("T", "D") gives "<html><head><title>T</title><meta name=\"description\"
// content=\"D\"></head><body></body></html>". The strings go in unescaped, so a double quote in
// the description would end the content attribute early.
QByteArray page(const QByteArray &title, const QByteArray &description, const QByteArray &body = QByteArray())
{
    return "<html><head><title>" + title + "</title><meta name=\"description\" content=\"" + description +
           "\"></head><body>" + body + "</body></html>";
}

// The window with every setting the loop reads put to a known state:
// no search and replace, no "200 OK" test, no proper case, no fallback, no mail.
std::unique_ptr<Quovane> newWindow()
{
    // The window is returned in a unique_ptr. closingDuringALongPatternCall releases it because
    // WA_DeleteOnClose then deletes it.
    auto window = std::make_unique<Quovane>();
    // The browser's status text shares panel 3 with the loop's; these tests
    // read only the loop's there.
    QObject::disconnect(window->WebBrowser1, nullptr, window.get(), nullptr);
    // Text7 holds the title maximum and Text6 the description maximum, as
    // badMaximumStopsTheRunUntilFixed shows. Each must hold a number that is not negative, or the
    // run stops at the first page that needs it.
    window->Text7->SetText(QStringLiteral("100"));
    window->Text6->SetText(QStringLiteral("300"));
    // Check6 turns on the "webmaster@" fallback address and Check7 the "200 OK" test, as
    // fieldsOfAPage shows.
    window->Check6->SetValue(0);
    window->Check7->SetValue(0);
    // Text11 is the Find box and Text12 the Replace box. With Find empty, searchAndReplace shows
    // that nothing is replaced.
    window->Text11->SetText(QString());
    window->Text12->SetText(QString());
    // Check8 to Check11 pick the fields for search and replace, Check12 and Check13 give proper
    // case, and Check15 turns on mail (see setUpMail).
    for (CheckBox *box : {window->Check8, window->Check9, window->Check10, window->Check11, window->Check12,
                          window->Check13, window->Check15})
        box->SetValue(0);
    return window;
}

// Appends one row per URL, with "Pending" in column 0 and the URL in column 1. The loop takes only
// rows whose status is exactly "Pending": nothingPending shows that a "pending" row is left alone.
void queue(Quovane &window, const QStringList &urls)
{
    for (const QString &url : urls)
        window.LinkQueue()->GridListAppend({QStringLiteral("Pending"), url});
}

QStringList statuses(Quovane &window)
{
    QStringList out;
    // Reads rows 1 to Rows()-2, because row 0 holds the column heads and the grid keeps one row
    // after the queued ones. Four queued URLs therefore give six rows and four statuses.
    for (int row = 1; row < window.LinkQueue()->Rows() - 1; ++row)
        out.append(window.LinkQueue()->TextMatrix(row, 0));
    return out;
}

QStringList queueUrls(Quovane &window)
{
    QStringList out;
    for (int row = 1; row < window.LinkQueue()->Rows() - 1; ++row)
        out.append(window.LinkQueue()->TextMatrix(row, 1));
    return out;
}

int reportRows(Quovane &window)
{
    // Leaves out the head row and the one trailing row, as fieldsOfAPage bears out when it finds
    // row 2 empty after a single report.
    return window.ReportGrid()->Rows() - 2;
}

// Columns 0 to 4 of a report row.
QStringList reportRow(Quovane &window, int row)
{
    QStringList out;
    // The columns are: 0 stays empty, 1 the queued URL, 2 the title, 3 the description and 4 the
    // address.
    for (int col = 0; col < 5; ++col)
        out.append(window.ReportGrid()->TextMatrix(row, col));
    return out;
}

QStringList shownTexts()
{
    QStringList out;
    // Texts of the boxes in the order they were shown. Tests call MsgBox::clearShownForTests
    // before a second run so that only that run's boxes count.
    for (const MsgBox::Request &request : MsgBox::shownForTests())
        out.append(request.text);
    return out;
}

// The loop ended in the stopped state.
bool stopped(Quovane &window)
{
    // All three must hold. The caption reads "Resume" both after a pause and after a run that
    // emptied the queue.
    return !window.isRunning && !window.loopActive && window.Command3->Caption() == QLatin1String("Resume");
}

void setUpMail(Quovane &window, quint16 port)
{
    // Check15 turns mail on. Text17 and Text18 give the SMTP host and port, Text19 the HELO name,
    // Text13 the sender, Text14 the subject, Text15 the message and Text16 the footer, as
    // mailToEachWebmaster's checks on the received messages show.
    window.Check15->SetValue(1);
    window.Text17->SetText(QStringLiteral("127.0.0.1"));
    window.Text18->SetText(QString::number(port));
    window.Text19->SetText(QStringLiteral("parser.example"));
    window.Text13->SetText(QStringLiteral("me@sender.example"));
    window.Text14->SetText(QStringLiteral("Welcome"));
    window.Text15->SetText(QStringLiteral("Hello\r\nthere"));
    window.Text16->SetText(QStringLiteral("-- \r\nfooter"));
}

} // namespace

// Each slot runs in its own window and its own servers. Only the answerer and the SMTP bounds are
// shared, and both are set by the hooks below.
class TestParseLoop : public QObject {
    Q_OBJECT

    TestProgramFolder m_folder;

private slots:
    void initTestCase()
    {
        // The program folder must exist before any window is built.
        QVERIFY(m_folder.isValid());
        // These bounds hold for every slot of the class until cleanupTestCase puts back the
        // default Bounds{}.
        SmtpExchange::setBoundsForTests(kTestBounds);
    }
    void cleanupTestCase()
    {
        SmtpExchange::setBoundsForTests(SmtpExchange::Bounds{});
        // An empty answerer leaves later classes without this class's automatic Ok.
        MsgBox::setAnswerer({});
    }
    void init()
    {
        // Runs before each slot, so a slot that puts in its own answerer, such as pauseAndResume,
        // does not pass it on to the next.
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
    }

    // One page of each kind, fetched, cut and reported.
    void fieldsOfAPage_data()
    {
        // Each row sets the page's HTTP status and body, whether /page redirects, the state of the
        // 200 test, the fallback and proper case, and whether a report row is expected. The last
        // three columns are the expected title, description and address.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("redirect");
        QTest::addColumn<bool>("test200");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<bool>("properCase");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("email");

        // The address is found in the body text, and with the 200 test on, a 200 page is reported.
        QTest::newRow("meta description")
            << 200 << page("Shop", "Best tools in town", "Call info@shop.example.com") << false << true << false
            << false << true << "Shop"
            << "Best tools in town"
            << "info@shop.example.com";
        // There is no meta description, so the description comes from the page text after the
        // title. The text reads "Garden Garden Roses and tulips", and the title's letters are cut
        // off its front. The CR LF, the tab and the line breaks each come out as one space.
        QTest::newRow("plain text, title cut off its front")
            << 200
            << QByteArray("<html><head><title>Garden</title></head><body><h1>Garden</h1>\r\n<p>Roses\tand\r\n"
                          "tulips</p></body></html>")
            << false << false << false << false << true << "Garden"
            << "Garden Roses and tulips"
            << "";
        // The title reaches from the first <title> to the last </title>, with the tags between
        // turned into single spaces. The description is the text after it.
        QTest::newRow("two titles") << 200
                                    << QByteArray("<title>First</title><p>x</p><title>Second</title><p>Body</p>")
                                    << false << false << false << false << true << "First x Second"
                                    << "Body"
                                    << "";
        // Tag and attribute names are matched whatever their case.
        QTest::newRow("capital tags") << 200 << QByteArray("<TITLE>Upper</TITLE><META NAME=\"DESCRIPTION\" "
                                                           "CONTENT=\"Shouted\">")
                                      << false << false << false << false << true << "Upper"
                                      << "Shouted"
                                      << "";
        // When a page holds several addresses, the last one found is reported.
        QTest::newRow("the last of several addresses")
            << 200 << page("T", "D", "a@one.example.com or b@two.example.org") << false << false << false << false
            << true << "T"
            << "D"
            << "b@two.example.org";
        // The page holds no address, so the fallback gives "webmaster@" with nothing after it for
        // a page on 127.0.0.1.
        QTest::newRow("webmaster fallback without a site domain")
            << 200 << page("T", "D") << false << false << true << false << true << "T"
            << "D"
            << "webmaster@";
        QTest::newRow("404 reported without the test") << 404 << page("Missing", "Gone") << false << false << false
                                                      << false << true << "Missing"
                                                      << "Gone"
                                                      << "";
        // With the 200 test on, a 404 page gets no report row but is still marked "Scanned".
        QTest::newRow("404 skipped by the test")
            << 404 << page("Missing", "Gone") << false << true << false << false << false << "" << "" << "";
        // /page answers 301 to /final. The loop follows the redirect, yet column 1 keeps the
        // queued /page URL.
        QTest::newRow("redirect followed") << 200 << page("Moved here", "New place") << true << true << false << false
                                           << true << "Moved here"
                                           << "New place"
                                           << "";
        // Both proper-case boxes are ticked. The first letter of each sentence goes up, the rest
        // go down, and one space is added at the end: "one. two" becomes "One. Two ".
        QTest::newRow("proper case") << 200 << page("hello WORLD", "one. two") << false << false << false << true
                                     << true << "Hello world "
                                     << "One. Two "
                                     << "";
        // With no title the title is empty, and the whole text becomes the description.
        QTest::newRow("no title and no site domain")
            << 200 << QByteArray("<p>Just text</p>") << false << false << false << false << true << ""
            << "Just text"
            << "";
    }
    void fieldsOfAPage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, redirect);
        QFETCH(bool, test200);
        QFETCH(bool, fallback);
        QFETCH(bool, properCase);
        QFETCH(bool, reported);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, email);

        HttpTestServer http;
        if (redirect) {
            http.route(QStringLiteral("/page"), HttpTestServer::Response::redirect(301, "/final"));
            http.route(QStringLiteral("/final"), status, body, {{"Content-Type", "text/html"}});
        } else {
            http.route(QStringLiteral("/page"), status, body, {{"Content-Type", "text/html"}});
        }
        auto window = newWindow();
        window->Check7->SetValue(test200 ? 1 : 0);
        window->Check6->SetValue(fallback ? 1 : 0);
        window->Check12->SetValue(properCase ? 1 : 0);
        window->Check13->SetValue(properCase ? 1 : 0);
        const QString url = http.url(QStringLiteral("/page"));
        queue(*window, {url});

        // One press runs the whole queue. The run ends when the queue is empty and shows the
        // no-more-pending box.
        window->Command3->Click();

        QVERIFY(stopped(*window));
        QCOMPARE(statuses(*window), QStringList{QStringLiteral("Scanned")});
        // currentRow is left on the last row taken, which is row 1 for a one-URL queue.
        QCOMPARE(window->currentRow, 1);
        QCOMPARE(shownTexts(), QStringList{kNoMorePending});
        // The progress bar is hidden when the queue ran out, whereas pauseAndResume shows it
        // staying up after a pause.
        QVERIFY(!window->ProgressBar2->Visible());
        if (!reported) {
            QCOMPARE(reportRows(*window), 0);
            return;
        }
        QCOMPARE(reportRows(*window), 1);
        QCOMPARE(reportRow(*window, 1), (QStringList{QString(), url, title, description, email}));
        // Checks that only one report row was written.
        QVERIFY(window->ReportGrid()->TextMatrix(2, 1).isEmpty());
    }

    // Find and replace on each ticked field; an empty Find box changes nothing.
    void searchAndReplace_data()
    {
        // Find is "'" and Replace is backslash plus apostrophe. path is the URL path expected in
        // column 1, which shows that the URL field is replaced too.
        QTest::addColumn<QString>("find");
        QTest::addColumn<bool>("fromMeta");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");

        // The meta description comes out as "Bobs tools" whether or not Find is empty, so that
        // field holds no apostrophe for Find to meet.
        QTest::newRow("empty find") << "" << true << "/it's" << "Bob's shop" << "Bobs tools";
        QTest::newRow("apostrophes, meta description")
            << "'" << true << "/it\\'s" << "Bob\\'s shop" << "Bobs tools";
        // The description taken from the text keeps its apostrophe, which becomes backslash plus
        // apostrophe.
        QTest::newRow("apostrophes, description from the text")
            << "'" << false << "/it\\'s" << "Bob\\'s shop" << "We\\'re open";
    }
    void searchAndReplace()
    {
        QFETCH(QString, find);
        QFETCH(bool, fromMeta);
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, description);

        HttpTestServer http;
        const QByteArray body = fromMeta ? page("Bob's shop", "Bob's tools")
                                         : QByteArray("<title>Bob's shop</title><p>We're open</p>");
        // Every path gets the same body, so the URL with an apostrophe needs no route of its own.
        http.setFallback([body](const HttpTestServer::Request &) {
            HttpTestServer::Response response;
            response.body = body;
            return response;
        });
        auto window = newWindow();
        window->Text11->SetText(find);
        window->Text12->SetText(QStringLiteral("\\'"));
        for (CheckBox *box : {window->Check8, window->Check9, window->Check10, window->Check11})
            box->SetValue(1);
        // With the fallback on, column 4 reads "webmaster@", because the pages hold no address.
        window->Check6->SetValue(1);
        const QString url = http.url(QStringLiteral("/it's"));
        queue(*window, {url});
        // Toggle starts the run here. The checks below rely on the run having ended when it
        // returns.
        window->Toggle();

        QCOMPARE(reportRows(*window), 1);
        QCOMPARE(window->ReportGrid()->TextMatrix(1, 1), http.url(path));
        QCOMPARE(window->ReportGrid()->TextMatrix(1, 2), title);
        // The description from the text starts after the title.
        QCOMPARE(window->ReportGrid()->TextMatrix(1, 3), description);
        QCOMPARE(window->ReportGrid()->TextMatrix(1, 4), QStringLiteral("webmaster@"));
    }

    // A fetch that fails stops the run at once; the URL stays "Pending".
    void failedFetchStopsTheRun_data()
    {
        // Each kind puts one failing URL between two good ones.
        QTest::addColumn<QString>("kind");
        QTest::newRow("time-out") << "timeout";
        QTest::newRow("file URL refused") << "file";
        QTest::newRow("nothing listening") << "closed";
    }
    void failedFetchStopsTheRun()
    {
        QFETCH(QString, kind);
        HttpTestServer http;
        http.route(QStringLiteral("/a"), 200, page("A", "a"));
        http.route(QStringLiteral("/c"), 200, page("C", "c"));
        HttpTestServer::Response slow;
        slow.body = page("Slow", "s");
        // The route answers after 3000 ms, so the request timeout of 1 set below ends the fetch
        // first.
        slow.delayMs = 3000;
        http.route(QStringLiteral("/slow"), slow);

        auto window = newWindow();
        QString bad;
        if (kind == QLatin1String("timeout")) {
            // This timeout is set only on the window of the time-out row, so the other kinds fail
            // for their own reason.
            window->Inet2->setRequestTimeout(1);
            bad = http.url(QStringLiteral("/slow"));
        } else if (kind == QLatin1String("file")) {
            bad = QStringLiteral("file:///etc/hostname");
        } else {
            bad = QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
        }
        queue(*window, {http.url(QStringLiteral("/a")), bad, http.url(QStringLiteral("/c"))});
        window->Toggle();

        QVERIFY(stopped(*window));
        // The first URL is done. The failing one and the one after it stay "Pending" for the next
        // run.
        QCOMPARE(statuses(*window), (QStringList{"Scanned", "Pending", "Pending"}));
        QCOMPARE(reportRows(*window), 1);
        QCOMPARE(window->ReportGrid()->TextMatrix(1, 2), QStringLiteral("A"));
        // A failed fetch shows no box at all, not even the no-more-pending one.
        QVERIFY(shownTexts().isEmpty());
        QVERIFY2(window->StatusBar1->PanelText(3).contains(bad), qPrintable(window->StatusBar1->PanelText(3)));
        QVERIFY(!http.requests().isEmpty());
        // /c is never requested, because the run stops at the failing URL.
        QVERIFY(http.requests().constLast().target != "/c");
    }

    // A maximum box that holds no number, or a negative number, stops the run
    // at the page that needs it; fixing the box and pressing again goes on.
    void badMaximumStopsTheRunUntilFixed_data()
    {
        QTest::addColumn<QString>("titleBox");
        QTest::addColumn<QString>("descriptionBox");
        QTest::addColumn<QStringList>("afterFirstPress");
        // "-5" is a number but a negative one, and it stops the run at the first page, exactly as
        // letters do.
        QTest::newRow("title maximum letters") << "abc" << "300" << QStringList{"Pending", "Pending"};
        QTest::newRow("title maximum negative") << "-5" << "300" << QStringList{"Pending", "Pending"};
        // Only the page without a meta description needs the description maximum.
        QTest::newRow("description maximum letters") << "100" << "abc" << QStringList{"Scanned", "Pending"};
    }
    void badMaximumStopsTheRunUntilFixed()
    {
        QFETCH(QString, titleBox);
        QFETCH(QString, descriptionBox);
        QFETCH(QStringList, afterFirstPress);

        HttpTestServer http;
        http.route(QStringLiteral("/meta"), 200, page("With meta", "Described"));
        http.route(QStringLiteral("/plain"), 200, "<title>Plain</title><p>Plain words</p>");
        auto window = newWindow();
        window->Text7->SetText(titleBox);
        window->Text6->SetText(descriptionBox);
        queue(*window, {http.url(QStringLiteral("/meta")), http.url(QStringLiteral("/plain"))});

        window->Command3->Click();
        QVERIFY(stopped(*window));
        QCOMPARE(statuses(*window), afterFirstPress);
        // Each page marked "Scanned" has exactly one report row.
        QCOMPARE(reportRows(*window), int(afterFirstPress.count(QStringLiteral("Scanned"))));
        QVERIFY(shownTexts().isEmpty());

        // Putting both boxes back and pressing again resumes at the first "Pending" row.
        window->Text7->SetText(QStringLiteral("100"));
        window->Text6->SetText(QStringLiteral("300"));
        window->Command3->Click();
        QCOMPARE(statuses(*window), (QStringList{"Scanned", "Scanned"}));
        QCOMPARE(reportRows(*window), 2);
        // The /plain text reads "Plain Plain words", and with the title cut off its front the
        // description is "Plain words".
        QCOMPARE(window->ReportGrid()->TextMatrix(2, 3), QStringLiteral("Plain words"));
        QCOMPARE(shownTexts(), QStringList{kNoMorePending});
    }

    // An empty queue, and a status that differs from "Pending" in case only.
    void nothingPending()
    {
        auto window = newWindow();
        // An empty queue shows the box at once and leaves the progress bar hidden.
        window->Command3->Click();
        QVERIFY(stopped(*window));
        QVERIFY(!window->ProgressBar2->Visible());
        QCOMPARE(shownTexts(), QStringList{kNoMorePending});

        MsgBox::clearShownForTests();
        // The status differs from "Pending" only by case. This row is not taken, so its URL on
        // port 1 is never fetched and its status stays as it was.
        window->LinkQueue()->GridListAppend({QStringLiteral("pending"), QStringLiteral("http://127.0.0.1:1/")});
        window->Command3->Click();
        QCOMPARE(shownTexts(), QStringList{kNoMorePending});
        QCOMPARE(statuses(*window), QStringList{QStringLiteral("pending")});
    }

    // A press during a run asks for a stop after the URL in hand; a second
    // press before that changes nothing; the next press resumes.
    void pauseAndResume()
    {
        HttpTestServer http;
        for (const char *path : {"/1", "/2", "/3"})
            http.route(QString::fromLatin1(path), 200, page(path + 1, "d"));
        auto window = newWindow();
        window->show();
        queue(*window, {http.url("/1"), http.url("/2"), http.url("/3")});

        QString captionDuringRun;
        // When the stop box comes up, the answerer records the caption, which is still "Pause"
        // during the run. It then presses again, and since a stop is already pending, that press
        // shows no second box.
        MsgBox::setAnswerer([&](const MsgBox::Request &request) {
            if (request.text == kLetMeFinish) {
                captionDuringRun = window->Command3->Caption();
                window->Command3->Click(); // stop pending: nothing happens
            }
            return MsgBox::Ok;
        });
        // The timer is set before the press that starts the run. It fires once the loop lets
        // events run, so this press comes during the run.
        QTimer::singleShot(0, window.get(), [&] { window->Command3->Click(); });
        window->Command3->Click();

        QCOMPARE(shownTexts(), QStringList{kLetMeFinish});
        QCOMPARE(captionDuringRun, QStringLiteral("Pause"));
        QCOMPARE(MsgBox::shownForTests().first().icon, MsgBox::Information);
        QVERIFY(stopped(*window));
        QCOMPARE(statuses(*window), (QStringList{"Scanned", "Pending", "Pending"}));
        QCOMPARE(reportRows(*window), 1);
        // A pause leaves the progress bar up. Its value and maximum after the first of three pages
        // are pinned here at 1 and 5.
        QVERIFY(window->ProgressBar2->Visible());
        QCOMPARE(window->ProgressBar2->Value(), 1);
        QCOMPARE(window->ProgressBar2->Max(), 5);

        MsgBox::clearShownForTests();
        // Resuming starts at row 2, the first row still "Pending".
        window->Command3->Click();
        QCOMPARE(statuses(*window), (QStringList{"Scanned", "Scanned", "Scanned"}));
        QCOMPARE(reportRows(*window), 3);
        QCOMPARE(window->ReportGrid()->TextMatrix(3, 2), QStringLiteral("3"));
        QCOMPARE(shownTexts(), QStringList{kNoMorePending});
        QVERIFY(stopped(*window));
    }

    // Closing the window during a run: the URL in hand is finished, then the
    // window goes, after MainLoop has returned.
    void closingDuringARun()
    {
        HttpTestServer http;
        for (const char *path : {"/1", "/2", "/3"})
            http.route(QString::fromLatin1(path), 200, page(path + 1, "d"));
        auto window = newWindow();
        window->show();
        queue(*window, {http.url("/1"), http.url("/2"), http.url("/3")});

        bool activeAtClose = true;
        QSignalSpy closed(window.get(), &Form::closedForGood);
        // Records loopActive at the moment closedForGood is emitted. It must be false, because the
        // window goes only after MainLoop has returned.
        connect(window.get(), &Form::closedForGood, this, [&] { activeAtClose = window->loopActive; });
        // The close comes from a timer, so it arrives while the first URL is being parsed.
        QTimer::singleShot(0, window.get(), [&] { window->close(); });
        window->Command3->Click();

        QCOMPARE(statuses(*window), (QStringList{"Scanned", "Pending", "Pending"}));
        // Closing shows neither the stop box nor the no-more-pending box.
        QVERIFY(shownTexts().isEmpty());
        // The close completes after the loop returns, so this waits for the signal.
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!activeAtClose);
        QVERIFY(window->isClosing());
    }

    // A pause that comes while a long pattern call of the page in hand runs
    // ends the call at once: the page gets no row and stays "Pending", and
    // the next run takes it again from its start. The long call here: a
    // search and replace whose thirty alternatives each read 120 letters of
    // the description at every place (the only call of the page long enough
    // to run while events run).
    void pauseDuringALongPatternCall()
    {
        HttpTestServer http;
        http.route(QStringLiteral("/long"), 200, page("Long", QByteArray(15'000, 'a')));
        http.route(QStringLiteral("/short"), 200, page("Short", "d"));
        auto window = newWindow();
        // Find is the thirty alternatives and Replace is "x". With only Check10 ticked, the
        // description is the one field searched.
        window->Text11->SetText(HeavyPatterns::thirtyAlternatives());
        window->Text12->SetText(QStringLiteral("x"));
        window->Check10->SetValue(1);
        // The window is shown for real so that UserInput can click its controls.
        QVERIFY(UserInput::showWindow(window.get()));
        UserInput::click(window->Option3); // the report's page, where "Get Data" is
        queue(*window, {http.url("/long"), http.url("/short")});

        bool pausedDuringCall = false;
        // once gets a condition and an action. The condition holds while a pattern call runs away
        // from this thread, and the action presses Command3 at that moment. pausedDuringCall below
        // shows that the action ran.
        once(window.get(), [] { return PatternWorker::CallsElsewhere() > 0; }, [&] {
            pausedDuringCall = true;
            UserInput::click(window->Command3);
        });
        UserInput::click(window->Command3);
        QVERIFY(pausedDuringCall);
        QCOMPARE(shownTexts(), QStringList{kLetMeFinish});
        QVERIFY(stopped(*window));
        // The page that was cut short gets neither a mark nor a row, and /short was never reached.
        QCOMPARE(statuses(*window), (QStringList{"Pending", "Pending"}));
        QCOMPARE(reportRows(*window), 0);

        MsgBox::clearShownForTests();
        UserInput::click(window->Command3);
        QCOMPARE(shownTexts(), QStringList{kNoMorePending});
        QCOMPARE(statuses(*window), (QStringList{"Scanned", "Scanned"}));
        QCOMPARE(reportRows(*window), 2);
        // After the second run the description is still 15,000 letters "a", so no alternative
        // matched it and Replace left it unchanged.
        QCOMPARE(window->ReportGrid()->TextMatrix(1, 3), QString(15'000, QLatin1Char('a')));
        // /long was requested in both runs and /short only in the second, which makes three
        // requests.
        QCOMPARE(http.requests().size(), 3); // the long page twice
    }

    // Closing the window while a long pattern call of the page in hand runs
    // ends the call: the page is not mailed, and the window goes once the
    // loop has returned.
    void closingDuringALongPatternCall()
    {
        HttpTestServer http;
        http.route(QStringLiteral("/long"), 200, page("Long", QByteArray(15'000, 'a'), "owner@long.example.com"));
        SmtpTestServer smtp;
        QVERIFY(smtp.listen());
        // release hands the window to WA_DeleteOnClose, which deletes it after the close, so the
        // unique_ptr must not delete it a second time.
        auto *window = newWindow().release();
        window->setAttribute(Qt::WA_DeleteOnClose);
        setUpMail(*window, smtp.port());
        window->Text11->SetText(HeavyPatterns::thirtyAlternatives());
        window->Check10->SetValue(1);
        QVERIFY(UserInput::showWindow(window));
        UserInput::click(window->Option3);
        queue(*window, {http.url("/long")});
        // The QPointer turns null once the window is deleted, which is what the QTRY_VERIFY below
        // waits for.
        const QPointer<Quovane> alive(window);
        bool closedDuringCall = false;
        once(window, [] { return PatternWorker::CallsElsewhere() > 0; }, [&] {
            closedDuringCall = true;
            window->close();
        });
        UserInput::click(window->Command3);
        QVERIFY(closedDuringCall);
        QTRY_VERIFY(alive.isNull());
        // The SMTP server sees no message, so the page in hand was not mailed.
        QVERIFY(smtp.waitForAllClosed());
        QVERIFY(smtp.messages().isEmpty());
        // The long page was fetched only once.
        QCOMPARE(http.requests().size(), 1);
    }

    // The mark "Scanned" follows the row of the URL in hand while the queue
    // changes under the loop (here during the welcome mail's exchange, when
    // the loop lets events run), and is dropped when that row goes.
    void rowInHandWhileTheQueueChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("expected");
        // Removing /a moves /b from row 2 to row 1, and the mark follows it there.
        QTest::newRow("row above removed") << "above" << QStringList{"/b", "/c", "/d"}
                                           << QStringList{"Scanned", "Pending", "Pending"};
        // Removing /b, the row in hand, drops its mark. /a keeps the "Scanned" it got earlier.
        QTest::newRow("row in hand removed") << "itself" << QStringList{"/a", "/c", "/d"}
                                             << QStringList{"Scanned", "Pending", "Pending"};
        // After "Clear all" and a new queue, neither new row is marked.
        QTest::newRow("queue reset") << "reset" << QStringList{"/x", "/y"} << QStringList{"Pending", "Pending"};
        // Growing the row count resets the grid's model too, but keeps every row.
        QTest::newRow("rows added by count") << "grow" << QStringList{"/a", "/b", "/c", "/d", "", ""}
                                             << QStringList{"Scanned", "Scanned", "Pending", "Pending", "", ""};
    }
    void rowInHandWhileTheQueueChanges()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, urls);
        QFETCH(QStringList, expected);

        HttpTestServer http;
        // Each page's title is its path without the slash, so "/b" gets the title "b".
        http.setFallback([](const HttpTestServer::Request &request) {
            HttpTestServer::Response response;
            response.body = page(request.target.mid(1), "d");
            return response;
        });
        SmtpTestServer smtp;
        QVERIFY(smtp.listen());
        auto window = newWindow();
        setUpMail(*window, smtp.port());
        queue(*window, {http.url("/a"), http.url("/b"), http.url("/c"), http.url("/d")});

        FlexGrid *grid = window->LinkQueue();
        bool changed = false;
        // DataArrival fires during the welcome mail's exchange, when the loop lets events run. The
        // URL check limits the change to /b's mail, and changed makes it happen only once.
        connect(window->SMTPQV, &Winsock::DataArrival, this, [&] {
            if (changed || grid->TextMatrix(window->currentRow, 1) != http.url("/b"))
                return;
            changed = true;
            if (change == QLatin1String("above")) {
                grid->SetRow(1);
                window->Command6->Click(); // "Clear selected"
            } else if (change == QLatin1String("itself")) {
                grid->SetRow(2);
                window->Command6->Click();
            } else if (change == QLatin1String("grow")) {
                grid->SetRows(grid->Rows() + 2);
            } else {
                window->Command9->Click(); // "Clear all"
                queue(*window, {http.url("/x"), http.url("/y")});
            }
            // The stop box this raises is answered Ok by init's answerer, and the run ends after
            // /b.
            window->Command3->Click(); // stop after this URL
        });
        window->Command3->Click();

        QVERIFY(changed);
        QVERIFY(stopped(*window));
        QStringList expectedUrls;
        for (const QString &path : urls)
            expectedUrls.append(path.isEmpty() ? QString() : http.url(path));
        QCOMPARE(queueUrls(*window), expectedUrls);
        QCOMPARE(statuses(*window), expected);
        // The URL in hand was parsed and reported all the same.
        QCOMPARE(reportRows(*window), 2);
        QCOMPARE(window->ReportGrid()->TextMatrix(2, 1), http.url("/b"));
    }

    // With mail on, each parsed page's address gets the message and footer;
    // an empty address is mailed too; the message box keeps its text.
    void mailToEachWebmaster()
    {
        HttpTestServer http;
        http.route(QStringLiteral("/1"), 200, page("One", "d", "owner@one.example.com"));
        // This page holds no address and the fallback is off, so its address is empty. It is still
        // mailed, with the recipient "TO: <>".
        http.route(QStringLiteral("/2"), 200, page("Two", "d"));
        SmtpTestServer smtp;
        QVERIFY(smtp.listen());
        auto window = newWindow();
        setUpMail(*window, smtp.port());
        queue(*window, {http.url("/1"), http.url("/2")});
        window->Toggle();

        QCOMPARE(statuses(*window), (QStringList{"Scanned", "Scanned"}));
        QVERIFY(smtp.waitForAllClosed());
        const QList<SmtpTestServer::Message> messages = smtp.messages();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).helo, QByteArray("parser.example"));
        // The recorded MAIL and RCPT arguments keep their "FROM:" and "TO:" prefixes.
        QCOMPARE(messages.at(0).mailFrom, QByteArray("FROM: <me@sender.example>"));
        QCOMPARE(messages.at(0).recipients, QList<QByteArray>{"TO: <owner@one.example.com>"});
        QCOMPARE(messages.at(1).recipients, QList<QByteArray>{"TO: <>"});
        for (const SmtpTestServer::Message &message : messages) {
            QVERIFY(message.data.contains("\r\nSubject: Welcome\r\n"));
            // After the headers' blank line come the message, CR LF, the footer and a closing CR
            // LF pair.
            QVERIFY(message.data.endsWith("\r\n\r\nHello\r\nthere\r\n-- \r\nfooter\r\n\r\n"));
        }
        QCOMPARE(window->Text15->Text(), QStringLiteral("Hello\r\nthere"));
        // replyArrived is left set after the exchanges.
        QVERIFY(window->replyArrived);
    }

    // A refusal is the server's answer about one address: the run goes on and
    // the status bar shows the answer. Any other failure of the exchange
    // stops the run before the URL's report row.
    void mailRefusedOrFailed_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("outOfTurn"); // the server sends a second greeting line at once
        QTest::newRow("recipient refused") << true << false;
        QTest::newRow("no SMTP server") << false << false;
        QTest::newRow("a line sent ahead of HELO") << false << true;
    }
    void mailRefusedOrFailed()
    {
        QFETCH(bool, refuse);
        QFETCH(bool, outOfTurn);
        HttpTestServer http;
        http.route(QStringLiteral("/1"), 200, page("One", "d", "nobody@one.example.com"));
        http.route(QStringLiteral("/2"), 200, page("Two", "d", "owner@two.example.com"));
        SmtpTestServer smtp;
        QVERIFY(smtp.listen());
        smtp.setRecipientReply("nobody@one.example.com", "550 5.1.1 No such user");
        auto window = newWindow();
        if (outOfTurn)
            smtp.setReply(SmtpTestServer::Verb::Greeting, "220 a\r\n220 b");
        // The "no SMTP server" row points the mail at a port with nothing listening.
        setUpMail(*window, refuse || outOfTurn ? smtp.port() : closedPort());
        queue(*window, {http.url("/1"), http.url("/2")});
        window->Toggle();

        // Every row ends stopped. In the refusal row this is because the queue runs out.
        QVERIFY(stopped(*window));
        const QString status = window->StatusBar1->PanelText(3);
        QVERIFY2(status.contains(http.url("/1")), qPrintable(status));
        if (refuse) {
            QVERIFY2(status.contains(QStringLiteral("550 5.1.1 No such user")), qPrintable(status));
            QCOMPARE(statuses(*window), (QStringList{"Scanned", "Scanned"}));
            QCOMPARE(reportRows(*window), 2);
            QVERIFY(smtp.waitForAllClosed());
            // Only /2's message is delivered, because /1's recipient was refused.
            QCOMPARE(smtp.messages().size(), 1);
            QCOMPARE(shownTexts(), QStringList{kNoMorePending});
        } else {
            // A failed exchange stops the run on /1 before it is marked or reported, and no box is
            // shown.
            QCOMPARE(statuses(*window), (QStringList{"Pending", "Pending"}));
            QCOMPARE(reportRows(*window), 0);
            QVERIFY(shownTexts().isEmpty());
        }
        if (outOfTurn) {
            QVERIFY2(status.contains(QStringLiteral("220 b")), qPrintable(status));
            QVERIFY(smtp.waitForAllClosed());
            // The server received only QUIT, so the window sent no HELO after the out-of-turn
            // line.
            QCOMPARE(smtp.received(), QByteArray("QUIT\r\n"));
        }
    }

    // Two hundred pages, each webmaster mailed through a real SMTP server.
    void twoHundredWebmastersMailed()
    {
        constexpr int kPages = 200;
        AiosmtpdServer smtp;
        // errorText explains why the server could not start.
        QVERIFY2(smtp.start(), qPrintable(smtp.errorText()));
        HttpTestServer http;
        http.setFallback([](const HttpTestServer::Request &request) {
            const QByteArray n = request.target.mid(request.target.lastIndexOf('/') + 1);
            HttpTestServer::Response response;
            response.body = page("Site " + n, "About site " + n, "Write to owner" + n + "@site" + n + ".example.com");
            return response;
        });
        auto window = newWindow();
        setUpMail(*window, smtp.port());
        QStringList urls;
        for (int n = 0; n < kPages; ++n)
            urls.append(http.url(QStringLiteral("/site/%1").arg(n)));
        queue(*window, urls);
        window->Toggle();

        QVERIFY(stopped(*window));
        QCOMPARE(shownTexts(), QStringList{kNoMorePending});
        QCOMPARE(reportRows(*window), kPages);
        QCOMPARE(window->LinkQueue()->PendingCount(), 0);
        // All 200 pages come over one HTTP connection.
        QCOMPARE(http.connectionCount(), 1); // the pages of one site come over one connection
        const QList<AiosmtpdServer::Message> messages = smtp.messages();
        QCOMPARE(messages.size(), kPages);
        QSet<QString> expected;
        QSet<QString> got;
        for (int n = 0; n < kPages; ++n)
            expected.insert(QStringLiteral("owner%1@site%1.example.com").arg(n));
        for (const AiosmtpdServer::Message &message : messages) {
            QCOMPARE(message.recipients.size(), 1);
            got.insert(message.recipients.first());
            QCOMPARE(message.subject, QStringLiteral("Welcome"));
            // Either line ending is accepted for the message and footer.
            QVERIFY(message.body.startsWith(QStringLiteral("Hello\r\nthere\r\n-- \r\nfooter")) ||
                    message.body.startsWith(QStringLiteral("Hello\nthere\n-- \nfooter")));
        }
        // Together with the count of 200 and one recipient per message, equal sets mean each
        // address got exactly one message.
        QCOMPARE(got, expected);
    }
};

QV_TEST_CLASS(TestParseLoop)
#include "test_parseloop.moc"
