/*
 * Pins down how encryption data is judged, printed and compared, how bytes become hex, and when a
 * variant counts as sound alone. The encryption tests build values through one helper, then assign
 * the URL or IV where needed. The tables of cases add the input to the failure message, since one
 * loop covers many rows.
 */
#include "hls/M3U8Playlist.h"

#include <gtest/gtest.h>

namespace {

// Leaves the key URL and IV absent. Omitting keyFormat gives nullopt, which is distinct from
// passing an empty string.
MediaEncryption key(QString method, std::optional<QString> keyFormat = std::nullopt)
{
    return MediaEncryption{std::move(method), std::nullopt, std::nullopt, std::move(keyFormat)};
}

} // namespace

TEST(MediaEncryptionTest, SupportedAES128)
{
    struct Case {
        MediaEncryption encryption;
        bool supported;
    };
    // The method also matches in lower case, but a key format must be absent or exactly
    // "identity": IDENTITY and a present empty string are refused.
    const Case cases[] = {
        {key("aes-128"), true},
        {key("AES-128", "identity"), true},
        {key("AES-128", "IDENTITY"), false},
        {key("AES-128", ""), false},
        {key("AES-128", "com.apple.streamingkeydelivery"), false},
        {key("SAMPLE-AES"), false},
        {key("NONE"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.encryption.isSupportedAES128(), c.supported)
            << c.encryption.method.toStdString() << " " << c.encryption.keyFormat.value_or("<none>").toStdString();
}

TEST(MediaEncryptionTest, Summary)
{
    EXPECT_EQ(key("none").summary(), "METHOD=NONE");
    // An empty key format is left out of the text, just like an absent one.
    EXPECT_EQ(key("sample-aes", "").summary(), "METHOD=SAMPLE-AES");
    EXPECT_EQ(key("sample-aes", "identity").summary(), "METHOD=SAMPLE-AES, KEYFORMAT=identity");

    MediaEncryption full = key("AES-128");
    full.keyURL = QUrl("https://cdn.test/keys/k1.key");
    full.iv = QByteArray::fromHex("000102030405060708090a0b0c0d0eff");
    EXPECT_EQ(full.summary(), "METHOD=AES-128, URI=https://cdn.test/keys/k1.key, IV=0x000102030405060708090a0b0c0d0eff");

    // A present but empty IV still prints its 0x prefix, whereas an absent one prints nothing.
    MediaEncryption emptyIV = key("AES-128");
    emptyIV.iv = QByteArray();
    EXPECT_EQ(emptyIV.summary(), "METHOD=AES-128, IV=0x");
}

TEST(MediaEncryptionTest, SummaryPrintsTheKeyURLWithItsEscapes)
{
    // QUrl::toString() decodes some escapes by default, such as %20 to a space, so the summary
    // needs an encoded form.
    const QString urls[] = {
        QStringLiteral("https://cdn.test/keys/my%20key.key"),
        QStringLiteral("https://cdn.test/k.key?token=a%2Fb%3D%3D&sig=x%26y"),
        QStringLiteral("https://cdn.test/%E3%82%AD%E3%83%BC.key"),
        QStringLiteral("https://cdn.test/k.key#frag%20ment"),
    };
    for (const QString& url : urls) {
        MediaEncryption encryption = key("AES-128");
        encryption.keyURL = QUrl(url);
        EXPECT_EQ(encryption.summary().toStdString(), "METHOD=AES-128, URI=" + url.toStdString());
    }
}

TEST(MediaEncryptionTest, EqualityCoversEveryField)
{
    MediaEncryption a = key("AES-128");
    a.keyURL = QUrl("https://cdn.test/k.key");
    a.iv = QByteArray::fromHex("01");
    MediaEncryption b = a;
    EXPECT_EQ(a, b);
    b.iv = QByteArray::fromHex("02");
    EXPECT_FALSE(a == b);
    // Copying a again undoes the last change, so one field differs per comparison.
    b = a;
    b.iv.reset();
    EXPECT_FALSE(a == b);
    b = a;
    b.method = "aes-128";
    EXPECT_FALSE(a == b);
    b = a;
    b.keyFormat = "identity";
    EXPECT_FALSE(a == b);
}

TEST(HexStringTest, TwoLowerCaseDigitsPerByte)
{
    // The explicit length keeps the leading zero byte, where a C string would end.
    EXPECT_EQ(hexString(QByteArray("\x00\xAB\x0F", 3)), "00ab0f");
    EXPECT_EQ(hexString(QByteArray()), "");
}

TEST(StreamVariantTest, AVariantIsSoundAloneOnlyWhenItsCodecsAreAllSound)
{
    struct Case {
        std::optional<QString> codecs;
        bool audioOnly;
    };
    // One codec not known to be sound rules out the whole variant. An empty list needs care, as an
    // all-of check over nothing would hold.
    const QList<Case> cases{
        {QStringLiteral("mp4a.40.2"), true},
        {QStringLiteral("mp4a.40.5, ec-3"), true},
        {QStringLiteral("Opus,fLaC"), true},
        {QStringLiteral("avc1.64001f,mp4a.40.2"), false},
        {QStringLiteral("hvc1.1.6.L93.B0"), false},
        {QStringLiteral("mp4a.40.2,wvtt"), false},  // a kind not known to be sound
        {QString(), false},
        {std::nullopt, false},  // a variant that does not say
    };
    for (const Case& c : cases) {
        StreamVariant variant;
        variant.codecs = c.codecs;
        EXPECT_EQ(variant.isAudioOnly(), c.audioOnly) << c.codecs.value_or(QStringLiteral("(none)")).toStdString();
    }
}
