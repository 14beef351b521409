// Tests of the text cipher: round trips, fixed outputs per key, empty and prepared keys.
#include <gtest/gtest.h>

#include "foundation/cipher.h"
#include "platform/textcodec.h"

#include <stdexcept>

TEST(Cipher, RoundTrip)
{
    const QString key = "Schluessel";
    QString withNul = QString::fromUtf8("Pass\0wört€", 13);
    ASSERT_EQ(withNul.size(), 10);
    for (const QString& t : {QString(), withNul, QString("a"), QString(1000, 'x')}) {
        const QString enc = EncryptString(t, key);
        EXPECT_EQ(enc.size(), t.size());
        EXPECT_EQ(DecryptString(enc, key), t);
    }
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(DecryptBytes(EncryptBytes(all, "k"), "k"), all);
    // Every single-byte character survives the text form, ciphertext included.
    const QString text = FromWin1252(all);
    const QString enc = EncryptString(text, "k");
    EXPECT_EQ(ToWin1252(enc), EncryptBytes(all, "k"));
    EXPECT_EQ(DecryptString(enc, "k"), text);
}

TEST(Cipher, PrefixesAndKeys)
{
    const QByteArray a = EncryptBytes("common-prefix-A", "key");
    const QByteArray b = EncryptBytes("common-prefix-B", "key");
    EXPECT_EQ(a.left(14), b.left(14));
    EXPECT_NE(a.at(14), b.at(14));
    EXPECT_NE(EncryptBytes("common-prefix-A", "kez"), a);
    EXPECT_NE(EncryptBytes("secret", "key"), QByteArray("secret"));
    // Fixed output, computed by a separate model of the algorithm: stored texts depend on it.
    EXPECT_EQ(EncryptBytes("Hallo Welt", "Key").toHex(), "55b6d830c605822c287a");
}

TEST(Cipher, EmptyKeyIsRefused)
{
    EXPECT_THROW(EncryptString("x", QString()), std::invalid_argument);
    EXPECT_THROW(DecryptBytes("x", QByteArray()), std::invalid_argument);
}

TEST(Cipher, PreparedKeyGivesTheSameTexts)
{
    const TCipherKey key("k4mw2t7qe");
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // one prepared key for many texts: each text starts from the key's fresh state
    for (const QByteArray& text : {QByteArray(), QByteArray("geheim"), all, QByteArray("geheim")}) {
        EXPECT_EQ(key.Encrypt(text), EncryptBytes(text, "k4mw2t7qe"));
        EXPECT_EQ(key.Decrypt(key.Encrypt(text)), text);
    }
    EXPECT_EQ(TCipherKey("Key").Encrypt("Hallo Welt").toHex(), "55b6d830c605822c287a");
    EXPECT_THROW(TCipherKey{QByteArray()}, std::invalid_argument);
}
