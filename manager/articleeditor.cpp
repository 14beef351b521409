// The article editor: creating or editing one article, its prices and its side windows.
#include "manager/articleeditor.h"

#include "editcontrols/dccombobox.h"
#include "editcontrols/dcedit.h"
#include "editcontrols/editdraw.h"
#include "editcontrols/floatedit.h"
#include "editcontrols/numbertext.h"
#include "editcontrols/onelinetext.h"
#include "editcontrols/popupwindow.h"
#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/fileutils.h"
#include "uikit/channels.h"
#include "foundation/classregistry.h"
#include "foundation/htmllabel.h"
#include "foundation/infofields.h"
#include "uikit/linecalculator.h"
#include "foundation/messagebox.h"
#include "foundation/orderhelpers.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "foundation/workstation.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2launch.h"
#include "manager/articlenumber.h"
#include "manager/articlewindows.h"
#include "partlines/article.h"
#include "partlines/articlestore.h"
#include "foundation/currency.h"
#include "partlines/datagridlines.h"
#include "manager/linepaste.h"
#include "partlines/partlistbridge.h"
#include "partlines/partlistengine.h"
#include "foundation/pricegroups.h"
#include "partlines/pricematrix.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "platform/formatsettings.h"
#include "platform/jpegcodec.h"
#include "uikit/flatbutton.h"
#include "uikit/formlook.h"
#include "editcontrols/editvalidation.h"
#include "editcontrols/messagewindow.h"
#include "editcontrols/messagebubble.h"
#include "uikit/placement.h"
#include "uikit/richeditlinks.h"
#include "editcontrols/textbox.h"
#include "platform/imagereading.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

const QString kLockMessage = QStringLiteral(
    "<B><FONT size=\"8\"><FONT color=\"#FF0000\">Der Zugriff auf die angegebenen Daten ist im Augenblick "
    "gesperrt.</FONT></B><BR><BR>Wahrscheinlich greift ein anderer Benutzer auf diese Daten gerade zu.<BR>Warten "
    "Sie einen Augenblick, und wiederholen dann den Vorgang.</FONT><BR>");
const QString kDeletedMessage = QStringLiteral(
    "<B><FONT size=\"8\"><FONT color=\"#FF0000\">Dieser Artikel wurde anscheinend gerade <b>gelöscht</b>.");
const QString kScannedFolder = QStringLiteral("Artikel/Gescannte Dokumente/");
constexpr int kMaxDropLength = 20000;

// A box that only offers its list: no text is typed, cut or pasted into it.
bool IsListBox(QObject* widget)
{
    auto* combo = dynamic_cast<TDCCustomComboBox*>(widget);
    return combo && combo->Style() == csDropDownList;
}

// The one-line text fields a paste reaches: the number fields read the clipboard themselves.
TDCCustomMaskEdit* OneLineField(QObject* widget)
{
    auto* edit = dynamic_cast<TDCCustomMaskEdit*>(widget);
    if (!edit || edit->isReadOnly() || dynamic_cast<TDCCustomFloatEdit*>(edit) || IsListBox(edit))
        return nullptr;
    return edit;
}

// A digest of a long-text file's bytes; empty when there is no such file. Throws when it is
// there but cannot be read.
QByteArray LongTextDigest(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return {};
    QFile file(fileName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw std::runtime_error(("Die Datei kann nicht gelesen werden: " + fileName).toStdString());
    return hash.result();
}

// A save that certainly wrote nothing: the box leads with that, without "Möglicher Fehler", and
// keeps a path or host of the error on one line.
void ShowNotSaved(const std::exception& e, const QString& leadIn)
{
    if (dynamic_cast<const db::SilentAbort*>(&e))
        return;   // an error event ended the step and wants no message
    SBShowMessage(leadIn + HtmlEscapeKeepingPlaces(ExceptionText(e)));
}

// A number of a price field, exact; false for a text that is no number and for one beyond the
// exact range ("1e400"): the field refuses it when it is taken.
bool TryReadAmount(const QString& text, TExactAmount& value)
{
    try {
        if (TExactAmount::TryParse(text.trimmed(), value))
            return true;
    } catch (const ECurrencyRangeError&) {
        // beyond the exact range: no number
    }
    value = TExactAmount();
    return false;
}

// The same, 0 for a text that is no number.
TExactAmount ReadAmount(const QString& text)
{
    TExactAmount v;
    (void)TryReadAmount(text, v);
    return v;
}

// Whether a price field takes its text as it stands: a number as the program writes it, with no
// more decimals than the field holds.
bool TakesNumber(const TDCFloatEdit* edit)
{
    QString written;
    return CheckNumberText(edit->text(), false, written) == TNumberTextCheck::Taken
           && !edit->DataType()->HasMoreDecimals(edit->text());
}

QString PictureErrorText(const QString& error)
{
    return QStringLiteral("<B>Bild kann nicht übernommen werden:<BR></B>") + HtmlEscape(error);
}

QString N(const TExactAmount& v) { return v.ToText(); }
QString P(const TExactAmount& v) { return v.Format(GetPriceFormat()); }
// A price as its field shows it (EK, VK net, list EK), loaded or worked out: with the price
// format's decimals ("0,00"), unless that would cut decimals off; then as the full number, so
// what is shown is what is stored and what a calculation works from.
QString PriceText(const TExactAmount& v)
{
    const QString formatted = P(v);
    return ReadAmount(formatted) == v ? formatted : N(v);
}
QString Amount(const TExactAmount& v) { return v.Format(GetAmountFormat()); }
// The digits a price field shows of `v`: its whole digits (none before the comma of a value
// below one) and its decimals, at least the `decimals` the field writes.
int ShownDigits(const TExactAmount& v, int decimals)
{
    QString text = v.ToText();
    text.remove(QLatin1Char('-'));
    const qsizetype comma = text.indexOf(GlobalFormat().decimalSeparator);
    QStringView whole = QStringView(text).left(comma < 0 ? text.size() : comma);
    while (!whole.isEmpty() && whole.front() == QLatin1Char('0'))
        whole = whole.mid(1);
    const int own = comma < 0 ? 0 : int(text.size() - comma - 1);
    return int(whole.size()) + std::max(own, decimals);
}
// A price worked out from others, as the currency keeps it: four decimals.
TExactAmount Kept(const TExactAmount& v) { return v.RoundedTo(4); }

// A stored price, read back rounded to the currency's decimals. One beyond the currency range
// (never written by this program) shows as 0 and stays stored as it is unless its field changes.
TExactAmount StoredPrice(double value)
{
    try {
        return StoredAmount(value);
    } catch (const ECurrencyRangeError&) {
        return {};
    }
}

// The net price a factor text gives for EK: a factor ("*1,8", "2"), a surcharge ("+5") or a
// deduction ("-2") exactly; any other formula through the expression evaluator.
TExactAmount ApplyFactorText(const QString& text, const TExactAmount& ek)
{
    static const QRegularExpression factor(QStringLiteral("^\\s*([*/+-]?)\\s*(\\d+(?:,\\d+)?)\\s*$"));
    const QRegularExpressionMatch m = factor.match(text);
    if (m.hasMatch() && GlobalFormat().decimalSeparator == QLatin1Char(',')) {
        const TExactAmount f = ReadAmount(m.captured(2));
        const QString op = m.captured(1);
        if (op == QLatin1String("+"))
            return ek + f;
        if (op == QLatin1String("-"))
            return ek - f;
        if (op == QLatin1String("/"))
            return ek / f;
        return ek * f;
    }
    return TExactAmount::FromDouble(TCustomPriceMatrixer::ApplyPriceMatrix(text, ek.ToDouble()));
}

// The factor as its field shows it, loaded, typed, worked out or a group's: its operator and
// two decimals, as the article stores it ("*1,80", "+5,00"); below one with its zero ("*0,50"),
// a text the field takes back. A text without digits, or one whose code would change its
// operator (a billion), stays as it is.
QString ShownFactor(const QString& text)
{
    const QString factor = ExtractFactorText(text, true);
    if (factor.size() < 2)
        return text;
    QString shown = DecodeFactor(EncodeFactor(factor));
    if (shown.front() != factor.front())
        return text;
    if (shown.size() > 1 && shown[1] == GlobalFormat().decimalSeparator)
        shown.insert(1, QLatin1Char('0'));
    return shown;
}

// EK back from a net price by a factor text, as RemoveFactor does, exactly.
TExactAmount RemoveFactorText(const QString& text, const TExactAmount& net)
{
    const TExactAmount f = ReadAmount(ExtractFactorText(text, false));
    if (text.contains(QLatin1Char('+')))
        return net - f;
    if (text.contains(QLatin1Char('-')))
        return net + f;
    return net / f;   // 0 for a factor of 0
}

void SetLabelColor(QLabel* label, TColor color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ToQColor(color));
    label->setPalette(p);
}

QString CaseText(const QString& text, int mode)
{
    switch (mode) {
    case 1: return AnsiUpperCaseText(text);
    case 2: return AnsiLowerCaseText(text);
    default: return text;
    }
}

// The text after "folder/" with its extension, as the next free "name[n].ext" where taken.
QString UniqueCopyName(const QString& folder, const QString& fileName)
{
    const QFileInfo info(fileName);
    QString target = QDir(folder).filePath(info.fileName());
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(base + QStringLiteral("[") + QString::number(n) + QStringLiteral("]") + ext);
    return target;
}

} // namespace

// ---- pop-up menu

TPartoxPopupMenu::TPartoxPopupMenu(QWidget* owner, std::function<void()> pasteArticle) : TTextoxPopupMenu(owner)
{
    pasteArticle_ = AddItem(QStringLiteral("Artikel einfügen"), 100, nullptr,
                            [paste = std::move(pasteArticle)](TMenuItem*) { paste(); });
}

void TPartoxPopupMenu::UpdateItems(ToxPopupMenu* sender)
{
    TTextoxPopupMenu::UpdateItems(sender);
    if (IsListBox(PopupComponent())) {
        CutItem()->SetEnabled(false);
        PasteItem()->SetEnabled(false);
    }
    if (pasteArticle_)
        pasteArticle_->SetEnabled(ClipboardHasDataGridLines());
}

void TPartoxPopupMenu::ItemClick(TMenuItem* sender)
{
    auto* edit = qobject_cast<TDCCustomFloatEdit*>(PopupComponent());
    if (IsListBox(PopupComponent()) && sender && (sender == CutItem() || sender == PasteItem())) {
        return;
    } else if (edit && sender && sender == CopyItem()) {
        QGuiApplication::clipboard()->setText(N(ReadAmount(edit->text())));
    } else if (edit && sender && sender == PasteItem()) {
        if (!edit->isReadOnly())
            edit->setText(N(ReadAmount(QGuiApplication::clipboard()->text().left(100))));
    } else if (TDCCustomMaskEdit* line = OneLineField(PopupComponent()); line && sender && sender == PasteItem()) {
        PasteOneLine(line, QGuiApplication::clipboard()->text(), OneLineFieldRefusal());
    } else {
        TTextoxPopupMenu::ItemClick(sender);
    }
}

// ---- the form

struct TFArtAppend::LostInsert {
    int id = -1;                // the ID the server gave the insert
    TPartClass sent;            // the article as the insert wrote it
    bool stored = false;        // read back: the insert went in
    bool committed = false;     // the server answered its COMMIT; only the read after it failed
    TArticleRecord record;      // the record as read back
};

TFArtAppend::TFArtAppend(TPartClass* article, db::DataSet* dataSet, std::function<void(bool)> onRefresh,
                         int lockState, int dialogType)
    : TForm(nullptr, QStringLiteral("FArtAppend")), article_(article), dataSet_(dataSet),
      onRefresh_(std::move(onRefresh)), lockState_(lockState), dialogType_(dialogType)
{
    FormCreate();
    ApplyDialogType(dialogType);
}

TFArtAppend::~TFArtAppend()
{
    HideMessageBubble();
    removeWorkingCopy();
}

void TFArtAppend::priceEdit(TDCFloatEdit* edit, QLabel* label, int x, int y, const QString& caption)
{
    label->setText(caption);
    label->move(x, y);
    edit->setGeometry(x, y + 16, 110, 22);
    edit->DataType()->SetKind(deFloat);
    edit->DataType()->SetPrecision(GetPriceDecimals());
    edit->DataType()->SetCurrencyRange(true);
    edit->OnCheckValue = [this, edit](const QString& text) { return priceRefusal(edit, text); };
    edit->OnGetErrorHint = [](QObject*, int, QString& hint) {
        if (hint.isEmpty())   // a check with its own text keeps it
            hint = QStringLiteral("Ungültige Eingabe.");
    };
}

