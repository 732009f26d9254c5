// The updater's window: a progress bar, "Download" and "Exit".
//
// "Download" fetches the new qv3 into a temporary file of the program folder,
// fetches its signature and installs the file only when the signature
// verifies (Signature.h), atomically (Install.h); whatever happens it then
// starts qv3 from the program folder and closes. Closing the window while a
// download runs cancels it: nothing is installed and nothing is started.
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

    // Fetches `strURL` and writes its body into `strDestination` (open for
    // writing), moving the progress bar as it goes.
    void DownloadFile(const QString &strURL, QFileDevice &strDestination);
    // Sets the progress bar to the percentage given as text; a value outside
    // 0 to 100 leaves it as it was.
    void DownloadProgress(const QString &intPercent);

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
    // Steps 4 and 5 of a download: fetch, check and install; false, with the
    // reason, when the new program was not installed.
    bool DownloadAndInstall(QString &failure);
    QByteArray FetchSignature(QString &failure);
    // Lets events run while Inet1 works; false when the wait was given up
    // (the window closed, or the bound passed) and the request cancelled.
    bool WaitForTransfer();

    UpdateSource m_source;
    Inet Inet1;
    bool m_cancelled = false;
};
