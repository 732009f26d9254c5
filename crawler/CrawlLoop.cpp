// The crawl loop: from the start URL it works through the URL grid one
// "Pending" row at a time, from the top, so a site is crawled breadth-first in
// the order its links were found. Each page is fetched, harvested for
// addresses, links and files, and recorded with its status, title and
// description; pages with status "200" join the site maps.
//
// The loop runs inside the start button's handler and lets events run between
// its steps, so the window stays usable: the user may switch pages, edit
// cells, remove failed rows or press "Pause", which always stops a running
// crawl after the page in hand. Closing the window, or "Exit", waits for that
// page too. The page's results go to its own row even when rows above it were
// removed meanwhile (the row in hand follows them).
//
// The next "Pending" row comes from the grid's status index, not from a scan
// of the rows already done, so a page costs the same at row 100,000 as at
// row 10; the answer is the one a scan would give. A time-out box that holds
// 0, a negative number or no number leaves the previous time-out; the
// robots.txt fetches have the same time-out as the pages.
#include "Spider.h"

#include "RobotsRules.h"

#include "loop/LoopKit.h"
#include "loop/RowInHand.h"
#include "platform/FlexGrid.h"
#include "platform/Inet.h"
#include "shared/PageFields.h"
#include "shared/TextCleaning.h"

namespace {
const QString kEmptyStartBox = QStringLiteral("http://");
const QString kFirstCaption = QStringLiteral("Go!");
const QString kStopMessage = QStringLiteral("Let me finish scanning the curernt URL,\r\nand then I will stop.");
// The busy picture slides 10 twips a tick and starts again once past 1920.
constexpr int kBusyStep = 10;
constexpr int kBusyRestartAfter = 1920;

// The page text as the harvest of links and the page fields read it: tabs
// made blanks, CR and LF deleted, so that lines are joined without a blank.
QString withLinesJoined(QString text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}
} // namespace

// "Go!" writes the start row; "Pause" always stops a running crawl; an empty
// start box only keeps a crawl from starting.
void Spider::CmdToggle_Click()
{
    if (!isRunning) {
        if (Text1->Text() == kEmptyStartBox)
            return;
        if (CmdToggle->Caption() == kFirstCaption)
            MSHFlexGrid1->GridListAppend({FlexGrid::Pending(), Text1->Text(), kStartReferrer});
    }
    Toggle();
}

// Enter in the start box presses the start button.
void Spider::Text1_KeyDown(int keyCode, Qt::KeyboardModifiers)
{
    if (keyCode == Qt::Key_Return || keyCode == Qt::Key_Enter)
        CmdToggle->Click();
}

void Spider::Toggle()
{
    // While a stop is pending the loop is still finishing its page: a press does nothing.
    ToggleLoop(this, isRunning, loopActive, kStopMessage, [this] { MainLoop(); }, AfterToggle::RunEvents);
}

void Spider::MainLoop()
{
    RunGuard run(this, isRunning, loopActive, CmdToggle);
    RowInHand inHand(MSHFlexGrid1, currentRow, kUrlColumn);
    failedCount = 0;
    // robots.txt rules are read again in each run.
    m_robots->Clear();
    Timer1->SetEnabled(true);
    Image1->SetVisible(true);

    while (isRunning) {
        if (!run.pump())
            return;
        const int row = MSHFlexGrid1->FirstPendingRow();
        if (row < 1) {
            if (!run.endOfList(kNoMorePendingUrls) || !run.pump())
                return;
            break;
        }
        currentRow = row;
        const QString pageURL = MSHFlexGrid1->TextMatrix(row, kUrlColumn);
        inHand.take(pageURL);
        if (!crawlPage(pageURL, inHand, run) || !run.pump())
            return;
    }
    run.finish();
    Timer1->SetEnabled(false);
    Image1->SetVisible(false);
    run.pump();
}

bool Spider::crawlPage(const QString &pageURL, const RowInHand &inHand, const RunGuard &run)
{
    const WindowPump pump(this);
    // The box's whole number of seconds; Inet keeps its time-out for anything below 1.
    if (const std::optional<int> seconds = PageFields::WholeNumberFromBox(Text6->Text(), 0))
        WebSpider->setRequestTimeout(*seconds);
    // Events run before the fetch: it blocks, and runs none while it waits.
    if (!pump())
        return false;
    // Only http and https are fetched (an address without a scheme is http);
    // anything else is a failed fetch: no text, no header, status "".
    QString pageBody = WebSpider->OpenURL(pageURL);
    noteStartRedirect(inHand);
    if (!pump())
        return false;
    StatusBar1->SetPanelText(5, pageURL);
    QString pageText = withLinesJoined(pageBody);
    if (!pump())
        return false;

    // E-mail addresses are looked for where the lines were blanks, so words
    // of two lines are not glued into one address.
    if (Check3->isTicked()) {
        RemoveLineBreaks(pageBody);
        if (!harvestEmails(pageBody, pageURL))
            return false;
    }
    pageBody.clear();
    if (!harvestLinks(pageText, pageURL))
        return false;
    // A pause or a close during a long pattern call of the page ended that
    // call: the row stays "Pending", to be crawled again whole.
    if (run.patternCallEnded())
        return true;
    return recordPage(pageText, pageURL, inHand, run);
}

// The busy picture slides to the right and starts again at the left.
void Spider::Timer1_Timer()
{
    if (Image1->Left() > kBusyRestartAfter)
        Image1->SetLeft(0);
    Image1->SetLeft(Image1->Left() + kBusyStep);
}

// The start row's fetch sets the site and folder the locks keep to: those of
// the address it moved to when it was redirected, else those of the start
// row and the start box. Other pages leave them as they are.
void Spider::noteStartRedirect(const RowInHand &inHand)
{
    if (!inHand.held() || MSHFlexGrid1->TextMatrix(currentRow, kReferrerColumn) != kStartReferrer)
        return;
    const QString finalURL = WebSpider->FinalURL();
    m_redirectedStart = finalURL == WebSpider->URL() ? QString() : finalURL;
}
