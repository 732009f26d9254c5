// Ports on 127.0.0.1 for tests that need a peer that is not there.
#pragma once

#include <QtGlobal>

// A port on 127.0.0.1 where nothing listens: one the system just handed out
// and that was closed again (0 when none could be had).
quint16 closedPort();
