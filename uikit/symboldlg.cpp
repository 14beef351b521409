// The text cell grid and the symbol dialog.
#include "uikit/symboldlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/formsetup.h"
#include "foundation/usermode.h"
#include "platform/textcodec.h"
#include "uikit/flatcontrols.h"
#include "uikit/oxmenu.h"
#include "uikit/skins.h"

namespace {

// Lets the user pick a symbol from a grid and hands it to a callback. FormShow reads the cell size
// and the character set from the user settings, splits the set into cells and sizes the window to
// fit, while a delegate sends the painting back to GridDrawCell. Keys reach the grid first and
// pass through GridKeyDown to FormKeyDown. Enter, F3, a double-click and the button all end in
// fokClick, which calls the callback before closing, so RunSymbolDialog must set it before showing
// the dialog. The grid class also registers itself for skin colours.
const char kXYKey[] = "TSymbolDlg.Grid.XY";
const char kCharsKey[] = "TSymbolDlg.ASCII.Chars";
constexpr int kMinCell = 20, kMaxCell = 50, kDefaultCell = 30;
constexpr TColor kSelectedCell = 0xFF8000;

class TCellPainter : public QStyledItemDelegate {
public:
    // A view does not own its delegate, so the dialog is made the parent; it frees the painter and
    // outlives the use of dlg_.
    explicit TCellPainter(TSymbolDlg* dlg) : QStyledItemDelegate(dlg), dlg_(dlg) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        dlg_->GridDrawCell(*p, index.column(), index.row(), opt.rect, opt.state & QStyle::State_Selected,
                           opt.state & QStyle::State_HasFocus);
    }

private:
    TSymbolDlg* dlg_;
};

bool SetStringGridSkin(QObject* obj, TSkinProperty p, int v)
{
    auto* grid = qobject_cast<TStringGrid*>(obj);
    // False tells that nothing was applied. The colour reaches just the palette's base, the area
    // behind the cells, because GridDrawCell fills the cells with its own colours.
    if (!grid || p != TSkinProperty::Color)
        return false;
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Base, ToQColor(v));
    grid->setPalette(pal);
    return true;
}

// The variable exists to run the registration during static initialisation, before a grid can be
// created.
const bool g_registered = [] {
    RegisterSkinAdapter(QStringLiteral("TStringGrid"), SetStringGridSkin);
    return true;
}();

} // namespace

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The style's own minimum section size could otherwise keep small cells from getting the
    // requested size.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the next control instead of stepping through the cells.
    setTabKeyNavigation(false);
}

void TStringGrid::SetDefaultColWidth(int w)
{
    // The default applies to columns added later, and the loop sets those that already exist.
    horizontalHeader()->setDefaultSectionSize(w);
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, w);
}

void TStringGrid::SetDefaultRowHeight(int h)
{
    verticalHeader()->setDefaultSectionSize(h);
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, h);
}

QString TStringGrid::Cells(int col, int row) const
{
    // QTableWidget takes the row first, the reverse of this method's order. A cell never filled,
    // or a position outside the grid, has no item and reads as empty.
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void TStringGrid::SetCells(int col, int row, const QString& text)
{
    if (QTableWidgetItem* it = item(row, col))
        it->setText(text);
    else
        setItem(row, col, new QTableWidgetItem(text));
}

void TStringGrid::keyPressEvent(QKeyEvent* e)
{
    if (OnKeyDown) {
        // Key events arrive accepted, so the mark is cleared first; only a handler that accepts
        // the key itself keeps it from the table's own navigation.
        e->ignore();
        OnKeyDown(e);
        if (e->isAccepted())
            return;
    }
    QTableWidget::keyPressEvent(e);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableWidget::mouseDoubleClickEvent(e);
    if (OnDblClick)
        OnDblClick();
}

QString TSymbolDlg::DefaultSymbols()
{
    static const unsigned char head[] = {
        0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9B,
        0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3,
        0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xD7, 0xD8, 0xF8, 0xF7};
    static const unsigned char tail[] = {0x8D, 0xBC, 0xBD, 0xBE, 0xB2, 0xB3, 0xB0, 0xD8};
    QByteArray bytes(reinterpret_cast<const char*>(head), sizeof head);
    // The parentheses make SplitSymbols put the two characters between them into one cell.
    bytes += "(m\xB2)(m\xB3)";
    bytes += QByteArray(reinterpret_cast<const char*>(tail), sizeof tail);
    return FromWin1252(bytes);
}

QStringList TSymbolDlg::SplitSymbols(const QString& text)
{
    QStringList cells;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Text in parentheses forms one cell: "a(bc)d" gives "a", "bc", "d". Without a closing
        // parenthesis the rest of the text is taken, so "(ab" gives "ab", and "()" gives an empty
        // cell.
        if (text.at(i) == u'(') {
            const qsizetype close = text.indexOf(u')', i + 1);
            const qsizetype end = close < 0 ? text.size() : close;
            cells << text.mid(i + 1, end - i - 1);
            i = end;
        } else if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
            // A character outside the 16-bit range takes two code units; splitting them would
            // leave two broken cells.
            cells << text.mid(i, 2);
            ++i;
        } else {
            cells << QString(text.at(i));
        }
    }
    return cells;
}

