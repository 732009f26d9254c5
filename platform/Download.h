// The download dialog: a file fetched from the web into a place the user
// picks, as the system's download dialog did for a link.
//
// Start() asks where to save the file with the owner window's kind of save
// dialog (CommonDialog, so tests answer it), proposing a name the caller made;
// then the file is fetched in the background while a small modeless window
// shows its progress and offers "Cancel". The owner window stays usable all
// the while, and several downloads may run side by side.
//
// What it holds to, whatever the address or the server sends:
// - Only absolute http and https addresses are fetched (redirects included);
//   anything else is refused with a message before any dialog.
// - The file is written only to the path the user confirmed, as a whole
//   (a temporary file in the same folder, renamed over the target once every
//   byte has arrived), read and write for its owner, readable for the others,
//   never executable, even when it replaces an executable file. It is never
//   opened or run.
// - A failure (refused, no answer within the time-out, an answer other than
//   2xx, a body cut short or larger than the transfer takes) says so in a
//   message and leaves no file behind: a file that was already there stays as
//   it was. A cancel, by the button or by closing the owner window, ends the
//   transfer and leaves nothing either, without a message.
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
    // Large files take long: the whole transfer may last this many seconds.
    static constexpr int kDefaultTimeoutSeconds = 300;
    enum class State { Idle, Running, Saved, Failed, Cancelled };

    // The download lives as a child of `owner`; closing or destroying the
    // owner cancels it.
    explicit FileDownload(QWidget *owner);
    ~FileDownload() override;

    // Seconds for the whole transfer; below 1 leaves the time-out as it was.
    void setTimeoutSeconds(int seconds);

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
    void poll();
    void finish(State state, const QString &failure = QString());
    QString save(); // the failure, empty when the file was written

    QPointer<QWidget> m_owner;
    std::unique_ptr<Inet> m_inet;
    int m_timeoutSeconds = kDefaultTimeoutSeconds;
    QString m_url;
    QString m_target;
    State m_state = State::Idle;
    QTimer *m_poll = nullptr;
    QPointer<QDialog> m_window; // the owner may take it down first
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPointer<QPushButton> m_cancel;
};
