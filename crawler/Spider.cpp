#include "Spider.h"

#include "RobotsRules.h"
#include "SiteMap.h"

#include "platform/Design.h"
#include "platform/FlexGrid.h"
#include "platform/Inet.h"
#include "platform/Pictures.h"
#include "report/CellEditor.h"
#include "shared/DescriptionBoxes.h"
#include "shared/HarvestScan.h"

#include "BuildConfig.h"

#include <tuple>

using namespace Design;

namespace {
// The window's, its pages', frames', check boxes' and buttons' colour.
const QColor kBackColor = Design::backColor();
// The inner size the controls' places were designed for.
constexpr int kDesignWidth = 11370;
constexpr int kDesignHeight = 8550;
constexpr int kStatusBarHeight = 255;
// The pages: left 0, top 1080, width 11295.
constexpr int kPageTop = 1080;
constexpr int kPageWidth = 11295;
// Colours of the design given as red, green, blue.
const QColor kNoticeColor = vbRGB(192, 0, 0);
const QColor kSendMessageColor = vbRGB(192, 255, 192);
const QColor kDownloadColor = vbRGB(255, 224, 192);

const QString kExcludedNote =
    QStringLiteral("URLs excluded by \"robots.txt\".  Due to different servers using different techniques to "
                   "disallow robots, please report any bugs you find with this function.");
const QString kFileEndingsNote = QStringLiteral(
    "This is the simpiest way to tell if we are dealing with binary or text files. Another way would be "
    "downloading first 1024 bytes of each file and then check if the data is binary or ASCII. This will slow down "
    "the process by some 10%, but it will return 100% accurate matches. While this function under develpment, we "
    "are checking the file ending to tell the difference. Files && URLs with this ending will be moved to \"Binary "
    "&& Other files\" tab.");
// The example address of the site-map labels.
const QString kExampleSite = QStringLiteral("http://www.example.com");

PictureBox *page(QWidget *parent, int designHeight, bool visible)
{
    auto *p = new PictureBox(parent);
    p->Move(0, kPageTop, kPageWidth, designHeight);
    p->SetBackColor(kBackColor);
    p->SetVisible(visible);
    return p;
}

// A hover button over a result grid: hidden, no caption, 255 high.
CommandButton *hoverButton(QWidget *page, int left, int top, int width, const QColor &color, const QString &tip)
{
    CommandButton *b = button(page, QString(), left, top, width, 255, tip);
    setBackColor(b, color);
    b->SetVisible(false);
    return b;
}

// The colour of the tool tips as a button's back colour.
QColor toolTipColor()
{
    return QPalette().color(QPalette::ToolTipBase);
}

FlexGrid *grid(QWidget *parent, int cols, int fixedCols, int left, int top, int width, int height)
{
    auto *g = new FlexGrid(parent);
    g->SetRows(2);
    g->SetCols(cols);
    g->SetFixedCols(fixedCols);
    g->Move(left, top, width, height);
    return g;
}

// The frame of the e-mail or file page's "Save As": the button, a check box
// for the listed text ("Email", "File", ticked) and one for its referrer, and
// the delimiter. Only the frame's left and the first caption differ.
std::tuple<Frame *, CommandButton *, CheckBox *, CheckBox *, Label *, TextBox *>
saveOptions(QWidget *page, int left, const QString &listedCaption)
{
    Frame *options = frame(page, QString(), left, -80, 3975, 640);
    CommandButton *saveAs = button(options, QStringLiteral("Save As"), 120, 200, 1215, 375);
    CheckBox *listed = checkBox(options, listedCaption, 1440, 120, 975, 255);
    listed->SetValue(1);
    CheckBox *referrer = checkBox(options, QStringLiteral("Referrer"), 1440, 360, 1095, 255);
    Label *delimiterLabel = label(options, QStringLiteral("Delimeter:"), 2520, 200, 855, 255);
    TextBox *delimiter = textBox(options, 3360, 200, 495, 285);
    delimiter->SetText(QStringLiteral("|[@]|"));
    return {options, saveAs, listed, referrer, delimiterLabel, delimiter};
}

// The e-mail or file grid: the listed text and its referrer, below the
// buttons; its first column is indexed for the duplicate test of each entry.
FlexGrid *listGrid(QWidget *page, int width, int height)
{
    FlexGrid *g = grid(page, 2, 0, 0, 600, width, height);
    g->SetIndexedColumn(0);
    return g;
}
} // namespace

