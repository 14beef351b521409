// Calculation modules: their list, the pop-up menu, exchanging rows and running one.
#include "partlines/calcmodules.h"
#include "foundation/apperrors.h"
#include "foundation/blobfields.h"
#include "foundation/busycursor.h"
#include "foundation/classregistry.h"
#include "foundation/fastinifile.h"
#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "foundation/mappedstream.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "uikit/suitepipe.h"
#include "foundation/currency.h"
#include "platform/db/memtable.h"
#include "platform/db/memtablecsv.h"
#include "foundation/modulelib.h"
#include "platform/programdir.h"
#include "platform/seams.h"
#include "platform/textcodec.h"
#include "uikit/dimming.h"
#include "uikit/formlook.h"
#include "uikit/oxmenu.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

// Finds the calculation modules described by INI files in the CalcINI folder, offers them as a
// menu and runs the chosen one. InitButton picks the file mask, ListModules fills modules_ with
// tab-joined lines, and RunEntry takes such a line apart again with ModuleEntryField.
// RunCalcModuleExchange then writes a table of rows into a named memory mapping, has RunCalcModule
// start the module with that name, and reads the answer from the same mapping. The caller's
// callback sees the table before the run, and again when the module answers WRITE.
void RegisterCalcStrings()
{
    RegisterClass<TCalcStrings>();
}

TServertype& Servertype()
{
    // Built on the first call and shared by all callers from then on.
    static TServertype servertype;
    return servertype;
}

// Index 0 is the caption, 1 the module file, 2 the picture and 3 the compress flag, in the order
// ListModules joins them. An index outside the line yields the fixed text instead of failing.
QString ModuleEntryField(int index, const QString& line)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    return index >= 0 && index < fields.size() ? fields[index] : QStringLiteral("Missing Handler");
}

QByteArray CalcListToBlob(const QStringList& list, bool compress)
{
    const QByteArray bytes = ToWin1252(StringListText(list));
    return compress ? ZCompressBytes(bytes, 1) : bytes;
}

// Takes no compress flag, so a module's answer is decoded the same way whatever its Compress
// setting.
QStringList CalcBlobToList(const QByteArray& blob)
{
    return TextToStringList(FromWin1252(InflateOrStored(blob)));
}

namespace {

QString CalcFolder()
{
    return ProgramFile(QStringLiteral("CalcINI"));
}

// Resolves a module setting and writes the found path back; a file that cannot
// take it keeps its old value.
QString ResolveAndWriteBack(TFastIniFile& ini, const QString& key, const QString& value)
{
    bool found = false;
    // An empty setting is not searched for; found stays false and nothing is written back.
    const QString resolved = value.isEmpty() ? value : ResolveModuleFile(value, &found);
    if (found && resolved != value) {
        try {
            ini.WriteString(QStringLiteral("GLOBAL"), key, resolved);
            ini.UpdateFile();
        } catch (const EFileStreamError&) {
            // writing the found path back only spares the next search; the path found now is used
        }
    }
    return resolved;
}

// A row with a blob carries its payload in ValueA; the plain settings use ValueB alone.
void AddRow(db::MemTable& table, const QString& ident, const QString& value, const QByteArray* blob = nullptr)
{
    table.Append();
    table.FieldByName(QStringLiteral("Ident"))->SetAsString(ident);
    if (blob)
        table.FieldByName(QStringLiteral("ValueA"))->SetAsBytes(*blob);
    table.FieldByName(QStringLiteral("ValueB"))->SetAsString(value);
    table.Post();
}

QString FieldText(db::MemTable& table, const char* name)
{
    return table.FieldByName(QString::fromLatin1(name))->AsString();
}

// The lists of all "Helper" rows of the returned table.
QList<QStringList> HelperRows(db::MemTable& table)
{
    // The lists are collected before the caller acts on them, because the walk moves the table's
    // current record and leaves it at the end.
    QList<QStringList> rows;
    for (table.First(); !table.Eof(); table.Next())
        if (FieldText(table, "Ident") == QLatin1String("Helper"))
            rows << CalcBlobToList(table.FieldByName(QStringLiteral("ValueA"))->AsBytes());
    return rows;
}

// A plain file named like the mapping in the module's folder (never a link).
void RemoveMappingFile(const QString& moduleFile, const QString& mappingName)
{
    bool found = false;
    const QString resolved = ResolveModuleFile(moduleFile, &found);
    if (!found)
        return;
    const QByteArray path = QFile::encodeName(QFileInfo(resolved).absolutePath() + QLatin1Char('/') + mappingName);
    // lstat describes the name itself, not a link's target, so a link or a folder fails the
    // S_ISREG test and is left alone.
    struct stat st{};
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(path.constData());
}

} // namespace

// ---------------------------------------------------------------------------

