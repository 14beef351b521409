// Long texts of order grids: the folder index, icons, joined bodies and saving and loading rows.
#include "longtext/storage/l2order.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QWidget>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextCursor>
#include <QUuid>
#include <cerrno>
#include <cstring>

#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "longtext/editor/textconvert.h"
#include "longtext/printing/rvprinter.h"
#include "longtext/storage/l2body.h"
#include "longtext/storage/l2data.h"
#include "partlines/gridreaders.h"
#include "platform/textcodec.h"

namespace {

// Keeps the long texts of a grid's rows as files in an order folder, with an index from row to
// file name, and builds the bodies to print from row text and long text. SaveToFolder writes files
// and index, and LoadFromFolder reads the index and points each listed row at its file. With an
// empty folder both use Snapshot in memory instead. LoadedFolder, set by loading, decides whether
// a save updates files in place or copies the texts under new names.
const QString kIndexName = QStringLiteral("IDX.TXT");
constexpr qint64 kMaxIndexSize = 16 * 1024 * 1024;
// Leaves 16 MiB above the largest body for the header in front of it.
constexpr qint64 kMaxLongTextFile = kMaxBodySize + 16 * 1024 * 1024;

bool EndsWithSeparator(const QString& s)
{
    return s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\'));
}

QString FileNamePart(const QString& path)
{
    // Without a separator the position is -1 and the whole name is returned; "a/b\c.RVF" gives
    // "c.RVF".
    const qsizetype at = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(at + 1);
}

// A name of one path component only.
bool IsSingleComponent(const QString& name)
{
    // Trailing separators are dropped first: "A12/" passes, while "/", "a/b", ".." and "C:" do
    // not. SaveToFolder relies on this before it deletes a folder.
    QString n = name;
    while (EndsWithSeparator(n))
        n.chop(1);
    return !n.isEmpty() && !n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\')) &&
           n != QLatin1String(".") && n != QLatin1String("..") && !n.contains(QLatin1Char(':'));
}

TOrderL2Data* OrderData(TLongTextObject2* holder)
{
    return holder ? dynamic_cast<TOrderL2Data*>(holder->Data()) : nullptr;
}

// Only picks a free name; the file itself is not created here.
QString NewStoredName(const QString& folder)
{
    for (;;) {
        const QString name = folder + GuidFileName(QUuid::createUuid());
        if (!QFileInfo::exists(name))
            return name;
    }
}

// The long-text file's bytes; empty when missing or beyond any long text's size.
QByteArray ReadLongTextFile(const QString& fileName)
{
    TFileStream in(fileName, TFileStream::fmOpenRead);
    // The size is checked before reading, so an oversized file is never taken into memory.
    if (in.size() > kMaxLongTextFile)
        return {};
    return in.readAll();
}

QString AsByteText(const QByteArray& bytes)
{
    // Latin-1 maps each byte to the character of the same code, so toLatin1 gives the bytes back
    // unchanged.
    return QString::fromLatin1(bytes);
}

} // namespace

// ---- index ----

bool IsPlainRVFName(const QString& name)
{
    // Names come from an index file and are appended to the folder for loading and deleting, so
    // they must not lead out of it. ".RVF" alone is too short, and "a..b.RVF" is refused as well.
    return name.size() > 4 && name.endsWith(QLatin1String(".RVF"), Qt::CaseInsensitive) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':')) && !name.contains(QLatin1String(".."));
}

QString GuidFileName(const QUuid& guid)
{
    QString last;
    // The eight bytes are joined without padding or separators: 1, 23 and 12, 3 both give "123".
    // Different GUIDs can therefore share a name, which the exists check in NewStoredName covers.
    for (uchar b : guid.data4)
        last += QString::number(b);
    return QStringLiteral("%1-%2-%3-%4.RVF").arg(guid.data1).arg(guid.data2).arg(guid.data3).arg(last);
}

