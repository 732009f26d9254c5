/*
 * Builds the parser window in code: the constructor sizes it, creates every control at design
 * coordinates in twips on four page boxes, wires the handlers and then runs the load sequence.
 * Each control is created straight into the window's own pointer members, so the layout, the page
 * handlers and the parse loop all reach the same objects through them. The option buttons switch
 * pages by showing one box and hiding the rest. Form_Resize recomputes page, grid and bar sizes
 * from the client area on each size change. Closing only clears isRunning, which MainLoop reads.
 */
#include "Quovane.h"

#include "platform/Design.h"
#include "platform/FlexGrid.h"
#include "platform/Inet.h"
#include "platform/Pictures.h"
#include "platform/WebBrowser.h"
#include "platform/Winsock.h"
#include "shared/DescriptionBoxes.h"

using namespace Design;

namespace {
// Read once when the program's statics are set up, so the window, every page and every page button
// get the same colour.
const QColor kBackColor = Design::backColor();
} // namespace

Quovane::Quovane(QWidget *parent) : Form(parent), m_cd(this)
{
    setObjectName(QStringLiteral("Quovane"));
    setWindowTitle(QString());
    setBackColor(this, kBackColor);
    setFont(Design::font(font()));
    // The window is sized before any control exists, which is why Form_Resize checks StatusBar1
    // before laying anything out.
    resize(Twips::toPixels(11775), Twips::toPixels(8625));
    // The controls must exist before the connect calls wire their signals and before Form_Load,
    // which clicks Command19, resets both grids and sends WebBrowser1 home.
    createControls();
    connectBrowsePage();
    connectLinksPage();
    connectReportPage();
    connectReportTools();
    connectSettingsPage();
    Form_Load();
}

Quovane::~Quovane() = default;

void Quovane::createControls()
{
    // The members are references to the window's pointer members, so assigning p.button and p.page
    // in the loop below fills Option1 to Option4 and Picture1 to Picture4 themselves.
    struct PageButton {
        OptionButton *&button;
        PictureBox *&page;
        const char *caption;
        const char *picture;
        int left;
        int designHeight;
    };
    // The buttons sit side by side at lefts 0, 960, 1920 and 3000 twips; the design heights differ
    // per page, but Form_Resize later gives every page Picture1's size.
    PageButton pages[] = {
        {Option1, Picture1, "1. Browse", "browse", 0, 6495},
        {Option2, Picture2, "2. Links", "links", 960, 7455},
        {Option3, Picture3, "3. Report", "report", 1920, 6495},
        {Option4, Picture4, "Settings", "settings", 3000, 7575},
    };
    // Each page starts at 840 twips, inside the bottom of the 855-high buttons, and starts hidden
    // so the lines after the loop can show just one.
    for (PageButton &p : pages) {
        p.button = new OptionButton(this, QString::fromLatin1(p.caption));
        p.button->Move(p.left, 0, 975, 855);
        p.button->SetPicture(Pictures::icon(QString::fromLatin1(p.picture)));
        setBackColor(p.button, kBackColor);
        p.page = new PictureBox(this);
        p.page->Move(0, 840, 11775, p.designHeight);
        p.page->SetBackColor(kBackColor);
        p.page->SetVisible(false);
    }
    // Exactly one page shows at start: the first button is checked and its page made visible, the
    // same state Option1_Click produces.
    Option1->setChecked(true);
    Picture1->SetVisible(true);
    connect(Option1, &QToolButton::clicked, this, &Quovane::Option1_Click);
    connect(Option2, &QToolButton::clicked, this, &Quovane::Option2_Click);
    connect(Option3, &QToolButton::clicked, this, &Quovane::Option3_Click);
    connect(Option4, &QToolButton::clicked, this, &Quovane::Option4_Click);

    StatusBar1 = new StatusBar(this);
    StatusBar1->SetHeight(255);
    StatusBar1->AddPanel(1440);
    StatusBar1->AddPanel(1440);
    // Three panels of 1440 twips each; Form_Resize lays ProgressBar1 over the first and
    // ProgressBar2 over the second.
    StatusBar1->AddPanel(1440, true);
    StatusBar1->DockToParentBottom();

    ProgressBar1 = new ProgressBar(this);
    // These places are provisional; Form_Resize moves and resizes both bars to the status panels
    // on every size change.
    ProgressBar1->Move(15, 8325, 1455, 255);
    ProgressBar1->setToolTip(QStringLiteral("Browse"));
    ProgressBar2 = new ProgressBar(this);
    ProgressBar2->Move(1560, 8325, 1215, 255);
    ProgressBar2->setToolTip(QStringLiteral("Report"));

    createBrowsePage();
    createLinksPage();
    createReportPage();
    createSettingsPage();

    // Inet2 belongs to the unique_ptr and goes with the window; SMTPQV is instead a child of the
    // window.
    Inet2 = std::make_unique<Inet>();
    SMTPQV = new Winsock(this);
}

