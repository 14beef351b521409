// The column chooser: its list, widths, alignment, visibility and order of columns.
#include "tablegrids/colselector.h"

#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <algorithm>

#include "foundation/apperrors.h"
#include "foundation/classregistry.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "tablegrids/columnlayout.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "uikit/flatcontrols.h"
#include "uikit/formlook.h"
#include "uikit/placement.h"

using dbgrids::TColumn;

namespace {
// Shows a modal tool window for setting up a grid's columns: visibility, order, width, alignment
// and lines. The chooser is created by class name from the registry, so its registration must come
// first. On showing, the list is filled from the grid, and from then on list row n and element n
// of entries_ belong together. Selecting a checked row sets current_, on which the width and
// alignment controls work. Changes reach the grid at once; closing with mrOk applies the
// visibility once more. filling_ silences the handlers while code changes the list.
QPointer<TColSelectBase> g_open;

constexpr int kTrackMin = 20, kTrackMax = 300;

// The numbers are the entry positions in MakeAlignmentList: 0 links, 1 rechts, 2 zentriert. A
// change of that order must be made here and in EntryOfAlignment too.
Qt::Alignment AlignmentOfEntry(int index)
{
    return index == 1 ? Qt::AlignRight : index == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

int EntryOfAlignment(Qt::Alignment a)
{
    return (a & Qt::AlignRight) ? 1 : (a & Qt::AlignHCenter) ? 2 : 0;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

// A flat button or check box with its name and caption.
template <class T>
T* MakeFlat(QWidget* parent, const QString& name, const QString& caption, QRect geometry)
{
    auto* w = new T(parent);
    w->setObjectName(name);
    w->SetCaption(caption);
    w->setGeometry(geometry);
    return w;
}
constexpr auto MakeButton = MakeFlat<TFlatSpeedButton>;
constexpr auto MakeCheck = MakeFlat<TFlatCheckBox>;

QComboBox* MakeAlignmentList(QWidget* parent, const QString& name, QRect geometry)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems({QStringLiteral("links"), QStringLiteral("rechts"), QStringLiteral("zentriert")});
    c->setGeometry(geometry);
    return c;
}

} // namespace

// ---------------------------------------------------------------------------
// Base

TColSelectBase::~TColSelectBase()
{
    // A QPointer empties itself only later, in the base class destructors; clearing it here keeps
    // Open from handing out a half-destroyed form. Another form that is open stays registered.
    if (g_open == this)
        g_open = nullptr;
}

TColSelectBase* TColSelectBase::Open() { return g_open.data(); }

void TColSelectBase::showEvent(QShowEvent* event)
{
    // Set before the base class handles the event, so Open already gives this form to code that
    // runs from there.
    g_open = this;
    TForm::showEvent(event);
}

void TColSelectBase::hideEvent(QHideEvent* event)
{
    if (g_open == this)
        g_open = nullptr;
    TForm::hideEvent(event);
}

void OpenColumnChooser(TI_CustomDBGrid* Grid, const QString& Text, bool HideLayout)
{
    const TClass cls = FindClass(QStringLiteral("TFColSelectFrm"));
    QObject* made = cls ? cls->newInstance() : nullptr;
    auto* chooser = qobject_cast<TColSelectBase*>(made);
    if (!chooser) {
        delete made;
        SBShowMessage(QStringLiteral("Missing Class \"TFColSelectFrm\""));
        return;
    }
    // The grid must be set before the form is shown, because FormShow fills the list from it.
    chooser->SetGrid(Grid, Text);
    chooser->AfterConstruction();
    if (HideLayout)
        chooser->HideLayoutButtons();
    chooser->ShowModal();
    delete chooser;
}

void RegisterColumnChooser() { RegisterClass<TFColSelectFrm>(); }

// ---------------------------------------------------------------------------
// Chooser

bool TFColSelectFrm::ApplyFlag = false;

// The geometry given here is a starting layout, which Arrange then widens to fit the captions.
// Signals are connected last, so the start values set on the controls trigger no handler.
TFColSelectFrm::TFColSelectFrm(QWidget* parent) : TColSelectBase(parent, QStringLiteral("FColSelectFrm"))
{
    SetCaption(QStringLiteral("Spalten auswählen"));
    SetBorderStyle(bsToolWindow);
    resize(256, 253);

    Lb = new QListWidget(this);
    Lb->setObjectName(QStringLiteral("Lb"));
    QFont lbFont(QStringLiteral("Tahoma"));
    lbFont.setPixelSize(12);
    Lb->setFont(lbFont);
    Lb->setGeometry(2, 2, 130, 188);
    Lb->installEventFilter(this);

    MakeLabel(this, QStringLiteral("Ausrichtung Titel:"), QRect(137, 2, 117, 14));
    alt = MakeAlignmentList(this, QStringLiteral("alt"), QRect(137, 16, 117, 20));
    MakeLabel(this, QStringLiteral("Ausrichtung Daten:"), QRect(137, 40, 117, 14));
    ald = MakeAlignmentList(this, QStringLiteral("ald"), QRect(137, 54, 117, 20));
    lbpixel = MakeLabel(this, QStringLiteral("Breite:"), QRect(137, 78, 117, 14));
    lbpixel->setObjectName(QStringLiteral("lbpixel"));
    wc = new QSlider(Qt::Horizontal, this);
    wc->setObjectName(QStringLiteral("wc"));
    wc->setRange(kTrackMin, kTrackMax);
    wc->setValue(kTrackMin);
    wc->setGeometry(137, 94, 117, 20);
    fdec = MakeButton(this, QStringLiteral("fdec"), QStringLiteral("<"), QRect(137, 116, 24, 20));
    finc = MakeButton(this, QStringLiteral("finc"), QStringLiteral(">"), QRect(163, 116, 24, 20));
    fdec->setToolTip(QStringLiteral("punktweise ändern"));
    finc->setToolTip(QStringLiteral("punktweise ändern"));
    MakeLabel(this, QStringLiteral("Tauschen:"), QRect(137, 142, 60, 14));
    ftop = MakeButton(this, QStringLiteral("ftop"), QStringLiteral("▲"), QRect(137, 158, 24, 20));
    fbottom = MakeButton(this, QStringLiteral("fbottom"), QStringLiteral("▼"), QRect(163, 158, 24, 20));

    fpx = new TFlatPanel(this);
    fpx->setObjectName(QStringLiteral("fpx"));
    fpx->setGeometry(2, 192, 252, 36);
    fequal = MakeButton(fpx, QStringLiteral("fequal"), QStringLiteral("Alle Spalten gleich"), QRect(2, 2, 110, 15));
    chcolsl = MakeCheck(fpx, QStringLiteral("chcolsl"), QStringLiteral("senkrechte Linien"), QRect(2, 19, 120, 15));
    scrowsl = MakeCheck(fpx, QStringLiteral("scrowsl"), QStringLiteral("waagerechte Linien"), QRect(124, 19, 126, 15));
    scautosize = MakeCheck(fpx, QStringLiteral("scautosize"), QStringLiteral("AutoSize"), QRect(124, 2, 126, 15));

    bsave = MakeButton(this, QStringLiteral("bsave"), QStringLiteral("Layout &sichern"), QRect(2, 231, 82, 20));
    bload = MakeButton(this, QStringLiteral("bload"), QStringLiteral("Layout &laden"), QRect(87, 231, 82, 20));
    bclose = MakeButton(this, QStringLiteral("bclose"), QStringLiteral("Schl&ießen"), QRect(172, 231, 82, 20));
    Arrange();

    // Row changes caused by refilling or moving are skipped: at that moment entries_ may not match
    // the list, and SelectEntry could take the wrong column.
    connect(Lb, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_)
            SelectEntry(row);
    });
    connect(Lb, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!filling_)
            ClickCheck(item);
    });
    connect(wc, &QSlider::valueChanged, this, [this](int value) { WidthChanged(value); });
    // Stepping through the slider keeps the buttons inside its range and sends the change through
    // WidthChanged; at the end of the range nothing happens.
    fdec->OnClick = [this](QObject*) { wc->setValue(wc->value() - 1); };
    finc->OnClick = [this](QObject*) { wc->setValue(wc->value() + 1); };
    // The activated signal comes from the user's choice alone, so the setCurrentIndex calls in
    // SelectEntry do not write back to the column.
    connect(alt, &QComboBox::activated, this, [this](int index) {
        if (current_)
            current_->Title()->SetAlignment(AlignmentOfEntry(index));
    });
    connect(ald, &QComboBox::activated, this, [this](int index) {
        if (current_)
            current_->SetAlignment(AlignmentOfEntry(index));
    });
    ftop->OnClick = [this](QObject*) { MoveEntry(-1); };
    fbottom->OnClick = [this](QObject*) { MoveEntry(1); };
    chcolsl->OnClick = [this](QObject*) { SetGridOption(dgColLines, chcolsl->Checked()); };
    scrowsl->OnClick = [this](QObject*) { SetGridOption(dgRowLines, scrowsl->Checked()); };
    scautosize->OnClick = [this](QObject*) {
        SetGridOption(dgAutoSize, scautosize->Checked());
        if (Grid && !filling_) {
            Grid->UpdateScrollBar();
            SetTrackRange();
        }
    };
    fequal->OnClick = [this](QObject*) {
        if (Grid)
            Grid->FitColumnsToWidth();
        SelectEntry(Lb->currentRow());
    };
    bsave->OnClick = [this](QObject*) { SaveLayout(); };
    bload->OnClick = [this](QObject*) {
        if (Grid)
            Grid->Columns()->LoadLayout(true);
        // mrCancel keeps FormClose from applying the check marks of the old list over the layout
        // just loaded.
        SetModalResult(mrCancel);
    };
    bclose->OnClick = [this](QObject*) { SetModalResult(mrOk); };
}

