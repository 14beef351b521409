// "Text bearbeiten": the default long-text editor window, its loading, saving and closing.
#include "longtext/editor/defaulteditor.h"

#include <QSet>

#include <algorithm>
#include <QBuffer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSizeGrip>
#include <QTextEdit>
#include <QTextFrame>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/classregistry.h"
#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/usermode.h"
#include "foundation/workstation.h"
#include "longtext/actions/fileactions.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/actions/tableactions.h"
#include "longtext/editor/htmldrop.h"
#include "longtext/editor/livespell.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/pdfexport.h"
#include "longtext/editor/pictureresizer.h"
#include "longtext/editor/setupdlg.h"
#include "longtext/editor/textconvert.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/editor/rvapopupmenu.h"
#include "longtext/editor/rvcontroller.h"
#include "longtext/actions/rvaction.h"
#include "longtext/storage/l2tdoc.h"
#include "platform/colors.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"
#include "uikit/placement.h"
#include "uikit/transparentcheckbox.h"

namespace {

// The editor windows alive: the table command's settings prefix is theirs while any lives.
QSet<const TDefaultLongTextEditor*>& LiveEditors()
{
    // Built on first use. FormCreate adds a window and FormDestroy removes it, so an empty set
    // tells the last window to drop the settings that all editors share.
    static QSet<const TDefaultLongTextEditor*> live;
    return live;
}

const QString kFormKey = QStringLiteral("TDefaultLongTextEditor.Form");
const QString kSpanKey = QStringLiteral("TDefaultLongTextEditorKey.ColSpan");
// The spelling is part of the stored key and is quoted to the user in the help text of
// ImageHeightCheck, so changing it here would orphan values already set.
const QString kHeightKey = QStringLiteral("TDefaultLongTextEditor.ImageHeigthCheck");
const QString kForeignNotice = QStringLiteral(
    "<b>Dieser Langtext liegt in einem älteren Format vor.</b><br>Er kann hier nicht angezeigt und nicht "
    "geändert werden; die Datei bleibt unverändert.");
// Used twice: as the page margin ApplyState sets on the document and as the zero offset of both
// rulers. The two must stay equal, or the centimetre marks no longer start where the text does.
constexpr qreal kEditMargin = 5;

// A small ruler in centimetres along the top or the left edge of the editor.
class TRuler : public QWidget {
public:
    TRuler(Qt::Orientation o, QWidget* parent) : QWidget(parent), o_(o)
    {
        // The thickness of 25 and 20 pixels is repeated by the corner widget in FormCreate; change
        // them together.
        if (o == Qt::Horizontal)
            setFixedHeight(25);
        else
            setFixedWidth(20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const bool h = o_ == Qt::Horizontal;
        // Pixels per centimetre from the logical resolution: 96 dpi gives 96 / 2.54 = 37.8.
        const qreal perCm = (h ? logicalDpiX() : logicalDpiY()) / 2.54;
        const int length = h ? width() : height();
        const int depth = h ? height() : width();
        // The dark strip covers the margin in front of the zero point.
        p.fillRect(h ? QRect(0, 4, int(kEditMargin), depth - 8) : QRect(4, 0, depth - 8, int(kEditMargin)),
                   palette().dark());
        p.setPen(palette().color(QPalette::WindowText));
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        // Steps in half centimetres, each position computed from the start so that rounding does
        // not add up. At 96 dpi, half = 1 lands on int(5 + 18.9) = 23 and gets a tick; half = 2
        // lands on int(5 + 37.8) = 42 and gets the number 1.
        for (int half = 1; half * perCm / 2 < length; ++half) {
            const int at = int(kEditMargin + half * perCm / 2);
            const bool whole = half % 2 == 0;
            const int tick = whole ? 0 : 4;
            if (whole) {
                const QString n = QString::number(half / 2);
                if (h)
                    p.drawText(QRect(at - 10, 0, 20, depth), Qt::AlignCenter, n);
                else
                    p.drawText(QRect(0, at - 10, depth, 20), Qt::AlignCenter, n);
            } else if (h) {
                p.drawLine(at, depth / 2 - tick, at, depth / 2 + tick);
            } else {
                p.drawLine(depth / 2 - tick, at, depth / 2 + tick, at);
            }
        }
    }

private:
    Qt::Orientation o_;
};

bool HostHas(const QObject* host, const char* name)
{
    // An unknown property reads as an invalid variant, so this asks whether the host has the
    // property, whatever its value. A null host has none.
    return host && host->property(name).isValid();
}

TFlatSpeedButton* SpanButton(QWidget* parent, const char* name, const QString& hint, const QString& caption)
{
    auto* b = new TFlatSpeedButton(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->setToolTip(hint);
    // The width buttons share one group. SetSpan and CurrentSpan count on a pressed button
    // releasing the others.
    b->SetGroupIndex(1);
    b->SetTabStop(true);
    b->setFixedSize(28, 22);
    return b;
}

TFlatButton* PanelButton(QWidget* parent, const char* name, const QString& caption, const QString& hint)
{
    auto* b = new TFlatButton(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->setToolTip(hint);
    b->setFixedSize(92, 25);
    return b;
}

} // namespace

TDefaultLongTextEditor::TDefaultLongTextEditor(QWidget* parent) : TCustomLongText2Editor(parent)
{
    // Runs while the object is under construction, so an override of FormCreate in a derived
    // window is not reached from here.
    TDefaultLongTextEditor::FormCreate();
}

TDefaultLongTextEditor::~TDefaultLongTextEditor()
{
    // The child widgets still exist at this point; the base class destructor deletes them
    // afterwards, so FormDestroy may use RV and PdfExport.
    TDefaultLongTextEditor::FormDestroy();
}

void TDefaultLongTextEditor::FormCreate()
{
    LiveEditors().insert(this);
    SetName(QStringLiteral("TDefaultLongTextEditor"));
    SetCaption(QStringLiteral("Text bearbeiten"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(670, 520);
    setMinimumSize(670, 300);
    PreviewSnapshot.clear();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Main menu; empty top items stay hidden until their commands exist.
    MainMenu = new ToxMenu(this);
    MainMenu->setObjectName(QStringLiteral("oxMenu"));
    MainMenu->SetStyle(oxmWin97);
    MainMenu->SetOptions(OxmSet(oxmCustomFont) | OxmSet(oxmBanner) | OxmSet(oxmBackground));
    MainMenu->SetFont({MenuFontOf(QStringLiteral("Tahoma"), 11), tcolor::clWindowText});
    MainMenu->Banner().SetColor(tcolor::clGray);
    MainMenu->Banner().SetFont({MenuFontOf(QStringLiteral("Tahoma"), 11), tcolor::clWhite});
    MainMenu->Banner().SetVertical(true);
    MainMenu->Background().SetStyle(oxmHorzGradient);
    MainMenu->Background().SetGradient(RGBToTColor(240, 251, 255));
    MainMenu->SetCaption(QStringLiteral("Text bearbeiten"));
    MNU_FILE = new TMenuItem(this);
    MNU_FILE->setObjectName(QStringLiteral("MNU_FILE"));
    MNU_FILE->SetCaption(QStringLiteral("&Datei"));
    MNU_RVEDIT = new TMenuItem(this);
    MNU_RVEDIT->setObjectName(QStringLiteral("MNU_RVEDIT"));
    MNU_RVEDIT->SetCaption(QStringLiteral("&Bearbeiten"));
    for (TMenuItem* item : {MNU_FILE, MNU_RVEDIT}) {
        MainMenu->Add(item);
        item->SetVisible(item->Count() > 0);
    }
    layout->setMenuBar(MainMenu);
    MainMenu->setVisible(MNU_FILE->Count() + MNU_RVEDIT->Count() > 0);

    PT = new QWidget(this);
    PT->setObjectName(QStringLiteral("PT"));
    PT->setFixedHeight(80);
    PT->setVisible(false);   // shown when the tool bar is placed in it
    layout->addWidget(PT);

    Notice = new QLabel(this);
    Notice->setObjectName(QStringLiteral("Notice"));
    Notice->setTextFormat(Qt::RichText);
    Notice->setWordWrap(true);
    Notice->setContentsMargins(8, 6, 8, 6);
    Notice->setStyleSheet(QStringLiteral("background: #fff4d0;"));
    Notice->setVisible(false);
    layout->addWidget(Notice);

    auto* rulerRow = new QHBoxLayout;
    rulerRow->setSpacing(0);
    auto* corner = new QWidget(this);
    // Takes the width of the vertical ruler, so that the horizontal one begins above the left edge
    // of the text.
    corner->setFixedSize(20, 25);
    RVRulerHorz = new TRuler(Qt::Horizontal, this);
    RVRulerHorz->setObjectName(QStringLiteral("RVRulerHorz"));
    rulerRow->addWidget(corner);
    rulerRow->addWidget(RVRulerHorz, 1);
    layout->addLayout(rulerRow);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    RVRulerVert = new TRuler(Qt::Vertical, this);
    RVRulerVert->setObjectName(QStringLiteral("RVRulerVert"));
    RV = new TLongTextEdit(this);
    RV->setObjectName(QStringLiteral("RV"));
    RV->DocumentTitle = QStringLiteral("Langtext");
    body->addWidget(RVRulerVert);
    body->addWidget(RV, 1);
    layout->addLayout(body, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(35);
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(4, 2, 2, 2);
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* left = new QHBoxLayout(Panel2);
    left->setContentsMargins(0, 0, 0, 0);
    SC_PRINT = new TsCheckBox(Panel2);
    SC_PRINT->setObjectName(QStringLiteral("SC_PRINT"));
    SC_PRINT->SetCaption(QStringLiteral("Diesen Text drucken"));
    SC_PRINT->setFixedSize(140, 20);
    HTMLabel1 = new QLabel(QStringLiteral("Breite:"), Panel2);
    HTMLabel1->setObjectName(QStringLiteral("HTMLabel1"));
    F_FullColSpan = SpanButton(Panel2, "F_FullColSpan", QStringLiteral("Maximal"), QStringLiteral("|\u2194|"));
    F_LowColSpan = SpanButton(Panel2, "F_LowColSpan", QStringLiteral("Elegant"), QStringLiteral("\u2194"));
    F_NoColSpan = SpanButton(Panel2, "F_NoColSpan", QStringLiteral("Wie Langtext"), QStringLiteral("\u2190"));
    SC_SAVESPAN = new TsCheckBox(Panel2);
    SC_SAVESPAN->setObjectName(QStringLiteral("SC_SAVESPAN"));
    SC_SAVESPAN->SetCaption(QStringLiteral("Merken"));
    SC_SAVESPAN->setFixedSize(70, 20);
    // Reached by Tab: the check boxes show the focus around their caption.
    SC_PRINT->SetFocusFrame(true);
    SC_SAVESPAN->SetFocusFrame(true);
    for (QWidget* w : std::initializer_list<QWidget*>{SC_PRINT, HTMLabel1, F_FullColSpan, F_LowColSpan, F_NoColSpan,
                                                      SC_SAVESPAN})
        left->addWidget(w);
    bottom->addWidget(Panel2);
    bottom->addStretch(1);

    Panel4 = new QWidget(Panel1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* right = new QHBoxLayout(Panel4);
    right->setContentsMargins(0, 0, 0, 0);
    FPREVIEW = PanelButton(Panel4, "FPREVIEW", QStringLiteral("&Vorschau"), QStringLiteral("Vorschau erzeugen"));
    FOK = PanelButton(Panel4, "FOK", QStringLiteral(" &Speichern"), QStringLiteral("Speichert Änderungen"));
    FCLOSE = PanelButton(Panel4, "FCLOSE", QStringLiteral("Schließen"), QStringLiteral("Schließen"));
    right->addWidget(FPREVIEW);
    right->addWidget(FOK);
    right->addWidget(FCLOSE);
    // Pictures put into the document are reduced to the configured size.
    RegisterPictureResizer();
    SetPictureResizerDefaults(QStringLiteral("TDefaultLongTextEditor."), 200, 200);
    right->addWidget(new QSizeGrip(Panel4), 0, Qt::AlignBottom | Qt::AlignRight);
    bottom->addWidget(Panel4);
    layout->addWidget(Panel1);
    // never narrower than the bottom row's controls side by side
    setMinimumWidth(std::max(minimumWidth(), Panel1->minimumSizeHint().width()));

    FOK->OnClick = [this](QObject*) { FOKClick(); };
    FPREVIEW->OnClick = [this](QObject*) { FPREVIEWClick(); };
    FCLOSE->OnClick = [this](QObject*) { FCLOSEClick(); };

    // Counterpart of the SaveFormPlacement call in FormClose; both must use the same key.
    LoadFormPlacement(this, QString(), kFormKey, 0, 0);
    TCustomLongText2Editor::FormCreate();
    Saved = false;

    // Editor settings, the HTML drop and no download reports while the window lives.
    PresetLongTextEditor(RV);
    OleDrop = new THTMLOleDrop(this);
    // The guarded pointer turns null when the drop handler is destroyed. A drop arriving after
    // that leaves doDefault as it came in.
    RV->OnOleDrop = [drop = QPointer<THTMLOleDrop>(OleDrop)](TLongTextEdit* sender, QDropEvent* e, bool& doDefault) {
        if (drop)
            drop->HTMLOleDrop(sender, e, doDefault);
    };
    // The handler is shared by the whole program, so the previous one is kept and FormDestroy puts
    // it back. A second window opened on top saves the silent handler of the first and returns it
    // when it goes.
    SavedOnDownload = RVAEvents().OnDownload;
    RVAEvents().OnDownload = [](TrvAction*, const QString&) {};
    const TFontInfo fontInfo = ResetStyleSheets({RV}, GetKVHelperSetup().DefaultFont);
    InstallPictureClickSelection(RV);
    // The context menu callback runs later, each time the menu opens, and calls BuildContextMenu
    // virtually. A derived window's override is therefore reached, unlike virtual calls made
    // directly during construction.
    RegisterRVEditors({RV}, {PT}, {300},
                      {[this](QObject* menu) { BuildContextMenu(qobject_cast<ToxPopupMenu*>(menu)); }},
                      MakeRulerPair(RVRulerHorz, RVRulerVert), PT, this, {}, &fontInfo);
    // PDF as the export command's custom format
    PdfExport = new TCreatePDF(this);
    PdfExport->Install();
    // The export action belongs to the shared controller, so a filter that is already set is kept,
    // whether it came from an earlier window or from elsewhere.
    if (TFRVController* c = RVControllerIfAny())
        if (auto* a = qobject_cast<TrvActionExport*>(c->Action(TRVActionId::Export)); a && a->CustomFilter.isEmpty())
            a->CustomFilter = QStringLiteral("PDF-Dateien (*.pdf)|*.pdf");
    // Virtual, but called during construction: this class's version runs even for a derived
    // window. It follows the registration of RV because the menu items are tied to the command
    // set.
    BuildMenus();
    AddMenuItems();
}

void TDefaultLongTextEditor::FormDestroy()
{
    if (PdfExport)
        PdfExport->Uninstall();
    // Must come before the tests for an empty set below, otherwise the last window would still
    // count itself and the shared settings would never be cleared.
    LiveEditors().remove(this);
    if (TFRVController* c = RVControllerIfAny(); c && LiveEditors().isEmpty())
        if (auto* insertTable = qobject_cast<TrvActionInsertTable*>(c->Action(TRVActionId::InsertTable)))
            insertTable->SettingsPrefix.clear();
    // A window that closed through FormClose has already unregistered RV; this call covers one
    // destroyed without closing. UnregisterRVEditor therefore has to accept an editor it no longer
    // knows.
    if (RV)
        UnregisterRVEditor(RV);
    // The picture limits serve every open editor: the last one to go takes them away.
    if (LiveEditors().isEmpty()) {
        UnregisterPictureResizer();
        SetPictureResizerDefaults(QString(), 0, 0);
        SetPictureResizerOff(false);
    }
    if (TRVAEvents* events = RVAEventsIfAny())
        events->OnDownload = SavedOnDownload;
    SavedOnDownload = nullptr;
    PreviewSnapshot.clear();
}

void TDefaultLongTextEditor::FormShow()
{
    TCustomLongText2Editor::FormShow();
    // Whatever the base class did to the document while showing the window does not count as a
    // change by the user.
    RV->document()->setModified(false);
    RV->setFocus();
}

QString TDefaultLongTextEditor::SettingsKey() const { return kFormKey; }

bool TDefaultLongTextEditor::Locked() const
{
    // The read-only flag of RV is the one record of the lock; ApplyState sets it from the caller's
    // wish, the header and the body state together.
    return RV->isReadOnly();
}

QChar TDefaultLongTextEditor::CurrentSpan() const
{
    // The letters are those stored in header field 1: C for full width, B for the low one,
    // character 0 for neither.
    if (F_FullColSpan->Down())
        return QLatin1Char('C');
    if (F_LowColSpan->Down())
        return QLatin1Char('B');
    return QChar(0);
}

void TDefaultLongTextEditor::SetSpan(QChar span)
{
    // Pressed first as the fallback: a letter other than B or C, such as X, leaves "Wie Langtext"
    // selected.
    F_NoColSpan->SetDown(true);
    if (span == QLatin1Char('B'))
        F_LowColSpan->SetDown(true);
    else if (span == QLatin1Char('C'))
        F_FullColSpan->SetDown(true);
}

bool TDefaultLongTextEditor::IsModified() const
{
    // The box says "print" while the stored start value says "not printed", hence the negation.
    // With InitialNotPrinted true the box starts clear, and false != !true is false: no change.
    // Ticking it gives true. SC_SAVESPAN is left out, so toggling it alone raises no question on
    // closing.
    return RV->document()->isModified() || SC_PRINT->Checked() != !InitialNotPrinted || CurrentSpan() != InitialSpan;
}

// ---- contract ----

bool TDefaultLongTextEditor::IsEmpty()
{
    // The leading :: selects the free function; the plain name would find this member, which takes
    // no argument.
    return ::IsEmpty(RV->document());
}

void TDefaultLongTextEditor::Save()
{
    // Both refusals stand before the base class's Save, so nothing is written when they apply.
    // They are thrown as EFileError: TrySave turns that into a message, and a direct caller of
    // Save has to catch it.
    if (BodyState != TBodyRead::Ok)
        throw EFileError(QStringLiteral("Dieser Langtext liegt in einem älteren Format vor und wird nicht überschrieben."), 0);
    // a text whose tables the reader would refuse is not stored: it could not be opened again
    if (!TableLoad(RV->document()).Within())
        throw EFileError(QStringLiteral("Der Langtext wird so nicht gespeichert: seine Tabellen sind zu tief "
                                        "verschachtelt oder enthalten zu viel Text und ließen sich nicht wieder "
                                        "öffnen. Bitte kürzen Sie den Text in den inneren Tabellen."), 0);
    // When this throws, the two lines below are skipped: the text stays modified and closing still
    // asks.
    TCustomLongText2Editor::Save();
    RV->document()->setModified(false);
    Saved = true;
}

void TDefaultLongTextEditor::StoreHeader()
{
    TAddMessage& h = Bridge->Header;
    // Field 2 holds the lock flag that ApplyState reads. A shorter header gets the field written
    // back with its own text, which leaves its meaning unchanged.
    if (h.Values.size() < 3)
        h.SetText(2, h.Text(2));
    // Stored inverted: "1" means do not print. ApplyState takes any other text as print, so a
    // header without this field prints.
    h.SetText(0, SC_PRINT->Checked() ? QStringLiteral("0") : QStringLiteral("1"));
    const QChar span = CurrentSpan();
    // Character 0 makes a string of length one, not an empty one. "Wie Langtext" is thus handed
    // over as a choice, distinct from an empty field, for which ApplyState falls back to the
    // remembered width.
    h.SetText(1, QString(span));
    // Without the tick the width remembered earlier stays as it is.
    if (SC_SAVESPAN->Checked())
        UserModeWriteString(kSpanKey, span.isNull() ? QString() : QString(span));
}

bool TDefaultLongTextEditor::SaveContent(QIODevice* stream)
{
    // stored without the margins the window shows: setting them on the text would be steps of its undo
    return WriteBodyWithPageMargin(stream, RV->document(), extras_, 0);
}

bool TDefaultLongTextEditor::LoadFromStream(QIODevice* stream)
{
    TCustomLongText2Editor::LoadFromStream(stream);
    // Painting stays off until ApplyState turns it on again, so the half-loaded text is not shown.
    // A load that is not followed by ApplyState leaves the editor blank.
    RV->setUpdatesEnabled(false);
    // Cleared first, because SaveContent and the snapshots write extras_ along with the text;
    // leftovers of an earlier body would end up in this one.
    extras_ = {};
    BodyState = ReadBody(stream, RV->document(), &extras_);
    // A text opens at its top with the caret at its start.
    RV->setTextCursor(QTextCursor(RV->document()));
    return BodyState == TBodyRead::Ok;
}

void TDefaultLongTextEditor::ApplyState(bool readOnly)
{
    readOnlyWish_ = readOnly;
    const TAddMessage& h = Bridge->Header;
    SC_PRINT->SetChecked(h.Text(0) != QLatin1String("1"));
    QString span = h.Text(1);
    // Order of precedence when the header names no width: a host in title mode 1 gets B, otherwise
    // the remembered letter counts. With C remembered and mode 1 the result is B. A missing
    // property reads as 0.
    if (span.isEmpty()) {
        span = UserModeReadString(kSpanKey, QString());
        if (Host && Host->property("CurrentDataGridTitleMode").toInt() == 1)
            span = QStringLiteral("B");
    }
    SetSpan(span.isEmpty() ? QChar(0) : span.at(0));

    const bool foreign = BodyState != TBodyRead::Ok;
    // Any one of three reasons locks the text: the caller's wish, the header flag, or a body that
    // could not be read properly.
    const bool locked = readOnly || h.Text(2) == QLatin1String("1") || foreign;
    for (QWidget* w : std::initializer_list<QWidget*>{Panel2, SC_SAVESPAN, FOK, SC_PRINT})
        w->setEnabled(!locked);
    UpdateMenuState(locked);
    Notice->setText(kForeignNotice);
    Notice->setVisible(foreign);
    // A locked text may still be previewed; a foreign one has nothing to show.
    FPREVIEW->setEnabled(!foreign);

    SetPageMargins(RV->document(), kEditMargin);
    // the margins set are the window's, no step of the text to undo
    RV->document()->clearUndoRedoStacks();
    RV->setUpdatesEnabled(true);
    RV->setReadOnly(locked);
    // Has to follow SetPageMargins, which changes the document; otherwise an untouched text would
    // ask to be saved on closing.
    RV->document()->setModified(false);
    // Locked texts wait for the spell command; others follow the live option.
    WaitForManualSpelling(RV, locked);

    // Kept for a host with its own preview, which stores the text before the user has decided. An
    // empty snapshot means there is nothing to go back to.
    if (HostHas(Host, "Preview") && !locked)
        PreviewSnapshot = BodyBytes(RV->document(), extras_);
    InitialSpan = span.size() == 1 ? span.at(0) : QChar(0);
    InitialNotPrinted = h.Text(0) == QLatin1String("1");
}

// ---- commands ----

bool TDefaultLongTextEditor::ImageHeightCheck()
{
    const int cm = UserModeReadInteger(kHeightKey, 20, QString(), true);
    // Centimetres to pixels: 20 cm at 96 dpi is 755.9, rounded to 756. A picture 756 pixels high
    // passes, one of 757 is counted.
    const int limit = int(std::nearbyint(cm * logicalDpiY() / 2.54));
    int count = 0;
    for (const TL2Picture& p : DocumentPictures(RV->document()))
        if (p.Height > limit)
            ++count;
    if (count == 0)
        return true;
    const QString text =
        (count == 1 ? QStringLiteral("Ein Bild ist ") : QString::number(count) + QStringLiteral(" Bilder sind ")) +
        QStringLiteral("<b>wahrscheinlich zu hoch</b> für den Ausdruck.<br>") +
        QStringLiteral("<b>Trotzdem fortsetzen?</b><br>Evt. wird dadurch <b>keine Druckausgabe</b> erzeugt. Zu hohe "
                       "Bilder können Sie über den Menüpunkt \"Bearbeiten\" --> \"Alle Bilder zuschneiden\" "
                       "verkleinern.");
    const QString help = QStringLiteral(
        "Sie können alle Bilder automatisch über den Menüpunkt \"Bearbeiten\" --> \"Alle Bilder zuschneiden\" "
        "zuschneiden.<br>Diese Meldung ändern?<br>Öffnen Sie die Datei Usermode.ini, und ändern den Eintrag "
        "\"TDefaultLongTextEditor.ImageHeigthCheck\" auf einen anderen Wert in vollen Zentimetern.");
    return SBAskYesNo(text, help);
}

bool TDefaultLongTextEditor::TrySave()
{
    try {
        Save();
        // Other exceptions than EFileError pass through to the caller. The message is escaped
        // because the box interprets markup, as the other texts here show.
        return true;
    } catch (const EFileError& e) {
        SBShowMessage(e.message().toHtmlEscaped());
        return false;
    }
}

void TDefaultLongTextEditor::BackToText()
{
    // A locked text can take the focus too, since locking makes RV read-only without disabling it.
    if (isVisible() && RV->isEnabled())
        RV->setFocus(Qt::OtherFocusReason);
}

bool TDefaultLongTextEditor::FOKClick()
{
    if (!CheckAndSave())
        return false;
    // Set after a complete save, so a refused question or a failed write leaves the window open.
    SetModalResult(mrOk);
    return true;
}

bool TDefaultLongTextEditor::StoreText()
{
    // Same checks as the save button, but no modal result. Save has set Saved, which would silence
    // the question in FormClose for later edits, so it is taken back below.
    if (!CheckAndSave())
        return false;
    // Changes from here on are asked for again; the stored state is what "Nein" keeps.
    Saved = false;
    StoredWhileOpen = true;
    InitialSpan = CurrentSpan();
    InitialNotPrinted = !SC_PRINT->Checked();
    // Renewed when there was one before. A later "Nein" after a preview then returns to the text
    // stored here, not to the one the window opened with.
    if (!PreviewSnapshot.isEmpty())
        PreviewSnapshot = BodyBytes(RV->document(), extras_);
    return true;
}

bool TDefaultLongTextEditor::CheckAndSave()
{
    // Guards callers that do not come through the button, such as StoreText.
    if (Locked() || !FOK->isEnabled())
        return false;
    if (!ImageHeightCheck()) {
        BackToText();
        return false;
    }
    // Asked after the height check and before anything is written; a false answer from the
    // callback abandons the save.
    if (OnFirstPicture) {
        const QList<TL2Picture> pictures = DocumentPictures(RV->document());
        if (!pictures.isEmpty() &&
            !OnFirstPicture(PictureBytes(RV->document(), pictures.first().Name),
                            QStringLiteral("Soll das erste, im Text gefundene Bild, <b>als Artikelbild hinterlegt</b> "
                                           "werden?"))) {
            BackToText();
            return false;
        }
    }
    if (!TrySave()) {
        BackToText();
        return false;
    }
    return true;
}

void TDefaultLongTextEditor::FPREVIEWClick()
{
    if (!ImageHeightCheck()) {
        BackToText();
        return;
    }
    // A host with a Preview property makes the preview itself from the stored text, so the text is
    // saved first and the property set last. Without such a host the print preview command is used
    // and nothing is stored.
    if (HostHas(Host, "Preview")) {
        if (Locked())
            return;
        PreviewUsed = true;
        if (!TrySave()) {
            BackToText();
            return;
        }
        // Save has just marked the text as stored and unmodified. Both marks are reversed so that
        // closing still asks, and so that "Nein" reaches the branch in FormClose that restores the
        // snapshot.
        Saved = false;
        RV->document()->setModified(true);
        Host->setProperty("Preview", 1);
        return;
    }
    // The print preview command of the command set.
    TFRVController* c = RVControllerIfAny();
    auto* preview = c ? qobject_cast<TrvAction*>(c->Action(TRVActionId::PrintPreview)) : nullptr;
    if (!preview)
        return;
    // Brings the enabled state up to date for this editor before it is tested.
    preview->RefreshState(RV);
    if (preview->isEnabled())
        preview->ExecuteOn(RV);
    // The user goes on writing where the text was.
    BackToText();
}

void TDefaultLongTextEditor::FCLOSEClick()
{
    close();
}

void TDefaultLongTextEditor::FormKeyDown(QKeyEvent* event)
{
    // The keypad flag is ignored, while Esc together with Shift, Ctrl or Alt does not close the
    // window.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        FCLOSEClick();
    }
}

void TDefaultLongTextEditor::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event);
    // An Escape that FormKeyDown has accepted is not passed on, so the base class does not act on
    // it as well.
    if (!event->isAccepted() || event->key() != Qt::Key_Escape)
        TCustomLongText2Editor::keyPressEvent(event);
}

void TDefaultLongTextEditor::FormClose(TCloseAction& action)
{
    // Stored on each attempt to close, even one the user then cancels.
    SaveFormPlacement(this, QString(), kFormKey, -1);
    // After the save button Saved is true and no question follows. A locked text is never asked
    // about.
    if (!Saved && IsModified() && !RV->isReadOnly()) {
        switch (SBAskYesNoCancel(QStringLiteral("Das Dokument wurde geändert.<br><b>Jetzt speichern</b>?"))) {
        case TBoxAnswer::Yes: {
            // A save that does not complete keeps the window open; a complete one
            // closes it with result 1.
            const bool saved = FOKClick();
            // This close is refused in either case. After a complete save the result is set again
            // from the event loop, once the close handling has finished; Saved is true by then, so
            // no second question appears. With the window as context, the timer is dropped if the
            // window goes first.
            action = caNone;
            if (saved)
                QTimer::singleShot(0, this, [this] { SetModalResult(mrOk); });
            return;
        }
        case TBoxAnswer::Cancel:
            // Esc backs out of the question: the user goes on writing at the caret.
            action = caNone;
            BackToText();
            return;
        case TBoxAnswer::No:
            break;
        }
        // The preview has already written the edited text, so "Nein" has to store the earlier
        // state over it. Without a preview nothing was written and discarding needs no work.
        if (PreviewUsed && RV->document()->isModified() && !RV->isReadOnly() && ModalResult() != mrOk &&
            !PreviewSnapshot.isEmpty()) {
            // The controls go back before TrySave because StoreHeader takes the print flag and the
            // width from them.
            SC_PRINT->SetChecked(!InitialNotPrinted);
            SetSpan(InitialSpan);
            // The buffer reads from this local copy, which must outlive it; the member can then be
            // cleared, so the restore happens once.
            QByteArray snapshot = PreviewSnapshot;
            PreviewSnapshot.clear();
            QBuffer buf(&snapshot);
            buf.open(QIODevice::ReadOnly);
            ReadBody(&buf, RV->document(), &extras_);
            TrySave();
        }
    }
    // Reached when the window really closes; the branches that keep it open return earlier and
    // leave RV registered with the commands.
    UnregisterRVEditor(RV);
}

void RegisterLongTextEditors()
{
    RegisterClass<TDefaultLongTextEditor>();
}
