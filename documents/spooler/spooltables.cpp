// The spool tables SPOOL and DET, and the workstation mark of a job row.
#include "documents/spooler/spooltables.h"

#include "platform/db/dataset.h"
#include "platform/db/dbconnection.h"
#include "foundation/docnames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <stdexcept>

#include <QSet>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

using db::FieldDef;
using db::FieldType;

namespace {

// "NAME:T" entries: S<size> text, I integer, L logical, D date, M memo, B blob, A auto-increment.
QList<FieldDef> ParseFields(const QStringList& entries)
{
    // Each entry splits at its first colon: "PrintName:S100" becomes the name PrintName, the kind
    // S and the size 100. An entry needs a colon with a letter after it, because the kind is read
    // without a check.
    QList<FieldDef> out;
    out.reserve(entries.size());
    for (const QString& e : entries) {
        const int colon = e.indexOf(':');
        FieldDef f;
        f.name = e.left(colon);
        const QChar kind = e.at(colon + 1);
        switch (kind.unicode()) {
        // Only text carries a size, read from everything after the kind letter. The other kinds
        // keep the default size of FieldDef.
        case 'S': f.type = FieldType::String; f.size = e.mid(colon + 2).toInt(); break;
        case 'I': f.type = FieldType::Integer; break;
        case 'L': f.type = FieldType::Boolean; break;
        case 'D': f.type = FieldType::Date; break;
        case 'M': f.type = FieldType::Memo; break;
        case 'B': f.type = FieldType::Blob; break;
        // A lands here, and so does a letter that has no case of its own, so a new kind needs its
        // case above.
        default: f.type = FieldType::AutoInc; break;
        }
        out.push_back(f);
    }
    return out;
}

// "PREFIX<first..last>:T" for numbered runs.
QStringList Run(const QString& prefix, int first, int last, const QString& type, const QString& suffix = QString())
{
    QStringList out;
    // Both ends are included: Run("ETEXT", 0, 9, "S100") yields the ten entries ETEXT0:S100 to
    // ETEXT9:S100. A last number below the first yields an empty list.
    for (int i = first; i <= last; ++i)
        out << prefix + QString::number(i) + suffix + ':' + type;
    return out;
}

// Gives one type to a whole group of names and keeps their order, which becomes the column order.
QStringList Each(const QStringList& names, const QString& type)
{
    QStringList out;
    for (const QString& n : names)
        out << n + ':' + type;
    return out;
}

// Turns the text entries into a table definition. The caller may still append fields to the
// result, as SpoolTableDef does, since nothing is created here.
db::TableDef MakeDef(const QString& name, const QStringList& entries, QList<db::IndexDef> indexes)
{
    db::TableDef def;
    def.name = name;
    def.fields = ParseFields(entries);
    def.indexes = std::move(indexes);
    return def;
}

// Works on a connection of its own that lives only for this call, so creating DET and creating
// SPOOL share neither connection nor transaction.
void CreateOne(const QString& folder, const db::TableDef& def, bool force)
{
    db::DbConnection conn;
    conn.Open(folder, db::stLocal);
    if (conn.TableExists(def.name)) {
        // An existing table is kept as it is, without comparing its fields with the definition. A
        // column added to the definition therefore does not reach a table that is already there
        // unless force is set.
        if (!force)
            return;
        // Dropping loses all rows of the table. It has to come before CreateTable, which would
        // otherwise meet the old table of the same name.
        conn.DropTable(def.name);
    }
    conn.CreateTable(def);
}

// Removes the characters instead of replacing them, so "Anna B" becomes "AnnaB". Slashes and
// colons go too, which lets the mark serve as a single folder name in UnopenedFolder.
QString StripMarkChars(QString s)
{
    static const QString bad = QStringLiteral(" \\/:?*<>,|'\"");
    s.removeIf([](QChar c) { return bad.contains(c); });
    return s;
}

} // namespace

