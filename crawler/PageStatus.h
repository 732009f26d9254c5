// The status of a crawled page, read from its response headers.
#pragma once

#include <QString>

// The code of the last status phrase of the table found in headerText (case
// ignored); when none is found, the three-digit code of the status line, when
// there is one; else an empty text.
QString PageStatus(const QString &headerText);
