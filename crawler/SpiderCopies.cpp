// The copies into the other tool windows, through the main window's window
// service: "Copy to Parser" appends every URL of the URL grid (whatever its
// status, the start row included; rows whose URL is empty are passed over)
// to the parser's link queue and shows its "2. Links" page; "Copy to SendMail"
// appends every e-mail row (an empty one too; the blank last row is not
// visited) to the mail window's recipient list; "Send message" appends the
// hover button's address. Each shows the receiving window first, creating it
// when closed. Nothing is tested for duplicates, no loop is started and no
// counter changes; a running loop there takes the new "Pending" rows in turn.
//
// The rows go over in one bulk append with the target's redrawing off, so a
// copy of 100,000 rows takes well under a second. Outside a main window
// (no service) the buttons do nothing.
#include "Spider.h"

#include "loop/ToolWindows.h"
#include "platform/FlexGrid.h"

void Spider::Command2_Click()
{
    ToolWindows *windows = ToolWindows::of(this);
    ParserLinks *queue = windows ? windows->ShowParserLinks() : nullptr;
    if (!queue)
        return;
    const int n = MSHFlexGrid1->Rows();
    QStringList urls;
    urls.reserve(n);
    for (int i = 1; i < n; ++i) {
        QString url = MSHFlexGrid1->TextMatrix(i, kUrlColumn);
        if (!url.isEmpty())
            urls.append(std::move(url));
    }
    queue->AppendLinks(urls);
}

void Spider::Command4_Click()
{
    ToolWindows *windows = ToolWindows::of(this);
    MailRecipients *recipients = windows ? windows->ShowMailRecipients() : nullptr;
    if (!recipients)
        return;
    const int n = MSHFlexGrid2->Rows();
    QStringList addresses;
    addresses.reserve(n);
    for (int i = 1; i <= n - 2; ++i)
        addresses.append(MSHFlexGrid2->TextMatrix(i, 0));
    recipients->AppendRecipients(addresses);
}

void Spider::Command19_Click()
{
    ToolWindows *windows = ToolWindows::of(this);
    if (MailRecipients *recipients = windows ? windows->ShowMailRecipients() : nullptr)
        recipients->AppendRecipient(HoverCaption(Command19));
}
