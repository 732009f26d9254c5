/*
 * Wraps Qt widgets in classes whose names and calls mirror classic form controls: captions, text,
 * check states, list entries and status panels are read and set through those calls and reported
 * back as plain signals. Each class derives from the Twip base, and sizes given in twips are
 * converted with Twips::fromPixels and Twips::toPixels. Two classes hold work back:
 * MultiLineTextBox lets a holder callback put in held text before any read or edit, and ListBox
 * can gather additions and insert them in one batch, at the latest 100 ms after the first one or
 * before any read. ComboBox reports each key once, whichever widget it reaches first.
 */
#include "Controls.h"
#include "TextRules.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <limits>
#include <utility>

// Turns a caption with access-key marks into the text shown: "&&" becomes one "&" and a lone "&"
// is dropped, so "Save &As" gives "Save As", "R&&D" gives "R&D", and a trailing "&" vanishes.
QString captionText(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue; // a single "&" marks an access key and shows nothing
        }
        out += caption.at(i);
    }
    return out;
}

// ---------------------------------------------------------------- CommandButton

CommandButton::CommandButton(QWidget *parent, const QString &caption) : Twip<QPushButton>(parent)
{
    setText(caption);
    setFocusPolicy(Qt::StrongFocus);
}

QString CommandButton::Caption() const
{
    return text();
}

void CommandButton::SetCaption(const QString &caption)
{
    setText(caption);
}

// Emits clicked without pressing the button, so a checkable button keeps its state; a disabled
// button emits nothing.
void CommandButton::Click()
{
    if (isEnabled())
        emit clicked(false);
}

void CommandButton::SetBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void CommandButton::SetPicture(const QIcon &icon, QSize size)
{
    setIcon(icon);
    setIconSize(size);
}

