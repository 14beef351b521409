// The part-list editor embedded in the main window, read-only while browsing.
#include "manager/partlistpane.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/fileutils.h"
#include "foundation/htmllabel.h"
#include "manager/partlisteditor.h"
#include "partlines/columnlayout.h"
#include "partlines/datagrid.h"
#include "uikit/flatbutton.h"

TPartListPane::TPartListPane(QWidget* parent) : QWidget(parent), editor_(new TFPartListController(this))
{
    setObjectName(QStringLiteral("PartListPane"));
    PS_RB_VALUE = editor_->PS_RB_VALUE;
    // Stand-alone: the editor's own closing buttons and "Alles Löschen" are the window's business.
    editor_->Panel1->hide();
    editor_->fdelcpmplete->hide();
    // the order's long text ("Text" of an order grid): there is no order here
    editor_->FL2->hide();
}

TPartListPane::~TPartListPane() = default;

void TPartListPane::Start(db::DbConnection* connection, const std::function<void()>& ready)
{
    editor_->ChannelData = connection;
    editor_->OnChannelCallback = [this, ready](const QString&, qint32, qint32) {
        // its start shows its own delete button again
        editor_->fdelcpmplete->hide();
        if (ready)
            ready();
    };
    editor_->setMinimumWidth(0);
    editor_->setMaximumWidth(QWIDGETSIZE_MAX);
    editor_->EmbedInto(this);
    editor_->Panel1->hide();
    editor_->fdelcpmplete->hide();
    SetEditable(false);
    // The editor's start runs now rather than after the window's first paint, so that the
    // window is painted once, with its lines; the layouts place the grid first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    editor_->WMUserInit();
}

TDataGridModel& TPartListPane::Model() { return *editor_->Grid(); }
TDataGrid* TPartListPane::Grid() const { return editor_->DG; }

void TPartListPane::SetHeader(const QString& html)
{
    header_ = html;
    editor_->HL->SetHTMLText({ html });
}

void TPartListPane::SetTotalCaption(const QString& caption) { editor_->PS_WW->setText(caption); }

void TPartListPane::SetEditable(bool on)
{
    editable_ = on;
    Grid()->SetReadOnly(!on);   // the widget: it also closes a cell editor left open
    for (TFlatButton* b : { editor_->fsrns, editor_->fok, editor_->fpaste, editor_->fcut, editor_->fdel, editor_->flong })
        b->setEnabled(on);
}

std::uint8_t TPartListPane::PrintFlags() const { return editor_->PrintOptions(); }
void TPartListPane::SetPrintFlags(std::uint8_t flags) { editor_->SetPrintOptions(flags); }

void TPartListPane::Recalculate()
{
    // The editor's totals run also sets the print options from its own converter.
    const std::uint8_t flags = PrintFlags();
    editor_->RecalculateEditorTotals();
    SetPrintFlags(flags);
}

QString TPartListPane::Snapshot() const { return editor_->EditSnapshot(); }

bool TPartListPane::LoadLayout(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    try {
        LoadColumnsFromStream(*editor_->Grid(), file.readAll());
        editor_->Grid()->UpdateSecondLineSpan();
        return true;
    } catch (const std::exception&) {
        // a damaged layout file: the default columns stay, and closing writes a sound one
        return false;
    }
}

void TPartListPane::SaveLayout(const QString& fileName)
{
    WriteFileReplacing(fileName, SaveColumnsToStream(*editor_->Grid()));
}
