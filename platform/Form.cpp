/*
 * Measures the window in twips (15 per pixel) and holds back a close while any Busy guard lives:
 * closeEvent refuses it and asks the handler to stop, each guard's end counts down through
 * busyEnded, and the last one posts the close for a later event-loop turn.
 */
#include "Form.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QTimer>

Form::Form(QWidget *parent) : QWidget(parent) {}

QMdiSubWindow *Form::subWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

int Form::OuterWidth() const
{
    // A child window's outer size is its MDI frame's.
    if (const QMdiSubWindow *frame = subWindow())
        return frame->width() * 15;
    return frameGeometry().width() * 15;
}

int Form::OuterHeight() const
{
    if (const QMdiSubWindow *frame = subWindow())
        return frame->height() * 15;
    return frameGeometry().height() * 15;
}

void Form::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void Form::closeEvent(QCloseEvent *event)
{
    if (m_busy > 0) {
        // Not now: the running handler finishes its item, then we go.
        event->ignore();
        if (!m_closePending) {
            m_closePending = true;
            stopRequested();
        }
        return;
    }
    // m_closing runs Form_Unload and closedForGood once, however often a close then arrives.
    if (!m_closing) {
        m_closing = true;
        Form_Unload();
        emit closedForGood();
    }
    event->accept();
}

void Form::keepOpen()
{
    m_closePending = false;
}

Form::Busy::Busy(Form *form) : m_form(form)
{
    if (m_form)
        ++m_form->m_busy;
}

Form::Busy::~Busy()
{
    if (m_form)
        m_form->busyEnded();
}

void Form::busyEnded()
{
    // Only the last guard to end goes on, and only while a close is still wanted; keepOpen stops
    // it here or in the timer.
    if (--m_busy > 0 || !m_closePending)
        return;
    // Close once the handler that held the guard has returned.
    QTimer::singleShot(0, this, [this] {
        if (m_busy > 0 || !m_closePending)
            return;
        m_closePending = false;
        if (QMdiSubWindow *frame = subWindow())
            frame->close();
        else
            close();
    });
}
