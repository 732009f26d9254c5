/*
 * Decides whether the update server offers a newer version, with a server and time-out that tests
 * may override through one shared settings object.
 */
#include "UpdateCheck.h"

#include "platform/Environment.h"
#include "platform/Inet.h"
#include "platform/Versions.h"

#include "BuildConfig.h"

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
} // namespace

bool UpdateCheck::IsNewer(const QString &remote, const QString &own)
{
    return Versions::IsNewer(remote.trimmed(), own.trimmed());
}

bool UpdateCheck::NewVersionAvailable()
{
    // An empty override means the built-in server.
    const QString server =
        settings().server.isEmpty() ? QString::fromUtf8(BuildConfig::updateServer) : settings().server;
    Inet Inet1;
    Inet1.setRequestTimeout(settings().timeout);
    const QString remote = Inet1.OpenURL(server + QStringLiteral("/download/version3.txt"));
    const int status = Inet1.StatusCode();
    // Any transport error or non-2xx status counts as no newer version.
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
    // Zero or negative values restore the default.
    settings().timeout = seconds >= 1 ? seconds : kRequestTimeout;
}
