// The layout rules of the crawler window, in order, on every size change.
//
// Lengths are twips. A size that a control refuses (below zero) keeps its old
// value and the following rules still run, reading that kept value. Column
// widths that are a fraction of a grid's width are taken to the nearest whole
// twip, an exact half to the even one: the fractions are computed from whole
// numbers (width x 3 / 10, not width x 0.3), so that a half is a half.
#include "Spider.h"

#include "platform/FlexGrid.h"

namespace {
// `tenths` tenths of the grid's width, as a column width.
double tenthsOf(const FlexGrid *grid, int tenths)
{
    return double(qint64(grid->Width()) * tenths) / 10.0;
}
} // namespace

void Spider::Form_Resize()
{
    if (!StatusBar1)
        return;
    StatusBar1->DockToParentBottom();
    const double W = ScaleWidth();
    const double H = ScaleHeight();

    // The busy box keeps to the right edge; the start box fills up to it.
    Picture1->SetLeft(W - Picture1->Width() - 60);
    Text1->SetWidth(double(Picture1->Left()) - Text1->Left() - 60);

    // The URL page: the grid above the excluded list.
    Picture2->SetHeight(H - Picture2->Top() - StatusBar1->Height());
    Picture2->SetWidth(W);
    List2->SetTop(double(Picture2->Height()) - List2->Height() - 60);
    List2->SetWidth(double(Picture2->Width()) - 60);
    MSHFlexGrid1->SetWidth(double(Picture2->Width()) - 60);
    MSHFlexGrid1->SetHeight(double(Picture2->Height()) - List2->Height() - MSHFlexGrid1->Top() - 60);
    MSHFlexGrid1->SetColWidth(0, 800);
    for (int col = 1; col <= 4; ++col)
        MSHFlexGrid1->SetColWidth(col, tenthsOf(MSHFlexGrid1, 3));

    // The e-mail page.
    Picture3->SetHeight(Picture2->Height());
    Picture3->SetWidth(Picture2->Width());
    MSHFlexGrid2->SetWidth(double(Picture3->Width()) - 60);
    MSHFlexGrid2->SetHeight(double(Picture3->Height()) - MSHFlexGrid2->Top() - 60);
    MSHFlexGrid2->SetColWidth(0, tenthsOf(MSHFlexGrid2, 4));
    MSHFlexGrid2->SetColWidth(1, tenthsOf(MSHFlexGrid2, 5));

    // The file page: the e-mail grid's proportions swapped.
    Picture4->SetHeight(Picture2->Height());
    Picture4->SetWidth(Picture2->Width());
    MSHFlexGrid3->SetWidth(double(Picture4->Width()) - 60);
    MSHFlexGrid3->SetHeight(double(Picture4->Height()) - MSHFlexGrid3->Top() - 60);
    MSHFlexGrid3->SetColWidth(0, tenthsOf(MSHFlexGrid3, 5));
    MSHFlexGrid3->SetColWidth(1, tenthsOf(MSHFlexGrid3, 4));

    // The site-map page: two frames, one above the other.
    Picture5->SetHeight(Picture2->Height());
    Picture5->SetWidth(Picture2->Width());
    Frame3->SetWidth(double(Picture5->Width()) - (Frame3->Left() + Frame3->Left()) - 60);
    Frame3->SetHeight(double(Picture5->Height()) / 2 - Frame3->Top() * 3);
    Text7->SetHeight(double(Frame3->Height()) - Text7->Top() - 120);
    Text7->SetWidth(double(Frame3->Width()) - Text7->Left() - 120);
    Frame4->SetTop(double(Frame3->Top()) + Frame3->Height() + Frame3->Top());
    Frame4->SetWidth(Frame3->Width());
    Frame4->SetHeight(Frame3->Height());
    Text8->SetHeight(double(Frame4->Height()) - Text8->Top() - 120);
    Text8->SetWidth(double(Frame4->Width()) - Text8->Left() - 120);

    // The settings page.
    Picture6->SetHeight(Picture2->Height());
    Picture6->SetWidth(Picture2->Width());
}
