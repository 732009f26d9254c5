#include "DownloadName.h"

#include <QByteArray>

QString DownloadFileName(const QString &address)
{
    QString rest = address.trimmed();
    for (const QChar end : {QLatin1Char('#'), QLatin1Char('?')}) {
        if (const qsizetype at = rest.indexOf(end); at >= 0)
            rest.truncate(at);
    }
    // The path begins after the host; an address without a path has none.
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        const qsizetype pathStart = rest.indexOf(QLatin1Char('/'), schemeEnd + 3);
        rest = pathStart < 0 ? QString() : rest.mid(pathStart);
    }
    const QString segment = rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);
    QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(segment.toUtf8()));
    name = name.mid(qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("download");
    return name;
}