TFColSelectFrm::~TFColSelectFrm() = default;

void TFColSelectFrm::HideLayoutButtons()
{
    bsave->hide();
    bload->hide();
    fpx->hide();
}

// Measures the captions, then places everything. It runs in the constructor and again in FormShow,
// so it must stay repeatable. When all captions fit the least sizes, the form comes out at 256 by
// 253, as the constructor sets it.
void TFColSelectFrm::Arrange()
{
    // one line of the caption in the control's font, mnemonic marks not counted
    const auto textSize = [](const QWidget* w, const QString& caption) {
        return QFontMetrics(w->font()).size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    };
    const auto buttonSize = [&](const TFlatSpeedButton* b, QSize least) {
        const QSize t = textSize(b, b->Caption());
        return QSize(std::max(least.width(), t.width() + 16), std::max(least.height(), t.height() + 6));
    };
    // the caption starts 16 pixels in, right of the box
    const auto checkSize = [&](const TFlatCheckBox* c) {
        const QSize t = textSize(c, c->Caption());
        return QSize(t.width() + 20, std::max(15, t.height() + 3));
    };

    const QSize equal = buttonSize(fequal, QSize(110, 15));
    const QSize cols = checkSize(chcolsl), rows = checkSize(scrowsl), autosize = checkSize(scautosize);
    const int line1 = std::max(equal.height(), autosize.height());
    const int line2 = std::max(cols.height(), rows.height());
    const int second = std::max({124, 2 + equal.width() + 4, 2 + cols.width() + 2});
    const int panelWidth = second + std::max({126, autosize.width(), rows.width()}) + 2;
    const int panelHeight = 2 + line1 + 2 + line2 + 2;

    int rowWidth = 0, rowHeight = 20;
    QSize sizes[3];
    TFlatSpeedButton* row[3] = {bsave, bload, bclose};
    for (int i = 0; i < 3; ++i) {
        sizes[i] = buttonSize(row[i], QSize(82, 20));
        rowWidth += sizes[i].width() + (i ? 3 : 0);
        rowHeight = std::max(rowHeight, sizes[i].height());
    }

    int side = 117;
    for (const QLabel* l : findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        side = std::max(side, textSize(l, l->text()).width() + 2);
    // The widest of the panel, the button row and the list with its side column decides. In the
    // least case all three come to 256: 2 + 252 + 2 twice, and 2 + 130 + 5 + 117 + 2.
    const int clientWidth = std::max({256, 2 + panelWidth + 2, 2 + rowWidth + 2, 2 + 130 + 5 + side + 2});
    const int panelTop = 192;
    const int rowTop = panelTop + panelHeight + 3;

    // the right column beside the list; its labels and lists take its width
    const int oldRight = Lb->x() + Lb->width() + 5;
    const int right = clientWidth - 2 - side;
    // oldRight has to be read before this resize: it is where the side column stood so far, and
    // the loop below moves the controls by the difference to the new position.
    Lb->setGeometry(2, 2, right - 5 - 2, panelTop - 4);
    // Takes each direct child not excluded here, so a control newly added to the form is shifted
    // with the side column unless it is named in the exception.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w == Lb || w == fpx || w == bsave || w == bload || w == bclose || w->isWindow())
            continue;
        QRect g = w->geometry();
        g.moveLeft(g.left() - oldRight + right);
        if (qobject_cast<QLabel*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QSlider*>(w))
            g.setWidth(side);
        w->setGeometry(g);
    }
    fpx->setGeometry(2, panelTop, clientWidth - 4, panelHeight);
    fequal->setGeometry(QRect(QPoint(2, 2), equal));
    scautosize->setGeometry(second, 2, autosize.width(), line1);
    chcolsl->setGeometry(2, 2 + line1 + 2, cols.width(), line2);
    scrowsl->setGeometry(second, 2 + line1 + 2, rows.width(), line2);
    // the buttons share the row, spread to its width
    const int spare = (clientWidth - 4 - rowWidth) / 3;
    int x = 2;
    for (int i = 0; i < 3; ++i) {
        // The last button takes what the division leaves: 10 spare pixels are spread as 3, 3 and
        // 4, so the row ends flush with the panel.
        const int w = sizes[i].width() + (i == 2 ? clientWidth - 4 - rowWidth - 2 * spare : spare);
        row[i]->setGeometry(x, rowTop, w, rowHeight);
        x += w + 3;
    }
    resize(clientWidth, rowTop + rowHeight + 2);
}