void Quovane::createBrowsePage()
{
    struct Picture {
        ImageButton *&image;
        const char *role;
        const char *tip;
        int left;
    };
    // As with the page buttons, the references fill Image2 to Image6 directly; each gets its icon
    // and a 450-twip square at top 80.
    Picture pictures[] = {
        {Image2, "back", "Back", 120},       {Image3, "forward", "Forward", 600}, {Image4, "stop", "Stop", 1200},
        {Image5, "refresh", "Refresh", 1680}, {Image6, "home", "Home", 2160},
    };
    for (Picture &p : pictures) {
        p.image = new ImageButton(Picture1, QString::fromLatin1(p.tip));
        p.image->SetPicture(Pictures::icon(QString::fromLatin1(p.role)));
        p.image->Move(p.left, 80, 450, 450);
    }
    Command11 = button(Picture1, QStringLiteral("Get links"), 2760, 30, 1095, 560);
    Command11->SetBold(true);
    Command11->SetPicture(Pictures::icon(QStringLiteral("getlinks")));
    Combo1 = new ComboBox(Picture1);
    Combo1->Move(3960, 180, 5535, 315);
    Command2 = button(Picture1, QStringLiteral("Go!"), 9600, 120, 615, 375);
    Image7 = new ImageButton(Picture1);
    Image7->SetPicture(Pictures::icon(QStringLiteral("busy")));
    Image7->Move(10320, 45, 480, 480);
    Image7->SetVisible(false);
    // The busy picture lets mouse events pass through, so it never takes clicks meant for what
    // lies under it.
    Image7->setAttribute(Qt::WA_TransparentForMouseEvents);
    Timer1 = new Timer(this);
    Timer1->SetInterval(1);
    // Timer1 is enabled from creation, so its handler can fire as soon as events run, before the
    // browse page is ever shown.
    Timer1->SetEnabled(true);
    WebBrowser1 = new WebBrowser(Picture1);
    WebBrowser1->Move(0, 600, 10695, 5535);
}

