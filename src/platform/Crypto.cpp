/*
 * Decrypts AES-128-CBC data through OpenSSL's EVP interface, builds IVs from sequence numbers and
 * hashes with Qt. Both decryption functions take the same path: check the sizes, set up a context,
 * feed the input in pieces, then let the final call verify and strip the padding. They differ in
 * where the plain text goes, over the input or into a new array.
 */
#include "platform/Crypto.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

#include <memory>

namespace Crypto {

bool aes128CbcDecryptInPlace(QByteArray& data, QByteArrayView key, QByteArrayView iv)
{
    // EVP reads 16 bytes from each pointer without knowing the array's length, so shorter keys or
    // IVs must be refused first. Padded data has at least one block, hence no empty input.
    if (key.size() != 16 || iv.size() != 16 || data.isEmpty() || data.size() % 16 != 0)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                   reinterpret_cast<const unsigned char*>(iv.data())) != 1)
        return false;
    // EVP keeps the last block back until Final, so writing the output over the input is safe:
    // the output never runs ahead of the input.
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    qsizetype written = 0;
    constexpr qsizetype kStep = qsizetype(1) << 30;
    for (qsizetype offset = 0; offset < data.size(); offset += kStep) {
        const int piece = int(std::min(kStep, data.size() - offset));
        int n = 0;
        if (EVP_DecryptUpdate(ctx.get(), bytes + written, &n, bytes + offset, piece) != 1)
            return false;
        written += n;
    }
    int finalWritten = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), bytes + written, &finalWritten) != 1)
        return false;
    // Update and Final each report what they wrote. For 32 bytes of input holding 20 bytes of
    // text, Update gives 16, Final gives 4 and drops 12 bytes of padding, so the size becomes 20.
    data.truncate(written + finalWritten);
    return true;
}

std::optional<QByteArray> aes128CbcDecrypt(QByteArrayView data, QByteArrayView key, QByteArrayView iv)
{
    if (key.size() != 16 || iv.size() != 16 || data.isEmpty() || data.size() % 16 != 0)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1)
        return std::nullopt;
    // EVP may write up to one block more than it is given in a call, so the output gets 16 spare
    // bytes; `truncate` removes what was not used.
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    qsizetype written = 0;
    int finalWritten = 0;
    // EVP lengths are int: feed large inputs in pieces.
    constexpr qsizetype kStep = qsizetype(1) << 30;
    for (qsizetype offset = 0; offset < data.size(); offset += kStep) {
        const int piece = int(std::min(kStep, data.size() - offset));
        int n = 0;
        if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &n,
                              reinterpret_cast<const unsigned char*>(data.data()) + offset, piece) != 1)
            return std::nullopt;
        written += n;
    }
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &finalWritten) != 1)
        return std::nullopt;
    out.truncate(written + finalWritten);
    return out;
}

QByteArray sequenceNumberIV(qint64 sequenceNumber)
{
    QByteArray iv(16, '\0');
    // Unsigned, so the right shift brings in zeros. The number fills bytes 8 to 15 from the end
    // and the first eight stay zero: 258 (0x0102) puts 2 in byte 15 and 1 in byte 14.
    quint64 value = quint64(sequenceNumber);
    for (int i = 15; i >= 8; --i) {
        iv[i] = char(value & 0xff);
        value >>= 8;
    }
    return iv;
}

QString sha256Hex(QByteArrayView data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

}  // namespace Crypto
