#include "LoopKit.h"

#include "platform/Controls.h"
#include "platform/EventPump.h"
#include "platform/FlexGrid.h"
#include "platform/MessageBox.h"

namespace {
const QString kRunningCaption = QStringLiteral("Pause");
const QString kPausedCaption = QStringLiteral("Resume");
} // namespace

bool WindowPump::operator()() const
{
    DoEvents();
    return alive();
}

void ToggleLoop(Form *window, bool &isRunning, bool loopActive, const QString &stopMessage,
                const std::function<void()> &mainLoop, AfterToggle after)
{
    const WindowPump pump(window);
    if (isRunning) {
        isRunning = false;
        MsgBox::Show(stopMessage, MsgBox::OkOnly, MsgBox::Information, QString(), window);
    } else if (!loopActive) {
        mainLoop();
    }
    if (after == AfterToggle::RunEvents && pump.alive() && !window->isClosePending())
        pump();
}

RunGuard::RunGuard(Form *window, bool &isRunning, bool &loopActive, CommandButton *button)
    : m_busy(window), m_pump(window), m_window(window), m_isRunning(isRunning), m_loopActive(loopActive),
      m_button(button), m_patternStop([&isRunning] { return !isRunning; })
{
    m_loopActive = true;
    if (m_button)
        m_button->SetCaption(kRunningCaption);
    m_isRunning = true;
}

RunGuard::~RunGuard()
{
    // The flags are the window's members: gone with it.
    if (alive())
        m_loopActive = false;
}

bool RunGuard::endOfList(const QString &message)
{
    m_isRunning = false;
    MsgBox::Show(message, MsgBox::OkOnly, MsgBox::Information, QString(), m_window);
    return alive();
}

void RunGuard::finish()
{
    if (alive() && m_button)
        m_button->SetCaption(kPausedCaption);
}

RedrawOff::RedrawOff(FlexGrid *grid) : m_grid(grid), m_was(grid->Redraw())
{
    m_grid->SetRedraw(false);
}

RedrawOff::~RedrawOff()
{
    if (m_grid)
        m_grid->SetRedraw(m_was);
}