void Quovane::createLinksPage()
{
    Command1 = button(Picture2, QStringLiteral("Get links"), 120, 240, 1215, 735);
    Command1->SetBold(true);
    Command1->SetPicture(Pictures::icon(QStringLiteral("getlinks")));
    Check1 = checkBox(Picture2, QStringLiteral("Clear list before adding new"), 1440, 240, 2415, 255);
    Text2 = textBox(Picture2, 3840, 160, 4215, 285);
    // The box starts with the scheme already typed.
    Text2->SetText(QStringLiteral("http://"));
    Command5 = button(Picture2, QStringLiteral("Add URL"), 8160, 160, 1215, 255);
    Command6 = button(Picture2, QStringLiteral("Clear selected"), 1560, 600, 1335, 375);
    Command9 = button(Picture2, QStringLiteral("Clear all"), 3000, 600, 1335, 375);
    Command12 = button(Picture2, QStringLiteral("Save list"), 4680, 600, 1215, 375);
    Command13 = button(Picture2, QStringLiteral("Load list"), 6000, 600, 1215, 375);

    MSHFlexGrid2 = new FlexGrid(Picture2);
    // Two rows give one header row and one blank row, the same shape ResetQueue restores; the
    // parse loop reads URLs from column 1 and writes "Scanned" into column 0.
    MSHFlexGrid2->SetRows(2);
    MSHFlexGrid2->SetCols(2);
    MSHFlexGrid2->Move(0, 1080, 11655, 4335);
    MSHFlexGrid2->setAccessibleName(QStringLiteral("Link queue"));
    // The loop takes the first "Pending" row; harvesting refuses URLs already queued.
    MSHFlexGrid2->SetStatusColumn(0, FlexGrid::Pending());
    MSHFlexGrid2->SetIndexedColumn(1);

    Frame3 = frame(Picture2, QStringLiteral("Bad URL list"), 120, 5520, 11535, 1815);
    Label4 = label(Frame3, QStringLiteral("Regular Expressions enabled"), 240, 240, 2415, 255);
    highlightText(Label4);
    Text1 = textBox(Frame3, 120, 480, 2775, 285);
    Command14 = button(Frame3, QStringLiteral("Add new"), 120, 840, 1335, 375);
    Command15 = button(Frame3, QStringLiteral("Clear selected"), 1560, 840, 1335, 375);
    Command16 = button(Frame3, QStringLiteral("Save list"), 120, 1320, 1335, 375);
    Command17 = button(Frame3, QStringLiteral("Load list"), 1560, 1320, 1335, 375);
    List2 = new ListBox(Frame3);
    List2->Move(3000, 240, 8415, 1395);
    // Extended multi-select lets several bad-URL patterns be selected together.
    List2->SetMultiSelectExtended();
    setToolTipColors(List2);
    fitCaptions(Picture2);
}

void Quovane::createReportPage()
{
    Command3 = button(Picture3, QStringLiteral("Get Data"), 120, 120, 1455, 855);
    Command3->SetBold(true);
    Command3->SetPicture(Pictures::icon(QStringLiteral("getdata")));
    Frame1 = frame(Picture3, QStringLiteral("Export Data"), 1680, 0, 5655, 1095);
    Command7 = button(Frame1, QStringLiteral("Save As"), 240, 240, 1455, 375);
    Command8 = button(Frame1, QStringLiteral("Export to Excel"), 1920, 240, 1455, 375);
    Label3 = label(Frame1, QStringLiteral("Field delimeter:"), 3600, 360, 1215, 255, true);
    Text8 = textBox(Frame1, 4920, 360, 495, 285);
    Text8->SetText(QStringLiteral("|[@]|"));
    Check2 = checkBox(Frame1, QStringLiteral("URL"), 240, 720, 735, 255);
    Check3 = checkBox(Frame1, QStringLiteral("Title"), 1080, 720, 735, 255);
    Check4 = checkBox(Frame1, QStringLiteral("Description"), 1920, 720, 1095, 255);
    Check5 = checkBox(Frame1, QStringLiteral("Email"), 3120, 720, 855, 255);
    Command10 = button(Picture3, QStringLiteral("Clear results"), 7440, 240, 1455, 375);

    fitCaptions(Picture3);

    MSHFlexGrid1 = new FlexGrid(Picture3);
    MSHFlexGrid1->SetRows(2);
    // Five columns match the rows the parse loop appends: an empty first cell, then URL, title,
    // description and e-mail.
    MSHFlexGrid1->SetCols(5);
    MSHFlexGrid1->Move(0, 1200, 8175, 3855);
    MSHFlexGrid1->setAccessibleName(QStringLiteral("Report"));

    Command4 = button(Picture3, QString(), 3720, 4080, 495, 255);
    Command4->SetPicture(Pictures::icon(QStringLiteral("browse")));
    Command4->setCursor(Qt::PointingHandCursor);
    Command4->setAccessibleName(QStringLiteral("Open in web browser"));
    // Hidden until it is placed over a report row; m_command4Row keeps which row that was.
    Command4->SetVisible(false);

    Text9 = textBox(Picture3, 4440, 4080, 975, 285);
    Text9->setAlignment(Qt::AlignCenter);
    setToolTipColors(Text9);
    // The cell editor stays hidden until it is used.
    Text9->SetVisible(false);
}

