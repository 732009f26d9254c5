// The link queue and the bad-URL list.
//
// The queue is the grid MSHFlexGrid2: row 0 the header "Status", "URL", then
// one row a URL in arrival order, and a blank last row that every insertion
// fills before it appends a new blank one. "Get links" and "Add URL" refuse a
// URL that a row above the blank one already holds (case counts, the header
// row included); "Load list" adds without that test.
//
// The duplicate test asks the grid's index of the URL column instead of
// scanning every row, and the test and the insertion follow each other with no
// event in between, so no duplicate slips in while other handlers run. The
// harvest still lets pending events run once a link, so the window stays
// usable. A list file whose lines end in a lone LF loads one entry a line
// (line feeds are never kept inside an entry), and a load holds as many
// entries as the file has (no 16-bit limit of 32,766 entries).
#include "Quovane.h"

#include "loop/LoopKit.h"
#include "platform/EventPump.h"
#include "platform/FlexGrid.h"
#include "platform/TextFile.h"
#include "platform/WebBrowser.h"
#include "shared/ListFiles.h"
#include "shared/Regex.h"

namespace {
// Typed into the URL box, this text counts as an empty box.
const QString kEmptyUrlBox = QStringLiteral("http://");
// Links to these schemes are never queued (patterns, matched anywhere, case ignored).
const QString kRefusedSchemes[] = {QStringLiteral("mailto:"), QStringLiteral("javascript:"), QStringLiteral("news:")};

// True when a row above the blank last row holds `url` in its URL column.
bool isQueued(const FlexGrid &queue, const QString &url)
{
    const int row = queue.FindRow(1, url, 0);
    return row >= 0 && row < queue.Rows() - 1;
}

// True when a scheme or a bad-URL pattern refuses the link.
bool isRefused(const QString &link, const ListBox &badUrls)
{
    for (const QString &scheme : kRefusedSchemes) {
        if (RegexTest(link, scheme))
            return true;
    }
    for (int i = 0; i < badUrls.ListCount(); ++i) {
        if (RegexTest(link, badUrls.List(i)))
            return true;
    }
    return false;
}
} // namespace

void Quovane::connectLinksPage()
{
    connect(Command1, &CommandButton::clicked, this, &Quovane::Command1_Click);
    connect(Command11, &CommandButton::clicked, this, &Quovane::Command11_Click);
    connect(Command5, &CommandButton::clicked, this, &Quovane::Command5_Click);
    connect(Text2, &TextBox::KeyDown, this, &Quovane::Text2_KeyDown);
    connect(Command6, &CommandButton::clicked, this, &Quovane::Command6_Click);
    connect(Command9, &CommandButton::clicked, this, &Quovane::Command9_Click);
    connect(Command12, &CommandButton::clicked, this, &Quovane::Command12_Click);
    connect(Command13, &CommandButton::clicked, this, &Quovane::Command13_Click);
    connect(Command14, &CommandButton::clicked, this, &Quovane::Command14_Click);
    connect(Command15, &CommandButton::clicked, this, &Quovane::Command15_Click);
    connect(Command16, &CommandButton::clicked, this, &Quovane::Command16_Click);
    connect(Command17, &CommandButton::clicked, this, &Quovane::Command17_Click);
}

void Quovane::ResetQueue()
{
    FlexGrid *queue = LinkQueue();
    queue->SetRows(2);
    queue->Clear();
    queue->SetRowTexts(0, {QStringLiteral("Status"), QStringLiteral("URL")});
}

void Quovane::QueueUrl(const QString &url)
{
    LinkQueue()->GridListAppend({FlexGrid::Pending(), url});
}

void Quovane::AppendLinks(const QStringList &urls)
{
    const RedrawOff quiet(LinkQueue());
    for (const QString &url : urls)
        QueueUrl(url);
}

// "Get links": queues the links of the page on show, in document order, less
// the refused schemes, the bad URLs and those already queued. The links are
// read once, as the document holds them when the command starts. Ends without
// a message or a count.
void Quovane::Command1_Click()
{
    const Form::Busy busy(this);
    if (Check1->isTicked())
        ResetQueue();
    const QStringList links = WebBrowser1->links();
    const RedrawOff quiet(LinkQueue());
    for (const QString &link : links) {
        // The user may press any command meanwhile; each acts on the queue at once.
        DoEvents();
        if (isClosePending())
            return; // the window is going away, and its queue with it
        if (isRefused(link, *BadUrlList()))
            continue;
        if (!isQueued(*LinkQueue(), link))
            QueueUrl(link);
    }
}

