// WAV data of forms, playing it, and the event sounds.
#include "uikit/wavesound.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "foundation/fileutils.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "platform/soundplayer.h"
#include "platform/stream/valuestream.h"

namespace {
// The data whose bytes the player got last; only that one stops it.
const TWaveData* g_playing = nullptr;
// Not owned here: whoever registers a module must keep it alive or register null before destroying
// it.
TSoundModule* g_module = nullptr;
}

TWaveData::~TWaveData() { StopIfPlaying(); }

// Both conditions matter: if another sound was started after this one, g_playing points to that
// one, and clearing this object must not silence it.
void TWaveData::StopIfPlaying()
{
    if (played_ && g_playing == this) {
        SoundPlayer().Stop();
        g_playing = nullptr;
    }
    played_ = false;
}

void TWaveData::Clear()
{
    StopIfPlaying();
    data_.clear();
}

void TWaveData::SetData(const char* bytes, qsizetype count)
{
    Clear();
    if (count >= 1 && bytes)
        data_ = QByteArray(bytes, count);
}

void TWaveData::Assign(const TWaveData* other)
{
    // SetData clears before it copies, so assigning an object to itself would lose its bytes.
    if (other == this)
        return;
    if (!other) {
        Clear();
        return;
    }
    SetData(other->data_);
}

void TWaveData::ReadData(const QByteArray& payload)
{
    if (payload.size() < 4)
        throw EReadError(QStringLiteral("Wave data without count"), 0);
    const qint32 count = qFromLittleEndian<qint32>(payload.constData());
    // Both checks run before SetData, which is why bad input keeps the old data. The count is
    // compared in 64 bits against the bytes after the prefix: a 10-byte payload allows at most 6,
    // and bytes beyond a smaller count are ignored.
    if (count < 0 || qint64(count) > payload.size() - 4)
        throw EReadError(QStringLiteral("Wave data count %1 beyond %2 bytes").arg(count).arg(payload.size() - 4), 0);
    SetData(payload.constData() + 4, count);
}

QByteArray TWaveData::WriteData() const
{
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(qint32(data_.size()), out.data());
    return out + data_;
}

void TWaveData::WriteProperty(TValueWriter& writer) const
{
    if (Empty())
        return;
    writer.WriteShortString(QStringLiteral("Data"));
    writer.WriteBinary(WriteData());
}

void TWaveData::ReadProperty(TValueReader& reader)
{
    reader.CheckValue(TValueType::vaBinary);
    ReadData(reader.ReadBinaryPayload());
}

void TWaveData::LoadFromFile(const QString& fileName)
{
    Clear();
    if (!QFileInfo::exists(fileName))
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
                             .arg(fileName, file.errorString()), int(file.error()));
    // Read into a local first, so a failure halfway leaves the sound empty rather than holding
    // part of a file.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                             .arg(fileName, file.errorString()), int(file.error()));
    data_ = std::move(bytes);
}

void TWaveData::Play()
{
    if (Empty())
        return;
    // Ownership of the player is recorded only when it accepts the data, so a failed start leaves
    // the earlier sound's claim in place.
    if (SoundPlayer().Play(data_)) {
        g_playing = this;
        played_ = true;
    }
}

TWave::TWave(QObject* owner, const QString& name) : QObject(owner) { setObjectName(name); }

TWave::~TWave() { data_.Clear(); }

void TWave::Play()
{
    // The handler runs before the data is used, so it can still replace the sound; it fires for an
    // empty one too.
    if (OnPlay)
        OnPlay(this);
    data_.Play();
}

void SetSoundModule(TSoundModule* module) { g_module = module; }

void PlayEventSound(int kind, bool force)
{
    if (!g_module)
        return;
    if (!force) {
        // Without printer settings the sound counts as switched off.
        const TSettings& settings = GetTorvelSettings();
        if (!settings.PrinterDef || !settings.PrinterDef->ClickSound)
            return;
    }
    // The order is the meaning of kind, so it must match the numbers listed in the header.
    TWave* waves[] = {&g_module->WaveCritcal, &g_module->WaveStart, &g_module->WaveError,
                      &g_module->WaveOK, &g_module->Wavedefault};
    if (kind < 0 || kind > 4)
        return;
    waves[kind]->Play();
}

QByteArray MonoPcm16ToWav(const QByteArray& pcm, quint32 rate)
{
    QByteArray wav;
    auto u32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 1000 sample bytes give 1036 here and a file
    // of 1044 bytes.
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second at two bytes a sample, so a rate of 8000 gives 16000.
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data", 4);
    u32(quint32(pcm.size()));
    return wav + pcm;
}