void TFColSelectFrm::FormShow()
{
    Arrange();
    const QPoint p = QCursor::pos();
    move(p.x() + 10, p.y() + 30);
    PlaceForm(this);
    // The flag is static and Escape clears it, so each showing has to set it again or
    // ApplyVisibility would do nothing.
    ApplyFlag = true;
    FillList();
    // FillList has just reset this to false. It is needed again so that setting the check boxes
    // does not write the options back to the grid.
    filling_ = true;
    if (Grid) {
        const TDBGridOptions o = Grid->Options();
        chcolsl->SetChecked(HasOpt(o, dgColLines));
        scrowsl->SetChecked(HasOpt(o, dgRowLines));
        scautosize->SetChecked(HasOpt(o, dgAutoSize));
        chcolsl->setEnabled(!Grid->OnDrawSlideText);
    }
    filling_ = false;
    Lb->setCurrentRow(Lb->count() > 0 ? 0 : -1);
    SelectEntry(Lb->currentRow());
    BringFormToFront(this);
}

void TFColSelectFrm::FillList()
{
    filling_ = true;
    Lb->setEnabled(false);
    Lb->clear();
    entries_.clear();
    if (Grid) {
        dbgrids::TDBGridColumns* columns = Grid->Columns();
        for (int i = 0; i < columns->Count(); ++i) {
            TColumn* c = columns->Items(i);
            // Skipped columns make the list shorter than the grid, so a list row is not a column
            // index; the way back is entries_, which grows in step with the list.
            if (Grid->IsSlideColumn(c, true) || c->Tag() == -1)
                continue;
            QString text = c->Title()->Caption();
            ReplaceAllInText(text, QStringLiteral("/b"), QString());
            auto* item = new QListWidgetItem(text, Lb);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(c->Visible() ? Qt::Checked : Qt::Unchecked);
            entries_.push_back(TColumnIndex{i, c});
        }
    }
    Lb->setEnabled(true);
    filling_ = false;
}

