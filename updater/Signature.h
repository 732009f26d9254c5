// Whether a downloaded program comes from its publisher.
//
// The publisher signs the whole file with Ed25519 (scripts/sign-update.sh); the
// signature is 64 raw bytes, published beside the file. The updater holds the
// publisher's public key (32 bytes, written as 64 hex digits), fixed when it
// is built. A key that is not 64 hex digits, or that is all zeros (the build
// default, whose private key no one holds), verifies nothing: such an updater
// installs no download at all.
#pragma once

#include <QByteArray>
#include <QString>

namespace Signature {
inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;

// The 32 key bytes of `publicKeyHex`; empty when it is no usable key.
QByteArray ParsePublicKey(const QString &publicKeyHex);
// True only when `signature` is a valid Ed25519 signature of `message` by the
// holder of `publicKeyHex`.
bool Verify(const QString &publicKeyHex, const QByteArray &message, const QByteArray &signature);
} // namespace Signature
