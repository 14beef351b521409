#include "manager/partlistpane.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/fileutils.h"
#include "partlines/columnlayout.h"
#include "partlines/currency.h"
#include "partlines/datagrid.h"
#include "partlines/linetotals.h"

namespace {

struct ColumnSpec {
    const char* field;
    const char* title;
    int width;
};

// The editor's line columns: code, position, quantity ... and the hidden ones.
const ColumnSpec kColumns[] = {
    { "", "", 10 },
    { "Pos.", "Pos.", 36 },
    { "Stueck", "Menge", 60 },
    { "Einheit", "Einheit", 60 },
    { "Bezeichnung1", "Bezeichnung", 280 },
    { "Artikelnummer", "Artikelnummer", 120 },
    { "Seriennummer", "Seriennummer", 90 },
    { "Einzelbetrag", "Preis", 80 },
    { "SummeBetrag", "Summe", 90 },
    { "ID_Artikel", "ID_Artikel", -1 },
    { "intern", "intern", -1 },
    { "Steuer", "Steuer", -1 },
};

} // namespace

TPartListPane::TPartListPane(QWidget* parent) : QWidget(parent), model_(std::make_unique<TDataGridModel>())
{
    setObjectName(QStringLiteral("FPartListController"));
    TDataGridModel& m = *model_;
    m.Columns().Clear();
    for (const ColumnSpec& spec : kColumns) {
        TColumn* c = m.Columns().Add();
        c->SetFieldName(QString::fromUtf8(spec.field));
        c->Title().SetCaption(QString::fromUtf8(spec.title));
        c->SetWidth(spec.width);
    }
    if (TColumn* sum = m.Columns().Items(m.IndexOfFieldName(u"SummeBetrag")))
        sum->SetReadOnly(true);
    m.DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
    m.SetDefaultRowHeight(19);
    m.SetMaxSecondHeight(80);
    m.UpdateSecondLineSpan();
    m.SetRowCount(2);
    // every finished cell edit renews the line amounts and the total
    m.OnAfterCellEdit = [this](TStringGridModel*, int, int, const QString&, bool) { Recalculate(); };

    HL = new QLabel(this);
    HL->setObjectName(QStringLiteral("HL"));
    HL->setTextFormat(Qt::RichText);
    grid_ = new TDataGrid(this);
    grid_->setObjectName(QStringLiteral("DG"));
    grid_->SetGridModel(model_.get());
    PrintList = new QCheckBox(QStringLiteral("Drucken"), this);
    PrintPrices = new QCheckBox(QStringLiteral("Preise drucken"), this);
    PS_WW = new QLabel(QStringLiteral("Summe/Netto:"), this);
    PS_WW->setObjectName(QStringLiteral("PS_WW"));
    PS_RB_VALUE = new QLabel(this);
    PS_RB_VALUE->setObjectName(QStringLiteral("PS_RB_VALUE"));
    PS_RB_VALUE->setMinimumWidth(100);
    PS_RB_VALUE->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 8, 0);
    bottom->addWidget(PrintList);
    bottom->addWidget(PrintPrices);
    bottom->addStretch(1);
    bottom->addWidget(PS_WW);
    bottom->addWidget(PS_RB_VALUE);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(HL);
    column->addWidget(grid_, 1);
    column->addLayout(bottom);
    SetEditable(false);
}

TPartListPane::~TPartListPane()
{
    grid_->SetGridModel(nullptr);
}

void TPartListPane::SetHeader(const QString& html) { HL->setText(html); }
QString TPartListPane::Header() const { return HL->text(); }
void TPartListPane::SetTotalCaption(const QString& caption) { PS_WW->setText(caption); }

void TPartListPane::SetEditable(bool on)
{
    editable_ = on;
    grid_->SetReadOnly(!on);
    PrintList->setEnabled(on);
    PrintPrices->setEnabled(on);
}

std::uint8_t TPartListPane::PrintFlags() const
{
    return std::uint8_t((PrintList->isChecked() ? 1 : 0) | (PrintPrices->isChecked() ? 2 : 0));
}

void TPartListPane::SetPrintFlags(std::uint8_t flags)
{
    PrintList->setChecked(flags & 1);
    PrintPrices->setChecked(flags & 2);
}

void TPartListPane::Recalculate()
{
    TDataGridModel& m = *model_;
    for (int row = 1; row < m.RowCount(); ++row)
        CalcLineAmount(m, QStringLiteral("Einzelbetrag"), row, 1);
    const TTotalsResult r = CalcTotals(m, -1, -1, QStringLiteral("Einzelbetrag"), 1, true, 0, 0);
    PS_RB_VALUE->setText(FormatAmountText(r.net));
    grid_->viewport()->update();
}

QString TPartListPane::Snapshot() const
{
    QString s;
    const TDataGridModel& m = *model_;
    for (int row = 1; row < m.RowCount(); ++row)
        for (int col = 0; col < m.ColCount(); ++col)
            s += m.Cells(col, row) + QChar(31);
    return s;
}

bool TPartListPane::LoadLayout(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    try {
        LoadColumnsFromStream(*model_, file.readAll());
        model_->UpdateSecondLineSpan();
        return true;
    } catch (...) {
        return false;
    }
}

void TPartListPane::SaveLayout(const QString& fileName)
{
    WriteFileReplacing(fileName, SaveColumnsToStream(*model_));
}
