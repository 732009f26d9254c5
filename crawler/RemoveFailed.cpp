// "Remove Failed": every data row of the URL grid whose status is other than
// "Pending", "200", "" or "Status" (exactly, case included) is removed, the
// redirect and "not modified" codes too; then the page button's count and the
// status bar's first three panels are recounted ("Failed: 0 ").
//
// Allowed during a crawl (it then runs inside the loop's event processing):
// the loop's row in hand follows the removals of the rows above it, so the
// page being fetched still gets its results in its own row.
//
// An edit left open on the grid is dropped when the removal moves or takes the
// row of the grid's current cell: the current cell keeps its number, so the
// edit's text would otherwise land in another row (or the blank last row).
#include "Spider.h"

#include "loop/LoopKit.h"
#include "platform/FlexGrid.h"
#include "report/CellEditor.h"

#include <vector>

namespace {
bool isKeptStatus(const QString &status)
{
    return status == FlexGrid::Pending() || status == QLatin1String("200") || status.isEmpty()
           || status == QLatin1String("Status");
}
} // namespace

void Spider::Command14_Click()
{
    {
        const RedrawOff quiet(MSHFlexGrid1);
        // All at once: the grid moves each kept row once, however many go.
        std::vector<int> failed;
        for (int row = 1; row <= MSHFlexGrid1->Rows() - 2; ++row) {
            if (!isKeptStatus(MSHFlexGrid1->TextMatrix(row, kStatusColumn)))
                failed.push_back(row);
        }
        if (!failed.empty() && failed.front() <= MSHFlexGrid1->Row())
            m_urlEditor->Discard();
        MSHFlexGrid1->RemoveRows(std::move(failed));
    }
    showUrlCount();
    showScanCounts(0);
}