void TFColSelectFrm::SelectEntry(int row)
{
    // Only a checked row can be edited. For a hidden column or no row, current_ becomes null,
    // which makes the width and alignment handlers do nothing.
    const bool on = row >= 0 && row < Lb->count() && Lb->item(row)->checkState() == Qt::Checked;
    for (QWidget* w : std::initializer_list<QWidget*>{wc, fdec, finc, alt, ald, ftop, fbottom})
        w->setEnabled(on);
    if (!on) {
        current_ = nullptr;
        lbpixel->setText(QStringLiteral("Versteckt"));
        return;
    }
    current_ = entries_[size_t(row)].Column;
    SetTrackRange();
    lbpixel->setText(QString::number(current_->Width()) + QStringLiteral(" Punkte"));
    alt->setCurrentIndex(EntryOfAlignment(current_->Title()->Alignment()));
    ald->setCurrentIndex(EntryOfAlignment(current_->Alignment()));
}

void TFColSelectFrm::SetTrackRange()
{
    if (!current_ || !Grid)
        return;
    int maximum = kTrackMax;
    if (HasOpt(Grid->Options(), dgAutoSize)) {
        dbgrids::TDBGridColumns* columns = Grid->Columns();
        int total = 0, before = 0, after = 0;
        bool passed = false;
        for (int i = 0; i < columns->Count(); ++i) {
            TColumn* c = columns->Items(i);
            if (!c->Showing())
                continue;
            total += c->Width();
            if (c == current_)
                passed = true;
            else if (!passed)
                before += c->Width();
            else
                ++after;
        }
        // With auto-size the current column may grow at the cost of the columns to its right, down
        // to 20 each; the widths to its left are taken as fixed. Three columns of 100 with the
        // middle one current give 300 - 100 - 20 * 1 = 180.
        maximum = std::max(kTrackMin, total - before - 20 * after);
    }
    // Without the blocker, a lower maximum could clamp the slider, and WidthChanged would then
    // change the column although only the range was being set.
    const QSignalBlocker block(wc);
    wc->setMaximum(maximum);
    wc->setValue(current_->Width());
    wc->setTickInterval(std::max(1, maximum / 10));
    wc->setPageStep(std::max(1, maximum / 5));
}

