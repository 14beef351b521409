// The send dialog: its controls, the destination choice, keys, closing, and its port.
#include "documents/sending/senddlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSizeGrip>
#include <QTimer>
#include <QVBoxLayout>

#include "documents/printing/pdfhistory.h"
#include "documents/sending/accountstore.h"
#include "documents/sending/addresslines.h"
#include "documents/sending/chipedit.h"
#include "documents/sending/sendplugins.h"
#include "documents/spooler/mailtextpaths.h"
#include "documents/spooler/outputprograms.h"
#include "documents/splitterx.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/popupwindow.h"
#include "foundation/apperrors.h"
#include "foundation/filelinks.h"
#include "foundation/formsetup.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "platform/colors.h"
#include "uikit/dimming.h"
#include "uikit/editpopup.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/formlook.h"
#include "uikit/oxmenu.h"
#include "uikit/placement.h"
#include "uikit/richeditlinks.h"
#include "editcontrols/suggestlistbox.h"
#include "editcontrols/textbox.h"
#include "uikit/transparentcheckbox.h"

using TChipPainter = UKVEmailAccountDraw2::TEmailParser;
using ChipEdit = UKVEmailAccountDraw2::TDCChoiceEdit;

namespace {

// Lets the user confirm or change where a document is sent and what goes with it, then hands the
// choice back through a port. Construction builds and wires the controls, the port fills in the
// job, and showing the dialog loads the accounts and picks the first destination. A picked
// destination fills address, account, subject, body and attachments. The address text steers the
// rest: an @ turns the mail controls on, and a provider text locks the address fields. Going on
// runs CheckInput, after which the port reads the result from the controls.
const QString kKey = QStringLiteral("TSendTargetChanger.");
// A TColor has blue in its high byte and red in its low byte, so 0xFF0000 is blue and 0x0000FF is
// red. kMailBack, 0xE0E9EF, therefore means red EF, green E9, blue E0.
const TColor kBlue = 0xFF0000;
const TColor kGrey = 0x808080;
const TColor kFaxBack = 0xD3D3D3;
const TColor kMailBack = 0xE0E9EF;
const TColor kOwnLine = 0xE2E2E2;
const TColor kAttachEmpty = 0xFFFBF0;
const TColor kAttachFull = 0x0000FF;
const TColor kWhite = 0xFFFFFF;
const TColor kBlack = 0x000000;
const TColor kRed = 0x0000FF;
// Largest window or pane size taken from the settings: a stored height of 20000 becomes 10000.
const int kMaxStoredSize = 10000;

QColor Q(TColor c) { return ToQColor(c); }

// Labels, edits and buttons draw their text from different palette roles, so all three are set.
// With clNone the background and its automatic filling stay as they were.
void SetWidgetColors(QWidget* w, TColor text, TColor back)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, Q(text));
    pal.setColor(QPalette::Text, Q(text));
    pal.setColor(QPalette::ButtonText, Q(text));
    if (back != tcolor::clNone) {
        pal.setColor(QPalette::Window, Q(back));
        pal.setColor(QPalette::Base, Q(back));
        w->setAutoFillBackground(true);
    }
    w->setPalette(pal);
}

// Changes the text roles alone, on a copy of the present palette, so a background set earlier
// survives.
void SetFontColor(QWidget* w, TColor c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, Q(c));
    pal.setColor(QPalette::Text, Q(c));
    pal.setColor(QPalette::ButtonText, Q(c));
    w->setPalette(pal);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& r)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(r);
    return l;
}

// A control of the dialog, named and prepared, with its caption and hint when given, at its
// place when given.
template <class T>
T* Make(QWidget* parent, const char* name, const QString& caption, const QString& hint, const QRect& place,
        const std::function<void(T*)>& prepare = {})
{
    // The parent owns the control, so callers keep plain pointers and never delete them.
    auto* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    if (prepare)
        prepare(control);
    // Compiled only for types that have SetCaption, so one template serves edits and lists as well
    // as buttons. An empty caption leaves the control's own caption in place.
    if constexpr (requires { control->SetCaption(caption); }) {
        if (!caption.isEmpty())
            control->SetCaption(caption);
    }
    if (!hint.isEmpty())
        control->setToolTip(hint);
    // A default-made QRect is not valid: controls that a layout places pass {} and are not moved
    // here.
    if (place.isValid())
        control->setGeometry(place);
    return control;
}

// An address or subject field without button, with the text it shows while empty.
template <class T>
T* MakeField(QWidget* parent, const char* name, const QString& emptyText, const QRect& place)
{
    // The captured references are sound because Make calls the function before it returns and does
    // not keep it.
    return Make<T>(parent, name, {}, {}, place, [&](T* field) {
        field->SetButtonExist(false);
        field->SetEmptyText(emptyText);
    });
}

// A drop-down list with its hint.
template <class T>
T* MakeList(QWidget* parent, const char* name, const QString& hint, const QRect& place)
{
    return Make<T>(parent, name, {}, hint, place, [](T* list) { list->SetStyle(csDropDownList); });
}

// A menu of the dialog in the look of every menu of the program: yellow running into a light
// gradient, the grey vertical banner with the menu's name in white.
ToxPopupMenu* MakeMenu(QWidget* owner, const QString& banner)
{
    auto* menu = new ToxPopupMenu(owner);
    SetYellowMenuLook(menu, banner);
    return menu;
}

// A 16 x 16 glyph on a transparent canvas: pen and brush set, `draw` paints the rest.
void RegisterSendGlyph(const QString& name, QColor pen, QBrush brush, bool smooth, std::function<void(QPainter&)> draw)
{
    // Everything is captured by value, since the registered function can run after the arguments
    // of this call are gone.
    RegisterGlyph(name, [=] {
        QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        if (smooth)
            p.setRenderHint(QPainter::Antialiasing);
        p.setPen(pen);
        p.setBrush(brush);
        draw(p);
        return img;
    });
}

// The four glyphs of "&Weiter" and the two account markers, painted once.
void RegisterSendGlyphs()
{
    // The flag holds for the whole process: a second dialog, or a call through WeiterGlyphImage,
    // finds the work done.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterSendGlyph(QStringLiteral("SENDDLG_FAX"), QColor(60, 60, 60), QColor(230, 230, 230), false, [](QPainter& p) {
        p.drawRect(2, 6, 11, 7);
        p.setBrush(Qt::white);
        p.drawRect(4, 2, 7, 5);
        p.drawLine(5, 10, 10, 10);
    });
    RegisterSendGlyph(QStringLiteral("SENDDLG_MAIL"), QColor(0, 0, 160), QColor(255, 250, 220), false, [](QPainter& p) {
        p.drawRect(1, 3, 13, 9);
        p.drawLine(1, 3, 8, 9);
        p.drawLine(14, 3, 8, 9);
    });
    RegisterSendGlyph(QStringLiteral("SENDDLG_PLUGIN"), QColor(0, 100, 0), QColor(120, 200, 120), true, [](QPainter& p) {
        p.drawEllipse(QRectF(2.5, 2.5, 10, 10));
        p.drawLine(7, 5, 7, 10);
        p.drawLine(5, 7, 10, 7);
    });
    RegisterSendGlyph(QStringLiteral("SENDDLG_EMPTY"), QColor(160, 160, 160), Qt::NoBrush, false,
                      [](QPainter& p) { p.drawLine(4, 8, 11, 8); });
    // One shape in two fills: the account list draws the yellow one for its first entry and the
    // grey one for the others.
    const auto marker = [](QPainter& p) { p.drawEllipse(QRectF(3.5, 3.5, 8, 8)); };
    RegisterSendGlyph(QStringLiteral("SENDDLG_ACCOUNT0"), QColor(150, 110, 0), QColor(255, 200, 40), true, marker);
    RegisterSendGlyph(QStringLiteral("SENDDLG_ACCOUNT1"), QColor(90, 90, 90), QColor(200, 200, 200), true, marker);
}

// Used by both list boxes of the dialog. The look of a row comes from the list's OnDrawItem, which
// FormCreate sets, so the delegate itself knows nothing of destinations or attachments.
class TListDelegate : public TSendLineDelegate {
public:
    explicit TListDelegate(TSendListBox* list) : TSendLineDelegate(list), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A list without a painter of its own gets Qt's standard row.
        if (!list_->OnDrawItem) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        const bool selected = option.state & (QStyle::State_Selected);
        // The callback changes pen and font; without save and restore these would carry over to
        // the next row.
        p->save();
        p->setFont(option.font);
        list_->OnDrawItem(*p, option.rect, index.row(), selected);
        p->restore();
    }

private:
    TSendListBox* list_;
};

// The suggestion list of one address field; its entries come from the dialog.
class TSuggestListBoxEx : public TSuggestListBox {
public:
    TSuggestListBoxEx(TSendDlg* dialog) : TSuggestListBox(dialog), Dialog(dialog) {}
    // Takes the entries from the dialog's destination list in place of a stored history, and
    // SaveHistory is empty to match: nothing is written back.
    void LoadHistory() override
    {
        if (Dialog)
            Dialog->LoadSuggestions(this);
    }
    void SaveHistory() override {}
    // Null once the dialog is gone, so a late call for entries does nothing.
    QPointer<TSendDlg> Dialog;
};

// The pop-up menu shared by destination, Cc and Bcc.
class TSendPopupMenu : public TTextoxPopupMenu {
public:
    explicit TSendPopupMenu(TSendDlg* dialog) : TTextoxPopupMenu(dialog), Dialog(dialog) {}
    void UpdateItems(ToxPopupMenu* sender) override
    {
        // The base class updates the standard items first. SendPopupMenuPopup then clears what
        // stands behind them and appends the address entries, so it must come last.
        TTextoxPopupMenu::UpdateItems(sender);
        if (SymbolItem())
            SymbolItem()->SetVisible(false);
        if (Dialog)
            Dialog->SendPopupMenuPopup();
    }
    QPointer<TSendDlg> Dialog;
};

