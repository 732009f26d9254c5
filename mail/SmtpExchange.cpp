#include "SmtpExchange.h"

#include "platform/EventPump.h"
#include "platform/TextRules.h"
#include "platform/Winsock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>

#include <cctype>

namespace {

using Outcome = SmtpResult::Outcome;
using Step = SmtpResult::Step;

// How long a wait sleeps at most before it looks at its bound again.
constexpr int kWaitSliceMs = 100;
// RFC 5322: a line holds at most 998 characters before its CR LF.
constexpr int kMaxLineLength = 998;
// What a server may send before its reply is complete: a reply line is at
// most 512 octets; even a long multi-line answer stays far below this. A
// server that sends more is treated as gone, so it cannot fill the memory.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;
// RFC 2045: an encoded line holds at most 76 characters; 75 leaves room for the soft break "=".
constexpr int kQpLineLength = 75;
// RFC 2047: an encoded word is at most 75 characters and a header line that
// holds one at most 76; "=?UTF-8?B?" and "?=" take 12 of them.
constexpr int kEncodedWordLength = 75;
constexpr int kEncodedLineLength = 76;

SmtpExchange::Bounds &currentBounds()
{
    static SmtpExchange::Bounds bounds;
    return bounds;
}

// ---------------------------------------------------------------- the message

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 127 || c.unicode() == 0)
            return false;
    }
    return true;
}

// `body` has CR LF line ends only.
bool needsEncoding(const QString &body)
{
    if (!isAscii(body))
        return true;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = body.indexOf(QLatin1String("\r\n"), start);
        // A line that begins with "." goes out one character longer (dot-stuffing).
        const qsizetype stuffed = start < body.size() && body.at(start) == QLatin1Char('.') ? 1 : 0;
        if ((end < 0 ? body.size() : end) - start + stuffed > kMaxLineLength)
            return true;
        if (end < 0)
            return false;
        start = end + 2;
    }
}