Spider::Spider(QWidget *parent, const std::function<void(Spider *)> &created) : Form(parent), m_cd(this)
{
    setObjectName(QStringLiteral("Spider"));
    setWindowTitle(QStringLiteral("Spider"));
    setWindowIcon(Pictures::windowIcon());
    setBackColor(this, kBackColor);
    setFont(Design::font(font()));
    createControls();
    connectControls();
    if (created)
        created(this);
    Form_Load();
    // Laid out by Form_Resize when first shown at this size or any other.
    resize(Twips::toPixels(kDesignWidth), Twips::toPixels(kDesignHeight));
}

Spider::~Spider() = default;

void Spider::createControls()
{
    createTopRow();
    createUrlPage();
    createEmailPage();
    createFilePage();
    createSiteMapPage();
    createSettingsPage();
    fitCaptions(this);

    WebSpider = std::make_unique<Inet>();
    RobotsTxt = std::make_unique<Inet>();
    // robots.txt is fetched with the pages' time-out, as the time-out box set
    // it for the page in hand; only a 2xx answer gives rules.
    m_robots = std::make_unique<RobotsCache>([this](const QString &robotsUrl) {
        RobotsTxt->setRequestTimeout(WebSpider->RequestTimeout());
        const QString text = RobotsTxt->OpenURL(robotsUrl);
        const int status = RobotsTxt->StatusCode();
        return status >= 200 && status < 300 ? text : QString();
    });
}

void Spider::showCount(OptionButton *button, const QString &caption)
{
    // Fitting measures the caption: only a count that gained or lost a digit
    // can change whether it fits.
    const bool resized = caption.size() != button->text().size();
    button->setText(caption);
    if (resized)
        fitCaption(button);
}

void Spider::createTopRow()
{
    // The start box comes first in the tab order and has the focus at first.
    Text1 = textBox(this, 2400, 120, 5655, 285);
    Text1->SetText(QStringLiteral("http://"));
    Text1->setFocus();
    Label5 = label(this, QStringLiteral("Start URL:"), 1560, 120, 975, 255);
    CmdToggle = button(this, QStringLiteral("Go!"), 120, 120, 1335, 855);
    CmdToggle->SetBold(true);
    CmdToggle->SetPicture(Pictures::icon(QStringLiteral("busy")), QSize(39, 40));

    Picture1 = new PictureBox(this);
    Picture1->Move(8400, 0, 2535, 615);
    Image1 = new ImageButton(Picture1);
    Image1->SetPicture(Pictures::icon(QStringLiteral("busy")));
    Image1->Move(0, 0, 585, 600);
    Image1->SetVisible(false);
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Timer1 = new Timer(this);
    Timer1->SetInterval(1);
    Timer1->SetEnabled(false);

    Label3 = label(this, QStringLiteral("Please pause the spider engine before making any changes!"), 1560, 465, 5775,
                   255);
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    QPalette notice = Label3->palette();
    notice.setColor(QPalette::WindowText, kNoticeColor);
    Label3->setPalette(notice);

    struct PageButton {
        OptionButton *&button;
        const char *caption;
        int left;
    };
    PageButton buttons[] = {
        {Option1, "URLs (0)", 1560},  {Option2, "Emails (0)", 3480}, {Option3, "Binary && Other files (0)", 5400},
        {Option4, "Site map", 7320}, {Option5, "Settings", 9240},
    };
    for (PageButton &b : buttons) {
        b.button = new OptionButton(this, QString::fromLatin1(b.caption));
        b.button->Move(b.left, 720, 1935, 375);
        b.button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        setBackColor(b.button, kBackColor);
    }
    Option1->setChecked(true);

    StatusBar1 = new StatusBar(this);
    StatusBar1->SetHeight(kStatusBarHeight);
    StatusBar1->AddPanel(1500);
    StatusBar1->AddPanel(1500);
    StatusBar1->AddPanel(1500);
    StatusBar1->AddPanel(1500);
    StatusBar1->AddPanel(1500, true);
    StatusBar1->DockToParentBottom();

    Picture2 = page(this, 6015, true);
    Picture3 = page(this, 6735, false);
    Picture4 = page(this, 6735, false);
    Picture5 = page(this, 7215, false);
    Picture6 = page(this, 6735, false);
}

