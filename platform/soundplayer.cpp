// WAV playback through ALSA, loaded for the first sound.
#include "platform/soundplayer.h"
#include "platform/lazylibrary.h"

#include <QDebug>
#include <QtEndian>
#include <alsa/asoundlib.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// No bounds check here: the caller must have made sure that four bytes from at (two for le16) lie
// within the array.
quint32 le32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }

void AlsaErrorToLog(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    // A longer message is cut to 511 characters and still ends with a zero.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    qDebug().noquote() << "ALSA:" << file << line << function << err << text;
}

// ALSA, loaded when the first sound plays, its messages routed to the log; null without it.
#define PARTLIST_ALSA_FUNCTIONS(X) X(snd_lib_error_set_handler) X(snd_pcm_close) X(snd_pcm_delay) \
    X(snd_pcm_drop) X(snd_pcm_open) X(snd_pcm_recover) X(snd_pcm_set_params) X(snd_pcm_wait) X(snd_pcm_writei)
// The name list is expanded twice, here for the members and in LoadAlsa to resolve them, so a
// further ALSA function needs adding to the list only.
struct TAlsa {
    PARTLIST_ALSA_FUNCTIONS(PARTLIST_LAZY_MEMBER)
};

const TAlsa* LoadAlsa()
{
    return LoadLazyTable<TAlsa>({"libasound.so.2"}, [](TLazyLibrary& library, TAlsa& table) {
        PARTLIST_ALSA_FUNCTIONS(PARTLIST_LAZY_RESOLVE)
        if (library.Loaded())
            table.snd_lib_error_set_handler(&AlsaErrorToLog);
    }, nullptr);
}

// A device is open only after LoadAlsa answered.
const TAlsa& Alsa() { return *LoadAlsa(); }

// ParseWaveFormat uses the UNKNOWN answer as its test for sample widths, so Play opens no device
// for them. 24 bits means packed three-byte samples, which matches the frame size of channels *
// bits / 8.
snd_pcm_format_t PcmFormat(int bits)
{
    switch (bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
    }
}

} // namespace

// Walks the chunks from offset 12 and answers at the first data chunk, which must follow a fmt
// chunk. On false the fields may be partly filled, so they count only after true.
bool ParseWaveFormat(const QByteArray& wav, TWaveFormat& format)
{
    format = TWaveFormat{};
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return false;
    bool haveFormat = false;
    qsizetype pos = 12;
    while (pos + 8 <= wav.size()) {
        const QByteArray id = wav.mid(pos, 4);
        // Held in 64 bits so that body + size cannot wrap, even for a stored size of 4294967295.
        const quint64 size = le32(wav, pos + 4);
        const qsizetype body = pos + 8;
        const qsizetype present = wav.size() - body;
        if (id == "fmt ") {
            if (size < 16 || qsizetype(size) > present)
                return false;
            const int tag = le16(wav, body);
            format.Channels = le16(wav, body + 2);
            format.SampleRate = int(le32(wav, body + 4));
            format.BitsPerSample = le16(wav, body + 14);
            if (tag != 1 || format.Channels < 1 || format.Channels > 8 || format.SampleRate < 8000
                || format.SampleRate > 192000 || PcmFormat(format.BitsPerSample) == SND_PCM_FORMAT_UNKNOWN)
                return false;
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return false;
            const qsizetype frame = qsizetype(format.Channels) * format.BitsPerSample / 8;
            // The stored size is cut to the bytes present, then to whole frames: 16-bit stereo has
            // 4-byte frames, so 10 bytes give 8. The frame is never 0, since at least 1 channel
            // and 8 bits were checked.
            qsizetype bytes = qsizetype(qMin<quint64>(size, quint64(present)));
            bytes -= bytes % frame;
            if (bytes <= 0)
                return false;
            format.DataOffset = body;
            format.DataSize = bytes;
            return true;
        }
        // Chunks are padded to an even size.
        const quint64 next = quint64(body) + size + (size & 1);
        if (next > quint64(wav.size()))
            return false;
        pos = qsizetype(next);
    }
    return false;
}

struct TAlsaSoundPlayer::Impl {
    QByteArray device;
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<bool> playing{false};
    std::atomic<qint64> frames{0};
    std::mutex lock;   // serialises Play and Stop

