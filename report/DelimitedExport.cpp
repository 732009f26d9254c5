/*
 * Turns a grid's rows into delimited text and writes it to a file. DelimitedSaveAs asks for the
 * file name, then DelimitedExport builds the whole text through DelimitedText and writes it in one
 * piece. DelimitedText calls appendLine once per row into one growing string, and DelimitedLine
 * uses the same helper for a single row. Nothing holds state between calls.
 */
#include "DelimitedExport.h"

#include "platform/CommonDialog.h"
#include "platform/EventPump.h"
#include "platform/FlexGrid.h"
#include "platform/TextFile.h"

namespace {
const QString kLineEnd = QStringLiteral("\r\n");

// Appends the line of `row` to `out`.
void appendLine(QString &out, const FlexGrid &grid, int row, const QList<ExportField> &fields,
                const QString &delimiter, bool delimiterAfterLastColumn)
{
    // The trim at the end looks only at text appended after this mark, so a previous row's CR LF
    // is never chopped, even when the delimiter is "\r\n".
    const qsizetype start = out.size();
    const int lastColumn = grid.Cols() - 1;
    for (const ExportField &field : fields) {
        if (!field.ticked)
            continue;
        out += grid.TextMatrix(row, field.column);
        if (delimiterAfterLastColumn || field.column != lastColumn)
            out += delimiter;
    }
    // With ticked columns 1 and 2 of three, delimiter ",", cells "a" and "b", and no delimiter
    // after the last column, the line is "a,b" and nothing is chopped; with one after it, "a,b,"
    // is trimmed to "a,b".
    if (out.size() - start >= delimiter.size() && QStringView(out).sliced(start).endsWith(delimiter))
        out.chop(delimiter.size());
}
} // namespace

QString DelimitedLine(const FlexGrid &grid, int row, const QList<ExportField> &fields, const QString &delimiter,
                      bool delimiterAfterLastColumn)
{
    QString line;
    appendLine(line, grid, row, fields, delimiter, delimiterAfterLastColumn);
    return line;
}

QString DelimitedText(const FlexGrid &grid, const QList<ExportField> &fields, const QString &delimiter,
                      bool delimiterAfterLastColumn)
{
    QString text;
    // Row 0 is the header and is skipped.
    for (int row = 1; row < grid.Rows(); ++row) {
        appendLine(text, grid, row, fields, delimiter, delimiterAfterLastColumn);
        text += kLineEnd;
    }
    return text;
}

bool DelimitedExport(const FlexGrid &grid, const QList<ExportField> &fields, const QString &delimiter,
                     bool delimiterAfterLastColumn, const QString &fileName)
{
    return TextFile::WriteTextFileAtomic(fileName, DelimitedText(grid, fields, delimiter, delimiterAfterLastColumn));
}

void DelimitedSaveAs(CommonDialog &cd, FlexGrid &grid, const QList<ExportField> &fields, const QString &delimiter,
                     bool delimiterAfterLastColumn)
{
    const BusyPointer busy;
    cd.Filter = QStringLiteral("*.*|*.*;");
    cd.FileName.clear();
    cd.ShowSave();
    if (!cd.FileName.isEmpty()) {
        // Redrawing is switched off only when a name was chosen, but the line after the block
        // switches it on again even after a cancel.
        grid.SetRedraw(false);
        // A failed write ends the command as quietly as a written one.
        DelimitedExport(grid, fields, delimiter, delimiterAfterLastColumn, cd.FileName);
    }
    grid.SetRedraw(true);
}
