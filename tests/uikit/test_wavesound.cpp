// Tests of wave sounds: data streams and files, playing and stopping, formats, the ALSA player.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QtEndian>
#include <cmath>
#include <thread>

#include "foundation/fileutils.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/soundplayer.h"
#include "platform/stream/valuestream.h"
#include "support/testsupport.h"
#include "uikit/wavesound.h"

namespace {

// RIFF numbers are little-endian, so the bytes are laid out explicitly and do not depend on the
// machine's own order.
QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray Le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A RIFF/WAVE file; dataClaim overrides the data chunk's stated size.
QByteArray MakeWav(int tag, int channels, int rate, int bits, const QByteArray& samples, qint64 dataClaim = -1)
{
    // The format fields add up to the 16 bytes stated in front of them. For 8000 Hz, mono and 16
    // bits the byte rate is 8000 * 1 * 16 / 8 = 16000 and a frame takes 2 bytes.
    QByteArray fmt = Le16(quint16(tag)) + Le16(quint16(channels)) + Le32(quint32(rate))
        + Le32(quint32(rate * channels * bits / 8)) + Le16(quint16(channels * bits / 8)) + Le16(quint16(bits));
    // A claimed size changes nothing but the number in the data chunk; the RIFF size below is
    // still counted from the real bytes.
    QByteArray body = "WAVE" + QByteArray("fmt ") + Le32(16) + fmt + QByteArray("data")
        + Le32(quint32(dataClaim >= 0 ? dataClaim : samples.size())) + samples;
    return "RIFF" + Le32(quint32(body.size())) + body;
}

// A 16-bit mono sine. Tone(8000, 0.2) makes 1600 samples in 3200 bytes, the numbers the player
// test counts on.
QByteArray Tone(int rate, double seconds)
{
    const int n = int(rate * seconds);
    QByteArray s(n * 2, '\0');
    for (int i = 0; i < n; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(i * 0.06)), s.data() + 2 * i);
    return s;
}

// Records what the wave code asks of the player.
struct FakePlayer : TSoundPlayer {
    QStringList* log;
    explicit FakePlayer(QStringList* l) : log(l) {}
    // Logs the length of the data, so tests tell sounds apart by giving them different sizes. The
    // fake keeps playing until Stop is called, as no time passes for it.
    bool Play(const QByteArray& wav) override { log->append("play " + QString::number(wav.size())); playing = true; return true; }
    void Stop() override { log->append("stop"); playing = false; }
    bool IsPlaying() const override { return playing; }
    bool playing = false;
};

class WaveSound : public ::testing::Test {
protected:
    QStringList log;
    std::unique_ptr<TSoundPlayer> previous;
    void SetUp() override { previous = SetSoundPlayer(std::make_unique<FakePlayer>(&log)); }
    void TearDown() override
    {
        // The module is a local of the test and no longer exists here, so the global pointer to it
        // has to be cleared. Then the earlier player goes back in.
        SetSoundModule(nullptr);
        SetSoundPlayer(std::move(previous));
    }
};

} // namespace