    // Runs on the worker thread and closes pcm at its end. It holds its own wav so that data stays
    // valid when the caller's bytes are gone.
    void Run(snd_pcm_t* pcm, QByteArray wav, TWaveFormat f)
    {
        const qsizetype frameBytes = qsizetype(f.Channels) * f.BitsPerSample / 8;
        // A fiftieth of a second, 882 frames at 44100 Hz; stop is looked at between chunks.
        const snd_pcm_uframes_t chunk = snd_pcm_uframes_t(qMax(1, f.SampleRate / 50));
        const char* data = wav.constData() + f.DataOffset;
        qint64 total = f.DataSize / frameBytes, done = 0;
        while (!stop && done < total) {
            const snd_pcm_uframes_t n = snd_pcm_uframes_t(qMin<qint64>(qint64(chunk), total - done));
            snd_pcm_sframes_t written = Alsa().snd_pcm_writei(pcm, data + done * frameBytes, n);
            // The device does not block, so a full buffer answers -EAGAIN. Waiting up to 20 ms
            // avoids a busy loop and still lets Stop through soon.
            if (written == -EAGAIN) {
                Alsa().snd_pcm_wait(pcm, 20);
                continue;
            }
            // A successful recover answers 0, so done stays put and the same frames are written
            // again; a negative answer ends the playback.
            if (written < 0)
                written = Alsa().snd_pcm_recover(pcm, int(written), 1);
            if (written < 0)
                break;
            done += written;
            frames = done;
        }
        // Let the device play out what it holds, still listening for Stop.
        for (int i = 0; !stop && i < 500; ++i) {
            // With 500 rounds of 10 ms, a device that never reports an empty buffer holds the
            // worker for about 5 seconds at most.
            snd_pcm_sframes_t delay = 0;
            if (Alsa().snd_pcm_delay(pcm, &delay) < 0 || delay <= 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Alsa().snd_pcm_drop(pcm);
        Alsa().snd_pcm_close(pcm);
        playing = false;
    }

    // The caller holds lock; the worker never takes it, so waiting here cannot deadlock. A
    // finished worker is still joinable and must be joined before Play assigns a new thread, or
    // std::thread ends the program.
    void Join()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        // Cleared only after the join; earlier, the old worker could miss the request, and left
        // set, the next one would end at once.
        stop = false;
    }
};

TAlsaSoundPlayer::TAlsaSoundPlayer(const QString& device) : d(std::make_unique<Impl>())
{
    d->device = device.toLocal8Bit();
}

TAlsaSoundPlayer::~TAlsaSoundPlayer() { Stop(); }

bool TAlsaSoundPlayer::Play(const QByteArray& wav)
{
    std::lock_guard<std::mutex> guard(d->lock);
    // Comes before the checks, so bytes that cannot be played still end the current sound.
    d->Join();
    TWaveFormat f;
    if (!ParseWaveFormat(wav, f))
        return false;
    if (!LoadAlsa())
        return false;
    snd_pcm_t* pcm = nullptr;
    if (Alsa().snd_pcm_open(&pcm, d->device.constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    // The last two arguments allow ALSA to resample and ask for a latency of 100000 microseconds,
    // which is 100 ms.
    if (Alsa().snd_pcm_set_params(pcm, PcmFormat(f.BitsPerSample), SND_PCM_ACCESS_RW_INTERLEAVED,
                           unsigned(f.Channels), unsigned(f.SampleRate), 1, 100000) < 0) {
        Alsa().snd_pcm_close(pcm);
        return false;
    }
    d->frames = 0;
    // Set before the thread starts; set later, it could overwrite the false of a worker that has
    // already finished.
    d->playing = true;
    d->worker = std::thread([impl = d.get(), pcm, bytes = wav, f] { impl->Run(pcm, bytes, f); });
    return true;
}

void TAlsaSoundPlayer::Stop()
{
    std::lock_guard<std::mutex> guard(d->lock);
    d->Join();
}

bool TAlsaSoundPlayer::IsPlaying() const { return d->playing; }
qint64 TAlsaSoundPlayer::FramesPlayed() const { return d->frames; }

namespace {
std::mutex g_playerLock;
std::unique_ptr<TSoundPlayer> g_player;
}

// The lock guards only the pointer. The reference is good as long as the player lives, and after
// SetSoundPlayer that is up to whoever holds the returned previous player.
TSoundPlayer& SoundPlayer()
{
    std::lock_guard<std::mutex> guard(g_playerLock);
    if (!g_player)
        g_player = std::make_unique<TAlsaSoundPlayer>();
    return *g_player;
}

std::unique_ptr<TSoundPlayer> SetSoundPlayer(std::unique_ptr<TSoundPlayer> player)
{
    std::lock_guard<std::mutex> guard(g_playerLock);
    std::unique_ptr<TSoundPlayer> previous = std::move(g_player);
    g_player = std::move(player);
    return previous;
}
