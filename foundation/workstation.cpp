// The output setup and the workstation's "KORVA.INI" keys, read and written.
#include "foundation/workstation.h"

#include "foundation/apperrors.h"
#include "foundation/docnames.h"
#include "foundation/fastinifile.h"
#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "foundation/strutils.h"
#include "platform/db/dataset.h"
#include "platform/numfmt.h"
#include "platform/programdir.h"

#include <QLocale>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Describes each KORVA.INI key once, as a pair of read and write functions bound to a field, so
// that loading and saving walk the same table. Loading resets the fields, lays the file's values
// over them and copies part of them to a process-wide helper setup; saving writes the groups
// picked by a mask and copies again. That copy asks for the PDF folder, which may create it and
// save the folder group, and so come back to the copy; a flag ends this cycle. The helper setup
// also keeps captions and copy counts that the table fills directly.
const QString kSoftReturn0 = QStringLiteral("\u00AC");   // ¬
const QString kSoftReturn1 = QStringLiteral("\u00B6");   // ¶
// Marks a line break inside a stored text, as an INI value takes up a single line: a$$%%$$b is
// read as "a", CR LF, "b".
const QString kQuoteBreak = QStringLiteral("$$%%$$");

// One key of the file: how it is read and written, and its writer group.
struct IniKey {
    QString section;
    QString key;
    // Compared for equality when writing, so a key belongs to exactly one group even though
    // callers pass a mask of several.
    int group;
    std::function<void(TCustomIniFile&)> read;
    std::function<void(TCustomIniFile&)> write;
};

// The names are copied into both functions but f is held by reference, so the field must outlive
// the returned key. Without a value in missing, an absent key leaves the field as it is, which
// after a Reset means its initial value.
IniKey BoolKey(const QString& s, const QString& k, int g, bool& f, std::optional<bool> missing)
{
    return {s, k, g,
            [s, k, &f, missing](TCustomIniFile& ini) { f = ini.ReadBool(s, k, missing.value_or(f)); },
            [s, k, &f](TCustomIniFile& ini) { ini.WriteBool(s, k, f); }};
}

// lo/hi: with clamp the value is brought into the limits, else a value outside is ignored.
IniKey IntKey(const QString& s, const QString& k, int g, int& f, std::optional<int> missing,
              int lo = INT_MIN, int hi = INT_MAX, bool clamp = true)
{
    // The writer clamps only the number it stores; the field in memory keeps its value even when
    // that lies outside the limits.
    return {s, k, g,
            [=, &f](TCustomIniFile& ini) {
                const int v = ini.ReadInteger(s, k, missing.value_or(f));
                // With limits 20 to 100 and clamp, a stored 150 becomes 100. With limits 0 to 2
                // and no clamp, a stored 7 leaves the field untouched. The value for a missing key
                // passes through the same test.
                if (clamp)
                    f = std::clamp(v, lo, hi);
                else if (v >= lo && v <= hi)
                    f = v;
            },
            [=, &f](TCustomIniFile& ini) { ini.WriteInteger(s, k, clamp ? std::clamp(f, lo, hi) : f); }};
}

// How the stored text differs from the field: not at all, wrapped in double quotes, or with line
// breaks replaced by kQuoteBreak. Reader and writer of a key share one form, so each undoes the
// other's change.
enum class TextForm { Plain, Quoted, QuoteBreaks };

IniKey TextKey(const QString& s, const QString& k, int g, QString& f, std::optional<QString> missing,
               TextForm form = TextForm::Plain)
{
    return {s, k, g,
            [=, &f](TCustomIniFile& ini) {
                QString v = ini.ReadString(s, k, missing.value_or(f));
                if (form == TextForm::Quoted)
                    v = StripOuterQuotes(v);
                else if (form == TextForm::QuoteBreaks)
                    ReplaceAllInText(v, kQuoteBreak, QStringLiteral("\r\n"));
                f = v;
            },
            [=, &f](TCustomIniFile& ini) {
                if (form == TextForm::Quoted)
                    ini.WriteString(s, k, EncloseInDoubleQuotes(f));
                else if (form == TextForm::QuoteBreaks)
                    ini.WriteString(s, k, ReplaceLineBreaks(f, kQuoteBreak));
                else
                    ini.WriteString(s, k, f);
            }};
}

