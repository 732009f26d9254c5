// A grid saved as delimited text, and the "Save As" command of the export
// frames that writes it.
//
// One line for every grid row below the header, the blank last row included,
// in grid order, each ending in CR LF; no header line. A line is made of the
// ticked fields in the window's fixed field order (whatever order they were
// ticked in), each followed by the delimiter text; then one delimiter text at
// the end of the line, when it ends with one (compared exactly), is removed.
// Cell texts go out unchanged: nothing is quoted or escaped, so a text that
// holds the delimiter seems to hold one field more. The crawler's pages write
// no delimiter after the field of the grid's last column.
//
// The file is UTF-8 without byte-order mark and replaces an existing file as a
// whole (a temporary file renamed over it): a write that fails leaves the old
// file as it was, not a part of the new one.
#pragma once

#include <QList>
#include <QString>

class CommonDialog;
class FlexGrid;

// One field of a window's field list: a grid column and whether its check box
// is ticked (holds 1).
struct ExportField {
    int column = 0;
    bool ticked = false;
};

// The line of grid row `row`.
QString DelimitedLine(const FlexGrid &grid, int row, const QList<ExportField> &fields, const QString &delimiter,
                      bool delimiterAfterLastColumn);

// The whole file's text: the lines of rows 1 to Rows-1, each with CR LF.
QString DelimitedText(const FlexGrid &grid, const QList<ExportField> &fields, const QString &delimiter,
                      bool delimiterAfterLastColumn);

// Writes DelimitedText() to `fileName`; false when the file could not be
// created or written.
bool DelimitedExport(const FlexGrid &grid, const QList<ExportField> &fields, const QString &delimiter,
                     bool delimiterAfterLastColumn, const QString &fileName);

// The "Save As" command of an export frame: the busy pointer, the window's
// dialog with the filter "*.*|*.*;" and an empty file name (its title, folder
// and flags stay as the window's last file command left them), then, unless
// cancelled, the export with the grid's redrawing off. Redrawing is on again
// afterwards in every case. No message tells of success or of a failed write.
void DelimitedSaveAs(CommonDialog &cd, FlexGrid &grid, const QList<ExportField> &fields, const QString &delimiter,
                     bool delimiterAfterLastColumn);