// One visible character is enough: "m" with a space is drawable, while a cell of blanks, control
// or unassigned characters alone is not.
bool TSymbolDlg::Drawable(const QString& cell)
{
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const uint code = cell.at(i).isHighSurrogate() && i + 1 < cell.size() ? QChar::surrogateToUcs4(cell.at(i), cell.at(i + 1))
                                                                               : cell.at(i).unicode();
        switch (QChar::category(char32_t(code))) {
        case QChar::Other_Control:
        case QChar::Other_NotAssigned:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            // Leaves just the switch, so the loop goes on to the next character.
            break;
        default:
            if (!QChar::isSpace(char32_t(code)))
                return true;
        }
        // The low half of the pair was already used for this code, so it is stepped over.
        if (code > 0xFFFF)
            ++i;
    }
    return false;
}

int TSymbolDlg::ColumnsFor(const QString& text)
{
    const qsizetype bytes = ToWin1252(text).size();
    // Aims at a roughly square grid: 50 bytes have the root 7.07 and give 8 columns. Parentheses
    // count as well, so grouped symbols make it a little wider than needed. The minimum of 1
    // covers an empty text.
    return qMax(1, int(std::ceil(std::sqrt(double(bytes)))));
}

TSymbolDlg::TSymbolDlg(QWidget* owner) : TForm(owner, QStringLiteral("SymbolDlg"))
{
    SetCaption(QStringLiteral("Symbol einfügen"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFont(MenuFontOf(QStringLiteral("Tahoma"), 11));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Grid = new TStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setFrameShape(QFrame::NoFrame);
    Grid->setShowGrid(true);
    QFont gridFont(QStringLiteral("Verdana"));
    gridFont.setPixelSize(19);
    gridFont.setBold(true);
    Grid->setFont(gridFont);
    Grid->setItemDelegate(new TCellPainter(this));
    Grid->OnKeyDown = [this](QKeyEvent* e) { GridKeyDown(e); };
    Grid->OnDblClick = [this] { GridDblClick(); };
    // The stretch gives the grid all spare height, while the button panel keeps its fixed one.
    layout->addWidget(Grid, 1);
    Panel2 = new TFlatPanel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(41);
    layout->addWidget(Panel2);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    Panel3 = new TFlatPanel(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(180);
    bottom->addWidget(Panel3);
    auto* buttons = new QHBoxLayout(Panel3);
    buttons->setContentsMargins(4, 8, 8, 8);
    FCancel = new TFlatSpeedButton(Panel3);
    FCancel->setObjectName(QStringLiteral("FCancel"));
    FCancel->SetCaption(QStringLiteral("&Abbruch"));
    FCancel->OnClick = [this](QObject*) { FCancelClick(); };
    fok = new TFlatSpeedButton(Panel3);
    fok->setObjectName(QStringLiteral("fok"));
    fok->SetCaption(QStringLiteral("&Fertig"));
    fok->OnClick = [this](QObject*) { fokClick(); };
    buttons->addWidget(FCancel);
    buttons->addWidget(fok);
    FormCreate();
}

void TSymbolDlg::FormCreate()
{
    SetSetupKind(TFormSetupKind::Hook);
}

void TSymbolDlg::FormShow()
{
    // Stored sizes are forced into the limits: 10 becomes 20 and 80 becomes 50.
    const int cell = qMin(kMaxCell, qMax(kMinCell, UserModeReadInteger(QLatin1String(kXYKey), kDefaultCell, QString(), true)));
    Grid->SetDefaultColWidth(cell);
    Grid->SetDefaultRowHeight(cell);
    QString symbols = UserModeReadString(QLatin1String(kCharsKey), DefaultSymbols(), QString(), true);
    // A setting that exists but is empty would leave nothing to choose, so the built-in set steps
    // in.
    if (symbols.isEmpty())
        symbols = DefaultSymbols();
    const int cols = ColumnsFor(symbols);
    const QStringList cells = SplitSymbols(symbols);
    Grid->clear();
    Grid->setColumnCount(cols);
    Grid->setRowCount(1);
    int col = 0, row = 0;
    for (const QString& s : cells) {
        // The row is added only when another cell is waiting, so 18 cells in 9 columns make
        // exactly two rows, without an empty third.
        if (col == cols) {
            col = 0;
            ++row;
            Grid->setRowCount(row + 1);
        }
        // A character without a picture (the byte 8D of the set) keeps its place as an empty cell.
        Grid->SetCells(col++, row, Drawable(s) ? s : QString());
    }
    // Set again because the columns and rows have just been recreated.
    Grid->SetDefaultColWidth(cell);
    Grid->SetDefaultRowHeight(cell);
    // fokClick reads the current cell, so Enter works at once without a prior selection.
    Grid->setCurrentCell(0, 0);
    const int line = Grid->GridLineWidth();
    // One extra column and row plus a margin keep scroll bars away. With cells of 30, a line of 1,
    // 9 columns and 7 rows this gives 31 * 10 + 10 = 320 by 31 * 8 + 41 + 15 = 304.
    resize((Grid->DefaultColWidth() + line) * (Grid->columnCount() + 1) + 10,
           (Grid->DefaultRowHeight() + line) * (Grid->rowCount() + 1) + Panel2->height() + 15);
    Grid->setFocus();
}

void TSymbolDlg::GridDrawCell(QPainter& p, int col, int row, const QRect& rect, bool selected, bool focused)
{
    // The painter is shared with the other cells, so its font and pen must be put back at the end.
    p.save();
    p.fillRect(rect, ToQColor(selected ? kSelectedCell : tcolor::clWhite));
    const QString text = Grid->Cells(col, row);
    QFont f = Grid->font();
    // The grid font is set in pixels, for which the font itself reports a point size of -1;
    // QFontInfo gives the size really used.
    qreal pt = QFontInfo(f).pointSizeF();
    f.setPointSizeF(pt);
    // Shrinks a wide text by one point per step until it fits or reaches 4 points, for example
    // 5.5, 4.5, 4. The lower bound also ends the loop for text that never fits.
    while (QFontMetrics(f).horizontalAdvance(text) > Grid->DefaultColWidth() && pt > 4) {
        pt = qMax<qreal>(4, pt - 1);
        f.setPointSizeF(pt);
    }
    p.setFont(f);
    p.setPen(ToQColor(selected ? tcolor::clWhite : tcolor::clBlack));
    p.drawText(rect, Qt::AlignCenter, text);
    if (focused) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(rect.adjusted(1, 1, -2, -2));
    }
    p.restore();
}

void TSymbolDlg::keyPressEvent(QKeyEvent* e)
{
    FormKeyDown(e);
    // Keys FormKeyDown leaves ignored still get the form's normal handling.
    if (!e->isAccepted())
        TForm::keyPressEvent(e);
}

void TSymbolDlg::FormKeyDown(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F3) {
        fokClick();
        e->accept();
    } else if (e->key() == Qt::Key_Escape) {
        FCancelClick();
        e->accept();
    } else {
        e->ignore();
    }
}

void TSymbolDlg::GridKeyDown(QKeyEvent* e)
{
    // Enter is taken here and not in FormKeyDown, so it picks a symbol only while the grid has the
    // focus.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        fokClick();
        e->accept();
        return;
    }
    FormKeyDown(e);
}

void TSymbolDlg::GridDblClick() { fokClick(); }

void TSymbolDlg::fokClick()
{
    const QString symbol = Grid->Cells(Grid->currentColumn(), Grid->currentRow());
    // An empty cell, or no current cell, still closes with mrOk but reports no symbol.
    if (Callback && !symbol.isEmpty())
        Callback(symbol, UserData);
    SetModalResult(mrOk);
}

void TSymbolDlg::FCancelClick() { SetModalResult(mrCancel); }

int RunSymbolDialog(TSymbolCallback callback, void* userData)
{
    // ShowModal returns after the choice, so the callback has already run when the dialog is
    // destroyed; userData is just passed through and stays the caller's.
    std::unique_ptr<TSymbolDlg> dlg(CreateForm<TSymbolDlg>());
    dlg->Callback = std::move(callback);
    dlg->UserData = userData;
    return dlg->ShowModal();
}
