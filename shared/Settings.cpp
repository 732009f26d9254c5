#include "Settings.h"

#include "platform/ProfileFile.h"

QString ReadIni(const QString &section, const QString &key, const QString &fileName)
{
    return GetPrivateProfileString(section, key, QString(), fileName);
}

void WriteIni(const QString &section, const QString &key, const QString &value, const QString &fileName)
{
    // The result is not looked at: a failed write leaves the file as it was.
    WritePrivateProfileString(section, key, value, fileName);
}
