// The hover buttons: a small button laid over the result-grid cell under the
// pointer, carrying the cell's text, so that a click on what looks like the
// cell acts on its text. The URL grid has one (URL and Referrer columns), the
// e-mail and file grids one per column.
//
// A button keeps its place and caption until the next MouseMove over its own
// grid: over a cell with no text (the blank last row) or over the start row's
// "You gave me this URL" it stays as it was; over a column it does not serve,
// or the header row, it hides. A click uses the caption alone, with one
// guard: the button remembers the cell it was placed over (following the rows
// that move), and "Open in web browser" over a row that "Remove Failed" took
// since does nothing.
//
// Captions come from web pages: the button shows an "&" as itself, never as a
// mnemonic that would give the button a keyboard shortcut, and a click gets
// the text as it was in the cell. "Open in web browser" opens only http and
// https addresses, every one the crawl could fetch (blanks and "|" included),
// in the encoded form a fetch sends, as one argument, never through a shell.
// "Download" proposes a name taken from the address alone and saves only
// where the user confirms (platform/Download.h).
#include "Spider.h"

#include "DownloadName.h"

#include "platform/Download.h"
#include "platform/FlexGrid.h"
#include "platform/FlexGridModel.h"
#include "platform/Shell.h"

#include <QPersistentModelIndex>

namespace {
const QString kAmpersand = QStringLiteral("&");
const QString kShownAmpersand = QStringLiteral("&&");
// The button's property that holds the cell it was placed over.
const char *const kPlacedCell = "placedCell";

// Shows the button over the cell, in one move, with the cell's text as caption.
void placeOver(CommandButton *button, const FlexGrid *grid, int row, int col)
{
    button->SetVisible(true);
    QString shown = grid->TextMatrix(row, col);
    button->SetCaption(shown.replace(kAmpersand, kShownAmpersand));
    button->Move(grid->ColPos(col), grid->Top() + grid->RowPos(row), grid->ColWidth(col), grid->RowHeight(row));
    button->setProperty(kPlacedCell, QVariant::fromValue(QPersistentModelIndex(grid->model()->index(row, col))));
}

// False once the row the button was placed over has gone from its grid.
bool rowStillThere(const CommandButton *button)
{
    return button->property(kPlacedCell).value<QPersistentModelIndex>().isValid();
}

// One button serving one column of the e-mail or file grid.
void serveColumn(CommandButton *button, const FlexGrid *grid, int col)
{
    const int row = grid->MouseRow();
    if (grid->MouseCol() != col || row == 0) {
        button->SetVisible(false);
        return;
    }
    if (!grid->TextMatrix(row, col).isEmpty())
        placeOver(button, grid, row, col);
}

void openInBrowser(const CommandButton *button)
{
    if (!rowStillThere(button))
        return;
    // Refused quietly unless an absolute http or https address.
    Shell::OpenUrl(Spider::HoverCaption(button));
}
} // namespace

QString Spider::HoverCaption(const CommandButton *button)
{
    // Every "&" of the text was doubled when it was placed, and only then.
    return button->Caption().replace(kShownAmpersand, kAmpersand);
}

void Spider::MSHFlexGrid1_MouseMove()
{
    const int row = MSHFlexGrid1->MouseRow();
    const int col = MSHFlexGrid1->MouseCol();
    if (row != 0 && (col == kUrlColumn || col == kReferrerColumn)) {
        const QString text = MSHFlexGrid1->TextMatrix(row, col);
        if (!text.isEmpty() && text != kStartReferrer)
            placeOver(Command16, MSHFlexGrid1, row, col);
    } else {
        Command16->SetVisible(false);
    }
}

void Spider::MSHFlexGrid2_MouseMove()
{
    serveColumn(Command19, MSHFlexGrid2, 0);
    serveColumn(Command20, MSHFlexGrid2, 1);
}

void Spider::MSHFlexGrid3_MouseMove()
{
    serveColumn(Command17, MSHFlexGrid3, 0);
    serveColumn(Command18, MSHFlexGrid3, 1);
}

void Spider::Command16_Click()
{
    openInBrowser(Command16);
}

void Spider::Command18_Click()
{
    openInBrowser(Command18);
}

void Spider::Command20_Click()
{
    openInBrowser(Command20);
}

// Not when the grid's current cell is empty (the user selected the blank row).
void Spider::Command17_Click()
{
    if (MSHFlexGrid3->Text().isEmpty())
        return;
    const QString address = HoverCaption(Command17);
    auto *download = new FileDownload(this);
    connect(download, &FileDownload::finished, download, &QObject::deleteLater);
    if (!download->Start(address, DownloadFileName(address)))
        download->deleteLater();
}
