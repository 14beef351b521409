// Mail signatures of a document kind: their texts, attachments, hints and script blocks.
#include "documents/sending/signatures.h"

#include "foundation/fileutils.h"
#include "foundation/strutils.h"
#include "partlines/scriptrunner.h"
#include "platform/seams.h"
#include "platform/textcodec.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// Reads the mail signatures kept as text files in a MAILSIGNING folder and prepares them for use.
// Id and Kind together pick the file: kinds 1 and 2 hold the HTML and plain text, kind 3 the list
// of attachment names, whose files lie in a folder per Id. As the path depends on the member Kind,
// methods switch it before calling ReadText. RunSignatureScripts works apart from the files and
// replaces the script blocks in a text it is given.
const QString kBegin = QStringLiteral("[SCRIPTCODEBEGIN]");
const QString kEnd = QStringLiteral("[SCRIPTCODEEND]");
// All blocks of one text together; later blocks give "" once it is spent.
constexpr qint64 kScriptBudgetMs = 10000;

// A name that stays inside its folder: no separators, not "." or "..".
bool IsPlainFileName(const QString& name)
{
    // The names come from a text file and are joined to a folder path, so one like "../x" must not
    // lead elsewhere.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

TSignBase::TSignBase(int id, int kind, const QString& baseFolder) : Id(id), Kind(kind), BaseFolder(baseFolder) {}

QString TSignBase::base()
{
    // The fallback folder is stored in BaseFolder, so later calls stay with the same one.
    if (BaseFolder.isEmpty())
        BaseFolder = GetProgramTempFolder();
    return AddTrailingBackslash(BaseFolder);
}

QString TSignBase::GetSigningFolder()
{
    // Looks for the folder without regard to case, so an existing "MailSigning" is used; the next
    // call creates it if needed.
    const QString folder = AddTrailingBackslash(FindPathNoCase(base(), QStringLiteral("MAILSIGNING")));
    ForceDirectoryPath(folder);
    return folder;
}

QString TSignBase::GetAttachFolder()
{
    const QString folder =
        AddTrailingBackslash(FindPathNoCase(GetSigningFolder(), QStringLiteral("ATTACH%1").arg(Id)));
    ForceDirectoryPath(folder);
    return folder;
}

QString TSignBase::GetFileName()
{
    // Id 5 with kind 1 gives "5-1.TXT".
    return FindPathNoCase(GetSigningFolder(), QStringLiteral("%1-%2.TXT").arg(Id).arg(Kind));
}

QString TSignBase::ReadText()
{
    const QString file = GetFileName();
    // A signature that was never written reads as empty and is not an error.
    if (!QFileInfo(file).isFile())
        return QString();
    QByteArray data;
    LoadStreamWithRetry(data, file);
    return DecodeText(data);
}

// Returns the full paths of the listed attachments that exist in the folder, separated by CR LF.
// Listed names without a file are left out silently, and so are paths that occur in the exclude
// text.
QString TSignBase::GetAttachments(const QString& exclude)
{
    const int kind = Kind;
    Kind = 3;
    QString list;
    try {
        list = ReadText();
    } catch (...) {
        // Kind is put back on this path too, or a failed read would leave the object pointing at
        // the attachment list.
        Kind = kind;
        throw;
    }
    Kind = kind;
    if (list.isEmpty())
        return QString();

    const QString folder = GetAttachFolder();
    // Links in the folder's own path are resolved as well, so that it can be compared with the
    // resolved target of a linked file.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // The folder's files by their upper-case names, for the case-blind match.
    QHash<QString, QFileInfo> exact;
    QHash<QString, QFileInfo> folded;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        exact.insert(entry.fileName(), entry);
        // Where two names differ only in case, the later file wins here. That matters only if the
        // exact lookup, which comes first, finds nothing.
        folded.insert(AnsiUpperCaseText(entry.fileName()), entry);
    }
    const QString upperExclude = AnsiUpperCaseText(exclude);

    QString result;
    for (const QString& line : TextToStringList(list)) {
        if (!IsPlainFileName(line))
            continue;
        auto it = exact.constFind(line);
        if (it == exact.cend()) {
            it = folded.constFind(AnsiUpperCaseText(line));
            if (it == folded.cend())
                continue;
        }
        const QFileInfo& info = it.value();
        if (info.isSymLink() && QFileInfo(info.canonicalFilePath()).absolutePath() != canonicalFolder)
            continue;   // a link out of the attachment folder
        // Built from the name on disk, not from the spelling in the list, so the path also works
        // where case counts.
        const QString path = folder + info.fileName();
        // The exclude text is searched for the whole path, ignoring case; it may hold several
        // paths at once.
        if (upperExclude.contains(AnsiUpperCaseText(path)))
            continue;
        result += QStringLiteral("\r\n");
        result += path;
    }
    return result.trimmed();
}