// The further recipients' box is only a button wide: its list is as wide as its longest
// entry (at most the address line) and ends at the box's right edge, so addresses read whole.
class TFurtherRecipientsBox : public TDCComboBox {
public:
    using TDCComboBox::TDCComboBox;
    std::function<int()> WidestList;
    void ShowPopup() override
    {
        if (TDCPopupListBox* list = List()) {
            const QFontMetrics fm(list->font());
            int w = 0;
            for (const QString& item : Items())
                w = std::max(w, fm.horizontalAdvance(item));
            // Adds margins, the border on both sides and some slack: a widest entry of 100 with a
            // border of 1 gives 100 + 4 + 2 + 4 = 110. A scroll bar is added when there are more
            // entries than visible rows.
            w += 2 * 2 + 2 * list->BorderWidth() + 4;
            if (Items().size() > list->RowCount)
                w += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            if (WidestList)
                w = std::min(w, WidestList());
            // Comes after the upper limit, so the list is never narrower than the box itself, even
            // if WidestList gives less.
            w = std::max(w, width());
            list->AnchorRect = QRect(0, 0, w, 0);
            list->resize(w, list->height());
            list->PopupAlign = 2;
        }
        TDCComboBox::ShowPopup();
    }
};

// As with std::clamp, low must not be above high. A value outside moves to the nearer bound: a
// font size of 2 with the bounds 4 and 72 becomes 4.
int ClampStored(int value, int low, int high) { return std::clamp(value, low, high); }

} // namespace

