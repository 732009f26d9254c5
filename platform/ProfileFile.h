// Single values of an INI file, in the manner of the private-profile functions.
//
// Reproduced: section and key names are compared without regard to case; blanks
// around keys and values are trimmed; one pair of matching quotes (" or ')
// around a value is removed on reading; lines beginning with ";" are comments;
// a missing file, section or key reads as the default; writing replaces the
// value of the first matching key in place, appends a new key after the last
// line of its section and a new section at the end of the file, and keeps every
// other line (comments, blank lines, other keys) where it was.
//
// Deliberately different:
// - A value reads back whole whatever its length (no cut at 2999 characters,
//   as the Windows functions made).
// - A value that would not read back unchanged (blanks at either end, or
//   enclosed in a pair of quotes) is written inside one pair of double quotes,
//   so every value without a line break reads back exactly as written.
// - A value, key or section that holds a CR or LF is refused (false, the file
//   untouched): it would break the file's lines. Callers encode line breaks
//   first. A key that is empty, holds "=" or would read as a comment or a
//   section header, and a section name holding "]", are refused alike.
// - Reading never creates a file. The file is written as UTF-8 with CR LF line
//   ends, atomically (TextFile.h); a file that exists but cannot be read is not
//   overwritten.
#pragma once

#include <QString>

// The value of `key` in `section` of `fileName`, or `defaultValue` when the
// file, the section or the key is missing. An empty value gives the empty text.
QString GetPrivateProfileString(const QString &section, const QString &key,
                                const QString &defaultValue, const QString &fileName);

// Sets `key` in `section` of `fileName` to `value`, creating the file, the
// section and the key as needed. False when refused or when the file could not
// be written; the file is then unchanged.
bool WritePrivateProfileString(const QString &section, const QString &key,
                               const QString &value, const QString &fileName);
