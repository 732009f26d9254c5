// The report's cell editor and exports.
#include "Quovane.h"

#include "report/CellEditor.h"
#include "report/DelimitedExport.h"
#include "report/GridToExcel.h"
#include "platform/FlexGrid.h"

void Quovane::connectReportTools()
{
    m_reportEditor = new CellEditor(MSHFlexGrid1, Text9);
    connect(Command7, &CommandButton::clicked, this, &Quovane::Command7_Click);
    connect(Command8, &CommandButton::clicked, this, &Quovane::Command8_Click);
}

// "Save As": the report as delimited text, a delimiter after every ticked field.
void Quovane::Command7_Click()
{
    const QString delimiter = Text8->Text();
    const QList<ExportField> fields = {
        {1, Check2->isTicked()}, // "URL"
        {2, Check3->isTicked()}, // "Title"
        {3, Check4->isTicked()}, // "Description"
        {4, Check5->isTicked()}, // "Email"
    };
    DelimitedSaveAs(cd(), *MSHFlexGrid1, fields, delimiter, true);
}

// "Export to Excel": the report without its "Go!" column.
void Quovane::Command8_Click()
{
    FlexGrid_To_Excel(*MSHFlexGrid1, MSHFlexGrid1->Rows(), MSHFlexGrid1->Cols(), QStringLiteral("Quovane"),
                      ReportToExcel, this);
}