void TFArtAppend::FormCreate()
{
    TSettings& settings = GetTorvelSettings();
    SetPosition(poScreenCenter);
    SetBorderStyle(bsDialog);
    setAcceptDrops(true);
    PopupMenu = new TPartoxPopupMenu(this, [this] { PasteArticle(); });
    // every field and button on one page that scrolls where the screen is lower than the form
    Fields = new QScrollArea(this);
    Fields->setObjectName(QStringLiteral("Fields"));
    Fields->setFrameShape(QFrame::NoFrame);
    auto* fields = new QWidget(Fields);

    auto label = [fields](const QString& text, int x, int y) {
        auto* l = new QLabel(text, fields);
        l->move(x, y);
        return l;
    };
    auto edit = [fields](const QString& name, const QString& empty, int x, int y, int w, int maxLength) {
        auto* e = new TDCChoiceEdit(fields);
        e->setObjectName(name);
        e->SetButtonExist(false);
        e->SetEmptyText(empty);
        e->setGeometry(x, y, w, 22);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    auto combo = [fields](const QString& name, const QStringList& items, bool list, int x, int y, int w) {
        auto* c = new TDCComboBox(fields);
        c->setObjectName(name);
        c->SetItems(items);
        if (list)
            c->SetStyle(csDropDownList);
        c->setGeometry(x, y, w, 22);
        return c;
    };

    // master data, left column
    LabelGroup = label(QStringLiteral("Gruppe"), 8, 8);
    QStringList groups;
    if (settings.PriceGroups)
        settings.PriceGroups->GetGroupNames(groups);
    s1 = combo(QStringLiteral("s1"), groups, true, 8, 24, 200);
    s1->SetEmptyText(QStringLiteral("Artikelgruppe"));
    label(QStringLiteral("Einheit"), 216, 8);
    s2 = combo(QStringLiteral("s2"), settings.Units, false, 216, 24, 80);
    LabelName1 = label(settings.ArticleFieldCaptions[0].isEmpty() ? QStringLiteral("Bezeichnung1")
                                                                   : settings.ArticleFieldCaptions[0], 8, 50);
    s3 = edit(QStringLiteral("s3"), QString(), 8, 66, 400, 100);
    label(settings.ArticleFieldCaptions[1].isEmpty() ? QStringLiteral("Bezeichnung2") : settings.ArticleFieldCaptions[1],
          8, 92);
    s4 = edit(QStringLiteral("s4"), QString(), 8, 108, 400, 0);
    LabelNumber = label(QStringLiteral("Artikelnummer"), 8, 134);
    s5 = edit(QStringLiteral("s5"), QString(), 8, 150, 196, 50);
    LabelOrder = label(settings.ArticleFieldCaptions[2].isEmpty() ? QStringLiteral("Bestellnummer")
                                                                  : settings.ArticleFieldCaptions[2], 212, 134);
    s6 = edit(QStringLiteral("s6"), QString(), 212, 150, 196, 50);
    label(QStringLiteral("Steuersatz"), 304, 8);
    QStringList rates;
    TSettings::FillTaxRateList(rates, true, settings.TaxRate1, settings.TaxRate2);
    s7 = combo(QStringLiteral("s7"), rates, true, 304, 24, 104);

    // prices
    LabelEK = new QLabel(fields);
    s8 = new TDCFloatEdit(fields);
    s8->setObjectName(QStringLiteral("s8"));
    priceEdit(s8, LabelEK, 8, 176, QStringLiteral("Einkauf/Netto"));
    LabelCurrencyEK = label(QString(), 122, 196);
    lbekbrutto = label(QString(), 8, 216);
    lbekbrutto->setObjectName(QStringLiteral("lbekbrutto"));
    Label18_ART = label(QStringLiteral("Kalkfaktor"), 150, 176);
    Label18_ART->setObjectName(QStringLiteral("Label18_ART"));
    Label18_ART->setCursor(Qt::PointingHandCursor);
    Label18_ART->installEventFilter(this);
    s9 = edit(QStringLiteral("s9"), QStringLiteral("(*/ +) Wert"), 150, 192, 80, 0);
    s9->SetAlignment(taRightJustify);
    QStringList modes;
    TPartsGroup::GetCalcModeNames(modes);
    DAutoCalcType = combo(QStringLiteral("DAutoCalcType"), modes, true, 236, 192, 120);
    DAutoCalcType->setToolTip(QStringLiteral("Methode [F7]"));
    auto* vkNetLabel = new QLabel(fields);
    s10 = new TDCFloatEdit(fields);
    s10->setObjectName(QStringLiteral("s10"));
    priceEdit(s10, vkNetLabel, 8, 236, QStringLiteral("VK/Netto"));
    LNtrue10 = label(QString(), 122, 256);
    LNtrue10->setObjectName(QStringLiteral("LNtrue10"));
    auto* vkGrossLabel = new QLabel(fields);
    s11 = new TDCFloatEdit(fields);
    s11->setObjectName(QStringLiteral("s11"));
    priceEdit(s11, vkGrossLabel, 212, 236, QStringLiteral("VK/Brutto"));
    LBtrue11 = label(QString(), 326, 256);
    LBtrue11->setObjectName(QStringLiteral("LBtrue11"));
    LabelCurrencyVK = label(QString(), 122, 238);
    for (QLabel* grey : {LNtrue10, LBtrue11, lbekbrutto})
        SetLabelColor(grey, tcolor::clGray);
    s12 = new QCheckBox(QStringLiteral("Lagerartikel"), fields);
    s12->setObjectName(QStringLiteral("s12"));
    s12->move(8, 282);
    label(QStringLiteral("Suchbegriff"), 120, 280);
    s13 = edit(QStringLiteral("s13"), QString(), 120, 296, 140, 0);
    label(QStringLiteral("Info"), 268, 280);
    s14 = combo(QStringLiteral("s14"), settings.InfoList, false, 268, 296, 140);
    s14->SetEmptyText(QStringLiteral("Beliebige Infos"));
    MissingText = new TSBHTM(fields);
    MissingText->setObjectName(QStringLiteral("MissingText"));
    MissingText->setGeometry(268, 322, 140, 60);
    auto* listLabel = new QLabel(fields);
    s15 = new TDCFloatEdit(fields);
    s15->setObjectName(QStringLiteral("s15"));
    priceEdit(s15, listLabel, 8, 322, QStringLiteral("Einkauf/Liste"));

    // runtime controls: note, info fields and the small fields beside them
    label(QStringLiteral("Notiz"), 8, 370);
    Note = new TRichEditWithLinks(fields);
    Note->setObjectName(QStringLiteral("Note"));
    Note->SetPlainText(true);
    Note->setGeometry(8, 386, 401, 125);
    Note->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Note->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SetPopupMenu(Note, new TRTFoxPopupMenu(this));
    NoDiscount = new QCheckBox(QStringLiteral("Kein Skonto"), fields);
    NoDiscount->move(8, 516);
    const std::array<QString, 5>& infoCaptions = FreeFieldCaptions();
    int y = 540;
    for (int i = 0; i < 5; ++i, y += 22) {
        label(infoCaptions[size_t(i)].isEmpty() ? QStringLiteral("Freifeld%1").arg(i + 1) : infoCaptions[size_t(i)], 8, y + 4);
        Info[i] = edit(QStringLiteral("Info%1").arg(i + 1), QStringLiteral("Beliebige Informationen"), 96, y, 180, 50);
    }
    label(QStringLiteral("Mindestbestand"), 284, 540);
    MinStock = new TDCFloatEdit(fields);
    MinStock->setObjectName(QStringLiteral("MinStock"));
    MinStock->DataType()->SetKind(deInteger);
    // FLAGA is 32 bits; a minimum below 0 means nothing (0 is none)
    MinStock->DataType()->SetIntegerRange(0, std::numeric_limits<qint32>::max());
    MinStock->setGeometry(284, 556, 124, 22);
    label(QStringLiteral("Gewicht(kg)"), 284, 582);
    Weight = new TDCFloatEdit(fields);
    Weight->setObjectName(QStringLiteral("Weight"));
    Weight->DataType()->SetKind(deFloat);
    Weight->DataType()->SetPrecision(3);
    Weight->setGeometry(284, 598, 124, 22);
    label(QStringLiteral("VPE"), 416, 540);
    VPE = combo(QStringLiteral("VPE"), settings.Units, false, 416, 556, 120);
    VPE->setToolTip(QStringLiteral("Faktor zu Grundeinheit\r\nOptional Einheit dazu"));
    UnitLink = label(QStringLiteral("<a href=\"#\">Fak. (Einh)</a>"), 544, 560);
    UnitLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(UnitLink, &QLabel::linkActivated, this, [this] { ImproveUnitText(); });
    label(QStringLiteral("EAN"), 416, 582);
    EAN = edit(QStringLiteral("EAN"), QString(), 416, 598, 180, 50);
    EAN->SetButtonExist(true);
    EAN->SetButtonChoiceStyle(btsEllipsis);
    EAN->OnButtonClick = [this](QObject*) { CheckEANCode(EAN->text(), true, true); };

    // buttons on the right
    auto button = [fields](const QString& name, const QString& caption, int y, std::function<void()> click) {
        auto* b = new TFlatButton(fields);
        b->setObjectName(name);
        b->SetCaption(caption);
        b->setGeometry(460, y, 150, 25);
        b->OnClick = [click = std::move(click)](QObject*) { click(); };
        return b;
    };
    FlbMemo = button(QStringLiteral("flb004Zlongtext"), QStringLiteral("&Text bearbeiten"), 24, [this] { EditMemo(); });
    FPartL2 = button(QStringLiteral("FPartL2"), QStringLiteral("&Langtext"), 54, [this] { EditLongText(); });
    FPartL2->setToolTip(QStringLiteral("Besserer Langtext"));
    FlBimg = button(QStringLiteral("FlBimg"), QStringLiteral("&Bild dazu"), 84, [this] { FlBimgClick(); });
    fbprospekt = button(QStringLiteral("fbprospekt"), QStringLiteral("&Dokumente"), 114, [this] { fbprospektClick(); });
    FltBStepP = button(QStringLiteral("FltBStepP"), QStringLiteral("&Staffelpreise"), 144, [this] { FltBStepPClick(); });
    Fmatrix = button(QStringLiteral("Fmatrix"), QStringLiteral("Matrix/&Formel"), 174, [this] { FmatrixClick(); });
    fsprices = button(QStringLiteral("fsprices"), QStringLiteral("Sonder&preise"), 204, [this] { fspricesClick(); });
    fpartlist = button(QStringLiteral("fpartlist"), QStringLiteral("Stüc&kliste"), 234, [this] { fpartlistClick(); });
    FPartLink = button(QStringLiteral("FPartLink"), QStringLiteral("&Verbundartikel"), 264, [this] { FPartLinkClick(); });
    FPartLink->setToolTip(QStringLiteral("Diese Artikel werden automatisch\r\nin einen Auftrag mit eingefügt"));
    // "Anlegen" and "Abbrechen" stand below the last field of the right column (EAN).
    const int bottom = std::max(Info[4]->geometry().bottom() + 10, EAN->geometry().bottom() + 1 + 8 + 60);
    Fok = button(QStringLiteral("Fok"), QStringLiteral("&Anlegen"), bottom - 60, [this] { FokClick(); });
    FlatButton_cancel = button(QStringLiteral("FlatButton_cancel"), QStringLiteral("Abbrechen"), bottom - 30,
                               [this] { FlatButton_cancelClick(); });
    fields->setFixedSize(620, bottom);
    Fields->setWidget(fields);
    // named as the form's own, so a skin's walk over the form's controls reaches the fields in it
    Fields->viewport()->setObjectName(QStringLiteral("FieldsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Fields);
    setFixedSize(620, bottom);
    fullSize_ = size();
    // a field taking the focus is scrolled into sight
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && Fields->widget()->isAncestorOf(now))
            Fields->ensureWidgetVisible(now, 8, 8);
    });

    // handlers, pop-up and key preview
    const QList<TDCCustomEdit*> edits = {s1, s2, s3, s4, s5, s6, s7, s8, s9, DAutoCalcType, s10, s11, s13, s14,
                                         s15, Info[0], Info[1], Info[2], Info[3], Info[4], MinStock, Weight, VPE, EAN};
    for (TDCCustomEdit* e : edits) {
        e->OnChange = [this](QObject* sender) { s1Change(sender); };
        e->installEventFilter(this);
        SetPopupMenu(e, PopupMenu);
        // text dropped on an edit reaches the form, which puts it into the edit under the mouse
        e->setAcceptDrops(false);
    }
    for (TDCCustomEdit* e : std::initializer_list<TDCCustomEdit*>{s1, s8, s10, s11})
        e->OnExit = [this](QObject* sender) {
            if (active_ == sender)
                active_ = nullptr;
            if (entry_.field == sender)
                entry_.field = nullptr;   // its value was taken
        };
    // a factor typed is taken only as the article can store it: "/2" would come back as "*2,00"
    s9->OnKillFocus = [this](QObject*, bool& stay) {
        if (stay || s9->text() == factorEntered_ || FactorTextKept(s9->text()))
            return;
        factorRefused_ = s9->text();
        s9->setText(factorEntered_);
        s9->selectAll();
        stay = true;
        s9->ErrorCode = EditErrorCodes::RefusedByOwner;
    };
    // a factor taken shows in the field's one form
    s9->OnExit = [this](QObject*) {
        if (const QString shown = ShownFactor(s9->text()); shown != s9->text())
            s9->setText(shown);
    };
    s9->OnGetErrorHint = [this](QObject*, int code, QString& hint) {
        if (code == EditErrorCodes::RefusedByOwner)
            hint = QStringLiteral("„") + ShownRefusedText(factorRefused_) +
                   QStringLiteral("“ ist kein Kalkfaktor, den der Artikel speichern kann: geschrieben wie *2,5, +10 "
                                  "oder -3, mit höchstens 2 Nachkommastellen, unter 1.000.000.000. Der bisherige Wert "
                                  "bleibt stehen.");
    };
    s1->OnIndexChange = [this](QObject* sender) { s1IndexChange(sender); };
    DAutoCalcType->OnIndexChange = [this](QObject* sender) { DAutoCalcTypeIndexChange(sender); };
    s7->OnIndexChange = [this](QObject* sender) { s1Change(sender); };
    for (TDCComboBox* c : {s1, s2, s7})
        c->OnDropDown = [this, c](QObject*) { comboOpened_ = {c, c->text(), c->ItemIndex()}; };
    DAutoCalcType->OnSelectNext = [](QWidget*&, QWidget*&, quint16, bool& accept) { accept = false; };
    connect(s12, &QCheckBox::toggled, this, [this] { s1Change(s12); });
    s12->installEventFilter(this);
    Note->installEventFilter(this);
    FlbMemo->installEventFilter(this);

    matrix_ = std::make_unique<TPriceMatrixSetup>();
    SetModalOwnerWndParent(this);
}