void Quovane::createSettingsPage()
{
    Command18 = button(Picture4, QStringLiteral("Save"), 240, 120, 975, 615);
    Command18->SetPicture(Pictures::icon(QStringLiteral("save")));
    Command19 = button(Picture4, QStringLiteral("Reload"), 1440, 120, 975, 615);
    Command19->SetPicture(Pictures::icon(QStringLiteral("reload")));
    SSTab1 = new TabContainer(Picture4);
    SSTab1->Move(120, 840, 7095, 6615);
    QWidget *general = SSTab1->AddTab(QStringLiteral("General"));
    QWidget *sendEmail = SSTab1->AddTab(QStringLiteral("Send Email"));
    // Places inside the tabs are given from the container's top left corner,
    // tabs included; the pages start below the tab row.
    const int tabRow = 360;

    // Example: the "Title" frame is designed 660 twips below the container top, so it lands 660 −
    // 360 = 300 twips down the "General" page.
    Frame5 = frame(general, QStringLiteral("Title"), 360, 660 - tabRow, 2415, 1335);
    Check12 = checkBox(Frame5, QStringLiteral("Proper case format"), 240, 360, 1815, 255);
    // Ticked by default, so the parse loop gives titles proper case; the stored settings that
    // Form_Load reloads may change this.
    Check12->SetValue(1);
    Label2 = label(Frame5, QStringLiteral("Title max length:"), 240, 840, 1215, 255, true);
    Text7 = textBox(Frame5, 1560, 840, 495, 285);
    // An empty box makes the parse loop use 100, not this default of 50.
    Text7->SetText(QStringLiteral("50"));

    Frame6 = frame(general, QStringLiteral("Description"), 3000, 660 - tabRow, 2775, 1335);
    Check13 = checkBox(Frame6, QStringLiteral("Proper case format"), 240, 360, 1815, 255);
    Check13->SetValue(1);
    Label1 = label(Frame6, QStringLiteral("Description max length:"), 120, 840, 1815, 255, true);
    Text6 = textBox(Frame6, 2040, 840, 495, 285);
    // An empty box makes the parse loop use 300 for descriptions.
    Text6->SetText(QStringLiteral("255"));
    // The description pattern's three parts: fixed, never shown, never stored.
    std::tie(Text5, Text4, Text3) = DescriptionPatternBoxes(Frame6);

    Check6 = checkBox(general, QStringLiteral("If no email found then use:  webmaster@\"domain\""), 480,
                      2220 - tabRow, 4335, 255);
    // Ticked by default; the parse loop hands this tick and the remote host to PageFields::Email.
    Check6->SetValue(1);

    Frame2 = frame(general, QStringLiteral("Search && Replace"), 360, 2700 - tabRow, 4455, 1935);
    Label8 = label(Frame2,
                   QStringLiteral("It is important to place a backslash in front of apostrophe characters if you're "
                                  "going to import Data into MySQL database. You can use regular expressions here."),
                   240, 240, 4095, 615);
    Label8->setWordWrap(true);
    Label8->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    highlightText(Label8);
    Label6 = label(Frame2, QStringLiteral("Find:"), 120, 960, 1095, 255, true);
    Text11 = textBox(Frame2, 1320, 960, 1575, 285);
    // By default each apostrophe becomes a backslash and apostrophe; the parse loop skips every
    // replacement when this box is empty, and by default applies it to title and description only.
    Text11->SetText(QStringLiteral("'"));
    Label7 = label(Frame2, QStringLiteral("Replace with:"), 120, 1440, 1095, 255, true);
    Text12 = textBox(Frame2, 1320, 1440, 1575, 285);
    Text12->SetText(QStringLiteral("\\'"));
    Check8 = checkBox(Frame2, QStringLiteral("URL"), 3120, 840, 1215, 255);
    Check9 = checkBox(Frame2, QStringLiteral("Title"), 3120, 1080, 1215, 255);
    Check9->SetValue(1);
    Check10 = checkBox(Frame2, QStringLiteral("Description"), 3120, 1320, 1215, 255);
    Check10->SetValue(1);
    Check11 = checkBox(Frame2, QStringLiteral("Email"), 3120, 1560, 1215, 255);

    Check7 = checkBox(general, QStringLiteral("Process \"200 OK\" URLs only"), 480, 4860 - tabRow, 4215, 255);
    // Ticked by default, so the parse loop drops a page whose header lacks "200 OK": no report
    // row, no mail, and the run goes on.
    Check7->SetValue(1);
    Label5 = label(general, QStringLiteral("Timeout in seconds:"), 480, 5340 - tabRow, 1575, 255);
    Text10 = textBox(general, 2040, 5340 - tabRow, 495, 285);
    Text10->SetText(QStringLiteral("60"));

    // Unticked by default, so no mail is sent until the user ticks it.
    Check15 = checkBox(sendEmail,
                       QStringLiteral("Send an email message to the webmasters as you parse their site contents:"),
                       240, 600 - tabRow, 6135, 255);
    Frame4 = frame(sendEmail, QString(), 240, 840 - tabRow, 6615, 5535);
    Label13 = label(Frame4, QStringLiteral("SMTP server:"), 240, 360, 1095, 255, true);
    Text17 = textBox(Frame4, 1440, 360, 3855, 285, QStringLiteral("SMTP server"));
    Label14 = label(Frame4, QStringLiteral("port:"), 5400, 360, 495, 255);
    Text18 = textBox(Frame4, 5880, 360, 495, 285, QStringLiteral("Port number, usually 25"));
    // The port text is passed to SendMailQV as typed, with 25 as the starting value.
    Text18->SetText(QStringLiteral("25"));
    Label11 = label(Frame4, QStringLiteral("Client name:"), 120, 720, 1215, 255, true);
    Text19 = textBox(Frame4, 1440, 720, 4935, 285, QStringLiteral("The name of your software or computer name"));
    Label9 = label(Frame4, QStringLiteral("From:"), 240, 1080, 1095, 255, true);
    Text13 = textBox(Frame4, 1440, 1080, 4935, 285, QStringLiteral("Your email address"));
    Label10 = label(Frame4, QStringLiteral("Subject:"), 240, 1440, 1095, 255, true);
    Text14 = textBox(Frame4, 1440, 1440, 4935, 285, QStringLiteral("Email subject"));
    Text15 = multiLineBox(Frame4, 240, 1800, 6135, 2055, QStringLiteral("Email message"));
    // SendMailQV adds this footer after CR LF to each welcome mail, also when the box is empty.
    Text16 = multiLineBox(Frame4, 240, 3960, 6135, 1335, QStringLiteral("Email footer"));
    fitCaptions(Picture4);
}

