// The check at start: does the update server offer a newer qv3?
//
// The server's version file ("/download/version3.txt") counts only when it
// comes with a 2xx answer. Its text, blanks and line breaks around it
// removed, must be whole numbers joined by "." (3.3.10); it is compared number
// by number with the program's own version, a missing number counting as 0.
// So 3.3.10 is newer than 3.3.5, and 3.3.5.0 is not. An error page, an empty
// answer, letters, or no answer at all: no newer version, and no message.
#pragma once

#include <QString>

namespace UpdateCheck {
// How long the check waits for the version file before it gives up, in seconds.
inline constexpr int kRequestTimeout = 60;

// True when `remote` (the version file's text) names a greater version than `own`.
bool IsNewer(const QString &remote, const QString &own);

// Fetches the version file in one blocking request and compares it with the
// program's version text. True when the server offers a newer version.
bool NewVersionAvailable();

// Tests point the check at a local server and give it a shorter time-out.
void setServerForTests(const QString &server);
void setTimeoutForTests(int seconds);
} // namespace UpdateCheck
