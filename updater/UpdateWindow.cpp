#include "UpdateWindow.h"

#include "platform/Environment.h"
#include "platform/EventPump.h"
#include "platform/FileWrite.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Versions.h"
#include "updater/Install.h"
#include "updater/ReleaseMarker.h"
#include "updater/Signature.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>

namespace {
// How long one pass of a wait sleeps when no event arrives.
constexpr int kWaitSliceMs = 20;
} // namespace

form1::form1(const UpdateSource &source, QWidget *parent) : Form(parent), m_source(source)
{
    setObjectName(QStringLiteral("form1"));
    setWindowTitle(applicationTitle());
    // A fixed single border: no maximize, no minimize, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Twips::toPixels(3375), Twips::toPixels(855));

    ProgressBar1 = new ProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->Move(120, 60, 3135, 255);
    ProgressBar1->SetMin(0);
    ProgressBar1->SetMax(100);

    cmdDownload = new CommandButton(this, QStringLiteral("Download"));
    cmdDownload->setObjectName(QStringLiteral("cmdDownload"));
    cmdDownload->Move(120, 360, 1575, 375);

    Command1 = new CommandButton(this, QStringLiteral("Exit"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->Move(2040, 360, 1215, 375);

    setTabOrder(cmdDownload, Command1);
    cmdDownload->setFocus();
    connect(cmdDownload, &QPushButton::clicked, this, &form1::cmdDownload_Click);
    connect(Command1, &QPushButton::clicked, this, &form1::Command1_Click);

    Inet1.setRequestTimeout(m_source.requestTimeout);
    // A program takes long to come over a slow line: only a stall ends it.
    Inet1.setTimeoutMode(Inet::TimeoutMode::Stall);

    // On load: the bar hidden until a download starts, the window in the middle of the screen.
    ProgressBar1->SetVisible(false);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void form1::Command1_Click()
{
    close();
}

void form1::stopRequested()
{
    // The close box during a download: give it up; the window goes when the
    // handler has returned, without installing or starting anything.
    m_cancelled = true;
    Inet1.Cancel();
}

void form1::cmdDownload_Click()
{
    {
        const Form::Busy busy(this);
        Command1->SetEnabled(false);
        cmdDownload->SetEnabled(false);
        QString failure;
        bool installed = false;
        {
            const BusyPointer pointer;
            ProgressBar1->SetValue(ProgressBar1->Min());
            ProgressBar1->SetVisible(true);
            installed = DownloadAndInstall(failure);
            // A download that was not installed is reported at once, before
            // the normal pointer is back.
            if (!installed && !m_cancelled)
                MsgBox::Show(notInstalledText() + QStringLiteral("\r\n") + failure, MsgBox::OkOnly,
                             MsgBox::Exclamation, applicationTitle(), this);
        }
        if (m_cancelled)
            return;
        if (installed)
            MsgBox::Show(QStringLiteral("Download Complete"), MsgBox::OkOnly, MsgBox::NoIcon, applicationTitle(), this);
        ProgressBar1->SetVisible(false);
        Command1->SetEnabled(true);
        cmdDownload->SetEnabled(true);
    }
    // Whether a new one was installed or not, the user goes on with qv3.
    Shell::StartProgram(QStringLiteral("qv3"));
    close();
}

bool form1::DownloadAndInstall(QString &failure)
{
    QString reason;
    const std::unique_ptr<QTemporaryFile> file = Install::CreateTemporary(Environment::programFolder(), reason);
    if (!file) {
        failure = QStringLiteral("The program folder cannot be written: ") + reason;
        return false;
    }
    DownloadFile(m_source.programUrl(), *file);
    if (m_cancelled)
        return false;
    // A write that failed ended the transfer: its reason is the file's.
    if (!m_writeFailure.isEmpty() || file->error() != QFileDevice::NoError || !file->flush()) {
        failure = QStringLiteral("The download could not be written: ")
                  + (m_writeFailure.isEmpty() ? file->errorString() : m_writeFailure);
        return false;
    }
    if (const QString why = TransferFailure(); !why.isEmpty()) {
        failure = QStringLiteral("The download failed: ") + why;
        return false;
    }
    if (file->size() == 0) {
        failure = QStringLiteral("Nothing was received.");
        return false;
    }
    const QByteArray signature = FetchSignature(failure);
    if (m_cancelled || signature.isEmpty())
        return false;
    // What is checked is what was written, read back from the file that is installed.
    if (!file->seek(0)) {
        failure = QStringLiteral("The download could not be read back: ") + file->errorString();
        return false;
    }
    const QByteArray written = file->readAll();
    if (!Signature::Verify(m_source.publicKeyHex, written, signature)) {
        failure = Signature::ParsePublicKey(m_source.publicKeyHex).isEmpty()
                      ? QStringLiteral("This updater holds no key to check a download with.")
                      : QStringLiteral("The download is not signed by the publisher of Quovane.");
        return false;
    }
    if (!IsNewerThanInstalled(written, failure) || m_cancelled)
        return false;
    return Install::ReplaceAtomically(*file, Environment::programFile(QStringLiteral("qv3")), failure);
}

bool form1::IsNewerThanInstalled(const QByteArray &program, QString &failure) const
{
    const QString offered = ReleaseMarker::VersionOf(program);
    if (offered.isEmpty()) {
        failure = QStringLiteral("The download does not say which version it is.");
        return false;
    }
    // An installed qv3 that names no version (from before versions were
    // marked, damaged, or missing) is older than every marked release.
    const QString installed = ReleaseMarker::VersionOfFile(Environment::programFile(QStringLiteral("qv3")));
    if (!installed.isEmpty() && !Versions::IsNewer(offered, installed)) {
        failure = QStringLiteral("The download is version %1, not newer than the installed version %2.")
                      .arg(offered, installed);
        return false;
    }
    return true;
}

QByteArray form1::FetchSignature(QString &failure)
{
    if (Inet1.Execute(m_source.signatureUrl()))
        WaitForTransfer();
    if (m_cancelled)
        return {};
    if (const QString why = TransferFailure(); !why.isEmpty()) {
        failure = QStringLiteral("The signature of the download could not be fetched: ") + why;
        return {};
    }
    // Reading one byte more than a signature tells a longer answer from a signature.
    QByteArray signature;
    while (signature.size() <= Signature::kSignatureBytes) {
        const QByteArray chunk = Inet1.GetChunk(Signature::kSignatureBytes + 1 - int(signature.size()));
        if (chunk.isEmpty())
            break;
        signature += chunk;
    }
    if (signature.size() != Signature::kSignatureBytes) {
        failure = QStringLiteral("The download has no valid signature.");
        return {};
    }
    failure.clear();
    return signature;
}

QString form1::TransferFailure()
{
    if (Inet1.LastError() != Inet::Error::None)
        return Inet1.LastErrorText();
    const int status = Inet1.StatusCode();
    if (status < 200 || status > 299)
        return QStringLiteral("The server answered \"%1\"").arg(Inet1.GetHeader().section(QStringLiteral("\r\n"), 0, 0));
    return QString();
}

bool form1::WaitAMoment()
{
    if (!m_cancelled)
        EventPump::WaitEvents(kWaitSliceMs);
    return !m_cancelled;
}

bool form1::WaitForTransfer()
{
    while (Inet1.StillExecuting())
        if (!WaitAMoment())
            return false;
    return !m_cancelled;
}

void form1::DownloadFile(const QString &strURL, QFileDevice &destination)
{
    DoEvents();
    m_writeFailure.clear();
    Inet1.setURL(strURL);
    // The whole file, from its first byte.
    if (!Inet1.Execute(QString(), QStringLiteral("GET"), QByteArray(), QStringLiteral("Range: bytes=0-\r\n")))
        return;
    // Chunks of kChunkBytes are written as they arrive (the last one may be
    // shorter), until the transfer has ended and every byte is written. The
    // length is read with the first chunk, when the answer's headers are in.
    bool lengthRead = false;
    qint64 total = 0;
    qint64 received = 0;
    for (;;) {
        const bool running = Inet1.StillExecuting();
        const QByteArray chunk = Inet1.GetChunk(kChunkBytes);
        if (chunk.isEmpty()) {
            if (!running || !WaitAMoment())
                return; // the whole body is written, or the transfer's error decides
            continue;
        }
        if (!lengthRead) {
            total = AnnouncedLength(Inet1.GetHeader(QStringLiteral("Content-Length")));
            lengthRead = true;
        }
        if (!FileWrite::Append(destination, chunk, m_writeFailure)) {
            Inet1.Cancel();
            return;
        }
        received += chunk.size();
        if (total != 0)
            DownloadProgress(QString::number(Percent(received, total)));
        DoEvents();
        if (m_cancelled)
            return;
    }
}

void form1::DownloadProgress(const QString &percentText)
{
    bool ok = false;
    const int value = percentText.trimmed().toInt(&ok);
    if (ok && value >= 0 && value <= 100)
        ProgressBar1->SetValue(value);
}

qint64 form1::Percent(qint64 received, qint64 total)
{
    if (total == 0)
        return 0;
    // Exact integer arithmetic: a half is a half, not 12.4999...
    const bool negative = (received < 0) != (total < 0);
    const qint64 n = std::llabs(received) * 100;
    const qint64 d = std::llabs(total);
    qint64 q = n / d;
    const qint64 twiceRest = 2 * (n % d);
    if (twiceRest > d || (twiceRest == d && q % 2 != 0))
        ++q;
    return negative ? -q : q;
}

qint64 form1::AnnouncedLength(const QString &value)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?(?:\d+(?:\.\d*)?|\.\d+)))"));
    const QRegularExpressionMatch m = number.match(value);
    if (!m.hasMatch())
        return 0;
    const double length = std::nearbyint(m.captured(1).toDouble()); // a half to the even neighbour
    // The count is a 32-bit number; anything beyond is no usable length.
    if (!std::isfinite(length) || length > 2147483647.0 || length < -2147483648.0)
        return 0;
    return qint64(length);
}