// The columns come out in exactly the order of the stream operators below, with Each and Run
// expanded in place. Inserting or moving an entry shifts the position of the fields after it, so
// the order has to stay in step with the report field table.
QList<FieldDef> SpoolDocumentFields()
{
    QStringList e;
    e << Each({"Adress", "AdressNotEmptyLines", "AdressSingleLine"}, "M")
      << "PrintName:S100" << "ID_ORDER:I" << "Date:D" << "DateEx:S30" << "KNR:S40" << "FromText:S100"
      << "FromDate:D" << "FromDateEx:S30" << "HTEXT:B" << "ABSCHLAG:S200" << "VERSAND:S100" << "VERSAND2:S100"
      << Each({"SUMME00", "SUMME10", "SUMME20", "SUMME01"}, "S100") << "TRUENETTOSUMMELABEL:S150"
      << Each({"SUMME11", "SUMME21", "SUMME02", "TRUENETTOSUMME", "SUMME12", "SUMME22"}, "S100")
      << "PARTWEIGHT_KG:S30" << "PARTWEIGHT_POUNDS:S30" << "FTEXT:B" << "ZZL:S200" << "Sk:S200"
      << Each({"LabelOrderKundennummer", "LabelOrderNumber", "LabelOrderDate", "LabelOrder_auftrag_",
               "LabelOrder_auftragvom_"}, "S100")
      << "UmsatzID:S200" << "ETEXT:B" << Run("ETEXT", 0, 9, "S100") << "VTNAME:S100" << "VTCOMPLETEINFO:B"
      << "CAREOFADRESSNAME:S200" << "CAREOFADRESSCOMPLETEINFO:B" << "Adressname:S200"
      << Each({"Adress2", "LieferNotEmptyLines", "LieferSingleLine"}, "M")
      << Each({"EX_STEUERLOWVALUE", "EX_STEUERHIGHVALUE", "EX_STEUERSUMMEVALUE", "EX_STEUERLOWSET",
               "EX_STEUERHIGHSET", "EX_WW0", "EX_WWL", "EX_WWH", "EX_BRUTTO_NOAK"}, "S20")
      << "Auftragstyp_Nummer:S100" << Run("Info", 1, 10, "S100")
      << Each({"Anrede", "Anrede2", "Vname", "Nname", "Abtl", "Strasse"}, "S100") << "PLZ:S50"
      << "Ort:S100" << "Region:S100" << Run("L", 1, 10, "S300") << Run("R", 1, 10, "S300") << "memo:M"
      << Each({"region2", "NName2", "Anrede1_2", "Anrede2_2", "VName2", "Abtl2", "Strasse2"}, "S100")
      << "Plz2:S50" << "Ort2:S100"
      << Each({"VERSANDBRUTTOTEXT", "VERSANDBRUTTOVALUE", "VERSANDNETTOTEXT", "VERSANDNETTOVALUE", "Faxnumber"}, "S100")
      << "FIdentity:S30" << "LIdentity:S30" << "AdrMatch:S100";
    return ParseFields(e);
}

// One row is one printed line. Its columns d0 to d15 match the sixteen h0 to h15 and hw0 to hw15
// of the SPOOL row. idmain holds the ID of the job, as the delete in DeleteSpoolJob shows; its
// index is not unique because a job can have many lines.
db::TableDef DetTableDef()
{
    QStringList e;
    e << "dsecondfont:L" << Run("d", 0, 15, "S400") << "ds:B" << "id:A" << "idmain:I" << "BreakName:S20"
      << "ADDITIVESUMME:S50";
    return MakeDef("DET", e, {{"ID", {"id"}, db::ixUnique}, {"IDMAIN", {"idmain"}, 0}});
}

// Assembles the columns in three parts: ID and PRIO first, then the document fields, then the
// fixed job settings.
db::TableDef SpoolTableDef()
{
    QStringList e;
    e << "ID:A" << "PRIO:I";
    QStringList fixed;
    fixed << "RPT:B" << "DATAGRIDDATA:B" << "DATAGRIDCOLUMNSCAPTION:B" << "DATAGRIDCOLUMNSWIDHTS:S250"
          << Each({"DEST", "DESTINFO", "FAXSCRIPT"}, "S100") << "PRINTERNAME:S200" << "SECONDPAGEHEADINFO:B"
          << "SUMMARYDATA:B" << Each({"SUMMARYLIST", "DESTADRESS", "MAILADDINFOS", "ADDTEXTS"}, "M")
          << "RTPID:S100" << Each({"UseLochmark", "UseFalzmark", "DataGridSecondLowWidth"}, "L") << "Caption:S200"
          << Each({"DataGrid", "dataingrid", "data_netto", "Summe", "InfoSumme", "Header", "Endt", "Footer", "ZZ",
                   "USESK"}, "L")
          << "ZZD:D" << "Title:L" << "DocHeader:L" << "X3:S100" << "X4:S200" << "X5:S50" << "SubPath:S255"
          << "X6:S50" << Run("h", 0, 15, "S50") << Run("hw", 0, 15, "I") << "RightEndSecond:I"
          << "LeftStartSecond:I" << Run("aligh", 1, 15, "I") << Run("aligd", 1, 15, "I") << "ISMAIL:L"
          << "MAILTYPE:S20" << "ATTACH:M" << "PRINTERBIN1:S100" << "PRINTERBIN2:S255"
          << "BinFirstPrinterPage2_Name:S50" << "BinSecondPrinterPage2_Name:S50" << "SECONDPAGE:I" << "COPIES:I"
          << "LANDSCAPE:L" << "AFTERMSG:L" << "HTML_OtherPart:M" << "HTML_TextPart:M"
          << Each({"LK", "MathBrutto", "MathBruttoLeft", "MathBruttoRigth", "LK2"}, "S100")
          << Each({"FOREDOC", "ENDDOC", "FirstDoc_Layout", "EndDoc_Layout"}, "B") << "TlbBoundsA:M"
          << "SMTP_S_INI:S255" << "COMPUTER:S50" << "Sign:B" << "ReadReceiptTo:L" << "MessagePriority:I"
          << "UseLONGTEXT2:L" << "MACROPDFFILENAME:S255"
          << Each({"EXP_EAN", "EXP_WORKER1", "EXP_WORKER2", "EXP_WORKER3", "EXP_WORKER4", "EXP_WORKER5",
                   "EXP_PARTWEIGHT_KG", "EXP_PARTWEIGHT_POUNDS", "EXP_MINSTOCK", "EXP_PACKUNIT"}, "S50");
    // The indexes on ISMAIL and COMPUTER name columns that are not in the definition yet. They
    // arrive with the fixed part below, so the definition is complete only at the return.
    db::TableDef def = MakeDef("SPOOL", e,
                               {{"ID", {"ID"}, db::ixUnique}, {"PRIO", {"PRIO"}, 0}, {"ISMAIL", {"ISMAIL"}, 0},
                                {"COMPUTER", {"COMPUTER"}, 0}});
    def.fields += SpoolDocumentFields();
    def.fields += ParseFields(fixed);
    return def;
}

