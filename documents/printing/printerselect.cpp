// "Druckerauswahl:": printer, copies, duplex and paper bin of one print.
#include "documents/printing/printerselect.h"

#include "foundation/apperrors.h"
#include "documents/printing/printercache.h"
#include "editcontrols/dccombobox.h"
#include "editcontrols/editvalidation.h"
#include "editcontrols/errorhint.h"
#include "editcontrols/floatedit.h"
#include "foundation/busycursor.h"
#include "uikit/flatbutton.h"
#include "uikit/flatspinedit.h"
#include "uikit/formlook.h"
#include "uikit/transparentcheckbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QListWidget>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// A control of the form with its name and place.
template <class T>
T* Place(QWidget* parent, const QString& name, QRect r)
{
    // The parent owns the new control, so nobody here deletes it.
    auto* w = new T(parent);
    w->setObjectName(name);
    w->setGeometry(r);
    return w;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, QRect r)
{
    auto* l = Place<QLabel>(parent, name, r);
    l->setText(caption);
    return l;
}

TDCComboBox* MakeListBox(QWidget* parent, const QString& name, QRect r)
{
    auto* c = Place<TDCComboBox>(parent, name, r);
    c->SetStyle(csDropDownList);
    return c;
}

// A check box (hidden until the caller offers it) or a button with its caption.
template <class T>
T* MakeCaptioned(QWidget* parent, const QString& name, const QString& caption, QRect r)
{
    // Only the check boxes start hidden; the test is made at compile time from the control's type.
    auto* w = Place<T>(parent, name, r);
    w->SetCaption(caption);
    if constexpr (std::is_same_v<T, TsCheckBox>)
        w->hide();
    return w;
}
constexpr auto MakeCheck = MakeCaptioned<TsCheckBox>;
constexpr auto MakeButton = MakeCaptioned<TFlatButton>;

// The copies edit: a number it refuses is named in the balloon of the form's edits, which
// typing or a click elsewhere hides.
class TCopiesEdit final : public TFlatSpinEditInteger, public TErrorHintTarget {
public:
    // A refusal may come while the focus is moving: on a click elsewhere the focus widget is then
    // already the control clicked. It is remembered so that this control can ask whether its click
    // is to be ignored.
    explicit TCopiesEdit(QWidget* parent) : TFlatSpinEditInteger(parent)
    {
        OnRefused = [this](const QString& refused) {
            refusedFor_ = QApplication::focusWidget();
            TEditBalloon::Show(TEditFamily::Form, this, WholeRangeRefusedText(refused, minimum(), maximum()),
                               DefaultHintTime(EditErrorCodes::OutOfRange), {});
        };
    }
    // Takes the balloon down with the edit, as it would otherwise point to a control that is gone.
    ~TCopiesEdit() override { ErrorHintRequest(0, 0); }

    // Only a request to hide (0) acts. The balloon is shared by the edits of the Form family, so
    // it is hidden only while it belongs to this one.
    void ErrorHintRequest(int show, int) override
    {
        if (show != 0)
            return;
        refusedFor_ = nullptr;
        if (TEditBalloon::CurrentEdit(TEditFamily::Form) == this)
            TEditBalloon::Hide(TEditFamily::Form);
    }
    // Whether the refusal shown now came as `w` took the focus (a click that is not to act).
    bool RefusedAsTaking(const QWidget* w)
    {
        // Answers true once per refusal: the mark is cleared, so the next click on the same
        // control acts again.
        const bool refused = w && refusedFor_ == w;
        if (refused)
            refusedFor_ = nullptr;
        return refused;
    }

private:
    // Becomes null by itself when the remembered widget is destroyed.
    QPointer<QWidget> refusedFor_;
};

// Sets both foreground roles, Text for entry areas and WindowText for general text, so the colour
// shows whichever of them the control paints with.
void SetFontColor(QWidget* w, Qt::GlobalColor color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, color);
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

} // namespace

