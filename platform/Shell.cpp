#include "Shell.h"

#include "Environment.h"
#include "Inet.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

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

namespace {
// The address as the browser gets it, when it is one to open.
std::optional<QString> browserForm(const QString &url)
{
    const QString text = url.trimmed();
    // Only an address that names its scheme: "http://host..." and nothing
    // like "host/x" (which a request would take as http) or "http:host".
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return std::nullopt;
    const std::optional<Inet::Target> target = Inet::TargetOf(text);
    if (!target)
        return std::nullopt;
    return QString::fromLatin1(target->request + target->fragment);
}

// The desktop's opener, xdg-open; empty when it is not installed (a test's
// launcher takes the name as it is).
QString desktopOpener()
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() && launcher())
        return QStringLiteral("xdg-open");
    return opener;
}
} // namespace

bool Shell::isWebAddress(const QString &url)
{
    return browserForm(url).has_value();
}

bool Shell::OpenUrl(const QString &url)
{
    const std::optional<QString> address = browserForm(url);
    if (!address)
        return false;
    const QString opener = desktopOpener();
    return !opener.isEmpty() && launch(opener, {*address}).succeeded();
}

bool Shell::OpenFile(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isAbsolute() || !file.isFile())
        return false;
    const QString opener = desktopOpener();
    return !opener.isEmpty() && launch(opener, {file.absoluteFilePath()}, true).succeeded();
}

bool Shell::StartProgram(const QString &fileName)
{
    const QString path = Environment::programFile(fileName);
    if (!launcher() && !QFileInfo(path).isExecutable())
        return false;
    // It runs in the program folder, wherever this program was started from.
    return launch(path, {}, false, Environment::programFolder()).succeeded();
}