// Black doubles as "no colour chosen": a missing key, an unreadable text and a stored clBlack all
// give blackBecomes. The article font, for one, reads all three as 128.
IniKey ColorKey(const QString& s, const QString& k, int g, TColor& f, TColor blackBecomes)
{
    return {s, k, g,
            [=, &f](TCustomIniFile& ini) {
                TColor c = tcolor::clBlack;
                // Set again after a failed conversion, so the result does not depend on what the
                // call left in c.
                if (!TryStringToColor(ini.ReadString(s, k, QStringLiteral("clBlack")), c))
                    c = tcolor::clBlack;
                f = c == tcolor::clBlack ? blackBecomes : c;
            },
            [=, &f](TCustomIniFile& ini) { ini.WriteString(s, k, ColorToString(f)); }};
}

// Bits 1, 2 and 4 stand for bold, italic and underline, so 5 gives "fsbold fsunderline " with a
// trailing blank. Other bits are not stored.
QString StyleText(int style)
{
    QString t;
    if (style & 1) t += QStringLiteral("fsbold ");
    if (style & 2) t += QStringLiteral("fsitalic ");
    if (style & 4) t += QStringLiteral("fsunderline ");
    return t;
}

// Looks for the words anywhere in the text, so their order, case and separators do not matter and
// unknown words are ignored. An empty text gives 0.
int StyleBits(const QString& text)
{
    const QString t = text.toLower();
    return (t.contains(QLatin1String("fsbold")) ? 1 : 0) | (t.contains(QLatin1String("fsitalic")) ? 2 : 0)
           | (t.contains(QLatin1String("fsunderline")) ? 4 : 0);
}

