/*
 * Answers where the program lives and what it calls itself: version texts are built from the
 * build's numbers, and the program folder is the executable's folder unless a test has set an
 * override.
 */
#include "Environment.h"

#include "BuildConfig.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString &programFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

QString Environment::applicationTitle()
{
    return QStringLiteral("Quovane");
}

QString Environment::versionText(int major, int minor, int revision)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
}

QString Environment::versionText()
{
    return versionText(BuildConfig::versionMajor, BuildConfig::versionMinor, BuildConfig::versionRevision);
}

QString Environment::programFolder()
{
    const QString &forced = programFolderOverride();
    if (!forced.isEmpty())
        return forced;
    return QCoreApplication::applicationDirPath();
}

QString Environment::programFile(const QString &fileName)
{
    return programFolder() + QLatin1Char('/') + fileName;
}

void Environment::setProgramFolderForTests(const QString &folder)
{
    // Cleaning drops a trailing separator and doubled slashes, so "/tmp/p/" is kept as "/tmp/p"
    // and programFile() never yields "//".
    QString clean = QDir::cleanPath(folder);
    programFolderOverride() = clean;
}
