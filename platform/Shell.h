// Opening addresses in the desktop's browser and starting the other program.
//
// An address is opened only when it is an absolute http:// or https:// URL with
// a host; the opener (xdg-open) gets it as one argument, never through a shell,
// so a page can't smuggle options or commands into it. Starting a program takes
// the full path of a file in the program folder. Both report whether the start
// succeeded; the callers mostly ignore it, as the windows did. Tests install a
// launcher that records the calls instead of starting anything.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace Shell {

// True when `url` is an absolute http or https URL with a host.
bool isWebAddress(const QString &url);

// Opens `url` in the default browser; false when refused or not started.
bool OpenUrl(const QString &url);

// Opens the existing file at the absolute `path` in the desktop's default
// program for its type; false when no opener could be started.
bool OpenFile(const QString &path);

// Starts the program `fileName` of the program folder, without arguments.
bool StartProgram(const QString &fileName);

// Replaces the real start of a process: gets the program and its arguments.
using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
void setLauncher(Launcher launcher);

} // namespace Shell
