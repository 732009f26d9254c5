#include "Shell.h"

#include "Environment.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {
Shell::Launcher &launcher()
{
    static Shell::Launcher current;
    return current;
}

bool launch(const QString &program, const QStringList &arguments)
{
    if (launcher())
        return launcher()(program, arguments);
    return QProcess::startDetached(program, arguments);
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
    return launch(opener, {url.trimmed()});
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
    return launch(opener, {file.absoluteFilePath()});
}

bool Shell::StartProgram(const QString &fileName)
{
    const QString path = Environment::programFile(fileName);
    if (!launcher() && !QFileInfo(path).isExecutable())
        return false;
    return launch(path, {});
}