// Builds the table afresh on each call. Its functions hold references into p, so the list must not
// outlive that object. Within a group, keys are written in the order in which they stand here.
std::vector<IniKey> Keys(TUserPrinterDef& p)
{
    using G = TUserPrinterDef::Group;
    // Refers to the static setup, so the functions that capture it stay valid after this one has
    // returned.
    auto& h = GetKVHelperSetup();
    // Passed where a missing key should keep the field's present value instead of a fixed default.
    const auto none = std::nullopt;
    std::vector<IniKey> keys = {
        BoolKey("MAIL", "mailMAPI", G::wgMail, p.MapiMail, false),
        TextKey("MAIL", "mailMAPI_Index", G::wgMail, p.MapiIndex, QString()),
        IntKey("MAIL", "mailMAPI_Kind", G::wgMail, p.MapiKind, 0),
        TextKey("MAIL", "mailMAPI_Profil", G::wgMail, p.MapiProfile, QString()),
        // held in memory only: the writer leaves the stored key as it is
        {"MAIL", "mailMAPI_ProfilePassword", G::wgMail,
         [&p](TCustomIniFile& ini) { p.MapiProfilePassword = ini.ReadString("MAIL", "mailMAPI_ProfilePassword", QString()); },
         [](TCustomIniFile&) {}},
        IntKey("PRINTERS", "DuplexType", G::wgLayout, p.DuplexType, 0),
    };
    for (int i = 0; i < TKVHelperSetup::OutputKinds; ++i) {
        const QString caption = QStringLiteral("Copies_Caption_op%1").arg(i);
        const QString count = QStringLiteral("Copies_Count_op%1").arg(i);
        // The index and the key name are captured by value, because both end with this round of
        // the loop while the functions live on in the list.
        keys.push_back({"PRINTERS", caption, G::wgLayout,
                        [&h, i, caption](TCustomIniFile& ini) {
                            h.CopyCaptions[size_t(i)] = DecodeCaptionText(ini.ReadString("PRINTERS", caption, QString()));
                        },
                        [&h, i, caption](TCustomIniFile& ini) {
                            ini.WriteString("PRINTERS", caption, EncodeCaptionText(h.CopyCaptions[size_t(i)]));
                        }});
        // A missing count reads as 1, and a stored 0 or 150 is brought to 1 or 99.
        keys.push_back(IntKey("PRINTERS", count, G::wgLayout, h.CopyCounts[size_t(i)], 1, 1, 99));
    }
    const std::vector<IniKey> more = {
        TextKey("PRINTERS", "DEFAULT", G::wgLayout, p.DefaultPrinter, QString()),
        TextKey("PRINTERS", "FAX", G::wgLayout, p.FaxPrinter, QString()),
        TextKey("PRINTERS", "SCRIPT", G::wgLayout, p.ScriptPrinter, QString()),
        TextKey("QuoteAnswercontact", "Value", G::wgLayout, p.QuoteAnswercontact, QString(), TextForm::QuoteBreaks),
        BoolKey("QuoteAutoAnswercontact", "Value", G::wgLayout, p.QuoteAutoAnswercontact, false),
        TextKey("QuoteAnswercontactVS", "Value", G::wgLayout, p.QuoteAnswercontactVS, QString(), TextForm::QuoteBreaks),
        BoolKey("QuoteAutoAnswercontactVS", "Value", G::wgLayout, p.QuoteAutoAnswercontactVS, false),
        IntKey("CanChangeCloseOrder", "Value", G::wgLayout, p.CanChangeCloseOrder, 100, 0, 5000),
        BoolKey("InCludeNumbernSelector", "Value", G::wgLayout, p.InCludeNumbernSelector, none),
        BoolKey("InCludePartsNoSelector", "Value", G::wgLayout, p.InCludePartsNoSelector, none),
        BoolKey("InCludeAdressGroupSelector", "Value", G::wgLayout, p.InCludeAdressGroupSelector, none),
        BoolKey("AdressSecondGray", "Value", G::wgLayout, p.AdressSecondGray, none),
        BoolKey("LayoutDataGridCanChange", "Value", G::wgLayout, p.LayoutDataGridCanChange, true),
        TextKey("DataGridGoNextColOrder", "Value", G::wgLayout, p.DataGridGoNextColOrder, none),
        TextKey("DataGridGoNextColPurchase", "Value", G::wgLayout, p.DataGridGoNextColPurchase, none),
        IntKey("DatagridHighWidth", "Value", G::wgLayout, p.DatagridHighWidth, 1, 0, 2, false),
        BoolKey("LayoutZZSKAfterSumme", "Value", G::wgLayout, p.LayoutZZSKAfterSumme, none),
        BoolKey("DefaultExPage", "Value", G::wgLayout, p.DefaultExPage, false),
        BoolKey("NoneTaxUser", "Value", G::wgLayout, p.NoneTaxUser, false),
        IntKey("QuoteCharCount", "Value", G::wgLayout, p.QuoteCharCount, 80),
        IntKey("ForceNewOrderAdressChanger", "Value", G::wgLayout, p.ForceNewOrderAdressChanger, 0),
        IntKey("SoftReturn_MaxLines", "Value", G::wgLayout, p.SoftReturnMaxLines, 10),
        {"Default_SoftReturn_Char", "Value", G::wgLayout,
         [&p](TCustomIniFile& ini) {
             // A missing key counts as 0. A number other than 0 and 1 matches neither branch and
             // leaves the character that is already set.
             const int v = ini.ReadInteger("Default_SoftReturn_Char", "Value", 0);
             if (v == 0)
                 p.SoftReturnChar = kSoftReturn0.at(0);
             else if (v == 1)
                 p.SoftReturnChar = kSoftReturn1.at(0);
         },
         [&p](TCustomIniFile& ini) {
             // Any character other than the first sign is stored as 1.
             ini.WriteInteger("Default_SoftReturn_Char", "Value", p.SoftReturnChar == kSoftReturn0.at(0) ? 0 : 1);
         }},
        TextKey("CashGrayText", "Value", G::wgLayout, p.CashGrayText, none),
        TextKey("CashGrayTextPart", "Value", G::wgLayout, p.CashGrayTextPart, none),
        TextKey("CashRechnungIdent", "Value", G::wgLayout, p.CashRechnungIdent, QStringLiteral("BAR")),
        {"SchedulerDayTime", "Value", G::wgScheduler,
         [&p](TCustomIniFile& ini) {
             TDateTime t = 0;
             // A missing, empty or unreadable time falls back to nine in the morning, so the field
             // holds a usable time in either case.
             p.SchedulerDayTime = TryStrToTime(ini.ReadString("SchedulerDayTime", "Value", QString()).trimmed(), t)
                                      ? t : EncodeTime(9, 0, 0, 0);
         },
         [&p](TCustomIniFile& ini) { ini.WriteString("SchedulerDayTime", "Value", TimeToStr(p.SchedulerDayTime)); }},
        BoolKey("SchedulerWakeup", "Value", G::wgScheduler, p.SchedulerWakeup, true),
        IntKey("TimeColorsCount", "Value", G::wgLayout, p.TimeColorsCount, 99, 5, 99),
        IntKey("InternMemoMaxCount", "Value", G::wgLayout, p.InternMemoMaxCount, 20, 20, 100),
        IntKey("COPIES", "List", G::wgLayout, p.ListCopies, 1),
        BoolKey("ExAdressFinder", "UseOnlySoundex", G::wgAdressFinder, p.UseOnlySoundex, true),
        IntKey("ExAdressFinder", "sharpness", G::wgAdressFinder, p.Sharpness, 70, 10, 100),
        IntKey("DoublettenCheck", "DoublecheckAdress_Sharpness", G::wgLayout, p.DoublecheckSharpness, 66),
    };
    keys.insert(keys.end(), more.begin(), more.end());
    for (int level = 1; level <= 3; ++level) {
        // Levels 1, 2 and 3 map to the bits 1, 2 and 4.
        const int bit = 1 << (level - 1);
        const QString key = QStringLiteral("LEVEL%1").arg(level);
        keys.push_back({"SOUNDEX", key, G::wgLayout,
                        [&p, bit, key](TCustomIniFile& ini) {
                            // A missing key switches its level on, so a file without these keys
                            // sets all three bits, 7. With just LEVEL2 stored as false, bits 1 and
                            // 4 are set and bit 2 is cleared; bits above these stay as they were.
                            if (ini.ReadBool("SOUNDEX", key, true))
                                p.SoundexLevels |= bit;
                            else
                                p.SoundexLevels &= ~bit;
                        },
                        [&p, bit, key](TCustomIniFile& ini) { ini.WriteBool("SOUNDEX", key, (p.SoundexLevels & bit) != 0); }});
    }
    const std::vector<IniKey> rest = {
        IntKey("Datagrid", "UserFontSizeDatagrid", G::wgLayout, p.UserFontSizeDatagrid, 1, 0, 2, false),
        IntKey("OrderBrowser", "UserFirstFocusControlOrder", G::wgLayout, p.FirstFocusOrder, none, 0, 5, false),
        IntKey("OrderBrowser", "UserFirstFocusControlOrder_brief", G::wgLayout, p.FirstFocusLetter, none, 0, 5, false),
        IntKey("TABLESECONDLINE", "DatagridSecondHeigth", G::wgLayout, p.DatagridSecondHeigth, 60, 30, 100),
        IntKey("Datagrid", "DatagridHeigth", G::wgLayout, p.DatagridHeigth, 600, 300, 1200),
        IntKey("RTFX", "RTFHeigth", G::wgLayout, p.RTFHeigth, 100, 100, 600),
        IntKey("EXTRA", "PayInAutoIntern", G::wgLayout, p.PayInAutoIntern, 0, 0, 2, false),
        BoolKey("EXTRA", "ClickSound", G::wgLayout, p.ClickSound, false),
        BoolKey("EXTRA", "AutoHis", G::wgLayout, p.AutoHis, false),
        BoolKey("EXTRA", "NewArtlager", G::wgLayout, p.NewArtlager, true),
        TextKey("CONTACTMAILSUBJECT", "SUBJECT", G::wgLayout, p.ContactMailSubject, QStringLiteral("INFO")),
        BoolKey("InsertDateByHTMLMail", "USE", G::wgLayout, p.InsertDateByHTMLMail, true),
        TextKey("V41", "AttachFolder", G::wgFolders, p.AttachFolder, QString()),
        {"PDF", "BackupDir", G::wgFolders,
         [&p](TCustomIniFile& ini) {
             const QString v = ini.ReadString("PDF", "BackupDir", QString()).trimmed();
             // A blank entry stays empty instead of turning into a lone backslash, because
             // GetPdfFolder takes an empty path to mean that no folder is configured.
             p.PdfFolder = v.isEmpty() ? QString() : IncludeBackslash(v);
         },
         [&p](TCustomIniFile& ini) { ini.WriteString("PDF", "BackupDir", p.PdfFolder); }},
        TextKey("V4", "DBIN", G::wgLayout, p.DbIn, QString(), TextForm::Quoted),
        BoolKey("V4", "UsePrinterDialog", G::wgLayout, p.UsePrinterDialog, false),
        TextKey("SECOND", "defaultprinterBinName2", G::wgLayout, p.BinName2, QString(), TextForm::Quoted),
        TextKey("SECOND", "BinFirstPrinterPage2_Name", G::wgLayout, p.BinFirstPage2, QString(), TextForm::Quoted),
        TextKey("SECOND", "BinSecondPrinterPage2_Name", G::wgLayout, p.BinSecondPage2, QString(), TextForm::Quoted),
        TextKey("EF", "DefaultFontRTF_Name", G::wgLayout, p.DefaultFont.Name, QStringLiteral("ARIAL")),
        IntKey("EF", "DefaultFontRTF_Size", G::wgLayout, p.DefaultFont.Size, 10),
        {"EF", "DefaultFontRTF_style", G::wgLayout,
         [&p](TCustomIniFile& ini) { p.DefaultFont.Style = StyleBits(ini.ReadString("EF", "DefaultFontRTF_style", QString())); },
         [&p](TCustomIniFile& ini) { ini.WriteString("EF", "DefaultFontRTF_style", StyleText(p.DefaultFont.Style)); }},
        ColorKey("EF", "DefaultFontRTF_color", G::wgLayout, p.DefaultFont.Color, tcolor::clBlack),
        ColorKey("EF", "DefaultArtikelFontcolor", G::wgLayout, p.ArticleFontColor, 128),
        ColorKey("EF", "DefaultArtikelLagercolor", G::wgLayout, p.ArticleStockColor, 0xFFFAEA),
        BoolKey("EF", "UseDefaultFontByTextBlock", G::wgLayout, p.UseDefaultFontByTextBlock, false),
        BoolKey("EF", "UseAutoInsertBriefanrede", G::wgLayout, p.UseAutoInsertBriefanrede, false),
        BoolKey("EF", "UseAutoFormatBriefanrede", G::wgLayout, p.UseAutoFormatBriefanrede, true),
        BoolKey("EF", "MessageAfterPrint", G::wgLayout, p.MessageAfterPrint, false),
    };
    keys.insert(keys.end(), rest.begin(), rest.end());
    return keys;
}

} // namespace

