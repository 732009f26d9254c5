// The crawler window: from a start URL it follows the links of a site, one
// "Pending" row of its URL grid at a time, and records each page's status,
// title and description, the e-mail addresses it finds, the links to binary
// and other files, the URLs that robots.txt rules exclude, and two site maps.
//
// One class, its procedures spread over files by concern:
//   Spider.cpp         creation of every control, the robots.txt fetch, load
//                      sequence, page switching and page-button counts, closing
//   SpiderLayout.cpp   the layout rules
//   FileEndings.cpp    the file-ending list of the settings page
//   CrawlLoop.cpp      the start button, Toggle, MainLoop, each page from its
//                      fetch to its record, and the busy picture
//   CrawlHarvest.cpp   e-mail addresses, links, files, the locks and the
//                      robots.txt rules
//   PageRecord.cpp     what a page leaves: status, title and description in
//                      its row, the status-bar counters, the site-map entries,
//                      and the site maps' "Save As"
//   SpiderExports.cpp  "Save As" and "Export to Excel" of the result pages
//   HoverButtons.cpp   the buttons over the result grids' cells
//   SpiderCopies.cpp   "Copy to Parser", "Copy to SendMail", "Send message"
//   RemoveFailed.cpp   "Remove Failed"
//
// Nothing of the window is stored: every control starts from its design value
// whenever the window is created (the file-ending list is read from its file).
#pragma once

#include "platform/CommonDialog.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <functional>
#include <memory>

class CellEditor;
class FlexGrid;
class Inet;
class RobotsCache;
class RowInHand;
class RunGuard;
namespace SiteMap {
class Growth;
}

class Spider : public Form {
    Q_OBJECT
public:
    // `created` runs once the controls exist and before the load sequence, so
    // whoever keeps the window knows it while the load lets events run.
    explicit Spider(QWidget *parent = nullptr, const std::function<void(Spider *)> &created = {});
    ~Spider() override;

    // The URL grid's columns, and the start row's referrer.
    static constexpr int kStatusColumn = 0;
    static constexpr int kUrlColumn = 1;
    static constexpr int kReferrerColumn = 2;
    static constexpr int kTitleColumn = 3;
    static constexpr int kDescriptionColumn = 4;
    static inline const QString kStartReferrer = QStringLiteral("You gave me this URL");

    // Roles the other windows and the tests use.
    FlexGrid *UrlGrid() const { return MSHFlexGrid1; }
    FlexGrid *EmailGrid() const { return MSHFlexGrid2; }
    FlexGrid *FileGrid() const { return MSHFlexGrid3; }
    ListBox *ExcludedList() const { return List2; }
    ListBox *FileEndings() const { return List1; }
    CommonDialog &cd() { return m_cd; }

    // The crawl state (CrawlLoop.cpp).
    bool isRunning = false;  // a run is wanted
    bool loopActive = false; // MainLoop is executing, also while a stop is pending
    int currentRow = 0;      // the URL-grid row in hand
    int failedCount = 0;     // pages of this run whose status is not "200"

    // ---- pages (Spider.cpp)
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void Option5_Click();

    // ---- file-ending list (FileEndings.cpp)
    void Command7_Click();  // "add new >>"
    void Command9_Click();  // "<< remove"
    void Command8_Click();  // "Save list"
    void Command10_Click(); // "Load list"

    // ---- crawl loop (CrawlLoop.cpp)
    void CmdToggle_Click(); // "Go!" / "Pause" / "Resume"
    void Text1_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void Toggle();
    void MainLoop();
    void Timer1_Timer();

    // ---- site maps (PageRecord.cpp)
    void Command6_Click();  // "Save As" of the XML site map
    void Command15_Click(); // "Save As" of the HTML site map

    // ---- exports of the result pages (SpiderExports.cpp)
    void Command1_Click();  // "Save As" of the URLs
    void Command3_Click();  // "Save As" of the e-mail addresses
    void Command5_Click();  // "Save As" of the files
    void Command11_Click(); // "Export to Excel" of the URLs
    void Command12_Click(); // "Export to Excel" of the e-mail addresses
    void Command13_Click(); // "Export to Excel" of the files

    // ---- hover buttons over the result grids (HoverButtons.cpp)
    void MSHFlexGrid1_MouseMove();
    void MSHFlexGrid2_MouseMove();
    void MSHFlexGrid3_MouseMove();
    void Command16_Click(); // "Open in web browser" (URL grid)
    void Command17_Click(); // "Download"
    void Command18_Click(); // "Open in web browser" (file grid)
    void Command20_Click(); // "Open in web browser" (e-mail grid)
    // A hover button's caption as placed, "&" included (the button shows it
    // without turning it into a mnemonic).
    static QString HoverCaption(const CommandButton *button);