void TFArtAppend::ApplyDialogType(int dialogType)
{
    dialogType_ = dialogType;
    SetCaption(dialogType == 2 ? QStringLiteral("Artikel bearbeiten")
               : dialogType == 3 ? QStringLiteral("Kopierten Artikel anlegen")
                                 : QStringLiteral("Artikel anlegen"));
    Fok->SetCaption(dialogType == 2 ? QStringLiteral("&Übernehmen") : QStringLiteral("&Anlegen"));
}

QString TFArtAppend::connectionPath() const
{
    if (auto* t = dynamic_cast<db::SqlTable*>(dataSet_); t && t->Connection())
        return t->Connection()->Path();
    return QString();
}

db::SqlTable* TFArtAppend::lookupTable()
{
    if (!artTest_) {
        auto* t = dynamic_cast<db::SqlTable*>(dataSet_);
        if (!t || !t->Connection())
            return nullptr;
        artTest_ = std::make_unique<db::SqlTable>(t->Connection(), t->TableName(), QStringLiteral("ARTN"));
    }
    if (!artTest_->Active())
        artTest_->Open();
    else
        artTest_->Refresh();
    return artTest_.get();
}

bool TFArtAppend::purchaseEditable() const
{
    const int mode = GetTorvelSettings().PurchasePriceMode;
    return mode == 1 || mode == 2;
}

int TFArtAppend::percentMode() const { return article_->InSecondCurrency ? 0 : 1; }
TExactAmount TFArtAppend::value(const TDCCustomEdit* edit) const { return ReadAmount(edit->text()); }
TExactAmount TFArtAppend::taxRate() const { return ReadAmount(s7->text()); }
int TFArtAppend::calcMode() const { return TPartsGroup::IndexOfCalcMode(DAutoCalcType->text()); }

// ---- loading

void TFArtAppend::LoadArticle()
{
    TSettings& settings = GetTorvelSettings();
    TPartClass& a = *article_;
    filling_ = true;
    const TPartsGroup* groups = settings.PriceGroups.get();
    const QString groupName = groups ? groups->GroupNameByID(a.GRUP) : QString();
    s1->SetItemIndex(s1->FindItemByText(groupName, false));
    s1->setText(s1->ItemIndex() >= 0 ? s1->Items().at(s1->ItemIndex()) : QString());
    s2->setText(a.EINH);
    s3->setText(a.BZK);
    s4->setText(a.BZL);
    s5->setText(CaseText(a.ARTN, settings.CaseSettings.Case1));
    s6->setText(CaseText(a.BSTN, settings.CaseSettings.Case2));
    QString rate = FormatFloat(QStringLiteral("00.00"), a.MWST);
    int rateIndex = s7->Items().indexOf(rate);
    if (rateIndex < 0) {
        // a stored rate the list lacks stays selectable, so saving keeps it
        QStringList items = s7->Items();
        items << rate;
        s7->SetItems(items);
        rateIndex = int(items.size()) - 1;
    }
    s7->SetItemIndex(rateIndex);
    s7->setText(rate);
    s9->setText(ShownFactor(a.CalcFactor));
    const int mode = groups ? groups->CalcMode : 0;
    DAutoCalcType->SetItemIndex(mode);
    DAutoCalcType->setText(DAutoCalcType->Items().value(mode));
    s12->setChecked(a.LAART);
    s13->setText(CaseText(a.MatchCode, settings.CaseSettings.Case3));
    s14->setText(a.GR);
    Note->SetLines(a.Intern);
    NoDiscount->setChecked(a.FlagB1);
    for (int i = 0; i < 5; ++i)
        Info[i]->setText(a.Workers[size_t(i)]);
    MinStock->setText(QString::number(a.FLAGA));
    Weight->setText(a.WEIGHT != 0 ? FloatToStr(a.WEIGHT) : QString());
    VPE->setText(PartVPEToStr(a.PackUnit));
    EAN->setText(a.EAN);
    FlBimg->SetCaption(a.Picture.isEmpty() ? QStringLiteral("&Bild dazu") : QStringLiteral("&Bild bearbeiten"));

    // prices: second currency first, then the tax of a gross article
    TExactAmount ek = StoredPrice(a.EKEU), vk = StoredPrice(a.VKEU), list = StoredPrice(a.MiddEK);
    if (a.InSecondCurrency) {
        ek = ToSecondCurrencyRounded(0, ek);
        vk = ToSecondCurrencyRounded(0, vk);
        list = ToSecondCurrencyRounded(0, list);
    }
    if (!a.NetPrices) {
        ek = AddPercent(percentMode(), ek, TExactAmount::FromDouble(a.MWST));
        vk = AddPercent(percentMode(), vk, TExactAmount::FromDouble(a.MWST));
    }
    s8->setText(PriceText(ek));
    s15->setText(PriceText(list));
    s8->SetReadOnly(!purchaseEditable());
    const QString currency = RemoveQuoteChars(a.InSecondCurrency ? settings.AlterCurrency.GetSuffix().trimmed()
                                                                 : GetMainCurrencyText().trimmed());
    LabelCurrencyEK->setText(currency);
    LabelCurrencyVK->setText(currency);
    LabelEK->setText(a.NetPrices ? QStringLiteral("Einkauf/Netto") : QStringLiteral("Einkauf/Brutto"));
    LabelEK->adjustSize();
    ShowSellingPrices(vk);
    loadedEK_ = s8->text();
    loadedNet_ = s10->text();
    loadedGross_ = s11->text();
    loadedList_ = s15->text();
    loadedTax_ = s7->text();
    ShowGrossPurchase();
    filling_ = false;
    CheckRequiredFields();
    ShowCalcFactor(false);
    if (!loadedArticle_)
        takeLoaded();
}

void TFArtAppend::takeLoaded()
{
    loadedArticle_ = std::make_unique<TPartClass>(*article_);
    loadedRecord_.clear();
    lostSave_.clear();
    lostSaveArticle_.reset();
    auto* table = dynamic_cast<db::SqlTable*>(dataSet_);
    if (dialogType_ != 2 || !table || !table->Active())
        return;
    // the record the article was read from; read by its ID where the table stands elsewhere
    if (!table->IsEmpty() && table->FieldByName(QStringLiteral("ID"))->AsInteger() == article_->ID)
        loadedRecord_ = CurrentArticleRecord(*table);
    else
        loadedRecord_ = ReadArticleRecord(*table, article_->ID);
}

void TFArtAppend::ShowSellingPrices()
{
    TExactAmount vk = StoredPrice(article_->VKEU);
    if (article_->InSecondCurrency)
        vk = ToSecondCurrencyRounded(0, vk);
    if (!article_->NetPrices)
        vk = AddPercent(percentMode(), vk, TExactAmount::FromDouble(article_->MWST));
    ShowSellingPrices(vk);
}

void TFArtAppend::ShowSellingPrices(const TExactAmount& vk)
{
    const TExactAmount t = taxRate();
    if (article_->NetPrices) {
        s10->setText(PriceText(vk));
        showExact(LNtrue10, N(vk));
        exactNet_ = vk;
        s11->setText(P(AddPercent(percentMode(), vk, t)));
        showExact(LBtrue11, s11->text());
        exactGross_ = value(s11);
    } else {
        s11->setText(P(vk));
        showExact(LBtrue11, N(vk));
        exactGross_ = vk;
        s10->setText(PriceText(Kept(RemovePercent(percentMode(), vk, t))));
        showExact(LNtrue10, s10->text());
        exactNet_ = value(s10);
    }
}

QString TFArtAppend::exactShown(const QLabel* label)
{
    // the whole text is the tooltip where the label had to cut it
    QString text = label->toolTip().isEmpty() ? label->text() : label->toolTip();
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    return text;
}

void TFArtAppend::showExact(QLabel* label, const QString& exact)
{
    // one format beside both prices: the price decimals, more only where the value has them
    QString number = exact;
    try {
        TExactAmount v;
        if (TExactAmount::TryParse(exact.trimmed(), v))
            number = PriceText(v);
    } catch (const ECurrencyRangeError&) {
        // beyond the exact range: shown as it was given, never as another number
    }
    // as wide as the number, up to the next field or the form's edge: a long one in a smaller
    // font, and only what not even that holds cut, with the whole number in the tooltip
    const QString text = QStringLiteral("[") + number + QStringLiteral("]");
    const int room = (label == LNtrue10 ? s11->x() : Fields->widget()->width() - 8) - label->x() - 4;
    QFont font = QWidget::font();
    while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    label->setFont(font);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideMiddle, room);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
    label->adjustSize();
}

// ---- required fields

bool TFArtAppend::CheckRequiredFields()
{
    QString messages;
    auto mark = [](QLabel* label, bool missing) {
        SetLabelColor(label, missing ? TColor(0x0000FF) : tcolor::clBlack);
    };
    const bool noGroup = s1->ItemIndex() < 0 || s1->text().trimmed().isEmpty();
    if (noGroup)
        messages += QStringLiteral("Die Warengruppe fehlt.<br>");
    mark(LabelGroup, noGroup);
    const bool noName = s3->text().trimmed().isEmpty();
    if (noName)
        messages += QStringLiteral("Die Bezeichnung 1 fehlt.<br>");
    mark(LabelName1, noName);
    bool noNumber = false;
    if (GetTorvelSettings().ArticleNumberTemplate.isEmpty() || dialogType_ == 2)
        noNumber = s5->text().trimmed().isEmpty() && s6->text().trimmed().isEmpty();
    if (noNumber)
        messages += QStringLiteral("Die Artikelnummer oder Bestellnummer fehlt.");
    mark(LabelNumber, noNumber);
    mark(LabelOrder, noNumber);
    if (messages.isEmpty()) {
        MissingText->SetHTMLText({});
    } else {
        MissingText->SetHTMLText({QStringLiteral("<font color=\"#FF0000\">")
                                  + QStringLiteral("</b>Ergänzen Sie die fehlenden Angaben:<b><br>")
                                  + messages.trimmed() + QStringLiteral("</font>")});
    }
    Fok->setEnabled(messages.isEmpty());
    return messages.isEmpty();
}

// ---- prices

void TFArtAppend::setGross(const TExactAmount& g)
{
    s11->setText(P(g));
    showExact(LBtrue11, N(g));
    showExact(LNtrue10, s10->text());
    exactGross_ = g;
    exactNet_ = value(s10);
}

