// The file name that "Download" proposes for an address of a result grid.
//
// The name comes from the address, which a web page chose, so it must never
// lead the save dialog outside the folder the user picks: only the last path
// segment is used (no query or fragment), percent-decoded once, and of that
// only what follows the last "/" or "\" (an encoded "..%2F" cannot climb), with
// control characters dropped. A name left empty, "." or ".." becomes
// "download".
#pragma once

#include <QString>

QString DownloadFileName(const QString &address);