// Without a picture the usual style paints the button. With one, the picture and caption are
// stacked and centred as a block, and the block shifts like a pressed button's contents.
void CommandButton::paintEvent(QPaintEvent *event)
{
    if (icon().isNull()) {
        Twip<QPushButton>::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    QRect inside = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (option.state & (QStyle::State_Sunken | QStyle::State_On))
        inside.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                         style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    const QSize picture = iconSize();
    const int captionHeight = text().isEmpty() ? 0 : fontMetrics().height();
    const int gap = captionHeight > 0 ? 2 : 0;
    // The block is picture, gap and caption: with a contents height of 60, a picture 30 high and a
    // caption 16 high, top is (60 - 30 - 2 - 16) / 2 = 6 below the contents' top, and never above
    // it.
    const int top = inside.top() + std::max(0, (inside.height() - picture.height() - gap - captionHeight) / 2);
    const QRect pictureRect(inside.center().x() - picture.width() / 2 + 1, top, picture.width(), picture.height());
    icon().paint(&painter, pictureRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    if (captionHeight > 0) {
        const QRect captionRect(inside.left(), pictureRect.bottom() + 1 + gap, inside.width(), captionHeight);
        painter.drawItemText(captionRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, palette(),
                             isEnabled(), text(), QPalette::ButtonText);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// ------------------------------------------------------------------------ Label

Label::Label(QWidget *parent, const QString &caption) : Twip<QLabel>(parent)
{
    SetCaption(caption);
}

void Label::SetCaption(const QString &caption)
{
    setText(captionText(caption));
}

void Label::AutoSize()
{
    // Uses the label's size hint in pixels, converted to twips for the geometry setters.
    const QSize hint = sizeHint();
    SetWidth(Twips::fromPixels(hint.width()));
    SetHeight(Twips::fromPixels(hint.height()));
}

void Label::mousePressEvent(QMouseEvent *event)
{
    // MouseDown goes out for any button and before the label handles the press.
    emit MouseDown();
    QLabel::mousePressEvent(event);
}

void Label::mouseReleaseEvent(QMouseEvent *event)
{
    emit MouseUp();
    // Taken before the base handler runs, from the release point; Click follows only a left-button
    // release inside the label, so dragging off and letting go is no click.
    const bool inside = rect().contains(event->position().toPoint());
    QLabel::mouseReleaseEvent(event);
    if (inside && event->button() == Qt::LeftButton)
        emit Click();
}

// ---------------------------------------------------------------------- TextBox

static QString withoutLineBreaks(const QString &text)
{
    // Breaks are removed, not replaced: "a\r\nb" becomes "ab", so the one-line box never holds a
    // line break.
    QString out = text;
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    return out;
}

// A line edit holds at most 32,767 characters unless told otherwise; a box
// that shows a stored, pasted or harvested value must take it whole.
static void takeAnyLength(QLineEdit *edit)
{
    if (edit)
        edit->setMaxLength(std::numeric_limits<int>::max());
}

TextBox::TextBox(QWidget *parent, const QString &text) : Twip<QLineEdit>(parent)
{
    // Must come before setText, or a text longer than the default limit would be cut.
    takeAnyLength(this);
    setText(withoutLineBreaks(text));
}

void TextBox::SetText(const QString &text)
{
    setText(withoutLineBreaks(text));
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    // KeyDown goes out before the edit acts on the key, so a handler sees the text as it was
    // before this key.
    emit KeyDown(event->key(), event->modifiers());
    QLineEdit::keyPressEvent(event);
}

void TextBox::focusOutEvent(QFocusEvent *event)
{
    // The base handler runs first, so the box has already lost focus when LostFocus is emitted.
    QLineEdit::focusOutEvent(event);
    emit LostFocus();
}

void TextBox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit GotFocus();
}

// ------------------------------------------------------------- MultiLineTextBox

MultiLineTextBox::MultiLineTextBox(QWidget *parent, const QString &text) : Twip<QPlainTextEdit>(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SetText(text);
}

QString MultiLineTextBox::Text() const
{
    // Held text is put in first, so the text returned is complete; it is then converted by
    // WithCrLf.
    TakeHeldText();
    return WithCrLf(toPlainText());
}

void MultiLineTextBox::SetText(const QString &text)
{
    // What was held back belongs to the text being replaced.
    TakeHeldText();
    // The document holds LF breaks; WithLf converts the text given, and Text() converts back.
    setPlainText(WithLf(text));
}

void MultiLineTextBox::AppendText(const QString &text)
{
    TakeHeldText();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(WithLf(text));
}

void MultiLineTextBox::SetHolder(const void *holder, std::function<void(bool all)> putIn)
{
    // Whatever the previous holder held is put in before the callback changes, so nothing is left
    // with a holder that no longer serves this box.
    TakeHeldText();
    m_holder = holder;
    m_putIn = std::move(putIn);
}

namespace {
// Input of the user that may change a box's text: keys and the input method
// reach the box, the mouse (a middle-button paste) and a drop its viewport.
bool mayEditText(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

bool MultiLineTextBox::event(QEvent *event)
{
    // Runs before Qt handles the input, so a key, paste or drop edits the whole text and not the
    // part already shown.
    if (mayEditText(event->type()))
        TakeHeldText();
    return Twip<QPlainTextEdit>::event(event);
}

bool MultiLineTextBox::viewportEvent(QEvent *event)
{
    if (mayEditText(event->type()))
        TakeHeldText();
    return Twip<QPlainTextEdit>::viewportEvent(event);
}

void MultiLineTextBox::showEvent(QShowEvent *event)
{
    // Showing calls the holder with false, every other path with true; what the holder puts in for
    // each is up to the callback.
    if (m_putIn)
        m_putIn(false);
    Twip<QPlainTextEdit>::showEvent(event);
}

void MultiLineTextBox::TakeHeldText() const
{
    if (m_putIn)
        m_putIn(true);
}

// --------------------------------------------------------------------- CheckBox

namespace {
// Check boxes draw their caption this close after the box, as the designs
// have it; the usual style's wider gap cuts captions that fit there.
constexpr int kCheckBoxLabelSpacing = 3;

// Only the gap between box and caption changes; every other metric comes from the base style.
class CheckBoxStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_CheckBoxLabelSpacing)
            return kCheckBoxLabelSpacing;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One style for every check box; it goes with the application.
QStyle *checkBoxStyle()
{
    // Built once and parented to the application, which deletes it; the QPointer goes null then,
    // and a later call builds a new one.
    static QPointer<CheckBoxStyle> style;
    if (!style) {
        style = new CheckBoxStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}
} // namespace

CheckBox::CheckBox(QWidget *parent, const QString &caption) : Twip<QCheckBox>(parent)
{
    setStyle(checkBoxStyle());
    setText(caption);
}

// 0 for unchecked, 1 for checked, 2 for partially checked, the numbers the settings page stores
// and accepts.
int CheckBox::Value() const
{
    switch (checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void CheckBox::SetValue(int value)
{
    // Only 2 turns on the third state, and it stays on; any value other than 1 or 2 unchecks.
    if (value == 2) {
        setTristate(true);
        setCheckState(Qt::PartiallyChecked);
    } else {
        setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
    }
}

void CheckBox::nextCheckState()
{
    // A user's click only toggles between checked and unchecked, so a partial state set by code
    // becomes checked on a click and never comes back from the mouse.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// ----------------------------------------------------------------- OptionButton

OptionButton::OptionButton(QWidget *parent, const QString &caption) : Twip<QToolButton>(parent)
{
    setText(caption);
    setCheckable(true);
    setAutoExclusive(true);
    // A click takes the focus, so only the chosen button looks pressed.
    setFocusPolicy(Qt::StrongFocus);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(30, 30));
}

void OptionButton::SetValue(bool value)
{
    // Choosing an unchecked button clicks it, which checks it, unchecks the others that share its
    // parent and emits clicked; choosing the checked one still emits clicked(true), so its
    // handlers run again.
    if (value && !isChecked())
        click();
    else if (value)
        emit clicked(true);
    else
        setChecked(false);
}

void OptionButton::SetPicture(const QIcon &icon)
{
    setIcon(icon);
}

// ------------------------------------------------------------------------ Frame

namespace {
// Where the caption begins on the top line, and the blank on either side of
// it that keeps the line off its letters, in pixels.
constexpr int kFrameCaptionLeft = 6;
constexpr int kFrameCaptionPadding = 2;
} // namespace

Frame::Frame(QWidget *parent, const QString &caption) : Twip<QGroupBox>(parent)
{
    setTitle(caption);
}

QRect Frame::captionRect() const
{
    // Shares its text with paintEvent, so the clipped gap and the drawn caption have the same
    // width.
    const QString text = captionText(title());
    if (text.isEmpty())
        return QRect();
    const QFontMetrics metrics(font());
    // Starts 6 pixels in, as wide as the text plus 2 pixels a side: a caption 40 pixels wide takes
    // a 44-pixel rectangle from x 6 to 49.
    return QRect(kFrameCaptionLeft, 0, metrics.horizontalAdvance(text) + 2 * kFrameCaptionPadding, metrics.height());
}

QRect Frame::borderRect() const
{
    // With or without a caption, the line lies where a caption's middle would.
    const int lineY = QFontMetrics(font()).height() / 2;
    return QRect(0, lineY, width(), height() - lineY);
}

void Frame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect box = borderRect().adjusted(0, 0, -1, -1);
    const QRect caption = captionRect();
    const QPalette &pal = palette();
    // The line stops short of the caption, whatever lies behind the frame.
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(caption)));
    painter.setPen(pal.color(QPalette::Dark));
    // A dark rectangle and a light one shifted by one pixel give the border its etched look.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(pal.color(QPalette::Light));
    painter.drawRect(box.adjusted(1, 1, 0, 0));
    if (caption.isEmpty())
        return;
    painter.setClipping(false);
    painter.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, captionText(title()));
}

// ------------------------------------------------------------------- PictureBox

PictureBox::PictureBox(QWidget *parent) : Twip<QWidget>(parent) {}

// ------------------------------------------------------------------ ImageButton

ImageButton::ImageButton(QWidget *parent, const QString &toolTip) : Twip<QToolButton>(parent)
{
    setToolTip(toolTip);
    // A picture says nothing to a screen reader: the button goes by its tip.
    setAccessibleName(toolTip);
    setIconSize(QSize(30, 30));
    // A plain picture; a thin border shows only while a mouse button is down.
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                 "QToolButton:pressed { border: 1px solid palette(dark); }"));
}

void ImageButton::SetPicture(const QIcon &icon)
{
    setIcon(icon);
}

// ---------------------------------------------------------------------- ListBox

ListBox::ListBox(QWidget *parent) : Twip<QListWidget>(parent)
{
    setUniformItemSizes(true);
}

QString ListBox::List(int index) const
{
    // Gathered items are put in first, so indexes count every item added so far.
    putGatheredIn();
    const QListWidgetItem *it = item(index);
    return it ? it->text() : QString();
}

void ListBox::AddItem(const QString &text)
{
    if (!m_sorted) {
        if (!m_gather) {
            addItem(text);
            return;
        }
        // The timer is started only when idle, so a batch goes in 100 ms after its first addition,
        // however many follow.
        m_gathered.append(text);
        if (!m_gatherTimer->isActive())
            m_gatherTimer->start();
        return;
    }
    // Sorted lists compare without case, as list boxes do.
    int lo = 0;
    int hi = count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (QString::compare(item(mid)->text(), text, Qt::CaseInsensitive) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    insertItem(lo, text);
}

void ListBox::RemoveItem(int index)
{
    putGatheredIn();
    delete takeItem(index);
}

void ListBox::Clear()
{
    // Gathered items not yet put in are dropped with the rest.
    m_gathered.clear();
    clear();
}

bool ListBox::Selected(int index) const
{
    putGatheredIn();
    const QListWidgetItem *it = item(index);
    return it && it->isSelected();
}

void ListBox::SetSelected(int index, bool selected)
{
    putGatheredIn();
    if (QListWidgetItem *it = item(index))
        it->setSelected(selected);
}

void ListBox::SetGatherAdditions(bool gather)
{
    // Items gathered under the old mode go in before it changes; a sorted list never gathers,
    // since its additions need their place at once.
    putGatheredIn();
    m_gather = gather && !m_sorted;
    if (m_gather && !m_gatherTimer) {
        // Made once and kept when gathering is turned off again.
        m_gatherTimer = new QTimer(this);
        m_gatherTimer->setSingleShot(true);
        m_gatherTimer->setInterval(100);
        connect(m_gatherTimer, &QTimer::timeout, this, [this] { putGatheredIn(); });
    }
}

void ListBox::showEvent(QShowEvent *event)
{
    putGatheredIn();
    Twip<QListWidget>::showEvent(event);
}

// One insertion for all that was gathered: one layout of the view.
void ListBox::putGatheredIn() const
{
    if (m_gathered.isEmpty())
        return;
    // The pending list is taken before the insertion, so it is emptied whatever the insertion
    // does; the cast lets const readers such as List() put the items in.
    const QStringList items = std::exchange(m_gathered, QStringList());
    const_cast<ListBox *>(this)->insertItems(count(), items);
}

void ListBox::SetMultiSelectExtended()
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// --------------------------------------------------------------------- ComboBox

ComboBox::ComboBox(QWidget *parent) : Twip<QComboBox>(parent)
{
    // NoInsert keeps the box from adding typed text to its list by itself; the Enter handler
    // decides that.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The box takes the text as typed: no completion from its list.
    setCompleter(nullptr);
    setMaxVisibleItems(20);
    takeAnyLength(lineEdit());
    if (lineEdit())
        lineEdit()->installEventFilter(this);
    // Click goes out when the user chooses an entry from the list.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit Click(); });
}

void ComboBox::SetText(const QString &text)
{
    setEditText(withoutLineBreaks(text));
}

void ComboBox::AddItem(const QString &text)
{
    // Adding must not change the text being edited.
    const QString keep = currentText();
    addItem(text);
    setEditText(keep);
}

void ComboBox::keyPressEvent(QKeyEvent *event)
{
    // The edit field's focus proxy is the box: the keys a user types arrive
    // here, and the box hands them on to the field by a direct call that the
    // field's event filter never sees. So they are reported here.
    if (reportKey(event))
        return;
    // Saved and restored, not just cleared, so a nested call leaves the outer call's flag as it
    // was.
    const bool wasForwarding = m_forwarding;
    m_forwarding = true;
    QComboBox::keyPressEvent(event);
    m_forwarding = wasForwarding;
}

bool ComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // Keys sent to the edit field itself (not through the box) are reported
    // here, once: those the box forwards while reporting are not.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress && !m_forwarding) {
        if (reportKey(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QComboBox::eventFilter(watched, event);
}

bool ComboBox::reportKey(QKeyEvent *event)
{
    // A KeyDown handler may delete the box; the key then counts as handled, and nothing else
    // touches the box.
    const QPointer<ComboBox> alive(this);
    emit KeyDown(event->key(), event->modifiers());
    if (!alive)
        return true;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The handler decides; the box itself adds nothing and picks no entry.
        event->accept();
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ ProgressBar

ProgressBar::ProgressBar(QWidget *parent) : Twip<QProgressBar>(parent)
{
    setTextVisible(false);
    // Range 0 to 100 until SetMax changes it; the browse page reads Min() as 0.
    setRange(0, 100);
    setValue(0);
}

// -------------------------------------------------------------------- StatusBar

StatusBar::StatusBar(QWidget *parent) : Twip<QWidget>(parent)
{
    setAutoFillBackground(true);
}

void StatusBar::AddPanel(int widthTwips, bool stretch)
{
    auto *label = new QLabel(this);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setTextFormat(Qt::PlainText);
    label->show();
    m_panels.push_back({widthTwips, stretch, label});
    twipsGeometryChanged();
}

QString StatusBar::PanelText(int panel) const
{
    // Panels are numbered from 1; a number out of range reads as empty, and SetPanelText ignores
    // it.
    if (panel < 1 || panel > int(m_panels.size()))
        return QString();
    return m_panels[panel - 1].label->text();
}

void StatusBar::SetPanelText(int panel, const QString &text)
{
    if (panel < 1 || panel > int(m_panels.size()))
        return;
    m_panels[panel - 1].label->setText(text);
}

int StatusBar::PanelLeft(int panel) const
{
    int left = 0;
    // The sum of the widths of the panels before it, stretched ones included.
    for (int i = 1; i < panel && i <= int(m_panels.size()); ++i)
        left += PanelWidth(i);
    return left;
}

int StatusBar::PanelWidth(int panel) const
{
    if (panel < 1 || panel > int(m_panels.size()))
        return 0;
    const Panel &p = m_panels[panel - 1];
    // A stretched panel takes the bar's width less the fixed panels, but not less than its own
    // width: a bar of 9000 twips with fixed panels of 2000 and 1500 gives it 5500.
    if (!p.stretch)
        return p.width;
    int fixed = 0;
    for (const Panel &other : m_panels)
        if (!other.stretch)
            fixed += other.width;
    return qMax(p.width, Width() - fixed);
}

void StatusBar::DockToParentBottom()
{
    if (!parentWidget())
        return;
    // Full parent width, along the bottom edge; the bar keeps its own height.
    const int parentWidth = Twips::fromPixels(parentWidget()->width());
    const int parentHeight = Twips::fromPixels(parentWidget()->height());
    Move(0, parentHeight - Height(), parentWidth, Height());
}

void StatusBar::twipsGeometryChanged()
{
    for (int i = 1; i <= int(m_panels.size()); ++i) {
        // Each panel spans the bar's full height.
        m_panels[i - 1].label->setGeometry(Twips::toPixels(PanelLeft(i)), 0, Twips::toPixels(PanelWidth(i)),
                                           Twips::toPixels(Height()));
    }
}

// ----------------------------------------------------------------- TabContainer

TabContainer::TabContainer(QWidget *parent) : Twip<QTabWidget>(parent) {}

QWidget *TabContainer::AddTab(const QString &caption)
{
    auto *page = new QWidget;
    // addTab makes the tab widget the page's parent, which then deletes it.
    addTab(page, caption);
    return page;
}

// ------------------------------------------------------------------------ Timer

Timer::Timer(QObject *parent) : QTimer(parent) {}

void Timer::SetEnabled(bool enabled)
{
    // start() restarts the interval from now even when the timer is already running.
    if (enabled)
        start();
    else
        stop();
}