QString TFArtAppend::priceRefusal(const TDCFloatEdit* field, const QString& text) const
{
    struct Price {
        const TDCFloatEdit* edit;   // the field showing it, null for a stored price
        QString caption;
        TExactAmount value;
    };
    QList<Price> prices;
    try {
        // a price as the article stores it: net, in the main currency, to four decimals
        const auto stored = [this](TExactAmount v, bool taxed) {
            if (article_->InSecondCurrency)
                v = DivideByCurrencyFactor(v);
            if (taxed && !article_->NetPrices)
                v = RemovePercent(percentMode(), v, taxRate());
            return v.RoundedTo(4);
        };
        if (field == s8 || s8->text() != priceEntered_.ek)
            prices << Price{s8, LabelEK->text(), value(s8)} << Price{nullptr, LabelEK->text(), stored(value(s8), true)};
        if (field == s10 || field == s11 || s10->text() != priceEntered_.net || s11->text() != priceEntered_.gross)
            prices << Price{s10, QStringLiteral("VK/Netto"), exactNet_} << Price{s11, QStringLiteral("VK/Brutto"), exactGross_}
                   << Price{nullptr, QStringLiteral("VK/Netto"),
                            stored(article_->NetPrices ? exactNet_ : exactGross_, true)};
        if (field == s15 || s15->text() != priceEntered_.list)
            prices << Price{s15, QStringLiteral("Einkauf/Liste"), value(s15)}
                   << Price{nullptr, QStringLiteral("Einkauf/Liste"), stored(value(s15), false)};
    } catch (const ECurrencyRangeError& e) {
        // a step beyond any amount on the way to a stored price
        return QStringLiteral("„") + ShownRefusedText(text) + QStringLiteral("“: ") + e.Text() +
               QStringLiteral(" Der bisherige Wert bleibt stehen.");
    }
    // the field's own price first: a refusal names what was typed before what it led to
    std::stable_partition(prices.begin(), prices.end(), [field](const Price& p) { return p.edit == field; });
    // first a price beyond the range, then one not kept exactly or not shown whole
    for (const bool rangePass : {true, false}) {
        for (const Price& p : std::as_const(prices)) {
            QString why;
            try {
                (void)p.value.ToCurrency();
                // 900.000.000.000.000 is kept exactly, but its field would show 900000000000000,00:
                // more digits than a field shows whole
                const bool shownWhole = !p.edit || ShownDigits(p.value, std::max(0, p.edit->DataType()->DecimalsHeld())) <=
                                                       kFloatColumnDigits;
                if (!rangePass && (!KeptInFloatColumn(p.value.RoundedTo(4)) || !shownWhole))
                    why = FloatColumnDigitsText();
            } catch (const ECurrencyRangeError& e) {
                why = e.Text();
            }
            if (why.isEmpty())
                continue;
            const QString named = p.edit == field
                                      ? QString()
                                      : QStringLiteral(" ergäbe ") + p.caption + QLatin1Char(' ') + N(p.value);
            return QStringLiteral("„") + ShownRefusedText(text) + QStringLiteral("“") + named + QStringLiteral(": ") +
                   why + QStringLiteral(" Der bisherige Wert bleibt stehen.");
        }
    }
    return QString();
}

void TFArtAppend::purchaseBack(const TExactAmount& n)
{
    exactNet_ = n;
    if (calcMode() == 2 && purchaseEditable() && !s8->isReadOnly()) {
        const QString f = ShowCalcFactor(true);
        s8->setText(PriceText(Kept(RemoveFactorText(f, n))));
        // a surcharge ("+5") or deduction stays: written as the ratio n / EK it would give
        // another EK at the next change of the price (20 - 5 = 15, then 20 / 1,33 = 15,0376)
        if (f.contains(QLatin1Char('+')) || f.contains(QLatin1Char('-')))
            return;
    }
    const TExactAmount ek = value(s8);
    // "Aus" works nothing out: the factor stays as the user left it
    if (calcMode() == 0 || ek <= TExactAmount())
        return;
    // the factor VK/EK, where the article can store it as one: a ratio below zero would be kept
    // as a deduction ("-1,25") and one of a billion or more as a surcharge, another formula; then
    // the factor stays as it was when the selling price was entered
    const TExactAmount ratio = n / ek;
    const QString text = ratio.Format(QStringLiteral("##.##"));
    if (ratio > TExactAmount() && !text.isEmpty() && ratio.RoundedTo(2) < TExactAmount::FromInt(1000000000))
        s9->setText(ShownFactor(text));
    else if (entry_.field == s10 || entry_.field == s11)
        s9->setText(entry_.factor);
}

void TFArtAppend::s1Change(QObject* sender)
{
    // cells pasted from a spreadsheet ("12,50<tab>13,00"): a tab would push all but the last
    // cell out of the narrow right-aligned field, so the field shows them apart by a blank
    if (auto* number = dynamic_cast<TDCFloatEdit*>(sender); number && number->text().contains(QLatin1Char('\t'))) {
        const int cursor = number->cursorPosition();
        number->setText(QString(number->text()).replace(QLatin1Char('\t'), QLatin1Char(' ')));
        number->setCursorPosition(cursor);
        return;   // the new text ran this handler
    }
    CheckRequiredFields();
    if (filling_ || closing_)
        return;
    propagate(sender);
}

void TFArtAppend::propagate(QObject* sender)
{
    // a price typed or pasted that is no number yet ("12,", "12,50<tab>13,00") moves no other
    // price: they keep their values until it is one, and a refusal leaves them as they were
    if (sender == active_ && (sender == s8 || sender == s10 || sender == s11)
        && !TakesNumber(static_cast<TDCFloatEdit*>(sender))) {
        // the gross EK follows the number EK shows, whole: never one left from a shorter text
        // ("27,77" while "27,7778" is typed, a value the program wrote and the field keeps)
        if (TExactAmount shown; sender == s8 && TryReadAmount(s8->text(), shown))
            ShowGrossPurchase();
        return;
    }
    const TExactAmount t = taxRate();
    const int method = calcMode();
    const TExactAmount ek = value(s8);
    if ((sender == s8 && active_ == s8 && method == 1)
        || (sender == s9 && active_ == s9 && method == 1 && ek > TExactAmount())) {
        const QString f = ShowCalcFactor(true);
        s10->setText(PriceText(Kept(ApplyFactorText(f, ek))));
        setGross(AddPercent(percentMode(), value(s10), t));
    } else if (sender == s7 && active_ == s7) {
        setGross(AddPercent(percentMode(), value(s10), t));
    } else if (sender == entry_.field && active_ == sender
               && static_cast<TDCCustomEdit*>(sender)->text() == (sender == s10 ? entry_.net : entry_.gross)) {
        // back to what the field showed when entered (a refusal put it back): both prices, EK
        // and the factor as they were, never worked out again from this one's shown rounding
        s10->setText(entry_.net);
        s11->setText(entry_.gross);
        showExact(LNtrue10, entry_.netLabel);
        showExact(LBtrue11, entry_.grossLabel);
        exactNet_ = entry_.exactNet;
        exactGross_ = entry_.exactGross;
        s8->setText(entry_.ek);
        s9->setText(entry_.factor);
    } else if (sender == s10 && active_ == s10) {
        setGross(AddPercent(percentMode(), value(s10), t));
        purchaseBack(value(s10));
    } else if (sender == s11 && active_ == s11) {
        // the net kept exact to the currency's decimals, so the gross price reads back as typed
        const TExactAmount n = Kept(RemovePercent(percentMode(), value(s11), t));
        s10->setText(P(n));
        showExact(LBtrue11, s11->text());
        showExact(LNtrue10, N(n));
        exactGross_ = value(s11);
        purchaseBack(n);
    }
    if (sender == s8 || sender == s7)
        ShowGrossPurchase();
}

void TFArtAppend::s1IndexChange(QObject*)
{
    CheckRequiredFields();
    if (filling_ || active_ != s1)
        return;
    const TPartsGroup* groups = GetTorvelSettings().PriceGroups.get();
    if (!groups)
        return;
    const int index = groups->IndexOfGroupID(groups->GroupIDByName(s1->text()));
    s9->setText(ShownFactor(groups->GetFactorTextByIndex(index)));
    QObject* was = active_;
    active_ = s9;
    propagate(s9);
    active_ = was;
}

void TFArtAppend::DAutoCalcTypeIndexChange(QObject*)
{
    if (filling_ || !active_)
        return;
    propagate(active_);
}

QString TFArtAppend::ShowCalcFactor(bool withBubble)
{
    HideMessageBubble();
    QString result = s9->text();
    Label18_ART->setText(QStringLiteral("Kalkfaktor"));
    SetLabelColor(Label18_ART, tcolor::clBlack);
    QFont font = s9->font();
    font.setStrikeOut(false);
    s9->setFont(font);
    QPalette pal = s9->palette();
    pal.setColor(QPalette::Text, Qt::black);
    s9->setPalette(pal);

    const TPartsGroup* groups = GetTorvelSettings().PriceGroups.get();
    if (!groups)
        return result;
    const int index = groups->IndexOfGroupID(groups->GroupIDByName(s1->text()));
    const double ek = value(s8).ToDouble();   // the matrix's ranges are floats
    if (index < 0 || index > 255 || size_t(index) >= matrix_->Groups.size() || ek <= 0
        || !matrix_->Groups[size_t(index)].UseVKPriceMatrix)
        return result;
    TCustomPriceMatrixer m;
    ParsePriceMatrix(m, matrix_->Groups[size_t(index)].VKPriceMatrix);
    QString row;
    if (!FindPriceMatrixRow(m, row, ek))
        return result;
    result = row;
    font.setStrikeOut(true);
    s9->setFont(font);
    pal.setColor(QPalette::Text, ToQColor(TColor(0xFF0000)));
    s9->setPalette(pal);
    Label18_ART->setText(QStringLiteral("Preismatrix"));
    SetLabelColor(Label18_ART, TColor(0xFF0000));
    if (withBubble) {
        QString text;
        FormatPriceMatrix(m, text);
        ShowMessageBubble(QStringLiteral("Preismatrix, Gruppe  \"") + HtmlEscape(s1->text().trimmed())
                              + QStringLiteral("\": \r\n") + HtmlEscape(text),
                          DAutoCalcType, DAutoCalcType->rect());
    }
    return result;
}

void TFArtAppend::Label18_ARTClick() { ShowCalcFactor(true); }

void TFArtAppend::ShowGrossPurchase()
{
    const TExactAmount ek = value(s8);
    const QString text = Amount(ek + ek * taxRate() / TExactAmount::FromInt(100));
    lbekbrutto->setText(QStringLiteral("+St.:") + text);
    lbekbrutto->setToolTip(QStringLiteral("Brutto EK: ") + text);
    lbekbrutto->adjustSize();
}

// ---- reading back

void TFArtAppend::ReadFields()
{
    TSettings& settings = GetTorvelSettings();
    TPartClass& a = *article_;
    const TPartsGroup* groups = settings.PriceGroups.get();

    // prices first, as a price beyond the range changes nothing: untouched fields keep the stored
    // values, the others go back to net main-currency prices
    const bool taxSame = s7->text() == loadedTax_;
    const TExactAmount exactTax = taxSame ? TExactAmount::FromDouble(a.MWST) : taxRate();
    const bool ekSame = s8->text() == loadedEK_ && (taxSame || a.NetPrices);
    const bool vkSame = s10->text() == loadedNet_ && s11->text() == loadedGross_ && (taxSame || a.NetPrices);
    TExactAmount ek = value(s8);
    TExactAmount vk = a.NetPrices ? exactNet_ : exactGross_;
    const double middEK = s15->text() == loadedList_ ? a.MiddEK
                          : StoredValue(a.InSecondCurrency ? DivideByCurrencyFactor(value(s15)) : value(s15));
    if (a.InSecondCurrency) {
        ek = DivideByCurrencyFactor(ek);
        vk = DivideByCurrencyFactor(vk);
    }
    if (!a.NetPrices) {
        ek = RemovePercent(percentMode(), ek, exactTax);
        vk = RemovePercent(percentMode(), vk, exactTax);
    }
    const double ekeu = purchaseEditable() && !ekSame ? StoredValue(ek) : a.EKEU;
    const double vkeu = vkSame ? a.VKEU : StoredValue(vk);
    const double tax = taxSame ? a.MWST : exactTax.ToDouble();

    a.MatchCode = CaseText(s13->text().trimmed(), settings.CaseSettings.Case3);
    a.BZK = s3->text();
    a.BZL = s4->text();
    a.ARTN = CaseText(s5->text(), settings.CaseSettings.Case1);
    a.EINH = s2->text();
    a.GR = s14->text();
    a.BSTN = CaseText(s6->text(), settings.CaseSettings.Case2);
    a.CalcFactor = s9->text();
    if (groups && s1->ItemIndex() >= 0)
        a.GRUP = groups->GroupIDByName(s1->text());
    a.LAART = s12->isChecked();
    a.FlagB1 = NoDiscount->isChecked();
    a.Intern = Note->Lines();
    for (int i = 0; i < 5; ++i)
        a.Workers[size_t(i)] = Info[i]->text();
    // the field takes only what FLAGA holds; an empty one is 0
    bool minStockRead = false;
    const qint64 minStock = MinStock->text().trimmed().toLongLong(&minStockRead);
    if (MinStock->text().trimmed().isEmpty())
        a.FLAGA = 0;
    else if (minStockRead && minStock >= std::numeric_limits<qint32>::min() && minStock <= std::numeric_limits<qint32>::max())
        a.FLAGA = int(minStock);
    a.WEIGHT = ReadAmount(Weight->text()).ToDouble();
    StrToPartVPE(VPE->text(), a.PackUnit);
    a.EAN = EAN->text();

    a.MWST = tax;
    a.MiddEK = middEK;
    a.EKEU = ekeu;
    a.VKEU = vkeu;
}