// ---------------------------------------------------------------------------

void TKVHelperSetup::Reset()
{
    // Only the two text blocks go back to their initial values, the second with font size 8. The
    // printers, folders and copy counts of the setup are not touched; MirrorToHelperSetup resets
    // those.
    TextBlocks[0] = TKVTextBlock();
    TextBlocks[1] = TKVTextBlock();
    TextBlocks[1].FontSize = 8;
}

void TKVHelperSetup::LoadFromLines(const QStringList& lines)
{
    // Comes first because the values it sets serve below as defaults for lines that are absent or
    // not a number.
    Reset();
    for (int b = 0; b < 2; ++b) {
        TKVTextBlock& t = TextBlocks[size_t(b)];
        auto line = [&](int i) { return 6 * b + i < lines.size() ? lines[6 * b + i].trimmed() : QString(); };
        t.Left = StrToIntDef(line(0), t.Left);
        t.Top = StrToIntDef(line(1), t.Top);
        t.Width = StrToIntDef(line(2), t.Width);
        const QString name = line(3);
        // Unlike the numbers, an empty name does not keep the reset value but becomes ARIAL.
        t.FontName = name.isEmpty() ? QStringLiteral("ARIAL") : name;
        t.FontSize = StrToIntDef(line(4), t.FontSize);
        t.Color = StrToIntDef(line(5), t.Color);
    }
}

