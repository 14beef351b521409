// Test support: texts a stored file or list must give back exactly, byte-tricky ones among them.
#pragma once
#include <QString>

namespace testsupport {

// Texts that a stored file or list must give back exactly: some whose
// Windows-1252 bytes are also valid UTF-8, a byte order mark and U+FEFF, plain
// umlauts, and characters that Windows-1252 does not have.
struct StoredTextCase {
    const char* name;
    QString text;
};

inline const StoredTextCase kStoredTexts[] = {
    {"Windows-1252 bytes that are valid UTF-8", QString::fromUtf8("Rohr Ø¼ Zoll")},
    {"two characters only", QString::fromUtf8("Ø½")},
    {"three quarters", QString::fromUtf8("Ø¾")},
    {"degree after A circumflex", QString::fromUtf8("Â°C")},
    {"UTF-8 of ä read as Windows-1252", QString::fromUtf8("Ã¤")},
    {"UTF-8 of ü read as Windows-1252", QString::fromUtf8("MÃ¼ller")},
    {"byte order mark read as Windows-1252", QString::fromUtf8("ï»¿alias")},
    {"U+FEFF first", QString::fromUtf8("\uFEFFSchraube")},
    {"plain umlauts", QString::fromUtf8("Kantholz Lärche 21 mm, Größe € ß")},
    {"beyond Windows-1252", QString::fromUtf8("Łożysko Ø¼ → Ω")},
    {"beyond Windows-1252, U+FEFF first", QString::fromUtf8("\uFEFF\uFEFFŁ")},
};

} // namespace testsupport