void TPopupCalc::InitButton(const QString& slot, QAbstractButton* button, const QString& pathContext)
{
    if (!button)
        return;
    try {
        // With slot "AB" the button is described by SPECIALABSPECIAL.INI and its modules by
        // *ABSPECIALCALC.INI. The button's own file does not fit the module mask, so it is not
        // listed as a module.
        const QString file = CalcFolder() + QLatin1Char('/')
                             + (slot.isEmpty() ? QStringLiteral("USERCALCMODULE.INI")
                                               : QStringLiteral("SPECIAL") + slot + QStringLiteral("SPECIAL.INI"));
        QString caption;
        int width = 50;
        if (QFileInfo::exists(file)) {
            TFastIniFile ini(file);
            caption = ini.ReadString(QStringLiteral("GLOBAL"), QStringLiteral("Caption"), QString());
            width = ini.ReadInteger(QStringLiteral("GLOBAL"), QStringLiteral("Width"), 50);
        }
        // A missing file and a missing caption both end here, with Mask and modules_ left as they
        // were.
        if (caption.isEmpty()) {
            button->setVisible(false);
            return;
        }
        // The ampersand makes the K the button's keyboard shortcut.
        if (caption == QLatin1String("Kalkulation"))
            caption = QStringLiteral("&Kalkulation");
        button->setText(caption);
        button->setFixedWidth(width);
        // Mask has to be set before ListModules, which searches with it.
        Mask = slot.isEmpty() ? QStringLiteral("*USERCALC.INI") : QStringLiteral("*") + slot + QStringLiteral("SPECIALCALC.INI");
        ListModules(pathContext);
        button->setVisible(!modules_.isEmpty());
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Kalkulationsmodule konnten nicht gelesen werden.<BR>"));
    }
}

void TPopupCalc::ListModules(const QString& pathContext)
{
    // Cleared before anything can fail, so an unreadable folder leaves an empty list rather than
    // the previous one.
    modules_.clear();
    QStringList files;
    try {
        ForceFolder(CalcFolder());
        ListFilesByMask(CalcFolder() + QLatin1Char('/') + Mask, files, false, CalcFolder() + QLatin1Char('/'));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Kalkulationsmodule konnten nicht gelesen werden.<BR>"));
        return;
    }
    const QString context = pathContext.toLower();
    for (const QString& file : files) {
        // Guarded file by file: one that cannot be read is reported and the remaining ones are
        // still listed.
        try {
            TFastIniFile ini(file);
            const QString section = QStringLiteral("GLOBAL");
            const QString caption = ini.ReadString(section, QStringLiteral("Caption"), QStringLiteral("-"));
            const QString bitmap = ResolveAndWriteBack(ini, QStringLiteral("Bitmap"),
                                                       ini.ReadString(section, QStringLiteral("Bitmap"), QString()));
            const QString module = ResolveAndWriteBack(ini, QStringLiteral("DLL"),
                                                       ini.ReadString(section, QStringLiteral("DLL"), QString()));
            const bool compress = ini.ReadBool(section, QStringLiteral("Compress"), false);
            const QString paths = ini.ReadString(section, QStringLiteral("PATHS"), QString()).toLower();
            // A module without PATHS is offered everywhere, and an empty context accepts every
            // module. Otherwise the context must occur within PATHS, both in lower case: "order"
            // fits "Orders;Offers".
            if (context.isEmpty() || paths.isEmpty() || paths.contains(context))
                modules_ << QStringList{caption, module, bitmap, compress ? QStringLiteral("1") : QStringLiteral("0")}
                                .join(QLatin1Char('\t'));
        } catch (const std::exception& e) {
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Ein Kalkulationsmodul konnte nicht gelesen werden.<BR>"));
        }
    }
}

void TPopupCalc::BuildMenu(ToxPopupMenu* menu, const QString& pathContext, TCalcStrings* context,
                           TCalcCallback callback, void* callbackData)
{
    // The click handlers use these members after this method has returned, so context and
    // callbackData must still be valid when an entry is clicked.
    callback_ = std::move(callback);
    callbackData_ = callbackData;
    context_ = context;
    ListModules(pathContext);
    // The parameters are copies because HtmlToPlainText changes its argument in place; the stored
    // lines keep their markup. The whole line is compared, so the caption decides first, and equal
    // lines keep their order.
    std::stable_sort(modules_.begin(), modules_.end(), [](QString a, QString b) {
        HtmlToPlainText(a);
        HtmlToPlainText(b);
        return AnsiCompareStr(a, b) < 0;
    });
    if (!menu)
        return;
    ClearMenuItems(menu);
    for (const QString& line : modules_) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(ModuleEntryField(0, line));
        const QString pictureFile = ModuleEntryField(2, line);
        // Just an absolute path is loaded as a picture. A name that was not resolved, or an
        // unreadable image, falls back to the menu's picture 3.
        const QImage picture = QDir::isAbsolutePath(pictureFile) ? QImage(pictureFile) : QImage();
        if (picture.isNull())
            item->SetImageIndex(3);
        else
            item->SetBitmap(picture);
        // The line is captured by value, so the entry still works after ListModules has refilled
        // modules_. The captured this must outlive the menu item.
        item->OnClick = [this, line](TMenuItem*) { RunEntry(line); };
        menu->Add(item);
    }
    // A single module needs no choice: the menu is emptied again and the module runs at once,
    // before BuildMenu returns.
    if (modules_.size() == 1) {
        ClearMenuItems(menu);
        RunEntry(modules_.first());
    }
}