void TFColSelectFrm::WidthChanged(int value)
{
    if (!current_)
        return;
    lbpixel->setText(QString::number(value) + QStringLiteral(" Punkte"));
    current_->SetWidth(value);
    // The column may settle on another width than asked, so the slider is set to the real one; the
    // blocker stops this from calling WidthChanged again.
    const QSignalBlocker block(wc);
    wc->setValue(current_->Width());
}

int TFColSelectFrm::CheckedCount() const
{
    int n = 0;
    for (int i = 0; i < Lb->count(); ++i)
        if (Lb->item(i)->checkState() == Qt::Checked)
            ++n;
    return n;
}

bool TFColSelectFrm::ApplyVisibility()
{
    // At least two columns have to stay checked, otherwise the grid is left as it is. After Escape
    // the cleared flag has the same effect.
    if (!ApplyFlag || CheckedCount() < 2)
        return false;
    for (int i = 0; i < Lb->count(); ++i)
        entries_[size_t(i)].Column->SetVisible(Lb->item(i)->checkState() == Qt::Checked);
    return true;
}

void TFColSelectFrm::ClickCheck(QListWidgetItem* item)
{
    // Takes back a click that would leave fewer than two columns: with two checked, clearing one
    // counts 1, and the item is checked again. filling_ is set so that the correction does not
    // enter this handler a second time.
    if (CheckedCount() < 2) {
        filling_ = true;
        item->setCheckState(Qt::Checked);
        filling_ = false;
    }
    ApplyVisibility();
    if (Grid)
        Grid->UpdateScrollBar();
    SelectEntry(Lb->currentRow());
}