// Quoted-printable (RFC 2045) of UTF-8 bytes whose lines end in CR LF.
QByteArray quotedPrintable(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3 / 2);
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        if (n + 1 < lines.size() && line.endsWith('\r'))
            line.chop(1);
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const uchar b = uchar(line.at(i));
            const bool last = i + 1 == line.size();
            QByteArray piece;
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                piece = QByteArray(1, char(b));
            else
                piece = QByteArray{"=", 1} + hex[b >> 4] + hex[b & 15];
            if (column + piece.size() > kQpLineLength) {
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += int(piece.size());
        }
        if (n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

// "Subject: " and the subject: as typed when ASCII and the line fits the
// line limit, else RFC 2047 "B" words, each holding whole characters, folded
// one word to a line.
QByteArray subjectLine(const QString &subject)
{
    const QByteArray name = "Subject: ";
    if (isAscii(subject) && name.size() + subject.size() <= kMaxLineLength)
        return name + subject.toUtf8();
    const QByteArray open = "=?UTF-8?B?";
    const QByteArray close = "?=";
    const auto wordBytes = [&](int room) { return (room - int(open.size() + close.size())) / 4 * 3; };
    QByteArray out = name;
    int room = wordBytes(qMin(kEncodedWordLength, kEncodedLineLength - int(name.size())));
    QByteArray chunk;
    const auto flush = [&] {
        if (out.size() > name.size())
            out += "\r\n ";
        out += open + chunk.toBase64() + close;
        chunk.clear();
        room = wordBytes(qMin(kEncodedWordLength, kEncodedLineLength - 1));
    };
    for (qsizetype i = 0; i < subject.size(); ++i) {
        qsizetype length = 1;
        if (subject.at(i).isHighSurrogate() && i + 1 < subject.size() && subject.at(i + 1).isLowSurrogate())
            length = 2;
        const QByteArray character = subject.mid(i, length).toUtf8();
        if (chunk.size() + character.size() > room)
            flush();
        chunk += character;
        i += length - 1;
    }
    if (!chunk.isEmpty())
        flush();
    return out;
}

// Every line that begins with "." gets a second one (RFC 5321 transparency).
QByteArray dotStuffed(QByteArray body)
{
    body.replace("\r\n.", "\r\n..");
    if (body.startsWith('.'))
        body.prepend('.');
    return body;
}

// RFC 5322 date-time with the local zone's offset, English names whatever the locale.
QByteArray dateText(const QDateTime &now)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = now.date();
    const QTime time = now.time();
    const int offset = now.offsetFromUtc() / 60;
    const int absOffset = qAbs(offset);
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(days[date.dayOfWeek() - 1]))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(absOffset / 60, 2, 10, QLatin1Char('0'))
        .arg(absOffset % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

bool isDomainName(const QString &name)
{
    static const QRegularExpression domain(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return domain.match(name).hasMatch();
}

// "<unique@domain>": the sender's domain when it is a plain domain name,
// else this machine's name.
QByteArray messageId(const QString &from)
{
    QString domain = from.section(QLatin1Char('@'), -1);
    if (!from.contains(QLatin1Char('@')) || !isDomainName(domain))
        domain = QSysInfo::machineHostName();
    if (!isDomainName(domain))
        domain = QStringLiteral("localhost");
    return "<" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "." +
           QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "@" + domain.toLatin1() + ">";
}

// The DATA block up to and including the end mark's line.
QByteArray dataBlock(const SmtpMessage &message)
{
    const QString body = WithCrLf(message.text + QLatin1String("\r\n") + message.footer);
    const bool encoded = needsEncoding(body);
    QByteArray block;
    block += "From: <" + message.from.toUtf8() + ">\r\n";
    block += "To: <" + message.to.toUtf8() + ">\r\n";
    block += subjectLine(message.subject) + "\r\n";
    block += "Date: " + dateText(QDateTime::currentDateTime()) + "\r\n";
    block += "Message-ID: " + messageId(message.from) + "\r\n";
    block += "MIME-Version: 1.0\r\n";
    if (encoded) {
        block += "Content-Type: text/plain; charset=utf-8\r\n";
        block += "Content-Transfer-Encoding: quoted-printable\r\n";
    } else {
        block += "Content-Type: text/plain; charset=us-ascii\r\n";
    }
    block += "\r\n";
    block += dotStuffed(encoded ? quotedPrintable(body.toUtf8()) : body.toLatin1());
    block += "\r\n\r\n.\r\n";
    return block;
}

// The first of the client name, sender, recipient and subject that holds CR,
// LF or NUL; empty when none does.
QString badField(const SmtpMessage &message)
{
    const auto bad = [](const QString &text) {
        return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
               text.contains(QChar(0));
    };
    if (bad(message.clientName))
        return QStringLiteral("client name");
    if (bad(message.from))
        return QStringLiteral("sender");
    if (bad(message.to))
        return QStringLiteral("recipient");
    if (bad(message.subject))
        return QStringLiteral("subject");
    return QString();
}

QString clientNameOf(const SmtpMessage &message)
{
    if (!message.clientName.isEmpty())
        return message.clientName;
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

// ---------------------------------------------------------------- the dialogue

QString replyText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

struct Reply {
    int code = 0;       // 0 when the last line holds no three-digit code
    QByteArray bytes;   // as received
};

// Takes one complete reply off the front of `buffer`: lines up to the first
// one that is not a "ddd-" continuation line.
bool takeReply(QByteArray &buffer, Reply &reply)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = buffer.indexOf('\n', start);
        if (end < 0)
            return false;
        QByteArrayView line(buffer.constData() + start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = end + 1;
        const bool coded = line.size() >= 3 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) &&
                           std::isdigit(uchar(line[2]));
        if (coded && line.size() >= 4 && line[3] == '-')
            continue;
        reply.code = coded && (line.size() == 3 || line[3] == ' ')
                         ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0')
                         : 0;
        reply.bytes = buffer.left(start);
        buffer.remove(0, start);
        return true;
    }
}

class Dialogue {
public:
    Dialogue(Winsock &socket, const SmtpExchange::ReplyObserver &observer)
        : m_socket(&socket)
        , m_observer(observer)
    {
        m_arrival = QObject::connect(&socket, &Winsock::DataArrival, &socket, [this] {
            if (m_socket)
                append(m_socket->GetData());
        });
    }
    ~Dialogue()
    {
        QObject::disconnect(m_arrival);
        if (m_socket)
            m_socket->Close();
    }
    Dialogue(const Dialogue &) = delete;
    Dialogue &operator=(const Dialogue &) = delete;

    enum class Wait { Done, TimedOut, Lost };

    Wait open(const SmtpMessage &message, int boundMs, QString &error)
    {
        m_socket->Close();
        if (!m_socket->Connect(message.server, message.port)) {
            error = m_socket->ErrorDescription();
            return Wait::Lost;
        }
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (!m_socket) {
                error = QStringLiteral("The socket was closed");
                return Wait::Lost;
            }
            const int state = m_socket->State();
            if (state == Winsock::sckConnected)
                return Wait::Done;
            if (state == Winsock::sckError || state == Winsock::sckClosed || state == Winsock::sckClosing) {
                error = m_socket->ErrorDescription();
                if (error.isEmpty())
                    error = QStringLiteral("The server closed the connection");
                return Wait::Lost;
            }
            const qint64 left = boundMs - clock.elapsed();
            if (left <= 0)
                return Wait::TimedOut;
            EventPump::WaitEvents(int(qMin<qint64>(left, kWaitSliceMs)));
        }
    }

    // True when the server has sent something that no command asked for yet:
    // a reply that arrives before its command would be taken for the answer
    // to that command, and every later wait would be one reply behind.
    bool readAhead()
    {
        if (m_socket)
            append(m_socket->GetData());
        return !m_buffer.isEmpty();
    }
    // What arrived out of turn, as one line without its final line break.
    QString aheadText() const
    {
        QString text = replyText(m_buffer);
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text.trimmed();
    }

    bool send(const QByteArray &bytes)
    {
        if (m_socket && m_socket->SendData(bytes))
            return true;
        m_error = m_socket ? m_socket->ErrorDescription() : QStringLiteral("The socket was closed");
        return false;
    }

    Wait awaitReply(int boundMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (takeNextReply())
                return Wait::Done;
            if (m_overflow) {
                m_error = QStringLiteral("The server's reply is too long");
                return Wait::Lost;
            }
            if (!m_socket) {
                m_error = QStringLiteral("The socket was closed");
                return Wait::Lost;
            }
            if (m_socket->State() != Winsock::sckConnected) {
                // The last words of a server that hung up may still wait to be read.
                append(m_socket->GetData());
                if (takeNextReply())
                    return Wait::Done;
                m_error = m_socket->ErrorDescription();
                if (m_error.isEmpty())
                    m_error = QStringLiteral("The server closed the connection");
                return Wait::Lost;
            }
            const qint64 left = boundMs - clock.elapsed();
            if (left <= 0)
                return Wait::TimedOut;
            EventPump::WaitEvents(int(qMin<qint64>(left, kWaitSliceMs)));
        }
    }

    // Hands what arrived without forming a complete reply to the observer.
    void flushRest()
    {
        if (m_socket)
            append(m_socket->GetData());
        if (!m_buffer.isEmpty() && m_observer)
            m_observer(replyText(m_buffer));
        m_buffer.clear();
    }

    bool connected() const { return m_socket && m_socket->State() == Winsock::sckConnected; }
    const Reply &last() const { return m_last; }
    bool hasReply() const { return m_hasReply; }
    QString error() const { return m_error; }

