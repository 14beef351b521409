// Asynchronous WAV playback: the process-wide player and the WAV format reader.
#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

// Plays the bytes of a WAV file asynchronously. One process-wide player; a test
// may put its own in place.
class TSoundPlayer {
public:
    virtual ~TSoundPlayer() = default;
    // Starts playing a copy of the bytes (stopping what plays); false when they
    // cannot be played or there is no device.
    virtual bool Play(const QByteArray& wav) = 0;
    // Drops what is left and waits for the player to finish.
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
};

// The sample layout of a WAV file and where its samples are.
struct TWaveFormat {
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    qsizetype DataOffset = 0;
    qsizetype DataSize = 0;      // the bytes present, never more
};
// Parses RIFF/WAVE bytes; false for anything but PCM with 8 to 32 bits,
// 1 to 8 channels and 8,000 to 192,000 Hz, or for broken chunks.
bool ParseWaveFormat(const QByteArray& wav, TWaveFormat& format);

// The player on an ALSA device ("default"; "null" plays to nothing). It opens
// the device without blocking, so without a device Play answers false at once,
// and writes 20-ms chunks on its own thread.
class TAlsaSoundPlayer : public TSoundPlayer {
public:
    explicit TAlsaSoundPlayer(const QString& device = QStringLiteral("default"));
    ~TAlsaSoundPlayer() override;
    bool Play(const QByteArray& wav) override;
    void Stop() override;
    bool IsPlaying() const override;
    // Frames handed to the device by the last Play.
    qint64 FramesPlayed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The process-wide player (the ALSA player on "default" until one is set).
TSoundPlayer& SoundPlayer();
// Replaces the process-wide player; none restores the ALSA player. Answers the previous one.
std::unique_ptr<TSoundPlayer> SetSoundPlayer(std::unique_ptr<TSoundPlayer> player);
