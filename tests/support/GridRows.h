// The rows of a list grid as texts, for comparing a grid with what it should hold.
#pragma once

#include "platform/FlexGrid.h"

#include <QStringList>

// "status|text" of columns 0 and 1 of rows 1 to Rows() - 2 (the header and
// the blank last row left out).
inline QStringList listRows(const FlexGrid &grid)
{
    QStringList rows;
    for (int row = 1; row < grid.Rows() - 1; ++row)
        rows << grid.TextMatrix(row, 0) + QLatin1Char('|') + grid.TextMatrix(row, 1);
    return rows;
}