int TPopupCalc::RunEntry(const QString& line)
{
    return RunCalcModuleExchange(ModuleEntryField(3, line) == QLatin1String("1"), ModuleEntryField(1, line), context_, 0,
                                 callback_, callbackData_);
}

// ---------------------------------------------------------------------------

int RunCalcModuleExchange(bool compress, const QString& moduleFile, TCalcStrings* context, int flag,
                          const TCalcCallback& callback, void* callbackData)
{
    TExternalModuleScope running;
    // The tick count sets runs apart. The same name is passed to the module, and serves at the end
    // to remove the mapping and a file of that name.
    const QString mappingName = QString::number(TickCountMs()) + QStringLiteral("TORVEL-MAP");
    // Stays so when preparing the exchange fails or RunCalcModule returns false.
    int result = CalcNotRun;
    std::unique_ptr<TMemoryMappedFileStream> mapping;
    try {
        db::MemTable table({{QStringLiteral("Ident"), db::FieldType::String, 50},
                            {QStringLiteral("ValueA"), db::FieldType::Blob, 0},
                            {QStringLiteral("ValueB"), db::FieldType::String, 200}});
        table.Open();
        const TKVCurrencySetup& currency = KVCurrencySetup();
        auto flagText = [](int v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
        AddRow(table, QStringLiteral("Verinfo"), QStringLiteral("V5"));
        AddRow(table, QStringLiteral("Screen"), QString::number(GetTargetMonitor()));
        AddRow(table, QStringLiteral("Schweiz_EinzelpreisNOT5Rappenrundung"), flagText(currency.UnitPriceException));
        AddRow(table, QStringLiteral("C.AlterCurrencySchweiz.Use"), flagText(currency.AlterCurrency.Flag1));
        AddRow(table, QStringLiteral("C.AlterCurrSchweiz.EinzelpNOT5Rappen"), flagText(currency.AlterCurrency.Flag2));
        AddRow(table, QStringLiteral("Servertype"), QString::number(Servertype().GetServerType()));
        AddRow(table, QStringLiteral("APPLICATIONHANDLE"), QString::number(MainWindowHandle()));
        QString connectPath;
        // Without a context the connect path is empty and no helper rows are sent.
        if (context) {
            connectPath = context->ConnectPath;
            AddRow(table, QStringLiteral("ConnectPath"), context->ConnectPath);
            AddRow(table, QStringLiteral("CPAdressID"), context->CPAdressID);
            const QByteArray flags = CalcListToBlob(context->HelperFlags, compress);
            AddRow(table, QStringLiteral("HelperFlags"), QString(), &flags);
            // Emptied once its content is in the table; Helper below likewise, so what it holds
            // afterwards can come from the module's answer.
            context->HelperFlags.clear();
            const QByteArray helper = CalcListToBlob(context->Helper, compress);
            AddRow(table, QStringLiteral("Helper"), QString(), &helper);
            context->Helper.clear();
        }
        // The argument before compress tells the two calls apart: 1 here, where the callback can
        // still add rows to be sent, and 0 after the module has answered WRITE.
        if (callback)
            callback(callbackData, mappingName, table, connectPath, flag, 1, compress);
        // Sent with an empty value; after the run the module's decision is read from the ValueB of
        // the row with this Ident.
        AddRow(table, QStringLiteral("ACTION"), QString());

        mapping = std::make_unique<TMemoryMappedFileStream>(QString(), -1, mappingName);
        const QByteArray bytes = db::SaveToCSVStream(table, db::CsvText::Win1252);
        // Checked before writing because the mapping gets a fixed size of MaxCalcTableBytes. That
        // size does not depend on what is sent, so a short order still leaves room for a long
        // answer.
        if (bytes.size() > MaxCalcTableBytes)
            throw EMappedStreamError(QStringLiteral("Auftragsdaten sind zu umfangreich"));
        {
            TBusyCursorScope busy;
            mapping->SetSize(MaxCalcTableBytes);
            mapping->seek(0);
            mapping->write(bytes);
            mapping->Flush();
        }
        try {
            SaveListWithRetry({mappingName, moduleFile}, GetProgramTempFolder() + QStringLiteral("DEBUGCALCMODULE.TXT"));
        } catch (const std::exception&) {
            // the debug list is for support only; the module runs without it
        }

        if (RunCalcModule(moduleFile, mappingName, connectPath)) {
            result = CalcRan;
            // The rows sent must go first, or they would mix with the answer and the empty ACTION
            // row could be found instead of the module's.
            table.EmptyDataSet();
            try {
                db::LoadFromCSVStream(table, mapping->ReadBack(MaxCalcTableBytes), db::CsvText::Win1252);
            } catch (const std::exception& e) {
                ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Antwort des Kalkulationsmoduls konnte nicht gelesen werden.<BR>"));
            }
            // Stays empty when the answer has no ACTION row, and the result then remains CalcRan.
            QString action;
            if (table.Locate(QStringLiteral("Ident"), QVariantList{QStringLiteral("ACTION")}))
                action = FieldText(table, "ValueB");
            if (action == QLatin1String("WRITE")) {
                result = CalcWrite;
                if (callback)
                    callback(callbackData, mappingName, table, connectPath, flag, 0, compress);
                // The callback has already seen the answer. Each Helper row is then inserted on
                // its own, so two rows mean two calls of InsertCalcResults, and Helper ends up
                // holding the last one.
                if (context) {
                    for (const QStringList& helper : HelperRows(table)) {
                        context->Helper = helper;
                        context->InsertCalcResults();
                    }
                }
            } else {
                // Any other action, also an unknown one, leaves the result at CalcRan.
                if (action == QLatin1String("WRITEEXTERN"))
                    result = CalcWriteExtern;
                else if (action == QLatin1String("WRITEEXTERNERROR"))
                    result = CalcWriteExternError;
                // Without WRITE just the first Helper row is handed back, nothing is inserted and
                // the callback is not called again.
                if (context) {
                    const QList<QStringList> rows = HelperRows(table);
                    if (!rows.isEmpty()) {
                        context->Helper = rows.first();
                        context->AfterRunWithoutWrite();
                    }
                }
            }
        }
    } catch (const EMappedStreamError& e) {
        // The box shows HTML, so the plain error text is escaped before it is joined to the
        // prefix.
        SBShowMessage(SBErrorPrefix() + HtmlEscape(e.Text()));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    // Reached after success and after a caught error alike. The stream is released first, then its
    // name is removed, and last a plain file of that name beside the module.
    mapping.reset();
    TMemoryMappedFileStream::UnlinkMapping(mappingName);
    RemoveMappingFile(moduleFile, mappingName);
    return result;
}

bool RunCalcModule(const QString& moduleFile, const QString& arguments, const QString& dataText)
{
    TFormRestore parked;
    ShowDimmedForm(1);
    // Lifts the dimming on each return below. Being declared after parked, it is destroyed before
    // it.
    struct Undim {
        ~Undim() { HideDimmedForm(); }
    } undim;
    bool found = false;
    const QString file = ResolveModuleFile(moduleFile, &found);
    if (!found) {
        qWarning("Modul nicht gefunden: %s", qUtf8Printable(moduleFile));
        return false;
    }
    const QFileInfo info(file);
    // A shared library runs inside this process, so the call returns when the module's function
    // does.
    if (info.suffix().compare(QLatin1String("so"), Qt::CaseInsensitive) == 0) {
        TModuleLibrary library;
        if (!library.Load(file)) {
            qWarning("Modul nicht geladen: %s", qUtf8Printable(library.ErrorText()));
            return false;
        }
        using TRun = void (*)(const char*);
        if (auto run = reinterpret_cast<TRun>(library.Resolve("CalcModuleRun"))) {
            // The bytes live in this local variable, so the module can use the pointer only during
            // the call.
            const QByteArray argument = ToWin1252(arguments);
            run(argument.constData());
        } else {
            qWarning("Modul ohne CalcModuleRun: %s", qUtf8Printable(file));
        }
        return true;
    }
    if (!info.isExecutable())
        return false;
    // Tested after the executable check, so a PIPE module must be executable too. The prefix is
    // case-sensitive, and the result tells just whether the exchange started.
    if (info.fileName().startsWith(QLatin1String("PIPE"))) {
        QStringList list{arguments};
        TExPipeExChange exchange(nullptr, 2, &list, dataText, file);
        return exchange.Started();
    }
    TBusyCursorScope busy;
    // Empty arguments become no argument at all rather than one empty string. The process starts
    // in the module's own folder, the same one RemoveMappingFile looks in afterwards.
    return RunProcess(file, arguments.isEmpty() ? QStringList() : QStringList{arguments}, true, nullptr,
                      info.absolutePath()) != 0;
}