// The empty strings become blank lines once the parts are joined with CR LF. FormCreate takes this
// text as the first PdfDefaultBody.
QString SendDlgBuiltInPdfBody()
{
    return QStringList{QStringLiteral("Sehr geehrte Damen und Herren,"), QString(),
                       QStringLiteral("Die angeforderten Dokumente finden Sie im Anhang."), QString(),
                       QStringLiteral("Mit freundlichen Grüssen"), QStringLiteral("Geschäftsführer")}
        .join(QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------------------

QString& DefaultSubject()
{
    // Static, so it outlives a single dialog and is shared by all of them. SetSubject writes it,
    // and choosing a destination without a subject of its own puts it back into the field.
    static QString subject;
    return subject;
}

// The list owns its delegate. Uniform sizes let Qt measure one row for all of them, which holds as
// long as the rows are single lines; mouse tracking reports moves without a pressed button.
TSendListBox::TSendListBox(QWidget* parent) : THintListBox(parent)
{
    setItemDelegate(new TListDelegate(this));
    setUniformItemSizes(true);
    setMouseTracking(true);
}

// A wheel event moves the current row by one instead of scrolling, by sending the list an arrow
// key. In the destination list that changes the current row and so loads the destination, just as
// the keyboard does.
void TSendListBox::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    QKeyEvent key(QEvent::KeyPress, delta <= 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(this, &key);
    event->accept();
}

// ---------------------------------------------------------------------------

TSendDlg::TSendDlg(QWidget* parent) : TForm(parent, QStringLiteral("SendDlg"))
{
    // The order is fixed: FormCreate loads the glyphs registered here and wires the controls that
    // BuildComponents makes.
    RegisterSendGlyphs();
    BuildComponents();
    FormCreate();
}

TSendDlg::~TSendDlg()
{
    TimerBlink->stop();
    // The speller was given the body editor in FormCreate and has to let go of it while the editor
    // still exists.
    if (auto* spell = FindAutoLiveSpell())
        RunGuarded([&] { spell->RemoveEditor(subbody); });
    // The painters are held by members of the dialog, which are destroyed before its child
    // widgets. Clearing the pointers keeps the edits from reaching a painter that is already
    // freed.
    FlatEdit_faxnumber_->Painter = nullptr;
    DCCC->Painter = nullptr;
    DCBCC->Painter = nullptr;
}

// Creates the controls with their starting geometry; most of their behaviour is attached in
// FormCreate. The controls inside Pmailtype and Pmain stand at fixed places without a layout, so a
// control added there must also be handled in FormResize, PmailtypeResize or FitTextsToTheirRoom
// if it is to follow the window's width.
void TSendDlg::BuildComponents()
{
    SetCaption(QStringLiteral("Faxnummer/Emailadresse auswählen:"));
    SetPosition(poScreenCenter);
    resize(750, 500);
    setMinimumSize(750, 500);
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    SplitterMain = new TSplitterX(Qt::Horizontal, this);
    SplitterMain->SetMinSize(200);
    root->addWidget(SplitterMain, 1);

    // Left panel: attachments above the destination list.
    PL = new QWidget(SplitterMain);
    PL->setObjectName(QStringLiteral("PL"));
    // The limits 200 and 400 return in FormCreate, where the stored panel width is clamped; change
    // them together.
    PL->setMinimumWidth(200);
    PL->setMaximumWidth(400);
    auto* left = new QVBoxLayout(PL);
    left->setContentsMargins(4, 4, 0, 4);
    left->setSpacing(0);
    SplitterLeft = new TSplitterX(Qt::Vertical, PL);
    left->addWidget(SplitterLeft);
    auto* attachBox = new QWidget(SplitterLeft);
    auto* attachLayout = new QVBoxLayout(attachBox);
    attachLayout->setContentsMargins(0, 0, 0, 0);
    attachLayout->setSpacing(0);
    fpnoattachemts1 = new TFlatPanel(attachBox);
    fpnoattachemts1->setObjectName(QStringLiteral("fpnoattachemts1"));
    fpnoattachemts1->SetCaption(QStringLiteral("Anhänge für Email"));
    fpnoattachemts1->setFixedHeight(20);
    attachLayout->addWidget(fpnoattachemts1);
    LBAttach0091 = new TSendListBox(attachBox);
    LBAttach0091->setObjectName(QStringLiteral("LBAttach0091"));
    LBAttach0091->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LBAttach0091->setMinimumHeight(58);
    attachLayout->addWidget(LBAttach0091, 1);
    FlatListBox_FaxNedit = new TSendListBox(SplitterLeft);
    FlatListBox_FaxNedit->setObjectName(QStringLiteral("FlatListBox_FaxNedit"));
    SplitterLeft->setStretchFactor(0, 0);
    SplitterLeft->setStretchFactor(1, 1);
    SplitterLeft->setSizes({110, 300});

    // Right panel: the mail panel above the address panel.
    FlatPanelR_ = new QWidget(SplitterMain);
    FlatPanelR_->setObjectName(QStringLiteral("FlatPanelR_"));
    // This minimum is also the least width FormCreate gives the right side, and
    // FitTextsToTheirRoom takes it as the narrowest room the mail controls must fit into.
    FlatPanelR_->setMinimumWidth(390);
    FlatPanelR_->setMaximumWidth(685);
    auto* right = new QVBoxLayout(FlatPanelR_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    Pmailtype = new QWidget(FlatPanelR_);
    Pmailtype->setObjectName(QStringLiteral("Pmailtype"));
    // The mail panel takes the spare height, because the address panel below has a fixed one.
    right->addWidget(Pmailtype, 1);
    Pmain = new QWidget(FlatPanelR_);
    Pmain->setObjectName(QStringLiteral("Pmain"));
    // Room for four rows: destination, Cc, Bcc and account. ApplyBccLayout sets a smaller height
    // when the Bcc row is hidden.
    Pmain->setFixedHeight(130);
    right->addWidget(Pmain);
    SplitterMain->setStretchFactor(0, 0);
    SplitterMain->setStretchFactor(1, 1);
    SplitterMain->setSizes({250, 500});

    // Mail panel.
    LabelFormat = MakeLabel(Pmailtype, QStringLiteral("In diesem Format jetzt senden:"), QRect(8, 4, 200, 16));
    // The three format boxes act as one choice: sctxtClick leaves only the clicked one checked.
    sctxt = Make<TsCheckBox>(Pmailtype, "sctxt", QStringLiteral("Text"),
                             QStringLiteral("Reine Textmail. Reine Textformatierung. Kein Briefkopf."), {8, 22, 60, 18});
    schtml = Make<TsCheckBox>(Pmailtype, "schtml", QStringLiteral("HTML"),
                              QStringLiteral("Dieses Format wird nicht von allen Empfängern akzeptiert"), {72, 22, 60, 18});
    scpdf = Make<TsCheckBox>(Pmailtype, "scpdf", QStringLiteral("PDF(Anhang)"),
                             QStringLiteral("Sie sollten einen kurzen Text einfügen."), {136, 22, 100, 18});
    FlatButtonAttach = Make<TFlatButton>(Pmailtype, "FlatButtonAttach", QStringLiteral("Anhänge"), {}, {244, 18, 80, 25});
    BlinkInt = Make<TFlatPanel>(Pmailtype, "BlinkInt", QStringLiteral(" Interne Dokumente vorhanden"), {}, {8, 46, 180, 18});
    // Stays hidden until FormShow finds linked files in InternalDocuments.
    BlinkInt->hide();
    SC_ReadReceiptTo = Make<TsCheckBox>(Pmailtype, "SC_ReadReceiptTo", QStringLiteral("Lesebestätigung anfordern"),
                                        QStringLiteral("F5"), {196, 46, 170, 18});
    FPRIO = Make<TFlatSpeedButton>(Pmailtype, "FPRIO", {}, QStringLiteral("F6"), {330, 18, 60, 25});
    LabelSubject = MakeLabel(Pmailtype, QStringLiteral("Betreff:"), QRect(8, 66, 50, 16));
    edsubject = MakeField<::TDCChoiceEdit>(Pmailtype, "edsubject", QStringLiteral("Hier Betreff eingeben"), {60, 64, 300, 22});
    LabelBody = MakeLabel(Pmailtype, QStringLiteral("Zusatztext (wird vor der Email eingefügt):"), QRect(8, 88, 260, 16));
    fsbrfan = Make<TFlatSpeedButton>(Pmailtype, "fsbrfan", QStringLiteral("&Briefanrede"),
                                     QStringLiteral("Briefanrede der aktuellen Adresse einfügen"), {270, 86, 80, 20});
    FPop = Make<TFlatSpeedButton>(Pmailtype, "FPop", QStringLiteral("..."), QStringLiteral("Text einfügen.. (F3)"),
                                  {354, 86, 30, 20});
    subbody = new TRichEditWithLinks(Pmailtype);
    subbody->setObjectName(QStringLiteral("subbody"));
    subbody->SetPlainText(true);
    subbody->setGeometry(8, 106, 300, 100);

    // Address panel.
    FlatEdit_faxnumber_ =
        MakeField<ChipEdit>(Pmain, "FlatEdit_faxnumber_", QStringLiteral("Email oder Faxnummer"), {60, 6, 300, 22});
    auto* further = MakeList<TFurtherRecipientsBox>(Pmain, "secondsenderlst", QStringLiteral("Weitere Empfänger"),
                                                    {362, 6, 24, 22});
    // Measured each time the list opens, from the left edge of the address field to the right edge
    // of the box, so it follows the window's size. It must not run here yet, because
    // secondsenderlst is assigned only on the next line.
    further->WidestList = [this] { return secondsenderlst->x() + secondsenderlst->width() - FlatEdit_faxnumber_->x(); };
    secondsenderlst = further;
    LabelCC = MakeLabel(Pmain, QStringLiteral("Cc:"), QRect(8, 38, 22, 16));
    DCCC = MakeField<ChipEdit>(Pmain, "DCCC", QStringLiteral("Cc Adressen, rechte Maus drücken"), {60, 36, 326, 22});
    FBCCHIDESHOW = Make<TFlatSpeedButton>(Pmain, "FBCCHIDESHOW", QStringLiteral("Bcc"), QStringLiteral("Bcc Feld anzeigen"),
                                          {30, 36, 26, 22});
    LabelBCC = MakeLabel(Pmain, QStringLiteral("Bcc:"), QRect(8, 68, 40, 16));
    DCBCC = MakeField<ChipEdit>(Pmain, "DCBCC", QStringLiteral("Bcc Adressen, rechte Maus drücken"), {60, 66, 326, 22});
    LabelAC = MakeLabel(Pmain, QStringLiteral("Account:"), QRect(8, 98, 50, 16));
    DCAC = MakeList<TDCComboBox>(Pmain, "DCAC", {}, {60, 96, 326, 22});

    // Buttons.
    PButtons = new QWidget(this);
    PButtons->setObjectName(QStringLiteral("PButtons"));
    PButtons->setFixedHeight(38);
    auto* buttons = new QHBoxLayout(PButtons);
    buttons->setContentsMargins(8, 4, 0, 0);
    buttons->addStretch(1);
    FlatButtonbreak = Make<TFlatButton>(PButtons, "FlatButtonbreak", QStringLiteral("Abbrechen"), {}, {});
    FlatButtonbreak->setFixedSize(100, 28);
    buttons->addWidget(FlatButtonbreak);
    FlatButton_change_faxnumber = Make<TFlatButton>(PButtons, "FlatButton_change_faxnumber", QStringLiteral("&Weiter"), {}, {});
    FlatButton_change_faxnumber->SetLayout(blGlyphLeft);
    FlatButton_change_faxnumber->setFixedSize(110, 28);
    buttons->addWidget(FlatButton_change_faxnumber);
    root->addWidget(PButtons);

    // Menus.
    oxPopupMenu1 = MakeMenu(this, QStringLiteral("Anhänge"));
    Einfuegen1 = AddSendMenuItem(oxPopupMenu1, QStringLiteral("Einfügen"), [this](TMenuItem*) { Einfuegen1Click(); });
    Entfernen1 = AddSendMenuItem(oxPopupMenu1, QStringLiteral("Entfernen"), [this](TMenuItem*) { Entfernen1Click(); });
    Kopieren1 = AddSendMenuItem(oxPopupMenu1, QStringLiteral("Kopieren"), [this](TMenuItem*) { Kopieren1Click(); });
    oxPopupMenuPRIO = MakeMenu(this, QStringLiteral("Wichtigkeit"));
    const auto prio = [this](TMenuItem* i) { PrioItemClick(i); };
    // The last argument becomes the item's Tag, which is also the priority value of the job: 0
    // normal, 1 low, 2 high.
    PrioNormal = AddSendMenuItem(oxPopupMenuPRIO, QStringLiteral("Normal"), prio, 0);
    PrioNiedrig = AddSendMenuItem(oxPopupMenuPRIO, QStringLiteral("Niedrig"), prio, 1);
    PrioHoch = AddSendMenuItem(oxPopupMenuPRIO, QStringLiteral("Hoch"), prio, 2);
    PopupMenu_sendbodyHis = MakeMenu(this, QStringLiteral("Text bearbeiten / History"));
    const auto body = [this](TMenuItem* i) { BodyHistoryItemClick(i); };
    for (const QString& caption : {QStringLiteral("Ausschneiden"), QStringLiteral("Kopieren"), QStringLiteral("Einfügen")})
        AddSendMenuItem(PopupMenu_sendbodyHis, caption, body);
    OberenText1 = AddSendMenuItem(PopupMenu_sendbodyHis, QStringLiteral("<b>Oberen Text</b><br>aus Auftrag einfügen"),
                                  [this](TMenuItem*) { OberenText1Click(); });
    // HandleFormKey reacts to the same combination on its own, so a changed shortcut has to be
    // changed there too. The same goes for the one with F below.
    OberenText1->SetShortCut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    OberenUnterenText1 =
        AddSendMenuItem(PopupMenu_sendbodyHis, QStringLiteral("<b>Oberen und unteren Text</b><br>aus Auftrag einfügen"),
                        [this](TMenuItem*) { OberenUndUnterenText1Click(); });
    OberenUnterenText1->SetShortCut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
    AddSendMenuItem(PopupMenu_sendbodyHis, QStringLiteral("-"), {});
    AddSendMenuItem(PopupMenu_sendbodyHis, QStringLiteral("Alles markieren"), body);
    PopupMenu_sendbodyHis->OnPopup = [this](ToxPopupMenu*) { PopupMenu_sendbodyHisPopup(); };

    TimerBlink = new QTimer(this);
    // Each tick swaps the two colours, so a full blink takes two seconds. FormShow starts the
    // timer only when there are internal documents.
    TimerBlink->setInterval(1000);
}

// The steps build on one another. Stored sizes are applied after the general form set-up, the Bcc
// layouts are measured once the controls have their final rows, and the event filter is installed
// at the end so that it reaches every control made before.
void TSendDlg::FormCreate()
{
    // 1: size grip.
    auto* grip = new QSizeGrip(PButtons);
    PButtons->layout()->addWidget(grip);
    static_cast<QHBoxLayout*>(PButtons->layout())->setAlignment(grip, Qt::AlignBottom | Qt::AlignRight);

    // 2: fonts.
    QFont bold = font();
    bold.setBold(true);
    DCAC->setFont(bold);
    edsubject->setFont(bold);
    SetFontColor(DCCC, 0x800000);
    SetFontColor(DCBCC, 0x808000);
    SetFontColor(DCAC, kBlack);
    // Must run before the controls are first stretched, since FormResize takes over the left edges
    // set here and changes only widths and the place of the recipients' box.
    FitTextsToTheirRoom();

    // 3: the further attachment items.
    ZuletztPDF1 = AddSendMenuItem(oxPopupMenu1, QStringLiteral("Zuletzt erstellte PDF Dokumente"),
                          [this](TMenuItem*) { ZuletztPDF1Click(); });
    AnhaengeFenster1 =
        AddSendMenuItem(oxPopupMenu1, QStringLiteral("Anhänge (Fenster)"), [this](TMenuItem*) { FlatButtonAttachClick(); });
    DokumenteAuftrag1 = AddSendMenuItem(oxPopupMenu1, QStringLiteral("Dokumente für diesen Auftrag"),
                                [this](TMenuItem*) { DokumenteAuftrag1Click(); });
    DokumenteAdresse1 = AddSendMenuItem(oxPopupMenu1, QStringLiteral("Dokumente für diese Adresse"),
                                [this](TMenuItem*) { DokumenteAdresse1Click(); });
    oxPopupMenu1->OnPopup = [this](ToxPopupMenu*) { oxPopupMenu1Popup(); };
    SetPopupMenu(LBAttach0091, oxPopupMenu1);

    // 4: the names menu.
    NamesMenu = MakeMenu(this, QStringLiteral("Namen"));
    NamesMenu->OnPopup = [this](ToxPopupMenu*) { NamesMenuPopup(); };

    // 5: pop-up menus of subject and address fields.
    SubjectMenu = new TTextoxPopupMenu(this);
    SetPopupMenu(edsubject, SubjectMenu);
    SendPopupMenu = new TSendPopupMenu(this);
    SendPopupMenu->SetStandardItemsVisible(true);
    if (SendPopupMenu->SymbolItem())
        SendPopupMenu->SymbolItem()->SetVisible(false);
    SetPopupMenu(FlatEdit_faxnumber_, SendPopupMenu);
    SetPopupMenu(DCCC, SendPopupMenu);
    SetPopupMenu(DCBCC, SendPopupMenu);
    SetPopupMenu(subbody, PopupMenu_sendbodyHis);

    // 6: suggestion lists.
    auto makeSuggest = [this](QWidget* edit) {
        // Each address field has a list of its own, owned by the dialog. The list asks for its
        // entries through LoadHistory, which ends in LoadSuggestions.
        auto* s = new TSuggestListBoxEx(this);
        s->MinWordLength = 1;
        s->SetEdit(edit);
        return s;
    };
    SuggestDestination = makeSuggest(FlatEdit_faxnumber_);
    SuggestCC = makeSuggest(DCCC);
    SuggestBCC = makeSuggest(DCBCC);

    // 7: live spelling.
    if (auto* spell = FindAutoLiveSpell())
        RunGuarded([&] { spell->AddEditor(subbody); });

    // 8: mail text paths, form set-up.
    MailTextPaths = std::make_unique<TMailTextConnectPath>();
    DoFormSetup(this, false);

    // 9: user settings.
    try {
        QFont bodyFont = subbody->font();
        bodyFont.setPointSize(ClampStored(UserModeReadInteger(kKey + QStringLiteral("BodyEditor.FontSize"), 9,
                                                              QString(), true),
                                          4, 72));
        subbody->setFont(bodyFont);
        const int h = UserModeReadInteger(kKey + QStringLiteral("Height"), height());
        resize(width(), ClampStored(h, minimumHeight(), kMaxStoredSize));
        PlaceForm(this);
        const int attach = UserModeReadInteger(kKey + QStringLiteral("LBAttach0091"), SplitterLeft->sizes().value(0));
        const QList<int> leftSizes = SplitterLeft->sizes();
        // The two panes share this height, so one gains what the other loses: with 410 in all and
        // a stored 150, the destination list gets 260.
        const int leftTotal = std::max(1, leftSizes.value(0) + leftSizes.value(1));
        SplitterLeft->setSizes({ClampStored(attach, 58, kMaxStoredSize), std::max(1, leftTotal - attach)});
        const int pl = UserModeReadInteger(kKey + QStringLiteral("PL"), 250);
        const int w = UserModeReadInteger(kKey + QStringLiteral("Width"), width());
        resize(ClampStored(w, minimumWidth(), kMaxStoredSize), height());
        // Computed from the width just set, so it has to follow that resize: with a width of 750
        // and a stored 250 the panels get 250 and 500.
        SplitterMain->setSizes({ClampStored(pl, 200, 400), std::max(390, width() - pl)});
    } catch (const std::exception&) {
        // stored sizes that cannot be read leave the window's own layout
    }

    // 10: texts and flags.
    DocumentDestinationCount = 0;
    PdfDefaultBody = SendDlgBuiltInPdfBody();
    // Stays on while the fields are being filled by the program; FormShow turns it off once the
    // first destination is loaded.
    ProgramChange = true;
    BodyChanged = false;

    // 11: fax look.
    Pmailtype->setEnabled(false);
    // The address field is still empty here, so the dialog begins in the look without mail.
    SetMailLook(false);

    // 12: the two Bcc layouts; Bcc hidden.
    BccShownLayout = {LabelBCC->y(), DCBCC->y(), LabelAC->y(), DCAC->y(), Pmain->height()};
    // With Bcc hidden the account row moves into the Bcc row and the panel loses 30 pixels. From
    // the places in BuildComponents the label goes from 98 to 68, the list from 96 to 66 and the
    // height from 130 to 100; -100 puts the Bcc row out of sight. Both layouts must be taken
    // before ApplyBccLayout moves anything.
    BccHiddenLayout = {-100, -100, LabelBCC->y(), DCBCC->y(), Pmain->height() - 30};
    ApplyBccLayout(false);

    // 13: chip painters.
    PainterDestination = std::make_unique<TChipPainter>(Pmain, FlatEdit_faxnumber_);
    PainterCC = std::make_unique<TChipPainter>(Pmain, DCCC);
    PainterBCC = std::make_unique<TChipPainter>(Pmain, DCBCC);
    // The edits only borrow the painters; the destructor clears these pointers before the painters
    // are freed.
    FlatEdit_faxnumber_->Painter = PainterDestination.get();
    DCCC->Painter = PainterCC.get();
    DCBCC->Painter = PainterBCC.get();
    for (::TDCCustomChoiceEdit* e : {static_cast<::TDCCustomChoiceEdit*>(FlatEdit_faxnumber_),
                                     static_cast<::TDCCustomChoiceEdit*>(DCCC),
                                     static_cast<::TDCCustomChoiceEdit*>(DCBCC),
                                     static_cast<::TDCCustomChoiceEdit*>(DCAC), static_cast<::TDCCustomChoiceEdit*>(edsubject)})
        e->SetDrawStyle(TControlStyle(0));

    // 14: the account list's check glyph.
    PngImageCollection1.Add(LoadGlyph(QStringLiteral("SENDDLG_FAX")));
    // Fax, mail, provider, empty: the same order as the indexes of WeiterGlyphImage.
    PngImageCollection1.Add(LoadGlyph(QStringLiteral("SENDDLG_MAIL")));
    PngImageCollection1.Add(LoadGlyph(QStringLiteral("SENDDLG_PLUGIN")));
    PngImageCollection1.Add(LoadGlyph(QStringLiteral("SENDDLG_EMPTY")));
    ImageListAC.Add(LoadGlyph(QStringLiteral("SENDDLG_ACCOUNT0")));
    ImageListAC.Add(LoadGlyph(QStringLiteral("SENDDLG_ACCOUNT1")));
    DCAC->SetCheckGlyph(ImageListAC.Image(0));
    DCAC->SetShowCheckBox(true);

    // 15: drop targets (the address aids take the drops).
    InstallAddressAids();

    // Painters of the lists.
    FlatListBox_FaxNedit->OnDrawItem = [this](QPainter& p, const QRect& rect, int index, bool selected) {
        // The current row of a focused list is highlighted even when it is not part of the
        // selection.
        const bool focused = FlatListBox_FaxNedit->currentRow() == index && FlatListBox_FaxNedit->hasFocus();
        const bool highlight = selected || focused;
        const QPalette& pal = FlatListBox_FaxNedit->palette();
        // The first DocumentDestinationCount rows are the document's own destinations and get a
        // grey ground, the rest a white one.
        p.fillRect(rect, highlight ? pal.color(QPalette::Highlight)
                                   : Q(index < DocumentDestinationCount ? kOwnLine : kWhite));
        p.setPen(highlight ? pal.color(QPalette::HighlightedText) : Q(kBlack));
        const QString text = DestinationCaption(index);
        // A provider line is painted by DrawSendProvider, which says so by returning true; drawing
        // on would put plain text over it.
        if (DrawSendProvider(text, rect, p))
            return;
        const QRect r = rect.adjusted(1, 0, -1, 0);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
    };
    FlatListBox_FaxNedit->OnHint = [this](int index) { return index < 0 ? QString() : DestinationCaption(index); };
    LBAttach0091->OnDrawItem = [this](QPainter& p, const QRect& rect, int index, bool selected) {
        const QPalette& pal = LBAttach0091->palette();
        p.fillRect(rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        // Paths are shortened in the middle, so the start of the folder and the file name's ending
        // stay readable.
        const QRect r = rect.adjusted(1, 0, -1, 0);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(LBAttach0091->item(index)->text(), Qt::ElideMiddle, r.width()));
    };
    LBAttach0091->OnHint = [this](int) {
        QListWidgetItem* cur = LBAttach0091->currentItem();
        return LBAttach0091->count() == 0 || !cur || !cur->isSelected() ? QStringLiteral("Keine Anhänge") : cur->text();
    };
    DCAC->OnDrawItem = [this](TPopupListBase*, QPainter& p, int index, const QRect& rect, int state) {
        const bool selected = state & 1;
        const QPalette& pal = DCAC->palette();
        p.fillRect(rect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
        // Depends on the position alone: the first account gets marker 0, later ones marker 1. A
        // changed order of accounts needs no change here.
        const QImage img = ImageListAC.Image(index == 0 ? 0 : 1);
        p.drawImage(rect.left() + 1, rect.top() + (rect.height() - img.height()) / 2, img);
        p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        p.drawText(rect.adjusted(img.width() + 1 + 3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   DCAC->Items().value(index));
    };

    // Wiring.
    FlatListBox_FaxNedit->connect(FlatListBox_FaxNedit, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list loses its current row, for example when it is emptied, and
        // then there is nothing to load.
        if (row >= 0)
            RunGuarded([this] { FlatListBox_FaxNeditClick(); });
    });
    connect(edsubject, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { FlatEdit_faxnumber_Change(); }); });
    connect(FlatEdit_faxnumber_, &QLineEdit::textChanged, this,
            [this] { RunGuarded([this] { FlatEdit_faxnumber_Change(); }); });
    FBCCHIDESHOW->OnClick = [this](QObject*) { RunGuarded([this] { FBCCHIDESHOWClick(); }); };
    FPRIO->OnClick = [this](QObject*) { RunGuarded([this] { FPRIOClick(); }); };
    for (TsCheckBox* box : {sctxt, schtml, scpdf})
        box->OnClick = [this, box](QObject*) { RunGuarded([this, box] { sctxtClick(box); }); };
    FlatButtonbreak->OnClick = [this](QObject*) { SetModalResult(mrCancel); };
    FlatButton_change_faxnumber->OnClick = [this](QObject*) {
        // The result is set only if the check ran through. With mrNone the dialog stays open, so
        // the user can correct the field that CheckInput has focused.
        int result = 0;
        if (RunGuarded([&] { result = CheckInput(); }))
            SetModalResult(result);
    };
    FlatButton_change_faxnumber->OnMouseEnter = [this](QObject*) {
        RunGuarded([this] { FlatButton_change_faxnumberMouseEnter(); });
    };
    FlatButtonAttach->OnClick = [this](QObject*) { RunGuarded([this] { FlatButtonAttachClick(); }); };
    fsbrfan->OnClick = [this](QObject*) { RunGuarded([this] { fsbrfanClick(); }); };
    FPop->OnClick = [this](QObject*) { RunGuarded([this] { FPopClick(); }); };
    connect(TimerBlink, &QTimer::timeout, this, [this] { TimerBlinkTimer(); });
    connect(subbody, &QTextEdit::textChanged, this, [this] { RunGuarded([this] { subbodyChange(); }); });
    subbody->OnEnter = [this](QObject*) { RunGuarded([this] { subbodyEnter(); }); };
    subbody->OnExit = [this](QObject*) { RunGuarded([this] { subbodyExit(); }); };
    subbody->OnHyperlinkClicked = [this](QObject*, int, int, const QString& text) {
        RunGuarded([&] { subbodyHyperlinkClick(text); });
    };
    secondsenderlst->OnIndexChange = [this](QObject*) { RunGuarded([this] { secondsenderlstChange(); }); };
    connect(LBAttach0091, &QListWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { LBAttach0091DblClick(); }); });
    for (TFlatButton* b : {FlatButtonAttach, FlatButtonbreak, FlatButton_change_faxnumber}) {
        // On the three buttons the arrow keys walk through the destinations; accept is turned off
        // because the key has been used here.
        b->OnUp = [this](QObject*, bool& accept) {
            accept = false;
            MoveDestination(-1);
        };
        b->OnDown = [this](QObject*, bool& accept) {
            accept = false;
            MoveDestination(1);
        };
        b->OnAlpha = [this](QObject*, quint16 code) {
            // A letter typed on a button goes to the end of the address text, in lower case unless
            // Shift is held.
            QChar ch(code);
            if (!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
                ch = ch.toLower();
            FlatEdit_faxnumber_->setText(FlatEdit_faxnumber_->text() + ch);
        };
    }
    SetPriority(0);

    // Key preview: the form sees every key first; the panels report their clicks and sizes.
    installEventFilter(this);
    // Covers the controls that exist at this point; eventFilter adds itself to direct children
    // that appear later.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    SetModalOwnerWndParent(this);
}

// ---- operations -------------------------------------------------------------

void TSendDlg::SetSubject(const QString& text)
{
    edsubject->setText(text);
    // Kept as the default as well, because choosing a destination rewrites the field and needs the
    // text again.
    DefaultSubject() = text;
}

// Sets check mark, button caption and stored value together so they cannot differ. A number other
// than 1 or 2 means normal: 7 checks PrioNormal and stores its Tag, 0.
void TSendDlg::SetPriority(int n)
{
    TMenuItem* chosen = n == 1 ? PrioNiedrig : n == 2 ? PrioHoch : PrioNormal;
    for (TMenuItem* item : {PrioNormal, PrioNiedrig, PrioHoch})
        item->SetChecked(item == chosen);
    FPRIO->SetCaption(chosen->Caption());
    Priority = chosen->Tag();
}

void TSendDlg::PrioItemClick(TMenuItem* item) { SetPriority(item->Tag()); }

// The one test for mail against fax, and it looks only at the address field: a text with an @ is
// mail, "030 123" is a fax number. It is read anew at each call, so no stored flag can go stale.
bool TSendDlg::MailMode() const { return FlatEdit_faxnumber_->text().contains(QLatin1Char('@')); }

// Filling the list would change its current row and so load a destination half way through;
// signals are blocked until all lines are in. FormShow makes the first choice.
void TSendDlg::SetDestinationLines(const QStringList& lines)
{
    const bool blocked = FlatListBox_FaxNedit->blockSignals(true);
    SetListLines(FlatListBox_FaxNedit, lines);
    FlatListBox_FaxNedit->blockSignals(blocked);
}

QStringList TSendDlg::DestinationLines() const { return ListLines(FlatListBox_FaxNedit); }

void TSendDlg::SetAttachmentLines(const QStringList& lines)
{
    SetListLines(LBAttach0091, lines);
    ColorAttachButton();
}

QStringList TSendDlg::AttachmentLines() const { return ListLines(LBAttach0091); }

// AccountsOfList and the entries of the combo run in step, so the index must be inside both. The
// pointer leads into the list and is good only until AccountsOfList changes; it is null without a
// choice.
const TACC* TSendDlg::SelectedAccount() const
{
    const int i = DCAC->ItemIndex();
    if (i < 0 || i >= AccountsOfList.size() || i >= DCAC->Items().size())
        return nullptr;
    return &AccountsOfList.at(i);
}

// Builds the shown text and leaves the line itself alone. For one of the document's own
// destinations it adds a number counted from 1 and the label: row 0 with the label "Copy" reads
// "[1] ", the address, " [Copy]". An index without a row gives an empty text.
QString TSendDlg::DestinationCaption(int index) const
{
    QListWidgetItem* item = FlatListBox_FaxNedit->item(index);
    if (!item)
        return QString();
    const QString line = item->text();
    ::TEmailParser parser;
    parser.Parse(QStringLiteral("[ ") + line + QStringLiteral(" ]"));
    // A line from which the parser gets no plain text is shown unchanged.
    QString text = parser.Plain.isEmpty() ? line : parser.Plain;
    if (index < DocumentDestinationCount) {
        text = QStringLiteral("[%1] ").arg(index + 1) + text;
        const TAttachment* a = Destinations.Items(index);
        if (a && !a->Label.isEmpty())
            text += QStringLiteral(" [") + a->Label + QLatin1Char(']');
    }
    return text;
}

// Returns mrOk to go on, mrNone to stay in the dialog and mrCancel to end it. Provider, fax and
// MAPI jobs leave before the account tests, so they work without any mail account; the later tests
// concern mail sent through an account or the mail program.
int TSendDlg::CheckInput()
{
    const QString destination = FlatEdit_faxnumber_->text().trimmed();
    // No destination: a job without fax number or address would go nowhere.
    if (destination.isEmpty()) {
        SBShowMessage(QStringLiteral("Bitte geben Sie eine <b>Faxnummer oder Emailadresse</b> ein."));
        FlatEdit_faxnumber_->setFocus();
        return mrNone;
    }
    if (IsSendProvider(destination))
        return mrOk;
    if (!MailMode())
        return mrOk;
    if (MapiMode)
        return mrOk;
    if (DCAC->Items().isEmpty()) {
        SBShowMessage(QStringLiteral("Sie haben <b>keine Rechte</b> für das Versenden von Emails.<br>Evt. wurde noch "
                                     "gar kein Account angelegt, oder für Sie wurde kein Accounts aktiviert."));
        return mrCancel;
    }
    // Refused only when both are lacking: accounts from a file are enough, and so is an installed
    // mail program.
    if (!GetAccountsEx().AccountsFromFile && FindOutputProgram(MailOutputProgram().FileName).isEmpty()) {
        SBShowMessage(QStringLiteral("Emails können noch <b>nicht gesendet</b> werden: Es ist kein Email-Account "
                                     "eingerichtet, und das Mailprogramm \"%1\" ist nicht installiert.<br>Bitte "
                                     "richten Sie zuerst einen Email-Account ein, oder wählen Sie ein anderes Ziel.")
                          .arg(MailOutputProgram().FileName));
        return mrNone;
    }
    TEmailLineParser parser;
    for (ChipEdit* field : {FlatEdit_faxnumber_, DCCC, DCBCC}) {
        if (!field->isEnabled())
            continue;
        // The list passed in has one entry, so 0 can only mean this field's text. The text is then
        // selected, so that typing replaces it.
        if (parser.FirstInvalid({field->text()}, 0) == 0) {
            SBShowMessage(QStringLiteral("Mindestent ein Feld enthält <b>keine gültige</b> Emailadresse."));
            field->setFocus();
            field->selectAll();
            return mrNone;
        }
    }
    return mrOk;
}

// Every value other than Text and Pdf leads to the HTML box.
TsCheckBox* TSendDlg::FormatCheckBox(TSendFormatBox box) const
{
    return box == TSendFormatBox::Text ? sctxt : box == TSendFormatBox::Pdf ? scpdf : schtml;
}

// Checks the clicked box and unchecks the other two, so a click on the checked box cannot leave
// the dialog without a format. The port calls this as well, to give the starting format the same
// effect as a click.
void TSendDlg::sctxtClick(TsCheckBox* box)
{
    ProgramChange = false;
    for (TsCheckBox* b : {sctxt, schtml, scpdf})
        b->SetChecked(b == box);
    ApplyFormatToBody();
    ProgramChange = false;
}

// ---- showing ----------------------------------------------------------------

void TSendDlg::FormShow()
{
    LoadBodyTexts();
    // A store that cannot be read is reported and the dialog still opens. If the account list
    // stays empty, CheckInput turns mail away unless MAPI is used, while fax and provider jobs go
    // through.
    try {
        TAccountsEx& store = GetAccountsEx();
        store.Load(DataFolder);
        TAccountLines lines;
        store.FillUserAccounts(store.UserName, lines, true);
        // Captions and accounts are collected in the same loop, so index i of the combo and index
        // i of AccountsOfList mean the same account. SelectedAccount relies on this.
        AccountsOfList.clear();
        QStringList captions;
        for (const TAccountLine& line : lines) {
            captions << line.Caption;
            AccountsOfList << line.Account;
        }
        DCAC->SetItems(captions);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    if (FlatListBox_FaxNedit->count() == 0) {
        SetCaption(QStringLiteral("Eingabe:"));
    } else {
        // Setting row 0 raises a signal only if the row changes. Blocking it and calling the
        // handler directly loads the first destination exactly once either way. The accounts have
        // to be in place by now, because the handler picks one.
        const bool blocked = FlatListBox_FaxNedit->blockSignals(true);
        FlatListBox_FaxNedit->setCurrentRow(0);
        FlatListBox_FaxNedit->blockSignals(blocked);
        FlatListBox_FaxNeditClick();
    }
    FlatEdit_faxnumber_->setFocus();
    // Called directly because textChanged is not raised when the text stays the same, such as an
    // empty field. It also brings in MapiMode, which the port sets only after the constructor has
    // applied the first look.
    FlatEdit_faxnumber_Change();
    ProgramChange = false;
    QStringList internal;
    ExtractLinkedFiles(InternalDocuments, internal);
    if (!internal.isEmpty()) {
        BlinkInt->show();
        TimerBlink->start();
        // The first colours are set at once instead of after the first second.
        TimerBlinkTimer();
    }
    // Has to wait until now, because the file lies in the folder of MailTextPaths, which the port
    // can set only after construction.
    LoadFurtherRecipients();
    if (MapiMode) {
        const QString mapi = QStringLiteral(" Bei MAPI nicht unterstützt");
        DCCC->SetEmptyText(mapi);
        DCBCC->SetEmptyText(mapi);
        for (QWidget* w : {static_cast<QWidget*>(DCCC), static_cast<QWidget*>(DCBCC), static_cast<QWidget*>(DCAC)})
            SetFontColor(w, kGrey);
        FBCCHIDESHOW->SetGlyph(QImage());
    }
    BringWindowToForeground(this);
}

// ---- destination choice -----------------------------------------------------

void TSendDlg::FlatListBox_FaxNeditClick()
{
    // Carries a destination over into the fields in turn: options and addresses from its
    // instruction line, then the account, then subject, body and files from the entry of the same
    // row in Destinations. What the user had changed for the previous destination is not kept in
    // that entry.
    const int row = FlatListBox_FaxNedit->currentRow();
    if (row < 0)
        return;
    const QString line = FlatListBox_FaxNedit->item(row)->text();
    // Starts from the first account; an account named in the instruction replaces it below.
    if (!DCAC->Items().isEmpty())
        DCAC->SetItemIndex(0);
    TSDObject instruction;
    TAccountLines accounts;
    // The parser gets caption and account in pairs, so an instruction can refer to an account of
    // this dialog.
    for (int i = 0; i < AccountsOfList.size(); ++i)
        accounts.append({DCAC->Items().value(i), AccountsOfList.at(i)});
    ReadInstruction(instruction, QStringLiteral("[ ") + line + QStringLiteral(" ]"), &accounts);
    QString destination = instruction.Destination.isEmpty() ? line : instruction.Destination;
    SC_ReadReceiptTo->SetChecked(instruction.ReadReceipt);
    SetPriority(instruction.Priority);
    // Under MAPI the Cc, Bcc and further To addresses are left alone. Otherwise the Bcc row opens
    // only if the instruction has Bcc addresses, and further To addresses follow the destination
    // after a blank.
    if (!MapiMode) {
        ApplyBccLayout(!instruction.BccAddresses.isEmpty());
        DCCC->setText(instruction.CcAddresses);
        DCBCC->setText(instruction.BccAddresses);
        if (!instruction.ToAddresses.isEmpty())
            destination = destination.trimmed() + QLatin1Char(' ') + instruction.ToAddresses;
    }
    // A changed text raises textChanged at once, so look, locks and button glyph already match the
    // new destination when the next lines run.
    FlatEdit_faxnumber_->setText(destination);
    int account = -1;
    for (int i = 0; i < AccountsOfList.size(); ++i)
        if (!instruction.AccountName.isEmpty() && AccountsOfList.at(i).Name == instruction.AccountName) {
            account = i;
            break;
        }
    // With no account name, or one that is not in the list, the first account is used; with an
    // empty list the index stays -1 and nothing is chosen.
    if (account < 0 && !DCAC->Items().isEmpty())
        account = 0;
    if (account >= 0)
        DCAC->SetItemIndex(account);

    // Row and entry share the index, but a row need not have an entry, so each use below checks
    // for null.
    const TAttachment* attachment = Destinations.Items(row);
    edsubject->setText(attachment && !attachment->Subject.isEmpty() ? attachment->Subject : DefaultSubject());
    // The destination's own text wins. Without one, only rows behind the document's own
    // destinations get a default body: with a count of 2, rows 0 and 1 keep the text that is
    // there, while row 2 gets the PDF or HTML text.
    if (attachment && !attachment->Text.isEmpty()) {
        subbody->setPlainText(attachment->Text);
    } else if (row >= DocumentDestinationCount) {
        if (scpdf->Checked()) {
            // setPlainText runs the change handler at once, so BodyChanged is set after it to have
            // the last word. True makes the port return this body; false in the HTML case means
            // the body is the unchanged starting text and is not returned.
            subbody->setPlainText(PdfBodyWithSalutation());
            BodyChanged = true;
        } else if (schtml->Checked()) {
            subbody->setPlainText(InitialBody);
            BodyChanged = false;
        }
    }
    try {
        QStringList files = attachment ? attachment->Files : QStringList();
        QStringList missing;
        // Runs backwards because entries are removed on the way, and prepends to keep the order:
        // of a, b, c with a and c gone, files ends as b and missing as a, c.
        for (int i = int(files.size()) - 1; i >= 0; --i)
            if (!FileLinkExists(files.at(i))) {
                missing.prepend(files.at(i));
                files.removeAt(i);
            }
        SetAttachmentLines(files);
        if (!missing.isEmpty())
            ReportMissingAttachments(missing);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    ColorAttachButton();
}

void TSendDlg::ReportMissingAttachments(const QStringList& missing)
{
    // The message is read as markup, so the file names are escaped; a name with & or < would
    // otherwise be shown wrongly.
    QString text = QStringLiteral("<FONT size=\"10\"><B>Warnung:</B></FONT> <BR>Folgende Anhänge sind nicht auffindbar:<BR>");
    for (const QString& m : missing)
        text += HtmlEscape(m) + QStringLiteral("<BR>");
    SBShowMessage(text, QStringLiteral("Die fehlenden Anhänge wurden anscheinend gelöscht oder verschoben. Diese "
                                       "Anhänge wurden aus der Liste derzu sendenden Anhänge entfernt."));
}

QString TSendDlg::PdfBodyWithSalutation() const
{
    // Works on a copy, so PdfDefaultBody keeps its placeholder for the next destination, and upper
    // or lower case in the placeholder does not matter. The salutation is followed by exactly one
    // blank; an empty one leaves just that blank.
    QString body = PdfDefaultBody;
    body.replace(QStringLiteral("[BRIEFANREDE]"), Salutation.trimmed() + QLatin1Char(' '), Qt::CaseInsensitive);
    return body;
}

// The target row is held inside the list: on the last of three rows, 2 + 1 is cut back to 2 and
// nothing happens. With no current row, -1 + 1 gives row 0. The new row loads its destination
// through the list's row change.
void TSendDlg::MoveDestination(int delta)
{
    const int count = FlatListBox_FaxNedit->count();
    if (count == 0)
        return;
    const int row = std::clamp(FlatListBox_FaxNedit->currentRow() + delta, 0, count - 1);
    if (row == FlatListBox_FaxNedit->currentRow())
        return;
    FlatListBox_FaxNedit->setCurrentRow(row);
}

// ---- address change ---------------------------------------------------------

void TSendDlg::FlatEdit_faxnumber_Change()
{
    // Runs on each change of address or subject. SetMailLook picks the fax or mail glyph first; an
    // empty or provider text then replaces it, so these steps must stay behind that call.
    const bool mail = MailMode();
    Pmailtype->setEnabled(mail);
    SC_ReadReceiptTo->setEnabled(mail);
    FPRIO->setEnabled(mail);
    SetMailLook(mail);
    const QString trimmed = FlatEdit_faxnumber_->text().trimmed();
    if (trimmed.isEmpty())
        SetWeiterGlyph(3);
    const bool provider = !trimmed.isEmpty() && IsSendProvider(trimmed);
    // A provider text is locked against typing, since changing one character could make it a
    // different destination. Choosing another destination still replaces it, because setText works
    // on a read-only edit.
    FlatEdit_faxnumber_->SetReadOnly(provider);
    QFont f = FlatEdit_faxnumber_->font();
    // The font is set only when boldness really changes, because this method runs on every
    // keystroke.
    if (f.bold() != provider) {
        f.setBold(provider);
        FlatEdit_faxnumber_->setFont(f);
    }
    const bool locked = provider || MapiMode;
    DCCC->SetReadOnly(locked);
    DCBCC->SetReadOnly(locked);
    DCAC->SetChoiceReadOnly(locked);
    if (provider)
        SetWeiterGlyph(2);
    // As long as there are accounts, one is chosen, so that SelectedAccount has something to
    // return.
    if (DCAC->ItemIndex() < 0 && !DCAC->Items().isEmpty())
        DCAC->SetItemIndex(0);
}

// Colours and enables the mail part for one of two states. It works from its argument plus
// MapiMode and BccShown and can be called repeatedly; FormCreate uses it for the first look and
// every address change after that.
void TSendDlg::SetMailLook(bool mail)
{
    const TColor back = mail ? kMailBack : kFaxBack;
    const TColor text = mail ? kBlack : kGrey;
    const TColor label = mail ? kBlue : kGrey;
    QFont f = fpnoattachemts1->font();
    f.setUnderline(mail);
    fpnoattachemts1->setFont(f);
    fpnoattachemts1->SetCaption(QStringLiteral("Anhänge einfügen"));
    if (mail) {
        fpnoattachemts1->SetColor(kWhite);
        SetFontColor(fpnoattachemts1, kBlue);
    } else {
        fpnoattachemts1->SetColor(kFaxBack);
        SetFontColor(fpnoattachemts1, kGrey);
    }
    // The panel is coloured first and then the controls on it, since a child without a colour of
    // its own takes over its parent's palette.
    SetWidgetColors(Pmailtype, text, back);
    for (TsCheckBox* box : {sctxt, schtml, scpdf}) {
        box->SetColor(back);
        SetFontColor(box, text);
    }
    SetWidgetColors(subbody, text, back);
    for (QLabel* l : {LabelSubject, LabelBody, LabelFormat})
        SetFontColor(l, label);
    SetFontColor(fsbrfan, text);
    SetFontColor(FlatButtonAttach, text);
    SetFontColor(edsubject, text);
    if (mail)
        SetWeiterGlyph(1);
    else
        SetWeiterGlyph(0);
    const bool addresses = mail && !MapiMode;
    DCCC->setEnabled(addresses);
    // The same rule as in ApplyBccLayout: Bcc is usable only when shown, for mail, and without
    // MAPI. Either method may run last, so both must keep to it.
    DCBCC->setEnabled(addresses && BccShown);
    DCAC->setEnabled(addresses);
    FBCCHIDESHOW->setEnabled(addresses);
}

void TSendDlg::SetWeiterGlyph(int index)
{
    // An unchanged index returns early, which spares loading the image again on each typed
    // character.
    if (index == WeiterGlyph)
        return;
    WeiterGlyph = index;
    FlatButton_change_faxnumber->SetGlyph(WeiterGlyphImage(index));
}

QImage TSendDlg::WeiterGlyphImage(int index)
{
    // Does nothing after the first time and makes sure the names below are known before one is
    // loaded.
    RegisterSendGlyphs();
    static const char* names[] = {"SENDDLG_FAX", "SENDDLG_MAIL", "SENDDLG_PLUGIN", "SENDDLG_EMPTY"};
    // The bounds match the four names: 0 fax, 1 mail, 2 provider, 3 empty. Any other index gives a
    // null image.
    if (index < 0 || index > 3)
        return QImage();
    return LoadGlyph(QLatin1String(names[index])).convertToFormat(QImage::Format_ARGB32);
}

void TSendDlg::FitTextsToTheirRoom()
{
    // The read receipt box as wide as its caption, left of the panel's right edge.
    const int right = FlatPanelR_->minimumWidth() - 4;
    const int boxWidth = SC_ReadReceiptTo->fontMetrics().horizontalAdvance(SC_ReadReceiptTo->Caption()) + 24;
    // Moves left if the caption would pass the right edge, but never over the blinking panel. With
    // a right edge of 386 and a box 200 wide, 186 would fit; the panel ends at 188, so the box
    // starts at 192.
    const int boxLeft = std::max(BlinkInt->x() + BlinkInt->width() + 4, std::min(SC_ReadReceiptTo->x(), right - boxWidth));
    SC_ReadReceiptTo->setGeometry(boxLeft, SC_ReadReceiptTo->y(), boxWidth, SC_ReadReceiptTo->height());
    LabelSubject->resize(edsubject->x() - 4 - LabelSubject->x(), LabelSubject->height());
    // The address fields start after the widest label; "Bcc" stands just before the Cc field.
    int labels = 0;
    for (QLabel* label : {LabelCC, LabelBCC, LabelAC})
        labels = std::max(labels, label->fontMetrics().horizontalAdvance(label->text()));
    // Fields move right only if a label needs it: labels starting at 8 with a widest text of 60
    // give 8 + 60 + 6 = 74, while short ones leave the edge at 60.
    const int left = std::max(FlatEdit_faxnumber_->x(), LabelAC->x() + labels + 6);
    const int toggleLeft = left - 2 - FBCCHIDESHOW->width();
    FBCCHIDESHOW->move(toggleLeft, FBCCHIDESHOW->y());
    // The Cc label ends before the Bcc button, which itself ends 2 pixels before the field: with
    // the field at 60 and a button 26 wide, the button starts at 32 and the label gets 22.
    LabelCC->resize(std::max(1, toggleLeft - 2 - LabelCC->x()), LabelCC->height());
    for (QLabel* label : {LabelBCC, LabelAC})
        label->resize(left - 4 - label->x(), label->height());
    // Taken before the fields move, so they keep their right edge and only the left one changes.
    const int fieldsRight = DCCC->x() + DCCC->width();
    FlatEdit_faxnumber_->setGeometry(left, FlatEdit_faxnumber_->y(), secondsenderlst->x() - 2 - left,
                                     FlatEdit_faxnumber_->height());
    for (QWidget* field : {static_cast<QWidget*>(DCCC), static_cast<QWidget*>(DCBCC), static_cast<QWidget*>(DCAC)})
        field->setGeometry(left, field->y(), fieldsRight - left, field->height());
}

// Moves the rows to one of the two measured layouts and fits the panel's height to it. BccShown is
// set first because SetMailLook reads it later. The text of the Bcc field is not touched.
void TSendDlg::ApplyBccLayout(bool shown)
{
    BccShown = shown;
    const TBccLayout& l = shown ? BccShownLayout : BccHiddenLayout;
    LabelBCC->move(LabelBCC->x(), l.LabelTop);
    DCBCC->move(DCBCC->x(), l.EditTop);
    LabelAC->move(LabelAC->x(), l.AccountLabelTop);
    DCAC->move(DCAC->x(), l.AccountTop);
    Pmain->setFixedHeight(std::max(1, l.MainHeight));
    // Enabled by the state at this moment; a later change of the address sets it again through
    // SetMailLook.
    DCBCC->setEnabled(shown && MailMode() && !MapiMode);
    LabelBCC->setVisible(shown);
    DCBCC->setVisible(shown);
}

void TSendDlg::FBCCHIDESHOWClick() { ApplyBccLayout(!BccShown); }

void TSendDlg::FPRIOClick()
{
    const QPoint below = FPRIO->mapToGlobal(QPoint(0, FPRIO->height()));
    oxPopupMenuPRIO->Popup(below.x(), below.y());
}

void TSendDlg::TimerBlinkTimer()
{
    // FormShow calls this before the dialog itself need be on screen. isVisible is false then, but
    // isVisibleTo already tells that the panel will show with its dialog.
    if (!BlinkInt->isVisible() && !BlinkInt->isVisibleTo(this))
        return;
    BlinkRed = !BlinkRed;
    if (BlinkRed) {
        BlinkInt->SetColor(kRed);
        SetFontColor(BlinkInt, kWhite);
    } else {
        BlinkInt->SetColor(kWhite);
        SetFontColor(BlinkInt, kRed);
    }
}

// The border shows whether there are attachments. Code that adds or removes rows without
// SetAttachmentLines has to call this itself.
void TSendDlg::ColorAttachButton()
{
    FlatButtonAttach->SetColorBorder(LBAttach0091->count() == 0 ? kAttachEmpty : kAttachFull);
}

// ---- layout -----------------------------------------------------------------

void TSendDlg::resizeEvent(QResizeEvent* event)
{
    TForm::resizeEvent(event);
    FormResize();
}

void TSendDlg::FormResize()
{
    // Keeps 100 pixels of the window's height out of the attachment pane: at a height of 500 the
    // limit is 400, and panes of 450 and 20 become 400 and 70. The sum stays the same.
    const QList<int> sizes = SplitterLeft->sizes();
    const int limit = height() - 100;
    if (sizes.value(0) > limit && limit > 0)
        SplitterLeft->setSizes({limit, sizes.value(0) + sizes.value(1) - limit});
    FlatListBox_FaxNedit->viewport()->update();
    const int panelWidth = Pmain->width();
    // The box keeps 5 pixels from the right edge and the address field fills the room up to it. In
    // a panel 500 wide, a box of 24 stands at 471, and a field starting at 60 becomes 411 wide.
    secondsenderlst->move(panelWidth - 5 - secondsenderlst->width(), secondsenderlst->y());
    FlatEdit_faxnumber_->resize(std::max(20, secondsenderlst->x() - FlatEdit_faxnumber_->x()),
                                FlatEdit_faxnumber_->height());
    // Field and box together, so Cc, Bcc and account end at the same right edge as the box: 411 +
    // 24 = 435 in that example, ending at 495.
    const int wide = FlatEdit_faxnumber_->width() + secondsenderlst->width();
    DCCC->resize(wide, DCCC->height());
    DCBCC->resize(wide, DCBCC->height());
    DCAC->resize(wide, DCAC->height());
    PmailtypeResize();
}

void TSendDlg::PmailtypeResize()
{
    // The top of 106 is the one from BuildComponents. With the left edge at 8, a panel of 500 by
    // 300 gives a body of 490 by 190; the floor of 20 prevents negative sizes in a very small
    // panel.
    subbody->setGeometry(subbody->x(), 106, std::max(20, Pmailtype->width() - 10 - subbody->x() + 8),
                         std::max(20, Pmailtype->height() - 106 - 4));
    edsubject->resize(std::max(20, Pmailtype->width() - edsubject->x() - 10), edsubject->height());
}

// ---- keys -------------------------------------------------------------------

bool TSendDlg::SuggestionActive() const
{
    // Lists may still be missing while the dialog is being built, hence the null test. Escape,
    // Enter and the arrows are left to a list that is open.
    for (TSuggestListBox* s : {SuggestDestination, SuggestCC, SuggestBCC})
        if (s && s->IsActive())
            return true;
    return false;
}

bool TSendDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Keys count only while the dialog is visible. True from HandleFormKey ends the key here; with
    // false it goes on to the control.
    if (event->type() == QEvent::KeyPress && isVisible())
        return HandleFormKey(watched, static_cast<QKeyEvent*>(event));
    // Gives a new child widget the same filter, so keys pressed in it reach the dialog's shortcuts
    // too.
    if (event->type() == QEvent::ChildAdded) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == fpnoattachemts1)
            RunGuarded([this] { fpnoattachemts1Click(); });
        else if (watched == BlinkInt)
            RunGuarded([this] { BlinkIntClick(); });
    }
    // Dragging a splitter resizes the panels without resizing the window, so the fixed controls
    // have to follow the panels' own events as well as resizeEvent.
    if (event->type() == QEvent::Resize && watched == Pmailtype)
        PmailtypeResize();
    if (event->type() == QEvent::Resize && watched == Pmain)
        FormResize();
    return TForm::eventFilter(watched, event);
}