void Spider::createUrlPage()
{
    Command11 = button(Picture2, QStringLiteral("Export to Excel"), 120, 120, 1575, 375);
    Command2 = button(Picture2, QStringLiteral("Copy to Parser"), 1800, 120, 1575, 375);
    Command14 = button(Picture2, QStringLiteral("Remove Failed"), 3480, 120, 1575, 375);
    Frame5 = frame(Picture2, QString(), 5160, -80, 5535, 640);
    Command1 = button(Frame5, QStringLiteral("Save As"), 120, 200, 1215, 375);
    Check5 = checkBox(Frame5, QStringLiteral("Status"), 1440, 120, 1095, 255);
    Check6 = checkBox(Frame5, QStringLiteral("URL"), 1440, 360, 1095, 255);
    Check6->SetValue(1);
    Check7 = checkBox(Frame5, QStringLiteral("Referrer"), 2640, 120, 1095, 255);
    Check8 = checkBox(Frame5, QStringLiteral("Title"), 2640, 360, 1095, 255);
    Check8->SetValue(1);
    Check9 = checkBox(Frame5, QStringLiteral("Description"), 3840, 120, 1215, 255);
    Check9->SetValue(1);
    Label9 = label(Frame5, QStringLiteral("Delimeter:"), 4080, 360, 855, 255);
    Text14 = textBox(Frame5, 4920, 330, 495, 285);
    Text14->SetText(QStringLiteral("|[@]|"));

    MSHFlexGrid1 = grid(Picture2, 5, 1, 0, 600, 11055, 3375);
    // The loop takes the first "Pending" row and the harvest refuses URLs
    // already listed, both without a scan.
    MSHFlexGrid1->SetStatusColumn(kStatusColumn, FlexGrid::Pending());
    MSHFlexGrid1->SetIndexedColumn(kUrlColumn);

    List2 = new ListBox(Picture2);
    List2->Move(0, 4080, 11055, 1590);
    setToolTipColors(List2);
    // The crawl appends to this list while it is on show.
    List2->SetGatherAdditions(true);
    List2->AddItem(kExcludedNote);

    Text17 = textBox(Picture2, 5040, 1680, 615, 285);
    Text17->setAlignment(Qt::AlignCenter);
    setToolTipColors(Text17);
    Text17->SetVisible(false);
    Command16 = hoverButton(Picture2, 6600, 1560, 735, toolTipColor(), QStringLiteral("Open in web browser"));
}

void Spider::createEmailPage()
{
    Command12 = button(Picture3, QStringLiteral("Export to Excel"), 120, 120, 1575, 375);
    Command4 = button(Picture3, QStringLiteral("Copy to SendMail"), 1800, 120, 1575, 375);
    std::tie(Frame6, Command3, Check14, Check13, Label10, Text15) =
        saveOptions(Picture3, 3480, QStringLiteral("Email"));
    MSHFlexGrid2 = listGrid(Picture3, 9255, 5175);

    Command19 = hoverButton(Picture3, 2640, 1920, 975, kSendMessageColor, QStringLiteral("Send message"));
    Command20 = hoverButton(Picture3, 3720, 1920, 975, toolTipColor(), QStringLiteral("Open in web browser"));
}

void Spider::createFilePage()
{
    Command13 = button(Picture4, QStringLiteral("Export to Excel"), 120, 120, 1575, 375);
    std::tie(Frame7, Command5, Check10, Check11, Label11, Text16) =
        saveOptions(Picture4, 1800, QStringLiteral("File"));
    MSHFlexGrid3 = listGrid(Picture4, 9975, 4695);

    Command17 = hoverButton(Picture4, 3480, 2160, 1575, kDownloadColor, QStringLiteral("Download"));
    Command18 = hoverButton(Picture4, 5160, 2160, 1575, toolTipColor(), QStringLiteral("Open in web browser"));
}