    // ---- copies to the other tool windows (SpiderCopies.cpp)
    void Command2_Click();  // "Copy to Parser"
    void Command4_Click();  // "Copy to SendMail"
    void Command19_Click(); // "Send message"

    // ---- "Remove Failed" (RemoveFailed.cpp)
    void Command14_Click();

protected:
    void Form_Resize() override;
    void stopRequested() override;
    void Form_Unload() override;

public:
    // Controls, named as the window's design names them. Owned by the window.
    Label *Label5 = nullptr;           // "Start URL:"
    TextBox *Text1 = nullptr;          // the start URL
    CommandButton *CmdToggle = nullptr; // "Go!", "Pause", "Resume"
    PictureBox *Picture1 = nullptr;    // the busy box at the top right
    ImageButton *Image1 = nullptr;     // the busy picture inside it
    Timer *Timer1 = nullptr;           // slides Image1 while a run goes on
    Label *Label3 = nullptr;           // "Please pause the spider engine ..."
    OptionButton *Option1 = nullptr;   // "URLs (n)"
    OptionButton *Option2 = nullptr;   // "Emails (n)"
    OptionButton *Option3 = nullptr;   // "Binary && Other files (n)"
    OptionButton *Option4 = nullptr;   // "Site map"
    OptionButton *Option5 = nullptr;   // "Settings"
    StatusBar *StatusBar1 = nullptr;   // "Scanned: ", "Pending: ", "Failed: ", "Excluded: ", the page
    PictureBox *Picture2 = nullptr;    // page "URLs"
    PictureBox *Picture3 = nullptr;    // page "Emails"
    PictureBox *Picture4 = nullptr;    // page "Binary && Other files"
    PictureBox *Picture5 = nullptr;    // page "Site map"
    PictureBox *Picture6 = nullptr;    // page "Settings"

    // Page "URLs".
    CommandButton *Command11 = nullptr; // "Export to Excel"
    CommandButton *Command2 = nullptr;  // "Copy to Parser"
    CommandButton *Command14 = nullptr; // "Remove Failed"
    Frame *Frame5 = nullptr;            // the URL export's settings
    CommandButton *Command1 = nullptr;  // "Save As"
    CheckBox *Check5 = nullptr;         // "Status"
    CheckBox *Check6 = nullptr;         // "URL"
    CheckBox *Check7 = nullptr;         // "Referrer"
    CheckBox *Check8 = nullptr;         // "Title"
    CheckBox *Check9 = nullptr;         // "Description"
    Label *Label9 = nullptr;            // "Delimeter:"
    TextBox *Text14 = nullptr;          // delimiter
    FlexGrid *MSHFlexGrid1 = nullptr;   // URL grid: "Status", "URL", "Referrer", "Title", "Description"
    ListBox *List2 = nullptr;           // the note, then the URLs robots.txt rules excluded
    TextBox *Text17 = nullptr;          // the URL grid's cell editor
    CommandButton *Command16 = nullptr; // hover button "Open in web browser"

    // Page "Emails".
    CommandButton *Command12 = nullptr; // "Export to Excel"
    CommandButton *Command4 = nullptr;  // "Copy to SendMail"
    Frame *Frame6 = nullptr;            // the e-mail export's settings
    CommandButton *Command3 = nullptr;  // "Save As"
    CheckBox *Check14 = nullptr;        // "Email"
    CheckBox *Check13 = nullptr;        // "Referrer"
    Label *Label10 = nullptr;           // "Delimeter:"
    TextBox *Text15 = nullptr;          // delimiter
    FlexGrid *MSHFlexGrid2 = nullptr;   // e-mail grid: "Email", "Referrer"
    CommandButton *Command19 = nullptr; // hover button "Send message"
    CommandButton *Command20 = nullptr; // hover button "Open in web browser"

    // Page "Binary && Other files".
    CommandButton *Command13 = nullptr; // "Export to Excel"
    Frame *Frame7 = nullptr;            // the file export's settings
    CommandButton *Command5 = nullptr;  // "Save As"
    CheckBox *Check10 = nullptr;        // "File"
    CheckBox *Check11 = nullptr;        // "Referrer"
    Label *Label11 = nullptr;           // "Delimeter:"
    TextBox *Text16 = nullptr;          // delimiter
    FlexGrid *MSHFlexGrid3 = nullptr;   // file grid: "File", "Referrer"
    CommandButton *Command17 = nullptr; // hover button "Download"
    CommandButton *Command18 = nullptr; // hover button "Open in web browser"

