/*
 * Turns the built-in hex key into 32 raw bytes and checks an Ed25519 signature over a whole
 * message through OpenSSL's EVP interface. Verify parses the key first, so an unusable key or a
 * signature of the wrong length fails before OpenSSL is called.
 */
#include "Signature.h"

#include <openssl/evp.h>

#include <memory>

QByteArray Signature::ParsePublicKey(const QString &publicKeyHex)
{
    const QString hex = publicKeyHex.trimmed();
    if (hex.size() != 2 * kPublicKeyBytes)
        return {};
    // QByteArray::fromHex skips characters it cannot read, so a 64-character string with a stray
    // letter could still decode; checking each character first refuses it.
    for (const QChar c : hex)
        if (!(c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))))
            return {};
    const QByteArray key = QByteArray::fromHex(hex.toLatin1());
    // A key of 32 zero bytes is refused here as well.
    if (key.size() != kPublicKeyBytes || key.count('\0') == kPublicKeyBytes)
        return {};
    return key;
}

bool Signature::Verify(const QString &publicKeyHex, const QByteArray &message, const QByteArray &signature)
{
    const QByteArray key = ParsePublicKey(publicKeyHex);
    if (key.isEmpty() || signature.size() != kSignatureBytes)
        return false;
    // Each unique_ptr frees its OpenSSL object on every return path, including the early ones.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                    size_t(key.size())),
        &EVP_PKEY_free);
    if (!pkey)
        return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Ed25519 signs the message itself (no separate digest), so it is verified in one call.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size()))
           == 1;
}
