/*
 * Finds every occurrence of the marker prefix in a program's bytes and takes the run of digits and
 * dots after it as a version. VersionOfFile reads the whole file and hands its bytes to VersionOf.
 */
#include "ReleaseMarker.h"

#include "platform/Versions.h"

#include "BuildConfig.h"

#include <QFile>

#include <cctype>

QString ReleaseMarker::VersionOf(const QByteArray &program)
{
    static const QByteArray prefix(QV_RELEASE_MARKER_PREFIX);
    QString found;
    // The next search starts one byte on, so overlapping markers are found too; two markers both
    // naming "3.3.5" give "3.3.5", while "3.3.5" and "3.4.0" give an empty result.
    for (qsizetype at = program.indexOf(prefix); at >= 0; at = program.indexOf(prefix, at + 1)) {
        qsizetype end = at + prefix.size();
        while (end < program.size() && (std::isdigit(uchar(program.at(end))) || program.at(end) == '.'))
            ++end;
        const QString version = QString::fromLatin1(program.mid(at + prefix.size(), end - at - prefix.size()));
        if (!Versions::IsVersion(version) || (!found.isEmpty() && version != found))
            return QString();
        found = version;
    }
    return found;
}

QString ReleaseMarker::VersionOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QString();
    return VersionOf(bytes);
}
