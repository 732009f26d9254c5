// A window of the program: its client area measured in twips, a Form_Resize
// hook that runs the window's layout rules on every size change, and the guard
// that keeps a window alive while one of its handlers is letting events run.
//
// Long loops run inside a button's handler and pump events, so the user may
// close the window in the middle of one. Such a handler holds a Form::Busy for
// as long as it runs; closing the window then only asks it to stop
// (stopRequested()) and the window goes away once the last Busy has ended. A
// handler never finds its window taken down under it.
#pragma once

#include <QPointer>
#include <QWidget>

class QMdiSubWindow;

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);

    // Inner (client) area in twips.
    int ScaleWidth() const { return width() * 15; }
    int ScaleHeight() const { return height() * 15; }
    // The whole window, frame included, in twips.
    int OuterWidth() const;
    int OuterHeight() const;

    // The MDI frame that holds this window, if it is a child window.
    QMdiSubWindow *subWindow() const;

    class Busy {
    public:
        explicit Busy(Form *form);
        ~Busy();
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        QPointer<Form> m_form;
    };

    bool isBusy() const { return m_busy > 0; }
    bool isClosePending() const { return m_closePending; }
    // Takes back a close that waits for a running handler: the window stays.
    // (The handler was already asked to stop; it stops all the same.)
    void keepOpen();
    // True once the window has been closed for good (or is being taken down).
    bool isClosing() const { return m_closing; }

signals:
    // The window has been closed and is about to be destroyed.
    void closedForGood();

protected:
    // The window's layout rules; called on every size change.
    virtual void Form_Resize() {}
    // Called when the window is asked to close while a handler runs: the
    // window clears its running flag here, the loop finishes its item.
    virtual void stopRequested() {}
    // Called once when the window closes for good (its unload steps).
    virtual void Form_Unload() {}

    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void busyEnded();
    int m_busy = 0;
    bool m_closePending = false;
    bool m_closing = false;
};