private:
    // Keeps at most kMaxReplyBytes of what has not formed a reply yet.
    void append(const QByteArray &bytes)
    {
        m_buffer += bytes;
        if (m_buffer.size() > kMaxReplyBytes) {
            m_buffer.truncate(kMaxReplyBytes);
            m_overflow = true;
        }
    }

    bool takeNextReply()
    {
        if (!takeReply(m_buffer, m_last))
            return false;
        m_hasReply = true;
        if (m_observer)
            m_observer(replyText(m_last.bytes));
        return true;
    }

    QPointer<Winsock> m_socket;
    SmtpExchange::ReplyObserver m_observer;
    QMetaObject::Connection m_arrival;
    QByteArray m_buffer;
    Reply m_last;
    bool m_hasReply = false;
    bool m_overflow = false;
    QString m_error;
};

QString lastReplyText(const Reply &reply)
{
    QString text = replyText(reply.bytes);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

QString stepName(Step step)
{
    switch (step) {
    case Step::Fields:
        return QStringLiteral("before connecting");
    case Step::Connect:
        return QStringLiteral("connecting");
    case Step::Greeting:
        return QStringLiteral("the greeting");
    case Step::Helo:
        return QStringLiteral("HELO");
    case Step::MailFrom:
        return QStringLiteral("MAIL FROM");
    case Step::RcptTo:
        return QStringLiteral("RCPT TO");
    case Step::Data:
        return QStringLiteral("DATA");
    case Step::EndOfData:
        return QStringLiteral("the end of the message");
    }
    return QString();
}

} // namespace

QString SmtpResult::reason() const
{
    QString reply = lastReply;
    reply.replace(QLatin1String("\r\n"), QLatin1String(" "));
    switch (outcome) {
    case Outcome::Sent:
        return QStringLiteral("Sent: %1").arg(reply);
    case Outcome::BadField:
        return QStringLiteral("Not sent: the %1 holds a line break or a NUL character").arg(error);
    case Outcome::ConnectFailed:
        return QStringLiteral("Cannot connect to the SMTP server: %1").arg(error);
    case Outcome::TimedOut:
        return QStringLiteral("The SMTP server did not answer in time (%1)").arg(stepName(step));
    case Outcome::ConnectionLost:
        return QStringLiteral("The connection to the SMTP server was lost (%1): %2").arg(stepName(step), error);
    case Outcome::Refused:
        return QStringLiteral("The SMTP server refused the message at %1: %2").arg(stepName(step), reply);
    case Outcome::OutOfTurn:
        return QStringLiteral("The SMTP server sent text out of turn (%1): %2").arg(stepName(step), error);
    }
    return QString();
}