void Spider::createSiteMapPage()
{
    Frame3 = frame(Picture5, QStringLiteral("Google Sitemap XML"), 120, 120, 11055, 3255);
    Command6 = button(Frame3, QStringLiteral("Save As"), 120, 360, 1575, 375);
    Label4 = label(Frame3, QStringLiteral("Save this file as:   ") + kExampleSite + QStringLiteral("/sitemap.xml"), 2040,
                   240, 6135, 255);
    highlightText(Label4);
    Text7 = multiLineBox(Frame3, 1800, 480, 9135, 2775);
    setToolTipColors(Text7);
    Text7->SetText(SiteMap::InitialXml());

    Frame4 = frame(Picture5, QStringLiteral("HTML format"), 120, 3720, 11055, 2415);
    Command15 = button(Frame4, QStringLiteral("Save As"), 120, 360, 1575, 375);
    Label8 = label(Frame4, QStringLiteral("Save this file as:   ") + kExampleSite + QStringLiteral("/sitemap.html"),
                   2040, 240, 6135, 255);
    highlightText(Label8);
    Text8 = multiLineBox(Frame4, 1800, 480, 9135, 1695);
    setToolTipColors(Text8);
    Text8->SetText(SiteMap::InitialHtml(QString::fromUtf8(BuildConfig::homePage)));

    // The crawl adds entries to the texts; whatever the user types stays, and
    // Ctrl+Z undoes the user's typing, never an entry (SiteMap::Growth).
    m_xmlGrowth = std::make_unique<SiteMap::Growth>(Text7, SiteMap::kXmlMark);
    m_htmlGrowth = std::make_unique<SiteMap::Growth>(Text8, SiteMap::kHtmlMark);
}

void Spider::createSettingsPage()
{
    Frame2 = frame(Picture6, QStringLiteral("Binary && Other files:"), 240, 240, 5895, 4335);
    Label1 = label(Frame2, kFileEndingsNote, 120, 360, 5535, 1215);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    highlightText(Label1);
    Text2 = textBox(Frame2, 240, 1800, 1095, 285);
    Command7 = button(Frame2, QStringLiteral("add new >>"), 240, 2160, 1095, 375);
    Command9 = button(Frame2, QStringLiteral("<< remove"), 240, 2520, 1095, 375);
    Command8 = button(Frame2, QStringLiteral("Save list"), 240, 3240, 1095, 375);
    Command10 = button(Frame2, QStringLiteral("Load list"), 240, 3600, 1095, 375);
    List1 = new ListBox(Frame2);
    List1->Move(1440, 1680, 4215, 2400);
    setToolTipColors(List1);

    Check1 = checkBox(Picture6, QStringLiteral("Host lock (scan only this web site)"), 6360, 360, 3015, 255);
    Check1->SetValue(1);
    Check2 = checkBox(Picture6, QStringLiteral("Path lock (lock spider in this path)"), 6360, 720, 3015, 255);
    Check3 = checkBox(Picture6, QStringLiteral("Scan site content for emails"), 6360, 1080, 3015, 255);
    Check3->SetValue(1);
    Check4 = checkBox(Picture6, QStringLiteral("Follow \"robots.txt\" rules"), 6360, 1440, 3015, 255);
    Check4->SetValue(1);
    Label2 = label(Picture6, QStringLiteral("Connection timeout in seconds:"), 6360, 1920, 2415, 255);
    Text6 = textBox(Picture6, 8760, 1920, 495, 285);
    Text6->SetText(QStringLiteral("60"));
    Label6 = label(Picture6, QStringLiteral("Title max length:"), 6240, 2520, 1815, 255, true);
    Text9 = textBox(Picture6, 8160, 2520, 495, 285);
    Text9->SetText(QStringLiteral("255"));
    Label7 = label(Picture6, QStringLiteral("Description max length:"), 6240, 2880, 1815, 255, true);
    Text10 = textBox(Picture6, 8160, 2880, 495, 285);
    Text10->SetText(QStringLiteral("255"));

    // The link and description patterns: fixed, never shown, never stored.
    Frame1 = frame(Picture6, QStringLiteral("To get links we search for this"), 1200, 5040, 4575, 975);
    Frame1->SetVisible(false);
    Text3 = textBox(Frame1, 120, 240, 2175, 285);
    Text3->SetText(HarvestScan::LinkPattern);
    Text4 = textBox(Frame1, 120, 600, 1455, 285);
    Text4->SetText(QStringLiteral("href[\\s]?=[\\s\\\"\\']"));
    Text5 = textBox(Frame1, 1680, 600, 615, 285);
    Text5->SetText(QStringLiteral("[\\\"\\']"));
    std::tie(Text11, Text12, Text13) = DescriptionPatternBoxes(
        Frame1, {QRect(3480, 240, 855, 285), QRect(2880, 360, 735, 285), QRect(2760, 600, 615, 285)});
}

