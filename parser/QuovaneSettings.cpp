// The settings page: "Save" writes its 21 settings to the section "Parser" of
// config.ini in the program folder, "Reload" reads them back. The window
// presses "Reload" as it opens; nothing else stores or loads them, and the
// rest of the window reads the controls themselves whenever it needs a value.
//
// A check box is stored as its state number, a text box as its text. The two
// multi-line boxes store each line break as the marker "QVNEWLINE", since a
// value is one line of the file; before that, a lone CR or LF becomes CR LF,
// so that every line break comes back (a lone one written raw would end the
// value's line and break the file). Reading turns the marker back in any case of
// letters, and empties a text box whose key is missing; a check box keeps its
// state unless the value is 0, 1 or 2.
#include "Quovane.h"

#include "platform/Environment.h"
#include "platform/TextRules.h"
#include "shared/Regex.h"
#include "shared/Settings.h"

#include <variant>

namespace {
const QString kSection = QStringLiteral("Parser");
const QString kSettingsFile = QStringLiteral("config.ini");
const QString kLineBreakMarker = QStringLiteral("QVNEWLINE");
const QString kCrLf = QStringLiteral("\r\n");

using SettingControl = std::variant<TextBox *, CheckBox *, MultiLineTextBox *>;
struct Setting {
    const char *key;
    SettingControl control;
};

QString storedValue(const SettingControl &control)
{
    if (const auto *box = std::get_if<TextBox *>(&control))
        return (*box)->Text();
    if (const auto *check = std::get_if<CheckBox *>(&control))
        return QString::number((*check)->Value());
    QString text = WithCrLf(std::get<MultiLineTextBox *>(control)->Text());
    RegexReplace(text, kCrLf, kLineBreakMarker);
    return text;
}

void takeValue(const SettingControl &control, const QString &value)
{
    if (auto *const *box = std::get_if<TextBox *>(&control)) {
        (*box)->SetText(value);
    } else if (auto *const *check = std::get_if<CheckBox *>(&control)) {
        bool isNumber = false;
        const int state = value.trimmed().toInt(&isNumber);
        if (isNumber && state >= 0 && state <= 2)
            (*check)->SetValue(state);
    } else {
        QString text = value;
        RegexReplace(text, kLineBreakMarker, kCrLf);
        std::get<MultiLineTextBox *>(control)->SetText(text);
    }
}
} // namespace

void Quovane::connectSettingsPage()
{
    connect(Command18, &CommandButton::clicked, this, &Quovane::Command18_Click);
    connect(Command19, &CommandButton::clicked, this, &Quovane::Command19_Click);
}

// The settings in the order "Save" writes and "Reload" reads them.
static std::vector<Setting> parserSettings(Quovane &w)
{
    return {
        {"SearchFind", w.Text11},         {"SearchReplace", w.Text12},   {"SearchURL", w.Check8},
        {"SearchTitle", w.Check9},        {"SearchDescription", w.Check10}, {"SearchEmail", w.Check11},
        {"Timeout", w.Text10},            {"Header200OK", w.Check7},     {"TitleProper", w.Check12},
        {"TitleLength", w.Text7},         {"DescriptionProper", w.Check13}, {"DescriptionLength", w.Text6},
        {"EmailNotFound", w.Check6},      {"EmailWelcome", w.Check15},   {"EmailServer", w.Text17},
        {"EmailPort", w.Text18},          {"EmailClient", w.Text19},     {"EmailFrom", w.Text13},
        {"EmailSubject", w.Text14},       {"EmailMessage", w.Text15},    {"EmailFooter", w.Text16},
    };
}

// "Save". A value that cannot be written is lost without a message.
void Quovane::Command18_Click()
{
    const QString file = Environment::programFile(kSettingsFile);
    for (const Setting &setting : parserSettings(*this))
        WriteIni(kSection, QString::fromLatin1(setting.key), storedValue(setting.control), file);
}

// "Reload". A missing file or key reads as an empty text.
void Quovane::Command19_Click()
{
    const QString file = Environment::programFile(kSettingsFile);
    for (const Setting &setting : parserSettings(*this))
        takeValue(setting.control, ReadIni(kSection, QString::fromLatin1(setting.key), file));
}
