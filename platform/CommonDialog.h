// The open and save file dialog, one stateful object per window.
//
// Like the component it stands in for: the caller sets Filter, DialogTitle,
// InitDir and FileName, calls ShowOpen() or ShowSave(), and reads FileName
// afterwards. A cancel leaves FileName empty and is not an error. There is no
// overwrite question and no default extension. A test installs an answerer
// that gives the chosen path (empty for a cancel) instead of showing a dialog.
//
// While the dialog is open, the owner's window (the Form that holds the owner)
// is held as busy: closing it then only asks it to close, and it goes once the
// handler that opened the dialog has returned.
#pragma once

#include <QString>

#include <functional>

class QWidget;

class CommonDialog {
public:
    enum Kind { Open, Save };
    struct Request {
        Kind kind = Open;
        QString filter;
        QString title;
        QString initDir;
        QString fileName;
    };
    using Answerer = std::function<QString(const Request &)>;

    explicit CommonDialog(QWidget *owner = nullptr);

    QString Filter;
    QString DialogTitle;
    QString InitDir;
    QString FileName;
    int Flags = 0;

    void ShowOpen();
    void ShowSave();

    static void setAnswerer(Answerer answerer);

private:
    void show(Kind kind);
    QWidget *m_owner;
};
