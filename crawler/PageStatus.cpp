#include "PageStatus.h"

// Not built yet.
QString PageStatus(const QString &) { return QString(); }