void TKVHelperSetup::LoadFromField(db::Field& memo)
{
    QString text = memo.AsString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Empty lines are kept by the split, which matters because a line's position decides which
    // value it sets.
    LoadFromLines(text.split(QLatin1Char('\n')));
}

TKVHelperSetup& GetKVHelperSetup()
{
    // Initialised once, at the first call, and shared by all callers from then on. Reset runs
    // before anyone sees the object, so the second block already has its own font size.
    static TKVHelperSetup setup = [] {
        TKVHelperSetup s;
        s.Reset();
        return s;
    }();
    return setup;
}

QString DecodeCaptionText(const QString& stored)
{
    QString t = stored;
    // The bar is the stored form of a line break, so "a|b" becomes two lines. A caption therefore
    // cannot contain a bar as ordinary text.
    t.replace(QLatin1Char('|'), QStringLiteral("\r\n"));
    return t;
}

QString EncodeCaptionText(const QString& text)
{
    return ReplaceLineBreaks(text, QStringLiteral("|"));
}

// ---------------------------------------------------------------------------

QString TUserPrinterDef::FileName() { return ProgramFile(QStringLiteral("KORVA.INI")); }

void TUserPrinterDef::Reset()
{
    // The assignment below replaces every member, so the subscriber's handler is set aside first;
    // otherwise later calls of publish would have lost it.
    auto handler = std::move(OnPublish);
    // Says whether GetPdfFolder is running further up the call chain. A reset must not clear it,
    // or a nested call would start the folder search again.
    const bool inPdf = inPdfFolder_;
    *this = TUserPrinterDef();
    OnPublish = std::move(handler);
    inPdfFolder_ = inPdf;
}

