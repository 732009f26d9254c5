// "Remove Failed": every data row of the URL grid whose status is other than
// "Pending", "200", "" or "Status" (exactly, case included) is removed, the
// redirect and "not modified" codes too; then the page button's count and the
// status bar's first three panels are recounted ("Failed: 0 ").
//
// Allowed during a crawl (it then runs inside the loop's event processing):
// the loop's row in hand follows the removals of the rows above it, so the
// page being fetched still gets its results in its own row.
#include "Spider.h"

#include "loop/LoopKit.h"
#include "platform/FlexGrid.h"

#include <vector>

namespace {
bool kept(const QString &status)
{
    return status == QLatin1String("Pending") || status == QLatin1String("200") || status.isEmpty()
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
            if (!kept(MSHFlexGrid1->TextMatrix(row, 0)))
                failed.push_back(row);
        }
        MSHFlexGrid1->RemoveRows(std::move(failed));
    }
    const int rows = MSHFlexGrid1->Rows();
    const int pending = MSHFlexGrid1->PendingCount();
    Option1->setText(QStringLiteral("URLs (%1)").arg(rows - 2));
    StatusBar1->SetPanelText(1, QStringLiteral("Scanned: %1 ").arg(rows - pending - 2));
    StatusBar1->SetPanelText(2, QStringLiteral("Pending: %1 ").arg(pending));
    StatusBar1->SetPanelText(3, QStringLiteral("Failed: 0 "));
}
