// The everyday controls of the windows: buttons, labels, text boxes, check and
// option buttons, frames, picture boxes used as pages, list and combo boxes,
// progress bars, status bars with panels, tabbed containers and timers.
//
// Each keeps its place in twips (Twips.h) and offers the members the windows
// use under their usual names (Caption, Text, Value, ListCount, ...). Texts of
// captions follow the usual rule that a doubled ampersand shows as one.
//
// Deliberate differences from the controls these stand in for: a single-line
// text box never holds a line break (one that is set or pasted becomes nothing),
// and a multi-line box gives its text with CR LF line ends whatever was typed.
#pragma once

#include "Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

// A command button; clicked() is its Click event.
class CommandButton : public Twip<QPushButton> {
    Q_OBJECT
public:
    explicit CommandButton(QWidget *parent = nullptr, const QString &caption = QString());
    QString Caption() const;
    void SetCaption(const QString &caption);
    // Runs the button's Click handlers as a press would (when enabled).
    void Click();
    void SetBold(bool bold);
    // A button with a picture has the graphical style: the picture centred
    // above the caption, both in the middle of the button.
    void SetPicture(const QIcon &icon, QSize size = QSize(16, 16));

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A label.
class Label : public Twip<QLabel> {
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr, const QString &caption = QString());
    QString Caption() const { return text(); }
    void SetCaption(const QString &caption);
    // Sizes the label to its text, as AutoSize does.
    void AutoSize();
signals:
    void Click();
    void MouseDown();
    void MouseUp();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A single-line text box. KeyDown carries the key code (Qt::Key) and the
// modifiers; returning Enter is Qt::Key_Return.
class TextBox : public Twip<QLineEdit> {
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent = nullptr, const QString &text = QString());
    QString Text() const { return text(); }
    void SetText(const QString &text);
signals:
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void LostFocus();
    void GotFocus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
};

// A multi-line text box with a vertical scroll bar. Text() gives CR LF line
// ends; SetText() takes CR LF, CR or LF.
class MultiLineTextBox : public Twip<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit MultiLineTextBox(QWidget *parent = nullptr, const QString &text = QString());
    QString Text() const;
    void SetText(const QString &text);
    // Adds text at the end, as SelText at the end of the box does.
    void AppendText(const QString &text);

    // Something that writes into the box may hold its text back (a document
    // costs far more than the text it holds, and each insertion a layout).
    // The box asks for all of it (calls putIn(true)) before its text is read,
    // before the program changes its text and before the user's input
    // reaches it; when it is shown, it calls putIn(false): the holder may
    // then put in a first part and the rest soon after. One holder at a
    // time, known by its address: a new one first puts the old one's text in.
    void SetHolder(const void *holder, std::function<void(bool all)> putIn);
    const void *Holder() const { return m_holder; }
    // Puts in what the holder keeps back.
    void TakeHeldText() const;

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    const void *m_holder = nullptr;
    std::function<void(bool all)> m_putIn;
};

// A check box whose Value is 0 (clear), 1 (ticked) or 2 (greyed).
class CheckBox : public Twip<QCheckBox> {
    Q_OBJECT
public:
    explicit CheckBox(QWidget *parent = nullptr, const QString &caption = QString());
    int Value() const;
    void SetValue(int value);
    bool isTicked() const { return Value() == 1; }

protected:
    // A click ticks or clears; the greyed state is set only by code.
    void nextCheckState() override;
};

// An option button in the graphical style: it looks like a toggle button and
// holds a small picture above its caption. The option buttons of one parent
// exclude each other. clicked() is its Click event.
class OptionButton : public Twip<QToolButton> {
    Q_OBJECT
public:
    explicit OptionButton(QWidget *parent = nullptr, const QString &caption = QString());
    bool Value() const { return isChecked(); }
    // Selecting a button by code clicks it, as setting Value to true does.
    void SetValue(bool value);
    void SetPicture(const QIcon &icon);
};

// A frame with a caption, used as a container. It is drawn as the designs
// show it: an etched border whose top line runs through the middle of the
// caption, the caption near the left end of that line on the frame's back
// colour. Children are placed from the frame's outer top-left corner, so a
// child near the top lies just below the caption, inside the border.
class Frame : public Twip<QGroupBox> {
    Q_OBJECT
public:
    explicit Frame(QWidget *parent = nullptr, const QString &caption = QString());
    // The caption's rectangle as drawn (empty without a caption).
    QRect captionRect() const;
    // The border's outer rectangle: its top line runs through the middle of
    // the caption's line.
    QRect borderRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A picture box used as a plain container (the pages of a window), with a
// back colour of its own.
class PictureBox : public Twip<QWidget> {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);
    void SetBackColor(const QColor &color) { setBackColor(this, color); }
};