void TUserPrinterDef::MirrorToHelperSetup(bool reset)
{
    TKVHelperSetup& h = GetKVHelperSetup();
    // The reset values of the helper are its own and need not equal those of this class; the
    // printer dialog, for example, is on here and the font is Tahoma 9.
    if (reset) {
        h.AttachFolder.clear();
        h.PdfFolder.clear();
        h.DefaultPrinter.clear();
        h.DbIn.clear();
        h.DuplexType = 0;
        h.FaxPrinter.clear();
        h.UsePrinterDialog = true;
        h.BinName2.clear();
        h.BinFirstPage2.clear();
        h.BinSecondPage2.clear();
        h.ListCopies = 1;
        // Captions and counts are missing from the copy below because the key table reads them
        // straight into the helper. This branch is what clears them before a new read.
        h.CopyCaptions.fill(QString());
        h.CopyCounts.fill(1);
        h.DefaultFont = TDefaultFont{QStringLiteral("Tahoma"), 9, tcolor::clBlack, 0};
        return;
    }
    h.AttachFolder = AttachFolder;
    // Not a plain copy: the call may create the folder, switch to the common one and write
    // KORVA.INI. When it comes from within GetPdfFolder, it just returns the current path.
    h.PdfFolder = GetPdfFolder();
    h.DefaultPrinter = DefaultPrinter;
    h.DbIn = DbIn;
    h.DuplexType = DuplexType;
    h.FaxPrinter = FaxPrinter;
    h.UsePrinterDialog = UsePrinterDialog;
    h.BinName2 = BinName2;
    h.BinFirstPage2 = BinFirstPage2;
    h.BinSecondPage2 = BinSecondPage2;
    h.ListCopies = ListCopies;
    h.DefaultFont = DefaultFont;
}

