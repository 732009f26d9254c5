/*
 * Builds the windows' controls at design places given in twips and gives them the design's font
 * and back colour. Each builder creates the control on its parent, moves it with Move and sets
 * only what differs from the control's defaults. fitCaption and fitCaptions then shrink a font in
 * quarter-point steps until captionFits reports that the caption fits the room the control draws
 * it in.
 */
#include "Design.h"

#include <QStyle>
#include <QStyleOptionButton>

namespace {
// The design face's size ("MS Sans Serif" 8.25 points).
constexpr double kDesignPoints = 8.25;
// The smallest size fitCaptions() goes down to.
constexpr double kSmallestCaptionPoints = 6.0;

// The width the letters of `text` cover (not their advance, which holds the
// blank after the last letter).
int inkWidth(const QFontMetrics &metrics, const QString &text)
{
    // tightBoundingRect starts at the pen position, so right() + 1 is the inked width: a right()
    // of 41 gives 42 pixels.
    return text.isEmpty() ? 0 : metrics.tightBoundingRect(text).right() + 1;
}

// Labels are measured against their contents rectangle, by height when they wrap and by ink width
// when they do not. Check boxes are measured against the style's room beside the indicator, with
// "&&" counted as one "&". Any other control fits when its size hint is no wider than it is.
bool captionFits(const QWidget *control)
{
    const QFontMetrics metrics(control->font());
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
        const QRect room = label->contentsRect();
        if (label->wordWrap())
            return metrics.boundingRect(room, Qt::TextWordWrap, label->text()).height() <= room.height();
        return inkWidth(metrics, label->text()) <= room.width();
    }
    if (const auto *check = qobject_cast<const QCheckBox *>(control)) {
        QStyleOptionButton option;
        option.initFrom(check);
        option.text = check->text();
        const QRect room = check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
        return inkWidth(metrics, captionText(check->text())) <= room.width();
    }
    return control->sizeHint().width() <= control->width();
}
} // namespace

QColor Design::backColor()
{
    return vbRGB(181, 190, 206);
}

QFont Design::font(QFont base)
{
    // FreeSans at the design's size comes within a few percent of the design
    // face's widths (DejaVu Sans runs some 17 percent wider, Liberation Sans
    // 4); the desktop's face stays behind it for a machine without it.
    base.setFamilies({QStringLiteral("FreeSans"), base.family()});
    base.setPointSizeF(kDesignPoints);
    return base;
}

// Starting from the design size lets a control that was shrunk before grow back when its caption
// gets shorter. From 8.25 the loop takes at most nine quarter-point steps, down to 6.0.
void Design::fitCaption(QWidget *control)
{
    QFont f = control->font();
    if (f.pointSizeF() != kDesignPoints) {
        f.setPointSizeF(kDesignPoints);
        control->setFont(f);
    }
    while (!captionFits(control) && f.pointSizeF() > kSmallestCaptionPoints) {
        f.setPointSizeF(f.pointSizeF() - 0.25);
        control->setFont(f);
    }
}

// Unlike fitCaption, this keeps each control's present size as its starting point and only ever
// shrinks. findChildren searches the whole tree, so controls inside frames and pages are fitted
// too.
void Design::fitCaptions(QWidget *container)
{
    QList<QWidget *> controls;
    for (QLabel *label : container->findChildren<QLabel *>())
        controls.append(label);
    for (QCheckBox *check : container->findChildren<QCheckBox *>())
        controls.append(check);
    for (QWidget *control : controls) {
        QFont f = control->font();
        while (!captionFits(control) && f.pointSizeF() > kSmallestCaptionPoints) {
            f.setPointSizeF(f.pointSizeF() - 0.25);
            control->setFont(f);
        }
    }
}

CommandButton *Design::button(QWidget *parent, const QString &caption, int left, int top, int width, int height,
                              const QString &toolTip)
{
    auto *b = new CommandButton(parent, caption);
    b->Move(left, top, width, height);
    if (!toolTip.isEmpty())
        b->setToolTip(toolTip);
    setBackColor(b, backColor());
    return b;
}

CheckBox *Design::checkBox(QWidget *parent, const QString &caption, int left, int top, int width, int height)
{
    auto *c = new CheckBox(parent, caption);
    c->Move(left, top, width, height);
    return c;
}

TextBox *Design::textBox(QWidget *parent, int left, int top, int width, int height, const QString &toolTip)
{
    auto *t = new TextBox(parent);
    t->Move(left, top, width, height);
    if (!toolTip.isEmpty())
        t->setToolTip(toolTip);
    return t;
}

MultiLineTextBox *Design::multiLineBox(QWidget *parent, int left, int top, int width, int height,
                                       const QString &toolTip)
{
    auto *t = new MultiLineTextBox(parent);
    t->Move(left, top, width, height);
    if (!toolTip.isEmpty())
        t->setToolTip(toolTip);
    // With wrapping off, long lines scroll sideways instead of breaking.
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->setLineWrapMode(QPlainTextEdit::NoWrap);
    return t;
}

Label *Design::label(QWidget *parent, const QString &caption, int left, int top, int width, int height,
                     bool rightAligned)
{
    auto *l = new Label(parent, caption);
    l->Move(left, top, width, height);
    // The caption is always centred vertically within the label's height, whichever side it is
    // aligned to.
    l->setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return l;
}

Frame *Design::frame(QWidget *parent, const QString &caption, int left, int top, int width, int height)
{
    auto *f = new Frame(parent, caption);
    f->Move(left, top, width, height);
    return f;
}

void Design::highlightText(Label *label)
{
    label->setStyleSheet(QStringLiteral("color: palette(highlight);"));
}
