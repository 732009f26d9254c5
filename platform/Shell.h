// Opening addresses in the desktop's browser and starting the other program.
//
// An address is opened only when it is an absolute http:// or https:// URL
// that a request would fetch (Inet::TargetOf): blanks, "|", "{" or "}" in it
// are no reason to refuse it. The opener (xdg-open) gets it as one argument,
// in the encoded form a request sends (a blank as "%20"), never through a
// shell, so a page can't smuggle options or commands into it. Starting a
// program takes the full path of a file in the program folder. Both report
// whether the start succeeded; most callers have nothing to do about a
// browser that did not start. Tests install a launcher that records the calls
// instead of starting anything.
//
// Opening a file also watches the opener for a short while: xdg-open that
// finds no program for the file's type starts well and then ends with a
// failure status at once, and the caller has to learn that nothing opened.
// An opener still running at the end of that while counts as a success (some
// stay until the program they started ends).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace Shell {

// True when `url` names its scheme, http:// or https://, and a request would
// fetch it.
bool isWebAddress(const QString &url);

// Opens `url` in the default browser, in the encoded form a request sends
// (its fragment kept); false when refused or not started.
bool OpenUrl(const QString &url);

// Opens the existing file at the absolute `path` in the desktop's default
// program for its type; false when no opener could be started or the opener
// ended with a failure status (nothing opens that type).
bool OpenFile(const QString &path);

// Starts the program `fileName` of the program folder, without arguments, with
// the program folder as its working folder.
bool StartProgram(const QString &fileName);

// What became of a start. A launcher that only starts gives true or false.
class Launch {
public:
    enum Outcome {
        NotStarted, // the program could not be started
        Started,    // started, and had not failed when we stopped watching it
        Failed,     // started, then ended with a failure status or crashed
    };
    Launch(bool started) : m_outcome(started ? Started : NotStarted) {}
    Launch(Outcome outcome) : m_outcome(outcome) {}
    Outcome outcome() const { return m_outcome; }
    bool succeeded() const { return m_outcome == Started; }

private:
    Outcome m_outcome;
};

// Replaces the real start of a process: gets the program and its arguments.
using Launcher = std::function<Launch(const QString &program, const QStringList &arguments)>;
void setLauncher(Launcher launcher);

} // namespace Shell
