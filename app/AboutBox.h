// The About box: title and version, a link to the home page, the legal notice
// and "Ok". Modal; created afresh each time it is opened.
#pragma once

#include <QDialog>

class Label;
class MultiLineTextBox;
class CommandButton;
class PictureBox;
class QLabel;

class about : public QDialog {
    Q_OBJECT
public:
    explicit about(QWidget *parent = nullptr);

    Label *label1() const { return Label1; }
    Label *label3() const { return Label3; }
    MultiLineTextBox *text1() const { return Text1; }
    CommandButton *command1() const { return Command1; }

    void Label1_Click();
    void Command1_Click();

    // The legal notice and terms of use shown in the box.
    static QString legalNotice();

private:
    void createControls();
    void Form_Load();

    PictureBox *Picture1 = nullptr; // white strip along the top
    QLabel *Image1 = nullptr;       // banner picture
    Label *Label3 = nullptr;        // title and version
    Label *Label1 = nullptr;        // home-page link
    MultiLineTextBox *Text1 = nullptr; // legal notice
    CommandButton *Command1 = nullptr; // "Ok"
};
