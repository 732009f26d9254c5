// Reading and writing single values of the settings file (config.ini in the
// program folder), through the private-profile functions of ProfileFile.h.
//
// A missing file, section or key and an empty value all read as the empty text.
// A write that fails changes nothing and is not reported, as the settings page
// expects. Values read back whole, whatever their length (no cut at 2999
// characters), and exactly as written; a value must not hold a line break (callers encode
// them, see the settings page's QVNEWLINE), or the write is refused.
#pragma once

#include <QString>

QString ReadIni(const QString &section, const QString &key, const QString &fileName);
void WriteIni(const QString &section, const QString &key, const QString &value, const QString &fileName);
