#include "longtext/actions/rvactionsresource.h"

#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

#include "foundation/apperrors.h"
#include "foundation/classregistry.h"
#include "longtext/actions/insertactions.h"
#include "longtext/actions/objectactions.h"
#include "longtext/actions/fileactions.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/rvaeditactions.h"
#include "longtext/actions/rvafind.h"
#include "longtext/actions/rvalist.h"
#include "longtext/actions/rvapara.h"
#include "longtext/actions/rvatext.h"
#include "longtext/actions/tableactions.h"
#include "longtext/printing/printactions.h"

namespace {

QHash<QString, TRVActionFactory>& Factories()
{
    static QHash<QString, TRVActionFactory> map;
    return map;
}

QList<QPointer<TrvActionsResource>>& Modules()
{
    static QList<QPointer<TrvActionsResource>> list;
    return list;
}

void RegisterBuiltIns()
{
    static bool done = false;
    if (std::exchange(done, true))
        return;
    auto add = [](const QString& name, TRVActionFactory f) {
        if (!Factories().contains(name))
            Factories().insert(name, std::move(f));
    };
#define RV_BUILTIN(T) add(QStringLiteral(#T), [](QObject* o) -> TrvCustomAction* { return new T(o); })
    RV_BUILTIN(TrvActionUndo);
    RV_BUILTIN(TrvActionRedo);
    RV_BUILTIN(TrvActionCut);
    RV_BUILTIN(TrvActionCopy);
    RV_BUILTIN(TrvActionPaste);
    RV_BUILTIN(TrvActionPasteSpecial);
    RV_BUILTIN(TrvActionSelectAll);
    RV_BUILTIN(TrvActionCharCase);
    RV_BUILTIN(TrvActionFind);
    RV_BUILTIN(TrvActionFindNext);
    RV_BUILTIN(TrvActionReplace);
    RV_BUILTIN(TrvActionParagraph);
    RV_BUILTIN(TrvActionIndentInc);
    RV_BUILTIN(TrvActionIndentDec);
    RV_BUILTIN(TrvActionFonts);
    RV_BUILTIN(TrvActionFontEx);
    RV_BUILTIN(TrvActionFontBold);
    RV_BUILTIN(TrvActionFontItalic);
    RV_BUILTIN(TrvActionFontUnderline);
    RV_BUILTIN(TrvActionFontStrikeout);
    RV_BUILTIN(TrvActionFontGrow);
    RV_BUILTIN(TrvActionFontShrink);
    RV_BUILTIN(TrvActionFontGrowOnePoint);
    RV_BUILTIN(TrvActionFontShrinkOnePoint);
    RV_BUILTIN(TrvActionWordWrap);
    RV_BUILTIN(TrvActionAlignLeft);
    RV_BUILTIN(TrvActionAlignRight);
    RV_BUILTIN(TrvActionAlignCenter);
    RV_BUILTIN(TrvActionAlignJustify);
    RV_BUILTIN(TrvActionFontAllCaps);
    RV_BUILTIN(TrvActionFontOverline);
    RV_BUILTIN(TrvActionFontColor);
    RV_BUILTIN(TrvActionFontBackColor);
    RV_BUILTIN(TrvActionParaColor);
    RV_BUILTIN(TrvActionParaBorder);
    RV_BUILTIN(TrvActionParaList);
    RV_BUILTIN(TrvActionParaBullets);
    RV_BUILTIN(TrvActionParaNumbering);
    RV_BUILTIN(TrvActionTextRTL);
    RV_BUILTIN(TrvActionTextLTR);
    RV_BUILTIN(TrvActionParaRTL);
    RV_BUILTIN(TrvActionParaLTR);
    RV_BUILTIN(TrvActionLineSpacing100);
    RV_BUILTIN(TrvActionLineSpacing150);
    RV_BUILTIN(TrvActionLineSpacing200);
    // Insert, table and object commands.
    RV_BUILTIN(TrvActionInsertPicture);
    RV_BUILTIN(TrvActionInsertHLine);
    RV_BUILTIN(TrvActionInsertSymbol);
    RV_BUILTIN(TrvActionInsertHyperlink);
    RV_BUILTIN(TrvActionShowSpecialCharacters);
    RV_BUILTIN(TrvActionColor);
    RV_BUILTIN(TrvActionFillColor);
    RV_BUILTIN(TrvActionInsertPageBreak);
    RV_BUILTIN(TrvActionRemovePageBreak);
    RV_BUILTIN(TrvActionItemProperties);
    RV_BUILTIN(TrvActionBackground);
    RV_BUILTIN(TrvActionInsertTable);
    RV_BUILTIN(TrvActionTableInsertRowsAbove);
    RV_BUILTIN(TrvActionTableInsertRowsBelow);
    RV_BUILTIN(TrvActionTableInsertColLeft);
    RV_BUILTIN(TrvActionTableInsertColRight);
    RV_BUILTIN(TrvActionTableDeleteRows);
    RV_BUILTIN(TrvActionTableDeleteCols);
    RV_BUILTIN(TrvActionTableDeleteTable);
    RV_BUILTIN(TrvActionTableMergeCells);
    RV_BUILTIN(TrvActionTableSplitCells);
    RV_BUILTIN(TrvActionTableSelectTable);
    RV_BUILTIN(TrvActionTableSelectRows);
    RV_BUILTIN(TrvActionTableSelectCols);
    RV_BUILTIN(TrvActionTableSelectCell);
    RV_BUILTIN(TrvActionTableCellVAlignTop);
    RV_BUILTIN(TrvActionTableCellVAlignMiddle);
    RV_BUILTIN(TrvActionTableCellVAlignBottom);
    RV_BUILTIN(TrvActionTableCellVAlignDefault);
    RV_BUILTIN(TrvActionTableProperties);
    RV_BUILTIN(TrvActionTableGrid);
    RV_BUILTIN(TrvActionTableCellLeftBorder);
    RV_BUILTIN(TrvActionTableCellRightBorder);
    RV_BUILTIN(TrvActionTableCellTopBorder);
    RV_BUILTIN(TrvActionTableCellBottomBorder);
    RV_BUILTIN(TrvActionTableCellAllBorders);
    RV_BUILTIN(TrvActionTableCellNoBorders);
    RegisterDocumentCommands();
    RV_BUILTIN(TrvActionPrintPreview);
    RV_BUILTIN(TrvActionPrint);
    RV_BUILTIN(TrvActionQuickPrint);
    RV_BUILTIN(TrvActionPageSetup);
    RV_BUILTIN(TrvActionNew);
    RV_BUILTIN(TrvActionOpen);
    RV_BUILTIN(TrvActionSave);
    RV_BUILTIN(TrvActionSaveAs);
    RV_BUILTIN(TrvActionExport);
    RV_BUILTIN(TrvActionInsertFile);
#undef RV_BUILTIN
}

// Settings of the module that differ from a class's defaults: written as
// properties (a class without the property keeps it as a dynamic one).
void ApplyModuleSettings(const QString& name, TrvCustomAction* a)
{
    static const QHash<QString, QList<QPair<const char*, QVariant>>> settings = {
        {QStringLiteral("rvActionSaveAs1"), {{"DialogTitle", QStringLiteral("Save As")}}},
        {QStringLiteral("rvActionExport1"),
         {{"DialogTitle", QStringLiteral("Export")},
          {"ImagePrefix", QStringLiteral("img")},
          {"SaveOptions", QStringList{QStringLiteral("rvsoForceNonTextCSS")}}}},
        {QStringLiteral("rvActionIndentInc1"), {{"IndentMax", 200}}},
        {QStringLiteral("rvActionTableInsertRowsBelow1"), {{"AllowMultiple", true}}},
        {QStringLiteral("rvActionColor1"), {{"Color", QStringLiteral("clWindow")}}},
        {QStringLiteral("rvActionInsertPicture1"),
         {{"VAlign", QStringLiteral("rvvaBaseline")}, {"DefaultExt", QStringLiteral("bmp")}}},
        {QStringLiteral("rvActionInsertHyperlink1"), {{"SpaceFiller", QStringLiteral(" ")}}},
    };
    for (const auto& [prop, value] : settings.value(name))
        a->setProperty(prop, value);
}

QKeySequence ModuleShortcut(const QString& name)
{
    static const QHash<QString, QKeySequence> keys = {
        {QStringLiteral("rvActionNew1"), QKeySequence(Qt::CTRL | Qt::Key_N)},
        {QStringLiteral("rvActionOpen1"), QKeySequence(Qt::CTRL | Qt::Key_O)},
        {QStringLiteral("rvActionSave1"), QKeySequence(Qt::CTRL | Qt::Key_S)},
        {QStringLiteral("rvActionPrint1"), QKeySequence(Qt::CTRL | Qt::Key_P)},
        {QStringLiteral("rvActionCut1"), QKeySequence(Qt::CTRL | Qt::Key_X)},
        {QStringLiteral("rvActionCopy1"), QKeySequence(Qt::CTRL | Qt::Key_C)},
        {QStringLiteral("rvActionPaste1"), QKeySequence(Qt::CTRL | Qt::Key_V)},
        {QStringLiteral("rvActionSelectAll1"), QKeySequence(Qt::CTRL | Qt::Key_A)},
        {QStringLiteral("rvActionUndo1"), QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {QStringLiteral("rvActionRedo1"), QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {QStringLiteral("rvActionFontBold1"), QKeySequence(Qt::CTRL | Qt::Key_B)},
        {QStringLiteral("rvActionFontItalic1"), QKeySequence(Qt::CTRL | Qt::Key_I)},
        {QStringLiteral("rvActionFontUnderline1"), QKeySequence(Qt::CTRL | Qt::Key_U)},
        {QStringLiteral("rvActionFind1"), QKeySequence(Qt::CTRL | Qt::Key_F)},
        {QStringLiteral("rvActionFindNext1"), QKeySequence(Qt::Key_F3)},
        {QStringLiteral("rvActionReplace1"), QKeySequence(Qt::CTRL | Qt::Key_H)},
        {QStringLiteral("rvActionInsertPageBreak1"), QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {QStringLiteral("rvActionItemProperties1"), QKeySequence(Qt::ALT | Qt::Key_Return)},
        {QStringLiteral("rvActionCharCase1"), QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        {QStringLiteral("rvActionTableSelectTable1"), QKeySequence(Qt::ALT | Qt::Key_Clear)},
    };
    return keys.value(name);
}

// The short sign an icon shows.
QString IconSign(const QString& name)
{
    static const QHash<QString, QString> signs = {
        {QStringLiteral("rvActionFontBold1"), QStringLiteral("B")},
        {QStringLiteral("rvActionFontItalic1"), QStringLiteral("I")},
        {QStringLiteral("rvActionFontUnderline1"), QStringLiteral("U")},
        {QStringLiteral("rvActionFontStrikeout1"), QStringLiteral("S")},
        {QStringLiteral("rvActionFontShrinkOnePoint1"), QStringLiteral("A-")},
        {QStringLiteral("rvActionFontGrowOnePoint1"), QStringLiteral("A+")},
        {QStringLiteral("rvActionFontColor1"), QStringLiteral("A")},
        {QStringLiteral("rvActionFontBackColor1"), QStringLiteral("ab")},
        {QStringLiteral("rvActionUndo1"), QStringLiteral("\u21b6")},
        {QStringLiteral("rvActionRedo1"), QStringLiteral("\u21b7")},
        {QStringLiteral("rvActionCut1"), QStringLiteral("\u2702")},
        {QStringLiteral("rvActionParaBullets1"), QStringLiteral("\u2022")},
        {QStringLiteral("rvActionParaNumbering1"), QStringLiteral("1.")},
        {QStringLiteral("rvActionFind1"), QStringLiteral("?")},
        {QStringLiteral("rvActionInsertHyperlink1"), QStringLiteral("@")},
    };
    if (signs.contains(name))
        return signs.value(name);
    // The capitals of the name after "rvAction", at most two.
    QString caps;
    for (QChar c : name.mid(8))
        if (c.isUpper() && caps.size() < 2)
            caps += c;
    return caps.isEmpty() ? QStringLiteral("·") : caps;
}

// The freedesktop icon names of a command, the first the theme has wins.
QStringList ThemeIconNames(const QString& name)
{
    static const QHash<QString, QStringList> names = [] {
        const std::initializer_list<std::pair<const char*, const char*>> table = {
            {"New1", "document-new"},
            {"Open1", "document-open"},
            {"Save1", "document-save"},
            {"SaveAs1", "document-save-as"},
            {"Export1", "document-export"},
            {"PrintPreview1", "document-print-preview"},
            {"Print1", "document-print"},
            {"QuickPrint1", "document-print-direct document-print"},
            {"Cut1", "edit-cut"},
            {"Copy1", "edit-copy"},
            {"Paste1", "edit-paste"},
            {"Paragraph1", "format-paragraph"},
            {"IndentInc1", "format-indent-more"},
            {"IndentDec1", "format-indent-less"},
            {"PasteSpecial1", "edit-paste-special edit-paste-style"},
            {"SelectAll1", "edit-select-all"},
            {"Undo1", "edit-undo"},
            {"Redo1", "edit-redo"},
            {"Fonts1", "preferences-desktop-font font"},
            {"FontEx1", "preferences-desktop-font dialog-text-and-font"},
            {"FontBold1", "format-text-bold"},
            {"FontItalic1", "format-text-italic"},
            {"FontUnderline1", "format-text-underline"},
            {"FontStrikeout1", "format-text-strikethrough"},
            {"FontGrow1", "format-font-size-more"},
            {"FontShrink1", "format-font-size-less"},
            {"FontGrowOnePoint1", "format-font-size-more"},
            {"FontShrinkOnePoint1", "format-font-size-less"},
            {"WordWrap1", "text-wrap"},
            {"AlignLeft1", "format-justify-left"},
            {"AlignRight1", "format-justify-right"},
            {"AlignCenter", "format-justify-center"},
            {"AlignJustify1", "format-justify-fill"},
            {"InsertTable1", "insert-table"},
            {"TableInsertRowsAbove1", "edit-table-insert-row-above"},
            {"TableInsertRowsBelow1", "edit-table-insert-row-below"},
            {"TableInsertColLeft1", "edit-table-insert-column-left"},
            {"TableInsertColRight1", "edit-table-insert-column-right"},
            {"TableDeleteRows1", "edit-table-delete-row"},
            {"TableDeleteCols1", "edit-table-delete-column"},
            {"TableDeleteTable1", "edit-table-delete delete_table"},
            {"TableMergeCells1", "edit-table-cell-merge"},
            {"TableSplitCells1", "edit-table-cell-split"},
            {"TableSelectTable1", "table"},
            {"TableSelectRows1", "insert-table-row"},
            {"TableSelectCols1", "show_table_column"},
            {"TableSelectCell1", "select-rectangular"},
            {"FontAllCaps1", "format-text-uppercase"},
            {"FontOverline1", "format-text-overline"},
            {"Find1", "edit-find"},
            {"FindNext1", "edit-find-next go-down-search"},
            {"Replace1", "edit-find-replace"},
            {"FontColor1", "format-text-color"},
            {"FontBackColor1", "format-text-background draw-highlight"},
            {"ParaColor1", "format-fill-color"},
            {"Color1", "color-fill"},
            {"FillColor1", "format-fill-color"},
            {"InsertFile1", "insert-text document-import"},
            {"InsertPicture1", "insert-image"},
            {"LineSpacing1001", "format-line-spacing-normal"},
            {"LineSpacing1501", "format-line-spacing-one-half text_line_spacing"},
            {"LineSpacing2001", "format-line-spacing-double"},
            {"InsertPageBreak1", "insert-page-break"},
            {"RemovePageBreak1", "remove-page-break"},
            {"TableCellVAlignTop1", "format-align-vertical-top"},
            {"TableCellVAlignMiddle1", "format-align-vertical-center"},
            {"TableCellVAlignBottom1", "format-align-vertical-bottom"},
            {"TableCellVAlignDefault1", "format-align-vertical-baseline align-vertical-baseline"},
            {"ParaBorder1", "format-border-set-external"},
            {"ItemProperties1", "document-properties"},
            {"InsertHLine1", "insert-horizontal-rule"},
            {"InsertHyperlink1", "insert-link"},
            {"TableProperties1", "table-properties configure"},
            {"TableGrid1", "show-grid"},
            {"ParaList1", "format-list-unordered"},
            {"InsertSymbol1", "insert-special-character character-set"},
            {"TableCellLeftBorder1", "format-border-set-left"},
            {"TableCellRightBorder1", "format-border-set-right"},
            {"TableCellTopBorder1", "format-border-set-top"},
            {"TableCellBottomBorder1", "format-border-set-bottom"},
            {"TableCellAllBorders1", "format-border-set-all"},
            {"TableCellNoBorders1", "format-border-set-none"},
            {"ParaBullets1", "format-list-unordered"},
            {"ParaNumbering1", "format-list-ordered"},
            {"Background1", "fill-color"},
            {"PageSetup1", "document-page-setup"},
            {"TextRTL1", "format-text-direction-rtl"},
            {"TextLTR1", "format-text-direction-ltr"},
            {"ParaRTL1", "format-text-direction-rtl"},
            {"ParaLTR1", "format-text-direction-ltr"},
            {"CharCase1", "format-text-capitalize format-text-lowercase"},
            {"ShowSpecialCharacters1", "format-text-show-special-characters"},
            {"SpellCheck1", "tools-check-spelling"},
        };
        QHash<QString, QStringList> map;
        for (const auto& [action, icons] : table)
            map.insert(QStringLiteral("rvAction") + QLatin1String(action),
                       QString::fromLatin1(icons).split(QLatin1Char(' ')));
        return map;
    }();
    return names.value(name);
}

enum class TIconState { Normal, Disabled, Hot };

QImage DrawIcon(const QString& name, TIconState state)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QString category = RVActionCategory(name);
    QColor base = category == QLatin1String("RVE Table")       ? QColor(0, 120, 60)
                  : category == QLatin1String("RVE Paragraph") ? QColor(40, 70, 160)
                  : category == QLatin1String("RVE Text")      ? QColor(20, 20, 20)
                  : category == QLatin1String("RVE File")      ? QColor(150, 90, 0)
                                                               : QColor(60, 60, 90);
    if (state == TIconState::Disabled)
        base = QColor(160, 160, 160);
    else if (state == TIconState::Hot)
        base = base.lighter(160);
    if (name.startsWith(QLatin1String("rvActionAlign"))) {
        p.setPen(QPen(base, 1.5));
        for (int i = 0; i < 4; ++i) {
            const int w = i % 2 ? 8 : 12;
            int x = 2;
            if (name.contains(QLatin1String("Right")))
                x = 14 - w;
            else if (name.contains(QLatin1String("Center")))
                x = 8 - w / 2;
            else if (name.contains(QLatin1String("Justify")))
                x = 2;
            p.drawLine(x, 3 + i * 3, name.contains(QLatin1String("Justify")) ? 14 : x + w, 3 + i * 3);
        }
        return img;
    }
    QFont f(QStringLiteral("DejaVu Sans"));
    const QString sign = IconSign(name);
    f.setPixelSize(sign.size() > 1 ? 8 : 12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(base);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, sign);
    return img;
}

} // namespace

void RegisterRVActionClass(const QString& className, TRVActionFactory factory)
{
    RegisterBuiltIns();
    Factories().insert(className, std::move(factory));
    for (const QPointer<TrvActionsResource>& m : std::as_const(Modules()))
        if (m)
            m->Fill();
}

void UnregisterRVActionClass(const QString& className)
{
    Factories().remove(className);
}

const QStringList& RVActionNames()
{
    static const QStringList names = QStringLiteral(
        "rvActionNew1 rvActionOpen1 rvActionSave1 rvActionSaveAs1 rvActionExport1 rvActionPrintPreview1 "
        "rvActionPrint1 rvActionQuickPrint1 rvActionCut1 rvActionCopy1 rvActionPaste1 rvActionParagraph1 "
        "rvActionIndentInc1 rvActionIndentDec1 rvActionPasteSpecial1 rvActionSelectAll1 rvActionUndo1 "
        "rvActionRedo1 rvActionFonts1 rvActionFontEx1 rvActionFontBold1 rvActionFontItalic1 "
        "rvActionFontUnderline1 rvActionFontStrikeout1 rvActionFontGrow1 rvActionFontShrink1 "
        "rvActionFontGrowOnePoint1 rvActionFontShrinkOnePoint1 rvActionWordWrap1 rvActionAlignLeft1 "
        "rvActionAlignRight1 rvActionAlignCenter rvActionAlignJustify1 rvActionInsertTable1 "
        "rvActionTableInsertRowsAbove1 rvActionTableInsertRowsBelow1 rvActionTableInsertColLeft1 "
        "rvActionTableInsertColRight1 rvActionTableDeleteRows1 rvActionTableDeleteCols1 "
        "rvActionTableDeleteTable1 rvActionTableMergeCells1 rvActionTableSplitCells1 rvActionTableSelectTable1 "
        "rvActionTableSelectRows1 rvActionTableSelectCols1 rvActionTableSelectCell1 rvActionFontAllCaps1 "
        "rvActionFontOverline1 rvActionFind1 rvActionFindNext1 rvActionReplace1 rvActionFontColor1 "
        "rvActionFontBackColor1 rvActionParaColor1 rvActionColor1 rvActionFillColor1 rvActionInsertFile1 "
        "rvActionInsertPicture1 rvActionLineSpacing1001 rvActionLineSpacing1501 rvActionLineSpacing2001 "
        "rvActionInsertPageBreak1 rvActionRemovePageBreak1 rvActionTableCellVAlignTop1 "
        "rvActionTableCellVAlignMiddle1 rvActionTableCellVAlignBottom1 rvActionTableCellVAlignDefault1 "
        "rvActionParaBorder1 rvActionItemProperties1 rvActionInsertHLine1 rvActionInsertHyperlink1 "
        "rvActionTableProperties1 rvActionTableGrid1 rvActionParaList1 rvActionInsertSymbol1 "
        "rvActionTableCellLeftBorder1 rvActionTableCellRightBorder1 rvActionTableCellTopBorder1 "
        "rvActionTableCellBottomBorder1 rvActionTableCellAllBorders1 rvActionTableCellNoBorders1 "
        "rvActionParaBullets1 rvActionParaNumbering1 rvActionBackground1 rvActionPageSetup1 rvActionTextRTL1 "
        "rvActionTextLTR1 rvActionParaRTL1 rvActionParaLTR1 rvActionCharCase1 rvActionShowSpecialCharacters1 "
        "rvActionSpellCheck1")
                                          .split(QLatin1Char(' '));
    return names;
}

QString RVActionClassName(const QString& actionName)
{
    QString n = actionName;
    if (!n.isEmpty() && n.back() == QLatin1Char('1'))
        n.chop(1);
    return QStringLiteral("T") + n;
}

QString RVActionCategory(const QString& name)
{
    const QString n = name.mid(8);
    static const QSet<QString> file = {"New1", "Open1", "Save1", "SaveAs1", "Export1", "PrintPreview1",
                                       "Print1", "QuickPrint1", "PageSetup1"};
    static const QSet<QString> edit = {"Cut1", "Copy1", "Paste1", "PasteSpecial1", "SelectAll1", "Undo1",
                                       "Redo1", "Find1", "FindNext1", "Replace1", "CharCase1"};
    if (file.contains(n))
        return QStringLiteral("RVE File");
    if (edit.contains(n))
        return QStringLiteral("RVE Edit");
    if (n.startsWith(QLatin1String("Table")) || n == QLatin1String("InsertTable1"))
        return QStringLiteral("RVE Table");
    if (n.startsWith(QLatin1String("Font")) || n == QLatin1String("Fonts1"))
        return QStringLiteral("RVE Text");
    if (n.startsWith(QLatin1String("Insert")))
        return QStringLiteral("RVE Insert");
    if (n == QLatin1String("ParaBullets1") || n == QLatin1String("ParaNumbering1") ||
        n == QLatin1String("ParaList1"))
        return QStringLiteral("RVE List");
    if (n.contains(QLatin1String("RTL")) || n.contains(QLatin1String("LTR")))
        return QStringLiteral("RVE BiDi");
    if (n == QLatin1String("SpellCheck1"))
        return QStringLiteral("RVE Spell Check");
    if (n.startsWith(QLatin1String("Para")) || n.startsWith(QLatin1String("Align")) ||
        n.startsWith(QLatin1String("Indent")) || n.startsWith(QLatin1String("LineSpacing")) ||
        n == QLatin1String("Paragraph1"))
        return QStringLiteral("RVE Paragraph");
    return QStringLiteral("RVE Miscellaneous");
}

TrvActionsResource::TrvActionsResource(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("rvActionsResource"));
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    for (const QString& name : RVActionNames()) {
        ilNormal16.Add(DrawIcon(name, TIconState::Normal));
        ilDisabled16.Add(DrawIcon(name, TIconState::Disabled));
        ilHot16.Add(DrawIcon(name, TIconState::Hot));
    }
    RegisterBuiltIns();
    Modules().removeAll(nullptr);
    Modules().append(this);
    Fill();
}

TrvActionsResource::~TrvActionsResource()
{
    Modules().removeAll(this);
}

TrvCustomAction* TrvActionsResource::Action(const QString& name) const
{
    return actions_.value(name);
}

int TrvActionsResource::ImageIndex(const QString& name) const
{
    return int(RVActionNames().indexOf(name));
}

void TrvActionsResource::Fill()
{
    for (const QString& name : RVActionNames())
        if (!actions_.value(name))
            Make(name);
}

void TrvActionsResource::Make(const QString& name)
{
    const QString cls = RVActionClassName(name);
    TrvCustomAction* a = nullptr;
    if (const TRVActionFactory f = Factories().value(cls)) {
        RunGuarded([&] { a = f(ActionList1); });
    } else if (TClass c = FindClass(cls); c && InheritsClass(c, &TrvCustomAction::staticMetaObject)) {
        // A command class entered in the class registry with an invokable (QObject*) constructor.
        QObject* made = c->newInstance(Q_ARG(QObject*, ActionList1));
        a = qobject_cast<TrvCustomAction*>(made);
        if (!a)
            delete made;
    }
    if (!a)
        return;
    a->setParent(ActionList1);
    a->setObjectName(name);
    a->setProperty("Category", RVActionCategory(name));
    if (const QKeySequence key = ModuleShortcut(name); !key.isEmpty())
        a->setShortcut(key);
    ApplyModuleSettings(name, a);
    // The desktop theme's picture; a drawn one only where the theme has none.
    QIcon icon = ThemeIcon(ThemeIconNames(name));
    if (icon.isNull()) {
        const int index = ImageIndex(name);
        icon.addPixmap(QPixmap::fromImage(ilNormal16.Image(index)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(ilDisabled16.Image(index)), QIcon::Disabled);
        icon.addPixmap(QPixmap::fromImage(ilHot16.Image(index)), QIcon::Active);
    }
    a->setIcon(icon);
    a->UpdateTexts();
    actions_.insert(name, a);
    Q_EMIT ActionAdded(a);
}

QList<TrvCustomAction*> ActionsOf(QObject* actionList)
{
    QList<TrvCustomAction*> list;
    if (actionList)
        for (QObject* child : actionList->children())
            if (auto* a = qobject_cast<TrvCustomAction*>(child))
                list << a;
    return list;
}
