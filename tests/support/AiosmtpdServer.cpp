/*
 * Runs a local aiosmtpd SMTP server in a child Python process for tests and reads back what it
 * received. start writes a handler module into a temporary folder, plus a JSON file of refused
 * recipients when some were set, then tries up to kStartAttempts ports. startOn launches the
 * server on one port and polls until it greets with 220, exits or runs out of time. The handler
 * stores each message as a numbered .eml and .json pair under folder(), and messages() turns those
 * pairs into Message values in delivery order. stop, which the destructor also runs, ends the
 * process.
 */
#include "AiosmtpdServer.h"
#include "Ports.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {
// aiosmtpd needs a moment to import and bind; a slow CI machine more.
constexpr int kStartTimeoutMs = 20'000;
// Another process may take the port between our probe and the server's bind.
constexpr int kStartAttempts = 5;

// aiosmtpd loads this as qv_mailbox.Mailbox, with the mail folder and the optional refusals file
// as arguments. Each file is written under a .part name and moved into place with os.replace, and
// the .eml is placed before the .json. So once messages() sees a .json, its .eml is complete.
// Numbering starts at 1 in each server process.
const char *const kHandlerModule = R"PY(
import email, email.policy, json, os

class Mailbox:
    """Writes each delivered message as NNNNNN.eml (raw) and NNNNNN.json.
    An optional JSON file {"addresses": [...], "reply": "550 ..."} names
    recipients that RCPT TO refuses."""

    def __init__(self, folder, refusals=None):
        self.folder = folder
        self.count = 0
        self.refused = set()
        self.refusal = None
        if refusals:
            with open(refusals, encoding="utf-8") as f:
                settings = json.load(f)
            self.refused = set(settings["addresses"])
            self.refusal = settings["reply"]

    @classmethod
    def from_cli(cls, parser, *args):
        if len(args) not in (1, 2):
            parser.error("Mailbox takes the folder and, optionally, the refusals file")
        return cls(*args)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return self.refusal
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        stem = os.path.join(self.folder, "%06d" % self.count)
        content = envelope.content
        msg = email.message_from_bytes(content, policy=email.policy.default)
        try:
            body = msg.get_content()
        except Exception as error:
            body = None
        info = {
            "helo": session.host_name,
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "subject": None if msg["subject"] is None else str(msg["subject"]),
            "content_type": msg.get_content_type(),
            "charset": msg.get_content_charset(),
            "cte": msg.get("Content-Transfer-Encoding"),
            "body": body,
            "defects": [type(d).__name__ for d in msg.defects],
        }
        with open(stem + ".eml.part", "wb") as f:
            f.write(content)
        os.replace(stem + ".eml.part", stem + ".eml")
        with open(stem + ".json.part", "w", encoding="utf-8") as f:
            json.dump(info, f)
        os.replace(stem + ".json.part", stem + ".json")
        return "250 Message accepted for delivery"
)PY";

// True once something on the port greets like an SMTP server.
bool greets(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(500))
        return false;
    QByteArray greeting;
    // Reads until a line break arrives or no data comes for two seconds, so a greeting that
    // arrives in pieces is joined up.
    while (!greeting.contains('\n') && socket.waitForReadyRead(2000))
        greeting += socket.readAll();
    // QUIT ends the SMTP session before the socket is dropped.
    socket.write("QUIT\r\n");
    socket.waitForBytesWritten(500);
    socket.waitForReadyRead(500);
    socket.abort();
    return greeting.startsWith("220");
}
} // namespace

AiosmtpdServer::AiosmtpdServer() = default;

// Must be called before start(), which writes the refusals file, and before startOn, which passes
// that file to the handler. An empty list means no file and no refusals.
void AiosmtpdServer::setRefusedRecipients(const QStringList &addresses, const QString &reply)
{
    m_refused = addresses;
    m_refusal = reply;
}

AiosmtpdServer::~AiosmtpdServer()
{
    stop();
}

QString AiosmtpdServer::folder() const
{
    // The handler writes messages here and messages() reads them from here.
    return m_dir.filePath(QStringLiteral("mail"));
}