    // Page "Site map".
    Frame *Frame3 = nullptr;            // "Google Sitemap XML"
    CommandButton *Command6 = nullptr;  // "Save As"
    Label *Label4 = nullptr;            // "Save this file as: ... /sitemap.xml"
    MultiLineTextBox *Text7 = nullptr;  // the XML site map
    Frame *Frame4 = nullptr;            // "HTML format"
    CommandButton *Command15 = nullptr; // "Save As"
    Label *Label8 = nullptr;            // "Save this file as: ... /sitemap.html"
    MultiLineTextBox *Text8 = nullptr;  // the HTML site map

    // Page "Settings".
    Frame *Frame2 = nullptr;            // "Binary && Other files:"
    Label *Label1 = nullptr;            // what the file endings are for
    TextBox *Text2 = nullptr;           // a new ending
    CommandButton *Command7 = nullptr;  // "add new >>"
    CommandButton *Command9 = nullptr;  // "<< remove"
    CommandButton *Command8 = nullptr;  // "Save list"
    CommandButton *Command10 = nullptr; // "Load list"
    ListBox *List1 = nullptr;           // the file endings
    CheckBox *Check1 = nullptr;         // "Host lock (scan only this web site)"
    CheckBox *Check2 = nullptr;         // "Path lock (lock spider in this path)"
    CheckBox *Check3 = nullptr;         // "Scan site content for emails"
    CheckBox *Check4 = nullptr;         // "Follow "robots.txt" rules"
    Label *Label2 = nullptr;            // "Connection timeout in seconds:"
    TextBox *Text6 = nullptr;           // page fetch time-out
    Label *Label6 = nullptr;            // "Title max length:"
    TextBox *Text9 = nullptr;           // title maximum
    Label *Label7 = nullptr;            // "Description max length:"
    TextBox *Text10 = nullptr;          // description maximum
    Frame *Frame1 = nullptr;            // "To get links we search for this" (never shown)
    TextBox *Text3 = nullptr;           // link pattern
    TextBox *Text4 = nullptr;           // first pattern removed from a link
    TextBox *Text5 = nullptr;           // second pattern removed from a link
    TextBox *Text11 = nullptr;          // description pattern, first part
    TextBox *Text12 = nullptr;          // description pattern, middle part
    TextBox *Text13 = nullptr;          // description pattern, last part

    // Components that are never shown.
    std::unique_ptr<Inet> WebSpider; // page fetches
    std::unique_ptr<Inet> RobotsTxt; // robots.txt fetches

private:
    void createControls();
    void createTopRow();
    void createUrlPage();
    void createEmailPage();
    void createFilePage();
    void createSiteMapPage();
    void createSettingsPage();
    void connectControls();
    void connectResultPages(); // the result pages' buttons and grids (SpiderExports.cpp)
    void Form_Load();
    // A page button's caption with its count; a long count shrinks the
    // caption rather than cutting it.
    void showCount(OptionButton *button, const QString &caption);

    // ---- crawl loop (CrawlLoop.cpp)
    // One page from fetch to site map; false when the window went meanwhile.
    bool crawlPage(const QString &pageURL, const RowInHand &inHand, const RunGuard &run);
    void noteStartRedirect(const RowInHand &inHand);

    // ---- harvest (CrawlHarvest.cpp)
    // The two harvests of one page; false when the window went meanwhile.
    bool harvestEmails(const QString &pageText, const QString &pageURL);
    bool harvestLinks(const QString &pageText, const QString &pageURL);
    // A mail link's address or a file link for its grid, unless listed already.
    void addEmail(const QString &address, const QString &pageURL);
    void addFile(const QString &link, const QString &pageURL);
    bool endsWithFileEnding(const QString &link) const;
    bool outsidePathLock(const QString &judgedLink) const;
    bool excludedByRobots(const QString &link, const QString &origin);
    QString hostLockKeepsTo() const;

    // ---- what a page leaves (PageRecord.cpp)
    // Status, title and description into the row in hand, the counters and
    // the site maps; false when the window went meanwhile.
    bool recordPage(QString &pageText, const QString &pageURL, const RowInHand &inHand, const RunGuard &run);
    // The URL grid's counts, made here alone: "URLs (n)" on its page button
    // (after an addition and after "Remove Failed"), and the status bar's
    // "Scanned: ", "Pending: " and "Failed: " (after every page and after
    // "Remove Failed"), counted from the grid's rows.
    void showUrlCount();
    void showScanCounts(int failed);

    CommonDialog m_cd;
    CellEditor *m_urlEditor = nullptr; // the URL grid's editor, Text17 (a child of the grid)
    std::unique_ptr<SiteMap::Growth> m_xmlGrowth;
    std::unique_ptr<SiteMap::Growth> m_htmlGrowth;
    std::unique_ptr<RobotsCache> m_robots; // the rules of each origin, kept for one run
    // The start row's final address when its fetch was redirected, else empty:
    // the locks then keep to the site and folder it moved to.
    QString m_redirectedStart;
};