// ------------------------------------------------------------ load and layout

void Quovane::Form_Load()
{
    Command19->Click(); // the settings page takes the stored settings
    getitems();
    // Both grids go back to a header and one blank row after the settings have been loaded.
    ResetReport();
    ResetQueue();
    WebBrowser1->GoHome();
}

// The layout rules, in order, on every size change. Lengths are twips computed
// in single precision; a size that a control refuses (below zero) keeps its
// old value and the following rules still run.
void Quovane::Form_Resize()
{
    // Layout needs the status bar, which is created after the pages and their buttons; until it
    // exists nothing is placed.
    if (!StatusBar1)
        return;
    StatusBar1->DockToParentBottom();
    const float clientHeight = float(ScaleHeight());
    const float outerWidth = float(OuterWidth());

    // The first page fills the window below the option buttons.
    Picture1->SetLeft(0);
    Picture1->SetTop(Option1->Height());
    // Example: a client height of 8000 with a 255-high status bar and 855-high buttons gives 8000
    // − 255 − 855 = 6890 twips; the width is the outer width less 90.
    Picture1->SetHeight(clientHeight - float(StatusBar1->Height()) - float(Picture1->Top()));
    Picture1->SetWidth(outerWidth - 90.0f);

    // The other pages lie on it.
    auto samePlace = [this](PictureBox *page) {
        page->SetLeft(Picture1->Left());
        page->SetTop(Picture1->Top());
        page->SetHeight(Picture1->Height());
        page->SetWidth(Picture1->Width());
    };
    samePlace(Picture2);

    // Page "2. Links".
    Frame3->SetTop(float(Picture2->Height()) - float(Frame3->Height()) - 140.0f);
    Frame3->SetWidth(float(Picture2->Width()) - float(Frame3->Left()) - 140.0f);
    List2->SetWidth(float(Frame3->Width()) - float(List2->Left()) - 140.0f);
    MSHFlexGrid2->SetHeight(float(Frame3->Top()) - float(MSHFlexGrid2->Top()));
    // "Add URL" is pinned 140 twips from the right edge, and the URL box then stretches to 40
    // twips short of it.
    Command5->SetLeft(float(Picture2->Width()) - float(Command5->Width()) - 140.0f);
    Text2->SetWidth(float(Command5->Left()) - float(Text2->Left()) - 40.0f);

    // Picture3 must be placed before the report grid and the browser, which both take their
    // heights from it.
    samePlace(Picture3);
    samePlace(Picture4);

    // The report: "Go!" 400 twips, the four data columns a quarter each.
    MSHFlexGrid1->SetLeft(0);
    MSHFlexGrid1->SetWidth(float(Picture3->Width()) - 40.0f);
    MSHFlexGrid1->SetHeight(float(Picture3->Height()) - float(MSHFlexGrid1->Top()) - 40.0f);
    MSHFlexGrid1->SetColWidth(0, 400);
    // Example: a grid 10000 twips wide gives each data column 10000 × 0.25 = 2500.
    for (int col = 1; col <= 4; ++col)
        MSHFlexGrid1->SetColWidth(col, float(MSHFlexGrid1->Width()) * 0.25f);

    // The queue: the URL column as wide as the whole grid.
    MSHFlexGrid2->SetLeft(0);
    MSHFlexGrid2->SetWidth(float(Picture2->Width()) - 40.0f);
    MSHFlexGrid2->SetColWidth(0, 800);
    MSHFlexGrid2->SetColWidth(1, float(MSHFlexGrid2->Width()) * 1.0f);

    // The progress bars over the status bar's first two panels.
    ProgressBar1->SetTop(clientHeight - float(StatusBar1->Height()) + 40.0f);
    ProgressBar1->SetLeft(StatusBar1->PanelLeft(1));
    ProgressBar1->SetWidth(float(StatusBar1->PanelWidth(1)) - 20.0f);
    ProgressBar1->SetHeight(float(StatusBar1->Height()) - 60.0f);
    ProgressBar2->SetTop(ProgressBar1->Top());
    ProgressBar2->SetLeft(float(StatusBar1->PanelLeft(2)) + 40.0f);
    ProgressBar2->SetWidth(float(StatusBar1->PanelWidth(2)) - 60.0f);
    ProgressBar2->SetHeight(ProgressBar1->Height());

    // The browser.
    WebBrowser1->SetLeft(0);
    WebBrowser1->SetWidth(float(Picture1->Width()) - 40.0f);
    // The browser's height comes from Picture3, which samePlace made equal to Picture1's.
    WebBrowser1->SetHeight(float(Picture3->Height()) - float(WebBrowser1->Top()) - 40.0f);
}

// Page switching: the clicked button's page shows, the three others hide.
static void showPage(PictureBox *shown, std::initializer_list<PictureBox *> pages)
{
    // Every page in the list gets set, so exactly one stays visible when shown is among them and
    // none when it is not.
    for (PictureBox *page : pages)
        page->SetVisible(page == shown);
}

void Quovane::Option1_Click()
{
    showPage(Picture1, {Picture1, Picture2, Picture3, Picture4});
}

void Quovane::Option2_Click()
{
    showPage(Picture2, {Picture1, Picture2, Picture3, Picture4});
}

void Quovane::Option3_Click()
{
    showPage(Picture3, {Picture1, Picture2, Picture3, Picture4});
}

void Quovane::Option4_Click()
{
    showPage(Picture4, {Picture1, Picture2, Picture3, Picture4});
}

// Closing while the parse loop runs: the loop finishes the URL in hand; the
// window goes once MainLoop has returned (Form::Busy).
void Quovane::stopRequested()
{
    isRunning = false;
}

// Nothing is saved on the way out.
void Quovane::Form_Unload()
{
}
