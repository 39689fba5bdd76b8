/*
 * Encrypts a byte array in one pass through OpenSSL's EVP interface. The input is checked and
 * zero-filled first, then goes through init, update and final, and a failure at any step returns
 * an empty array.
 */
#include "devices/belt/AesCbcCipher.h"

#include <openssl/evp.h>

#include <memory>

QByteArray AesCbcCipher::encrypt(const QByteArray &plain, const QByteArray &key,
                                 const QByteArray &iv)
{
    if (key.size() != KeySize || iv.size() != BlockSize)
        return {};

    // A 20-byte text gets 12 zero bytes and becomes 32 long; a 32-byte one stays as it is.
    QByteArray padded = plain;
    if (padded.size() % BlockSize != 0)
        padded.append(BlockSize - padded.size() % BlockSize, '\0');

    // The unique_ptr frees the context on every return path.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                           &EVP_CIPHER_CTX_free);
    if (!context)
        return {};
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    // Padding must be off: with it on, the final call would write one more block, past the end of
    // `cipher`, which is only as long as `padded`.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes, ivBytes) != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return {};

    QByteArray cipher(padded.size(), '\0');
    int written = 0;
    if (EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(cipher.data()), &written,
                          reinterpret_cast<const unsigned char *>(padded.constData()),
                          padded.size())
        != 1)
        return {};
    int finalWritten = 0;
    if (EVP_EncryptFinal_ex(context.get(),
                            reinterpret_cast<unsigned char *>(cipher.data()) + written,
                            &finalWritten)
        != 1)
        return {};
    cipher.resize(written + finalWritten);
    return cipher;
}
