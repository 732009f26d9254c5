#include "Shell.h"

#include "Environment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
// How long an opened file's opener is watched for a failure. xdg-open that
// finds no program ends within a fraction of a second; one that found a
// program may stay until that program ends, so what runs this long counts as
// opened.
constexpr int kOpenerVerdictMs = 5000;
// While watching, the windows are repainted this often (input waits).
constexpr int kRepaintMs = 50;

Shell::Launcher &launcher()
{
    static Shell::Launcher current;
    return current;
}

// Starts `program` and watches it for kOpenerVerdictMs, keeping the windows
// painted meanwhile. A process still running afterwards is left to itself.
Shell::Launch startAndWatch(const QString &program, const QStringList &arguments)
{
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return Shell::Launch::NotStarted;
    }
    const QDeadlineTimer verdict(kOpenerVerdictMs);
    while (process->state() != QProcess::NotRunning && !verdict.hasExpired()) {
        process->waitForFinished(kRepaintMs);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    if (process->state() != QProcess::NotRunning) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return Shell::Launch::Started;
    }
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return ok ? Shell::Launch::Started : Shell::Launch::Failed;
}

// Starts `program`; with `watch` it is watched for a failure (startAndWatch),
// otherwise it runs on its own, in `folder` when one is given, and only its
// start counts.
Shell::Launch launch(const QString &program, const QStringList &arguments, bool watch = false,
                     const QString &folder = QString())
{
    if (launcher())
        return launcher()(program, arguments);
    if (watch)
        return startAndWatch(program, arguments);
    return QProcess::startDetached(program, arguments, folder);
}
} // namespace

void Shell::setLauncher(Launcher l)
{
    launcher() = std::move(l);
}

bool Shell::isWebAddress(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    if (parsed.host().isEmpty())
        return false;
    // Only the scheme's own form: "http://host..." and nothing like "http:host".
    return url.trimmed().section(QLatin1Char(':'), 1).startsWith(QLatin1String("//"));
}

bool Shell::OpenUrl(const QString &url)
{
    if (!isWebAddress(url))
        return false;
    QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() && !launcher())
        return false;
    if (opener.isEmpty())
        opener = QStringLiteral("xdg-open");
    return launch(opener, {url.trimmed()}).succeeded();
}

bool Shell::OpenFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isAbsolute() || !file.isFile())
        return false;
    QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() && !launcher())
        return false;
    if (opener.isEmpty())
        opener = QStringLiteral("xdg-open");
    return launch(opener, {file.absoluteFilePath()}, true).succeeded();
}

bool Shell::StartProgram(const QString &fileName)
{
    const QString path = Environment::programFile(fileName);
    if (!launcher() && !QFileInfo(path).isExecutable())
        return false;
    // It runs in the program folder, wherever this program was started from.
    return launch(path, {}, false, Environment::programFolder()).succeeded();
}