// "D:/x" and "A1" give "D:/x/A1/". The result ends with a separator unless it is empty, so callers
// append file names directly; an empty result selects the snapshot in saving and loading.
QString JoinOrderFolder(const QString& base, const QString& name)
{
    QString folder = base;
    if (!folder.isEmpty() && !EndsWithSeparator(folder))
        folder += QLatin1Char('/');
    folder += name;
    if (!folder.isEmpty() && !EndsWithSeparator(folder))
        folder += QLatin1Char('/');
    return folder;
}

void TL2Index::SaveTo(const QString& folder) const
{
    QString text;
    for (const QString& line : Lines)
        text += line + QStringLiteral("\r\n");
    WriteFileReplacing(folder + kIndexName, text.toUtf8());
}

void TL2Index::LoadFrom(const QString& folder)
{
    // Cleared before any check, so a missing, oversized or unreadable index leaves no lines of an
    // earlier folder.
    Lines.clear();
    const QFileInfo info(folder + kIndexName);
    if (!info.isFile() || info.size() > kMaxIndexSize)
        return;
    QString text;
    if (!ReadTextFile(info.filePath(), text))
        return;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts))
        Lines << line;
}

QString TL2Index::FileOf(int row) const
{
    // The "=" belongs to the key, so row 1 does not match "12=...". The first matching line wins.
    const QString key = QString::number(row) + QLatin1Char('=');
    for (const QString& line : Lines)
        if (line.startsWith(key))
            return line.mid(key.size());
    return {};
}

QString TL2Index::FullPath(int row, const QString& folder) const
{
    const QString name = FileOf(row);
    return IsPlainRVFName(name) ? folder + name : QString();
}

void TL2Index::SetRow(int row, const QString& fileName)
{
    const QString key = QString::number(row) + QLatin1Char('=');
    // Removes every line of the row, so duplicates from a loaded index go as well.
    Lines.removeIf([&](const QString& line) { return line.startsWith(key); });
    if (fileName.isEmpty())
        return;
    qsizetype at = 0;
    // With lines for rows 1, 2 and 5, row 3 goes in at position 2. A line without a leading number
    // counts as 0 and is passed over.
    while (at < Lines.size() && Lines[at].section(QLatin1Char('='), 0, 0).toInt() < row)
        ++at;
    Lines.insert(at, key + fileName);
}

// ---- icons ----

TRvLongDataModul::TRvLongDataModul()
{
    // Only 1 and 3 are drawn; 0 and 2 stay null, and Icon answers them with an empty pixmap.
    for (int index : {1, 3}) {
        QPixmap pm(IconSize, IconSize);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF page(4.5, 2.5, 15, 19);
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(index == 1 ? QColor(255, 255, 240) : QColor(245, 245, 245));
        p.drawRect(page);
        if (index == 1) {
            p.setPen(QPen(QColor(30, 70, 160), 1.5));
            for (int y = 7; y <= 18; y += 3)
                p.drawLine(QPointF(7, y), QPointF(y == 18 ? 13 : 17, y));
        } else {
            p.setPen(QPen(QColor(170, 170, 170), 1, Qt::DotLine));
            p.drawLine(QPointF(7, 8), QPointF(17, 8));
        }
        // Painting has to end before the pixmap is copied into the icon.
        p.end();
        icons_[index] = QIcon(pm);
    }
}

TRvLongDataModul& TRvLongDataModul::Instance()
{
    // Built on the first call, which must come after the application object exists because pixmaps
    // need it.
    static TRvLongDataModul modul;
    return modul;
}

QPixmap TRvLongDataModul::Icon(int index, bool disabled) const
{
    if (index < 0 || index > 3 || icons_[index].isNull())
        return {};
    // The ratio of 1.0 keeps the pixmap at 24 pixels whatever the screen's scaling.
    return icons_[index].pixmap(QSize(IconSize, IconSize), 1.0, disabled ? QIcon::Disabled : QIcon::Normal);
}