// ---- OK and saving

void TFArtAppend::FokClick()
{
    // the focused edit's value is taken first, as leaving it would: a refused one is not stored
    if (QWidget* back = EditTakingFocusBack(); back && back->window() == this)
        return;   // the click's focus change refused the edit's value; its message is up
    if (auto* e = dynamic_cast<TDCCustomEdit*>(QApplication::focusWidget()); e && e->window() == this) {
        if (!e->CheckExit()) {
            e->ShowErrorHint();
            return;
        }
    }
    if (!CheckRequiredFields())
        return;
    if (settleLostInsert() == LostInsertState::NotKnown)
        return;
    if (!CheckDuplicateNumber()) {
        s5->setFocus();
        return;
    }
    if (!decideLongText())
        return;
    const int id = SaveArticle();
    if (id != -1) {
        result_ = id;
        SetModalResult(mrOk);
    }
}

bool TFArtAppend::CheckDuplicateNumber()
{
    const QString number = CaseText(s5->text(), GetTorvelSettings().CaseSettings.Case1);
    if (number.isEmpty())
        return true;
    int count = 0;
    // the article a lost insert stored does not count its own number
    const int own = lostInsert_ && lostInsert_->stored ? lostInsert_->id : -1;
    try {
        ShowBusyCursor();
        // the lookup table is opened or read again inside the step too
        auto* edited = dynamic_cast<db::SqlTable*>(dataSet_);
        const TStoreStep step(edited ? edited->Connection() : nullptr);
        db::SqlTable* t = lookupTable();
        if (t) {
            t->SetRange({number}, {number});
            for (t->First(); !t->Eof() && count <= 10; t->Next()) {
                if (t->FieldByName(QStringLiteral("ARTN"))->AsString() != number)
                    continue;
                if ((dialogType_ == 2 || dialogType_ == 3)
                    && t->FieldByName(QStringLiteral("ID"))->AsInteger() == article_->ID)
                    continue;
                if (t->FieldByName(QStringLiteral("ID"))->AsInteger() == own)
                    continue;
                ++count;
            }
            t->CancelRange();
        }
    } catch (const std::exception& e) {
        ResetScreenCursor();
        // nothing is written before the number is checked
        ShowNotSaved(e, QStringLiteral("<b>Der Artikel wurde nicht gespeichert:</b> die "
                                                                 "Artikelnummer konnte nicht geprüft werden. Ihre "
                                                                 "Eingaben bleiben im Fenster.<BR>"));
        return false;
    }
    ResetScreenCursor();
    if (count == 0)
        return true;
    return SBAskYesNo(QStringLiteral("Die Artikelnummer wurde bereits mindestens <B>") + QString::number(count)
                      + QStringLiteral("* </B>vergeben.<br>") + QStringLiteral("<b>Trotzdem übernehmen?<BR>"));
}

void TFArtAppend::cancelDataSet()
{
    try {
        if (dataSet_ && dataSet_->Active()
            && (dataSet_->State() == db::DataSetState::Edit || dataSet_->State() == db::DataSetState::Insert))
            dataSet_->Cancel();
    } catch (const std::exception&) {
        // a cancel only drops the unsaved buffer: nothing is written either way, and the error that led here is shown
    }
}

bool TFArtAppend::readFields()
{
    try {
        ReadFields();
        return true;
    } catch (const ECurrencyRangeError& e) {
        // a price worked out from the fields (tax, factor, second currency) beyond the range: nothing taken
        SBShowMessage(QStringLiteral("<b>Die Preise können nicht übernommen werden:</b><br>") + HtmlEscape(e.Text()));
        return false;
    }
}

int TFArtAppend::SaveArticle()
{
    if (!readFields())
        return -1;
    if (!dataSet_)
        return -1;
    db::DataSet& ds = *dataSet_;
    const int type = dialogType_;
    bool posted = false;
    bool overLostInsert = false;   // stored by an insert whose answer was lost
    int id = -1;
    try {
        // step 2: the record state
        if (type == 2) {
            try {
                auto* table = dynamic_cast<db::SqlTable*>(&ds);
                const TStoreStep step(table ? table->Connection() : nullptr);
                ds.Refresh();
            } catch (const std::exception& e) {
                // nothing is written before the record is read again
                ShowNotSaved(e, QStringLiteral("<b>Der Artikel wurde nicht gespeichert:</b> "
                                                                         "der Artikel konnte nicht neu gelesen werden. "
                                                                         "Ihre Eingaben bleiben im Fenster.<BR>"));
                return -1;
            }
            if ((ds.IsEmpty() || ds.FieldByName(QStringLiteral("ID"))->AsInteger() != article_->ID)
                && !ds.Locate(QStringLiteral("ID"), article_->ID)) {
                SBShowMessage(kDeletedMessage);
                return -1;
            }
        }
        const bool refused = (type == 1 && lockState_ != 2) || (type == 2 && lockState_ != 1);
        // an article of a table is edited column by column, each only while it is as loaded
        auto* table = dynamic_cast<db::SqlTable*>(&ds);
        if (type == 2 && table) {
            if (refused) {
                SBShowMessage(kLockMessage);
                return -1;
            }
            if (!writeChanges(*table))
                return -1;
            posted = true;
        } else if (lostInsert_ && lostInsert_->stored && table) {
            if (!writeOverLostInsert(*table))
                return -1;
            posted = true;
            overLostInsert = true;
        }
        if (!refused && !posted) {
            try {
                if (type == 0 || type == 1)
                    ds.Insert();
                else if (type == 2)
                    ds.Edit();
            } catch (const db::DbError& e) {
                if (e.kind() != db::ErrorKind::RecordLocked)
                    throw;
            }
        }
        if (!posted) {
            if (refused || (ds.State() != db::DataSetState::Insert && ds.State() != db::DataSetState::Edit)) {
                if (type != 3)
                    cancelDataSet();
                SBShowMessage(kLockMessage);
                return -1;
            }
            // step 3: the fields
            const QString pictureError = WritePartToDataSet(*article_, ds, purchaseEditable());
            if (!pictureError.isEmpty())
                SBShowMessage(PictureErrorText(pictureError));
            // step 4: post and find the record again
            ds.Post();
            posted = true;
        }
        id = (type == 2 && table) || overLostInsert ? article_->ID : ds.FieldByName(QStringLiteral("ID"))->AsInteger();
        const bool isNew = type != 2;
        RefreshAndRelocate(ds, isNew ? 0 : id, onRefresh_);
        if (isNew)
            ds.Locate(QStringLiteral("ID"), id);
        article_->ID = id;
        // step 5: the number from the template
        if (isNew && s5->text().isEmpty() && !GetTorvelSettings().ArticleNumberTemplate.isEmpty()) {
            if (db::SqlTable* t = lookupTable()) {
                const TPartsGroup* groups = GetTorvelSettings().PriceGroups.get();
                if (AssignArticleNumber(ds, *t, id, groups ? groups->GroupNameByID(article_->GRUP) : QString())) {
                    article_->ARTN = ds.FieldByName(QStringLiteral("ARTN"))->AsString();
                    s5->setText(article_->ARTN);
                }
            }
        }
        // step 6: the long text
        if (writeLongText_ && (LongTextState == 3 || !LongTextFile.isEmpty())) {
            const QString target = TOrderL2Data::RVFFileNameIn(GetPartsRootFolder(connectionPath()), QString::number(id));
            if (LongTextState == 3) {
                if (QFileInfo::exists(target) && !QFile::remove(target))
                    throw std::runtime_error(("Die Datei kann nicht gelöscht werden: " + target).toStdString());
            } else if (QFileInfo::exists(LongTextFile)) {
                const QString temp = target + QStringLiteral(".tmp");
                QFile::remove(temp);
                if (!QFile::copy(LongTextFile, temp))
                    throw std::runtime_error(("Die Datei kann nicht geschrieben werden: " + target).toStdString());
                if (!RenameSavedFile(temp, target)) {
                    QFile::remove(temp);
                    throw std::runtime_error(("Die Datei kann nicht geschrieben werden: " + target).toStdString());
                }
            }
            // what is stored now is what a later save of this dialog compares with
            longTextBase_ = LongTextState == 3 ? QByteArray() : LongTextDigest(LongTextFile);
            longTextBaseKnown_ = id == article_->ID;
        }
        // step 7: scanned documents
        copyScannedDocuments(id);
        return id;
    } catch (const std::exception& e) {
        if (!posted) {
            if (type != 3)
                cancelDataSet();
            if (const auto* lost = dynamic_cast<const db::DbError*>(&e);
                lost && (lost->CommitNotKnown() || lost->StoredNotRead()) && lost->InsertedId() >= 0 && type != 2) {
                lostInsert_ = std::make_unique<LostInsert>();
                lostInsert_->id = int(lost->InsertedId());
                lostInsert_->sent = *article_;
                lostInsert_->committed = lost->StoredNotRead();
                showLostInsert(lost->message());
                return -1;
            }
            // the record was not written: said first, as the checks before it say it
            ShowNotSaved(e, QStringLiteral("<b>Der Artikel wurde nicht gespeichert.</b> "
                                                                     "Ihre Eingaben bleiben im Fenster.<BR>"));
            return -1;
        }
        // the record stands: from now on this dialog edits it
        cancelDataSet();
        SBShowMessage(SBErrorPrefix() + HtmlEscape(ExceptionText(e)));
        lockState_ = 1;
        ApplyDialogType(2);
        try {
            takeLoaded();   // what was stored is what the next save compares with
        } catch (const std::exception&) {
            // not read: the next save finds no record to compare with and says so, storing nothing
            loadedRecord_.clear();
        }
        return -1;
    }
}

TFArtAppend::LostInsertState TFArtAppend::settleLostInsert()
{
    auto* table = dynamic_cast<db::SqlTable*>(dataSet_);
    if (!lostInsert_ || !table)
        return LostInsertState::NotStored;
    if (lostInsert_->stored)
        return LostInsertState::Stored;
    try {
        TBusyCursorScope busy;
        lostInsert_->record = ReadArticleRecord(*table, lostInsert_->id);
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const db::DbError*>(&e);
        if (error && error->kind() == db::ErrorKind::ServerUnreachable)
            showLostInsert(error->message());
        else
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("<b>Ob der Artikel angelegt wurde, konnte nicht "
                                                                     "gelesen werden.</b> Ihre Eingaben bleiben im "
                                                                     "Fenster.<BR>"));
        return LostInsertState::NotKnown;
    }
    // the ID is the insert's own: a record under it is the article it stored
    if (lostInsert_->record.isEmpty()) {
        lostInsert_.reset();
        return LostInsertState::NotStored;
    }
    lostInsert_->stored = true;
    SBShowInfo(QStringLiteral("<b>Der Artikel ist angelegt.</b><br>Die Verbindung zum Datenbankserver war "
                                 "unterbrochen, als er angelegt wurde; gespeichert wurde, was Sie zum Anlegen "
                                 "eingegeben hatten; was Sie seither geändert haben, wird nun als Änderung gespeichert."));
    return LostInsertState::Stored;
}

void TFArtAppend::showLostInsert(const QString& error)
{
    if (lostInsert_ && lostInsert_->committed) {
        SBShowMessage(QStringLiteral("<b>Der Artikel ist angelegt;</b> danach brach die Verbindung zum "
                                     "Datenbankserver ab, und er konnte nicht neu gelesen werden.<br><br>"
                                     "Ihre Eingaben bleiben im Fenster. ") +
                      OnceTheServerAnswers(QStringLiteral("Klicken Sie wieder auf <b>Anlegen</b>")) +
                      QStringLiteral("; dann wird der angelegte Artikel gelesen, nicht ein zweiter angelegt."));
        return;
    }
    SBShowMessage(QStringLiteral("<b>Ob der Artikel angelegt wurde, ist noch nicht bekannt:</b> der "
                                 "Datenbankserver hat nicht geantwortet.<br>") +
                  HtmlEscapeKeepingPlaces(error) + QStringLiteral("<br><br>Ihre Eingaben bleiben im Fenster. ") +
                  OnceTheServerAnswers(QStringLiteral("Klicken Sie wieder auf <b>Anlegen</b>")) +
                  QStringLiteral("; dann wird zuerst gelesen, was gespeichert ist."));
}

