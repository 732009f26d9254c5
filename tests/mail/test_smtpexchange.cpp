// The SMTP exchange against a scripted server (exact bytes, replies, refusals,
// silence) and against a real one (aiosmtpd) for what arrives in the mailbox.
#include "AiosmtpdServer.h"
#include "Ports.h"
#include "SmtpTestServer.h"
#include "TestRegistry.h"

#include "mail/SmtpExchange.h"
#include "platform/Winsock.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using Outcome = SmtpResult::Outcome;
using Step = SmtpResult::Step;
using Verb = SmtpTestServer::Verb;
using After = SmtpTestServer::After;

// Registering these types as metatypes lets them be columns of the data-driven tests below,
// because QTest::addColumn and QFETCH only take types Qt knows.
Q_DECLARE_METATYPE(SmtpResult::Outcome)
Q_DECLARE_METATYPE(SmtpResult::Step)
Q_DECLARE_METATYPE(SmtpTestServer::Verb)
Q_DECLARE_METATYPE(SmtpTestServer::After)

namespace {

// Bounds for tests against servers that answer at once; time-out tests shrink them.
const SmtpExchange::Bounds kTestBounds{5'000, 10'000, 10'000, 2'000};

SmtpMessage message(quint16 port)
{
    SmtpMessage m;
    m.server = QStringLiteral("127.0.0.1");
    // The port is passed as text, which lets connectFailures feed it letters and out-of-range
    // numbers.
    m.port = QString::number(port);
    m.clientName = QStringLiteral("client.example");
    m.from = QStringLiteral("me@example.com");
    m.to = QStringLiteral("you@example.org");
    m.subject = QStringLiteral("Hello");
    // The text already uses CR LF, so the expected body shows no conversion. asciiBody covers lone
    // CR and lone LF.
    m.text = QStringLiteral("Line one\r\nLine two");
    // The signature separator keeps its trailing space, and the expected bytes keep it too.
    m.footer = QStringLiteral("-- \r\nFooter");
    return m;
}

// This matches a whole Date header line in the day-name, day, month-name, year, time and
// numeric-offset form. Capture 1 holds the value alone so that exactBytesOfAnAsciiMessage can
// parse it with Qt::RFC2822Date. The CR LF on both sides tie the match to one header line.
const QRegularExpression kDateLine(QStringLiteral(
    "\r\nDate: ((?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{2} "
    "(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} \\d{2}:\\d{2}:\\d{2} [+-]\\d{4})\r\n"));
// The left part of the Message-ID changes with each send, so any run without angle brackets, @ or
// whitespace is accepted. Capture 1 is the domain after the @.
const QRegularExpression kMessageIdLine(QStringLiteral("\r\nMessage-ID: <[^<>@\\s]+@([^<>@\\s]+)>\r\n"));

// The received bytes with the Date and Message-ID values replaced by DATE and ID.
QByteArray withPlaceholders(const QByteArray &bytes)
{
    // The replacement goes through QString, so the comparison only holds for valid UTF-8. The
    // messages compared this way are ASCII.
    QString text = QString::fromUtf8(bytes);
    // Each replacement keeps the surrounding CR LF, so the header block still matches asciiHeaders
    // byte for byte.
    text.replace(kDateLine, QStringLiteral("\r\nDate: DATE\r\n"));
    text.replace(kMessageIdLine, QStringLiteral("\r\nMessage-ID: ID\r\n"));
    return text.toUtf8();
}

// This is the expected header block of an ASCII message built by message(). The sender and subject
// are fixed and only the recipient varies. Date and Message-ID appear as the placeholders that
// withPlaceholders puts in, and the charset is us-ascii with no transfer-encoding header. The
// final CR LF is the blank line before the body, and an empty `to` gives To: <>.
QByteArray asciiHeaders(const QByteArray &to)
{
    return "From: <me@example.com>\r\n"
           "To: <" + to + ">\r\n"
           "Subject: Hello\r\n"
           "Date: DATE\r\n"
           "Message-ID: ID\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=us-ascii\r\n"
           "\r\n";
}

// This turns every line break into CR LF, the form in which the real server returns the body. The
// order of the steps matters: "a\r\nb\rc" becomes "a\nb\rc", then "a\nb\nc", then "a\r\nb\r\nc".
// Without the first step, each existing CR LF would come out doubled.
QString crLf(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

} // namespace

// Each test runs SmtpExchange::Send once or twice on a Winsock. The server is SmtpTestServer
// (replies, delays and hang-ups scripted per verb), AiosmtpdServer or a raw QTcpServer. Each test
// then checks the outcome and step, the replies passed to the optional observer, the socket state
// and what the server received.
class TestSmtpExchange : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The bounds are global to SmtpExchange, so they are set here for the whole run and reset
        // to default-constructed Bounds at the end.
        SmtpExchange::setBoundsForTests(kTestBounds);
    }
    void cleanupTestCase()
    {
        SmtpExchange::setBoundsForTests(SmtpExchange::Bounds{});
    }
    void init()
    {
        // The bounds are set again before every test function because silentServer shrinks them,
        // and later tests would otherwise inherit its short limits.
        SmtpExchange::setBoundsForTests(kTestBounds);
    }

    // The whole conversation, byte for byte, for a pure ASCII message.
    void exactBytesOfAnAsciiMessage()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        Winsock socket;
        QStringList replies;
        // This time is taken before sending so that the Date header can be checked against it:
        // within a minute and at the same UTC offset.
        const QDateTime before = QDateTime::currentDateTime();
        // The observer receives each server reply in order, with its CR LF.
        const SmtpResult result = SmtpExchange::Send(socket, message(server.port()),
                                                     [&](const QString &reply) { replies.append(reply); });
        QVERIFY2(result.sent(), qPrintable(result.reason()));
        // replyCode and lastReply describe the answer to the end of data, 250 OK queued, not the
        // later 221 Bye to QUIT.
        QCOMPARE(result.replyCode, 250);
        QCOMPARE(result.lastReply, QStringLiteral("250 OK queued"));
        // Send leaves the socket closed after a success as well, which is what lets
        // twoMessagesInARow reuse it.
        QCOMPARE(socket.State(), int(Winsock::sckClosed));
        // Reading received() only after the server sees every connection closed makes sure the
        // trailing QUIT is included.
        QVERIFY(server.waitForAllClosed());

        const QByteArray received = server.received();
        // After the headers come the text, CR LF, the footer and CR LF, then the end mark with its
        // own leading CR LF. This leaves an empty line just before the dot.
        const QByteArray expected = "HELO client.example\r\n"
                                    "MAIL FROM: <me@example.com>\r\n"
                                    "RCPT TO: <you@example.org>\r\n"
                                    "DATA\r\n" +
                                    asciiHeaders("you@example.org") +
                                    "Line one\r\nLine two\r\n-- \r\nFooter\r\n\r\n.\r\nQUIT\r\n";
        QCOMPARE(withPlaceholders(received), expected);

        // The Date line is now, in local time with the local zone's offset.
        const QRegularExpressionMatch date = kDateLine.match(QString::fromUtf8(received));
        QVERIFY(date.hasMatch());
        // Parsing with Qt::RFC2822Date checks that the value is a real date, not only that it has
        // the right shape.
        const QDateTime sent = QDateTime::fromString(date.captured(1), Qt::RFC2822Date);
        QVERIFY(sent.isValid());
        // The difference is taken as an absolute value, and 60 seconds leaves room for a slow run.
        QVERIFY(qAbs(sent.secsTo(before)) <= 60);
        // The offsets must be equal, so the Date carries the local zone's offset.
        QCOMPARE(sent.offsetFromUtc(), before.offsetFromUtc());
        QCOMPARE(kMessageIdLine.match(QString::fromUtf8(received)).captured(1), QStringLiteral("example.com"));

        // There are seven replies for seven waits: greeting, HELO, MAIL, RCPT, the 354 to DATA,
        // the end of data and QUIT. Each is passed on with its CR LF.
        QCOMPARE(replies, QStringList({"220 localhost test server ready\r\n", "250 localhost\r\n", "250 OK\r\n",
                                       "250 OK\r\n", "354 End data with <CR><LF>.<CR><LF>\r\n",
                                       "250 OK queued\r\n", "221 Bye\r\n"}));
    }

    // What follows the headers: line breaks, footer placement, dot-stuffing.
    void asciiBody_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QByteArray>("body");

        // With an empty footer the body is Hi, CR LF, the empty footer, CR LF, then the end mark's
        // own CR LF, which gives three CR LF in a row.
        QTest::newRow("empty footer: three CR LF before the end mark")
            << "you@example.org" << "Hi" << "" << QByteArray("Hi\r\n\r\n\r\n.\r\n");
        // An empty recipient still produces RCPT TO: <> and To: <>, as the expected bytes built in
        // asciiBody show.
        QTest::newRow("empty recipient: empty angle brackets")
            << "" << "Hi" << "Bye" << QByteArray("Hi\r\nBye\r\n\r\n.\r\n");
        // Lone LF and lone CR in both the text and the footer become CR LF, and an existing CR LF
        // is not doubled.
        QTest::newRow("lone LF and lone CR become CR LF")
            << "you@example.org" << "a\nb\rc\r\nd" << "e\nf" << QByteArray("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n\r\n.\r\n");
        // Every line that starts with a dot gets one more dot, including a line that is only a dot
        // and the footer's first line. So ..two becomes ...two, while a dot inside a line stays as
        // it is.
        QTest::newRow("lines that begin with a dot get a second one")
            << "you@example.org" << ".\r\n.NET\r\n..two\r\nmid.dle" << ".sig"
            << QByteArray("..\r\n..NET\r\n...two\r\nmid.dle\r\n..sig\r\n\r\n.\r\n");
        // 998 characters is the longest line allowed before a break, so this line passes
        // unchanged.
        QTest::newRow("998 characters is still one plain line")
            << "you@example.org" << QString(998, QLatin1Char('x')) << ""
            << QByteArray(998, 'x') + "\r\n\r\n\r\n.\r\n";
    }
    // The whole expected conversation is built from the row, so only the part after the headers
    // varies. The QUIT right after the body shows that nothing else was sent.
    void asciiBody()
    {
        QFETCH(QString, to);
        QFETCH(QString, text);
        QFETCH(QString, footer);
        QFETCH(QByteArray, body);
        SmtpTestServer server;
        QVERIFY(server.listen());
        Winsock socket;
        SmtpMessage m = message(server.port());
        m.to = to;
        m.text = text;
        m.footer = footer;
        // No observer is passed here, which shows Send works without one.
        const SmtpResult result = SmtpExchange::Send(socket, m);
        QVERIFY2(result.sent(), qPrintable(result.reason()));
        QVERIFY(server.waitForAllClosed());
        const QByteArray expected = "HELO client.example\r\n"
                                    "MAIL FROM: <me@example.com>\r\n"
                                    "RCPT TO: <" + to.toUtf8() + ">\r\n"
                                    "DATA\r\n" +
                                    asciiHeaders(to.toUtf8()) + body + "QUIT\r\n";
        QCOMPARE(withPlaceholders(server.received()), expected);
    }

    // Each wait reads the whole reply, continuation lines included, before the next command.
    void multiLineRepliesAreReadWhole()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        // The 150 ms gap between reply lines means a client that acted on the first line would
        // send its next command too early. The order in the dialogue proves the wait held out for
        // the final line, the one with a space after the code.
        server.setLineDelay(150);
        server.setReply(Verb::Greeting, "220-first\r\n220-second\r\n220 ready");
        server.setReply(Verb::Helo, "250-localhost\r\n250-SIZE 1000\r\n250 HELP");
        Winsock socket;
        QStringList replies;
        const SmtpResult result = SmtpExchange::Send(socket, message(server.port()),
                                                     [&](const QString &reply) { replies.append(reply); });
        QVERIFY2(result.sent(), qPrintable(result.reason()));
        // dialogue() lists lines in arrival order, with S: for the server and C: for the client.
        const QStringList dialogue = server.dialogue();
        QVERIFY(dialogue.indexOf("S: 220 ready") < dialogue.indexOf("C: HELO client.example"));
        QVERIFY(dialogue.indexOf("S: 250 HELP") < dialogue.indexOf("C: MAIL FROM: <me@example.com>"));
        // A multi-line reply reaches the observer as one string holding all its lines, not line by
        // line.
        QCOMPARE(replies.value(0), QStringLiteral("220-first\r\n220-second\r\n220 ready\r\n"));
        QCOMPARE(replies.value(1), QStringLiteral("250-localhost\r\n250-SIZE 1000\r\n250 HELP\r\n"));
        QCOMPARE(server.messages().size(), 1);
    }

    // A 4xx or 5xx reply refuses the message: QUIT, close, and never the DATA block.
    void refusal_data()
    {
        QTest::addColumn<Verb>("verb");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<After>("after");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QByteArray>("commands");  // what the client sent before QUIT
        // This is false where the server hangs up right after its reply, so the QUIT may or may
        // not have reached it.
        QTest::addColumn<bool>("quitSent");

        // The refusal comes at the greeting, before any command, so the only thing sent is QUIT.
        QTest::newRow("greeting 554") << Verb::Greeting << QByteArray("554 No SMTP service here") << After::Stay
                                      << Step::Greeting << QByteArray() << true;
        QTest::newRow("HELO 501") << Verb::Helo << QByteArray("501 Bad name") << After::Stay << Step::Helo
                                  << QByteArray("HELO client.example\r\n") << true;
        QTest::newRow("MAIL 550") << Verb::Mail << QByteArray("550 Sender refused") << After::Stay
                                  << Step::MailFrom
                                  << QByteArray("HELO client.example\r\nMAIL FROM: <me@example.com>\r\n") << true;
        // After::Close makes the server hang up after its reply, yet the outcome is still Refused
        // at MAIL, not a lost connection.
        QTest::newRow("MAIL 421 and the server hangs up")
            << Verb::Mail << QByteArray("421 Service closing") << After::Close << Step::MailFrom
            << QByteArray("HELO client.example\r\nMAIL FROM: <me@example.com>\r\n") << false;
        // With a two-line refusal, both lines become lastReply and the code is read from the start
        // of the reply.
        QTest::newRow("RCPT 550, two lines")
            << Verb::Rcpt << QByteArray("550-No such user\r\n550 Mailbox unavailable") << After::Stay << Step::RcptTo
            << QByteArray("HELO client.example\r\nMAIL FROM: <me@example.com>\r\nRCPT TO: <you@example.org>\r\n")
            << true;
        QTest::newRow("DATA 554") << Verb::Data << QByteArray("554 No valid recipients") << After::Stay
                                  << Step::Data
                                  << QByteArray("HELO client.example\r\nMAIL FROM: <me@example.com>\r\n"
                                                "RCPT TO: <you@example.org>\r\nDATA\r\n")
                                  << true;
        // Any answer to DATA other than 354 is a refusal, even a success code, and the data block
        // is then never sent.
        QTest::newRow("DATA answered 250 instead of 354")
            << Verb::Data << QByteArray("250 OK") << After::Stay << Step::Data
            << QByteArray("HELO client.example\r\nMAIL FROM: <me@example.com>\r\n"
                          "RCPT TO: <you@example.org>\r\nDATA\r\n")
            << true;
    }
    void refusal()
    {
        QFETCH(Verb, verb);
        QFETCH(QByteArray, reply);
        QFETCH(After, after);
        QFETCH(Step, step);
        QFETCH(QByteArray, commands);
        QFETCH(bool, quitSent);
        SmtpTestServer server;
        QVERIFY(server.listen());
        server.setReply(verb, reply, after);
        Winsock socket;
        QStringList replies;
        const SmtpResult result = SmtpExchange::Send(socket, message(server.port()),
                                                     [&](const QString &text) { replies.append(text); });
        QCOMPARE(result.outcome, Outcome::Refused);
        QCOMPARE(result.step, step);
        // The code is the reply's first three digits, for example 550 for "550-No such user\r\n550
        // Mailbox unavailable".
        QCOMPARE(result.replyCode, reply.left(3).toInt());
        // lastReply holds the reply without its final CR LF, while the observer got it with one,
        // as the next check shows.
        QCOMPARE(result.lastReply, QString::fromLatin1(reply));
        QVERIFY(replies.contains(QString::fromLatin1(reply + "\r\n")));
        QCOMPARE(socket.State(), int(Winsock::sckClosed));
        QVERIFY(server.waitForAllClosed());

        const QByteArray received = server.received();
        // If the server stayed, the client sent exactly the commands plus one QUIT. If it hung up,
        // the QUIT may have been lost with the connection, so both forms are accepted.
        if (quitSent)
            QCOMPARE(received, commands + "QUIT\r\n");
        else
            QVERIFY(received == commands || received == commands + "QUIT\r\n");
        // "From: <" begins the header block, so its absence shows the data block never went out.
        QVERIFY(!received.contains("From: <"));
        QVERIFY(server.messages().isEmpty());
    }

    // Only the refused recipient is refused: the server's other recipients are no concern here.
    void refusedRecipientByAddress()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        // setRecipientReply scripts a refusal for this one address only, so other recipients on
        // the same server are still accepted.
        server.setRecipientReply("nobody@example.org", "550 No such user here");
        Winsock socket;
        SmtpMessage m = message(server.port());
        m.to = QStringLiteral("nobody@example.org");
        // After the refusal, the same socket is used again for the second send.
        const SmtpResult refused = SmtpExchange::Send(socket, m);
        QCOMPARE(refused.outcome, Outcome::Refused);
        QCOMPARE(refused.step, Step::RcptTo);
        // reason() includes the server's refusal text.
        QVERIFY(refused.reason().contains(QLatin1String("550 No such user here")));
        m.to = QStringLiteral("you@example.org");
        QVERIFY(SmtpExchange::Send(socket, m).sent());
        QCOMPARE(server.messages().size(), 1);
    }

    // A refusal of the end of data: the block went out once, QUIT with it, and nothing after.
    void refusalAtEndOfData()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        // Verb::EndOfData is the server's answer to the lone dot, after the whole message has been
        // sent.
        server.setReply(Verb::EndOfData, "552 Message too big");
        Winsock socket;
        const SmtpResult result = SmtpExchange::Send(socket, message(server.port()));
        QCOMPARE(result.outcome, Outcome::Refused);
        QCOMPARE(result.step, Step::EndOfData);
        QCOMPARE(result.lastReply, QStringLiteral("552 Message too big"));
        QVERIFY(server.waitForAllClosed());
        const QByteArray received = server.received();
        // QUIT directly follows the end mark, with no other command in between.
        QVERIFY(received.endsWith("\r\n.\r\nQUIT\r\n"));
        QCOMPARE(received.count("QUIT\r\n"), 1);
        // There is one header block and one QUIT, so the message was not resent after the refusal.
        QCOMPARE(received.count("From: <"), 1);
        QVERIFY(server.messages().isEmpty());
    }

    // A server that stops answering or hangs up: the exchange fails at that
    // step, within its bound, and sends nothing more.
    void silentServer_data()
    {
        QTest::addColumn<Verb>("verb");
        QTest::addColumn<After>("after");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QByteArray>("lastLine");  // the last thing the client sent

        // An empty scripted reply with After::Stay leaves the server silent at that verb with the
        // connection open, so the wait runs out.
        QTest::newRow("no greeting") << Verb::Greeting << After::Stay << Outcome::TimedOut << Step::Greeting
                                     << QByteArray();
        QTest::newRow("no answer to HELO") << Verb::Helo << After::Stay << Outcome::TimedOut << Step::Helo
                                           << QByteArray("HELO client.example\r\n");
        QTest::newRow("no answer to RCPT") << Verb::Rcpt << After::Stay << Outcome::TimedOut << Step::RcptTo
                                           << QByteArray("RCPT TO: <you@example.org>\r\n");
        // When the server is silent after the end of data, the last bytes sent are the end mark
        // itself.
        QTest::newRow("no answer to the end of data") << Verb::EndOfData << After::Stay << Outcome::TimedOut
                                                       << Step::EndOfData << QByteArray("\r\n.\r\n");
        // With no reply and After::Close the server hangs up, and the outcome is ConnectionLost
        // rather than TimedOut.
        QTest::newRow("hang-up after MAIL") << Verb::Mail << After::Close << Outcome::ConnectionLost
                                            << Step::MailFrom << QByteArray("MAIL FROM: <me@example.com>\r\n");
    }
    void silentServer()
    {
        QFETCH(Verb, verb);
        QFETCH(After, after);
        QFETCH(Outcome, outcome);
        QFETCH(Step, step);
        QFETCH(QByteArray, lastLine);
        // Short bounds make the timing-out rows end quickly, and init restores kTestBounds for the
        // next test. The check below expects a timed-out wait to last at least 600 ms at the end
        // of data and at least 400 ms at the other steps.
        SmtpExchange::setBoundsForTests({2'000, 400, 600, 400});
        SmtpTestServer server;
        QVERIFY(server.listen());
        server.setReply(verb, QByteArray(), after);
        Winsock socket;
        QElapsedTimer clock;
        clock.start();
        const SmtpResult result = SmtpExchange::Send(socket, message(server.port()));
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.step, step);
        if (outcome == Outcome::TimedOut)
            QVERIFY2(elapsed >= (step == Step::EndOfData ? 600 : 400), qPrintable(QString::number(elapsed)));
        // The upper limit shows that no wait ran far past its bound.
        QVERIFY2(elapsed < 5'000, qPrintable(QString::number(elapsed)));
        QCOMPARE(socket.State(), int(Winsock::sckClosed));
        QVERIFY(server.waitForAllClosed());
        QVERIFY(server.received().endsWith(lastLine));
        // A client that faces a silent or departed server closes without sending QUIT.
        QCOMPARE(server.received().count("QUIT"), 0);
    }

    // A wait ends only on a reply that arrived after its command: a line the
    // server sends ahead is no answer to the next command, and the exchange
    // fails at that command with the server's text as its reason. QUIT goes
    // out, except inside the data phase, where it would be message text.
    void outOfTurn_data()
    {
        QTest::addColumn<Verb>("verb");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("ahead");
        QTest::addColumn<QByteArray>("received");

        // Both greeting lines are final replies. The step is Helo, yet HELO is not among the
        // received bytes: the extra line is caught before HELO is written, and only QUIT goes out.
        QTest::newRow("second greeting line") << Verb::Greeting << QByteArray("220 a\r\n220 b") << Step::Helo
                                              << "220 b" << QByteArray("QUIT\r\n");
        // In the same way, MAIL FROM is never written once a second HELO reply has arrived, and
        // QUIT follows HELO directly.
        QTest::newRow("two replies to HELO") << Verb::Helo << QByteArray("250 a\r\n250 b") << Step::MailFrom
                                             << "250 b" << QByteArray("HELO client.example\r\nQUIT\r\n");
        // The received bytes stop at DATA: neither the header block nor QUIT is sent, since inside
        // the data phase QUIT would count as message text.
        QTest::newRow("a reply after the go-ahead of DATA: no QUIT in the data phase")
            << Verb::Data << QByteArray("354 go ahead\r\n250 OK") << Step::EndOfData << "250 OK"
            << QByteArray("HELO client.example\r\nMAIL FROM: <me@example.com>\r\nRCPT TO: <you@example.org>\r\n"
                          "DATA\r\n");
    }
    void outOfTurn()
    {
        QFETCH(Verb, verb);
        QFETCH(QByteArray, reply);
        QFETCH(Step, step);
        QFETCH(QString, ahead);
        QFETCH(QByteArray, received);
        SmtpTestServer server;
        QVERIFY(server.listen());
        server.setReply(verb, reply);
        Winsock socket;
        QStringList replies;
        const SmtpResult result = SmtpExchange::Send(socket, message(server.port()),
                                                     [&](const QString &text) { replies.append(text); });
        QCOMPARE(result.outcome, Outcome::OutOfTurn);
        QCOMPARE(result.step, step);
        // error holds the out-of-turn line's text without its CR LF, and reason() ends with ": "
        // followed by that text.
        QCOMPARE(result.error, ahead);
        QVERIFY2(result.reason().endsWith(QLatin1String(": ") + ahead), qPrintable(result.reason()));
        QVERIFY(!result.sent());
        // The observer saw the line, with its CR LF, somewhere in the replies it was given.
        QVERIFY(replies.join(QString()).contains(ahead + QLatin1String("\r\n")));
        QCOMPARE(socket.State(), int(Winsock::sckClosed));
        QVERIFY(server.waitForAllClosed());
        QCOMPARE(server.received(), received);
        QVERIFY(server.messages().isEmpty());
    }

    // QUIT waits for the server's whole answer to the end of data (a
    // multi-line one whose lines come apart here): nothing is sent ahead.
    void quitFollowsTheAnswerToTheEndOfData()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        server.setReply(Verb::EndOfData, "250-Queued\r\n250 OK");
        // The two lines of the answer to the end of data arrive 300 ms apart, so a QUIT sent after
        // the first line would show up between them.
        server.setLineDelay(300);
        Winsock socket;
        const SmtpResult result = SmtpExchange::Send(socket, message(server.port()));
        QVERIFY2(result.sent(), qPrintable(result.reason()));
        // lastReply keeps both lines, joined by CR LF.
        QCOMPARE(result.lastReply, QStringLiteral("250-Queued\r\n250 OK"));
        QVERIFY(server.waitForAllClosed());
        const QStringList dialogue = server.dialogue();
        // After the client's lone dot come both reply lines, then QUIT, then 221 Bye.
        QCOMPARE(dialogue.mid(dialogue.indexOf(QStringLiteral("C: .")) + 1),
                 QStringList({"S: 250-Queued", "S: 250 OK", "C: QUIT", "S: 221 Bye"}));
    }

    // The socket's owner may go away while the exchange waits: the exchange
    // ends as a lost connection and touches the socket no more.
    void socketTakenDownDuringAWait()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        // RCPT gets no reply, so Send is still waiting when the socket is deleted.
        server.setReply(Verb::Rcpt, QByteArray());
        // The socket is on the heap so that the timer can delete it while Send still holds a
        // reference to it.
        auto *socket = new Winsock;
        // This can only fire during Send if Send keeps processing events while it waits. The
        // server object serves as the timer's context.
        QTimer::singleShot(300, &server, [socket] { delete socket; });
        const SmtpResult result = SmtpExchange::Send(*socket, message(server.port()));
        QCOMPARE(result.outcome, Outcome::ConnectionLost);
        QCOMPARE(result.step, Step::RcptTo);
        QVERIFY(server.waitForAllClosed());
    }

    // Connections that cannot be made fail at the connect, quickly.
    void connectFailures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");

        // closedPort() should give a port where nothing listens, and the data function fails if it
        // returned 0.
        const quint16 closed = closedPort();
        QVERIFY(closed != 0);
        QTest::newRow("empty server") << "" << "25";
        QTest::newRow("port of letters") << "127.0.0.1" << "abc";
        // 70000 is above 65535, the largest TCP port.
        QTest::newRow("port out of range") << "127.0.0.1" << "70000";
        QTest::newRow("nothing listens") << "127.0.0.1" << QString::number(closed);
    }
    void connectFailures()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        Winsock socket;
        // message(0) only supplies the other fields, because the server and port are overwritten
        // from the row.
        SmtpMessage m = message(0);
        m.server = host;
        m.port = port;
        bool observed = false;
        const SmtpResult result = SmtpExchange::Send(socket, m, [&](const QString &) { observed = true; });
        QCOMPARE(result.outcome, Outcome::ConnectFailed);
        QCOMPARE(result.step, Step::Connect);
        QVERIFY(!result.error.isEmpty());
        // The observer is never called, since no reply can arrive when the connect fails.
        QVERIFY(!observed);
        QCOMPARE(socket.State(), int(Winsock::sckClosed));
    }

    // A line break or NUL in a field that goes into a command or header fails before connecting.
    void badFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");

        // Each value hides a line break, or a NUL, before text that would read as a new command or
        // header. name is how the result names the field in error.
        QTest::newRow("CR in the client name") << "client" << "host\rMAIL FROM: <x@y>" << "client name";
        QTest::newRow("LF in the sender") << "from" << "me@example.com\nRCPT TO: <x@y>" << "sender";
        QTest::newRow("NUL in the recipient") << "to" << QString("you@example.org") + QChar(0) << "recipient";
        QTest::newRow("CR LF in the subject") << "subject" << "Hi\r\nBcc: x@y" << "subject";
    }
    void badFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, name);
        SmtpTestServer server;
        QVERIFY(server.listen());
        SmtpMessage m = message(server.port());
        // Only the field named in the row is replaced, and any other name falls through to the
        // subject.
        if (field == QLatin1String("client"))
            m.clientName = value;
        else if (field == QLatin1String("from"))
            m.from = value;
        else if (field == QLatin1String("to"))
            m.to = value;
        else
            m.subject = value;
        Winsock socket;
        const SmtpResult result = SmtpExchange::Send(socket, m);
        QCOMPARE(result.outcome, Outcome::BadField);
        QCOMPARE(result.error, name);
        // A good message sent next is the first connection the server sees:
        // the refused one never connected.
        QVERIFY(SmtpExchange::Send(socket, message(server.port())).sent());
        QVERIFY(server.waitForAllClosed());
        QCOMPARE(server.connectionCount(), 1);
    }

    void emptyClientNameSendsTheHostName()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        SmtpMessage m = message(server.port());
        m.clientName.clear();
        Winsock socket;
        QVERIFY(SmtpExchange::Send(socket, m).sent());
        const QString host = QSysInfo::machineHostName();
        // With an empty client name, HELO carries the machine's host name, or localhost when that
        // is empty too.
        QCOMPARE(server.messages().value(0).helo, (host.isEmpty() ? QStringLiteral("localhost") : host).toUtf8());
    }

    // One socket, two messages: each opens its own connection and sends only its own text.
    void twoMessagesInARow()
    {
        SmtpTestServer server;
        QVERIFY(server.listen());
        Winsock socket;
        SmtpMessage m = message(server.port());
        m.text = QStringLiteral("first text");
        QVERIFY(SmtpExchange::Send(socket, m).sent());
        m.text = QStringLiteral("second text");
        QVERIFY(SmtpExchange::Send(socket, m).sent());
        QVERIFY(server.waitForAllClosed());
        // receivedPerConnection() keeps each connection's bytes apart.
        const QList<QByteArray> connections = server.receivedPerConnection();
        QCOMPARE(connections.size(), 2);
        QVERIFY(connections.at(0).contains("first text"));
        // The second connection carries none of the first text, so nothing is left over from the
        // first message.
        QVERIFY(!connections.at(1).contains("first text"));
        QVERIFY(connections.at(1).contains("second text"));
    }

    // A real server receives what was typed, whatever the text holds.
    // A server that sends and sends without ever finishing a reply cannot
    // fill the memory: the exchange gives up as on a lost connection.
    void endlessReplyIsCut()
    {
        QTcpServer flood;
        QVERIFY(flood.listen(QHostAddress::LocalHost));
        connect(&flood, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *peer = flood.nextPendingConnection();
            peer->write("220-");
            peer->write(QByteArray(4 * 1024 * 1024, 'x'));
        });
        Winsock socket;
        qsizetype observed = 0;
        const SmtpResult result = SmtpExchange::Send(socket, message(flood.serverPort()),
                                                     [&](const QString &reply) { observed += reply.size(); });
        QCOMPARE(result.outcome, SmtpResult::Outcome::ConnectionLost);
        QCOMPARE(result.step, SmtpResult::Step::Greeting);
        // At most 64 KiB of reply text reached the observer, so the endless reply was cut off
        // rather than collected.
        QVERIFY(observed <= 64 * 1024);
    }

    void deliveredAsTyped_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("charset");

        // 21 characters repeated 57 times make 1197 characters, past the 998 limit for a line. The
        // = signs also need escaping in quoted-printable.
        const QString longLine = QStringLiteral("0123456789abcdefghij=").repeated(57).left(1200);
        // The subject and body are not ASCII, so the charset is utf-8, which the test pairs with
        // quoted-printable.
        QTest::newRow("dots, accents and a long line")
            << QStringLiteral("Réunion de l'équipe – ordre du jour très détaillé pour la semaine prochaine ✓ 🙂 fin")
            << QStringLiteral("Bonjour,\r\n.\r\n.NET\r\nUn café crème à 2 € \r\n") + longLine +
                   QStringLiteral("\r\n\tindented =3D\r\n..")
            << QStringLiteral("-- \r\nÉquipe") << "utf-8";
        // Pure ASCII stays us-ascii with no transfer encoding, even with lone LF and lines that
        // start with a dot.
        QTest::newRow("pure ASCII with dots")
            << "Plain subject" << ".\r\n.NET\nend." << QString() << "us-ascii";
        // The text is all ASCII, yet a 1200-character line makes the expected charset utf-8, and
        // with it quoted-printable.
        QTest::newRow("ASCII with a 1200-character line")
            << "Long" << QString(1200, QLatin1Char('y')) << "footer" << "utf-8";
        // A non-ASCII subject alone leaves the body us-ascii; the subject line is held to the 76
        // limit below.
        QTest::newRow("non-ASCII subject, ASCII text")
            << QStringLiteral("Ça va ?") << "Hello" << "Bye" << "us-ascii";
        // 998 characters, one more once dot-stuffed: over the line limit.
        QTest::newRow("a 998-character line that begins with a dot")
            << "Dot" << QLatin1Char('.') + QString(997, QLatin1Char('z')) << "" << "utf-8";
        // 240 copies of "word " make a 1200-character subject, and no header line may exceed 998
        // on the wire.
        QTest::newRow("a 1,200-character ASCII subject")
            << QStringLiteral("word ").repeated(240) << "Hello" << "Bye" << "us-ascii";
    }
    void deliveredAsTyped()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, footer);
        QFETCH(QString, charset);
        // AiosmtpdServer runs a real server and parses what it receives; when start() fails,
        // errorText() says why.
        AiosmtpdServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        SmtpMessage m = message(server.port());
        m.subject = subject;
        m.text = text;
        m.footer = footer;
        Winsock socket;
        QStringList replies;
        const SmtpResult result = SmtpExchange::Send(socket, m, [&](const QString &r) { replies.append(r); });
        // On failure, the reason and every reply the server gave are printed.
        QVERIFY2(result.sent(), qPrintable(result.reason() + " / " + replies.join(QString())));

        const QList<AiosmtpdServer::Message> messages = server.messages();
        QCOMPARE(messages.size(), 1);
        const AiosmtpdServer::Message &got = messages.first();
        QCOMPARE(got.heloName, QStringLiteral("client.example"));
        QCOMPARE(got.mailFrom, QStringLiteral("me@example.com"));
        QCOMPARE(got.recipients, QStringList{QStringLiteral("you@example.org")});
        // The subject as the server decodes it must equal the typed one, whatever encoding carried
        // it.
        QCOMPARE(got.subject, subject);
        QCOMPARE(got.charset, charset);
        QCOMPARE(got.transferEncoding,
                 charset == QLatin1String("utf-8") ? QStringLiteral("quoted-printable") : QString());
        // The decoded body is the text and footer joined by CR LF, every break as CR LF, followed
        // by two more CR LF. The dots added for sending have been removed again.
        QCOMPARE(got.body, crLf(text + QLatin1String("\r\n") + footer) + QLatin1String("\r\n\r\n"));
        // defects lists problems the server's parser found in the message; there must be none.
        QVERIFY2(got.defects.isEmpty(), qPrintable(got.defects.join(QLatin1Char(' '))));

        // Nothing on the wire breaks the line limits: 998 for any line, 76
        // for encoded text and for header lines that hold encoded words.
        const QList<QByteArray> lines = got.raw.split('\n');
        // Splitting at LF leaves a lone CR where the blank line was, and that first blank line
        // ends the headers.
        const qsizetype headerEnd = lines.indexOf("\r");
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
            QVERIFY(line.size() <= 998);
            // In a utf-8 message every body line is encoded text and must stay within 76
            // characters.
            if (charset == QLatin1String("utf-8") && i > headerEnd)
                QVERIFY2(line.size() <= 76, line.constData());
            // Only header lines that hold an encoded word are held to 76; other header lines only
            // need to stay within 998.
            if (i < headerEnd && line.contains("=?UTF-8?B?"))
                QVERIFY2(line.size() <= 76, line.constData());
        }
    }
};

QV_TEST_CLASS(TestSmtpExchange)
#include "test_smtpexchange.moc"
