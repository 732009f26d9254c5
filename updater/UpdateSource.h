// Where the updater fetches a new qv3 from and whose signature it accepts.
//
// The shipped updater takes both from the build settings (QV_UPDATE_SERVER,
// QV_UPDATE_PUBLIC_KEY) and from nothing else: no command line, no
// environment, no file can point it at another server or key.
#pragma once

#include "platform/Inet.h"

#include <QString>

struct UpdateSource {
    QString server;       // base address, scheme and host, no trailing "/"
    QString publicKeyHex; // Ed25519 public key, 64 hex digits
    // Seconds: a request that brings less than Inet::kStallBytes of its body
    // in so long (no answer included) has stalled and fails.
    int requestTimeout = Inet::kDefaultRequestTimeout;

    // The values the program was built with.
    static UpdateSource FromBuild();

    QString programUrl() const { return server + QStringLiteral("/download/qv3.exe"); }
    QString signatureUrl() const { return server + QStringLiteral("/download/qv3.exe.sig"); }
};