void TUserPrinterDef::ReadWorkstationSettings()
{
    // Everything is reset and published before the file is opened, so a failed read leaves defined
    // values and not those of an earlier read. Listeners are told twice, first of the defaults and
    // then of the final values.
    Reset();
    MirrorToHelperSetup(true);
    publish();
    try {
        TFastIniFile ini(FileName());
        // Taken from the operating system's locale and not from a key of the file.
        LanguageName = QLocale::languageToString(QLocale::system().language());
        // Fields change one by one as the loop runs, so after an exception midway the keys already
        // read keep their file values.
        for (const IniKey& k : Keys(*this))
            k.read(ini);
    } catch (const std::exception&) {
        // KORVA.INI held by another program or unreadable: the reset values stand, and it is read at the next start
    }
    try {
        // Runs even after a failed read and then passes on the values at hand. It has its own
        // handler because it can touch folders and the file; an error is shown, and the final
        // publish still takes place.
        MirrorToHelperSetup(false);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    publish();
}

// Unlike the reader it lets file errors out to the caller, and the helper setup and the listeners
// are then not updated.
void TUserPrinterDef::WriteWorkstationSettings(int mask)
{
    {
        // The inner scope ends the file object before MirrorToHelperSetup runs, since that call
        // can open and write the same file again through GetPdfFolder.
        TFastIniFile ini(FileName());
        ini.LockForUpdate();
        const auto keys = Keys(*this);
        // Groups are written in this fixed order whatever the mask: mail plus folders writes the
        // mail keys and then the folder keys. Keys of groups left out are not handed to the file
        // object. A mask of 0 writes no key but still updates the file and publishes.
        for (int group : {int(wgMail), int(wgAdressFinder), int(wgFolders), int(wgScheduler), int(wgLayout)}) {
            if (!(mask & group))
                continue;
            for (const IniKey& k : keys)
                if (k.group == group)
                    k.write(ini);
        }
        ini.UpdateFile();
    }
    MirrorToHelperSetup(false);
    publish();
}

QString TUserPrinterDef::GetPdfFolder()
{
    // Reached when the write at the end of this method mirrors the settings and so asks for the
    // folder again. By then PdfFolder holds its final value; without this return the two methods
    // would call each other endlessly.
    if (inPdfFolder_)
        return PdfFolder;
    inPdfFolder_ = true;
    // Clears the flag on each way out, early returns and exceptions included; a flag left set
    // would turn later calls into plain reads of the path.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inPdfFolder_};
    // The usual case: the folder is there, and nothing is created or written.
    if (!PdfFolder.isEmpty() && FolderExists(PdfFolder))
        return PdfFolder;
    try {
        if (!PdfFolder.isEmpty())
            ForceFolder(PdfFolder);
    } catch (const EFileError&) {
        // a PDF folder that cannot be made falls back to the common one below
    }
    // Tested anew after the attempt above, so a configured folder that could be made is kept.
    // Otherwise the common folder takes its place in the field too, and the write below stores it
    // as the new setting.
    if (PdfFolder.isEmpty() || !FolderExists(PdfFolder)) {
        PdfFolder = GetPdfCommonFolder();
        try {
            ForceFolder(PdfFolder);
        } catch (const EFileError&) {
            // no PDF folder can be made: the path stays set, and writing a PDF there names its own error
        }
    }
    try {
        // Writes the folder group alone, so values of other groups changed in memory are not saved
        // as a side effect of asking for a path. It also runs when the configured folder was
        // merely created and its path is unchanged.
        WriteWorkstationSettings(wgFolders);
    } catch (const std::exception&) {
        // KORVA.INI held by another program: the folder stays usable for this run and is written at the next change
    }
    return PdfFolder;
}
