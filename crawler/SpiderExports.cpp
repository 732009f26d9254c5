// The exports of the three result pages: "Save As" writes the page's grid as
// delimited text with the ticked fields and the page's delimiter, no delimiter
// following the grid's last column; "Export to Excel" copies every column of
// the grid, header and blank last row included, into a new workbook whose
// columns are fitted to their texts. Both run without letting events through,
// so a running crawl cannot change the grid under them.
//
// Row counts are not limited to 16 bits; a grid of more rows than a sheet
// holds is refused with a message, and a workbook that cannot be written
// whole says so in a message and is not opened (report/GridToExcel.h).
//
// Also here: the connections of every button and grid of the result pages.
#include "Spider.h"

#include "platform/FlexGrid.h"
#include "report/DelimitedExport.h"
#include "report/GridToExcel.h"

namespace {
ExportField field(int column, const CheckBox *box)
{
    return {column, box->isTicked()};
}

void toExcel(Spider *window, FlexGrid *grid, const QString &sheetName)
{
    FlexGrid_To_Excel(*grid, grid->Rows(), grid->Cols(), sheetName, PageToExcel, window);
}
} // namespace

void Spider::Command1_Click()
{
    DelimitedSaveAs(m_cd, *MSHFlexGrid1,
                    {field(0, Check5), field(1, Check6), field(2, Check7), field(3, Check8), field(4, Check9)},
                    Text14->Text(), false);
}

void Spider::Command3_Click()
{
    DelimitedSaveAs(m_cd, *MSHFlexGrid2, {field(0, Check14), field(1, Check13)}, Text15->Text(), false);
}

void Spider::Command5_Click()
{
    DelimitedSaveAs(m_cd, *MSHFlexGrid3, {field(0, Check10), field(1, Check11)}, Text16->Text(), false);
}

void Spider::Command11_Click()
{
    toExcel(this, MSHFlexGrid1, QStringLiteral("Spider URLs"));
}

void Spider::Command12_Click()
{
    toExcel(this, MSHFlexGrid2, QStringLiteral("Emails"));
}

void Spider::Command13_Click()
{
    toExcel(this, MSHFlexGrid3, QStringLiteral("Binary & Other files"));
}

void Spider::connectResultPages()
{
    connect(Command1, &CommandButton::clicked, this, &Spider::Command1_Click);
    connect(Command3, &CommandButton::clicked, this, &Spider::Command3_Click);
    connect(Command5, &CommandButton::clicked, this, &Spider::Command5_Click);
    connect(Command11, &CommandButton::clicked, this, &Spider::Command11_Click);
    connect(Command12, &CommandButton::clicked, this, &Spider::Command12_Click);
    connect(Command13, &CommandButton::clicked, this, &Spider::Command13_Click);

    connect(MSHFlexGrid1, &FlexGrid::MouseMove, this, &Spider::MSHFlexGrid1_MouseMove);
    connect(MSHFlexGrid2, &FlexGrid::MouseMove, this, &Spider::MSHFlexGrid2_MouseMove);
    connect(MSHFlexGrid3, &FlexGrid::MouseMove, this, &Spider::MSHFlexGrid3_MouseMove);
    connect(Command16, &CommandButton::clicked, this, &Spider::Command16_Click);
    connect(Command17, &CommandButton::clicked, this, &Spider::Command17_Click);
    connect(Command18, &CommandButton::clicked, this, &Spider::Command18_Click);
    connect(Command20, &CommandButton::clicked, this, &Spider::Command20_Click);
    // One pointer for the five hover buttons: they act like links.
    for (CommandButton *hover : {Command16, Command17, Command18, Command19, Command20})
        hover->setCursor(Qt::PointingHandCursor);

    connect(Command2, &CommandButton::clicked, this, &Spider::Command2_Click);
    connect(Command4, &CommandButton::clicked, this, &Spider::Command4_Click);
    connect(Command19, &CommandButton::clicked, this, &Spider::Command19_Click);

    connect(Command14, &CommandButton::clicked, this, &Spider::Command14_Click);
}
