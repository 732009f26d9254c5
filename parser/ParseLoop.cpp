// The parse loop: "Get Data" works through the queue's "Pending" rows, fetches
// each URL, cuts its title, description and e-mail address, applies the
// settings page's search-and-replace and proper case, may mail the webmaster,
// adds a report row and marks the queue row "Scanned". The same button pauses
// after the URL in hand and resumes.
//
// The loop runs inside the button's handler and lets events run between its
// steps, so the user may edit the queue meanwhile. "Scanned" goes to the row
// of the URL in hand, not to whatever row has the number it had when it was
// taken: rows removed or inserted above it move the mark with it, and
// when the row itself is removed, or the queue is reset, the mark is dropped.
// A URL that fails stops the run (it stays "Pending"); the status bar then
// says which URL and why. A pause or a close during a long pattern call of a
// page ends that call: the page gets no row and no mail, and stays "Pending"
// for the next run. A server that refuses the welcome mail does not
// stop the run: the status bar shows its answer and the loop goes on.
#include "Quovane.h"

#include "shared/PageFields.h"
#include "mail/SmtpExchange.h"
#include "platform/FlexGrid.h"
#include "platform/Inet.h"
#include "platform/Winsock.h"
#include "loop/LoopKit.h"
#include "loop/RowInHand.h"
#include "shared/Regex.h"
#include "shared/TextCleaning.h"

#include <QPointer>

namespace {

const QString kScanned = QStringLiteral("Scanned");
// What the page-field boxes mean when they are empty.
constexpr int kTitleMaximumWhenEmpty = 100;
constexpr int kDescriptionMaximumWhenEmpty = 300;
// The queue's URL column.
constexpr int kUrlColumn = 1;

} // namespace

void Quovane::Command3_Click()
{
    Toggle();
}

void Quovane::Toggle()
{
    ToggleLoop(this, isRunning, loopActive,
               QStringLiteral("Let me finish parsing the curernt URL,\r\nand then I will stop."), [this] { MainLoop(); },
               AfterToggle::RunEvents);
}

void Quovane::MainLoop()
{
    // The window stays until the loop has returned; closing it only clears isRunning.
    RunGuard run(this, isRunning, loopActive, Command3);
    RowInHand inHand(MSHFlexGrid2, currentRow, kUrlColumn);

    while (isRunning) {
        if (!run.pump())
            return;
        ProgressBar2->SetMax(MSHFlexGrid2->Rows());
        ProgressBar2->SetMin(0);
        ProgressBar2->SetVisible(true);

        if (!run.pump())
            return;
        const int row = MSHFlexGrid2->FirstPendingRow();
        if (row < 1) {
            ProgressBar2->SetVisible(false);
            if (!run.endOfList(kNoMorePendingUrls) || !run.pump() || !run.pump())
                return;
            break;
        }
        const QString url = MSHFlexGrid2->TextMatrix(row, kUrlColumn);
        currentRow = row;
        inHand.take(url);
        // Rows added meanwhile may lie beyond the bar's maximum; it grows to show them.
        if (row > ProgressBar2->Max())
            ProgressBar2->SetMax(MSHFlexGrid2->Rows());
        ProgressBar2->SetValue(row);

        const QString failure = parseUrl(url, run);
        if (!run.alive())
            return;
        if (run.patternCallEnded())
            break;
        if (!failure.isEmpty()) {
            isRunning = false;
            StatusBar1->SetPanelText(3, QStringLiteral("Stopped at %1: %2").arg(url, failure));
            break;
        }
        if (inHand.held())
            MSHFlexGrid2->SetTextMatrix(currentRow, 0, kScanned);
        inHand.release();
        if (!run.pump())
            return;
    }
    run.finish();
    run.pump();
}

// Fetches one URL and adds its report row. Gives why the URL failed, or an
// empty text; a page that fails the "200 OK" test gets no row and no mail
// and is no failure.
QString Quovane::parseUrl(const QString &url, const RunGuard &run)
{
    QString pageText = Inet2->OpenURL(url);
    if (Inet2->LastError() != Inet::Error::None)
        return Inet2->LastErrorText();
    RemoveLineBreaks(pageText);

    if (Check7->isTicked() && !RegexTest(Inet2->GetHeader(), QStringLiteral("200 OK")))
        return QString();

    const PageFields::Field title = PageFields::Title(pageText, {Text7->Text(), kTitleMaximumWhenEmpty});
    if (!title.ok())
        return title.failure;
    const PageFields::Field description =
        PageFields::Description(pageText, {Text5->Text(), Text4->Text(), Text3->Text()}, title.text,
                                {Text6->Text(), kDescriptionMaximumWhenEmpty}, true);
    if (!description.ok())
        return description.failure;
    QString email = PageFields::Email(pageText, Check6->isTicked(), Inet2->RemoteHost());

    QString reportUrl = url;
    QString titleText = title.text;
    QString descriptionText = description.text;
    const QString find = Text11->Text();
    if (!find.isEmpty()) {
        if (Check8->isTicked())
            RegexReplace(reportUrl, find, Text12->Text());
        if (Check9->isTicked())
            RegexReplace(titleText, find, Text12->Text());
        if (Check10->isTicked())
            RegexReplace(descriptionText, find, Text12->Text());
        if (Check11->isTicked())
            RegexReplace(email, find, Text12->Text());
    }
    if (titleText.isEmpty())
        titleText = PageFields::SiteDomain(Inet2->RemoteHost());
    if (Check12->isTicked())
        titleText = ProperCase(titleText);
    if (Check13->isTicked())
        descriptionText = ProperCase(descriptionText);

    // The fields are incomplete when a pattern call was ended: nothing is sent or kept.
    if (run.patternCallEnded())
        return QString();

    if (Check15->isTicked()) {
        const QPointer<Quovane> self(this);
        const SmtpResult result = SendMailQV(Text17->Text(), Text18->Text(), Text19->Text(), Text13->Text(), email,
                                             Text14->Text(), Text15->Text());
        if (!self)
            return QString();
        if (result.outcome == SmtpResult::Outcome::Refused)
            StatusBar1->SetPanelText(3, QStringLiteral("%1: %2").arg(url, result.reason()));
        else if (!result.sent())
            return result.reason();
    }

    MSHFlexGrid1->GridListAppend({QString(), reportUrl, titleText, descriptionText, email});
    return QString();
}

// The welcome mail to one webmaster over the window's socket, with the footer
// of the settings page. The shared exchange sends each command and waits for
// its reply; the data-arrival handler only notes that a reply came.
SmtpResult Quovane::SendMailQV(const QString &myServer, const QString &myPort, const QString &myComputer,
                               const QString &myFrom, const QString &myTo, const QString &mySubject,
                               const QString &myMessage)
{
    // CR LF and the footer follow the message, also when the footer is empty.
    const SmtpMessage message{myServer, myPort, myComputer, myFrom, myTo, mySubject, myMessage, Text16->Text()};
    const QPointer<Quovane> self(this);
    return SmtpExchange::Send(*SMTPQV, message, [self](const QString &) {
        if (self)
            self->replyArrived = true;
    });
}
