// Throwaway Ed25519 key pairs for the updater's tests, made with libcrypto.
#pragma once

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include <memory>

// Owns one freshly generated Ed25519 key. The unique_ptr makes the class movable but not copyable,
// and the key is freed along with it.
class ThrowawayKey {
public:
    ThrowawayKey()
    {
        EVP_PKEY *key = nullptr;
        EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        // When the context or key generation fails, key stays null and isValid() reports false.
        if (context && EVP_PKEY_keygen_init(context) == 1)
            EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        m_key.reset(key);
    }

    bool isValid() const { return m_key != nullptr; }

    // The public key as the updater holds it: 64 hex digits.
    QString publicKeyHex() const
    {
        unsigned char raw[32];
        // The call lowers length to the number of bytes written: 32 for Ed25519, which gives the
        // 64 hex digits.
        size_t length = sizeof raw;
        if (!m_key || EVP_PKEY_get_raw_public_key(m_key.get(), raw, &length) != 1)
            return {};
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), qsizetype(length)).toHex());
    }

    // The 64-byte signature of `message`.
    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(64, '\0');
        size_t length = size_t(signature.size());
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // Ed25519 signs in one pass over the whole message, so no digest is named and the one-shot
        // EVP_DigestSign is used.
        const bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get()) == 1
                        && EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                                          reinterpret_cast<const unsigned char *>(message.constData()),
                                          size_t(message.size()))
                               == 1;
        EVP_MD_CTX_free(context);
        // A failure in any step yields an empty array instead of 64 zero bytes.
        return ok ? signature.left(qsizetype(length)) : QByteArray();
    }

private:
    struct Free {
        void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    };
    std::unique_ptr<EVP_PKEY, Free> m_key;
};
