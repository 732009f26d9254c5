// The send loop and each recipient's exchange, against the scripted SMTP
// server (exact bytes, chosen refusals, silence) and against a real one
// (aiosmtpd): statuses, counters, the reply log, pause and resume, edits of
// the list during a run, and closing the window during a run.
#include "AiosmtpdServer.h"
#include "SmtpTestServer.h"
#include "TestRegistry.h"

#include "mailer/SendMail.h"
#include "mail/SmtpExchange.h"
#include "platform/Environment.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"
#include "platform/Winsock.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using Verb = SmtpTestServer::Verb;
using After = SmtpTestServer::After;

namespace {

// Bounds for servers that answer at once; the silent-server case shrinks them.
const SmtpExchange::Bounds kTestBounds{5'000, 10'000, 10'000, 2'000};
const SmtpExchange::Bounds kShortBounds{2'000, 300, 300, 300};

const QString kDesignLog = QStringLiteral(
    "Server response codes. This is what the server sends back to Quovane. If any of the email messages dont get "
    "through, then the server will send \r\n"
    "an error to your email address \"From\", and will state what email addresses failed and for what reason. If "
    "the server will generate an error while trying to \r\n"
    "send a message, then the error will be shown below.\r\n");

// What the scripted server says in one exchange that goes through.
const QString kGoodExchange = QStringLiteral("220 localhost test server ready\r\n"
                                             "250 localhost\r\n"
                                             "250 OK\r\n"
                                             "250 OK\r\n"
                                             "354 End data with <CR><LF>.<CR><LF>\r\n"
                                             "250 OK queued\r\n"
                                             "221 Bye\r\n");

QString failedLine(const QString &address)
{
    return QStringLiteral("\r\nFailed: ") + address + QStringLiteral("\r\n\r\n");
}

QString address(const QString &name)
{
    return name + QStringLiteral("@example.org");
}

// A window set to send through 127.0.0.1:port to these recipients.
void prepare(SendMail &w, const QString &port, const QStringList &recipients)
{
    w.Text1->SetText(QStringLiteral("127.0.0.1"));
    w.Text2->SetText(port);
    w.Text7->SetText(QStringLiteral("client.example"));
    w.Text3->SetText(QStringLiteral("me@example.com"));
    w.Text5->SetText(QStringLiteral("Hello"));
    w.Text6->SetText(QStringLiteral("Line one\r\nLine two"));
    w.Text8->SetText(QStringLiteral("-- \r\nFooter"));
    for (const QString &recipient : recipients)
        w.AppendRecipient(recipient);
}

// Column `col` of the data rows (header and blank last row left out).
QStringList dataColumn(const FlexGrid *grid, int col)
{
    QStringList cells;
    for (int row = 1; row < grid->Rows() - 1; ++row)
        cells << grid->TextMatrix(row, col);
    return cells;
}

QStringList panels(const SendMail &w)
{
    return {w.StatusBar1->PanelText(1), w.StatusBar1->PanelText(2), w.StatusBar1->PanelText(3),
            w.StatusBar1->PanelText(4)};
}

QStringList boxTexts()
{
    QStringList texts;
    for (const MsgBox::Request &request : MsgBox::shownForTests())
        texts << request.text;
    return texts;
}

const QString kPauseBox = QStringLiteral("SendMail will finishing sending current message,\r\nand then will stop.");
const QString kFinishedBox = QStringLiteral("Finished sending!\r\nNo more addresses left.");

// Runs `action` once, from the event loop, while the exchange with `to` is
// in hand: it is posted when that exchange's first data arrives on the
// window's socket, and the exchange needs several more round trips to end.
class DuringExchange : public QObject {
public:
    DuringExchange(SendMail *w, const QString &to, std::function<void()> action)
    {
        connect(w->SMTP, &Winsock::DataArrival, this, [this, w, to, action] {
            if (m_posted || w->StatusBar1->PanelText(4) != to)
                return;
            m_posted = true;
            QTimer::singleShot(0, this, [this, action] {
                action();
                m_ran = true;
            });
        });
    }
    bool ran() const { return m_ran; }

private:
    bool m_posted = false;
    bool m_ran = false;
};

const QRegularExpression kDateLine(QStringLiteral("\r\nDate: [^\r\n]+\r\n"));
const QRegularExpression kMessageIdLine(QStringLiteral("\r\nMessage-ID: [^\r\n]+\r\n"));

QByteArray withPlaceholders(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.replace(kDateLine, QStringLiteral("\r\nDate: DATE\r\n"));
    text.replace(kMessageIdLine, QStringLiteral("\r\nMessage-ID: ID\r\n"));
    return text.toUtf8();
}

enum class Trouble { RefusedRecipient, HangUpAtMail, OutOfTurn, SilentServer, EmptyServer, PortLetters };

} // namespace

Q_DECLARE_METATYPE(Trouble)

class TestSendLoop : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        SmtpExchange::setBoundsForTests(kTestBounds);
        MsgBox::setAnswerer([](const MsgBox::Request &) { return MsgBox::Ok; });
    }
    void cleanup()
    {
        MsgBox::setAnswerer({});
        SmtpExchange::setBoundsForTests(SmtpExchange::Bounds{});
    }

    // A list with only its header and blank row: "Finished", the box, "Ready".
    void emptyList()
    {
        SendMail w;
        QString panelDuringBox;
        MsgBox::setAnswerer([&](const MsgBox::Request &) {
            panelDuringBox = w.StatusBar1->PanelText(4);
            return MsgBox::Ok;
        });
        w.Command1->Click();
        QCOMPARE(panelDuringBox, QStringLiteral("Finished"));
        QCOMPARE(boxTexts(), QStringList{kFinishedBox});
        QCOMPARE(MsgBox::shownForTests().first().icon, MsgBox::Information);
        QCOMPARE(MsgBox::shownForTests().first().title, Environment::applicationTitle());
        QCOMPARE(panels(w), QStringList({"Pending: 0 ", "Sent: 0 ", "Failed: 0 ", "Ready"}));
        QCOMPARE(w.Command1->Caption(), QStringLiteral("Resume"));
        QVERIFY(!w.isRunning);
        QVERIFY(!w.loopActive);
    }

    // Three recipients that go through: the bytes on the wire, the rows, the
    // counters and the log, which gains every reply in order of arrival.
    void threeRecipientsSent()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        SendMail w;
        const QStringList recipients{address("a"), address("b"), address("c")};
        prepare(w, server.portText(), recipients);
        w.Command1->Click();

        QCOMPARE(dataColumn(w.RecipientList(), 0), QStringList({"Sent", "Sent", "Sent"}));
        QCOMPARE(panels(w), QStringList({"Pending: 0", "Sent: 3 ", "Failed: 0 ", "Ready"}));
        QCOMPARE(w.Command1->Caption(), QStringLiteral("Resume"));
        QCOMPARE(w.currentRow, 3);
        QCOMPARE(boxTexts(), QStringList{kFinishedBox});
        QCOMPARE(w.Text9->Text(), kDesignLog + kGoodExchange.repeated(3));
        QCOMPARE(w.Text6->Text(), QStringLiteral("Line one\r\nLine two")); // the footer went to a copy

        QVERIFY(server.waitForAllClosed());
        const QList<QByteArray> connections = server.receivedPerConnection();
        QCOMPARE(connections.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QByteArray to = recipients.at(i).toUtf8();
            const QByteArray expected = "HELO client.example\r\n"
                                        "MAIL FROM: <me@example.com>\r\n"
                                        "RCPT TO: <" + to + ">\r\n"
                                        "DATA\r\n"
                                        "From: <me@example.com>\r\n"
                                        "To: <" + to + ">\r\n"
                                        "Subject: Hello\r\n"
                                        "Date: DATE\r\n"
                                        "Message-ID: ID\r\n"
                                        "MIME-Version: 1.0\r\n"
                                        "Content-Type: text/plain; charset=us-ascii\r\n"
                                        "\r\n"
                                        "Line one\r\nLine two\r\n-- \r\nFooter\r\n\r\n.\r\nQUIT\r\n";
            QCOMPARE(withPlaceholders(connections.at(i)), expected);
        }
    }

    // Each kind of failure marks its recipient "Failed" once, logs one line
    // after whatever the server said, counts once, and the loop goes on.
    void failures_data()
    {
        QTest::addColumn<Trouble>("trouble");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("log"); // after the design text

        const QString a = address("a");
        const QString b = address("b");
        QTest::newRow("RCPT refused with 550")
            << Trouble::RefusedRecipient << QStringList{"Sent", "Failed"}
            << kGoodExchange +
                   QStringLiteral("220 localhost test server ready\r\n250 localhost\r\n250 OK\r\n"
                                  "550 No such user here\r\n221 Bye\r\n") +
                   failedLine(b);
        const QString hangUp = QStringLiteral("220 localhost test server ready\r\n250 localhost\r\n"
                                              "421 Service closing\r\n");
        QTest::newRow("421 at MAIL and the server hangs up")
            << Trouble::HangUpAtMail << QStringList{"Failed", "Failed"}
            << hangUp + failedLine(a) + hangUp + failedLine(b);
        // A second greeting line is no answer to HELO: the exchange fails
        // there, with the server's text in the log, and sends nothing else.
        const QString outOfTurn = QStringLiteral("220 a\r\n220 b\r\n221 Bye\r\n");
        QTest::newRow("a line sent ahead of HELO")
            << Trouble::OutOfTurn << QStringList{"Failed", "Failed"}
            << outOfTurn + failedLine(a) + outOfTurn + failedLine(b);
        QTest::newRow("server that never answers")
            << Trouble::SilentServer << QStringList{"Failed", "Failed"} << failedLine(a) + failedLine(b);
        QTest::newRow("empty server name")
            << Trouble::EmptyServer << QStringList{"Failed", "Failed"} << failedLine(a) + failedLine(b);
        QTest::newRow("port that is no number")
            << Trouble::PortLetters << QStringList{"Failed", "Failed"} << failedLine(a) + failedLine(b);
    }
    void failures()
    {
        QFETCH(Trouble, trouble);
        QFETCH(QStringList, statuses);
        QFETCH(QString, log);
        SmtpTestServer server;
        QVERIFY(server.listen());
        SendMail w;
        prepare(w, server.portText(), {address("a"), address("b")});
        switch (trouble) {
        case Trouble::RefusedRecipient:
            server.setRecipientReply(address("b").toUtf8(), "550 No such user here");
            break;
        case Trouble::HangUpAtMail:
            server.setReply(Verb::Mail, "421 Service closing", After::Close);
            break;
        case Trouble::OutOfTurn:
            server.setReply(Verb::Greeting, "220 a\r\n220 b");
            break;
        case Trouble::SilentServer:
            server.setReply(Verb::Greeting, QByteArray());
            SmtpExchange::setBoundsForTests(kShortBounds);
            break;
        case Trouble::EmptyServer:
            w.Text1->SetText(QString());
            break;
        case Trouble::PortLetters:
            w.Text2->SetText(QStringLiteral("abc"));
            break;
        }
        w.Command1->Click();

        QCOMPARE(dataColumn(w.RecipientList(), 0), statuses);
        const int failed = int(statuses.count(QStringLiteral("Failed")));
        QCOMPARE(w.failedCount, failed);
        QCOMPARE(panels(w), QStringList({QStringLiteral("Pending: 0"),
                                         QStringLiteral("Sent: %1 ").arg(statuses.size() - failed),
                                         QStringLiteral("Failed: %1 ").arg(failed), QStringLiteral("Ready")}));
        QCOMPARE(w.Text9->Text(), kDesignLog + log);
        QCOMPARE(boxTexts(), QStringList{kFinishedBox}); // failures show no box of their own
        // Only the recipients marked "Sent" had their text go out.
        int withText = 0;
        for (const QByteArray &connection : server.receivedPerConnection())
            withText += connection.contains("Line one") ? 1 : 0;
        QCOMPARE(withText, statuses.size() - failed);
        if (trouble == Trouble::OutOfTurn)
            QCOMPARE(server.received(), QByteArray("QUIT\r\nQUIT\r\n"));
    }

    // "Pause" during a message: the box, the message in hand ends with its
    // mark and counters, a second press changes nothing; "Resume" goes on
    // with the first "Pending" row, never sends a "Failed" row again, and the
    // failure count goes on from where it was. Texts are read per message.
    void pauseAndResume()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        for (const char *refused : {"f1", "f2", "f3"})
            server.setRecipientReply(address(QString::fromLatin1(refused)).toUtf8(), "550 No such user here");
        SendMail w;
        prepare(w, server.portText(),
                {address("f1"), address("ok1"), address("f2"), address("ok2"), address("f3"), address("ok3")});
        DuringExchange pause(&w, address("ok2"), [&] {
            w.Command1->Click(); // "Pause"
            QCOMPARE(boxTexts(), QStringList{kPauseBox});
            QVERIFY(!w.isRunning);
            QVERIFY(w.loopActive);
            QCOMPARE(w.Command1->Caption(), QStringLiteral("Pause"));
            w.Command1->Click(); // a stop is pending: nothing
            w.Text5->SetText(QStringLiteral("Changed"));
        });
        w.Command1->Click();

        QVERIFY(pause.ran());
        QCOMPARE(boxTexts(), QStringList{kPauseBox});
        QCOMPARE(MsgBox::shownForTests().first().icon, MsgBox::Information);
        QCOMPARE(dataColumn(w.RecipientList(), 0),
                 QStringList({"Failed", "Sent", "Failed", "Sent", "Pending", "Pending"}));
        QCOMPARE(panels(w), QStringList({"Pending: 2", "Sent: 2 ", "Failed: 2 ", address("ok2")}));
        QCOMPARE(w.Command1->Caption(), QStringLiteral("Resume"));
        QVERIFY(!w.loopActive);
        QCOMPARE(server.connectionCount(), 4);

        MsgBox::clearShownForTests();
        w.Command1->Click(); // "Resume"
        QCOMPARE(dataColumn(w.RecipientList(), 0),
                 QStringList({"Failed", "Sent", "Failed", "Sent", "Failed", "Sent"}));
        QCOMPARE(panels(w), QStringList({"Pending: 0", "Sent: 3 ", "Failed: 3 ", "Ready"}));
        QCOMPARE(boxTexts(), QStringList{kFinishedBox});
        QCOMPARE(server.connectionCount(), 6);
        const QList<SmtpTestServer::Message> messages = server.messages();
        QCOMPARE(messages.size(), 3);
        QVERIFY(messages.at(1).data.contains("\r\nSubject: Hello\r\n"));
        QVERIFY(messages.at(2).data.contains("\r\nSubject: Changed\r\n"));
        QCOMPARE(w.Text9->Text().count(QStringLiteral("550 No such user here\r\n")), 3);
        QCOMPARE(w.Text9->Text().count(QStringLiteral("\r\nFailed: ")), 3);

        w.Command1->Click(); // nothing left: the box again, no exchange
        QCOMPARE(server.connectionCount(), 6);
        QCOMPARE(boxTexts(), QStringList({kFinishedBox, kFinishedBox}));
    }

    // During a message: removing a row above the row in hand moves currentRow
    // with it, so the failure mark lands on the recipient in hand; the row in
    // hand itself cannot be removed; a recipient added below is sent in the
    // same run. "Pending: " counts the rows still "Pending", also after a
    // failed row was removed.
    void editsDuringARun()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        server.setRecipientReply(address("c").toUtf8(), "550 No such user here");
        SendMail w;
        prepare(w, server.portText(), {address("a"), address("b"), address("c"), address("d"), address("e")});
        DuringExchange edits(&w, address("c"), [&] {
            QCOMPARE(w.currentRow, 3);
            QVERIFY(w.MSHFlexGrid1->SetRow(1));
            w.Command3->Click(); // removes a
            QCOMPARE(w.currentRow, 2);
            QVERIFY(w.MSHFlexGrid1->SetRow(w.currentRow));
            w.Command3->Click(); // the row in hand stays
            QCOMPARE(w.MSHFlexGrid1->TextMatrix(w.currentRow, 1), address("c"));
            w.Text4->SetText(address("f"));
            w.Command2->Click();
        });
        w.Command1->Click();

        QVERIFY(edits.ran());
        QCOMPARE(dataColumn(w.RecipientList(), 1),
                 QStringList({address("b"), address("c"), address("d"), address("e"), address("f")}));
        QCOMPARE(dataColumn(w.RecipientList(), 0), QStringList({"Sent", "Failed", "Sent", "Sent", "Sent"}));
        QCOMPARE(panels(w), QStringList({"Pending: 0", "Sent: 4 ", "Failed: 1 ", "Ready"}));
        QCOMPARE(w.Text9->Text().count(QStringLiteral("\r\nFailed: ")), 1);
        QVERIFY(w.Text9->Text().contains(QStringLiteral("550 No such user here\r\n221 Bye\r\n") +
                                         failedLine(address("c"))));
        QStringList delivered;
        for (const SmtpTestServer::Message &m : server.messages())
            delivered << QString::fromLatin1(m.recipients.join(' '));
        QCOMPARE(delivered, QStringList({"TO: <a@example.org>", "TO: <b@example.org>", "TO: <d@example.org>",
                                         "TO: <e@example.org>", "TO: <f@example.org>"}));

        // The failed row goes; a new one is sent: "Pending: 0", never below.
        QVERIFY(w.MSHFlexGrid1->SetRow(2));
        w.Command3->Click();
        w.AppendRecipient(address("g"));
        w.Command1->Click();
        QCOMPARE(dataColumn(w.RecipientList(), 0), QStringList({"Sent", "Sent", "Sent", "Sent", "Sent"}));
        QCOMPARE(panels(w), QStringList({"Pending: 0", "Sent: 5 ", "Failed: 1 ", "Ready"}));
    }

    // Closing during a run: the window stays until the recipient in hand is
    // done, then goes; no further recipient is sent.
    void closeDuringARun()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        auto *w = new SendMail;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<SendMail> window(w);
        prepare(*w, server.portText(), {address("a"), address("b"), address("c")});
        w->show();
        bool keptOpen = false;
        DuringExchange closing(w, address("b"), [&] {
            window->close();
            keptOpen = !window.isNull() && window->isVisible() && window->isClosePending();
        });
        w->Command1->Click();

        QVERIFY(closing.ran());
        QVERIFY(keptOpen);
        QVERIFY(window); // still here until the handler has returned to the event loop
        QCOMPARE(dataColumn(window->RecipientList(), 0), QStringList({"Sent", "Sent", "Pending"}));
        QVERIFY(!window->loopActive);
        QCOMPARE(server.connectionCount(), 2);
        QCOMPARE(server.messages().size(), 2);
        QVERIFY(boxTexts().isEmpty());
        QTRY_VERIFY(window.isNull());
    }

    // The window taken down under a running loop (its parent deleted): the
    // loop notices and returns without touching it.
    void windowDestroyedDuringARun()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        auto *parent = new QWidget;
        auto *w = new SendMail(parent);
        QPointer<SendMail> window(w);
        prepare(*w, server.portText(), {address("a"), address("b")});
        DuringExchange destroy(w, address("a"), [&] { delete parent; });
        w->Toggle();

        QVERIFY(destroy.ran());
        QVERIFY(window.isNull());
        QVERIFY(server.waitForAllClosed());
        QCOMPARE(server.connectionCount(), 1);
        QVERIFY(server.messages().isEmpty());
    }

    // A real server: 50 recipients, two refused at RCPT TO. 48 messages
    // arrive as typed, the two refusals are in the log and their rows "Failed".
    void realServer()
    {
        const QString refusal = QStringLiteral("550 5.1.1 Mailbox unavailable");
        AiosmtpdServer server;
        server.setRefusedRecipients({address("r10"), address("r37")}, refusal);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QStringList recipients;
        for (int i = 1; i <= 50; ++i)
            recipients << address(QStringLiteral("r%1").arg(i));
        SendMail w;
        prepare(w, server.portText(), recipients);
        const QString text = QStringLiteral("Dear reader,\r\n.\r\n..a line with dots\r\nCafé au lait");
        w.Text6->SetText(text);
        w.Text5->SetText(QStringLiteral("Fifty"));
        w.Command1->Click();

        QStringList expected(50, QStringLiteral("Sent"));
        expected[9] = QStringLiteral("Failed");
        expected[36] = QStringLiteral("Failed");
        QCOMPARE(dataColumn(w.RecipientList(), 0), expected);
        QCOMPARE(panels(w), QStringList({"Pending: 0", "Sent: 48 ", "Failed: 2 ", "Ready"}));
        const QString log = w.Text9->Text();
        QCOMPARE(log.count(refusal + QStringLiteral("\r\n")), 2);
        QVERIFY(log.contains(refusal + QStringLiteral("\r\n221 Bye\r\n") + failedLine(address("r10"))));
        QVERIFY(log.contains(refusal + QStringLiteral("\r\n221 Bye\r\n") + failedLine(address("r37"))));
        QCOMPARE(log.count(QStringLiteral("\r\nFailed: ")), 2);

        const QList<AiosmtpdServer::Message> messages = server.messages();
        QCOMPARE(messages.size(), 48);
        QStringList delivered;
        for (const AiosmtpdServer::Message &m : messages) {
            QCOMPARE(m.heloName, QStringLiteral("client.example"));
            QCOMPARE(m.mailFrom, QStringLiteral("me@example.com"));
            QCOMPARE(m.subject, QStringLiteral("Fifty"));
            QCOMPARE(m.body, text + QStringLiteral("\r\n-- \r\nFooter\r\n\r\n"));
            QVERIFY2(m.defects.isEmpty(), qPrintable(m.defects.join(QLatin1Char(' '))));
            delivered << m.recipients;
        }
        QStringList accepted = recipients;
        accepted.removeAll(address("r10"));
        accepted.removeAll(address("r37"));
        QCOMPARE(delivered, accepted);
    }
};

QV_TEST_CLASS(TestSendLoop)
#include "test_sendloop.moc"
