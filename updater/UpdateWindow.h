// The updater's window: a progress bar, "Download" and "Exit".
//
// "Download" fetches the new qv3 into a temporary file of the program folder,
// writing it as it arrives while the bar shows how far it has come, fetches
// its signature and installs the file only when the signature verifies
// (Signature.h) and the version it carries is newer than the installed qv3's
// (ReleaseMarker.h), atomically (Install.h); whatever happens it then starts
// qv3 from the program folder and closes. The download may take as long as it
// keeps delivering; one that stalls fails. Closing the window while a download
// runs cancels it: nothing is installed and nothing is started.
#pragma once

#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Inet.h"
#include "updater/UpdateSource.h"

class QFileDevice;

class form1 : public Form {
    Q_OBJECT
public:
    // The caption, which is also the title of the updater's message boxes.
    static QString applicationTitle() { return QStringLiteral("Quovane 3 Update"); }
    // The first line of the message when a download is not installed.
    static QString notInstalledText() { return QStringLiteral("The update was not installed."); }
    static constexpr int kChunkBytes = 1024;

    explicit form1(const UpdateSource &source = UpdateSource::FromBuild(), QWidget *parent = nullptr);

    ProgressBar *ProgressBar1 = nullptr; // hidden whenever no download runs
    CommandButton *cmdDownload = nullptr; // "Download"
    CommandButton *Command1 = nullptr;    // "Exit"

    // Fetches `strURL` and writes its body into `destination` (open for
    // writing) while it arrives, moving the progress bar as it goes. A write
    // that fails ends the transfer, keeping the system's reason.
    void DownloadFile(const QString &strURL, QFileDevice &destination);
    // Sets the progress bar to the percentage given as text; a value outside
    // 0 to 100 leaves it as it was.
    void DownloadProgress(const QString &percentText);

    // The percentage of `received` in `total`, to the nearest whole number, a
    // half to the even neighbour.
    static qint64 Percent(qint64 received, qint64 total);
    // The length a Content-Length value announces: the number at its start,
    // to the nearest whole number; 0 when it begins with none.
    static qint64 AnnouncedLength(const QString &value);

public slots:
    void cmdDownload_Click();
    void Command1_Click();

protected:
    void stopRequested() override;

private:
    // Fetches the new program, checks it and installs it; false, with the
    // reason, when it was not installed.
    bool DownloadAndInstall(QString &failure);
    QByteArray FetchSignature(QString &failure);
    // Refuses (false, with the reason) a verified program whose version is
    // not newer than the installed qv3's.
    bool IsNewerThanInstalled(const QByteArray &program, QString &failure) const;
    // Why the last transfer brought no usable answer (the transfer's failure,
    // a stall included, or an answer other than 2xx); empty when it did.
    QString TransferFailure();
    // Lets events run for a moment while Inet1 works; false when the window
    // was closed meanwhile (which cancels the request). Inet1's stall
    // time-out alone ends a transfer that stops delivering.
    bool WaitAMoment();
    bool WaitForTransfer();

    UpdateSource m_source;
    Inet Inet1;
    bool m_cancelled = false;
    QString m_writeFailure; // why DownloadFile could not write; empty when it could
};