// "Get links" on the browse page presses the one on the links page; the
// browse page stays on show.
void Quovane::Command11_Click()
{
    Command1->Click();
}

// "Add URL": queues the box's text unless it is "http://" or already queued,
// then puts "http://" back. An empty box is a URL like any other.
void Quovane::Command5_Click()
{
    const QString url = Text2->Text();
    if (url == kEmptyUrlBox)
        return;
    const Form::Busy busy(this);
    if (Check1->isTicked())
        ResetQueue();
    DoEvents();
    if (!isQueued(*LinkQueue(), url))
        QueueUrl(url);
    Text2->SetText(kEmptyUrlBox);
}

void Quovane::Text2_KeyDown(int keyCode, Qt::KeyboardModifiers)
{
    if (keyCode == Qt::Key_Return || keyCode == Qt::Key_Enter)
        Command5_Click();
}

// "Clear selected": removes the row of the current cell only, never the blank
// last row; a queue without entries is reset.
void Quovane::Command6_Click()
{
    FlexGrid *queue = LinkQueue();
    if (queue->Rows() < 3) {
        ResetQueue();
        return;
    }
    if (queue->Row() != queue->Rows() - 1)
        queue->RemoveItem(queue->Row());
}

// "Clear all".
void Quovane::Command9_Click()
{
    ResetQueue();
}

// "Save list": the URL column of every row below the header, the blank last
// row included, one a line. A cancel writes nothing; a file that cannot be
// written is left as it was.
void Quovane::Command12_Click()
{
    const BusyPointer hourglass;
    cd().Filter = QStringLiteral("*.*|*.*;");
    cd().FileName.clear();
    cd().ShowSave();
    if (cd().FileName.isEmpty())
        return;
    FlexGrid *queue = LinkQueue();
    const RedrawOff quiet(queue);
    QStringList lines;
    lines.reserve(queue->Rows() - 1);
    for (int row = 1; row < queue->Rows(); ++row)
        lines.append(queue->TextMatrix(row, 1));
    TextFile::WriteLinesAtomic(cd().FileName, lines);
}

// "Load list": replaces the queue by the file's non-empty lines, each
// "Pending", unfiltered. A cancel or a file that cannot be read changes nothing.
void Quovane::Command13_Click()
{
    SetUpListDialog(cd(), QStringLiteral("Load URL list"));
    cd().ShowOpen();
    if (cd().FileName.isEmpty())
        return;
    const BusyPointer hourglass;
    QString text;
    if (!TextFile::ReadTextFile(cd().FileName, &text))
        return;
    const RedrawOff quiet(LinkQueue());
    ResetQueue();
    for (const QString &line : TextFile::SplitLines(text)) {
        if (!line.isEmpty())
            QueueUrl(line);
    }
}

// Bad URLs, "Add new": appends the box's text unless it is empty; a text
// already listed keeps its earlier place. The box is emptied either way.
void Quovane::Command14_Click()
{
    if (Text1->Text().isEmpty())
        return;
    List2->AddItem(Text1->Text());
    ListRemoveDuplicates(*List2);
    Text1->SetText(QString());
}

// Bad URLs, "Clear selected".
void Quovane::Command15_Click()
{
    ListRemoveSelected(*List2);
}

// Bad URLs, "Save list".
void Quovane::Command16_Click()
{
    SetUpListDialog(cd(), QStringLiteral("Save Bad URL list"));
    cd().ShowSave();
    ListSaveGuarded(cd().FileName, *List2);
}

// Bad URLs, "Load list": adds the file's entries after those listed; an entry
// already listed keeps its earlier place.
void Quovane::Command17_Click()
{
    SetUpListDialog(cd(), QStringLiteral("Load Bad URL list"));
    cd().ShowOpen();
    if (!cd().FileName.isEmpty())
        ListLoad(cd().FileName, *List2);
    ListRemoveDuplicates(*List2);
}
