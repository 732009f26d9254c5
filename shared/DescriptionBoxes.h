// The three boxes of the description pattern that the parser's and the
// crawler's settings hold: hidden, never stored, each holding its part of the
// pattern of a page's meta description (PageFields::Description joins them).
#pragma once

#include <QRect>

#include <array>
#include <tuple>

class QWidget;
class TextBox;

// The boxes of the first, middle and last part, in that order, made on
// `parent` at their places (twips; a window that never shows them gives empty
// places) and hidden.
std::tuple<TextBox *, TextBox *, TextBox *> DescriptionPatternBoxes(QWidget *parent,
                                                                    const std::array<QRect, 3> &places = {});
