/*
 * Builds a hidden strip docked below the main window's central area and shows it only when
 * UpdateCheck reports a newer version. The constructor moves the window's central widget into a
 * new vertical layout above the banner; CheckForUpdate then sets the text and decides whether the
 * banner is visible. Pressing and releasing the text label sinks and raises its frame. A click
 * asks the user, starts the updater and ends the process. The end step is a replaceable function
 * held in a function-local static, so tests can record the end instead of the process stopping.
 */
#include "UpdateBanner.h"

#include "app/UpdateCheck.h"
#include "platform/Environment.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {
// Empty unless a test has set it; Label1_Click then falls back to endNow.
UpdateBanner::ProgramEnd &programEnd()
{
    static UpdateBanner::ProgramEnd end;
    return end;
}

// Ends the process where it stands: no window closes, nothing is saved, and a
// loop that is pumping events in some window does not go on.
[[noreturn]] void endNow()
{
    // _Exit skips stdio's flushing at exit, so pending output is written here first.
    std::fflush(nullptr);
    // Unlike exit(), this runs no atexit handlers and no static destructors.
    std::_Exit(0);
}

const QColor kArrowBlue(36, 62, 120);

// 29 x 29: a round badge with an arrow pointing down into a tray.
QPixmap downloadPicture()
{
    QPixmap pixmap(29, 29);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kArrowBlue, 1.5));
    painter.setBrush(QColor(255, 255, 255));
    // A 27-pixel circle starting at 1 leaves a one-pixel edge inside the 29-pixel square, room for
    // the 1.5-pixel outline.
    painter.drawEllipse(QRectF(1, 1, 27, 27));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 150, 60));
    painter.drawPolygon(QPolygonF({QPointF(11.5, 6), QPointF(17.5, 6), QPointF(17.5, 13), QPointF(21.5, 13),
                                   QPointF(14.5, 20), QPointF(7.5, 13), QPointF(11.5, 13)}));
    painter.setPen(QPen(kArrowBlue, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 23), QPointF(21, 23));
    return pixmap;
}

// 32 x 32: an arrow pointer with a small download arrow beside it.
QCursor bannerCursor()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(1, 1);
    arrow.lineTo(1, 19);
    arrow.lineTo(5.5, 15);
    arrow.lineTo(9, 22);
    arrow.lineTo(12, 20.5);
    arrow.lineTo(8.5, 13.5);
    arrow.lineTo(14, 13.5);
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::black);
    painter.drawPath(arrow);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(40, 150, 60));
    painter.drawPolygon(QPolygonF({QPointF(20, 14), QPointF(26, 14), QPointF(26, 21), QPointF(30, 21),
                                   QPointF(23, 29), QPointF(16, 21), QPointF(20, 21)}));
    // The hot spot (1, 1) is the arrow's tip, where the path begins.
    return QCursor(pixmap, 1, 1);
}
} // namespace

// Made without a parent; adding it to the dock's layout gives it one.
UpdateBanner::UpdateBanner(QMainWindow *window) : PictureBox(nullptr)
{
    setObjectName(QStringLiteral("Picture1"));
    SetBackColor(vbRGB(181, 190, 206));
    // The fixed height means the layout gives all other height to the central area.
    setFixedHeight(Twips::toPixels(735));

    Image1 = new Twip<QLabel>(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->Move(120, 120, 435, 435);
    Image1->setPixmap(downloadPicture());

    Label1 = new Label(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->SetLeft(2175);
    Label1->SetTop(120);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label1->setLineWidth(1);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Light));
    Label1->setPalette(palette);
    Label1->setAutoFillBackground(true);
    Label1->setCursor(bannerCursor());
    connect(Label1, &Label::MouseDown, this, &UpdateBanner::Label1_MouseDown);
    connect(Label1, &Label::MouseUp, this, &UpdateBanner::Label1_MouseUp);
    connect(Label1, &Label::Click, this, &UpdateBanner::Label1_Click);

    // Docked along the bottom over the whole width: the area above keeps the rest.
    QWidget *area = window->takeCentralWidget();
    auto *client = new QWidget(window);
    client->setObjectName(QStringLiteral("BannerDock"));
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // takeCentralWidget handed over the old area without deleting it. Stretch 1 gives it all the
    // height the banner does not take. A window without a central widget gets the banner alone.
    if (area)
        layout->addWidget(area, 1);
    layout->addWidget(this);
    window->setCentralWidget(client);
    // Stays hidden until CheckForUpdate finds a newer version.
    hide();
}

QString UpdateBanner::bannerText()
{
    return QStringLiteral(" New version of Quovane is available! \r\n Click here to download update! ");
}

QString UpdateBanner::questionText()
{
    return QStringLiteral("Quovane must be closed to update properly!\r\nClose Quovane now?");
}

void UpdateBanner::setProgramEndForTests(ProgramEnd end)
{
    // An empty function restores the real end, because Label1_Click tests it before calling.
    programEnd() = std::move(end);
}

void UpdateBanner::CheckForUpdate()
{
    // Blocks until the server answers or the time-out passes.
    setVisible(UpdateCheck::NewVersionAvailable());
    Label1->SetCaption(bannerText());
    // AutoSize comes after the caption so the label fits the two-line text.
    Label1->AutoSize();
}

void UpdateBanner::Label1_MouseDown()
{
    // A sunken panel while pressed and a plain box again on release give the label a button's
    // press look.
    Label1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void UpdateBanner::Label1_MouseUp()
{
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
}

void UpdateBanner::Label1_Click()
{
    // Any answer but Yes leaves the program as it is.
    if (MsgBox::Show(questionText(), MsgBox::YesNo, MsgBox::NoIcon, QString(), window()) != MsgBox::Yes)
        return;
    if (!Shell::StartProgram(QStringLiteral("update"))) {
        MsgBox::Show(QStringLiteral("The updater could not be started:\r\n")
                         + Environment::programFile(QStringLiteral("update")),
                     MsgBox::OkOnly, MsgBox::Exclamation, QString(), window());
        return;
    }
    // A test's recorder, when set, takes the place of ending the process; otherwise the process
    // ends here with nothing closed.
    if (programEnd())
        programEnd()();
    else
        endNow();
}
