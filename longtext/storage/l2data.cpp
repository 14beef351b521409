// Long-text files: their header, the working folder, and the file-based copy of a grid row.
#include "longtext/storage/l2data.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>
#include <cerrno>
#include <cstdlib>

#include "foundation/busycursor.h"
#include "foundation/fileutils.h"
#include "foundation/strutils.h"

namespace {

// Keeps the long text of a grid row in files and reads and writes the header in front of the body.
// A row names a stored file and a working copy; lookups prefer the working copy, and GetWorkFile
// makes one from the stored file when the row has none. New working names lie in one folder shared
// by the whole process, so they are good only until that folder is removed. The header is a
// 20-byte signature and a packet of variants, and its functions work on the stream position, which
// ends where the body begins.
constexpr std::int32_t kSignature[5] = {636178, 33232, 1231, 11311, 623};
constexpr int kHeaderValues = 21;

struct WorkFolder {
    QString path;
    // The one instance is a function-local static, so this runs at normal program exit; after
    // FinalizeL2TempFolder the path is empty and nothing is left to remove.
    ~WorkFolder() { Remove(); }
    void Remove()
    {
        if (!path.isEmpty())
            QDir(path).removeRecursively();
        path.clear();
    }
};

WorkFolder& Folder()
{
    static WorkFolder folder;
    return folder;
}

QString MakeWorkFolder()
{
    const QString parent = GetProgramTempFolder(QStringLiteral("_L2_Temp"));
    const quint64 tick = quint64(QDateTime::currentMSecsSinceEpoch()) & 0xFFFFFFFFu;
    QByteArray pattern = QFile::encodeName(parent + QString::number(tick) + QStringLiteral("-XXXXXX"));
    // mkdtemp replaces the six X in place and creates the folder, so pattern holds the real name
    // afterwards.
    if (!::mkdtemp(pattern.data()))
        throw EFileError(QStringLiteral("Das temporäre Verzeichnis %1 kann nicht angelegt werden").arg(parent),
                         EFileError::PathNotFound);
    return QFile::decodeName(pattern) + QLatin1Char('/');
}

// Counts up from a random start between 1 and 1073741823 until no file has the name. It creates no
// file, so the name is taken only once the caller writes it. The base is asked again on each
// round, which for working files also makes sure that the folder exists.
QString NumberedName(const std::function<QString()>& base)
{
    quint32 n = QRandomGenerator::global()->bounded(1073741823u);
    for (;;) {
        ++n;
        const QString candidate = base() + QString::number(n) + QStringLiteral(".RVF");
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString WithSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace

QByteArray L2Signature()
{
    QByteArray out(20, '\0');
    for (int i = 0; i < 5; ++i)
        qToLittleEndian(kSignature[i], out.data() + 4 * i);
    return out;
}

QString TAddMessage::Text(int index) const
{
    if (index < 0 || size_t(index) >= Values.size())
        return {};
    try {
        return Values[size_t(index)].AsString();
    } catch (const std::exception&) {
        return {};   // a header value that is no text reads as empty, as a missing one does
    }
}

void TAddMessage::SetText(int index, const QString& text)
{
    if (index < 0)
        return;
    // Grows the list to index + 1 entries: index 23 on 21 values appends three texts, the last of
    // which is replaced below.
    while (Values.size() <= size_t(index))
        Values.push_back(TVariant::String(QString()));
    Values[size_t(index)] = TVariant::String(text);
}

TAddMessage CreateAddMessage()
{
    TAddMessage m;
    m.Values.assign(kHeaderValues, TVariant::String(QString()));
    return m;
}

QString GetL2TempFolder()
{
    WorkFolder& f = Folder();
    // The folder is checked on each call and made anew when it is gone; file names handed out from
    // the former folder then lead nowhere.
    if (f.path.isEmpty() || !QFileInfo(f.path).isDir())
        f.path = MakeWorkFolder();
    return f.path;
}

void FinalizeL2TempFolder()
{
    Folder().Remove();
}

bool IsSameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // A missing file has an empty canonical path, so without the first test two missing files
    // would count as the same one.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

void CopyFileChunked(const QString& source, const QString& target)
{
    TBusyCursorScope busy;
    // Has to come before the target is written, since source and target may be one file under two
    // names. A target that does not exist yet never matches.
    if (IsSameFile(source, target))
        return;
    const QString folder = ExtractFilePath(target);
    if (!folder.isEmpty())
        ForceDirectoryPath(folder);
    TFileStream in(source, TFileStream::fmOpenRead);
    // Repaints are let through at block numbers 1, 1001, 2001 and so on, so that windows are
    // redrawn during a long copy without slowing every block.
    CopyStreamToFile(in, target, [](qint64 block) {
        if (block % 1000 == 1)
            ProcessPaintMessages();
    }, false);
}

// ---- class operations ----

QString TOrderL2Data::TempFolder() { return GetL2TempFolder(); }

QString TOrderL2Data::NewTempFileName()
{
    return NumberedName([] { return GetL2TempFolder(); });
}

QString TOrderL2Data::UniqueFileName(const QString& prefix)
{
    return NumberedName([&] { return prefix; });
}

QString TOrderL2Data::AppendRVFExt(const QString& name) { return name + QStringLiteral(".RVF"); }

QString TOrderL2Data::RVFFileNameIn(const QString& folder, const QString& name)
{
    return WithSlash(folder) + AppendRVFExt(name);
}

bool TOrderL2Data::RVFFileExists(const QString& folder, const QString& name)
{
    return QFileInfo(RVFFileNameIn(folder, name)).isFile();
}

void TOrderL2Data::CopyFileIfExists(const QString& source, const QString& target)
{
    if (QFileInfo(source).isFile())
        CopyFileChunked(source, target);
}

QString TOrderL2Data::CopyToNewTempFile(const QString& source)
{
    if (!QFileInfo(source).isFile())
        return {};
    const QString name = NewTempFileName();
    CopyFileChunked(source, name);
    return name;
}

// On a match the stream stands at byte 20, right behind the signature, and ReadHeaderEx reads the
// packet from there without seeking.
bool TOrderL2Data::HasSignature(QIODevice* stream)
{
    if (!stream->seek(0))
        return false;
    return stream->read(20) == L2Signature();
}

void TOrderL2Data::ReadHeaderEx(QIODevice* stream, qint64& headerLength, TAddMessage& message)
{
    // Set before anything can fail: without a signature the 21 empty texts stay, and Values is
    // replaced only after the packet has been read.
    message = CreateAddMessage();
    headerLength = 0;
    if (!HasSignature(stream)) {
        stream->seek(0);
        return;
    }
    try {
        TVariant array;
        TVariant2StreamConverter(stream).ReadVariantArray(QStringLiteral("IMP"), array);
        message.Values = array.Elements();
        headerLength = stream->pos();
    } catch (const std::exception&) {
        // The body is looked for by its tag from where reading stopped.
        const qint64 stopped = stream->pos();
        // Remains the result when no tag is found; the stream then goes back to where the packet
        // broke off.
        headerLength = stopped;
        const qint64 size = stream->size();
        constexpr qint64 kWindow = 1 << 20;
        const QByteArray tag("TVLTBODY");
        // Neighbouring windows overlap by the 8 bytes of the tag, so one lying across a border is
        // still found whole. A tag at offset 1048572 is cut by the first window of 1048576 bytes;
        // the second starts at 1048568 and finds it at 4.
        for (qint64 at = stopped; at < size; at += kWindow - tag.size()) {
            stream->seek(at);
            const qsizetype found = stream->read(kWindow).indexOf(tag);
            if (found >= 0) {
                headerLength = at + found;
                break;
            }
        }
        stream->seek(headerLength);
    }
}

void TOrderL2Data::ReadHeader(QIODevice* stream, TAddMessage& message)
{
    qint64 length = 0;
    ReadHeaderEx(stream, length, message);
}

bool TOrderL2Data::WriteHeader(QIODevice* stream, const TAddMessage& message)
{
    if (!stream->seek(0) || stream->write(L2Signature()) != 20)
        return false;
    try {
        TVariant2StreamConverter(stream).WriteVariantArray(QStringLiteral("IMP"), TVariant::Array(message.Values));
    } catch (const std::exception&) {
        return false;   // false: the caller says that the long text could not be written
    }
    return true;
}

// ---- the row's operations ----

void TOrderL2Data::Clear()
{
    WorkFile.clear();
    StoredFile.clear();
    State = 0;
}

// MarkDeleted leaves the file names in place, so the state has to be asked as well. Only names are
// tested here, not whether the files exist.
bool TOrderL2Data::HasData() const
{
    return State != 3 && !(WorkFile.isEmpty() && StoredFile.isEmpty());
}

void TOrderL2Data::LoadFromFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return;
    const QString name = NewTempFileName();
    CopyFileChunked(fileName, name);
    // Assigned only after the copy has succeeded, so an exception leaves the row as it was. The
    // former working file is not deleted here.
    WorkFile = name;
    State = 1;
}

QString TOrderL2Data::CopyToTempFile()
{
    return CopyToNewTempFile(GetFileName());
}

QString TOrderL2Data::CopyToFile(const QString& prefix)
{
    const QString current = GetFileName();
    if (current.isEmpty())
        return {};
    const QString name = UniqueFileName(prefix);
    CopyFileChunked(current, name);
    return name;
}

// A name whose file is missing is passed over, so the stored file steps in when the working copy
// is gone. State plays no part in the choice.
QString TOrderL2Data::GetFileName() const
{
    if (!WorkFile.isEmpty() && QFileInfo(WorkFile).isFile())
        return WorkFile;
    if (!StoredFile.isEmpty() && QFileInfo(StoredFile).isFile())
        return StoredFile;
    return {};
}

void TOrderL2Data::Assign(const TCustomL2Data* source)
{
    const auto* s = dynamic_cast<const TOrderL2Data*>(source);
    if (!s || s == this)
        return;
    // Copies the names, not the files: both rows then refer to the same working file.
    StoredFile = s->StoredFile;
    WorkFile = s->WorkFile;
    State = s->State;
}

void TOrderL2Data::DeleteTempFile()
{
    if (!WorkFile.isEmpty())
        QFile::remove(WorkFile);
}

// The old working file is removed first. When fileName does not exist and keepMissing is false,
// that name itself becomes the working file, and GetWorkFile later hands it out instead of making
// a new one.
void TOrderL2Data::Init(const QString& fileName, bool keepMissing)
{
    DeleteTempFile();
    if (QFileInfo(fileName).isFile())
        LoadFromFile(fileName);
    else if (!keepMissing)
        WorkFile = fileName;
    State = 1;
}

// Returns a name even when there is no file behind it yet, as for a row without stored text; State
// becomes 2 only if the file exists.
QString TOrderL2Data::GetWorkFile()
{
    if (WorkFile.isEmpty()) {
        WorkFile = NewTempFileName();
        if (QFileInfo(StoredFile).isFile())
            CopyFileChunked(StoredFile, WorkFile);
    }
    if (QFileInfo(WorkFile).isFile())
        State = 2;
    return WorkFile;
}

int TOrderL2Data::SaveToFile(const QString& target)
{
    if (WorkFile.isEmpty() || !QFileInfo(WorkFile).isFile())
        return 0;
    if (IsSameFile(WorkFile, target))
        return 0;
    CopyFileChunked(WorkFile, target);
    return 1;
}

void TOrderL2Data::MarkDeleted()
{
    if (!WorkFile.isEmpty())
        QFile::remove(WorkFile);
    State = 3;
}
