#include "MDIForm1.h"

#include "AboutBox.h"
#include "UpdateBanner.h"
#include "crawler/Spider.h"
#include "mailer/SendMail.h"
#include "parser/Quovane.h"
#include "platform/Environment.h"
#include "platform/Shell.h"
#include "platform/Twips.h"

#include "BuildConfig.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

#include <functional>
#include <type_traits>

namespace {
// Set on a tool window that "Exit" closed while it finished its item.
constexpr char kClosingForExit[] = "closingForExit";
} // namespace

MDIForm1::MDIForm1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MDIForm1"));
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setBackground(QApplication::palette().brush(QPalette::Dark));
    setCentralWidget(m_mdiArea);
    createMenus();
    // Restored, the area the child windows lie in is 8760 x 7035 twips.
    resize(Twips::toPixels(8760), Twips::toPixels(7035) + menuBar()->sizeHint().height());
    Form_Load();
}

MDIForm1::~MDIForm1() = default;

void MDIForm1::Form_Load()
{
    (new UpdateBanner(this))->CheckForUpdate();
    setWindowTitle(Environment::applicationTitle() + QLatin1Char(' ') + Environment::versionText());
}

void MDIForm1::createMenus()
{
    // Captions without access keys: "&" would underline a letter.
    QMenu *mnuMain = menuBar()->addMenu(QStringLiteral("Main"));
    mnuMain->setObjectName(QStringLiteral("mnuMain"));
    QAction *mnuExit = mnuMain->addAction(QStringLiteral("Exit"), this, &MDIForm1::mnuExit_Click);
    mnuExit->setObjectName(QStringLiteral("mnuExit"));

    QMenu *mnuTools = menuBar()->addMenu(QStringLiteral("Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    mnuTools->addAction(QStringLiteral("Parser"), this, &MDIForm1::mnuParser_Click)
        ->setObjectName(QStringLiteral("mnuParser"));
    mnuTools->addAction(QStringLiteral("SendMail"), this, &MDIForm1::mnuSendMail_Click)
        ->setObjectName(QStringLiteral("mnuSendMail"));
    mnuTools->addAction(QStringLiteral("Spider"), this, &MDIForm1::mnuSpider_Click)
        ->setObjectName(QStringLiteral("mnuSpider"));

    QMenu *mnuHelp = menuBar()->addMenu(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp->addAction(QStringLiteral("Support Forums"), this, &MDIForm1::mnuSupportForums_Click)
        ->setObjectName(QStringLiteral("mnuSupportForums"));
    mnuHelp->addSeparator()->setObjectName(QStringLiteral("spacer1"));
    mnuHelp->addAction(QStringLiteral("About"), this, &MDIForm1::mnuAbout_Click)
        ->setObjectName(QStringLiteral("mnuAbout"));
}

QAction *MDIForm1::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

template <class Window>
Window *MDIForm1::showTool(QPointer<Window> &slot)
{
    if (slot && !slot->isClosing()) {
        // A window still finishing its item after a close stays open after all:
        // the user asked for it again.
        slot->keepOpen();
        slot->setProperty(kClosingForExit, false);
        QMdiSubWindow *frame = slot->subWindow();
        if (frame) {
            frame->show();
            m_mdiArea->setActiveSubWindow(frame);
            frame->raise();
        }
        return slot;
    }
    Window *window = nullptr;
    if constexpr (std::is_constructible_v<Window, QWidget *, std::function<void(Window *)>>)
        // Known before its load sequence lets events run, so a second request meanwhile finds it.
        window = new Window(nullptr, [&slot](Window *created) { slot = created; });
    else
        window = new Window;
    slot = window;
    QMdiSubWindow *frame = m_mdiArea->addSubWindow(window);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    const QString name = window->objectName();
    connect(window, &Form::closedForGood, this, [this, window, name] {
        emit toolWindowClosed(name);
        if (window->property(kClosingForExit).toBool())
            QMetaObject::invokeMethod(this, &MDIForm1::exitIfStillWanted, Qt::QueuedConnection);
    });
    frame->showMaximized();
    m_mdiArea->setActiveSubWindow(frame);
    return window;
}

Quovane *MDIForm1::showQuovane()
{
    return showTool(m_quovane);
}

SendMail *MDIForm1::showSendMail()
{
    return showTool(m_sendMail);
}

Spider *MDIForm1::showSpider()
{
    return showTool(m_spider);
}

ParserLinks *MDIForm1::ShowParserLinks()
{
    Quovane *parser = showQuovane();
    parser->Option2->SetValue(true);
    return parser;
}

MailRecipients *MDIForm1::ShowMailRecipients()
{
    return showSendMail();
}

void MDIForm1::mnuSupportForums_Click()
{
    Shell::OpenUrl(QString::fromUtf8(BuildConfig::updateServer) + QStringLiteral("/forums/index.php"));
}

void MDIForm1::mnuAbout_Click()
{
    about box(this);
    m_about = &box;
    box.exec();
}

bool MDIForm1::closeTool(Form *window)
{
    if (!window)
        return true;
    if (QMdiSubWindow *frame = window->subWindow())
        frame->close();
    else
        window->close();
    return !window->isClosePending();
}

void MDIForm1::closeInExitOrder()
{
    if (m_about)
        m_about->reject();
    closeTool(m_quovane);
    closeTool(m_spider);
}

void MDIForm1::mnuExit_Click()
{
    closeInExitOrder();
    close();
}

QList<Form *> MDIForm1::openTools() const
{
    QList<Form *> open;
    for (Form *window : {static_cast<Form *>(m_quovane), static_cast<Form *>(m_sendMail),
                         static_cast<Form *>(m_spider)}) {
        if (window && !window->isClosing())
            open.append(window);
    }
    return open;
}

void MDIForm1::exitIfStillWanted()
{
    // The exit still stands while every open tool window is one that it asked
    // to close and that has not been asked for again since.
    for (Form *window : openTools()) {
        if (!window->isClosePending() || !window->property(kClosingForExit).toBool())
            return;
    }
    close();
}

void MDIForm1::closeEvent(QCloseEvent *event)
{
    // The child windows close first; then the main window's own closing step
    // closes, in the "Exit" order, whatever is still open.
    m_mdiArea->closeAllSubWindows();
    closeInExitOrder();
    closeTool(m_sendMail);
    const QList<Form *> waiting = openTools();
    if (!waiting.isEmpty()) {
        // A tool window finishes the item in hand first; when the last one
        // that this exit waits for has gone, exitIfStillWanted() looks again.
        // The mark lives on the window: asking for the window again (or its
        // going) takes it away, so nothing is left over for a later close.
        for (Form *window : waiting)
            window->setProperty(kClosingForExit, true);
        event->ignore();
        return;
    }
    event->accept();
}
