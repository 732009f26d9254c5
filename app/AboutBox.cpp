/*
 * Builds the modal About dialog. The constructor lays out the controls in createControls and then
 * fills in the title in Form_Load; that order matters because Form_Load sizes a label that
 * createControls made. A white strip at the top carries the banner picture, the title-and-version
 * label and the home-page link. Below it sit the read-only legal notice and the "Ok" button, which
 * accepts the dialog. Control coordinates share the twip units of the dialog's fixed size, 7095 x
 * 3855.
 */
#include "AboutBox.h"

#include "platform/Pictures.h"
#include "platform/Controls.h"
#include "platform/Design.h"
#include "platform/Environment.h"
#include "platform/Shell.h"

#include "BuildConfig.h"

about::about(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    // Form_Load derives its right margin from this same 7095 width, so the two numbers must change
    // together.
    setFixedSize(Twips::toPixels(7095), Twips::toPixels(3855));
    setBackColor(this, vbRGB(181, 190, 206));
    createControls();
    Form_Load();
}

void about::createControls()
{
    Picture1 = new PictureBox(this);
    Picture1->Move(0, 0, 7095, 1455);
    Picture1->SetBackColor(Qt::white);

    Image1 = new QLabel(Picture1);
    Image1->setPixmap(Pictures::banner());
    Image1->setGeometry(0, 0, Twips::toPixels(6000), Twips::toPixels(2175));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Left empty and given no size here, because Form_Load sets its caption and then sizes it.
    Label3 = new Label(Picture1);
    // The design's face, as the tool windows have it, at the title's size.
    QFont titleFont = Design::font(font());
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    Label3->setFont(titleFont);
    Label3->setStyleSheet(QStringLiteral("color: rgb(0,0,128); background: transparent;"));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Zero width and height: AutoSize in Form_Load gives the real size once the caption is known.
    Label3->Move(4680, 120, 0, 0);

    Label1 = new Label(Picture1, QString::fromUtf8(BuildConfig::homePage));
    QFont linkFont = Design::font(font());
    linkFont.setUnderline(true);
    Label1->setFont(linkFont);
    Label1->setStyleSheet(QStringLiteral("color: rgb(0,0,255); background: transparent;"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label1->setCursor(Qt::PointingHandCursor);
    // Plain text, so the home-page string is shown as it stands and never read as markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->Move(5040, 480, 0, 0);
    // Its text is already known, so it can be sized at once, unlike Label3.
    Label1->AutoSize();
    // A click opens the same home-page string through Shell::OpenUrl in Label1_Click.
    connect(Label1, &Label::Click, this, &about::Label1_Click);

    // The notice text comes from legalNotice(), whose paragraphs are separated by CR LF pairs.
    Text1 = new MultiLineTextBox(this, legalNotice());
    Text1->Move(120, 1560, 6855, 1695);
    Text1->setReadOnly(true);
    setToolTipColors(Text1);

    Command1 = new CommandButton(this, QStringLiteral("Ok"));
    Command1->Move(5520, 3360, 1215, 375);
    Command1->setDefault(true);
    Command1->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, &about::Command1_Click);

    // Focus starts in the notice, and Tab moves from there to "Ok".
    setTabOrder(Text1, Command1);
    Text1->setFocus();
}

void about::Form_Load()
{
    const QString titleAndVersion = Environment::applicationTitle() + QLatin1Char(' ') + Environment::versionText();
    setWindowTitle(QStringLiteral("About ") + titleAndVersion);
    Label3->SetCaption(titleAndVersion);
    Label3->AutoSize();
    // Sized to its text; a font wider than the design's keeps the text inside
    // the window by moving its left edge, the label being right-aligned.
    const int rightMargin = 7095 - 120;
    // Example: a label 2600 twips wide at left 4680 ends at 7280, past 6975, so its left becomes
    // 6975 - 2600 = 4375. qMax keeps a label wider than 6975 at 0.
    if (Label3->Left() + Label3->Width() > rightMargin)
        Label3->SetLeft(qMax(0, rightMargin - Label3->Width()));
}

void about::Label1_Click()
{
    Shell::OpenUrl(QString::fromUtf8(BuildConfig::homePage));
}

void about::Command1_Click()
{
    // Ends the dialog's modal run with an accepted result.
    accept();
}

QString about::legalNotice()
{
    return QStringLiteral(
        "Quovane is provided \"as is\", without warranty of any kind, express or implied, including but not "
        "limited to the warranties of merchantability, fitness for a particular purpose and non-infringement. "
        "In no event shall the authors be liable for any claim, damages or other liability arising from, out of "
        "or in connection with the program or its use.\r\n\r\n"
        "Terms of use: you are responsible for how you use this program. Respect the terms of the web sites you "
        "visit and their robots.txt rules, and send e-mail only to people who agreed to receive it. Unsolicited "
        "bulk e-mail is against the law in many countries.\r\n\r\n"
        "The crawler's site maps are meant for your own web site.");
}
