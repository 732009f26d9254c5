// Building a window from its design: controls made in their design places
// (twips), the tool windows' colour, and the design's small font.
//
// The places were made for "MS Sans Serif" at 8.25 points, a narrow face; the
// usual desktop face cuts many captions in them. The windows use a free face
// whose widths come close to it at the same size (font()); fitCaptions()
// shrinks a caption that still does not fit, as the last resort.
#pragma once

#include "Controls.h"

namespace Design {

// The tool windows', their pages', frames' and most buttons' colour.
QColor backColor();

// `base` at the design's size.
QFont font(QFont base);

// Shrinks the captions of the labels and check boxes inside `container` that
// do not fit their places, a quarter point at a time, down to 6 points.
void fitCaptions(QWidget *container);
// The same for one control whose caption changes (a count in a button's
// caption): back to the design's size, then shrunk only if it does not fit.
void fitCaption(QWidget *control);

CommandButton *button(QWidget *parent, const QString &caption, int left, int top, int width, int height,
                      const QString &toolTip = QString());
CheckBox *checkBox(QWidget *parent, const QString &caption, int left, int top, int width, int height);
TextBox *textBox(QWidget *parent, int left, int top, int width, int height, const QString &toolTip = QString());
// A multi-line box with both scroll bars: lines are not wrapped.
MultiLineTextBox *multiLineBox(QWidget *parent, int left, int top, int width, int height,
                               const QString &toolTip = QString());
Label *label(QWidget *parent, const QString &caption, int left, int top, int width, int height,
             bool rightAligned = false);
Frame *frame(QWidget *parent, const QString &caption, int left, int top, int width, int height);
// A label whose caption stands out in the desktop's highlight colour (a hint
// beside a box).
void highlightText(Label *label);

} // namespace Design
