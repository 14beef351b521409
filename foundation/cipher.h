// Byte-permutation stream cipher for stored passwords, with a prepared-key form.
#pragma once
#include <QByteArray>
#include <QString>

// Byte-permutation stream cipher with plaintext feedback, used for stored
// passwords. Texts are single-byte (Windows-1252) text; the output has the
// length of the input and may hold any byte. The key must not be empty
// (std::invalid_argument). The cipher state is wiped after every call.
QString EncryptString(const QString& text, const QString& key);
QString DecryptString(const QString& text, const QString& key);

QByteArray EncryptBytes(const QByteArray& data, const QByteArray& key);
QByteArray DecryptBytes(const QByteArray& data, const QByteArray& key);

// The same cipher with the key prepared once for many texts (the key schedule is
// the costly part); the prepared state is wiped when the object goes.
class TCipherKey {
public:
    explicit TCipherKey(const QByteArray& key);
    ~TCipherKey();
    TCipherKey(const TCipherKey&) = delete;
    TCipherKey& operator=(const TCipherKey&) = delete;
    QByteArray Encrypt(const QByteArray& data) const;
    QByteArray Decrypt(const QByteArray& data) const;

private:
    struct State;
    State* state_;
};
