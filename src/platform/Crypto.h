#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The two ciphers of the application: AES-128-CBC decryption of HLS segments (OpenSSL EVP)
// and SHA-256 digests. Stateless and thread-safe: each call makes and frees its own context,
// so segments can be decrypted on worker threads at once.
namespace Crypto {

// Decrypts `data` with a 16-byte key and a 16-byte IV and removes the PKCS#7 padding.
// No value when the key or IV has another length, the data is not a whole number of blocks,
// or the padding is not valid (which is what a wrong key usually gives).
std::optional<QByteArray> aes128CbcDecrypt(QByteArrayView data, QByteArrayView key, QByteArrayView iv);

// The same, in place: `data` becomes the plain text (its size shrinks by the padding). False,
// with `data` left undefined, on the refusals above. Avoids an allocation per segment.
bool aes128CbcDecryptInPlace(QByteArray& data, QByteArrayView key, QByteArrayView iv);

// The IV of an HLS segment whose key names none: its media sequence number as a 128-bit
// big-endian integer.
QByteArray sequenceNumberIV(qint64 sequenceNumber);

// Lower-case hexadecimal SHA-256 of `data`.
QString sha256Hex(QByteArrayView data);

}  // namespace Crypto
