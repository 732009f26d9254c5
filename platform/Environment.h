// Where the program lives and what it calls itself.
//
// The program folder is the folder of the running executable; it holds the
// settings file, the list files and the other program. Tests point it at a
// folder of their own with setProgramFolderForTests(); nothing else changes it.
#pragma once

#include <QString>

namespace Environment {
// "Quovane": the main window's caption and the title of message boxes without one.
QString applicationTitle();
// Major, minor and revision in plain decimal joined by "." ("3.3.5").
QString versionText();
// Builds a version text from its numbers; the third field of a four-part
// version (3.3.0.5) is not one of them.
QString versionText(int major, int minor, int revision);
// The program folder, without a trailing separator.
QString programFolder();
// The program folder followed by "/" and the file name.
QString programFile(const QString &fileName);
void setProgramFolderForTests(const QString &folder);
} // namespace Environment
