#include "Download.h"

#include "CommonDialog.h"
#include "FileWrite.h"
#include "Inet.h"
#include "MessageBox.h"
#include "Shell.h"

#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kTitle = QStringLiteral("Download");
constexpr int kPollMs = 50;
constexpr int kChunkBytes = 1 << 20;
// rw-r--r--: whatever the file replaces, it is no program.
constexpr mode_t kFileMode = 0644;
// Random temporary names that are all taken mean someone is planting them.
constexpr int kTemporaryAttempts = 100;

QString &downloadFolderOverride()
{
    static QString folder;
    return folder;
}

// A new file in `folder`, made under a fresh random name: O_EXCL refuses any
// name that exists, a link planted there included, so nothing is opened
// through a link. -1, with errno, when none could be made.
int createTemporary(int folder, QByteArray &name)
{
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        name = ".download-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36) + ".part";
        const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
} // namespace

QString FileDownload::DownloadFolder()
{
    if (!downloadFolderOverride().isEmpty())
        return downloadFolderOverride();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void FileDownload::setDownloadFolderForTests(const QString &folder)
{
    downloadFolderOverride() = folder;
}

FileDownload::FileDownload(QWidget *owner) : QObject(owner), m_owner(owner), m_inet(std::make_unique<Inet>())
{
    m_inet->setRequestTimeout(m_timeoutSeconds);
    m_inet->setTimeoutMode(Inet::TimeoutMode::Stall);
    if (owner)
        owner->installEventFilter(this);
}

FileDownload::~FileDownload()
{
    // Ends the transfer; nothing is written.
    m_inet.reset();
    releaseFolder();
    delete m_window;
}

void FileDownload::setTimeoutSeconds(int seconds)
{
    if (seconds >= 1) {
        m_timeoutSeconds = seconds;
        m_inet->setRequestTimeout(seconds);
    }
}

bool FileDownload::Start(const QString &url, const QString &proposedName)
{
    if (m_state == State::Running)
        return false;
    if (!Shell::isWebAddress(url)) {
        MsgBox::Show(QStringLiteral("Only http and https addresses can be downloaded:\r\n") + url, MsgBox::OkOnly,
                     MsgBox::Exclamation, kTitle, m_owner);
        return false;
    }
    const QString target = askForTarget(proposedName);
    if (target.isEmpty())
        return false;

    m_url = url.trimmed();
    m_target = target;
    // The folder the user confirmed, held from now on: a path swapped later
    // for a link to elsewhere cannot redirect the file.
    m_folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder < 0) {
        finish(State::Failed, QStringLiteral("The folder could not be opened: ") + FileWrite::LastSystemError());
        return true;
    }
    if (!m_inet->Execute(m_url)) {
        finish(State::Failed, m_inet->LastErrorText());
        return true;
    }
    m_state = State::Running;

    m_window = new QDialog(m_owner, Qt::Dialog);
    m_window->setObjectName(QStringLiteral("downloadProgress"));
    m_window->setWindowTitle(kTitle);
    m_window->setModal(false);
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *layout = new QVBoxLayout(m_window);
    m_label = new QLabel(m_window);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(QStringLiteral("Saving\r\n%1\r\nto\r\n%2").arg(m_url, m_target));
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    m_bar = new QProgressBar(m_window);
    m_bar->setRange(0, 0); // busy until a length is known
    layout->addWidget(m_bar);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_window);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, &FileDownload::Cancel);
    // Closing the progress window is a cancel too, and so is Esc there (the
    // dialog's reject hides it without a close event).
    m_window->installEventFilter(this);
    connect(m_window, &QDialog::rejected, this, &FileDownload::Cancel);
    m_window->show();

    m_poll = new QTimer(this);
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &FileDownload::poll);
    m_poll->start();
    return true;
}

QString FileDownload::askForTarget(const QString &proposedName)
{
    CommonDialog dialog(m_owner);
    dialog.DialogTitle = kTitle;
    dialog.Filter = QStringLiteral("All files (*.*)|*.*");
    dialog.InitDir = DownloadFolder();
    dialog.FileName = proposedName;
    for (;;) {
        dialog.ShowSave();
        const QString chosen = dialog.FileName;
        if (chosen.isEmpty())
            return QString();
        const QFileInfo existing(chosen);
        if (!existing.exists() && !existing.isSymLink())
            return chosen;
        // Enter keeps the file that is there.
        const QString question = QStringLiteral("%1 already exists.\r\nDo you want to replace it?").arg(existing.fileName());
        const MsgBox::Result answer =
            MsgBox::Show(question, MsgBox::YesNo, MsgBox::Exclamation, kTitle, m_owner, MsgBox::No);
        if (answer == MsgBox::Yes)
            return chosen;
        if (answer != MsgBox::No)
            return QString();
        // Back to the dialog, at the name the user chose, to pick another.
        dialog.FileName = chosen;
    }
}