// Builds the controls first, then puts the event filter on them, and calls FormCreate last because
// it fills boxes that must exist by then. The presets are not read here but in Preselect, after
// the form is shown, so a caller can set them in between.
TFPrinterselect::TFPrinterselect(QWidget* parent) : TForm(parent, QStringLiteral("FPrinterselect"))
{
    SetCaption(QStringLiteral("Druckerauswahl:"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(437, 210);

    lblPrinterName = MakeLabel(this, QStringLiteral("lblPrinterName"), QStringLiteral("Verfügbare Drucker:"),
                               QRect(8, 8, 240, 16));
    cbxPrinterNames = MakeListBox(this, QStringLiteral("cbxPrinterNames"), QRect(8, 26, 240, 22));
    cbxPrinterNames->OnIndexChange = [this](QObject*) { cbxPrinterNamesChange(); };
    lblCopies = MakeLabel(this, QStringLiteral("lblCopies"), QStringLiteral("Anzahl der Ausdrucke:"),
                          QRect(8, 56, 130, 16));
    edtCopies = Place<TCopiesEdit>(this, QStringLiteral("edtCopies"), QRect(8, 74, 110, 22));
    edtCopies->setRange(1, 100);
    edtCopies->setValue(1);
    // the duplex column starts after the copies caption as this font sets it
    const int copiesRight = 8 + std::max(130, lblCopies->fontMetrics().horizontalAdvance(lblCopies->text()) + 4);
    // A caption 120 px wide gives max(130, 124) = 130, a right edge of 138 and a column start of
    // 146. One 150 px wide gives 154, 162 and 170, which is cut to 158 so that the duplex box
    // keeps at least 90 px up to its right edge at 248.
    const int duplexLeft = std::min(copiesRight + 8, 158);
    lblCopies->resize(duplexLeft - 8 - 8, lblCopies->height());
    // The label is at most 158 - 16 = 142 px wide, so a caption of 143 px or more wraps. Its 30 px
    // then end at y = 86, just above the edit moved to 88.
    if (lblCopies->fontMetrics().horizontalAdvance(lblCopies->text()) > lblCopies->width()) {
        lblCopies->setWordWrap(true);   // a very wide font: two lines, the box below moves down
        lblCopies->resize(lblCopies->width(), 30);
        edtCopies->move(8, 88);
    }
    edtCopies->resize(std::min(110, duplexLeft - 8 - 12), edtCopies->height());
    lbi768HZ = MakeLabel(this, QStringLiteral("lbi768HZ"), QStringLiteral("Duplex:"),
                         QRect(duplexLeft, 56, 248 - duplexLeft, 16));
    dcduplex = MakeListBox(this, QStringLiteral("dcduplex"), QRect(duplexLeft, 74, 248 - duplexLeft, 22));
    dcduplex->SetItems({ QStringLiteral("Kein"), QStringLiteral("Horizontal"), QStringLiteral("Vertikal") });
    lblPaperTray = MakeLabel(this, QStringLiteral("lblPaperTray"), QStringLiteral("Papierschacht:"),
                             QRect(260, 8, 168, 16));
    lbxBinNames = Place<QListWidget>(this, QStringLiteral("lbxBinNames"), QRect(260, 26, 169, 136));
    scaddpdffile = MakeCheck(this, QStringLiteral("scaddpdffile"), QStringLiteral("Zusätzlich PDF-Datei"),
                             QRect(8, 110, 240, 20));
    scaddpdffileonly = MakeCheck(this, QStringLiteral("scaddpdffileonly"), QStringLiteral("Nur PDF"),
                                 QRect(8, 134, 240, 20));
    // Reached by the user's click; the handler reads the new state from the box itself.
    scaddpdffileonly->OnClick = [this](QObject*) { scaddpdffileonlyClick(); };
    FlatButtonbreak = MakeButton(this, QStringLiteral("FlatButtonbreak"), QStringLiteral("Abbrechen"),
                                 QRect(260, 174, 82, 28));
    FlatButtonbreak->SetModalResult(mrCancel);
    FlatButton_change_faxnumber = MakeButton(this, QStringLiteral("FlatButton_change_faxnumber"),
                                             QStringLiteral("Weiter"), QRect(347, 174, 82, 28));
    // Return runs this same handler through Click, so both ways make the same checks.
    FlatButton_change_faxnumber->OnClick = [this](QObject*) { FlatButton_change_faxnumberClick(); };

    installEventFilter(this);   // key preview
    // Takes in nested children too, such as the inner parts of the edits, but only those that
    // exist now. A control added later needs the filter installed separately.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    FormCreate();
}

// Waits for the printer cache and fills the printer box from it. While namesTag_ is 1
// cbxPrinterNamesChange does nothing, so setting the items does not fill the bins before a printer
// is chosen.
void TFPrinterselect::FormCreate()
{
    dcduplex->SetItemIndex(0);
    namesTag_ = 1;
    TXPrinters* cache = nullptr;
    {
        TBusyCursorScope busy;
        cache = &WaitForPrinterCache();
        cache->WaitLoaded();
    }
    QStringList names;
    TXPrinter record;
    // Names are taken in cache order without gaps, so an index in the box is also the index of the
    // record in the cache; FillBinNames relies on that. Sorting or filtering the names here would
    // show the bins of another printer.
    for (int i = 0; cache->GetItem(i, record); ++i)
        names << record.Name;
    cbxPrinterNames->SetItems(names);
    // Shows up to 15 rows: 4 printers give 4 rows, 40 give 15. The opened list is half as wide
    // again as the box, 360 px for its 240.
    cbxPrinterNames->DropDownCount = std::min(15, int(names.size()));
    cbxPrinterNames->DropDownWidth = int(std::nearbyint(cbxPrinterNames->width() * 1.5));
    namesTag_ = 0;
}

// Rebuilds the bin list for the chosen printer. It is emptied before the index is checked, so
// without a valid choice no bins of an earlier printer remain.
void TFPrinterselect::FillBinNames()
{
    const int index = cbxPrinterNames->ItemIndex();
    lbxBinNames->clear();
    if (index < 0 || index >= cbxPrinterNames->Items().size())
        return;
    TXPrinter record;
    if (WaitForPrinterCache().GetItem(index, record))
        lbxBinNames->addItems(record.Bins);
    // The preset bin is looked for again after each change of printer, ignoring case. A printer
    // that lacks it gets its first bin, and one without bins leaves the list empty with no current
    // row.
    for (int i = 0; i < lbxBinNames->count(); ++i) {
        if (lbxBinNames->item(i)->text().compare(PresetBinName, Qt::CaseInsensitive) == 0) {
            lbxBinNames->setCurrentRow(i);
            return;
        }
    }
    if (lbxBinNames->count() > 0)
        lbxBinNames->setCurrentRow(0);
}

// The queued calls run from the event loop, after this method has returned, in the order posted:
// the preselection first, then raising the form.
void TFPrinterselect::FormShow()
{
    QMetaObject::invokeMethod(this, [this] { Preselect(); }, Qt::QueuedConnection);
    edtCopies->SetColorFlat(FromQColor(dcduplex->palette().color(QPalette::Base)));
    QMetaObject::invokeMethod(this, [this] { BringFormToFront(this); }, Qt::QueuedConnection);
}

// Chooses the preset printer, or the first one when the preset is empty or not listed. The change
// handler is held off meanwhile and the bins are filled once at the end, which also covers the
// case that the index did not change.
void TFPrinterselect::Preselect()
{
    namesTag_ = 1;
    try {
        const int found = cbxPrinterNames->FindItemByText(PresetPrinterName, false);
        const bool listed = found >= 0 && !PresetPrinterName.isEmpty();
        if (listed)
            cbxPrinterNames->SetItemIndex(found);
        else if (!cbxPrinterNames->Items().isEmpty())
            cbxPrinterNames->SetItemIndex(0);
    } catch (const std::exception& e) {
        // The error is shown and the method goes on, so namesTag_ is set back; left at 1 it would
        // stop the bins from following the printer.
        ShowExceptionMessage(e);
    }
    namesTag_ = 0;
    FillBinNames();
    QMetaObject::invokeMethod(this, [this] { BringFormToFront(this); }, Qt::QueuedConnection);
}

void TFPrinterselect::cbxPrinterNamesChange()
{
    if (namesTag_ != 1)
        FillBinNames();
}

// With only a PDF wanted, the printer settings are locked. The other check box is ticked and
// locked as well, because the result mrYes needs both. Unticking unlocks everything but leaves
// that box ticked.
void TFPrinterselect::scaddpdffileonlyClick()
{
    const bool only = scaddpdffileonly->Checked();
    for (QWidget* w : std::initializer_list<QWidget*>{ cbxPrinterNames, edtCopies, dcduplex, lbxBinNames })
        w->setEnabled(!only);
    if (only)
        scaddpdffile->SetChecked(true);
    scaddpdffile->setEnabled(!only);
    for (QWidget* w : std::initializer_list<QWidget*>{ cbxPrinterNames, dcduplex })
        SetFontColor(w, only ? Qt::gray : Qt::black);
}

// A click moves the focus out of the copies edit first; if the number is refused then, the click
// is dropped so the balloon can be read. With Return the focus has not moved, so TakeText checks
// the typed number here. The cast holds because the constructor puts a TCopiesEdit there.
void TFPrinterselect::FlatButton_change_faxnumberClick()
{
    // a copies number refused as this button took the focus, or now: the dialog stays
    if (static_cast<TCopiesEdit*>(edtCopies)->RefusedAsTaking(FlatButton_change_faxnumber) || !edtCopies->TakeText())
        return;
    // The box for an additional PDF alone still gives mrOk, as the document is printed too.
    SetModalResult(scaddpdffile->Checked() && scaddpdffileonly->Checked() ? mrYes : mrOk);
}

void TFPrinterselect::FormMouseWheel(int angleDelta, QPoint globalPos)
{
    auto* edit = qobject_cast<TFlatSpinEditInteger*>(focusWidget());
    if (!edit || angleDelta == 0)
        return;
    // The edit's geometry is relative to its parent, so the parent maps it to the screen, where
    // the pointer position is given.
    const QRect r(edit->parentWidget()->mapToGlobal(edit->geometry().topLeft()), edit->size());
    // Typed text is taken over before the step, so the wheel counts from what the edit shows; a
    // refused number stops the step.
    if (!r.contains(globalPos) || !edit->TakeText())
        return;
    // One step per event whatever the size of the turn: at 5, a delta of -120 gives 6 and +240
    // gives 4.
    edit->setValue(edit->value() + (angleDelta < 0 ? 1 : -1));
}

bool TFPrinterselect::FormKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        FlatButton_change_faxnumber->Click();
        return true;
    }
    if (key == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return true;
    }
    return false;
}

bool TFPrinterselect::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the key before the focused control does, so Return confirms and Escape
    // cancels from within the boxes too. True ends the event here.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    // The spin edit leaves the wheel alone; only a wheel over it can change it, once
    // per event (its inner line edit hands the event on to it).
    if (event->type() == QEvent::Wheel && qobject_cast<TFlatSpinEditInteger*>(watched)) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        FormMouseWheel(wheel->angleDelta().y(), wheel->globalPosition().toPoint());
    }
    // A wheel event goes on from here even after it has changed the number.
    return TForm::eventFilter(watched, event);
}