bool TFArtAppend::writeOverLostInsert(db::SqlTable& table)
{
    const int id = lostInsert_->id;
    if (dialogType_ == 3)
        cancelDataSet();   // the caller's insert is stored already
    article_->ID = id;
    lostInsert_->sent.ID = id;
    // what was stored is what the change compares with, as for an edit
    loadedArticle_ = std::make_unique<TPartClass>(lostInsert_->sent);
    loadedRecord_ = lostInsert_->record;
    lostInsert_.reset();
    if (writeChanges(table))
        return true;
    // the article stands: from now on this window edits it
    lockState_ = 1;
    ApplyDialogType(2);
    return false;
}

bool TFArtAppend::writeChanges(db::SqlTable& table)
{
    if (loadedRecord_.isEmpty()) {
        // nothing to compare with: the record was gone or could not be read when it was loaded
        if (ReadArticleRecord(table, article_->ID).isEmpty())
            SBShowMessage(kDeletedMessage);
        else
            SBShowMessage(QStringLiteral("<b>Der Artikel wurde nicht gespeichert:</b> er konnte beim Öffnen nicht "
                                         "gelesen werden, so dass sich nicht prüfen lässt, was inzwischen an einem "
                                         "anderen Arbeitsplatz geändert wurde.<br>Schließen Sie das Fenster und "
                                         "öffnen Sie den Artikel erneut."));
        return false;
    }
    const auto notKnown = [this](const QString& why) {
        SBShowMessage(QStringLiteral("<b>Ob der Artikel gespeichert wurde, ist noch nicht bekannt:</b> der "
                                     "Datenbankserver hat nicht geantwortet.<br>") +
                      HtmlEscapeKeepingPlaces(why) + QStringLiteral("<br><br>Ihre Eingaben bleiben im Fenster. ") +
                      OnceTheServerAnswers(QStringLiteral("Klicken Sie wieder auf <b>Übernehmen</b>")) +
                      QStringLiteral("; dann wird zuerst gelesen, was gespeichert ist."));
    };
    // a save whose outcome was not known is read back first: found stored, it is the user's own
    // write, and only what was typed since is written
    if (lostSaveArticle_) {
        try {
            if (TakeLostArticleSave(table, lostSave_, loadedRecord_))
                *loadedArticle_ = *lostSaveArticle_;
        } catch (const db::DbError& e) {
            if (e.kind() != db::ErrorKind::ServerUnreachable)
                throw;
            notKnown(e.message());
            return false;
        }
        lostSave_.clear();
        lostSaveArticle_.reset();
    }
    const TArticleSaveResult saved =
        SaveArticleChanges(table, loadedRecord_, *loadedArticle_, *article_, purchaseEditable());
    if (!saved.pictureError.isEmpty())
        SBShowMessage(PictureErrorText(saved.pictureError));
    switch (saved.outcome) {
    case TSaveOutcome::Stored:
        return true;
    case TSaveOutcome::StoredReadBack:
        SBShowInfo(QStringLiteral("<b>Der Artikel ist gespeichert.</b><br>Die Verbindung zum Datenbankserver war "
                                  "unterbrochen; gespeichert ist, was Sie eingegeben haben."));
        return true;
    case TSaveOutcome::Gone:
        SBShowMessage(kDeletedMessage);
        return false;
    case TSaveOutcome::Changed:
        askStoredValues(table, saved);
        return false;
    case TSaveOutcome::NotKnown:
        lostSave_ = saved.sent;
        lostSaveArticle_ = std::make_unique<TPartClass>(*article_);
        notKnown(saved.message);
        return false;
    case TSaveOutcome::Refused:
        SBShowMessage(saved.message.isEmpty() ? kLockMessage : HtmlEscapeKeepingPlaces(saved.message));
        return false;
    case TSaveOutcome::Failed:
        break;
    }
    SBShowMessage(QStringLiteral("<b>Der Artikel wurde nicht gespeichert.</b><br>") + HtmlEscapeKeepingPlaces(saved.message));
    return false;
}

void TFArtAppend::askStoredValues(db::SqlTable& table, const TArticleSaveResult& refused)
{
    const QString question = ArticleConflictText(refused, ArticleTitle()) +
                             QStringLiteral("<br><br><b>Die gespeicherten Werte übernehmen?</b>");
    const QString help = QStringLiteral("Ja: Die genannten Felder zeigen die gespeicherten Werte, die anderen Ihre "
                                        "Eingaben; gespeichert wird mit [Übernehmen]. Nein: Sie bearbeiten Ihre "
                                        "Eingaben weiter; es wurde nichts gespeichert.");
    if (!SBAskYesNo(question, help))
        return;
    const bool purchase = purchaseEditable();
    const TPartClass merged =
        MergeArticleChanges(table, loadedRecord_, refused.stored, *loadedArticle_, *article_, purchase);
    *loadedArticle_ = ArticleFromRecord(table, refused.stored, article_->InSecondCurrency, article_->NetPrices);
    loadedRecord_ = refused.stored;
    *article_ = merged;
    LoadArticle();
}

void TFArtAppend::followStoredPrice(bool evenTyped)
{
    auto* table = dynamic_cast<db::SqlTable*>(dataSet_);
    if (dialogType_ != 2 || !table || loadedRecord_.isEmpty() || !loadedArticle_)
        return;
    const QString vkeu = QStringLiteral("VKEU");
    const TArticleRecord now = ReadArticleRecord(*table, article_->ID);
    if (now.isEmpty() ||
        (!evenTyped && db::SameStoredValue(db::FieldType::Float, now.value(vkeu), loadedRecord_.value(vkeu))))
        return;
    const bool untouched = s10->text() == loadedNet_ && s11->text() == loadedGross_ && s7->text() == loadedTax_;
    if (!untouched && !evenTyped)
        return;   // the user's price: a save names the stored one and asks
    const double stored = now.value(vkeu).toDouble();
    loadedRecord_.insert(vkeu, now.value(vkeu));
    loadedArticle_->VKEU = stored;
    article_->VKEU = stored;
    ShowSellingPrices();
    loadedNet_ = s10->text();
    loadedGross_ = s11->text();
}

void TFArtAppend::copyScannedDocuments(int id)
{
    const QString path = connectionPath();
    if (ScannedDocuments.isEmpty() || path.isEmpty() || !dataSet_
        || dataSet_->FieldByName(QStringLiteral("ID"))->AsInteger() != id)
        return;
    try {
        QString folder = QDir(path).filePath(kScannedFolder);
        if (SBAskYesNo(QStringLiteral("Es wurden Dokumente gescannt.<br>Sollen die Dokumente nur <b>speziell für "
                                      "diesen Artikel</b> hinterlegt werden?")))
            folder = QDir(folder).filePath(QString::number(id));
        if (!QDir().mkpath(folder))
            throw std::runtime_error(("Das Verzeichnis kann nicht erstellt werden: " + folder).toStdString());
        for (const QString& file : std::as_const(ScannedDocuments)) {
            if (!QFileInfo(file).isFile())
                continue;
            const QString target = UniqueCopyName(folder, file);
            if (!QFile::copy(file, target))
                throw std::runtime_error(("Die Datei kann nicht kopiert werden: " + file).toStdString());
            const qsizetype at = article_->Coll1.indexOf(file);
            if (at >= 0)
                article_->Coll1[at] = target;
            else
                article_->Coll1 << target;
        }
        ScannedDocuments.clear();
        dataSet_->Edit();
        dataSet_->FieldByName(QStringLiteral("COLL1"))->SetAsString(LinesToText(article_->Coll1));
        dataSet_->Post();
    } catch (const std::exception& e) {
        cancelDataSet();
        SBShowMessage(SBErrorPrefix() + HtmlEscape(ExceptionText(e)));
    }
}

// ---- cancel and close

void TFArtAppend::FlatButton_cancelClick()
{
    // an insert that went in, or may have, is not dropped with the window without a word
    if (lostInsert_) {
        const QString said = lostInsert_->stored || lostInsert_->committed
                                 ? QStringLiteral("<b>Der Artikel ist angelegt;</b> was Sie seither geändert haben, "
                                                  "ist nicht gespeichert.")
                                 : QStringLiteral("<b>Ob der Artikel angelegt wurde, ist noch nicht bekannt.</b> Ob es "
                                                  "ihn gibt, zeigt die Artikelsuche, sobald der Datenbankserver "
                                                  "antwortet.");
        if (!SBAskYesNo(said + QStringLiteral("<br><b>Das Fenster trotzdem schließen?</b>"),
                        QStringLiteral("Ja: Das Fenster schließt; Ihre Eingaben im Fenster gehen verloren. Nein: Sie "
                                       "kehren zum Fenster zurück; mit [Anlegen] wird zuerst gelesen, was gespeichert "
                                       "ist.")))
            return;
    }
    // the question stays until answered: "Ja" saves (a save that does not complete keeps the
    // window open and the question for the next close), "Nein" closes without saving, and
    // "Abbrechen" goes back to the window with everything typed still there
    if (!PendingQuestion.isEmpty()) {
        switch (SBAskYesNoCancel(PendingQuestion + QStringLiteral("<br>„Nein“ schließt das Fenster, ohne zu speichern; "
                                                                  "„Abbrechen“ kehrt zum Fenster zurück."))) {
        case TBoxAnswer::Yes:
            FokClick();
            return;
        case TBoxAnswer::Cancel:
            return;
        case TBoxAnswer::No:
            break;
        }
    }
    cancelDataSet();
    SetModalResult(mrCancel);
}

void TFArtAppend::removeWorkingCopy()
{
    if (!LongTextFile.isEmpty())
        QFile::remove(LongTextFile);
    LongTextFile.clear();
    longTextBaseKnown_ = false;
}

QString TFArtAppend::storedLongTextFile() const
{
    return TOrderL2Data::RVFFileNameIn(GetPartsRootFolder(connectionPath()), QString::number(article_->ID));
}

bool TFArtAppend::decideLongText()
{
    writeLongText_ = true;
    if (!longTextBaseKnown_ || (LongTextState != 3 && LongTextFile.isEmpty()))
        return true;
    const bool changedHere = LongTextState == 2 || LongTextState == 3;
    try {
        const QByteArray stored = LongTextDigest(storedLongTextFile());
        if (stored == longTextBase_)
            return true;
        // the long text was stored elsewhere (another window or workstation) since it was opened here
        if (!changedHere) {
            writeLongText_ = false;   // only read here: the text stored there stays
            return true;
        }
        if (stored == (LongTextState == 3 ? QByteArray() : LongTextDigest(LongTextFile)))
            return true;   // the same text
    } catch (const std::exception& e) {
        SBShowMessage(QStringLiteral("<b>Der Artikel wurde nicht gespeichert:</b> der gespeicherte Langtext konnte "
                                     "nicht gelesen werden. Ihre Eingaben bleiben im Fenster.<br>") +
                      HtmlEscape(ExceptionText(e)));
        return false;
    }
    switch (SBAskYesNoCancel(QStringLiteral(
        "<b>Der Langtext des Artikels wurde inzwischen an anderer Stelle geändert</b> (in einem anderen "
        "Fenster oder an einem anderen Arbeitsplatz).<br>"
        "„Ja“ speichert Ihren Langtext an seiner Stelle, der inzwischen gespeicherte geht verloren.<br>"
        "„Nein“ behält den inzwischen gespeicherten Langtext und speichert Ihre übrigen Eingaben; Ihr Langtext "
        "geht verloren.<br>„Abbrechen“ speichert nichts.<br><b>Ihren Langtext speichern?</b>"))) {
    case TBoxAnswer::Yes:
        return true;
    case TBoxAnswer::No:
        writeLongText_ = false;
        return true;
    case TBoxAnswer::Cancel:
        break;
    }
    return false;
}

void TFArtAppend::FormClose(TCloseAction& action)
{
    (void)action;
    closing_ = true;
    HideMessageBubble();
    if (dialogType_ != 3 || ModalResult() != mrOk)
        cancelDataSet();
    removeWorkingCopy();
}

void TFArtAppend::closeEvent(QCloseEvent* event)
{
    if (!closing_) {
        event->ignore();
        FlatButton_cancelClick();
        return;
    }
    TForm::closeEvent(event);
}

// ---- showing and keys