// ---- bodies ----

QByteArray PlainTextToBody(const QString& text, const QFont& font, bool keepMargins)
{
    // Text holds no pictures: a document without layout is enough, and much faster.
    QTextDocument doc;
    doc.setUndoRedoEnabled(false);
    doc.setDefaultFont(font);
    SetPageMargins(&doc, keepMargins ? 5 : 0);   // while empty: cheap
    QTextCursor(&doc).insertText(text);
    return BodyBytes(&doc);
}

// Two bodies that each read but are too large together raise ELongTextsTooLarge: neither is kept.
QByteArray CombineBodies(const QByteArray& first, const QByteArray& second)
{
    TL2Document result(TL2Document::Unlaid{});
    for (const QByteArray* part : {&first, &second}) {
        // QBuffer needs a byte array it may write to, so each const part is copied.
        QByteArray bytes = *part;
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        // the first body that reads is read in place (its page and font); a later one
        // keeps its own formats and lists, or adds nothing when it does not read
        if (IsEmpty(&result)) {
            if (ReadBody(&buf, &result) != TBodyRead::Ok)
                result.clear();
        } else if (AppendBodyWeighed(&buf, &result) == TAppendRead::TooLarge) {
            throw ELongTextsTooLarge();
        }
    }
    return BodyBytes(&result);
}

namespace {

// The row's body followed by the long-text file's (read from behind its header),
// joined as one document without margins; an unreadable file body is left out.
// Two that are too large together give neither, and the user is told.
QByteArray JoinRowAndLongText(QByteArray rowBody, QBuffer& file, qint64 headerLength)
{
    QBuffer row(&rowBody);
    row.open(QIODevice::ReadOnly);
    file.seek(headerLength);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    // The outer try also catches an ELongTextsTooLarge that CombineBodies raises inside the inner
    // handler; a handler beside that one would not see it.
    try {
        try {
            TRVPrinter(DefaultPrintMargins(true), headerLength > 0 ? 1 : 0, true, false, &out, pjkRVF, {&row, &file});
            return out.data();
        } catch (const ELongTextsTooLarge&) {
            // Passed on before the general handler, which would otherwise try the same join a
            // second time.
            throw;
        } catch (const std::exception&) {
            // A body that does not read: the join below leaves it out.
            return CombineBodies(rowBody, file.data().mid(headerLength));
        }
    } catch (const ELongTextsTooLarge& e) {
        SBShowMessage(e.Text());
        return {};
    }
}

} // namespace

// ---- the order service ----

TExternalOrderLongDraw::TExternalOrderLongDraw() = default;
TExternalOrderLongDraw::~TExternalOrderLongDraw() = default;

void TExternalOrderLongDraw::DrawIcon(QWidget* window, int imageIndex, bool disabled, const QRect& rect)
{
    // Called from the window's paint handler.
    QPainter p(window);
    DrawIconOnCanvas(&p, imageIndex, disabled, rect);
}

void TExternalOrderLongDraw::DrawIconOnCanvas(QPainter* canvas, int imageIndex, bool disabled, const QRect& rect)
{
    canvas->drawPixmap(rect.topLeft(), TRvLongDataModul::Instance().Icon(imageIndex, disabled));
}

// Gives the first character of the header's text 1, or 0 when there is no file or that text is
// empty. A file that exists by name but cannot be opened raises.
char16_t TExternalOrderLongDraw::GetColSpanMode(TLongTextObject2* holder)
{
    TOrderL2Data* data = OrderData(holder);
    const QString file = data ? data->GetFileName() : QString();
    if (file.isEmpty())
        return 0;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Die Datei %1 kann nicht geöffnet werden.").arg(file), 0);
    TAddMessage header;
    TOrderL2Data::ReadHeader(&in, header);
    const QString span = header.Text(1);
    return span.isEmpty() ? char16_t(0) : span.at(0).unicode();
}