void CreateDetTable(const QString& folder, bool force)
{
    CreateOne(folder, DetTableDef(), force);
}

void CreateSpoolTable(const QString& folder, bool force)
{
    CreateOne(folder, SpoolTableDef(), force);
}

// DET comes first. If it throws, SPOOL is not touched; if SPOOL throws, the work on DET has
// already been done on its own connection.
void CreateSpoolTables(const QString& folder, bool force)
{
    CreateDetTable(folder, force);
    CreateSpoolTable(folder, force);
}

// The parts are cleaned separately and then joined: "Anna B" and "PC:01" give "AnnaB-PC01". The
// hyphen is there even when a part is empty. FailedJobs and HasReleasedJobs compare the mark for
// equality, so changing its form cuts off rows already written.
QString MakeComputerMark(const QString& user, const QString& computer)
{
    return StripMarkChars(user) + '-' + StripMarkChars(computer);
}

QString ComputerMark()
{
    // The lambda runs at the first call only, so a host name that changes later is not seen until
    // the program restarts.
    static const QString mark = [] {
        QString user;
        // getpwuid gives null when the user id has no account entry. The user part then stays
        // empty and the mark is just "-" and the host name.
        if (const passwd* pw = getpwuid(getuid()))
            user = QString::fromLocal8Bit(pw->pw_name);
        return MakeComputerMark(user, QSysInfo::machineHostName());
    }();
    return mark;
}

// Sets the value in the current row only; posting the row remains with the caller.
void WriteComputerField(db::DataSet& table)
{
    const QString mark = ComputerMark();
    if (mark.isEmpty())
        return;
    // The lookup gives null for a table without the column, and such a table is left unchanged.
    if (db::Field* f = table.FindField(QStringLiteral("COMPUTER")))
        f->SetAsString(mark);
}

// The sign of PRIO is the state and its amount stays the priority: 5 becomes -5 and RetryFailedJob
// can turn it back into 5. The condition PRIO > 0 makes a second call change nothing; without it,
// that call would flip -5 to 5 and release the job again.
void MarkJobFailed(db::DbConnection& conn, int id, const QString& reason)
{
    const auto st = conn.Prepare(QStringLiteral("UPDATE SPOOL SET PRIO = -PRIO, ADDTEXTS = ? WHERE ID = ? AND PRIO > 0"));
    st->Reset();
    // The values follow the order of the question marks in the SQL: first the reason, then the ID.
    st->BindAll({reason, id});
    st->Run();
    st->Reset();
    // Reported after the statement has run, and also when no row matched the condition.
    conn.NoteWrite();
}