void FileDownload::Cancel()
{
    if (m_state != State::Running)
        return;
    m_inet->Cancel();
    finish(State::Cancelled);
}

bool FileDownload::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        Cancel();
    } else if (watched == m_owner && event->type() == QEvent::Close) {
        // The owner may refuse to close (a crawl finishes its page first):
        // only a close that goes through hides it, within this same close.
        m_ownerClosing = true;
        QTimer::singleShot(0, this, [this] { m_ownerClosing = false; });
    } else if (watched == m_owner && event->type() == QEvent::Hide && m_ownerClosing) {
        Cancel();
    }
    return QObject::eventFilter(watched, event);
}

void FileDownload::poll()
{
    if (m_inet->StillExecuting()) {
        const qint64 received = m_inet->BytesReceived();
        const qint64 expected = m_inet->BytesExpected();
        if (expected > 0) {
            m_bar->setRange(0, 1000);
            m_bar->setValue(int(qMin<qint64>(1000, received * 1000 / expected)));
            m_bar->setFormat(QStringLiteral("%1 of %2 bytes").arg(received).arg(expected));
        } else {
            m_bar->setFormat(QStringLiteral("%1 bytes").arg(received));
        }
        return;
    }
    if (m_inet->LastError() != Inet::Error::None) {
        finish(State::Failed, m_inet->LastErrorText());
        return;
    }
    const int status = m_inet->StatusCode();
    if (status < 200 || status > 299) {
        const QString statusLine = m_inet->GetHeader().section(QStringLiteral("\r\n"), 0, 0);
        finish(State::Failed, QStringLiteral("The server answered \"%1\".").arg(statusLine));
        return;
    }
    const QString failure = save();
    finish(failure.isEmpty() ? State::Saved : State::Failed, failure);
}

QString FileDownload::save()
{
    QByteArray temporary;
    const int fd = createTemporary(m_folder, temporary);
    if (fd < 0)
        return QStringLiteral("The file could not be created: ") + FileWrite::LastSystemError();
    QString failure;
    {
        QFile file;
        // Unbuffered: the chunks go straight to the system (FileWrite::Append).
        if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            failure = QStringLiteral("The file could not be written: ") + file.errorString();
        } else if (::fchmod(fd, kFileMode) != 0) {
            failure = QStringLiteral("The file's permissions could not be set: ") + FileWrite::LastSystemError();
        }
        for (QByteArray chunk = m_inet->GetChunk(kChunkBytes); failure.isEmpty() && !chunk.isEmpty();
             chunk = m_inet->GetChunk(kChunkBytes)) {
            QString reason;
            if (!FileWrite::Append(file, chunk, reason))
                failure = QStringLiteral("The file could not be written: ") + reason;
        }
        if (failure.isEmpty() && ::fsync(fd) != 0)
            failure = QStringLiteral("The file could not be written: ") + FileWrite::LastSystemError();
    }
    // A rename never follows a link at the name: a link there is replaced itself.
    const QByteArray name = QFile::encodeName(QFileInfo(m_target).fileName());
    if (failure.isEmpty() && ::renameat(m_folder, temporary.constData(), m_folder, name.constData()) != 0)
        failure = QStringLiteral("The file could not be written: ") + FileWrite::LastSystemError();
    if (!failure.isEmpty())
        ::unlinkat(m_folder, temporary.constData(), 0);
    return failure;
}

void FileDownload::releaseFolder()
{
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = -1;
}

void FileDownload::finish(State state, const QString &failure)
{
    m_state = state;
    releaseFolder();
    if (m_poll)
        m_poll->stop();
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->hide();
        m_window->deleteLater();
        m_window = nullptr;
        m_cancel = nullptr;
    }
    if (state == State::Failed)
        MsgBox::Show(QStringLiteral("The download of\r\n%1\r\nfailed. %2").arg(m_url, failure), MsgBox::OkOnly,
                     MsgBox::Exclamation, kTitle, m_owner);
    emit finished(state);
}
