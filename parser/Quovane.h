// The parser window: a browser, the queue of links, the report and the
// settings, on four pages chosen by the option buttons above them.
//
// One class, its procedures spread over files by page:
//   Quovane.cpp          creation of every control, load sequence, layout,
//                        page switching, closing
//   QuovaneBrowse.cpp    browse page and address history
//   QuovaneLinks.cpp     link queue and bad-URL list
//   QuovaneSettings.cpp  settings page
//   QuovaneReport.cpp    report grid and its open-in-browser button
//   QuovaneExport.cpp    the report's cell editor, "Save As", "Export to Excel"
//   ParseLoop.cpp        Toggle, MainLoop and the e-mail to each webmaster
#pragma once

#include "loop/ToolWindows.h"
#include "platform/CommonDialog.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QPersistentModelIndex>

#include <memory>

class FlexGrid;
class WebBrowser;
class Inet;
class RunGuard;
class Winsock;
struct SmtpResult;
class CellEditor;

class Quovane : public Form, public ParserLinks {
    Q_OBJECT
public:
    explicit Quovane(QWidget *parent = nullptr);
    ~Quovane() override;

    // Roles the other windows and the tests use.
    FlexGrid *LinkQueue() const { return MSHFlexGrid2; }
    FlexGrid *ReportGrid() const { return MSHFlexGrid1; }
    ListBox *BadUrlList() const { return List2; }
    CommonDialog &cd() { return m_cd; }

    bool isRunning = false;
    int currentRow = 0;
    bool loopActive = false;

    // ---- page switching (Quovane.cpp)
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();

    // ---- browse page (QuovaneBrowse.cpp)
    void Combo1_Click();
    void Combo1_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void Command2_Click();
    void Timer1_Timer();
    void additems();
    void getitems();

    // ---- link queue and bad-URL list (QuovaneLinks.cpp)
    void Command1_Click();  // "Get links"
    void Command11_Click(); // "Get links" on the browse page
    void Command5_Click();  // "Add URL"
    void Text2_KeyDown(int keyCode, Qt::KeyboardModifiers shift);
    void Command6_Click();  // "Clear selected"
    void Command9_Click();  // "Clear all"
    void Command12_Click(); // "Save list"
    void Command13_Click(); // "Load list"
    void Command14_Click(); // bad URLs: "Add new"
    void Command15_Click(); // bad URLs: "Clear selected"
    void Command16_Click(); // bad URLs: "Save list"
    void Command17_Click(); // bad URLs: "Load list"
    // Resets the queue to its header and one blank row.
    void ResetQueue();
    // Appends a "Pending" row by the insertion rule (no duplicate test).
    void QueueUrl(const QString &url);
    // The queue as other windows fill it (see ParserLinks).
    void AppendLinks(const QStringList &urls) override;

    // ---- settings page (QuovaneSettings.cpp)
    void Command18_Click(); // "Save"
    void Command19_Click(); // "Reload"

    // ---- report (QuovaneReport.cpp)
    void Command10_Click(); // "Clear results"
    // Resets the report to its header and one blank row.
    void ResetReport();
    void MSHFlexGrid1_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, double x, double y);
    void Command4_Click();  // open the hovered row's URL
    void Command7_Click();  // "Save As"
    void Command8_Click();  // "Export to Excel"

    // ---- parse loop (ParseLoop.cpp)
    void Command3_Click(); // "Get Data" / "Pause" / "Resume"
    void Toggle();
    void MainLoop();
    // The welcome mail to one webmaster; the footer is Text16's.
    SmtpResult SendMailQV(const QString &myServer, const QString &myPort, const QString &myComputer,
                          const QString &myFrom, const QString &myTo, const QString &mySubject,
                          const QString &myMessage);
    bool replyArrived = false; // set whenever the SMTP server has answered

protected:
    void Form_Resize() override;
    void stopRequested() override;
    void Form_Unload() override;

