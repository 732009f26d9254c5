#include "UpdateCheck.h"

#include "platform/Environment.h"
#include "platform/Inet.h"

#include "BuildConfig.h"

#include <QStringList>

namespace {
struct CheckSettings {
    QString server;
    int timeout = UpdateCheck::kRequestTimeout;
};

CheckSettings &settings()
{
    static CheckSettings current;
    return current;
}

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

bool UpdateCheck::IsNewer(const QString &remote, const QString &own)
{
    QStringList theirs;
    QStringList ours;
    if (!versionNumbers(remote.trimmed(), theirs) || !versionNumbers(own.trimmed(), ours))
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

bool UpdateCheck::NewVersionAvailable()
{
    const QString server =
        settings().server.isEmpty() ? QString::fromUtf8(BuildConfig::updateServer) : settings().server;
    Inet Inet1;
    Inet1.setRequestTimeout(settings().timeout);
    const QString remote = Inet1.OpenURL(server + QStringLiteral("/download/version3.txt"));
    const int status = Inet1.StatusCode();
    if (Inet1.LastError() != Inet::Error::None || status < 200 || status > 299)
        return false;
    return IsNewer(remote, Environment::versionText());
}

void UpdateCheck::setServerForTests(const QString &server)
{
    settings().server = server;
}

void UpdateCheck::setTimeoutForTests(int seconds)
{
    settings().timeout = seconds >= 1 ? seconds : kRequestTimeout;
}
