// The download dialog: a file fetched from the web into a place the user
// picks, as a browser's download dialog does for a link.
//
// Start() asks where to save the file with the owner window's kind of save
// dialog (CommonDialog, so tests answer it), opened in the user's download
// folder and proposing a name the caller made; a file that is there already is
// replaced only when the user says so (else the dialog comes back). Then the
// file is fetched in the background while a small modeless window shows its
// progress and offers "Cancel". The owner window stays usable all the while,
// and several downloads may run side by side.
//
// What it holds to, whatever the address or the server sends:
// - Only absolute http and https addresses are fetched (redirects included);
//   anything else is refused with a message before any dialog.
// - The file is written only to the path the user confirmed, as a whole
//   (a temporary file in the same folder, renamed over the target once every
//   byte has arrived), read and write for its owner, readable for the others,
//   never executable, even when it replaces an executable file. It is never
//   opened or run.
// - Nothing is ever written through a symbolic link: a link at the chosen
//   name is itself replaced (after the question, as any file there), wherever
//   it points. The folder is held open from the moment the user confirms the
//   path, so the file goes into that folder even when its path is swapped
//   for a link meanwhile; the temporary file is made anew there (a name that
//   exists, a planted link included, is never opened).
// - A failure (refused, a transfer that stalls, an answer other than 2xx, a
//   body cut short or larger than the transfer takes) says so in a message
//   and leaves no file behind: a file that was already there stays as it was.
//   A transfer that keeps delivering is never cut off, however long it takes.
//   A cancel (the button, Esc, closing the progress window, or the owner
//   window really closing or going away) ends the transfer and leaves nothing
//   either, without a message. A close of the owner that the owner refuses
//   (a crawl finishing its page first) leaves the download running.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPushButton>
#include <QPointer>
#include <QString>

#include <memory>

class Inet;
class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

class FileDownload : public QObject {
    Q_OBJECT
public:
    // A transfer that brings less than Inet::kStallBytes of its body in this many seconds has stalled.
    static constexpr int kDefaultTimeoutSeconds = 300;
    enum class State { Idle, Running, Saved, Failed, Cancelled };

    // The download lives as a child of `owner`; closing (for good) or
    // destroying the owner cancels it.
    explicit FileDownload(QWidget *owner);
    ~FileDownload() override;

    // Seconds of the stall time-out; below 1 leaves it as it was.
    void setTimeoutSeconds(int seconds);

    // Where the save dialog opens: the user's download folder (the home
    // folder when there is none).
    static QString DownloadFolder();
    // Tests point it at a folder of their own; empty gives the user's back.
    static void setDownloadFolderForTests(const QString &folder);

    // Checks `url`, asks for the path (the dialog proposes `proposedName`) and
    // starts the transfer. False when the address was refused (with a
    // message) or the dialog was cancelled (quietly): nothing runs then.
    bool Start(const QString &url, const QString &proposedName);
    void Cancel();

    State state() const { return m_state; }
    QString targetPath() const { return m_target; }
    // The progress window while the transfer runs (null otherwise).
    QDialog *progressWindow() const { return m_window; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    // The download has ended: saved, failed or cancelled.
    void finished(FileDownload::State state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString askForTarget(const QString &proposedName); // empty when the user gave up
    void poll();
    void finish(State state, const QString &failure = QString());
    QString save(); // the failure, empty when the file was written
    void releaseFolder();

    QPointer<QWidget> m_owner;
    std::unique_ptr<Inet> m_inet;
    int m_timeoutSeconds = kDefaultTimeoutSeconds;
    QString m_url;
    QString m_target;
    int m_folder = -1; // the confirmed folder, held open while the download runs
    State m_state = State::Idle;
    QTimer *m_poll = nullptr;
    QPointer<QDialog> m_window; // the owner may take it down first
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPointer<QPushButton> m_cancel;
    // The owner has been asked to close; whether it does shows in its Hide.
    bool m_ownerClosing = false;
};
