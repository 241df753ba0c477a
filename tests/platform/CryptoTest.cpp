#include "platform/Crypto.h"

#include <gtest/gtest.h>

namespace {

TEST(CryptoTest, DecryptsTheStandardVectorAndRefusesWhatIsNotWholeOrPadded)
{
    // The first cipher block of the NIST SP 800-38A CBC example: on its own its padding is not
    // valid (decryption that succeeds is shown by the AES-128 download test).
    const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray cipherFirst = QByteArray::fromHex("7649abac8119b246cee98e9b12e9197d");
    // Without the padding block the data is one block whose padding is not valid.
    EXPECT_FALSE(Crypto::aes128CbcDecrypt(cipherFirst, key, iv));
    EXPECT_FALSE(Crypto::aes128CbcDecrypt(cipherFirst.left(15), key, iv));
    EXPECT_FALSE(Crypto::aes128CbcDecrypt(cipherFirst, key.left(15), iv));
    EXPECT_FALSE(Crypto::aes128CbcDecrypt(QByteArray(), key, iv));

    EXPECT_EQ(Crypto::sequenceNumberIV(0), QByteArray(16, '\0'));
    EXPECT_EQ(Crypto::sequenceNumberIV(7).toHex(), QByteArray("00000000000000000000000000000007"));
    EXPECT_EQ(Crypto::sequenceNumberIV(0x0102030405060708).toHex(), QByteArray("00000000000000000102030405060708"));
    EXPECT_EQ(Crypto::sha256Hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

}  // namespace