void TSignBase::GetHint(TSignHint& hint)
{
    hint = TSignHint();
    const QStringList files = TextToStringList(GetAttachments(QString()));
    QString fileText;
    for (int i = 0; i < files.size() && i < 3; ++i) {
        if (i > 0)
            fileText += QStringLiteral(", ");
        fileText += QFileInfo(files.at(i)).fileName();
    }
    // Four files or more show as "a, b, c, ..".
    if (files.size() > 3)
        fileText += QStringLiteral(", ..");
    for (int kind : {1, 2}) {
        Kind = kind;
        const QString text = ReadText();
        QString h;
        // Attachments belong to the Id, not to a kind, so they alone are enough to give both hints
        // even when neither text exists.
        if (!text.isEmpty() || !fileText.isEmpty()) {
            h = QStringLiteral("\r\nAutomatische Signatur ist vorhanden!");
            if (!fileText.trimmed().isEmpty())
                h += QStringLiteral("\r\nDateien: \r\n") + fileText.trimmed();
        }
        (kind == 1 ? hint.Html : hint.Text) = h;
    }
}

// Replaces each complete script block by its result: "A[SCRIPTCODEBEGIN]x[SCRIPTCODEEND]B" becomes
// "A7B" if x yields 7. A failing script throws when raiseErrors is set and otherwise leaves
// nothing in its place.
void TSignBase::RunSignatureScripts(bool raiseErrors, QString& text, const QString& N, const QString& SL,
                                    const QString& I10, const QString& I9, const QString& I8, const QString& I7,
                                    const QString& I6, const QString& I5, const QString& I4, const QString& I3,
                                    const QString& I2, const QString& I1, const QString& NUM, const QString& B)
{
    static const QStringList names = {QStringLiteral("N"),  QStringLiteral("B"),  QStringLiteral("NUM"),
                                      QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3"),
                                      QStringLiteral("I4"), QStringLiteral("I5"), QStringLiteral("I6"),
                                      QStringLiteral("I7"), QStringLiteral("I8"), QStringLiteral("I9"),
                                      QStringLiteral("I10"), QStringLiteral("SL")};
    // Matched to the names by position, so both lists must keep the same order; the parameters
    // themselves run from I10 down to I1.
    const std::vector<TVariant> values = {
        TVariant::UString(N),  TVariant::UString(B),  TVariant::UString(NUM), TVariant::UString(I1),
        TVariant::UString(I2), TVariant::UString(I3), TVariant::UString(I4),  TVariant::UString(I5),
        TVariant::UString(I6), TVariant::UString(I7), TVariant::UString(I8),  TVariant::UString(I9),
        TVariant::UString(I10), TVariant::UString(SL)};

    const qint64 deadline = TickCountMs() + kScriptBudgetMs;
    QString out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype begin = text.indexOf(kBegin, pos, Qt::CaseInsensitive);
        if (begin < 0)
            break;
        const qsizetype inner = begin + kBegin.size();
        const qsizetype end = text.indexOf(kEnd, inner, Qt::CaseInsensitive);
        // A block without an end mark stays in the text as it is.
        if (end < 0)
            break;
        const QString code = text.mid(inner, end - inner);
        QString result;
        // The time is checked before a block starts; this check does not interrupt one already
        // running.
        if (!code.trimmed().isEmpty() && TickCountMs() < deadline) {
            try {
                TVariant value;
                RunScriptRaising(code, names, values, value);
                result = value.AsString();
            } catch (const EScriptError&) {
                if (raiseErrors)
                    throw;
            } catch (const std::exception& e) {
                // Other exceptions are turned into EScriptError, so a caller needs to catch only
                // one type for a script failure.
                if (raiseErrors)
                    throw EScriptError(QString::fromUtf8(e.what()));
            }
        }
        out += QStringView(text).mid(pos, begin - pos);
        out += result;
        // The search goes on behind the block in the source text, so marks inside a result are not
        // run as script.
        pos = end + kEnd.size();
    }
    // No complete block was found, and the text is left alone.
    if (pos == 0)
        return;
    out += QStringView(text).mid(pos);
    // Assigned only at the end, so an exception leaves the caller's text unchanged.
    text = out;
}