void TFColSelectFrm::MoveEntry(int direction)
{
    const int row = Lb->currentRow();
    const int other = row + direction;
    if (!Grid || row < 0 || other < 0 || other >= Lb->count())
        return;
    try {
        TColumnIndex& a = entries_[size_t(row)];
        TColumnIndex& b = entries_[size_t(other)];
        const int offset = Grid->IndicatorOffset();
        // Neighbours in the list need not be neighbours in the grid, as skipped columns may lie
        // between, so the positions come from the columns themselves. The indicator offset is
        // added to both: with an offset of 1, columns 2 and 3 are passed as 3 and 4.
        Grid->MoveColumn(a.Column->Index() + offset, b.Column->Index() + offset);
        a.Index = a.Column->Index();
        b.Index = b.Column->Index();
        std::swap(a, b);
        filling_ = true;
        QListWidgetItem* moved = Lb->takeItem(row);
        Lb->insertItem(other, moved);
        Lb->setCurrentRow(other);
        filling_ = false;
        SelectEntry(other);
    } catch (const std::exception& e) {
        filling_ = false;
        ShowExceptionMessage(e);
    }
}

void TFColSelectFrm::SetGridOption(int option, bool on)
{
    if (!Grid || filling_)
        return;
    const TDBGridOptions bit = Opt(TDBGridOption(option));
    Grid->SetOptions(on ? Grid->Options() | bit : Grid->Options() & ~bit);
}

void TFColSelectFrm::SaveLayout()
{
    if (!Grid)
        return;
    ApplyVisibility();
    if (CheckedCount() < 2)
        return;
    const QString file = dbgrids::GetLayoutFileName(Grid, false);
    if (file.isEmpty()) {
        SBShowMessage(QStringLiteral("Das Layout kann unter diesem Namen nicht gespeichert werden."));
        return;
    }
    try {
        Grid->Columns()->SaveLayoutToFile(file);
    } catch (const std::exception& e) {
        SBShowMessage(SBErrorPrefix() + QString::fromUtf8(e.what()).toHtmlEscaped());
        return;
    }
    try {
        // The layout is already saved at this point, so a failure here is reported but the window
        // still closes; a failure above leaves it open.
        dbgrids::SaveLayoutOptions(Grid, dbgrids::LayoutOptionsFileName(file));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Einstellungen des Layouts konnten nicht gespeichert werden.<BR>"));
    }
    SetModalResult(mrCancel);
}

void TFColSelectFrm::Escape()
{
    // Stops ApplyVisibility until the next showing. What has already been changed on the grid is
    // not taken back.
    ApplyFlag = false;
    SetModalResult(mrCancel);
}

void TFColSelectFrm::FormClose(TCloseAction& action)
{
    (void)action;
    // Saving, loading and Escape end with mrCancel and so pass by here without touching the
    // columns.
    if (ModalResult() == mrOk)
        ApplyVisibility();
}

void TFColSelectFrm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Escape();
        return;
    }
    TColSelectBase::keyPressEvent(event);
}

bool TFColSelectFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Lb && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Escape();
        return true;
    }
    return TColSelectBase::eventFilter(watched, event);
}
