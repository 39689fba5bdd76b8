#pragma once

#include <QByteArray>

// AES-128 in CBC mode with zero padding: the plain text is filled with zero bytes up to a whole
// number of 16-byte blocks (nothing is added when it already is one), and the cipher adds no
// padding of its own. Used to sign the belt's commands.
class AesCbcCipher
{
public:
    static constexpr int KeySize = 16;
    static constexpr int BlockSize = 16;

    // Empty when the key or the initialisation vector is not 16 bytes long, or the cipher fails.
    static QByteArray encrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv);
};