void Spider::connectControls()
{
    connect(Option1, &QToolButton::clicked, this, &Spider::Option1_Click);
    connect(Option2, &QToolButton::clicked, this, &Spider::Option2_Click);
    connect(Option3, &QToolButton::clicked, this, &Spider::Option3_Click);
    connect(Option4, &QToolButton::clicked, this, &Spider::Option4_Click);
    connect(Option5, &QToolButton::clicked, this, &Spider::Option5_Click);

    connect(Command7, &CommandButton::clicked, this, &Spider::Command7_Click);
    connect(Command9, &CommandButton::clicked, this, &Spider::Command9_Click);
    connect(Command8, &CommandButton::clicked, this, &Spider::Command8_Click);
    connect(Command10, &CommandButton::clicked, this, &Spider::Command10_Click);

    connect(CmdToggle, &CommandButton::clicked, this, &Spider::CmdToggle_Click);
    connect(Text1, &TextBox::KeyDown, this, &Spider::Text1_KeyDown);
    connect(Timer1, &QTimer::timeout, this, &Spider::Timer1_Timer);

    connect(Command6, &CommandButton::clicked, this, &Spider::Command6_Click);
    connect(Command15, &CommandButton::clicked, this, &Spider::Command15_Click);

    m_urlEditor = new CellEditor(MSHFlexGrid1, Text17);
    connectResultPages();
}

// The load sequence: the grids' headers, then "Load list" pressed.
void Spider::Form_Load()
{
    // "Load list" lets events run; the window stays until it has returned.
    const Busy busy(this);
    const QStringList urlHeader = {QStringLiteral("Status"), QStringLiteral("URL"), QStringLiteral("Referrer"),
                                   QStringLiteral("Title"), QStringLiteral("Description")};
    for (int col = 0; col < urlHeader.size(); ++col)
        MSHFlexGrid1->SetTextMatrix(0, col, urlHeader.at(col));
    MSHFlexGrid2->SetTextMatrix(0, 0, QStringLiteral("Email"));
    MSHFlexGrid2->SetTextMatrix(0, 1, QStringLiteral("Referrer"));
    MSHFlexGrid3->SetTextMatrix(0, 0, QStringLiteral("File"));
    MSHFlexGrid3->SetTextMatrix(0, 1, QStringLiteral("Referrer"));
    Command10->Click();
}

// Page buttons: the chosen page shows, the four others hide, one step each.
static void showPage(PictureBox *shown, std::initializer_list<PictureBox *> pages)
{
    for (PictureBox *page : pages)
        page->SetVisible(page == shown);
}

void Spider::Option1_Click()
{
    showPage(Picture2, {Picture2, Picture3, Picture4, Picture5, Picture6});
}

void Spider::Option2_Click()
{
    showPage(Picture3, {Picture2, Picture3, Picture4, Picture5, Picture6});
}

void Spider::Option3_Click()
{
    showPage(Picture4, {Picture2, Picture3, Picture4, Picture5, Picture6});
}

void Spider::Option4_Click()
{
    showPage(Picture5, {Picture2, Picture3, Picture4, Picture5, Picture6});
}

void Spider::Option5_Click()
{
    showPage(Picture6, {Picture2, Picture3, Picture4, Picture5, Picture6});
}

// Closing during a run: the loop finishes the page in hand; the window goes
// once MainLoop has returned (Form::Busy).
void Spider::stopRequested()
{
    isRunning = false;
}

// Nothing is saved on the way out.
void Spider::Form_Unload()
{
}