bool AiosmtpdServer::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    QDir().mkpath(folder());
    QFile module(m_dir.filePath(QStringLiteral("qv_mailbox.py")));
    if (!module.open(QIODevice::WriteOnly) || module.write(kHandlerModule) < 0) {
        m_error = QStringLiteral("cannot write the handler module");
        return false;
    }
    module.close();
    if (!m_refused.isEmpty()) {
        QFile refusals(m_dir.filePath(QStringLiteral("refusals.json")));
        const QJsonObject settings{{QStringLiteral("addresses"), QJsonArray::fromStringList(m_refused)},
                                   {QStringLiteral("reply"), m_refusal}};
        if (!refusals.open(QIODevice::WriteOnly) || refusals.write(QJsonDocument(settings).toJson()) < 0) {
            m_error = QStringLiteral("cannot write the refusals file");
            return false;
        }
    }
    // A port of 0 from closedPort skips that attempt. If every attempt fails, m_error holds the
    // reason from the last attempt that reached startOn.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        const quint16 port = closedPort();
        if (port != 0 && startOn(port))
            return true;
    }
    return false;
}

bool AiosmtpdServer::startOn(quint16 port)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // PYTHONPATH lets "-c qv_mailbox.Mailbox" import the module written to the temporary folder,
    // and PYTHONDONTWRITEBYTECODE keeps a bytecode cache out of that folder.
    environment.insert(QStringLiteral("PYTHONPATH"), m_dir.path());
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // stdout and stderr go to one log, appended to across attempts, which is read back if the
    // process exits early.
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"),
                          QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-c"),
                          QStringLiteral("qv_mailbox.Mailbox"), folder()};
    // The refusals file is passed only when start() wrote it, and it becomes Mailbox's optional
    // second argument.
    if (!m_refused.isEmpty())
        arguments.append(m_dir.filePath(QStringLiteral("refusals.json")));
    m_process.start(QStringLiteral(QV_TEST_PYTHON), arguments);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // Probes every 50 ms until the server greets, the process exits (after which start() tries
    // another port), or 20 s pass.
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            QFile log(m_dir.filePath(QStringLiteral("server.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("aiosmtpd ended: ") + QString::fromUtf8(log.readAll()).trimmed();
            return false;
        }
        if (greets(port)) {
            m_port = port;
            return true;
        }
        QThread::msleep(50);
    }
    m_error = QStringLiteral("aiosmtpd did not answer in time");
    // The process may still be running after the deadline, so it is ended before a later attempt
    // reuses m_process.
    stop();
    return false;
}

void AiosmtpdServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate asks the process to exit, and kill follows only if it has not finished within five
    // seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QList<AiosmtpdServer::Message> AiosmtpdServer::messages() const
{
    QList<Message> list;
    const QDir dir(folder());
    // Sorted by name; since the names are zero-padded six-digit counters, this is delivery order.
    // For example, "000002.json" pairs with "000002.eml" through chopped(5).
    const QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QFile info(dir.filePath(name));
        QFile raw(dir.filePath(name.chopped(5) + QStringLiteral(".eml")));
        // A pair whose files cannot both be opened is skipped, and the rest of the list is still
        // built.
        if (!info.open(QIODevice::ReadOnly) || !raw.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(info.readAll()).object();
        Message message;
        message.heloName = object.value(QStringLiteral("helo")).toString();
        message.mailFrom = object.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue &value : object.value(QStringLiteral("rcpt_tos")).toArray())
            message.recipients.append(value.toString());
        message.raw = raw.readAll();
        // The handler writes null for a missing subject, charset, transfer encoding or body, and
        // toString turns null into an empty string.
        message.subject = object.value(QStringLiteral("subject")).toString();
        message.contentType = object.value(QStringLiteral("content_type")).toString();
        message.charset = object.value(QStringLiteral("charset")).toString();
        message.transferEncoding = object.value(QStringLiteral("cte")).toString();
        message.body = object.value(QStringLiteral("body")).toString();
        for (const QJsonValue &value : object.value(QStringLiteral("defects")).toArray())
            message.defects.append(value.toString());
        list.append(message);
    }
    return list;
}