// A clickable picture (the browser's picture buttons, a busy animation).
class ImageButton : public Twip<QToolButton> {
    Q_OBJECT
public:
    explicit ImageButton(QWidget *parent = nullptr, const QString &toolTip = QString());
    void SetPicture(const QIcon &icon);
};

// A list box of texts. Indexes start at 0.
class ListBox : public Twip<QListWidget> {
    Q_OBJECT
public:
    explicit ListBox(QWidget *parent = nullptr);
    int ListCount() const { return count() + int(m_gathered.size()); }
    QString List(int index) const;
    void AddItem(const QString &text);
    void RemoveItem(int index);
    void Clear();
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    // Keeps the items sorted: AddItem puts an item at its sorted place.
    void SetSorted(bool sorted) { m_sorted = sorted; }
    bool Sorted() const { return m_sorted; }
    // Extended multiple selection (shift and control clicks).
    void SetMultiSelectExtended();

    // For a list that a long job keeps adding to while it is on show: a list
    // view lays out all its items again after each addition, so items added
    // at the end are gathered and go in together, at most a tenth of a second
    // later (before that when the list is shown, and at once for any other
    // member of this class, which all count them). Unsorted lists only.
    void SetGatherAdditions(bool gather);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void putGatheredIn() const;
    bool m_sorted = false;
    bool m_gather = false;
    mutable QStringList m_gathered;
    QTimer *m_gatherTimer = nullptr;
};

// A combo box with an editable text and a drop-down list.
class ComboBox : public Twip<QComboBox> {
    Q_OBJECT
public:
    explicit ComboBox(QWidget *parent = nullptr);
    QString Text() const { return currentText(); }
    void SetText(const QString &text);
    int ListCount() const { return count(); }
    QString List(int index) const { return itemText(index); }
    void AddItem(const QString &text);
    void RemoveItem(int index) { removeItem(index); }
    void Clear() { clear(); }
signals:
    void KeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A choice from the drop-down list.
    void Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Emits KeyDown; true when the key is done with (Enter, or the box is gone).
    bool reportKey(QKeyEvent *event);
    bool m_forwarding = false; // keyPressEvent is handing a reported key on
};

// A progress bar with Min, Max and Value.
class ProgressBar : public Twip<QProgressBar> {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Value() const { return value(); }
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    void SetValue(int v) { setValue(v); }
};

// A status bar docked at the bottom of its window, made of panels. Panel
// numbers start at 1, as the windows count them. Panels with a fixed width
// keep it; a stretching panel takes what is left.
class StatusBar : public Twip<QWidget> {
    Q_OBJECT
public:
    explicit StatusBar(QWidget *parent = nullptr);
    void AddPanel(int widthTwips, bool stretch = false);
    int PanelCount() const { return int(m_panels.size()); }
    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString &text);
    int PanelLeft(int panel) const;
    int PanelWidth(int panel) const;
    // A single text over the whole bar, shown when there are no panels.
    QString SimpleText() const { return PanelText(1); }
    void SetSimpleText(const QString &text) { SetPanelText(1, text); }
    // Docks the bar along the bottom of its parent over the whole width.
    void DockToParentBottom();

protected:
    void twipsGeometryChanged() override;

private:
    struct Panel {
        int width;
        bool stretch;
        QLabel *label;
    };
    std::vector<Panel> m_panels;
};

// A tabbed container; each tab is a plain page widget that controls sit on.
class TabContainer : public Twip<QTabWidget> {
    Q_OBJECT
public:
    explicit TabContainer(QWidget *parent = nullptr);
    QWidget *AddTab(const QString &caption);
    QWidget *Page(int index) const { return widget(index); }
};

// A timer; Timer() is its event.
class Timer : public QTimer {
    Q_OBJECT
public:
    explicit Timer(QObject *parent = nullptr);
    int Interval() const { return interval(); }
    void SetInterval(int ms) { setInterval(ms); }
    bool Enabled() const { return isActive(); }
    void SetEnabled(bool enabled);
};

// Gives the text of a caption as a Qt label shows it: "&&" is one "&".
QString captionText(const QString &caption);
