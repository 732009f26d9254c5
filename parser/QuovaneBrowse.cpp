// The browse page: address box and its history, the browser's buttons and events.
//
// The history is the address box's list. Enter adds the text typed (not the
// address the browser resolves) unless it is empty or already listed, and
// rewrites "locationbar.qv" in the program folder, one entry in double quotes a
// line; the file is read once, when the window is created. A double quote
// inside an entry is written as it stands, with no escape, so the entry reads
// back cut at that quote (the list files' reading rule, shared/ListFiles.h).
#include "Quovane.h"

#include "platform/Environment.h"
#include "platform/TextFile.h"
#include "platform/WebBrowser.h"
#include "shared/ListFiles.h"

#include <QEvent>
#include <QMouseEvent>

namespace {
// The address history file in the program folder.
const QString kHistoryFile = QStringLiteral("locationbar.qv");

// The busy picture slides between these left edges, one step a tick.
constexpr int kBusyLeftStart = 10320;
constexpr int kBusyLeftEnd = 11160;
constexpr int kBusyStep = 10;

// Gives the browser's picture buttons their pressed look while any mouse
// button is held on them. The left button presses a tool button by itself;
// the others are pressed and let go here, without a click.
class PressedLook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *picture = qobject_cast<ImageButton *>(watched);
        if (!picture || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease))
            return false;
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            picture->setDown(event->type() == QEvent::MouseButtonPress);
        return false;
    }
};

// The browser's whole numbers, maximum first; a value the bar would refuse (a
// maximum of 0 or less, a value below 0 or above the maximum) leaves the bar
// as it was.
void showProgress(ProgressBar *bar, int progress, int progressMax)
{
    if (progressMax > bar->Min())
        bar->SetMax(progressMax);
    if (progress >= bar->Min() && progress <= bar->Max())
        bar->SetValue(progress);
}
} // namespace

void Quovane::connectBrowsePage()
{
    connect(Combo1, &ComboBox::Click, this, &Quovane::Combo1_Click);
    connect(Combo1, &ComboBox::KeyDown, this, &Quovane::Combo1_KeyDown);
    connect(Command2, &CommandButton::clicked, this, &Quovane::Command2_Click);

    connect(Image2, &ImageButton::clicked, WebBrowser1, &WebBrowser::GoBack);
    connect(Image3, &ImageButton::clicked, WebBrowser1, &WebBrowser::GoForward);
    connect(Image4, &ImageButton::clicked, WebBrowser1, &WebBrowser::Stop);
    connect(Image5, &ImageButton::clicked, WebBrowser1, &WebBrowser::Refresh);
    connect(Image6, &ImageButton::clicked, WebBrowser1, &WebBrowser::GoHome);
    auto *pressedLook = new PressedLook(this);
    for (ImageButton *picture : {Image2, Image3, Image4, Image5, Image6})
        picture->installEventFilter(pressedLook);

    connect(Timer1, &Timer::timeout, this, &Quovane::Timer1_Timer);

    connect(WebBrowser1, &WebBrowser::DownloadBegin, this, [this] {
        Image7->SetVisible(true);
        Timer1->SetEnabled(true);
    });
    connect(WebBrowser1, &WebBrowser::DownloadComplete, this, [this] {
        Image7->SetVisible(false);
        Timer1->SetEnabled(false);
        Combo1->SetText(WebBrowser1->LocationURL());
    });
    connect(WebBrowser1, &WebBrowser::ProgressChange, this,
            [this](int progress, int progressMax) { showProgress(ProgressBar1, progress, progressMax); });
    connect(WebBrowser1, &WebBrowser::StatusTextChange, this,
            [this](const QString &text) { StatusBar1->SetPanelText(3, text); });
    connect(WebBrowser1, &WebBrowser::TitleChange, this,
            [this](const QString &title) { setWindowTitle(title + QStringLiteral(" - Parser")); });
    // The browser opens no second window whatever the answer; say no anyway.
    connect(WebBrowser1, &WebBrowser::NewWindow2, this, [](bool *cancel) { *cancel = true; });
}

// A choice from the drop-down list.
void Quovane::Combo1_Click()
{
    WebBrowser1->Navigate(Combo1->Text());
}

// Enter navigates, then keeps the text in the history when it is new. The
// history grows also when the browser refused the address.
void Quovane::Combo1_KeyDown(int keyCode, Qt::KeyboardModifiers)
{
    if (keyCode != Qt::Key_Return && keyCode != Qt::Key_Enter)
        return;
    const QString text = Combo1->Text();
    WebBrowser1->Navigate(text);
    if (text.isEmpty())
        return;
    for (int i = 0; i < Combo1->ListCount(); ++i) {
        if (Combo1->List(i) == text)
            return;
    }
    Combo1->AddItem(text);
    additems();
}

// "Go!": navigates; the history is not touched.
void Quovane::Command2_Click()
{
    WebBrowser1->Navigate(Combo1->Text());
}

void Quovane::Timer1_Timer()
{
    if (Image7->Left() >= kBusyLeftEnd)
        Image7->SetLeft(kBusyLeftStart);
    Image7->SetLeft(Image7->Left() + kBusyStep);
}

// Rewrites the history file from the address box's list. A file that cannot
// be written is not reported; the list keeps its entries.
void Quovane::additems()
{
    QStringList lines;
    lines.reserve(Combo1->ListCount());
    for (int i = 0; i < Combo1->ListCount(); ++i)
        lines.append(QLatin1Char('"') + Combo1->List(i) + QLatin1Char('"'));
    TextFile::WriteLinesAtomic(Environment::programFile(kHistoryFile), lines);
}

// Appends the history file's non-empty items to the address box's list. A
// missing or unreadable file gives no entries.
void Quovane::getitems()
{
    QString text;
    if (!TextFile::ReadTextFile(Environment::programFile(kHistoryFile), &text))
        return;
    for (const QString &item : ReadListItems(text)) {
        if (!item.isEmpty())
            Combo1->AddItem(item);
    }
}
