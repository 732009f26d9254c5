// Version texts: whole numbers joined by "." ("3.3.10"), compared number by
// number with a missing number counting as 0, so 3.3.10 is newer than 3.3.5
// and 3.3.5.0 is not. Numbers of any length compare (no overflow), leading
// zeros ignored.
#pragma once

#include <QString>

namespace Versions {
// True when `text` is numbers joined by "." and nothing else.
bool IsVersion(const QString &text);
// True when `candidate` names a greater version than `current`; false when
// either is no version text.
bool IsNewer(const QString &candidate, const QString &current);
} // namespace Versions
