// WAV data as forms carry it, the wave component and the event sounds.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class TValueReader;
class TValueWriter;

// The bytes of a complete WAV file, as a form carries them in its binary
// property "Data": a 32-bit little-endian count, then the bytes.
class TWaveData {
public:
    TWaveData() = default;
    TWaveData(const TWaveData&) = delete;
    TWaveData& operator=(const TWaveData&) = delete;
    ~TWaveData();

    void Clear();
    // A count below 1 only clears.
    void SetData(const char* bytes, qsizetype count);
    void SetData(const QByteArray& bytes) { SetData(bytes.constData(), bytes.size()); }
    void Assign(const TWaveData* other);   // copies; none clears
    bool Empty() const { return data_.isEmpty(); }
    const QByteArray& Data() const { return data_; }
    qsizetype Size() const { return data_.size(); }

    // The payload of "Data": count, then bytes. A negative count or one beyond
    // the payload raises EReadError and keeps the old data.
    void ReadData(const QByteArray& payload);
    QByteArray WriteData() const;
    // The property in a component stream: name "Data" and a binary value; an
    // empty sound writes nothing.
    void WriteProperty(TValueWriter& writer) const;
    // Reads the binary value of "Data" (the name already read).
    void ReadProperty(TValueReader& reader);

    // Clears, then reads the whole file; open and read errors raise EFileError
    // naming the file. A missing file leaves the sound empty.
    void LoadFromFile(const QString& fileName);
    // Plays asynchronously through the process-wide player; an empty sound does nothing.
    void Play();

private:
    void StopIfPlaying();
    QByteArray data_;
    bool played_ = false;   // handed to the player since the last change
};

// A sound component of a form.
class TWave : public QObject {
    Q_OBJECT
public:
    explicit TWave(QObject* owner = nullptr, const QString& name = QString());
    ~TWave() override;

    TWaveData& WaveData() { return data_; }
    void SetWaveData(const TWaveData& data) { data_.Assign(&data); }
    std::function<void(QObject* sender)> OnPlay;
    // Fires OnPlay, then plays the data.
    void Play();

private:
    TWaveData data_;
};

// The suite's sound data module with its five event sounds. The program makes
// none; a module registered here (a test's) makes the event sounds play.
struct TSoundModule {
    TWave WaveCritcal, WaveStart, WaveError, WaveOK, Wavedefault;
};
void SetSoundModule(TSoundModule* module);

// Event kinds: 0 critical, 1 start, 2 error, 3 OK, 4 default. Without force,
// the sound plays only while the settings' click sound is on.
void PlayEventSound(int kind, bool force);

// A WAV file of 16-bit mono samples (little endian) at `rate` samples a second.
QByteArray MonoPcm16ToWav(const QByteArray& pcm, quint32 rate);