bool TSendDlg::HandleFormKey(QObject* watched, QKeyEvent* e)
{
    // Only the first delivery counts (the filter sits on every control of the chain).
    auto* target = qobject_cast<QWidget*>(watched);
    // A key that a control ignores travels up through its parents, each carrying this filter. Only
    // the focused control and the dialog itself are heard; the panels between them are passed
    // over, so a key does not act once per level.
    if (!target || (QApplication::focusWidget() && target != QApplication::focusWidget() && target != this))
        return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int key = e->key();
    bool inBody = target == subbody || subbody->isAncestorOf(target);
    switch (key) {
    case Qt::Key_Escape: {
        // An open drop-down list has the first claim on the key, which shows as key set to 0.
        // Escape then closes that list and not the dialog.
        IgnoreKeyWhenDroppedDown(key, false);
        if (key == 0 || SuggestionActive())
            return false;
        SetModalResult(mrCancel);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // In the body Enter makes a new line, and in an open suggestion list it takes the entry;
        // in both cases it must not send.
        if (inBody || SuggestionActive())
            return false;
        IgnoreKeyWhenDroppedDown(key, true);
        if (key == 0)
            return false;
        int result = 0;
        if (RunGuarded([&] { result = CheckInput(); }))
            SetModalResult(result);
        return true;
    }
    case Qt::Key_F2:
        FlatEdit_faxnumber_->setFocus();
        return true;
    case Qt::Key_F3:
        RunGuarded([this] { FPopClick(); });
        return true;
    case Qt::Key_F5:
        // The box is switched off without a mail address, and the key respects that. F6 below
        // follows the same rule.
        if (SC_ReadReceiptTo->isEnabled())
            SC_ReadReceiptTo->SetChecked(!SC_ReadReceiptTo->Checked());
        return true;
    case Qt::Key_F6:
        if (FPRIO->isEnabled())
            RunGuarded([this] { FPRIOClick(); });
        return true;
    case Qt::Key_V:
        // Applies to the attachment list and its inner widgets only, so pasting in the edits stays
        // untouched. The key is used up even without a mail address, when nothing is pasted.
        if (mods == Qt::ControlModifier && (target == LBAttach0091 || LBAttach0091->isAncestorOf(target))) {
            if (MailMode())
                RunGuarded([this] { PasteAttachments(); });
            return true;
        }
        break;
    case Qt::Key_K:
    case Qt::Key_F:
        if (mods == (Qt::ControlModifier | Qt::AltModifier)) {
            TMenuItem* item = key == Qt::Key_K ? OberenText1 : OberenUnterenText1;
            // A disabled or hidden menu item switches its shortcut off too, but the key is still
            // used up.
            if (item->Enabled() && item->Visible())
                RunGuarded([&] { key == Qt::Key_K ? OberenText1Click() : OberenUndUnterenText1Click(); });
            return true;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Only in the address field do the arrows change the destination, and only while no
        // suggestion list is open, since they move through its entries.
        if (target == FlatEdit_faxnumber_ && !SuggestionActive()) {
            RunGuarded([&] { MoveDestination(key == Qt::Key_Up ? -1 : 1); });
            return true;
        }
        break;
    case Qt::Key_Insert:
    case Qt::Key_Delete:
        if (target == LBAttach0091) {
            RunGuarded([&] { LBAttach0091KeyDown(e); });
            return e->isAccepted() && key == Qt::Key_Insert;
        }
        break;
    default:
        break;
    }
    return false;
}

// ---- closing ----------------------------------------------------------------

bool TSendDlg::FormCloseQuery()
{
    // Decides once more whether the body counts as changed: a blank PDF text does not, nor does an
    // HTML text that is blank or equal to the starting text. The port then leaves the body out of
    // its result.
    const QString body = subbody->toPlainText();
    if (scpdf->Checked() && body.trimmed().isEmpty())
        BodyChanged = false;
    else if (schtml->Checked() && (body == InitialBody || body.trimmed().isEmpty()))
        BodyChanged = false;
    // Closing can pass here more than once, through closeEvent and FormClose, but the sizes are
    // written once. The flag is set before the writing, so a failure is also reported only once.
    if (!sizesWritten_) {
        sizesWritten_ = true;
        try {
            UserModeWriteInteger(kKey + QStringLiteral("Width"), width());
            UserModeWriteInteger(kKey + QStringLiteral("Height"), height());
            UserModeWriteInteger(kKey + QStringLiteral("LBAttach0091"), SplitterLeft->sizes().value(0));
            UserModeWriteInteger(kKey + QStringLiteral("PL"), SplitterMain->sizes().value(0));
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    }
    // The history window can still be open beside the dialog and adds its files to it, so it is
    // closed along with it.
    ClosePDFHistory();
    return true;
}

void TSendDlg::FormClose(TCloseAction& action)
{
    (void)action;
    // Stops the blinking and then does the same closing work as closeEvent, so either way of
    // closing stores the sizes.
    TimerBlink->stop();
    FormCloseQuery();
}

void TSendDlg::closeEvent(QCloseEvent* event)
{
    FormCloseQuery();
    TForm::closeEvent(event);
}

// ---- texts (the text tools are in sendtexts.cpp) ---------------------------

void TSendDlg::FPopClick()
{
    const QPoint below = FPop->mapToGlobal(QPoint(0, FPop->height()));
    // The menu is opened from a button here, so the editor it works on has to be named.
    PopupMenu_sendbodyHis->SetPopupComponent(subbody);
    PopupMenu_sendbodyHis->Popup(below.x(), below.y());
}

// ---- addresses and attachments (the aids are in sendaddresses.cpp) -----------


// ---------------------------------------------------------------------------
// The port over the dialog.

TSendDlgPort::TSendDlgPort() : dialog_(CreateForm<TSendDlg>()) {}

// The port owns the dialog. Result reads the live controls, so it has to be called before the port
// goes.
TSendDlgPort::~TSendDlgPort() { delete dialog_; }

void TSendDlgPort::SetInternalDocuments(const QString& text) { dialog_->InternalDocuments = text; }

// Copied into the object that FormCreate made, so the dialog does not depend on the caller's paths
// afterwards.
void TSendDlgPort::SetMailTextPaths(const TMailTextConnectPath& paths) { dialog_->MailTextPaths->Assign(paths); }

void TSendDlgPort::SetDocument(int tag, const TSpoolDocument* document)
{
    dialog_->Tag = tag;
    // Only the pointer is kept, so the document has to stay alive as long as the dialog uses it.
    dialog_->Document = document;
}

void TSendDlgPort::SetFormat(TSendFormatBox checked, bool textEnabled, bool pdfEnabled)
{
    TsCheckBox* box = dialog_->FormatCheckBox(checked);
    box->SetChecked(true);
    // Run as if the user had clicked, so the other boxes are cleared and the body is fitted to the
    // format.
    dialog_->sctxtClick(box);
    dialog_->sctxt->setEnabled(textEnabled);
    dialog_->scpdf->setEnabled(pdfEnabled);
    // HTML cannot be switched off, so one format is always open to the user.
    dialog_->schtml->setEnabled(true);
}

void TSendDlgPort::SetSalutation(const QString& text) { dialog_->SetSalutation(text); }
// Only stores the flag; the controls follow when FormShow runs, so it has to be set before
// ShowModal.
void TSendDlgPort::SetMapiMode(bool on) { dialog_->MapiMode = on; }
void TSendDlgPort::SetAddressText(const QString& text) { dialog_->AddressText = text; }
void TSendDlgPort::SetSalutationList(const QStringList& forms) { dialog_->SalutationList = forms; }
void TSendDlgPort::SetLinkParameters(const TWQD2Parameter& parameters) { dialog_->LinkParameters = parameters; }
// A negative count becomes 0, which means that no row is one of the document's own.
void TSendDlgPort::SetDocumentDestinationCount(int count) { dialog_->DocumentDestinationCount = std::max(0, count); }
void TSendDlgPort::SetDestinationAttachments(TAttachments attachments)
{
    // Moved in, so the dialog is the owner from here on. The entries must be in the same order as
    // the destination lines, because they are found by row.
    dialog_->Destinations = std::move(attachments);
}
// Reaches the shared default subject too, so it also serves destinations without a subject of
// their own.
void TSendDlgPort::SetSubject(const QString& subject) { dialog_->SetSubject(subject); }
void TSendDlgPort::SetDestinationList(const QStringList& lines) { dialog_->SetDestinationLines(lines); }

void TSendDlgPort::AddFormatHint(TSendFormatBox box, const QString& hint)
{
    TsCheckBox* b = dialog_->FormatCheckBox(box);
    // Appended to the present hint, so a second call adds to the first; the underline shows that
    // there is something to read.
    b->setToolTip(b->toolTip() + hint);
    QFont f = b->font();
    f.setUnderline(true);
    b->setFont(f);
}

void TSendDlgPort::SetAttachments(const QStringList& files) { dialog_->SetAttachmentLines(files); }
void TSendDlgPort::SetDataFolder(const QString& folder) { dialog_->DataFolder = folder; }

int TSendDlgPort::ShowModal()
{
    const int r = ShowModalDimmed(dialog_, 1);
    // Every way out other than mrOk, such as closing the window, counts as cancel, so the caller
    // has two cases to handle.
    return r == mrOk ? mrOk : mrCancel;
}

// Collected from the controls at the time of the call. Without a chosen account its name and
// caption stay empty.
TSendDialogResult TSendDlgPort::Result() const
{
    TSendDialogResult r;
    TSendDlg* d = dialog_;
    if (const TACC* account = d->SelectedAccount()) {
        r.AccountName = account->Name;
        r.AccountCaption = account->Caption;
    }
    r.CcAddresses = d->DCCC->text();
    r.BccAddresses = d->DCBCC->text();
    r.ReadReceipt = d->SC_ReadReceiptTo->Checked();
    r.Priority = d->Priority;
    r.Destination = d->FlatEdit_faxnumber_->text().trimmed();
    // Square brackets enclose instructions in this program's address lines, so they are taken out
    // of a mail address. A fax number or provider text keeps them.
    if (r.Destination.contains(QLatin1Char('@'))) {
        r.Destination.remove(QLatin1Char('['));
        r.Destination.remove(QLatin1Char(']'));
    }
    r.Attachments = d->AttachmentLines();
    r.HtmlChecked = d->schtml->Checked();
    r.PdfChecked = d->scpdf->Checked();
    r.TextChecked = d->sctxt->Checked();
    r.Subject = d->edsubject->text();
    // A subject has to stay on one line, since a line end inside it would end the header line of a
    // mail.
    r.Subject.remove(QLatin1Char('\r'));
    r.Subject.remove(QLatin1Char('\n'));
    r.BodyChanged = d->BodyChanged;
    // Body stays empty when nothing was changed, so the caller must look at BodyChanged before
    // using it.
    if (d->BodyChanged)
        r.Body = d->subbody->Lines();
    return r;
}

// The send code gets its dialog through this slot and knows only the port's interface. Each call
// makes a new port with a new dialog, owned by the caller.
void InstallSendDialogSlot()
{
    SendSlots().CreateDialog = []() -> std::unique_ptr<TSendDialogPort> { return std::make_unique<TSendDlgPort>(); };
}

// Removes only the way to create dialogs; a port that already exists goes on working.
void RemoveSendDialogSlot() { SendSlots().CreateDialog = nullptr; }