void TFArtAppend::FormShow()
{
    const bool edit = dialogType_ == 2;
    TClass cls;
    fsprices->setVisible(edit && FindClass(QStringLiteral("TFSPriceController")) != nullptr);
    fpartlist->setVisible(edit && FindClass(QStringLiteral("TFPartListController")) != nullptr);
    FPartLink->setVisible(edit && FindClass(QStringLiteral("TPartLinkController")) != nullptr);
    FltBStepP->setVisible(FindChannelClass(QStringLiteral("TFStepPriceListClass"), cls));
    FlBimg->setVisible(FindChannelClass(QStringLiteral("TArtikelPictureClass"), cls));
    fbprospekt->setVisible(FindChannelClass(QStringLiteral("TArtikelProspectClass"), cls));
    const int providers = EnumLineCalculatorProviders({}, nullptr);
    Fmatrix->setVisible(providers != 0);
    ShowCalcFactor(false);
    if (!scaled_ && (ScreenScalePercent() == 128 || ScreenScalePercent() == 144)) {
        scaled_ = true;
        fullSize_ = QSize(fullSize_.width() * 128 / 100, fullSize_.height() * 128 / 100);
        setFixedSize(fullSize_);
    }
    fitScreen(true);
    s3->setFocus();
    if (AutoPaste)
        PasteArticle();
    if (AutoLongText)
        QTimer::singleShot(0, this, [this] { FPartL2->Click(); });
}

void TFArtAppend::fitScreen(bool place)
{
    const QScreen* shownOn = screen();
    if (!shownOn)
        return;
    // what the frame adds; before the first show a window manager's frame is not known yet,
    // and the first move of the shown window runs this again
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QRect area = shownOn->availableGeometry().marginsRemoved(frame);
    if (area.isEmpty())
        return;
    // a screen lower or narrower than the form: the form takes what there is and its page
    // scrolls, the other scroll bar's room added where the screen has it
    const int bar = Fields->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Fields);
    const bool low = fullSize_.height() > area.height(), narrow = fullSize_.width() > area.width();
    const QSize fitted(std::min(fullSize_.width() + (low ? bar : 0), area.width()),
                       std::min(fullSize_.height() + (narrow ? bar : 0), area.height()));
    if (fitted == size() && !place)
        return;   // a window the user moves keeps where it is put
    if (fitted != size())
        setFixedSize(fitted);
    // the frame moved wholly into the free area
    const QRect free = shownOn->availableGeometry();
    const QSize outer = size().grownBy(frame);
    const QPoint inside(std::clamp(x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width())),
                        std::clamp(y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height())));
    if (inside != pos())
        move(inside);
}

void TFArtAppend::moveEvent(QMoveEvent* event)
{
    TForm::moveEvent(event);
    if (isVisible())
        fitScreen(false);
}

QList<QWidget*> TFArtAppend::focusChain() const
{
    return {s1, s2, s3, s4, s5, s6, s7, s8, s9, DAutoCalcType, s10, s11, s13, s14, s15, MinStock, Weight, VPE, EAN,
            Info[0], Info[1], Info[2], Info[3], Info[4]};
}

void TFArtAppend::moveFocus(QWidget* from, bool forward)
{
    const QList<QWidget*> chain = focusChain();
    const qsizetype at = chain.indexOf(from);
    if (at < 0)
        return;
    const qsizetype n = chain.size();
    for (qsizetype step = 1; step < n; ++step) {
        QWidget* w = chain[(at + (forward ? step : n - step)) % n];
        if (w->isVisible() && w->isEnabled()) {
            w->setFocus();
            return;
        }
    }
}

void TFArtAppend::FormKeyDown(QKeyEvent* event, QWidget* target, bool& handled)
{
    const int key = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (comboKey(event, target)) {
        handled = true;
        return;
    }
    // an open calculator or list of an edit takes the keys (Enter, Esc, the arrows) itself
    if (auto* edit = dynamic_cast<TDCCustomChoiceEdit*>(target); edit && edit->IsDroppedDown()) {
        handled = false;
        return;
    }
    handled = true;
    if (key == Qt::Key_F7) {
        DAutoCalcType->setFocus();
    } else if (key == Qt::Key_F8) {
        if (FlbMemo->hasFocus()) {
            if (CheckRequiredFields())
                Fok->setFocus();
            else
                s1->setFocus();
        } else {
            FlbMemo->Click();
        }
    } else if (key == Qt::Key_Escape) {
        // Esc over a refused value's balloon takes only the balloon: what was typed stays
        if (TMessageWindowBase* balloon = TEditBalloon::Balloon(TEditFamily::Form); balloon && balloon->isVisible())
            TEditBalloon::Hide(TEditFamily::Form);
        else
            FlatButton_cancelClick();
    } else if (TDCCustomMaskEdit* line = OneLineField(target); line && event->matches(QKeySequence::Paste)) {
        PasteOneLine(line, QGuiApplication::clipboard()->text(), OneLineFieldRefusal());
    } else if (key == Qt::Key_F2 && target == EAN) {
        CheckEANCode(EAN->text(), true, true);
    } else if (auto* box = qobject_cast<TDCCustomComboBox*>(target);
               box && key == Qt::Key_F4 && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        box->DropDown(1);
    } else if ((key == Qt::Key_Down || key == Qt::Key_Up) && focusChain().contains(target)) {
        // Alt+Down opens a list or calculator; the method box refuses every move, so its arrows
        // step the method
        if ((event->modifiers() & Qt::AltModifier) || target == DAutoCalcType)
            handled = false;
        else
            moveFocus(target, key == Qt::Key_Down);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        auto* combo = qobject_cast<TDCCustomComboBox*>(target);
        if (target == s6) s7->setFocus();
        else if (target == s8) s9->setFocus();
        else if (target == s10) s11->setFocus();
        else if (target == s11) s12->setFocus();
        else if (target == s12) (shift ? static_cast<QWidget*>(s11) : s13)->setFocus();
        else if (target == s15) Note->setFocus();
        else if (combo) moveFocus(target, true);
        else handled = false;
    } else {
        handled = false;
    }
}

bool TFArtAppend::comboKey(QKeyEvent* event, QWidget* target)
{
    TDCComboBox* combo = target == s1 ? s1 : target == s2 ? s2 : target == s7 ? s7 : nullptr;
    if (!combo)
        return false;
    const bool listStyle = combo->Style() == csDropDownList;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool command = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    TDCPopupListBox* list = combo->IsOpen() ? combo->List() : nullptr;
    if (combo->IsOpen() && key == Qt::Key_Escape) {
        combo->CloseUp(0, true);
        if (comboOpened_.combo == combo &&
            (combo->text() != comboOpened_.text || combo->ItemIndex() != comboOpened_.index))
            combo->SetTextAndIndex(comboOpened_.text, comboOpened_.index, 0, -1);
        return true;
    }
    const bool step = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (listStyle && list && step && !command) {
        // only the list's mark moves; Enter takes it
        const int count = list->Count();
        if (count > 0) {
            const int page = std::max(1, list->RowCount - 1);
            const int at = list->ItemIndex();
            const int by = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : key == Qt::Key_PageUp ? -page : page;
            list->SetItemIndex(at < 0 ? 0 : std::clamp(at + by, 0, count - 1));
        }
        return true;
    }
    const QString typed = event->text();
    if (typed.isEmpty() || command || !typed[0].isPrint())
        return false;
    const bool opens = typed[0].isLetterOrNumber();
    if (!listStyle) {
        // the unit takes free text: the list opens and the key is typed where the caret stands
        if (opens && !combo->IsOpen()) {
            const int start = combo->selectionStart();
            const int length = int(combo->selectedText().size());
            const int caret = combo->cursorPosition();
            combo->Popup(true);
            if (start >= 0)
                combo->setSelection(start, length);
            else
                combo->setCursorPosition(caret);
        }
        return false;
    }
    if (!opens)
        return true;   // no typed key changes the list's value
    if (!combo->IsOpen())
        combo->Popup(true);
    if (TDCPopupListBox* shown = combo->IsOpen() ? combo->List() : nullptr) {
        // the mark goes to the next item starting with the key
        const QStringList& items = combo->Items();
        const int n = int(items.size());
        const int from = shown->ItemIndex();
        const QChar wanted = typed[0].toCaseFolded();
        for (int i = 1; i <= n; ++i) {
            const int at = ((from < 0 ? -1 : from) + i + n) % n;
            if (!items[at].isEmpty() && items[at][0].toCaseFolded() == wanted) {
                shown->SetItemIndex(at);
                break;
            }
        }
    }
    return true;
}

void TFArtAppend::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    FormKeyDown(event, focusWidget(), handled);
    if (!handled)
        TForm::keyPressEvent(event);
}

bool TFArtAppend::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched == Note) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() != Qt::Key_F7 && k->key() != Qt::Key_F8 && k->key() != Qt::Key_Escape)
                break;
        }
        bool handled = false;
        FormKeyDown(static_cast<QKeyEvent*>(event), widget, handled);
        if (handled)
            return true;
        break;
    }
    case QEvent::FocusIn:
        if (auto* e = dynamic_cast<TDCCustomEdit*>(widget)) {
            e->SetColor(TColor(0xFFFFFF));
            if (e == s1 || e == s7 || e == s8 || e == s9 || e == s10 || e == s11)
                active_ = e;
            // entered by the user, not back from another window: what a take is compared with
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            const bool entered = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
            if (entered && e == s9)
                factorEntered_ = s9->text();
            if (entered && (e == s8 || e == s10 || e == s11 || e == s15))
                priceEntered_ = {s8->text(), s10->text(), s11->text(), s15->text()};
            if ((e == s10 || e == s11) && entry_.field != e)
                entry_ = {e, s10->text(), s11->text(), exactShown(LNtrue10), exactShown(LBtrue11),
                          exactNet_, exactGross_, s8->text(), s9->text()};
        }
        break;
    case QEvent::FocusOut:
        if (auto* e = dynamic_cast<TDCCustomEdit*>(widget)) {
            e->SetColor(ParentWindowColor(this, tcolor::clBtnFace));
            // the price field stays active through its own exit check (OnExit clears it), so a
            // refused value's restored predecessor flows on to the other fields
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == Label18_ART)
            Label18_ARTClick();
        break;
    default:
        break;
    }
    return TForm::eventFilter(watched, event);
}

// ---- text drops

QWidget* TFArtAppend::ControlUnderCursor(QPoint formPos) const
{
    const QList<QWidget*> targets = {s3, s4, s5, s6, s8, s9, s10, s11, s13, s14, s15, Info[0], Info[1], Info[2],
                                     Info[3], Info[4], EAN};
    const QPoint onPage = Fields->widget()->mapFrom(this, formPos);
    for (QWidget* w : targets) {
        if (w->isVisible() && w->geometry().contains(onPage))
            return w;
    }
    return nullptr;
}

TDCCustomEdit* TFArtAppend::DropTarget(const QString& text, QPoint formPos, QString& taken, bool& refused) const
{
    refused = false;
    auto* edit = dynamic_cast<TDCCustomEdit*>(ControlUnderCursor(formPos));
    if (!edit || edit->isReadOnly())
        return nullptr;
    QString t = text.left(kMaxDropLength);
    const qsizetype nul = t.indexOf(QChar(0));
    if (nul >= 0)
        t.truncate(nul);
    taken = OneLineText(t.trimmed(), refused).left(edit->maxLength());
    return refused ? nullptr : edit;
}

bool TFArtAppend::DropText(const QString& text, QPoint formPos)
{
    QString taken;
    bool refused = false;
    TDCCustomEdit* edit = DropTarget(text, formPos, taken, refused);
    if (refused) {
        SBShowMessage(OneLineFieldRefusal());
        return true;
    }
    if (!edit)
        return false;
    edit->setFocus();
    edit->setText(taken);
    if (edit == EAN)
        CheckEANCode(taken, false, true);
    return true;
}

