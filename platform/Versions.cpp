#include "Versions.h"

#include <QStringList>

namespace {
// The numbers of a version text without their leading zeros, so that numbers
// of any length compare as digit strings; false when it is no version text.
bool versionNumbers(const QString &text, QStringList &numbers)
{
    numbers = text.split(QLatin1Char('.'));
    for (QString &number : numbers) {
        if (number.isEmpty())
            return false;
        for (const QChar c : number)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
            number.remove(0, 1);
    }
    return true;
}

int compareNumbers(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}
} // namespace

bool Versions::IsVersion(const QString &text)
{
    QStringList numbers;
    return versionNumbers(text, numbers);
}

bool Versions::IsNewer(const QString &candidate, const QString &current)
{
    QStringList theirs;
    QStringList ours;
    if (!versionNumbers(candidate, theirs) || !versionNumbers(current, ours))
        return false;
    const qsizetype count = qMax(theirs.size(), ours.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString a = i < theirs.size() ? theirs.at(i) : QStringLiteral("0");
        const QString b = i < ours.size() ? ours.at(i) : QStringLiteral("0");
        if (const int order = compareNumbers(a, b); order != 0)
            return order > 0;
    }
    return false;
}
