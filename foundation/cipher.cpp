// The byte-permutation stream cipher for stored passwords.
#include "foundation/cipher.h"

#include "platform/textcodec.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace {

// Encrypts and decrypts bytes by XOR with a key stream drawn from a 256-byte table. The
// constructor mixes the key into the table, step changes it and yields one key byte, and RunFrom
// feeds each plaintext byte back into the state, so later key bytes depend on the text so far.
// TCipherKey keeps a prepared state for many texts, while the free functions build one per call.
struct CipherState {
    std::uint8_t s[256];
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    std::uint8_t f = 0;

    explicit CipherState(const QByteArray& key)
    {
        // The key length is a divisor below, so an empty key must stop here.
        if (key.isEmpty())
            throw std::invalid_argument("Leerer Schlüssel für die Verschlüsselung");
        std::uint8_t t[256];
        const auto* k = reinterpret_cast<const std::uint8_t*>(key.constData());
        const qsizetype len = key.size();
        std::int64_t a = 0;
        for (int n = 0; n < 256; ++n) {
            s[n] = std::uint8_t(n);
            t[n] = std::uint8_t(k[n % len] ^ std::uint8_t(a & 0xFF));
            // Keeps a between 1 and 2147483647. The product adds up to 65535 before the remainder
            // is taken, which needs more than 32 bits.
            a = (a + 257 * std::int64_t(t[n])) % 2147483647 + 1;
        }
        i = 0;
        j = 0;
        f = std::uint8_t((a >> 8) & 0xFF);
        std::uint8_t u = std::uint8_t(a & 0xFF);
        for (int n = 0; n < 256; ++n) {
            const std::uint8_t c = s[n];
            u = std::uint8_t(u + c + t[n]);
            // Swaps two entries, so the table still holds each value from 0 to 255 once after the
            // key setup.
            s[n] = s[u];
            s[u] = c;
        }
        Wipe(t, sizeof t);
    }
    ~CipherState()
    {
        Wipe(s, sizeof s);
        Wipe(&i, 1);
        Wipe(&j, 1);
        Wipe(&f, 1);
    }
    static void Wipe(void* p, size_t n)
    {
        // Volatile writes stay in place even though the memory is not read again; a plain memset
        // could be optimized away.
        volatile auto* v = static_cast<volatile std::uint8_t*>(p);
        while (n--)
            *v++ = 0;
    }
    // Steps shared by both directions; returns the key byte for this position.
    std::uint8_t step()
    {
        // The byte indexes wrap from 255 to 0, which keeps every table access in range.
        ++i;
        const std::uint8_t c = s[i];
        j = std::uint8_t(j + c);
        s[i] = std::uint8_t(s[j] ^ f);
        s[j] = std::uint8_t(c - f);
        return s[std::uint8_t(c + s[i])];
    }
};

QByteArray RunFrom(const CipherState& prepared, const QByteArray& data, bool encrypt)
{
    // Works on a copy, so each text starts from the same prepared state; the copy wipes itself at
    // the end.
    CipherState st = prepared;
    QByteArray out(data.size(), Qt::Uninitialized);
    for (qsizetype n = 0; n < data.size(); ++n) {
        const std::uint8_t in = std::uint8_t(data[n]);
        const std::uint8_t o = std::uint8_t(in ^ st.step());
        out[n] = char(o);
        // Both directions must feed back the plaintext byte: the input when encrypting, the output
        // when decrypting. Otherwise the two key streams part after the first byte.
        st.f ^= encrypt ? in : o;
    }
    return out;
}

QByteArray Run(const QByteArray& data, const QByteArray& key, bool encrypt)
{
    const CipherState st(key);
    return RunFrom(st, data, encrypt);
}

} // namespace

struct TCipherKey::State {
    CipherState prepared;
};

TCipherKey::TCipherKey(const QByteArray& key) : state_(new State{CipherState(key)}) {}

TCipherKey::~TCipherKey()
{
    delete state_;
}

QByteArray TCipherKey::Encrypt(const QByteArray& data) const
{
    return RunFrom(state_->prepared, data, true);
}

QByteArray TCipherKey::Decrypt(const QByteArray& data) const
{
    return RunFrom(state_->prepared, data, false);
}

QByteArray EncryptBytes(const QByteArray& data, const QByteArray& key)
{
    return Run(data, key, true);
}

QByteArray DecryptBytes(const QByteArray& data, const QByteArray& key)
{
    return Run(data, key, false);
}

QString EncryptString(const QString& text, const QString& key)
{
    return FromWin1252(EncryptBytes(ToWin1252(text), ToWin1252(key)));
}

QString DecryptString(const QString& text, const QString& key)
{
    return FromWin1252(DecryptBytes(ToWin1252(text), ToWin1252(key)));
}