TEST(WaveDataStream, DataPropertyPayloads)
{
    // The payload starts with a 4-byte count, which must not be negative or exceed the bytes that
    // follow. In the failing cases the expected data is the old content: a refused payload may not
    // change the sound.
    struct Case { const char* name; QByteArray payload; bool fails; QByteArray expected; };
    const QByteArray old("OLD");
    const Case cases[] = {
        {"count 0", Le32(0), false, QByteArray()},
        {"5 and 5 bytes", Le32(5) + "abcde", false, "abcde"},
        {"9 with 5 bytes", Le32(9) + "abcde", true, old},
        {"negative", Le32(0xFFFFFFFFu) + "abcde", true, old},
        {"4 GB", Le32(0xFFFFFFFEu), true, old},
        {"no count", QByteArray("ab"), true, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWaveData d;
        d.SetData(old);
        if (c.fails)
            EXPECT_THROW(d.ReadData(c.payload), EReadError);
        else
            EXPECT_NO_THROW(d.ReadData(c.payload));
        EXPECT_EQ(d.Data(), c.expected);
    }
}

TEST(WaveDataStream, PropertyRoundTripAndEmptySoundWritesNothing)
{
    TWaveData empty;
    TValueWriter w0;
    // An empty sound writes not even its property name, so a reader will not meet a "Data" entry
    // for it.
    empty.WriteProperty(w0);
    EXPECT_TRUE(w0.Data().isEmpty());

    TWaveData d;
    d.SetData(QByteArray("RIFFxyz"));
    TValueWriter w;
    d.WriteProperty(w);
    TValueReader r(w.Data());
    // The name has to be read first, since ReadProperty expects the stream to stand at the value.
    // AtEnd below shows that it takes exactly what was written.
    EXPECT_EQ(r.ReadShortString(), QStringLiteral("Data"));
    TWaveData back;
    back.ReadProperty(r);
    EXPECT_EQ(back.Data(), QByteArray("RIFFxyz"));
    EXPECT_TRUE(r.AtEnd());
}

TEST(WaveDataFile, LoadsWholeFileMissingFileIsEmptyAndAFolderRaisesNamingIt)
{
    testsupport::TempFolder dir;
    const QString path = testsupport::WriteFile(dir.file("ding.wav"), "RIFF1234");
    TWaveData d;
    d.LoadFromFile(path);
    EXPECT_EQ(d.Data(), QByteArray("RIFF1234"));
    // A missing file is no error, but it does clear the bytes of the earlier load.
    d.LoadFromFile(dir.file("none.wav"));
    EXPECT_TRUE(d.Empty());
    try {
        // If this does not throw, the next line reports the failure. The error text has to contain
        // the path.
        d.LoadFromFile(dir.path());   // a folder cannot be read as a file
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.message().contains(dir.path()));
    }
    EXPECT_TRUE(d.Empty());
}

TEST_F(WaveSound, WaveWithoutDataFiresOnPlayAndPlaysNothing)
{
    TWave wave;
    int fired = 0;
    // The event comes even though there is nothing to play, and its sender is the wave itself.
    wave.OnPlay = [&](QObject* sender) { ++fired; EXPECT_EQ(sender, &wave); };
    wave.Play();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(WaveSound, PlayingSoundStopsBeforeItsBytesGo)
{
    auto wave = std::make_unique<TWave>();
    wave->WaveData().SetData(QByteArray(10, 'x'));
    wave->Play();
    // The player is still busy with the sound, so clearing has to stop it.
    wave->WaveData().Clear();
    EXPECT_EQ(log, QStringList({"play 10", "stop"}));

    log.clear();
    wave->WaveData().SetData(QByteArray(10, 'x'));
    wave->Play();
    TWaveData other;
    other.SetData(QByteArray(3, 'y'));
    // Replacing the data of a playing sound stops it once. The wave then holds the new bytes and
    // can play them, as the "play 3" below shows.
    wave->SetWaveData(other);
    EXPECT_EQ(wave->WaveData().Data(), QByteArray(3, 'y'));
    EXPECT_EQ(log, QStringList({"play 10", "stop"}));

    log.clear();
    wave->Play();
    // Destroying a wave that is playing stops it too.
    wave.reset();
    EXPECT_EQ(log, QStringList({"play 3", "stop"}));

    // A sound that another one followed does not stop the newer one.
    log.clear();
    TWave a, b;
    a.WaveData().SetData(QByteArray(1, 'a'));
    b.WaveData().SetData(QByteArray(2, 'b'));
    a.Play();
    b.Play();
    // Sound b has taken over the player, so clearing a must not log a stop; that would cut off b.
    a.WaveData().Clear();
    EXPECT_EQ(log, QStringList({"play 1", "play 2"}));
}

TEST_F(WaveSound, EventSoundsFollowModuleForceKindAndClickSound)
{
    PlayEventSound(2, true);   // no module
    EXPECT_TRUE(log.isEmpty());

    TSoundModule module;
    TWave* waves[] = {&module.WaveCritcal, &module.WaveStart, &module.WaveError, &module.WaveOK, &module.Wavedefault};
    // Wave i gets i + 1 bytes, so the log tells which one played: kind 2 is WaveError with "play
    // 3", kind 3 is WaveOK with "play 4".
    for (int i = 0; i < 5; ++i)
        waves[i]->WaveData().SetData(QByteArray(i + 1, 'w'));
    SetSoundModule(&module);

    // The module has kinds 0 to 4. The values just outside on both sides play nothing, even when
    // forced.
    PlayEventSound(5, true);
    PlayEventSound(-1, true);
    EXPECT_TRUE(log.isEmpty());

    PlayEventSound(2, true);
    EXPECT_EQ(log, QStringList({"play 3"}));

    log.clear();
    TUserPrinterDef& def = *GetTorvelSettings().PrinterDef;
    // The setting belongs to the whole program, so its value is kept here and put back at the end.
    const bool was = def.ClickSound;
    def.ClickSound = false;
    // Without force the click setting decides: the same call is silent while it is off and plays
    // once it is on.
    PlayEventSound(3, false);
    EXPECT_TRUE(log.isEmpty());
    def.ClickSound = true;
    PlayEventSound(3, false);
    EXPECT_EQ(log, QStringList({"play 4"}));
    def.ClickSound = was;
}

TEST(WaveFormat, ParsesPcmAndRefusesOtherFormatsAndLyingSizes)
{
    const QByteArray tone = Tone(8000, 0.01);
    TWaveFormat f;
    ASSERT_TRUE(ParseWaveFormat(MakeWav(1, 1, 8000, 16, tone), f));
    EXPECT_EQ(f.Channels, 1);
    EXPECT_EQ(f.SampleRate, 8000);
    EXPECT_EQ(f.BitsPerSample, 16);
    EXPECT_EQ(f.DataSize, tone.size());
    // A data chunk claiming 1 GB plays what is there.
    ASSERT_TRUE(ParseWaveFormat(MakeWav(1, 1, 8000, 16, tone, 1 << 30), f));
    // The result is limited to the samples really there, 160 bytes here, whatever the header
    // claims.
    EXPECT_EQ(f.DataSize, tone.size());

    struct Case { const char* name; QByteArray wav; };
    // Each entry departs from the accepted file in one respect or is no wave file at all. The cut
    // after 30 bytes falls inside the format chunk, whose 16 bytes start at offset 20.
    const Case refused[] = {
        {"float tag 3", MakeWav(3, 1, 8000, 32, tone)},
        {"zero channels", MakeWav(1, 0, 8000, 16, tone)},
        {"nine channels", MakeWav(1, 9, 8000, 16, tone)},
        {"rate 0", MakeWav(1, 1, 0, 16, tone)},
        {"rate 200000", MakeWav(1, 1, 200000, 16, tone)},
        {"12 bits", MakeWav(1, 1, 8000, 12, tone)},
        {"no samples", MakeWav(1, 1, 8000, 16, QByteArray())},
        {"ten random bytes", QByteArray("\x13\x99RIFF\x00\x01\xfe\x7f\x22", 10)},
        {"truncated fmt", MakeWav(1, 1, 8000, 16, tone).left(30)},
        {"empty", QByteArray()},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseWaveFormat(c.wav, f));
    }
}

