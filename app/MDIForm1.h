// The main window: a multiple-document frame with the menus "Main", "Tools"
// and "Help", holding the tool windows as child windows (at most one of each).
#pragma once

#include <QMainWindow>
#include <QPointer>

class QAction;
class QMdiArea;
class QMdiSubWindow;
#include "app/AboutBox.h"
#include "loop/ToolWindows.h"
#include "crawler/Spider.h"
#include "mailer/SendMail.h"
#include "parser/Quovane.h"

// The main window is also the tool windows' window service (ToolWindows).
class MDIForm1 : public QMainWindow, public ToolWindows {
    Q_OBJECT
public:
    explicit MDIForm1(QWidget *parent = nullptr);
    ~MDIForm1() override;

    // Shows a tool window: created on first use, otherwise made visible and
    // brought to the front with its contents as they are.
    Quovane *showQuovane();
    SendMail *showSendMail();
    Spider *showSpider();
    // The window service: each shows its window as above and gives its list,
    // the parser's link queue (on its "2. Links" page) and the mail window's
    // recipient list.
    ParserLinks *ShowParserLinks() override;
    MailRecipients *ShowMailRecipients() override;

    // The open tool windows (null when closed).
    Quovane *quovane() const { return m_quovane; }
    SendMail *sendMail() const { return m_sendMail; }
    Spider *spider() const { return m_spider; }
    about *aboutBox() const { return m_about; }

    QMdiArea *mdiArea() const { return m_mdiArea; }
    QAction *action(const QString &name) const;

public slots:
    void mnuExit_Click();
    void mnuParser_Click() { showQuovane(); }
    void mnuSendMail_Click() { showSendMail(); }
    void mnuSpider_Click() { showSpider(); }
    void mnuSupportForums_Click();
    void mnuAbout_Click();

signals:
    // A tool window closed for good; the name is its window name.
    void toolWindowClosed(const QString &name);

protected:
    void closeEvent(QCloseEvent *event) override;
    // The banner and the update check live beside the window (its own file);
    // this hook lets it take its place below the child windows.
    virtual void Form_Load();

private:
    void createMenus();
    template <class Window>
    Window *showTool(QPointer<Window> &slot);
    // Closes one tool window; false when it must first finish a running item.
    bool closeTool(Form *window);
    void closeInExitOrder();
    // The tool windows that are open (closing ones not counted).
    QList<Form *> openTools() const;
    // After a window that an exit waited for has gone: closes the program
    // unless a window was asked for again or opened since.
    void exitIfStillWanted();

    QMdiArea *m_mdiArea = nullptr;
    QPointer<Quovane> m_quovane;
    QPointer<SendMail> m_sendMail;
    QPointer<Spider> m_spider;
    QPointer<about> m_about;
};
