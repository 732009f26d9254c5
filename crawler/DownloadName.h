// The file name that "Download" proposes for an address of a result grid.
//
// The name comes from the address, which a web page chose, so it must never
// lead the save dialog outside the folder the user picks, nor hide what the
// file is: only the last path segment is used (no query or fragment),
// percent-decoded once, and of that only what follows the last "/" or "\" (an
// encoded "..%2F" cannot climb). Control characters and format characters
// (bidi overrides, zero-width characters, byte-order marks: text that would
// show "bidi\u202etxt.exe" as "bidiexe.txt") are dropped. A name left empty,
// "." or "..", or of blanks only, becomes "download"; a leading "." becomes "_"
// (no hidden file, no "..." that reads as a folder). A name longer than a
// file system takes (kMaxNameBytes in UTF-8) loses characters before its
// extension, so the ending that says what the file is stays.
#pragma once

#include <QString>

// The longest file name (in UTF-8 bytes) that Linux file systems take.
inline constexpr int kMaxNameBytes = 255;
// A text after the last "." that is longer than this (in UTF-8 bytes) is no
// extension: a long name without one loses its end instead.
inline constexpr int kMaxExtensionBytes = 32;

QString DownloadFileName(const QString &address);