// IFNULL lets rows with a NULL in COMPUTER count as rows with an empty mark; a plain comparison
// would never match them. ID is auto-increment, so sorting by it gives the order in which the jobs
// were added.
QList<TFailedJob> FailedJobs(db::DbConnection& conn, const QString& computer)
{
    const auto st = conn.Prepare(QStringLiteral("SELECT ID, PrintName, PRINTERNAME, ADDTEXTS FROM SPOOL "
                                                "WHERE PRIO < 0 AND IFNULL(COMPUTER, '') = ? ORDER BY ID"));
    st->Reset();
    st->BindAll({computer});
    QList<TFailedJob> jobs;
    // The columns are read by position, so this list and the SELECT have to be changed together.
    while (st->Step())
        jobs.push_back({int(st->ColumnInt(0)), st->Column(1).toString(), st->Column(2).toString(),
                        st->Column(3).toString()});
    st->Reset();
    return jobs;
}

// Uses the same mark comparison as FailedJobs with the opposite sign of PRIO. A row with PRIO 0
// counts as neither released nor failed. One row is enough for the answer, hence LIMIT 1 and a
// single Step.
bool HasReleasedJobs(db::DbConnection& conn, const QString& computer)
{
    const auto st = conn.Prepare(QStringLiteral("SELECT 1 FROM SPOOL WHERE PRIO > 0 AND IFNULL(COMPUTER, '') = ? LIMIT 1"));
    st->Reset();
    st->BindAll({computer});
    const bool found = st->Step();
    st->Reset();
    return found;
}

// The counterpart of MarkJobFailed: -5 becomes 5 and the reason goes back to NULL. A job that is
// already released fails the PRIO < 0 condition and keeps both its priority and its texts.
void RetryFailedJob(db::DbConnection& conn, int id)
{
    const auto st = conn.Prepare(QStringLiteral("UPDATE SPOOL SET PRIO = -PRIO, ADDTEXTS = NULL WHERE ID = ? AND PRIO < 0"));
    st->Reset();
    st->BindAll({id});
    st->Run();
    st->Reset();
    conn.NoteWrite();
}

// Takes the job whatever its PRIO, released ones included. The lines go before their header, and
// the shared transaction keeps a failure in between from leaving a header without lines.
void DeleteSpoolJob(db::DbConnection& conn, int id)
{
    conn.RunInTransaction([&] {
        for (const QString& sql : {QStringLiteral("DELETE FROM DET WHERE idmain = ?"),
                                   QStringLiteral("DELETE FROM SPOOL WHERE ID = ?")}) {
            const auto st = conn.Prepare(sql);
            st->Reset();
            st->BindAll({id});
            st->Run();
            st->Reset();
        }
    });
    // Stands outside the transaction, so an exception that leaves RunInTransaction skips it.
    conn.NoteWrite();
}

namespace {
// Each mark has a folder of its own below NOTOPENED, and "_" stands in for an empty mark so that
// its notes do not land in NOTOPENED itself. The mark goes into the path as it is, so it should
// come from MakeComputerMark, which strips slashes.
QString UnopenedFolder(const QString& computer)
{
    return QDir(GetSpoolerFolder()).filePath(QStringLiteral("NOTOPENED/")
                                             + (computer.isEmpty() ? QStringLiteral("_") : computer));
}
}

void NoteUnopenedFile(const QString& computer, const QString& path)
{
    const QString folder = UnopenedFolder(computer);
    // mkpath also creates missing parent folders and succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Der Ordner der Hinweise kann nicht angelegt werden.");
    // Counts over all marks for as long as the process runs. In the name, the time is padded to 15
    // digits so that text order equals time order: 1700000000000 is written as 001700000000000.
    static int serial = 0;
    // the name sorts by time; process and serial keep two notes of one millisecond apart
    const QString name = QStringLiteral("%1-%2-%3.txt")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 15, 10, QLatin1Char('0'))
                             .arg(QCoreApplication::applicationPid())
                             .arg(++serial);
    // Until commit the text sits in a temporary file whose name does not end in .txt, so
    // UnopenedFiles does not list it. If a step fails, the temporary file is discarded and no
    // half-written note remains.
    QSaveFile note(QDir(folder).filePath(name));
    if (!note.open(QIODevice::WriteOnly) || note.write(path.toUtf8()) < 0 || !note.commit())
        throw std::runtime_error("Der Hinweis kann nicht geschrieben werden.");
}

// Reading does not remove the notes, so the next call returns them again until the file named in
// Note is gone. A folder that does not exist yet gives an empty list.
QList<TUnopenedFile> UnopenedFiles(const QString& computer)
{
    const QDir folder(UnopenedFolder(computer));
    QList<TUnopenedFile> notes;
    for (const QString& name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile f(folder.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;   // being renamed into place or taken: seen at the next look
        // At most 4096 bytes are read, and blanks or line ends around the path are cut off.
        notes.push_back({f.fileName(), QString::fromUtf8(f.read(4096)).trimmed()});
    }
    return notes;
}