void TExternalOrderLongDraw::GetPlainText(TLongTextObject2* holder, QString& text, bool)
{
    // text is input and output at once, so the row's line is saved before clearing. A holder
    // without order data leaves it empty.
    const QString plain = text;
    text.clear();
    TOrderL2Data* data = OrderData(holder);
    if (!data)
        return;
    QString rowText;
    if (AsRichText) {
        // As rich text the row's line comes from the holder, not from the text passed in, and
        // becomes a body; otherwise the passed text is used with its variables replaced.
        const QString line = ReplaceLongTextVariables(holder->SecondLineText().trimmed());
        if (!line.isEmpty())
            rowText = AsByteText(ConvertTextToBody(line.toUtf8(), true, &Font));
    } else {
        rowText = ReplaceLongTextVariables(plain);
    }
    if (!data->HasData()) {
        text = rowText;
        return;
    }
    const QString t = ReplaceLongTextVariables(plain);
    const QString file = data->GetFileName();
    QByteArray bytes = file.isEmpty() ? QByteArray() : ReadLongTextFile(file);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TAddMessage header;
    qint64 headerLength = 0;
    TOrderL2Data::ReadHeaderEx(&buf, headerLength, header);
    // A "1" in the header's text 0 keeps the long text out of the output, so only the row's own
    // text remains.
    const bool printable = header.Text(0) != QLatin1String("1");
    const QByteArray body = bytes.mid(headerLength);
    // With a row line and a printable text, both are joined. With an empty line the stored body
    // goes out as it is, without being read and written again.
    if (!t.isEmpty())
        text = printable ? AsByteText(JoinRowAndLongText(ConvertTextToBody(t.toUtf8(), false, &Font), buf, headerLength))
                         : rowText;
    else
        text = printable ? AsByteText(body) : QString();
}