TEST(AlsaPlayer, PlaysToTheNullDeviceToTheEnd)
{
    // ALSA's "null" device takes samples and discards them, so the test runs without sound
    // hardware.
    TAlsaSoundPlayer player(QStringLiteral("null"));
    const QByteArray samples = Tone(8000, 0.2);
    ASSERT_TRUE(player.Play(MakeWav(1, 1, 8000, 16, samples)));
    QElapsedTimer t;
    t.start();
    // Play returns while the sound is still running, so the end is awaited by polling, for at most
    // 10 seconds.
    while (player.IsPlaying() && t.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(player.IsPlaying());
    // A mono frame of 16 bits is 2 bytes, so 3200 bytes must have gone out as 1600 frames.
    EXPECT_EQ(player.FramesPlayed(), samples.size() / 2);
}

TEST(AlsaPlayer, MissingDeviceAndBrokenBytesAnswerFalseAtOnce)
{
    TAlsaSoundPlayer missing(QStringLiteral("nonexistent"));
    // A device that cannot be opened shows in the return value, and the player does not count as
    // playing afterwards.
    EXPECT_FALSE(missing.Play(MakeWav(1, 1, 8000, 16, Tone(8000, 0.2))));
    EXPECT_FALSE(missing.IsPlaying());

    TAlsaSoundPlayer player(QStringLiteral("null"));
    EXPECT_FALSE(player.Play(MakeWav(3, 1, 8000, 32, Tone(8000, 0.01))));
    EXPECT_FALSE(player.Play(QByteArray("0123456789")));
    // The same player still works after two refused files. The oversized claim does not prevent
    // playing, and Stop must have ended it by the time it returns.
    ASSERT_TRUE(player.Play(MakeWav(1, 1, 8000, 16, Tone(8000, 0.05), 1 << 30)));
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
}