void TFArtAppend::dragEnterEvent(QDragEnterEvent* event)
{
    // the moves that follow say where the text is taken
    if (event->mimeData()->hasText()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void TFArtAppend::dragMoveEvent(QDragMoveEvent* event)
{
    // offered only over an edit that takes the text: a source that moves its data decides by
    // this answer whether to delete it
    QString taken;
    bool refused = false;
    if (event->mimeData()->hasText() && DropTarget(event->mimeData()->text(), event->position().toPoint(), taken, refused)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TFArtAppend::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasText())
        return;
    QString taken;
    bool refused = false;
    const QPoint at = event->position().toPoint();
    const bool takes = DropTarget(event->mimeData()->text(), at, taken, refused) != nullptr;
    DropText(event->mimeData()->text(), at);
    event->setDropAction(takes ? Qt::CopyAction : Qt::IgnoreAction);
    event->setAccepted(takes);
}

// ---- side windows

QString TFArtAppend::ArticleTitle() const
{
    return QStringList{s3->text(), s4->text(), s5->text(), s6->text()}.join(QLatin1Char(' ')).trimmed();
}

void TFArtAppend::EditMemo()
{
    QStringList lines = article_->Memo;
    if (ShowFullMemo(0, 0, false, lines, QStringLiteral("Langtext bearbeiten"), 20000, nullptr, 0,
                     QStringLiteral("Parts.Long.Editor"), true) == mrOk)
        article_->Memo = lines;
}

void TFArtAppend::EditLongText()
{
    try {
        if (LongTextFile.isEmpty() && LongTextState != 3) {
            LongTextFile = TOrderL2Data::NewTempFileName();
            const int id = article_->ID >= 1 ? article_->ID : LongTextID;
            const QString path = connectionPath();
            if (id >= 1 && !path.isEmpty()) {
                TOrderL2Data::CopyFileIfExists(
                    TOrderL2Data::RVFFileNameIn(GetPartsRootFolder(path), QString::number(id)), LongTextFile);
                // the article's own text: a save compares the stored one with what was copied
                longTextBase_ = LongTextDigest(LongTextFile);
                longTextBaseKnown_ = id == article_->ID;
            }
        }
        const int state = EditLongTextFile(LongTextFile, this, [this](const QByteArray& picture, const QString& question) {
            return TakePicture(picture, question);
        });
        if (state != 0)
            LongTextState = state;
        // a saved or emptied long text is stored only with the article: Esc asks first
        if ((state == 2 || state == 3) && PendingQuestion.isEmpty())
            PendingQuestion = QStringLiteral("Der Langtext wurde geändert.<br>Sie müssen den <b>Artikel speichern</b>, "
                                             "um die Änderungen zu übernehmen.<br><b>Jetzt speichern?</b>");
    } catch (const std::exception& e) {
        SBShowMessage(SBErrorPrefix() + HtmlEscape(ExceptionText(e)));
    }
}

bool TFArtAppend::TakePicture(const QByteArray& picture, const QString& question)
{
    // the reader of the document's pictures: it refuses a JPEG of too many scans
    const QImage image = DecodePictureAt(picture, QSize());
    if (image.isNull())
        return true;
    int kind = 0;
    const QByteArray stream = PictureStreamFor(image, kind);
    if (kind == 0)
        return true;
    // Esc backs out of saving the text; "Nein" saves it without the picture.
    switch (SBAskYesNoCancel(question)) {
    case TBoxAnswer::Cancel: return false;
    case TBoxAnswer::No: return true;
    case TBoxAnswer::Yes: break;
    }
    article_->Picture = stream;
    article_->PictureKind = std::uint8_t(kind);
    FlBimg->SetCaption(QStringLiteral("&Bild bearbeiten"));
    return true;
}

QByteArray TFArtAppend::PictureStreamFor(const QImage& image, int& kind)
{
    kind = 0;
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    }
    if (!bmp.isEmpty() && bmp.size() <= 99999) {
        kind = 1;
        return bmp;
    }
    const QByteArray jpeg = EncodeJpeg(image, 90);
    if (!jpeg.isEmpty() && jpeg.size() < 100000) {
        kind = 2;
        return jpeg;
    }
    return QByteArray();
}

void TFArtAppend::FlBimgClick()
{
    ShowArticlePicture(*article_, connectionPath());
    FlBimg->SetCaption(article_->Picture.isEmpty() ? QStringLiteral("&Bild dazu") : QStringLiteral("&Bild bearbeiten"));
}

void TFArtAppend::fbprospektClick()
{
    const QString path = connectionPath();
    ShowArticleDocuments(ScannedDocuments, path.isEmpty() ? QString() : QDir(path).filePath(kScannedFolder),
                         *article_, 0);
    for (const QString& file : std::as_const(ScannedDocuments)) {
        if (!article_->Coll1.contains(file))
            article_->Coll1 << file;
    }
}

void TFArtAppend::FltBStepPClick()
{
    RunChannelForm(QStringLiteral("TFStepPriceListClass"), [this](TFTorvelChannel& w) {
        w.ChannelData = article_;
        w.ChannelData2 = dataSet_;
        w.ChannelListText = s10->text() + QStringLiteral(";") + s8->text() + QStringLiteral(";") + s2->text();
    });
}

void TFArtAppend::fspricesClick()
{
    const TExactAmount net = article_->NetPrices ? value(s10) : RemovePercent(percentMode(), value(s10), taxRate());
    RunChannelForm(QStringLiteral("TFSPriceController"), [&](TFTorvelChannel& w) {
        if (auto* table = dynamic_cast<db::SqlTable*>(dataSet_))
            w.ChannelData = table->Connection();
        w.ChannelNumber = article_->ID;
        w.SetChannelText(QStringLiteral("Sonderpreise für : ") + ArticleTitle());
        w.ChannelListText = QStringLiteral("spm_parts\r\n") + (article_->InSecondCurrency ? "1" : "0")
                            + QStringLiteral("\r\n") + N(net);
    });
}

void TFArtAppend::FPartLinkClick()
{
    RunChannelForm(QStringLiteral("TPartLinkController"), [this](TFTorvelChannel& w) {
        w.ChannelData2 = static_cast<db::DataSet*>(lookupTable());
        w.ChannelNumber = article_->ID;
        w.SetChannelText(QStringLiteral("Verbundene Artikel für : ") + ArticleTitle());
    });
}

void TFArtAppend::FmatrixClick()
{
    TStringListEx settings;
    settings.Assign(article_->Matrix);
    auto* table = dynamic_cast<db::SqlTable*>(dataSet_);
    const bool server = table && table->Connection() && !(table->Connection()->ServerTypes() & db::stLocal);
    if (ShowLineCalculatorSetup(s10->text(), article_->StepPrices.GetValueList(false), settings, server,
                                connectionPath()))
        article_->Matrix = settings;
}

void TFArtAppend::fpartlistClick()
{
    // the list is shown at the price stored now, unless the user typed another
    try {
        followStoredPrice(false);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Artikel konnte nicht gelesen werden.<BR>"));
        return;
    }
    if (!readFields())
        return;
    const QStringList memo = article_->Memo;
    auto* table = dynamic_cast<db::SqlTable*>(dataSet_);
    bool reloaded = false;
    const int changed = EditArticlePartList(dataSet_, table ? table->Connection() : nullptr, article_, &reloaded);
    // a price the window stored went in with its list; a list it reloaded may come with a new one
    const bool priceStored = changed & 2;
    try {
        followStoredPrice(priceStored);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Artikel konnte nicht neu gelesen werden.<BR>"));
    }
    if (priceStored && !table)
        ShowSellingPrices();
    QStringList pending;
    if (article_->Memo != memo)
        pending << QStringLiteral("der Text des Artikels");
    TPartListResult list;
    GetArticlePartListText(dataSet_, article_->ID, true, list);
    TExactAmount profit, cost;
    // a list reloaded as another workstation stored it is not this user's change: the purchase
    // price stays as loaded (or typed)
    if (!reloaded && !list.Text.isEmpty()
        && CalcPartListCost(dataSet_, list.Text, profit, cost, TExactAmount(),
                            PartsGroupProfit(*GetTorvelSettings().PriceGroups))) {
        // the list's cost kept to the currency's decimals
        const TExactAmount exactCost = Kept(cost);
        if (Amount(exactCost) != Amount(value(s8))) {
            s8->setText(PriceText(exactCost));
            ShowGrossPurchase();
            ShowMessageBubble(QStringLiteral("Einkaufspreis Stückliste:\r\n/b") + Amount(exactCost), s8, s8->rect());
            pending << QStringLiteral("der Einkaufspreis");
        }
    }
    // the question says what is stored already and what only the article's save stores
    if (!pending.isEmpty())
        PendingQuestion = (priceStored ? QStringLiteral("Die Stückliste und ihre Summe als Verkaufspreis sind "
                                                        "gespeichert.<br>")
                                       : QString()) +
                          QStringLiteral("Durch die Stückliste geändert und noch nicht gespeichert: ") +
                          pending.join(QStringLiteral(" und ")) +
                          QStringLiteral(".<br>Sie müssen den <b>Artikel speichern</b>, um diese Änderungen zu "
                                         "übernehmen.<br><b>Jetzt speichern?</b>");
}

void TFArtAppend::ImproveUnitText()
{
    TPartVPE vpe;
    StrToPartVPE(VPE->text(), vpe);
    if (vpe.Count <= 0)
        return;
    QStringList units = GetTorvelSettings().Units;
    if (units.isEmpty())
        units << QString();
    QString rest = vpe.UnitText;
    ReplaceAllInText(rest, s2->text(), QString());
    int preselect = 0;
    for (int i = 0; i < units.size(); ++i) {
        if (!units[i].isEmpty() && rest.contains(units[i], Qt::CaseInsensitive)) {
            preselect = i;
            break;
        }
    }
    const QString answer = SBInputEx(QString::number(preselect),
                                     QStringLiteral("<b>Einheit</b> verbessern?<br>Die Angabe einer zusätzlichen Einheit "
                                                    "kann diese Angabe besser lesbar machen."),
                                     QStringLiteral("Format ändern?<br>Datei Usermode.ini<br>VPE.ModernTemplate=??? "
                                                    "ändern.<br>U=Diese Einheit, V=VPE, G=Grundeinheit"),
                                     QString(), false, true, &units);
    const int index = StrToIntDef(answer, -1);
    if (index < 0 || index >= units.size())
        return;
    const QString tmpl = UserModeReadString(QStringLiteral("VPE.ModernTemplate"), QStringLiteral("U[VG]"), QString(), true);
    // U, V and G in one pass, so a unit's own letters are not replaced again
    QString out;
    for (const QChar c : tmpl) {
        const QChar u = c.toUpper();
        if (u == QLatin1Char('U')) out += units[index];
        else if (u == QLatin1Char('V')) out += QString::number(vpe.Count);
        else if (u == QLatin1Char('G')) out += s2->text();
        else out += c;
    }
    VPE->setText(QString::number(vpe.Count) + QStringLiteral(" ") + out);
}

void TFArtAppend::PasteArticle()
{
    if (!ClipboardHasDataGridLines())
        return;
    // long texts are taken only from the working folder or the articles' long-text root
    QStringList roots = {QDir::cleanPath(TOrderL2Data::TempFolder())};
    if (const QString path = connectionPath(); !path.isEmpty())
        roots << QDir::cleanPath(QDir(path).filePath(QStringLiteral("L2ROOT_PARTS")));
    PreviewClipboardLine(
        true, article_->InSecondCurrency,
        [this, roots](QObject*, const QString& text, int code) {
            switch (code) {
            case 0: article_->Memo = TextToLines(text); break;
            case 2: s2->setText(text); break;
            case 3: s3->setText(text); break;
            case 4: s4->setText(text); break;
            case 5: s6->setText(text); break;
            case 7: s5->setText(text); break;
            case 8: active_ = s10; s10->setText(text); break;
            case 9: {
                const int at = s7->Items().indexOf(ReadAmount(text).Format(QStringLiteral("00.00")));
                if (at >= 0) {
                    s7->SetItemIndex(at);
                    s7->setText(s7->Items().at(at));
                }
                break;
            }
            case 500: {
                const QStringList parts = text.split(QChar(8));
                for (int i = 0; i < parts.size(); ++i) {
                    if (i < 5)
                        Info[i]->setText(parts[i].left(50));
                    else
                        Note->setPlainText(parts[i]);
                }
                break;
            }
            case 501: {
                const QString file = QDir::cleanPath(text);
                const bool inRoot = std::any_of(roots.begin(), roots.end(), [&](const QString& root) {
                    return file.startsWith(root + QLatin1Char('/'));
                });
                if (file.endsWith(QLatin1String(".RVF"), Qt::CaseInsensitive) && !file.contains(QLatin1String(".."))
                    && inRoot && QFileInfo(file).isFile()) {
                    removeWorkingCopy();
                    LongTextFile = TOrderL2Data::CopyToNewTempFile(file);
                }
                break;
            }
            case 502: VPE->setText(text); break;
            case 503: EAN->setText(text); break;
            default: break;
            }
        },
        PopupMenu);
    active_ = s10;
    propagate(s10);
}

// ---- entry

int EditArticle(bool autoPaste, TPartClass* article, db::DataSet* dataSet, bool autoLongText, int longTextID,
                std::function<void(bool)> onRefresh, int lockState, int dialogType)
{
    if (!article)
        return -1;
    TSettings& settings = GetTorvelSettings();
    if (dialogType == 0 || dialogType == 1)
        article->LAART = settings.PrinterDef ? settings.PrinterDef->NewArtlager : true;
    if (dialogType != 2 && settings.DefaultTaxRateSwitch && article->MWST == 0)
        article->MWST = std::max(settings.TaxRate1, settings.TaxRate2);
    std::unique_ptr<TFArtAppend> form(CreateForm<TFArtAppend>(article, dataSet, std::move(onRefresh), lockState, dialogType));
    form->AutoPaste = autoPaste;
    form->AutoLongText = autoLongText;
    form->LongTextID = longTextID;
    form->LoadArticle();
    const int modal = form->ShowModal();
    return modal == mrOk ? form->Result() : -1;
}
