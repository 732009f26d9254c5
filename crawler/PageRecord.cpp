// What the crawl records of a page after its harvest: the status read from
// the response headers, the title and the description (the page-field steps
// with the crawler's maxima, 255 when a box is empty), the row's cells, the
// counters, and for a page with status "200" an entry in each site map. Also
// the URL grid's counts, which "Remove Failed" shows too, and the two site
// maps' "Save As".
#include "Spider.h"

#include "PageStatus.h"
#include "SiteMap.h"

#include "loop/LoopKit.h"
#include "loop/RowInHand.h"
#include "platform/FlexGrid.h"
#include "platform/Inet.h"
#include "shared/PageFields.h"

namespace {
const QString kStatusOk = QStringLiteral("200");
// What an empty maximum box means.
constexpr int kMaximumWhenEmpty = 255;
} // namespace

bool Spider::recordPage(QString &pageText, const QString &pageURL, const RowInHand &inHand, const RunGuard &run)
{
    const WindowPump pump(this);
    const QString pageStatus = PageStatus(WebSpider->GetHeader());
    if (!pump())
        return false;
    // A cut that fails (a maximum that is no number, or negative) leaves the text uncut.
    const QString pageTitle = PageFields::Title(pageText, {Text9->Text(), kMaximumWhenEmpty}).text;
    const QString pageDescription =
        PageFields::Description(pageText, {Text11->Text(), Text12->Text(), Text13->Text()}, pageTitle,
                                {Text10->Text(), kMaximumWhenEmpty}, true)
            .text;
    if (run.patternCallEnded())
        return true; // the fields are incomplete: the row stays "Pending"
    if (inHand.held()) {
        MSHFlexGrid1->SetTextMatrix(currentRow, kStatusColumn, pageStatus);
        MSHFlexGrid1->SetTextMatrix(currentRow, kTitleColumn, pageTitle);
        MSHFlexGrid1->SetTextMatrix(currentRow, kDescriptionColumn, pageDescription);
    }

    if (pageStatus != kStatusOk)
        ++failedCount;
    showScanCounts(failedCount);
    StatusBar1->SetPanelText(4, QStringLiteral("Excluded: %1 ").arg(List2->ListCount() - 1));
    if (!pump())
        return false;

    if (pageStatus == kStatusOk) {
        m_xmlGrowth->Insert(SiteMap::XmlEntry(pageURL));
        // Events run between the entry and its put-in: on a page of 32 MiB
        // each is a few passes over the description.
        const QString htmlEntry = SiteMap::HtmlEntry(pageURL, pageTitle, pageDescription);
        if (!pump())
            return false;
        m_htmlGrowth->Insert(htmlEntry);
    }
    return true;
}

void Spider::showUrlCount()
{
    showCount(Option1, QStringLiteral("URLs (%1)").arg(MSHFlexGrid1->Rows() - 2));
}

// Every entry is scanned or pending: the rows that hold "Pending" are pending,
// all others scanned. In a crawl from the top these are the rows above and
// below the row in hand; a status edited back to "Pending" counts as pending.
void Spider::showScanCounts(int failed)
{
    const int pending = MSHFlexGrid1->PendingCount();
    StatusBar1->SetPanelText(1, QStringLiteral("Scanned: %1 ").arg(MSHFlexGrid1->Rows() - pending - 2));
    StatusBar1->SetPanelText(2, QStringLiteral("Pending: %1 ").arg(pending));
    StatusBar1->SetPanelText(3, QStringLiteral("Failed: %1 ").arg(failed));
}

// "Save As" of the XML site map.
void Spider::Command6_Click()
{
    const Busy busy(this); // the file dialog runs events: the window stays until it is closed
    SiteMap::Save(cd(), QStringLiteral("*.xml|*.xml;"), [this] { return Text7->Text(); });
}

// "Save As" of the HTML site map.
void Spider::Command15_Click()
{
    const Busy busy(this);
    SiteMap::Save(cd(), QStringLiteral("*.html|*.html;"), [this] { return Text8->Text(); });
}