void TExternalOrderLongDraw::SaveToFolder(TStringGridModel* grid, const QString& base, const QString& name)
{
    const QString folder = JoinOrderFolder(base, name);
    // Loading sets LoadedFolder and saving leaves it alone, so a save to any other folder counts
    // as a copy.
    const bool same = folder.compare(LoadedFolder, Qt::CaseInsensitive) == 0;
    Snapshot.clear();
    const TL2DataClass dataClass = grid->GetL2DataClass();
    // Creates a throwaway object just to learn its type; grids with another kind of long text are
    // left alone.
    if (!dataClass || !dynamic_cast<TOrderL2Data*>(dataClass().get()))
        return;

    if (folder.isEmpty()) {
        for (int row = 0; row < grid->RowCount(); ++row) {
            TLongTextObject2* holder = grid->GetRowLongText(row);
            TOrderL2Data* data = OrderData(holder);
            if (!data || data->GetFileName().isEmpty())
                continue;
            auto copy = std::make_unique<TLongTextObject2>(grid, dataClass);
            copy->Assign(*holder);
            if (TOrderL2Data* c = OrderData(copy.get()); c && !c->WorkFile.isEmpty()) {
                // The copy gets its own working file. Sharing one would let a later edit of the
                // row change the snapshot.
                const QString work = TOrderL2Data::NewTempFileName();
                TOrderL2Data::CopyFileIfExists(c->WorkFile, work);
                c->WorkFile = work;
            }
            Snapshot.push_back({row, std::move(copy)});
        }
        return;
    }

    bool anyText = false;
    for (int row = 0; row < grid->RowCount() && !anyText; ++row)
        if (TOrderL2Data* data = OrderData(grid->GetRowLongText(row)))
            anyText = !data->GetFileName().isEmpty();
    if (!anyText) {
        // With an empty name the folder would be the base itself, and removing it would take
        // everything below it along. Hence the single component and the match with the loaded
        // folder.
        if (same && IsSingleComponent(name) && QFileInfo(folder).isDir())
            QDir(folder).removeRecursively();
        return;
    }

    try {
        ForceDirectoryPath(folder);
        // Collects the names of the previous index before it is cleared. What is still listed
        // after the loop belongs to no row any more.
        QStringList old;
        for (const QString& line : Index.Lines) {
            const QString file = line.section(QLatin1Char('='), 1);
            if (!file.isEmpty())
                old << file;
        }
        Index.Clear();
        for (int row = 1; row < grid->RowCount(); ++row) {
            TOrderL2Data* data = OrderData(grid->GetRowLongText(row));
            if (!data)
                continue;
            // Names are changed on a copy, so the grid's row keeps its own file names and state.
            TOrderL2Data copy;
            copy.Assign(data);
            if (!same) {
                // The current file is noted as the source first, because StoredFile is then
                // replaced by the new name.
                if (copy.WorkFile.isEmpty())
                    copy.WorkFile = copy.GetFileName();
                copy.StoredFile = NewStoredName(folder);
            } else if (copy.State == 1 || (copy.State == 2 && copy.StoredFile.isEmpty())) {
                copy.StoredFile = NewStoredName(folder);
            }
            // An emptied text gets no index line and its name stays in old, so its file is removed
            // below when the folder is the loaded one.
            if (copy.State == 3 || copy.StoredFile.isEmpty())
                continue;
            const QString file = FileNamePart(copy.StoredFile);
            // Reset for each row so that the handler does not report an error number left by an
            // earlier call.
            errno = 0;
            // A file already in place also gets its line, even when SaveToFile does not answer 1.
            if (copy.SaveToFile(copy.StoredFile) == 1 || QFileInfo(copy.StoredFile).isFile())
                Index.SetRow(row, file);
            old.removeAll(file);
        }
        // Written before the old files go: if this raises, they are all still there for the
        // previous index.
        Index.SaveTo(folder);
        if (same)
            for (const QString& file : old)
                if (IsPlainRVFName(file))
                    QFile::remove(folder + file);
    } catch (const std::exception& e) {
        // Fetched first, since later calls may change errno; EIO stands in when it is 0.
        const QString system = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
        const auto* fileError = dynamic_cast<const EFileError*>(&e);
        const QString message = fileError ? fileError->message() : QString::fromUtf8(e.what());
        SBShowMessage(QStringLiteral("<b>Mindestens ein Langtext konnten nicht gespeichert werden:<br></b>"
                                     "Systemfehlermeldung: ") +
                      ShortenTextStart(system, 50).toHtmlEscaped() + QStringLiteral("<br>") +
                      ShortenTextStart(message, 50).toHtmlEscaped());
    }
}

void TExternalOrderLongDraw::LoadFromFolder(TStringGridModel* grid, const QString& base, const QString& name)
{
    const QString folder = JoinOrderFolder(base, name);
    Index.Clear();
    if (!folder.isEmpty()) {
        Snapshot.clear();
        LoadedFolder = folder;
        Index.LoadFrom(folder);
        // Only the path is set here, the text itself is not read. Rows without a line or whose
        // file is missing are left untouched.
        for (int row = 1; row < grid->RowCount(); ++row) {
            const QString path = Index.FullPath(row, folder);
            if (path.isEmpty() || !QFileInfo(path).isFile())
                continue;
            if (TOrderL2Data* data = OrderData(grid->GetRowLongText(row)))
                data->StoredFile = path;
        }
        return;
    }
    // Puts the snapshot back into the rows that still exist, leaving out row 0. LoadedFolder
    // stays, so a later save to that folder still updates it in place.
    for (TSnapshotRow& s : Snapshot)
        if (s.Row > 0 && s.Row < grid->RowCount())
            grid->GetRowLongText(s.Row)->Assign(*s.Holder);
    // A snapshot serves one load only; a second one without a save in between restores nothing.
    Snapshot.clear();
}
