// A grey progressive JPEG whose first AC scan repeats any number of times (no pixel data).
#pragma once
#include <QByteArray>
#include <algorithm>
#include <initializer_list>

namespace progressivejpeg {

// W x H, one DC scan, then `scans` AC scans over all blocks (end-of-band runs only):
// every scan is a pass over every block for the decoder.
inline QByteArray Make(int width, int height, int scans)
{
    const auto segment = [](quint8 marker, const QByteArray& payload) {
        QByteArray s;
        s.append(char(0xFF)).append(char(marker));
        s.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF));
        return s + payload;
    };
    struct Bits {
        QByteArray out;
        int acc = 0, n = 0;
        void Put(int value, int count)
        {
            for (int i = count - 1; i >= 0; --i) {
                acc = (acc << 1) | ((value >> i) & 1);
                if (++n == 8) {
                    out.append(char(acc));
                    if (acc == 0xFF)
                        out.append('\0');
                    acc = n = 0;
                }
            }
        }
        QByteArray Flush()
        {
            while (n)
                Put(1, 1);
            return out;
        }
    };
    const auto bytes = [](std::initializer_list<int> list) {
        QByteArray b;
        for (int v : list)
            b.append(char(v));
        return b;
    };
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    QByteArray j = bytes({0xFF, 0xD8});
    j += segment(0xDB, bytes({0}) + QByteArray(64, char(1)));
    j += segment(0xC2, bytes({8, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 1, 1, 0x11, 0}));
    // DC table: one code of length 1 for category 0; AC table: one for the end-of-band run class 14
    j += segment(0xC4, bytes({0x00, 1}) + QByteArray(15, '\0') + bytes({0x00}));
    j += segment(0xC4, bytes({0x10, 1}) + QByteArray(15, '\0') + bytes({0xE0}));
    Bits dc;
    for (qint64 i = 0; i < blocks; ++i)
        dc.Put(0, 1);
    j += segment(0xDA, bytes({1, 1, 0x00, 0, 0, 0x00})) + dc.Flush();
    Bits ac;
    for (qint64 left = blocks; left > 0;) {
        const qint64 run = std::min<qint64>(left, 32767);
        ac.Put(0, 1);
        ac.Put(run >= 16384 ? int(run - 16384) : 0, 14);
        left -= std::max<qint64>(run, 16384);
    }
    const QByteArray acData = ac.Flush();
    for (int i = 0; i < scans; ++i)
        j += segment(0xDA, bytes({1, 1, 0x00, 1, 63, 0x00})) + acData;
    j += bytes({0xFF, 0xD9});
    return j;
}

} // namespace progressivejpeg
