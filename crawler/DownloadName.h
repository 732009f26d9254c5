// The file name a download proposes, taken from the address alone (never from
// what a server sends): the last segment of the address's path, without query
// or fragment, percent-decoded once; of that only what follows the last "/"
// or "\", without control characters. An empty name, "." and ".." become
// "download". So a link can never propose a path, only a plain name in the
// folder the user picks.
#pragma once

#include <QString>

QString DownloadFileName(const QString &address);