SmtpExchange::Bounds SmtpExchange::bounds()
{
    return currentBounds();
}

void SmtpExchange::setBoundsForTests(const Bounds &bounds)
{
    currentBounds() = bounds;
}

SmtpResult SmtpExchange::Send(Winsock &socket, const SmtpMessage &message, const ReplyObserver &observer)
{
    SmtpResult result;
    result.step = Step::Fields;
    result.error = badField(message);
    if (!result.error.isEmpty()) {
        result.outcome = Outcome::BadField;
        return result;
    }

    const Bounds bounds = currentBounds();
    Dialogue dialogue(socket, observer);

    const auto fill = [&](Outcome outcome, Step step) {
        result.outcome = outcome;
        result.step = step;
        if (dialogue.hasReply()) {
            result.replyCode = dialogue.last().code;
            result.lastReply = lastReplyText(dialogue.last());
        }
        if (result.error.isEmpty() && outcome != Outcome::Sent && outcome != Outcome::Refused)
            result.error = dialogue.error();
    };
    // QUIT is polite, its answer optional: the outcome is already known. What
    // the server sent out of turn is no answer to it.
    const auto quit = [&] {
        dialogue.flushRest();
        if (dialogue.connected() && dialogue.send("QUIT\r\n"))
            dialogue.awaitReply(bounds.quitMs);
        dialogue.flushRest();
    };
    const auto refuse = [&](Step step) {
        fill(Outcome::Refused, step);
        quit();
        return result;
    };
    // The server spoke before the client's next command: the dialogue is out
    // of step. Inside the data phase a QUIT would be taken for message text,
    // so the connection is only closed there.
    const auto outOfTurn = [&](Step step, bool inDataPhase) {
        fill(Outcome::OutOfTurn, step);
        result.error = dialogue.aheadText();
        if (inDataPhase)
            dialogue.flushRest();
        else
            quit();
        return result;
    };
    const auto failed = [&](Dialogue::Wait wait, Step step) {
        fill(wait == Dialogue::Wait::TimedOut ? Outcome::TimedOut : Outcome::ConnectionLost, step);
        dialogue.flushRest();
        return result;
    };

    result.step = Step::Connect;
    QString connectError;
    switch (dialogue.open(message, bounds.connectMs, connectError)) {
    case Dialogue::Wait::Done:
        break;
    case Dialogue::Wait::TimedOut:
        result.outcome = Outcome::TimedOut;
        return result;
    case Dialogue::Wait::Lost:
        result.outcome = Outcome::ConnectFailed;
        result.error = connectError;
        return result;
    }

    // Each command and the reply class that lets the exchange go on.
    struct Command {
        Step step;
        QByteArray line;
        int expected; // 2 for any 2xx, 354 for DATA's go-ahead
    };
    const Command commands[] = {
        {Step::Greeting, QByteArray(), 2},
        {Step::Helo, "HELO " + clientNameOf(message).toUtf8(), 2},
        {Step::MailFrom, "MAIL FROM: <" + message.from.toUtf8() + ">", 2},
        {Step::RcptTo, "RCPT TO: <" + message.to.toUtf8() + ">", 2},
        {Step::Data, "DATA", 354},
    };
    // Each wait ends only on a reply that arrived after its command went out.
    for (const Command &command : commands) {
        if (!command.line.isEmpty()) {
            if (dialogue.readAhead())
                return outOfTurn(command.step, false);
            if (!dialogue.send(command.line + "\r\n"))
                return failed(Dialogue::Wait::Lost, command.step);
        }
        const Dialogue::Wait wait = dialogue.awaitReply(bounds.replyMs);
        if (wait != Dialogue::Wait::Done)
            return failed(wait, command.step);
        const int code = dialogue.last().code;
        const bool accepted = command.expected == 2 ? code >= 200 && code <= 299 : code == command.expected;
        if (!accepted)
            return refuse(command.step);
    }

    // The block and its end mark; QUIT only after the server has judged them.
    if (dialogue.readAhead())
        return outOfTurn(Step::EndOfData, true);
    if (!dialogue.send(dataBlock(message)))
        return failed(Dialogue::Wait::Lost, Step::EndOfData);
    const Dialogue::Wait wait = dialogue.awaitReply(bounds.dataEndMs);
    if (wait != Dialogue::Wait::Done)
        return failed(wait, Step::EndOfData);
    const int code = dialogue.last().code;
    if (code < 200 || code > 299)
        return refuse(Step::EndOfData);
    fill(Outcome::Sent, Step::EndOfData);
    quit();
    return result;
}