public:
    // Controls, named as the window's design names them. Owned by the window.
    // Pages and their buttons.
    OptionButton *Option1 = nullptr; // "1. Browse"
    OptionButton *Option2 = nullptr; // "2. Links"
    OptionButton *Option3 = nullptr; // "3. Report"
    OptionButton *Option4 = nullptr; // "Settings"
    PictureBox *Picture1 = nullptr;  // page "1. Browse"
    PictureBox *Picture2 = nullptr;  // page "2. Links"
    PictureBox *Picture3 = nullptr;  // page "3. Report"
    PictureBox *Picture4 = nullptr;  // page "Settings"
    StatusBar *StatusBar1 = nullptr;
    ProgressBar *ProgressBar1 = nullptr; // "Browse"
    ProgressBar *ProgressBar2 = nullptr; // "Report"

    // Page "1. Browse".
    ImageButton *Image2 = nullptr; // Back
    ImageButton *Image3 = nullptr; // Forward
    ImageButton *Image4 = nullptr; // Stop
    ImageButton *Image5 = nullptr; // Refresh
    ImageButton *Image6 = nullptr; // Home
    CommandButton *Command11 = nullptr; // "Get links"
    ComboBox *Combo1 = nullptr;         // address box
    CommandButton *Command2 = nullptr;  // "Go!"
    ImageButton *Image7 = nullptr;      // busy picture
    Timer *Timer1 = nullptr;
    WebBrowser *WebBrowser1 = nullptr;

    // Page "2. Links".
    CommandButton *Command1 = nullptr; // "Get links"
    CheckBox *Check1 = nullptr;        // "Clear list before adding new"
    TextBox *Text2 = nullptr;          // URL to add
    CommandButton *Command5 = nullptr; // "Add URL"
    CommandButton *Command6 = nullptr; // "Clear selected"
    CommandButton *Command9 = nullptr; // "Clear all"
    CommandButton *Command12 = nullptr; // "Save list"
    CommandButton *Command13 = nullptr; // "Load list"
    FlexGrid *MSHFlexGrid2 = nullptr;   // LinkQueue
    Frame *Frame3 = nullptr;            // "Bad URL list"
    Label *Label4 = nullptr;            // "Regular Expressions enabled"
    TextBox *Text1 = nullptr;           // bad-URL pattern to add
    CommandButton *Command14 = nullptr; // "Add new"
    CommandButton *Command15 = nullptr; // "Clear selected"
    CommandButton *Command16 = nullptr; // "Save list"
    CommandButton *Command17 = nullptr; // "Load list"
    ListBox *List2 = nullptr;           // BadUrlList

    // Page "3. Report".
    CommandButton *Command3 = nullptr; // "Get Data"
    Frame *Frame1 = nullptr;           // "Export Data"
    CommandButton *Command7 = nullptr; // "Save As"
    CommandButton *Command8 = nullptr; // "Export to Excel"
    Label *Label3 = nullptr;           // "Field delimeter:"
    TextBox *Text8 = nullptr;          // delimiter
    CheckBox *Check2 = nullptr;        // "URL"
    CheckBox *Check3 = nullptr;        // "Title"
    CheckBox *Check4 = nullptr;        // "Description"
    CheckBox *Check5 = nullptr;        // "Email"
    CommandButton *Command10 = nullptr; // "Clear results"
    FlexGrid *MSHFlexGrid1 = nullptr;   // ReportGrid
    CommandButton *Command4 = nullptr;  // open-in-browser button over "Go!"
    TextBox *Text9 = nullptr;           // cell editor

    // Page "Settings".
    CommandButton *Command18 = nullptr; // "Save"
    CommandButton *Command19 = nullptr; // "Reload"
    TabContainer *SSTab1 = nullptr;     // "General", "Send Email"
    // Tab "General".
    Frame *Frame5 = nullptr;   // "Title"
    CheckBox *Check12 = nullptr; // "Proper case format" (title)
    Label *Label2 = nullptr;   // "Title max length:"
    TextBox *Text7 = nullptr;  // title maximum
    Frame *Frame6 = nullptr;   // "Description"
    CheckBox *Check13 = nullptr; // "Proper case format" (description)
    Label *Label1 = nullptr;   // "Description max length:"
    TextBox *Text6 = nullptr;  // description maximum
    TextBox *Text5 = nullptr;  // description pattern, first part (hidden)
    TextBox *Text4 = nullptr;  // description pattern, middle part (hidden)
    TextBox *Text3 = nullptr;  // description pattern, last part (hidden)
    CheckBox *Check6 = nullptr; // "webmaster@" fallback
    Frame *Frame2 = nullptr;   // "Search && Replace"
    Label *Label8 = nullptr;   // note on apostrophes
    Label *Label6 = nullptr;   // "Find:"
    TextBox *Text11 = nullptr; // find
    Label *Label7 = nullptr;   // "Replace with:"
    TextBox *Text12 = nullptr; // replace with
    CheckBox *Check8 = nullptr;  // "URL"
    CheckBox *Check9 = nullptr;  // "Title"
    CheckBox *Check10 = nullptr; // "Description"
    CheckBox *Check11 = nullptr; // "Email"
    CheckBox *Check7 = nullptr;  // "Process "200 OK" URLs only"
    Label *Label5 = nullptr;     // "Timeout in seconds:"
    TextBox *Text10 = nullptr;   // timeout
    // Tab "Send Email".
    CheckBox *Check15 = nullptr; // send to the webmasters
    Frame *Frame4 = nullptr;
    Label *Label13 = nullptr;  // "SMTP server:"
    TextBox *Text17 = nullptr; // server
    Label *Label14 = nullptr;  // "port:"
    TextBox *Text18 = nullptr; // port
    Label *Label11 = nullptr;  // "Client name:"
    TextBox *Text19 = nullptr; // client name
    Label *Label9 = nullptr;   // "From:"
    TextBox *Text13 = nullptr; // sender
    Label *Label10 = nullptr;  // "Subject:"
    TextBox *Text14 = nullptr; // subject
    MultiLineTextBox *Text15 = nullptr; // message
    MultiLineTextBox *Text16 = nullptr; // footer

    // Components that are never shown.
    std::unique_ptr<Inet> Inet2;              // page fetches of the parse loop
    Winsock *SMTPQV = nullptr;                // e-mail to the webmasters (child of the window)

private:
    void createControls();
    void createBrowsePage();
    void createLinksPage();
    void createReportPage();
    void createSettingsPage();
    void connectBrowsePage();
    void connectLinksPage();
    void connectReportPage();
    void connectReportTools();
    void connectSettingsPage();
    void Form_Load();
    // Parse loop (ParseLoop.cpp): one URL from fetch to report row.
    QString parseUrl(const QString &url, const RunGuard &run);

    CommonDialog m_cd;

    // ---- report tools (QuovaneExport.cpp)
    CellEditor *m_reportEditor = nullptr; // the report grid's editor, Text9 (a child of the grid)
    // ---- report page (QuovaneReport.cpp)
    QPersistentModelIndex m_command4Row; // the row Command4 was placed over; invalid once it is gone
};
