// The status of a crawled page, read from its response headers.
#pragma once

#include <QString>

// The code of the last status phrase of the table found in headerText (case
// ignored, plain text); when none is found, the three-digit code of the status
// line, when there is one ("HTTP/1.1 418 I'm a teapot", "HTTP/2 200"); else an
// empty text. When headerText holds several responses (redirects followed),
// only the last one, from its status line on, is read.
QString PageStatus(const QString &headerText);
