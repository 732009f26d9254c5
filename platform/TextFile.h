// Reading and writing whole text files.
//
// The program's text files (settings, lists, address history, exports, site
// maps) were kept in the Windows ANSI code page. We write them as UTF-8 without
// a byte-order mark, lines ending in CR LF, and read both kinds, line by line:
// a line that is valid UTF-8 is UTF-8 (a leading byte-order mark is dropped),
// any other line is Windows-1252, the code page those older files were
// written in. So one stray byte never garbles the rest of a UTF-8 file. The
// 1252 table is our own, so reading never depends on the system's converters.
//
// A line ends at CR LF, at a lone CR or at a lone LF, so files edited on any
// system read alike.
//
// Files are replaced as a whole through a temporary file in the same folder that
// is renamed over the target: a write that fails (no rights, disk full, a bad
// path) leaves the old file whole and reports false.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TextFile {

// The text of `bytes` (without a leading UTF-8 byte-order mark), line by line:
// each line that is valid UTF-8 as UTF-8, each other line as Windows-1252.
// Line ends (CR, LF) are kept as they are.
QString DecodeText(const QByteArray &bytes);

// Windows-1252 bytes as text. The five byte values the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of
// the same number, as Windows itself converts them.
QString FromWindows1252(QByteArrayView bytes);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF and
// no sequence cut off at the end.
bool IsValidUtf8(QByteArrayView bytes);

// Reads the whole file into `text` (decoded as DecodeText does). False, with
// `text` emptied, when the file cannot be opened or read.
bool ReadTextFile(const QString &path, QString *text);

// The lines of `text`. A line ends at CR LF, a lone CR or a lone LF; the end of
// the text ends the last line, so "a\r\nb\r\n" and "a\r\nb" both give a and b,
// an empty text gives no line and "\r\n" gives one empty line.
QStringList SplitLines(const QString &text);

// Writes `text` unchanged as UTF-8 without byte-order mark, replacing the file
// atomically. The caller's text carries its own line ends (CR LF).
bool WriteTextFileAtomic(const QString &path, const QString &text);

// Writes each line followed by CR LF, as WriteTextFileAtomic does. No lines
// give an empty file.
bool WriteLinesAtomic(const QString &path, const QStringList &lines);

} // namespace TextFile
