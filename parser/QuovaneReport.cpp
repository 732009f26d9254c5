// The report grid and its open-in-browser button.
//
// The button lies over the "Go!" cell of the row under the mouse and opens
// that row's URL in the desktop's browser. Only an absolute http or https URL
// is handed over, as one argument and never through a shell (a report cell
// holds whatever a page or the user put there); a button left over a row that
// "Clear results" has taken away does nothing, also when a new row later takes
// its number.
#include "Quovane.h"

#include "report/CellEditor.h"
#include "platform/FlexGrid.h"
#include "platform/FlexGridModel.h"
#include "platform/Shell.h"

void Quovane::connectReportPage()
{
    connect(Command3, &QPushButton::clicked, this, &Quovane::Command3_Click);
    connect(Command10, &QPushButton::clicked, this, &Quovane::Command10_Click);
    connect(MSHFlexGrid1, &FlexGrid::MouseMove, this, &Quovane::MSHFlexGrid1_MouseMove);
    connect(Command4, &QPushButton::clicked, this, &Quovane::Command4_Click);
}

void Quovane::ResetReport()
{
    MSHFlexGrid1->Clear();
    MSHFlexGrid1->SetRows(2);
    MSHFlexGrid1->SetRowTexts(0, {QStringLiteral("Go!"), QStringLiteral("URL"), QStringLiteral("Title"),
                                  QStringLiteral("Description"), QStringLiteral("Email")});
}

// "Clear results": the header and one blank row, as at creation. An edit
// left open is dropped: the rows it was made on are gone.
void Quovane::Command10_Click()
{
    m_reportEditor->Discard();
    ResetReport();
}

// Shows the button over the "Go!" cell of the row under the mouse, or hides it.
// Only mouse moves over the grid place it: leaving the grid elsewhere leaves it
// where it was.
void Quovane::MSHFlexGrid1_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, double x, double)
{
    FlexGrid *grid = MSHFlexGrid1;
    const int row = grid->MouseRow();
    if (x < double(grid->ColWidth(0)) && row != 0) {
        Command4->SetVisible(true);
        m_command4Row = QPersistentModelIndex(grid->model()->index(row, 0));
        Command4->Move(grid->Left(), grid->Top() + grid->RowPos(row), grid->ColWidth(grid->MouseCol()),
                       grid->RowHeight(row));
    } else {
        Command4->SetVisible(false);
    }
}

// Opens the URL of the row the button was placed over. The button is tied to
// that row: it follows it when rows above it go, and once the row itself is
// gone ("Clear results" included) it opens nothing until a mouse move places
// it again, whatever row now has the same number.
void Quovane::Command4_Click()
{
    if (!m_command4Row.isValid())
        return;
    const int row = m_command4Row.row();
    if (row < 1 || row >= MSHFlexGrid1->Rows())
        return;
    Shell::OpenUrl(MSHFlexGrid1->TextMatrix(row, 1));
}
