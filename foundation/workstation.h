// The output setup of documents and the workstation's settings in "KORVA.INI".
#pragma once
#include "platform/colors.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace db { class Field; }

// A default font: name, size, colour and style bits (bold 1, italic 2, underline 4).
struct TDefaultFont {
    QString Name = QStringLiteral("ARIAL");
    int Size = 10;
    TColor Color = tcolor::clBlack;
    int Style = 0;
};

// One positioned text block of the output setup.
struct TKVTextBlock {
    int Left = 20;
    int Top = 20;
    int Width = 150;
    QString FontName = QStringLiteral("ARIAL");
    int FontSize = 24;
    TColor Color = 8421504;
};

// The output setup the documents and long-text code reads: copies of the
// workstation's output values, the copy captions and counts of the 14 output
// kinds, the default text font and two positioned text blocks (settings row 652).
class TKVHelperSetup {
public:
    static constexpr int OutputKinds = 14;

    QString AttachFolder;
    QString PdfFolder;
    QString DefaultPrinter;
    QString DbIn;
    int DuplexType = 0;
    QString FaxPrinter;
    bool UsePrinterDialog = true;
    QString BinName2;
    QString BinFirstPage2;
    QString BinSecondPage2;
    int ListCopies = 1;
    std::array<QString, OutputKinds> CopyCaptions;
    std::array<int, OutputKinds> CopyCounts{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    TDefaultFont DefaultFont{QStringLiteral("Tahoma"), 9, tcolor::clBlack, 0};
    std::array<TKVTextBlock, 2> TextBlocks;
    QString TemplateRoot;

    // The two text blocks to their defaults.
    void Reset();
    // The two text blocks from 12 lines: 1 to 6 the first (left, top, width, font
    // name, size, colour), 7 to 12 the second; a missing or non-integer line gives
    // the default, an empty font name "ARIAL".
    void LoadFromLines(const QStringList& lines);
    // The same from a memo field of the current record.
    void LoadFromField(db::Field& memo);
};

TKVHelperSetup& GetKVHelperSetup();

// The workstation's settings from "KORVA.INI" beside the program.
class TUserPrinterDef {
public:
    // Writer groups.
    enum Group : int { wgScheduler = 1, wgLayout = 2, wgMail = 4, wgFolders = 8, wgAdressFinder = 16 };

    TUserPrinterDef() = default;

    // MAIL (the profile password is held in memory only, never written)
    bool MapiMail = false;
    QString MapiIndex;
    int MapiKind = 0;
    QString MapiProfile;
    QString MapiProfilePassword;
    // PRINTERS
    int DuplexType = 0;
    QString DefaultPrinter;
    QString FaxPrinter;
    QString ScriptPrinter;
    // quotes
    QString QuoteAnswercontact = QStringLiteral("------------- Ihre Nachricht ---------------");
    bool QuoteAutoAnswercontact = true;
    QString QuoteAnswercontactVS = QStringLiteral("---- Antwort vom  ----");
    bool QuoteAutoAnswercontactVS = true;
    // layout
    int CanChangeCloseOrder = 100;
    bool InCludeNumbernSelector = true;
    bool InCludePartsNoSelector = false;
    bool InCludeAdressGroupSelector = true;
    bool AdressSecondGray = false;
    bool LayoutDataGridCanChange = false;
    QString DataGridGoNextColOrder = QStringLiteral("Bezeichnung1");
    QString DataGridGoNextColPurchase = QStringLiteral("Bezeichnung1");
    int DatagridHighWidth = 1;
    bool LayoutZZSKAfterSumme = true;
    bool DefaultExPage = false;
    bool NoneTaxUser = false;
    int QuoteCharCount = 80;
    int ForceNewOrderAdressChanger = 0;
    int SoftReturnMaxLines = 10;
    QChar SoftReturnChar = QChar(0x00AC);
    QString CashGrayText = QStringLiteral("Rechnung wurde bezahlt.");
    QString CashGrayTextPart = QStringLiteral("Noch offener Betrag: [OPEN] , gezahlt: [IN]");
    QString CashRechnungIdent = QStringLiteral("BAR");
    // scheduler
    double SchedulerDayTime = 9.0 / 24;   // time of day (TDateTime fraction)
    bool SchedulerWakeup = true;
    int TimeColorsCount = 99;
    int InternMemoMaxCount = 20;
    int ListCopies = 1;
    // tolerances
    bool UseOnlySoundex = true;
    int Sharpness = 70;
    int DoublecheckSharpness = 66;
    int SoundexLevels = 7;             // bits 1, 2, 4
    int UserFontSizeDatagrid = 0;
    int FirstFocusOrder = 5;
    int FirstFocusLetter = 4;
    int DatagridSecondHeigth = 60;
    int DatagridHeigth = 600;
    int RTFHeigth = 100;
    int PayInAutoIntern = 0;
    bool ClickSound = false;
    bool AutoHis = false;
    bool NewArtlager = true;
    QString ContactMailSubject = QStringLiteral("INFO");
    bool InsertDateByHTMLMail = true;
    // folders
    QString AttachFolder;
    QString PdfFolder;
    // output
    QString DbIn;
    bool UsePrinterDialog = false;
    QString BinName2;
    QString BinFirstPage2;
    QString BinSecondPage2;
    // fonts and colours
    TDefaultFont DefaultFont;
    TColor ArticleFontColor = 65480;
    TColor ArticleStockColor = 8422504;
    bool UseDefaultFontByTextBlock = false;
    bool UseAutoInsertBriefanrede = false;
    bool UseAutoFormatBriefanrede = true;
    bool MessageAfterPrint = false;
    // the system's language, taken at every read
    QString LanguageName;

    // Called at the start and the end of every read and after every write: the
    // settings object publishes the article colours and the second-currency texts.
    std::function<void()> OnPublish;

    // Every field to its reset value.
    void Reset();
    // Reads "KORVA.INI"; never fails: what cannot be read keeps its reset value.
    void ReadWorkstationSettings();
    // Writes the groups of the mask in the order 4, 16, 8, 1, 2. Errors reach the caller.
    void WriteWorkstationSettings(int mask);
    // Copies the output values into the output setup (with reset: its built-in state).
    void MirrorToHelperSetup(bool reset);
    // The PDF folder, created when needed, else the common "PDF-Dateien" folder;
    // writes group 8 when it created or replaced the folder.
    QString GetPdfFolder();

    // The file's path: "KORVA.INI" in the program folder.
    static QString FileName();

private:
    void publish() { if (OnPublish) OnPublish(); }
    bool inPdfFolder_ = false;
};

// Line breaks of copy captions are stored as "|", of quote texts as "$$%%$$".
QString DecodeCaptionText(const QString& stored);
QString EncodeCaptionText(const QString& text);
