// Small rules of plain text that several parts of the program share, each
// named for what it does, so that one rule has one definition.
//
// Line ends: the program's texts end lines with CR LF (multi-line boxes,
// mail, settings); the edit widgets underneath use LF. A lone CR counts as a
// line end everywhere, as it does in files written on Windows.
//
// Blanks: two rules are in use and they are not the same. The page fields cut
// spaces only (a trim of blanks; tabs stay), while the settings file and the
// list files treat spaces and tabs alike.
#pragma once

#include <QString>

// Every CR LF, lone CR and lone LF becomes CR LF.
QString WithCrLf(const QString &text);
// Every CR LF, lone CR and lone LF becomes LF.
QString WithLf(const QString &text);

// A space or a tab.
inline bool IsSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
// `text` without the spaces at either end; tabs and other white space stay.
QString TrimSpaces(const QString &text);
// `text` without the spaces and tabs at either end.
QString TrimSpacesAndTabs(const QString &text);
