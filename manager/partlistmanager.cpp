// The program's main window: start, loading and saving lists, conflicts, commands and keys.
#include "manager/partlistmanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "manager/install.h"
#include "documents/splitterx.h"
#include "editcontrols/dcedit.h"
#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/messagebox.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "manager/articlechooser.h"
#include "manager/findinterface.h"
#include "manager/partlisteditor.h"
#include "manager/partlistpane.h"
#include "manager/startsettings.h"
#include "partlines/article.h"
#include "partlines/datagrid.h"
#include "manager/linecopy.h"
#include "partlines/partlistdocument.h"
#include "partlines/partlistengine.h"
#include "partlines/partlisttable.h"
#include "partlines/partlisttext.h"
#include "platform/db/dbconnection.h"
#include "platform/db/query.h"
#include "platform/db/sqltable.h"
#include "platform/programdir.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "uikit/flatbutton.h"
#include "uikit/formlook.h"
#include "uikit/placement.h"
#include "uikit/wavesound.h"

namespace {

const char* const kPlacement = "TFExternalPartlistController";
const char* const kWidthKey = "TFExternalPartlistController.PL.Width";
const char* const kListLayoutKey = "5D242254-0012-4D03-AC4C-FE58178AAAFE";
constexpr int kMinListWidth = 150, kMaxListWidth = 800;

TFlatButton* TopButton(QWidget* parent, const char* name, const QString& caption, int width = 90)
{
    return MakeNamedButton(parent, name, caption, width);
}

// A short beep as a WAV file: 16-bit mono, 22,050 Hz, 0.12 s at 880 Hz.
QByteArray ShortBeepWav()
{
    constexpr int rate = 22050, samples = rate * 12 / 100;
    QByteArray pcm(samples * 2, '\0');
    for (int i = 0; i < samples; ++i) {
        const double fade = std::min(1.0, double(samples - i) / 400.0);
        const qint16 v = qint16(6000 * fade * std::sin(2 * M_PI * 880 * i / rate));
        qToLittleEndian<qint16>(v, pcm.data() + 2 * i);
    }
    return MonoPcm16ToWav(pcm, rate);
}

// The icon in front of a list whose article is gone: a small crossed box.
QImage GoneArticleIcon()
{
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.6));
    p.drawRect(QRectF(1.5, 1.5, 11, 11));
    p.drawLine(QPointF(4, 4), QPointF(10, 10));
    p.drawLine(QPointF(10, 4), QPointF(4, 10));
    return image;
}

const char* ProbeMode() { return std::getenv("TRAMVIK_PAINT_PROBE"); }

// While alive, moving the cursor loads no list into the editor.
struct QuietScroll {
    db::DataSet& set;
    std::function<void(db::DataSet&)> afterScroll = std::exchange(set.AfterScroll, nullptr);
    ~QuietScroll() { set.AfterScroll = std::move(afterScroll); }
};

// A list whose article is gone has no prices: what cannot be done with it, and why.
QString ArticleGoneRefusal(const QString& consequence)
{
    return QStringLiteral("<b>Der Artikel dieser Stückliste wurde gelöscht.</b><br>Ohne ihn hat die Stückliste keine "
                          "Preise; ") + consequence;
}

QString ListGoneText(const QString& name)
{
    QString text = QStringLiteral("<b>Die Stückliste");
    if (!name.trimmed().isEmpty())
        text += QStringLiteral(" [") + HtmlEscape(name.trimmed()) + QLatin1Char(']');
    return text + QStringLiteral(" wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz "
                                 "gelöscht.</b><br>Die Stücklisten werden neu eingelesen; es wurde nichts gespeichert "
                                 "oder gelöscht.");
}

QString ListChangedText(const QString& name)
{
    return QStringLiteral("<b>Die Stückliste [") + HtmlEscape(name.trimmed()) +
           QStringLiteral("] wurde inzwischen in einem anderen Fenster oder an einem anderen Arbeitsplatz "
                          "geändert.</b><br>Sie wurde <b>nicht</b> gelöscht; die gespeicherte Stückliste wird gezeigt.");
}

QString DeletedReadBackText()
{
    return QStringLiteral("<b>Die Stückliste ist gelöscht.</b><br>Die Verbindung zum Datenbankserver war unterbrochen; "
                          "die Liste links wird neu gelesen.");
}

} // namespace

TFExternalPartlistController::TFExternalPartlistController(const QStringList& arguments, QWidget* parent)
    : QWidget(parent), DataSource(std::make_unique<db::DataSource>()), args_(arguments)
{
    setObjectName(QStringLiteral("FExternalPartlistController"));
    setWindowTitle(QStringLiteral("Stücklisten"));
    setMinimumSize(800, 400);
    resize(1100, 680);

    Ptop1 = new QWidget(this);
    Ptop1->setObjectName(QStringLiteral("Ptop1"));
    // plain text in a bold font: a rich-text label costs the start a text document of its own
    lblHeader = new QLabel(Ptop1);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblHeader->setTextFormat(Qt::PlainText);
    QFont bold = lblHeader->font();
    bold.setBold(true);
    lblHeader->setFont(bold);
    lblHeader->setText(QStringLiteral("Stücklisten bearbeiten"));
    fnew = TopButton(Ptop1, "fnew", QStringLiteral("N&eu"), 70);
    fedit = TopButton(Ptop1, "fedit", QStringLiteral("&Bearbeiten"));
    fcancel = TopButton(Ptop1, "fcancel", QStringLiteral("&Abbrechen"));
    fcancel->setEnabled(false);
    fdelcpmplete = TopButton(Ptop1, "fdelcpmplete", QStringLiteral(" &Löschen"), 80);
    fcopy = TopButton(Ptop1, "fcopy", QStringLiteral("&Kopieren"), 80);
    fupdate = TopButton(Ptop1, "fupdate", QStringLiteral("&Preise erneuern"), 110);
    CheckBoxTextUpdate = new QCheckBox(QStringLiteral("+ &Texte"), Ptop1);
    CheckBoxTextUpdate->setObjectName(QStringLiteral("CheckBoxTextUpdate"));
    PG = new QProgressBar(Ptop1);
    PG->setObjectName(QStringLiteral("PG"));
    PG->setRange(0, 100);
    // 140 wide, down to 60 where the window is narrow
    PG->setMinimumWidth(60);
    PG->setMaximumWidth(140);
    PG->hide();
    fstopRenew = TopButton(Ptop1, "fstopRenew", QStringLiteral("Abbre&chen"), 80);
    fstopRenew->hide();
    lbs = new QLabel(Ptop1);
    lbs->setObjectName(QStringLiteral("lbs"));
    lbs->hide();
    auto* top = new QHBoxLayout(Ptop1);
    top->setContentsMargins(6, 4, 6, 4);
    top->addWidget(lblHeader);
    top->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{ fnew, fedit, fcancel, fdelcpmplete, fcopy, fupdate, CheckBoxTextUpdate })
        top->addWidget(w);
    top->addSpacing(8);
    top->addWidget(PG, 1);
    top->addWidget(fstopRenew);
    top->addWidget(lbs, 1);
    top->addStretch(0);

    SplitterX1 = new TSplitterX(Qt::Horizontal, this);
    SplitterX1->setObjectName(QStringLiteral("SplitterX1"));
    PL = new QWidget(SplitterX1);
    PL->setObjectName(QStringLiteral("PL"));
    PL->setMaximumWidth(kMaxListWidth);
    DBG = new TI_DBGrid(PL);
    DBG->setObjectName(QStringLiteral("DBG"));
    DBG->SetReadOnly(true);
    {
        dbgrids::TColumn* bzk = DBG->Columns()->Add();
        bzk->SetFieldName(QStringLiteral("BZK"));
        bzk->Title()->SetCaption(QStringLiteral("Bezeichnung "));
        bzk->SetWidth(150);
        dbgrids::TColumn* artn = DBG->Columns()->Add();
        artn->SetFieldName(QStringLiteral("ARTN"));
        artn->Title()->SetCaption(QStringLiteral("Artikelnummer"));
        artn->SetWidth(100);
    }
    auto* plLayout = new QVBoxLayout(PL);
    plLayout->setContentsMargins(0, 0, 0, 0);
    plLayout->addWidget(DBG);
    PC = new QWidget(SplitterX1);
    PC->setObjectName(QStringLiteral("PC"));
    PC->setMinimumWidth(250);
    auto* pcLayout = new QVBoxLayout(PC);
    pcLayout->setContentsMargins(2, 0, 0, 0);
    SplitterX1->addWidget(PL);
    SplitterX1->addWidget(PC);
    SplitterX1->SetMinSize(kMinListWidth);
    SplitterX1->setStretchFactor(0, 0);
    SplitterX1->setStretchFactor(1, 1);

    pBp = new QWidget(this);
    pBp->setObjectName(QStringLiteral("pBp"));
    FlatButton_cancel = TopButton(pBp, "FlatButton_cancel", QStringLiteral("Schl&iessen"));
    auto* bottom = new QHBoxLayout(pBp);
    bottom->setContentsMargins(4, 2, 6, 4);
    bottom->addStretch(1);
    bottom->addWidget(FlatButton_cancel, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(Ptop1);
    column->addWidget(SplitterX1, 1);
    column->addWidget(pBp);

    Wave1 = new TWave(this, QStringLiteral("Wave1"));
    Wave1->WaveData().SetData(ShortBeepWav());

    fedit->OnClick = [this](QObject*) { feditClick(); };
    fcancel->OnClick = [this](QObject*) { fcancelClick(); };
    fnew->OnClick = [this](QObject*) { fnewClick(); };
    fupdate->OnClick = [this](QObject*) { fupdateClick(); };
    fstopRenew->OnClick = [this](QObject*) { renewCancelled_ = true; };
    fcopy->OnClick = [this](QObject*) { fcopyClick(); };
    fdelcpmplete->OnClick = [this](QObject*) { fdelcpmpleteClick(); };
    FlatButton_cancel->OnClick = [this](QObject*) { FlatButton_cancelClick(); };
    DBG->OnDblClick = [this](QObject*) { DBGDblClick(); };
    DBG->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers shift) {
        if (key == Qt::Key_Delete && (shift & Qt::ControlModifier)) {
            key = 0;
            if (fdelcpmplete->isEnabled())
                fdelcpmplete->Click();
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && notLoaded_) {
            key = 0;
            RetryFailedLoad();
        }
        if (key != 0 && !ReadAheadInPanel(key, shift))
            key = 0;
    };
    // a click on the list that failed to load loads it again (a click on another list loads
    // that one through the move)
    DBG->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        if (button == Qt::LeftButton && pressOnFailed_ && notLoaded_)
            RetryFailedLoad();
        pressOnFailed_ = false;
    };
    DBG->OnDrawRichText = [this](TGridCanvas& canvas, db::Field* field, const QRect& rect, QString&, bool& draw,
                                 TGridDrawState) {
        if (!field || field->FieldName().toUpper() != QLatin1String("BZK") || !PartListTable)
            return;
        const db::Field* id = PartListTable->FindField(QStringLiteral("ID"));
        if (!id || !gone_.contains(id->AsInteger()))
            return;
        static const QImage icon = GoneArticleIcon();
        QPainter& p = *canvas.Painter;
        p.fillRect(rect, QColor(128, 128, 128));
        p.drawImage(rect.topLeft() + QPoint(1, qMax(0, (rect.height() - icon.height()) / 2)), icon);
        p.setPen(Qt::white);
        p.setFont(canvas.Font);
        p.drawText(rect.adjusted(icon.width() + 3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Artikel ist gelöscht"));
        draw = true;
    };
    FormCreate();
}

TFExternalPartlistController::~TFExternalPartlistController() { FormDestroy(); }

db::DbConnection* TFExternalPartlistController::Connection() const
{
    return AdsConnectionMain ? AdsConnectionMain->Connection.get() : nullptr;
}

QString TFExternalPartlistController::GetPartListGridLayoutFileName() { return ProgramFile(QStringLiteral("PLUGINS/PS.COL")); }

int TFExternalPartlistController::CurrentIdOrgPart() const
{
    if (!PartListTable || !PartListTable->Active() || PartListTable->IsEmpty())
        return 0;
    return PartListTable->FieldByName(QStringLiteral("IdOrgPart"))->AsInteger();
}

qint64 TFExternalPartlistController::CurrentListId() const
{
    if (!PartListTable || !PartListTable->Active() || PartListTable->IsEmpty())
        return -1;
    return PartListTable->FieldByName(QStringLiteral("ID"))->AsLargeInt();
}

bool TFExternalPartlistController::SelectShownList(const QString& notDone, TPartListStamp* now)
{
    bool there = false;
    TPartListStamp stored;
    try {
        QuietScroll quiet{*PartListTable};
        there = shownId_ >= 0 && PartListTable->Locate(QStringLiteral("ID"), shownId_);
        if (there) {
            stored = store_.Read(articleId_);
            there = stored.listId >= 0;
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, notDone);
        return false;
    }
    if (there) {
        if (now)
            *now = stored;
        return true;
    }
    if (outcome_ && outcome_->listId >= 0 && outcome_->listId == shownId_) {
        // this workstation's own delete, whose answer was lost
        outcome_.reset();
        SBShowMessage(DeletedReadBackText());
    } else {
        SBShowMessage(ListGoneText(shownName_));
    }
    RefreshPanel();
    return false;
}

void TFExternalPartlistController::AwaitOutcome(int org, qint64 listId)
{
    outcome_ = AwaitedOutcome{org, listId, std::nullopt, QString()};
    if (!outcomeTimer_) {
        outcomeTimer_ = new QTimer(this);
        outcomeTimer_->setInterval(1500);
        connect(outcomeTimer_, &QTimer::timeout, this, [this] { ReadOutcome(); });
    }
    outcomeTimer_->start();
}

void TFExternalPartlistController::ReadOutcome()
{
    if (!outcome_) {
        outcomeTimer_->stop();
        return;
    }
    // never inside a walk, a search or a box: the next tick reads it
    if (walking_ || (search_ && search_->Searching()) || QApplication::activeModalWidget())
        return;
    if (outcome_->save) {
        ReadSaveOutcome();
        return;
    }
    TPartListStamp stored;
    try {
        stored = store_.Read(outcome_->org);
    } catch (const db::DbError& e) {
        if (e.kind() == db::ErrorKind::ServerUnreachable)
            return;   // still away: the next tick asks again
        outcome_.reset();
        ShowExceptionMessage(e, QStringLiteral("<b>Die Stücklisten konnten nicht neu gelesen werden.</b><br>"));
        return;
    }
    // the server answers: the panel shows what is stored (a made list, a deleted one gone)
    const AwaitedOutcome awaited = *std::exchange(outcome_, std::nullopt);
    outcomeTimer_->stop();
    if (awaited.listId < 0 && stored.listId >= 0 && !Editing()) {
        // made: shown as "Neu" shows it
        TCreateResult made;
        made.outcome = TCreateOutcome::Exists;
        made.listId = stored.listId;
        if (ShowMadeList(awaited.org, made))
            LoadSelectedPartList();
        return;
    }
    RefreshPanel();
}

void TFExternalPartlistController::ReadSaveOutcome()
{
    std::optional<bool> stored;
    try {
        stored = store_.SettleLost(outcome_->org, *outcome_->save);
    } catch (const std::exception& e) {
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        if (dbError && dbError->kind() == db::ErrorKind::ServerUnreachable)
            return;   // still away: the next tick asks again
        outcome_.reset();
        outcomeTimer_->stop();
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("<b>Ob Ihr letztes Speichern der Stückliste "
                                                                 "gespeichert wurde, konnte nicht gelesen werden.</b><BR>"));
        return;
    }
    const AwaitedOutcome awaited = *std::exchange(outcome_, std::nullopt);
    outcomeTimer_->stop();
    // the list as stored, where it is the one shown
    RefreshPanel();
    if (!Editing() && notLoaded_ && shownId_ == awaited.listId)
        LoadSelectedPartList();
    if (!stored)
        return;   // read back meanwhile by a save of the list
    const QString name = awaited.name.isEmpty() ? QString() : QStringLiteral(" ") + HtmlEscape(awaited.name);
    if (*stored)
        SBShowInfo(QStringLiteral("<b>Ihr letztes Speichern der Stückliste ist gespeichert.</b><br>Die Stückliste") +
                   name + QStringLiteral(" hält, was Sie zuletzt gespeichert haben; sie wird gezeigt, wie sie "
                                         "gespeichert ist."));
    else
        SBShowMessage(QStringLiteral("<b>Die gespeicherte Stückliste hält nicht, was Sie zuletzt gespeichert "
                                     "haben.</b><br>Ihr letztes Speichern der Stückliste") +
                      name + QStringLiteral(" ist nicht gespeichert, oder die Stückliste wurde seither in einem "
                                            "anderen Fenster oder an einem anderen Arbeitsplatz geändert; sie wird "
                                            "gezeigt, wie sie gespeichert ist."));
}

void TFExternalPartlistController::RefreshPanel()
{
    try {
        PartListTable->Refresh();
        ReadAgain();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, QStringLiteral("<b>Die Stücklisten konnten nicht neu gelesen werden.</b><br>"));
    }
    if (!Editing() && CurrentListId() != shownId_)
        LoadSelectedPartList();
}

void TFExternalPartlistController::ReadAgain()
{
    if (search_)
        search_->ForgetFailure();
}

void TFExternalPartlistController::FormCreate()
{
    RunGuarded([this] { ApplyFormLook(this, false); });
    editor_ = new TPartListPane(PC);
    PC->layout()->addWidget(editor_);
    editor_->Controller()->FlatButtonOBProfit->OnClick = [this](QObject*) { ProfitClick(); };
    // at the smallest size the header and the top row's buttons are shown whole; the name
    // beside the renewal's bar gives way
    lblHeader->setMinimumWidth(lblHeader->sizeHint().width());
    lbs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // the renewal's bar and "Abbrechen" keep their place while hidden: shown, they push nothing over
    for (QWidget* w : std::initializer_list<QWidget*>{PG, fstopRenew}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    setMinimumWidth(std::max(minimumWidth(), layout()->totalMinimumSize().width()));
    LoadFormPlacement(this, QString(), QString::fromLatin1(kPlacement));
    const int width = std::clamp(UserModeReadInteger(QString::fromLatin1(kWidthKey), 200), kMinListWidth, kMaxListWidth);
    PL->resize(width, PL->height());
    SplitterX1->setSizes({ width, qMax(250, this->width() - width - SplitterX1->handleWidth()) });
    SetListCommandsEnabled(false);
    fnew->setEnabled(false);
    fedit->setEnabled(false);   // until the start has read the lists
    qApp->installEventFilter(this);
    // a click on a command of the top row takes the focus; the control worked in is kept
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this && !Ptop1->isAncestorOf(now))
            workedIn_ = now;
    });
}

void TFExternalPartlistController::FormDestroy()
{
    qApp->removeEventFilter(this);
    disconnect(focusWatch_);
    if (PartListTable)
        PartListTable->AfterScroll = nullptr;
    DBG->SetDataSource(nullptr);
    delete search_;
    search_ = nullptr;
    DataSource->SetDataSet(nullptr);
    delete editor_;
    editor_ = nullptr;
    PartListTable.reset();
    AdsTablePartsOrg.reset();
    ReleasePartListAccess();
    AdsConnectionMain.reset();
}

void TFExternalPartlistController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    QMetaObject::invokeMethod(this, [this] { FormShow(); }, Qt::QueuedConnection);
}

void TFExternalPartlistController::SetListCommandsEnabled(bool on)
{
    listCommandsOn_ = on;
    for (QWidget* w : std::initializer_list<QWidget*>{ fupdate, CheckBoxTextUpdate, DBG })
        w->setEnabled(on);
    SetShownListCommandsEnabled();
    if (search_)
        search_->setEnabled(on);
}

void TFExternalPartlistController::SetShownListCommandsEnabled()
{
    // "Löschen" and "Kopieren" act on the list shown: none while the selected one is not loaded
    for (QWidget* w : std::initializer_list<QWidget*>{ fdelcpmplete, fcopy })
        w->setEnabled(listCommandsOn_ && !notLoaded_);
    // nor the profit or a copy of its lines, which are not there (also with no list shown); a list
    // deleted elsewhere before its load has no lines to copy either
    if (editor_) {
        TFPartListController* lines = editor_->Controller();
        lines->FlatButtonOBProfit->setEnabled(!notLoaded_ && shownId_ >= 0);
        for (QWidget* w : std::initializer_list<QWidget*>{ lines->fcopy, lines->fcopyall })
            w->setEnabled(!notLoaded_ && shownId_ >= 0 && loaded_.listId >= 0);
    }
}

bool TFExternalPartlistController::ReadAheadInPanel(int key, Qt::KeyboardModifiers shift)
{
    if (!PartListTable || !PartListTable->Active() || Editing() || walking_ || (shift & Qt::ShiftModifier))
        return true;
    const bool control = shift & Qt::ControlModifier;
    const int page = std::max(1, DBG->VisibleRowCount());
    int offset = 0;
    switch (key) {
    case Qt::Key_Up: offset = -1; break;
    case Qt::Key_Down: offset = 1; break;
    case Qt::Key_PageUp: offset = -page; break;
    case Qt::Key_PageDown: offset = page; break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!control)
            return true;   // a column step
        break;
    default:
        return true;
    }
    // the list chosen stays chosen and shown when the lists on the way cannot be read
    try {
        if (offset > 0)
            PartListTable->PeekRecords(0, offset + 1);
        else if (offset < 0)
            PartListTable->PeekRecords(offset, 1 - offset);
        else if (key == Qt::Key_Home)
            PartListTable->First();
        else
            PartListTable->Last();
    } catch (const std::exception& e) {
        const QString shown = shownName_.isEmpty() ? QString()
                                                   : QStringLiteral(" Gewählt und gezeigt bleibt die Stückliste ") +
                                                         HtmlEscape(shownName_) + QLatin1Char('.');
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("<b>Die gewählte Stückliste wurde nicht gelesen.</b>") +
                                    shown + QStringLiteral("<BR>"));
        return false;
    }
    return offset != 0;   // an end is reached here: the key moves no more
}

void TFExternalPartlistController::RetryFailedLoad()
{
    if (notLoaded_ && !Editing())
        LoadSelectedPartList();
}

void TFExternalPartlistController::StartFailedAt(const std::exception* error)
{
    failed_ = true;
    // disabled already while the message is shown
    for (QWidget* w : std::initializer_list<QWidget*>{ fnew, fedit, fcancel, fdelcpmplete, fcopy, fupdate, CheckBoxTextUpdate, DBG })
        w->setEnabled(false);
    if (search_)
        search_->setEnabled(false);
    if (error)
        HandleApplicationException(*error);
    else
        HandleUnknownException();
    ArmPaintProbe();
}

bool TFExternalPartlistController::RunStartStep(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        StartFailedAt(&e);
    } catch (...) {
        StartFailedAt(nullptr);
    }
    return false;
}

void TFExternalPartlistController::FormShow()
{
    if (args_.value(1) == QLatin1String("INSTALL")) {
        installRun_ = true;
        RunInstallation(this, args_);
        return;
    }
    const bool started = RunStartStep([this] {
        AdsConnectionMain = std::make_unique<TStartData>();
        ConnectAndLoadSettings(args_, *AdsConnectionMain);
        db::DbConnection::SchemaScope schemas(*Connection());   // each table's definition read once
        AdsTablePartsOrg = std::make_unique<db::SqlTable>(Connection(), QStringLiteral("Artikelmain"));
        store_.SetArticles(AdsTablePartsOrg.get());
        // a save whose articles and lists cannot be read afterwards says so in one box
        store_.SayReadAfterSave(false);
        AdsTablePartsOrg->Open();
        BringWindowToForeground(this);
        editor_->SetTotalCaption(QStringLiteral("Summe/Netto:"));
        DBG->LayoutKey = QString::fromLatin1(kListLayoutKey);
        DBG->Columns()->LoadLayout(false);
        // The editor starts before the window is first painted and reports ready through its callback.
        editor_->Start(Connection(), [this] { PartListEditorReady(); });
    });
    if (!started)
        return;
}

void TFExternalPartlistController::PartListEditorReady()
{
    const bool ready = RunStartStep([this] {
        db::DbConnection::SchemaScope schemas(*Connection());   // each table's definition read once
        if (QFileInfo::exists(GetPartListGridLayoutFileName()))
            layoutLoaded_ = editor_->LoadLayout(GetPartListGridLayoutFileName());
        search_ = new TFFindInterfaceA(pBp, { QStringLiteral("DATA"), QStringLiteral("BZK"), QStringLiteral("ARTN") }, true);
        search_->setObjectName(QStringLiteral("FFindInterface"));
        search_->setFixedWidth(550);
        static_cast<QHBoxLayout*>(pBp->layout())->insertWidget(0, search_);
        search_->show();
        if (!SharedPartListTable(AdsTablePartsOrg.get()))
            throw db::DbError(db::ErrorKind::NoSuchTable, QStringLiteral("PARTLIST kann nicht geöffnet werden."));
        PartListTable = std::make_unique<db::SqlTable>(Connection(), QStringLiteral("PARTLIST"), QStringLiteral("bzk"));
        PartListTable->Open();
        // the shown columns and the article come with every row, not a statement per row each
        QStringList rowFields{QStringLiteral("IdOrgPart")};
        for (int i = 0; i < DBG->Columns()->Count(); ++i)
            rowFields << DBG->Columns()->Items(i)->FieldName();
        PartListTable->WantFields(rowFields);
        search_->SetDataSet(PartListTable.get());
        search_->Hits().OnShowHit = nullptr;
        DataSource->SetDataSet(PartListTable.get());
        DBG->SetDataSource(DataSource.get());
        PartListTable->AfterScroll = [this](db::DataSet&) { LoadSelectedPartList(); };
        {
            QuietScroll quiet{*PartListTable};   // the first list is loaded once, below
            PartListTable->First();
            // The rows shown first are checked before the paint, the rest right after it; a
            // renamed list among the first rows moves, so then every list is checked now.
            namesPending_ = isVisible() && CheckShownNames();
            if (!namesPending_) {
                SynchroniseNames();
                PartListTable->First();
            }
        }
        LoadSelectedPartList();
    });
    if (!ready)
        return;
    ready_ = true;
    fnew->setEnabled(true);
    SetListCommandsEnabled(true);
    fedit->setEnabled(!PartListTable->IsEmpty() && !oversized_);
    DBG->setFocus();
    ArmPaintProbe();
}

namespace {

// While alive, the local database reads through a small page cache instead of its memory map:
// a list's names stand after its text, so reading them walks every text's pages, which would
// all stay in the program's memory (mapped or cached). Nothing changes on a server.
class SmallPageCache {
public:
    explicit SmallPageCache(db::DbConnection& connection) : connection_(connection)
    {
        if (connection_.IsRemote())
            return;
        mmap_ = db::Query(connection_, QStringLiteral("PRAGMA mmap_size")).Scalar().toLongLong();
        cache_ = db::Query(connection_, QStringLiteral("PRAGMA cache_size")).Scalar().toLongLong();
        connection_.Exec(QStringLiteral("PRAGMA mmap_size=0"));
        connection_.Exec(QStringLiteral("PRAGMA cache_size=-256"));
        set_ = true;
    }
    ~SmallPageCache()
    {
        if (!set_)
            return;
        try {
            connection_.Exec(QStringLiteral("PRAGMA cache_size=%1").arg(cache_));
            connection_.Exec(QStringLiteral("PRAGMA mmap_size=%1").arg(mmap_));
        } catch (const db::DbError&) {
            // the reads then go through the small cache: slower, never wrong
        }
    }

private:
    db::DbConnection& connection_;
    qint64 mmap_ = 0, cache_ = 0;
    bool set_ = false;
};

} // namespace

// One read of the lists whose article is gone or named otherwise; those are written in one
// statement. A list held elsewhere keeps its names until the next start.
void TFExternalPartlistController::SynchroniseNames()
{
    std::optional<SmallPageCache> small(std::in_place, *Connection());
    const std::vector<QVariantList> rows = db::ReadWithLeftLookup(
        *Connection(), QStringLiteral("PARTLIST"), { QStringLiteral("ID"), QStringLiteral("BZK"), QStringLiteral("ARTN") },
        QStringLiteral("IdOrgPart"), QStringLiteral("Artikelmain"), QStringLiteral("ID"),
        { QStringLiteral("ID"), QStringLiteral("BZK"), QStringLiteral("ARTN") },
        { { QStringLiteral("BZK"), QStringLiteral("BZK") }, { QStringLiteral("ARTN"), QStringLiteral("ARTN") } });
    std::vector<TPartListStore::TListNames> renames;
    small.reset();
    gone_.clear();
    for (const QVariantList& row : rows) {
        if (row.at(3).isNull()) {
            gone_.insert(row.at(0).toInt());
            continue;
        }
        if (row.at(1).toString() != row.at(4).toString() || row.at(2).toString() != row.at(5).toString())
            renames.push_back({ row.at(0).toLongLong(), row.at(1).toString(), row.at(2).toString(), row.at(4).toString(),
                                row.at(5).toString() });
    }
    if (renames.empty())
        return;
    // a list held elsewhere (a record lock, a row another session writes) is passed, not waited for
    store_.Rename(renames);
    // the user's first write (a renewal) does not pay for copying the renames out of the log
    try {
        Connection()->SettleLog();
    } catch (const db::DbError&) {
        // the renames are stored; the log keeps them until the next write's own copy takes them
    }
    PartListTable->Refresh();
}

// The lists the grid shows first against their articles: gone ones are marked. False when
// one of them is named otherwise than its article.
bool TFExternalPartlistController::CheckShownNames()
{
    // the grid's rows as read for it (ID, article, names): no second read past their texts
    std::vector<QVariantList> lists;
    QVariantList keys;
    for (const db::RecordPtr& r : PartListTable->PeekRecords(0, DBG->VisibleRowCount() + 1)) {
        QVariantList list;
        for (const char* field : { "ID", "IdOrgPart", "BZK", "ARTN" })
            list << PartListTable->RecordValue(r, PartListTable->FieldIndex(QString::fromLatin1(field)));
        keys << list.at(1);
        lists.push_back(std::move(list));
    }
    if (lists.empty())
        return true;
    QHash<qint64, std::pair<QString, QString>> articles;
    for (const QVariantList& row : db::ReadByKeys(*Connection(), QStringLiteral("Artikelmain"), QStringLiteral("ID"),
                                                  keys, { QStringLiteral("BZK"), QStringLiteral("ARTN") }))
        articles.insert(row.at(0).toLongLong(), { row.at(1).toString(), row.at(2).toString() });
    for (const QVariantList& list : lists) {
        const auto article = articles.constFind(list.at(1).toLongLong());
        if (article == articles.cend())
            gone_.insert(list.at(0).toInt());
        else if (list.at(2).toString() != article->first || list.at(3).toString() != article->second)
            return false;
    }
    return true;
}

void TFExternalPartlistController::FinishNamesCheck()
{
    if (!namesPending_)
        return;
    namesPending_ = false;
    try {
        QuietScroll quiet{*PartListTable};   // the list shown stays loaded
        db::DbConnection::SchemaScope schemas(*Connection());
        SynchroniseNames();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Namen der Stücklisten konnten nicht mit den "
                                                                "Artikeln abgeglichen werden.<BR>"));
    }
    DBG->viewport()->update();
}

void TFExternalPartlistController::LoadSelectedPartList() { LoadShownList(false); }

bool TFExternalPartlistController::LoadShownList(bool keepLines)
{
    if (!PartListTable || !editor_ || walking_)
        return false;
    TDataGridModel& grid = editor_->Model();
    const auto clearLines = [&grid] {
        grid.BeginUpdate();
        grid.ClearLines();
        grid.EndUpdate();
    };
    const auto forget = [this] {
        articleId_ = 0;
        loaded_ = {};
        editor_->Controller()->ListTaxRate = 0;
        editor_->Controller()->OwnArticleId = 0;
        shownId_ = -1;
        shownName_.clear();
        notLoaded_ = false;
        oversized_ = false;
        SetShownListCommandsEnabled();
    };
    QString name;
    TOpenedPartList opened;
    int org = 0;
    qint64 listId = -1;
    try {
        if (PartListTable->IsEmpty()) {
            ReadAgain();
            forget();
            clearLines();
            editor_->SetHeader(QString());
            editor_->Recalculate();
            fedit->setEnabled(false);
            return true;
        }
        org = CurrentIdOrgPart();
        listId = CurrentListId();
        name = PartListTable->FieldByName(QStringLiteral("BZK"))->AsString() + QLatin1Char(' ') +
               PartListTable->FieldByName(QStringLiteral("ARTN"))->AsString();
        // the lines shown make way only for a list read whole
        opened = store_.Load(org, grid, GetTorvelSettings().TaxRate1, GetTorvelSettings().TaxRate2);
    } catch (const std::exception& e) {
        const QString listText = name.isEmpty() ? QStringLiteral("<b>Die Stückliste konnte nicht gelesen werden.</b>")
                                                : QStringLiteral("<b>Die Stückliste ") + HtmlEscape(name) +
                                                      QStringLiteral(" konnte nicht gelesen werden.</b>");
        if (keepLines) {
            // the user's lines and the stamp they were edited from stay
            ShowExceptionMessage(e, SBErrorPrefix() + listText + QStringLiteral(" Ihre Zeilen bleiben im Editor; "
                                                                                "es wurde nichts gespeichert.<BR>"));
            return false;
        }
        forget();
        articleId_ = org;
        shownId_ = listId;
        shownName_ = name;
        // nothing of the list is shown, and nothing can be edited over it
        clearLines();
        editor_->Recalculate();
        editor_->Controller()->ClearShownTotal();
        editor_->SetHeader(name.isEmpty() ? QString()
                                          : QStringLiteral("<b>Stückliste für Artikel:</b> ") + HtmlEscape(name) +
                                                QStringLiteral(" <b>(nicht geladen)</b>"));
        // "Bearbeiten" loads it again first; nothing acts on the lines that are not there
        notLoaded_ = true;
        fedit->setEnabled(Editing() || notLoaded_);
        SetShownListCommandsEnabled();
        if (!quietLoad_)
            ShowExceptionMessage(e, SBErrorPrefix() + listText + QStringLiteral("<BR>"));
        return false;
    }
    ReadAgain();
    forget();
    articleId_ = org;
    shownId_ = listId;
    shownName_ = name;
    loaded_ = opened.stamp;
    // the list's own article never goes into it
    editor_->Controller()->OwnArticleId = org;
    SetShownListCommandsEnabled();
    // [F7] and [F8] give the copied lines the article's rate; none without the article
    editor_->Controller()->ListTaxRate = opened.found ? opened.MWST : 0;
    oversized_ = opened.oversized;
    editor_->SetPrintFlags(opened.flags);
    editor_->Recalculate();
    if (opened.stamp.listId < 0) {
        // the panel was read before another workstation deleted it
        editor_->SetHeader(QStringLiteral("<b>Stückliste für Artikel:</b> ") + HtmlEscape(name) +
                           QStringLiteral(" <b>(gelöscht)</b>"));
    } else if (opened.found) {
        editor_->SetHeader(QStringLiteral("<b>Stückliste für Artikel:</b> ") + HtmlEscape(name));
    } else {
        editor_->SetHeader(QStringLiteral("<b>Stückliste für Artikel:</b> ") + HtmlEscape(name) +
                           QStringLiteral(" <b>(Artikel ist gelöscht)</b>"));
    }
    // the panel marks the list as the load found its article: gone since the lists were read,
    // or there again
    const bool marked = gone_.contains(int(listId));
    if (opened.found)
        gone_.remove(int(listId));
    else
        gone_.insert(int(listId));
    if (marked == opened.found)
        DBG->viewport()->update();
    const int col = grid.IndexOfFieldName(u"Bezeichnung1");
    if (col > 0 && grid.RowCount() > 1) {
        editor_->Grid()->SetRow(1);
        editor_->Grid()->SetCol(col);
    }
    fedit->setEnabled(Editing() || !oversized_);
    GotoSearchHitInEditor();
    // lines not in the format are named before the list can be saved over; once while it is shown
    const QList<int> damaged = DamagedPartListTextLines(PartListTextFromBytes(opened.stamp.data));
    const QByteArray shown = damaged.isEmpty() ? QByteArray()
                                               : QByteArray::number(opened.stamp.listId) + ':' + opened.stamp.data;
    const bool named = !shown.isEmpty() && shown == damageNamed_;
    damageNamed_ = shown;
    if (!damaged.isEmpty() && !named)
        SBShowMessage(DamagedPartListMessage(damaged, PartListTable->FieldByName(QStringLiteral("BZK"))->AsString() +
                                                          QLatin1Char(' ') +
                                                          PartListTable->FieldByName(QStringLiteral("ARTN"))->AsString()));
    ShowTooLarge(opened, name);
    return true;
}

// A list too large to load shows no lines and no total; why is said once while it is shown.
void TFExternalPartlistController::ShowTooLarge(const TOpenedPartList& opened, const QString& name)
{
    const QByteArray shown = opened.oversized ? QByteArray::number(opened.stamp.listId) + ':' + opened.stamp.data
                                              : QByteArray();
    const bool named = std::exchange(tooLargeNamed_, shown) == shown;
    if (shown.isEmpty())
        return;
    editor_->Controller()->ClearShownTotal();
    editor_->SetHeader(QStringLiteral("<b>Stückliste für Artikel:</b> ") + HtmlEscape(name) +
                       QStringLiteral(" <b>(zu umfangreich)</b>"));
    if (!named)
        SBShowMessage(PartListTooLargeText(name));
}

void TFExternalPartlistController::GotoSearchHitInEditor()
{
    if (!search_ || search_->Hits().Count() < 1)
        return;
    // folded as the search bar folds it, so the cell of every list it finds is found
    const QString text = search_->SearchText().toUpper();
    if (text.isEmpty())
        return;
    TDataGridModel& grid = editor_->Model();
    for (int row = 1; row < grid.RowCount(); ++row)
        for (int col = 1; col < grid.ColCount(); ++col) {
            if (grid.ColWidths(col) < 0)
                continue;
            if (grid.Cells(col, row).toUpper().contains(text)) {
                editor_->Grid()->SetRow(row);
                editor_->Grid()->SetCol(col);
                return;
            }
        }
}

int TFExternalPartlistController::StorePartListText(const QString& text)
{
    Q_UNUSED(text);
    return articleId_;
}

void TFExternalPartlistController::SetEditing(bool on)
{
    editing_ = on;
    fedit->SetCaption(on ? QStringLiteral("&Speichern") : QStringLiteral("&Bearbeiten"));
    fcancel->setEnabled(on);
    fnew->setEnabled(!on);
    SetListCommandsEnabled(!on);
    editor_->SetEditable(on);
    if (on) {
        editSnapshot_ = editor_->Snapshot();
        editor_->Grid()->setFocus();
    } else {
        DBG->viewport()->update();
    }
}

bool TFExternalPartlistController::SaveCurrentList()
{
    // a value the cell refuses is named (the message follows) and nothing is stored meanwhile
    TDataGrid* grid = editor_->Grid();
    const bool taken = grid->HideEditorResult() && !grid->TakeRefusal();
    QApplication::processEvents();
    if (!taken)
        return false;
    // nothing the user changed since editing began: neither the list nor its article's price is
    // written (the prices scaled to the article's price on loading are the program's, not a change);
    // a damaged stored list is written whole again
    if (loaded_.listId >= 0 && editor_->Snapshot() == editSnapshot_ &&
        DamagedPartListTextLines(PartListTextFromBytes(loaded_.data)).isEmpty())
        return true;
    TSaveResult result;
    if (loaded_.listId < 0) {
        // the list was gone when it was loaded: never stored anew without the question
        result.outcome = TSaveOutcome::Gone;
        result.conflict.listGone = true;
    } else {
        result = store_.Save(loaded_.idOrgPart, &loaded_, editor_->Model(), editor_->PrintFlags());
    }
    if (result.Conflict()) {
        ResolveConflict(result.conflict);
        return false;
    }
    SayPartListSave(result, QStringLiteral("Speichern"));
    if (!result.Stored())
        return false;
    // stored: editing ends before anything is read again, which may wait for a server that went away
    SetEditing(false);
    Ptop1->repaint();
    // a new list whose make the save read back is the list shown now
    if (std::exchange(shownId_, loaded_.listId) != loaded_.listId) {
        QuietScroll quiet{*PartListTable};
        try {
            PartListTable->Refresh();
            PartListTable->Locate(QStringLiteral("ID"), shownId_);
        } catch (const std::exception&) {
            // the panel is read again below, which says what failed
        }
    }
    // one box names what was not read
    std::exception_ptr listsNotRead;
    try {
        PartListTable->Refresh();
        ReadAgain();
    } catch (const std::exception&) {
        listsNotRead = std::current_exception();
    }
    if (result.notReadAfter || listsNotRead) {
        const QString what = !listsNotRead         ? QStringLiteral("die Artikel konnten")
                             : result.notReadAfter ? QStringLiteral("die Stücklisten und die Artikel konnten")
                                                   : QStringLiteral("die Stücklisten konnten");
        try {
            std::rethrow_exception(listsNotRead ? listsNotRead : result.notReadAfter);
        } catch (const std::exception& e) {
            // with the server away the list on the left is read again once it answers
            const auto* error = dynamic_cast<const db::DbError*>(&e);
            const bool away = listsNotRead && error && error->kind() == db::ErrorKind::ServerUnreachable;
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Stückliste ist gespeichert; ") + what +
                                        QStringLiteral(" danach nicht neu gelesen werden.") +
                                        (away ? QStringLiteral(" Die Liste links wird neu gelesen, sobald der "
                                                               "Datenbankserver antwortet.")
                                              : QString()) +
                                        QStringLiteral("<BR>"));
            if (away)
                AwaitOutcome(loaded_.idOrgPart, loaded_.listId);
        }
    }
    editor_->Recalculate();
    return true;
}

// Another workstation changed the list or its price since it was loaded: nothing was
// written. "Ja" loads the stored list and keeps the user's lines on the clipboard.
void TFExternalPartlistController::ResolveConflict(const TPartListConflict& conflict)
{
    const QString name = shownName_;
    if (conflict.listGone || conflict.articleGone) {
        ResolveDeletion(conflict, name);
        return;
    }
    if (!SBAskYesNo(PartListReloadQuestion(conflict, name), PartListReloadHelp()) ||
        !RescueDataGridLines(*editor_->Grid(), true, false))
        return;
    bool there = true;
    {
        // the panel's cursor stays on the list edited, whose lines stay until the stored ones are read
        QuietScroll quiet{*PartListTable};
        try {
            PartListTable->Refresh();
            there = PartListTable->Locate(QStringLiteral("ID"), shownId_);
        } catch (const std::exception&) {
            // the cursor stays; the load below reads the list again and says what failed
        }
    }
    if (!there) {
        // deleted since the question: no other list is loaded in its place
        TPartListConflict gone;
        gone.listGone = true;
        ResolveDeletion(gone, name);
        return;
    }
    if (LoadShownList(true))
        SetEditing(true);
}

// The list or its article was deleted at another workstation: no other list is ever edited
// in its place. The user's lines go to the clipboard; a deleted list of an article that is
// still there may be stored anew for it, else editing ends.
void TFExternalPartlistController::ResolveDeletion(const TPartListConflict& conflict, const QString& name)
{
    if (!RescueDataGridLines(*editor_->Grid(), true, false))
        return;
    const QString where = QStringLiteral("<br><br>Ihre Zeilen liegen in der <b>Zwischenablage</b>; [F9] fügt sie in "
                                         "eine Stückliste ein.");
    if (!conflict.articleGone) {
        const QString question = PartListConflictText(conflict, name) + where +
                                 QStringLiteral("<br><br><b>Ihre Zeilen als neue Stückliste des Artikels speichern?</b>");
        const QString help = QStringLiteral("Ja: Ihre Zeilen werden als neue Stückliste desselben Artikels gespeichert. "
                                            "Nein: Die Bearbeitung endet; es wurde nichts gespeichert. "
                                            "Abbrechen: Sie bearbeiten Ihre Zeilen weiter.");
        switch (SBAskYesNoCancel(question, help)) {
        case TBoxAnswer::Yes:
            if (StoreAsNewList(loaded_.idOrgPart)) {
                SetEditing(false);
                LoadSelectedPartList();
            }
            return;
        case TBoxAnswer::Cancel:
            return;   // back to editing, the lines in the editor
        case TBoxAnswer::No:
            break;
        }
    } else {
        SBShowMessage(PartListConflictText(conflict, name) + where + QStringLiteral("<br>Die Bearbeitung endet."));
    }
    SetEditing(false);
    try {
        PartListTable->Refresh();
    } catch (const std::exception&) {
        // the load below reads the list again and says what failed
    }
    LoadSelectedPartList();
}

// A new list of the article `org` holding the editor's lines; false (with a message) when
// it could not be stored: editing goes on then.
bool TFExternalPartlistController::StoreAsNewList(int org)
{
    const TCreateResult made = store_.CreateFor(org);
    if (made.outcome == TCreateOutcome::Exists) {
        // another workstation made one meanwhile: it is never overwritten
        SBShowMessage(QStringLiteral("<b>Für den Artikel gibt es inzwischen eine neue Stückliste.</b><br>"
                                     "Ihre Zeilen wurden nicht gespeichert; sie liegen in der Zwischenablage."));
        return false;
    }
    if (!ShowMadeList(org, made))
        return false;
    shownId_ = made.listId;
    try {
        // written only while the new, empty list and the article's price are as read now
        loaded_ = store_.Read(org);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("<b>Die Stückliste wurde nicht gespeichert.</b><BR>"));
        return false;
    }
    return SaveCurrentList();
}

void TFExternalPartlistController::feditClick()
{
    if (!ready_ || walking_)
        return;
    if (!Editing()) {
        if (notLoaded_) {
            LoadSelectedPartList();
            if (notLoaded_)
                return;
        }
        if (PartListTable->IsEmpty() || oversized_)
            return;
        // editing starts from what is stored now, of the list shown
        TPartListStamp now;
        if (!SelectShownList(QStringLiteral("<b>Die Stückliste kann jetzt nicht bearbeitet werden.</b><br>"), &now))
            return;
        if (const TPartListConflict since = ComparePartListStamps(loaded_, now); since.Any() || since.articleBack)
            LoadSelectedPartList();
        if (PartListTable->IsEmpty() || oversized_ || notLoaded_)
            return;
        if (loaded_.articleId < 0) {
            SBShowMessage(ArticleGoneRefusal(QStringLiteral("sie kann nicht bearbeitet werden, damit ihre "
                                                            "gespeicherten Preise erhalten bleiben.")));
            return;
        }
        SetEditing(true);
        return;
    }
    // A failed save stays in editing, the lines as typed; either way the keys go back to the work.
    const QPointer<QWidget> worked = workedIn_;
    if (SaveCurrentList()) {
        newListId_ = -1;
        SetEditing(false);
    }
    FocusAfterSave(worked);
}

void TFExternalPartlistController::FocusAfterSave(QWidget* worked)
{
    TDataGrid* grid = editor_->Grid();
    const auto usable = [this](const QWidget* w) {
        return w && w->window() == this && w->isVisible() && w->isEnabled();
    };
    QWidget* target = worked;
    // a cell editor worked in: its grid, which shows its cells read-only now (the editor itself may
    // stay parked on the screen, still taking keys)
    if (target && target != grid && grid->isAncestorOf(target))
        target = grid;
    if (!usable(target))
        target = usable(DBG) ? static_cast<QWidget*>(DBG) : grid;
    if (!target->hasFocus() && !target->isAncestorOf(QApplication::focusWidget()))
        target->setFocus(Qt::OtherFocusReason);
}

// "Gewinn": a list loaded without its article shows no prices, so there is no profit to show.
void TFExternalPartlistController::ProfitClick()
{
    if (shownId_ < 0 || notLoaded_)
        return;   // no lines read: no profit window of nothing
    if (!Editing()) {
        // the profit of the list as stored now: one deleted elsewhere is named, not shown; its
        // article gone or there again since it was loaded, it is read again first
        TPartListStamp now;
        if (!SelectShownList(QStringLiteral("<b>Der Gewinn kann nicht berechnet werden.</b><br>"), &now))
            return;
        if (const TPartListConflict since = ComparePartListStamps(loaded_, now); since.articleGone || since.articleBack) {
            LoadSelectedPartList();
            if (notLoaded_)
                return;
        }
        if (loaded_.articleId < 0) {
            SBShowMessage(ArticleGoneRefusal(QStringLiteral("ihr Gewinn kann nicht berechnet werden.")));
            return;
        }
    }
    editor_->Controller()->FlatButtonOBProfitClick();
}

void TFExternalPartlistController::fcancelClick()
{
    // typed, pasted or inserted lines go only when the user says so; "Nein" and Esc keep editing.
    // A save whose answer was lost may be stored already: the question says so.
    const bool unknown = Editing() && loaded_.idOrgPart != 0 && store_.Unsettled(loaded_.idOrgPart);
    // back to the edit: the keys go to the list again, not to the button that asked
    const auto keepEditing = [this] { editor_->Grid()->setFocus(Qt::OtherFocusReason); };
    if (unknown) {
        if (!SBAskYesNo(QStringLiteral("<b>Ob Ihr letztes Speichern gespeichert wurde, ist noch nicht bekannt.</b><br>"
                                       "Die Änderungen im Fenster verwerfen?"),
                        QStringLiteral("Ja: Die Änderungen im Fenster gehen verloren. Sobald der Datenbankserver "
                                       "antwortet, wird die Stückliste gezeigt, wie sie gespeichert ist, und Sie "
                                       "erfahren, ob Ihr letztes Speichern gespeichert wurde. "
                                       "Nein: Sie bearbeiten die Stückliste weiter."),
                        QString(), TBoxDefault::No)) {
            keepEditing();
            return;
        }
    } else if (Editing() && editor_->Snapshot() != editSnapshot_ &&
               !SBAskYesNo(QStringLiteral("<b>Die Änderungen an der Stückliste verwerfen?</b>"),
                           QStringLiteral("Ja: Die Änderungen gehen verloren; die gespeicherte Stückliste wird "
                                          "gezeigt. Nein: Sie bearbeiten die Stückliste weiter."),
                           QString(), TBoxDefault::No)) {
        keepEditing();
        return;
    }
    const TPartListStamp over = loaded_;
    const QString name = shownName_;
    SetEditing(false);
    if (newListId_ >= 0)
        DropUnsavedNewList(std::exchange(newListId_, -1));
    if (unknown) {
        // read back now, or once the server answers
        AwaitOutcome(over.idOrgPart, over.listId);
        outcome_->save = over;
        outcome_->name = name;
        LoadSelectedPartList();
        ReadOutcome();
        return;
    }
    LoadSelectedPartList();
}

// "Abbrechen" or the window's end on a list that "Neu" made and nobody saved since: the empty
// record goes again.
void TFExternalPartlistController::DropUnsavedNewList(qint64 id)
{
    TPartListStamp made;
    made.idOrgPart = articleId_;
    made.listId = id;   // only while it holds nothing
    const TDeleteResult dropped = store_.Delete(made);
    if (dropped.outcome == TDeleteOutcome::NotDone || dropped.outcome == TDeleteOutcome::NotKnown)
        SBShowMessage(QStringLiteral("<b>Die neue, leere Stückliste konnte nicht wieder entfernt werden:</b><br>") +
                      HtmlEscape(dropped.message));
    try {
        QuietScroll quiet{*PartListTable};
        PartListTable->Refresh();
        // back on the list chosen before "Neu", not on whichever row took the gone one's place
        if (const qint64 before = std::exchange(beforeNewId_, -1); before >= 0)
            PartListTable->Locate(QStringLiteral("ID"), before);
    } catch (const std::exception&) {
        // the load that follows reads the list again and says what failed
    }
}

bool TFExternalPartlistController::ShowMadeList(int org, const TCreateResult& made)
{
    switch (made.outcome) {
    case TCreateOutcome::Created:
    case TCreateOutcome::Exists:
        break;
    case TCreateOutcome::CreatedReadBack:
        // read back as made: the error only kept the answer away
        SBShowMessage(QStringLiteral("<b>Die Stückliste des Artikels ist angelegt.</b><br>Die Verbindung zum "
                                     "Datenbankserver war unterbrochen; die Liste links wird neu gelesen."));
        break;
    case TCreateOutcome::ArticleGone:
        SBShowMessage(NoNewListText() + PartListArticleGoneText());
        return false;
    case TCreateOutcome::NotKnown:
        SBShowMessage(SBErrorPrefix() + QStringLiteral("<b>Ob die neue Stückliste angelegt wurde, ist nicht bekannt.</b> "
                                                       "Sobald der Datenbankserver wieder erreichbar ist, zeigt die "
                                                       "Liste links, ob es sie gibt.<BR>") +
                      HtmlEscape(made.message));
        AwaitOutcome(org, -1);
        return false;
    case TCreateOutcome::NotDone:
        SBShowMessage(NoNewListText() + HtmlEscape(made.message));
        return false;
    }
    // the panel shows it, without loading what the cursor passes on its way
    QuietScroll quiet{*PartListTable};
    try {
        PartListTable->Refresh();
        PartListTable->Locate(QStringLiteral("ID"), made.listId);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, QStringLiteral("<b>Die Stücklisten konnten nicht neu gelesen werden.</b><br>"));
    }
    return true;
}

bool TFExternalPartlistController::MakeListFor(int articleId)
{
    const qint64 before = CurrentListId();
    const TCreateResult made = store_.CreateFor(articleId);
    if (!ShowMadeList(articleId, made))
        return false;
    if (made.outcome == TCreateOutcome::Exists)
        Wave1->Play();   // made elsewhere meanwhile: that one is edited
    else {
        newListId_ = made.listId;
        beforeNewId_ = before;
    }
    LoadSelectedPartList();
    return true;
}

void TFExternalPartlistController::fnewClick()
{
    if (!ready_ || walking_ || Editing())
        return;
    std::unique_ptr<TFFinder> finder(CreateForm<TFFinder>(nullptr));
    int result = mrNone;
    try {
        finder->AdsTableParts->SetConnection(Connection());
        finder->AdsTableParts->Open();
        result = finder->ShowModal();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, NoNewListText() + QStringLiteral("Die Artikelauswahl konnte nicht geöffnet werden.<br>"));
        return;
    }
    try {
        if (result == mrOk && !finder->AdsTableParts->IsEmpty()) {
            const int id = finder->AdsTableParts->FieldByName(QStringLiteral("ID"))->AsInteger();
            if (PartListTable->Locate(QStringLiteral("IdOrgPart"), id)) {
                Wave1->Play();
                LoadSelectedPartList();
            } else if (!MakeListFor(id)) {
                return;
            }
            feditClick();
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, NoNewListText());
    }
}

// The articles on the renewal's own connection to the data folder, opened at the first renewal:
// nothing the window does while a renewal runs (a paint, a resize, a timer) sends on it, and the
// renewal sends on no connection the window uses.
std::unique_ptr<db::SqlTable> TFExternalPartlistController::RenewalArticles()
{
    auto articles = std::make_unique<db::SqlTable>(RenewalConnection(), AdsTablePartsOrg->TableName());
    articles->Open();
    return articles;
}

db::DbConnection* TFExternalPartlistController::RenewalConnection()
{
    if (!renewalConnection_) {
        auto connection = std::make_unique<db::DbConnection>();
        connection->Open(Connection()->Path(), Connection()->ServerTypes(), false);
        renewalConnection_ = std::move(connection);
    }
    return renewalConnection_.get();
}

QString TFExternalPartlistController::NoNewListText() { return QStringLiteral("<b>Es wurde keine neue Stückliste angelegt.</b><br>"); }

// Only a later renewal of this program reads back a batch whose answer was lost with the server
// away, as its summary promised: ending the program first asks ("Nein", the default, keeps it).
bool TFExternalPartlistController::LeaveLostRenewal()
{
    const qsizetype lists = renewalConnection_ ? LostRenewalLists(*renewalConnection_) : 0;
    return lists == 0 || SBAskYesNo(LostRenewalQuestion(lists), LostRenewalHelp(), QString(), TBoxDefault::No);
}

void TFExternalPartlistController::fupdateClick()
{
    if (!ready_ || walking_ || Editing())
        return;
    if (!SBAskYesNo(QStringLiteral("<b>Alle Preise neu einlesen:<br></b>Die Preise werden auf der Grundlage der "
                                   "Einzelartikel neu eingetragen. Eine Änderung wird im Anschluss in der "
                                   "Listendarstellung in Tramvik sichtbar.<br><B>Weiter?")))
        return;
    // a server that does not answer stops it here, before the bar and the name are shown
    int lists = 0;
    std::unique_ptr<db::SqlTable> articles;
    try {
        lists = PartListTable->RecordCount();
        articles = RenewalArticles();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, QStringLiteral("<b>Es wurde kein Preis erneuert.</b><br>"));
        return;
    }
    lbs->show();
    PG->setRange(0, qMax(1, lists));
    PG->setValue(0);
    PG->show();
    const db::Bookmark mark = PartListTable->GetBookmark();
    TRenewResult result;
    // the commands the walk holds back are off while it runs; each comes back as it was
    std::vector<std::pair<QPointer<QWidget>, bool>> heldBack;
    for (QWidget* w : std::initializer_list<QWidget*>{fnew, fedit, fdelcpmplete, fcopy, fupdate, CheckBoxTextUpdate,
                                                     FlatButton_cancel}) {
        heldBack.emplace_back(w, w->isEnabled());
        w->setEnabled(false);
    }
    walking_ = true;
    renewCancelled_ = false;
    fstopRenew->show();
    // a window closed during the walk closes once its summary is answered, not behind it
    std::vector<QPointer<QWidget>> closeAfterSummary;
    {
        // "Abbrechen" beside the bar (or Esc, or closing the window) stops the walk after the batch on its way
        TWalkInputGuard guard({fstopRenew}, [this] { renewCancelled_ = true; });
        // while a batch's answer is awaited the window paints and hears Esc; timers and sockets
        // wait for the walk's end (what they start would use the connection)
        db::DbConnection::AnswerWaitScope waiting(*articles->Connection(), [] {
            QApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
        });
        // an answer that does not come within the set wait gives the session up: the summary says
        // what is stored, not stored and not known
        db::DbConnection::AnswerLimit limit(*articles->Connection(), true);
        // bar and name change only where events are let through: nothing paints in between;
        // at once, then at most 10 times a second (each change paints the bar and then the name:
        // 25 a second cost the walk a fiftieth of its time, every tenth list a tenth)
        QString current;
        QElapsedTimer shown;
        result = RenewPartListPrices(
            articles.get(), CheckBoxTextUpdate->isChecked(),
            [this, &current, &shown](int done, int) {
                if (done % 10 != 0 || (shown.isValid() && shown.elapsed() < 100))
                    return;
                shown.start();
                // the name first: the bar's new value paints at once, and the name with it in one pass
                lbs->setText(current);
                PG->setValue(done);
                QApplication::processEvents();
            },
            [&current](const QString& name) { current = name; }, [this] { return renewCancelled_; });
        // keys typed during the walk go to the guard, never to what follows
        QGuiApplication::sync();
        closeAfterSummary = guard.TakeWaitingCloses();
    }
    walking_ = false;
    for (const auto& [w, on] : heldBack)
        if (w)
            w->setEnabled(on);
    fstopRenew->hide();
    PG->hide();
    lbs->hide();
    // the summary names an error that stopped the walk: the list's own load says it no second time
    quietLoad_ = !result.error.isEmpty();
    try {
        // read as a step is: a session that does not answer is given up after the set wait
        const TStoreStep step(PartListTable->Connection());
        // the window's own articles show the renewed prices; the shown list is read once, below
        AdsTablePartsOrg->Refresh();
        QuietScroll quiet{*PartListTable};
        PartListTable->Refresh();
        if (PartListTable->GetBookmark() != mark)
            PartListTable->GotoBookmark(mark);
    } catch (const std::exception&) {
        // the load below reads the list again and says what failed (the summary, when it names an error)
    }
    LoadSelectedPartList();
    quietLoad_ = false;
    // the protocol never replaces lines a save rescued onto the clipboard
    const TRenewProtocolPlace place = result.protocol.isEmpty() ? TRenewProtocolPlace::None
                                      : RescuedLinesHeld()      ? TRenewProtocolPlace::KeptForRescuedLines
                                                                : TRenewProtocolPlace::Clipboard;
    if (place == TRenewProtocolPlace::Clipboard)
        QApplication::clipboard()->setText(result.protocol);
    SBShowMessage(RenewSummaryText(result), RenewSummaryHelp(place));
    for (const QPointer<QWidget>& w : closeAfterSummary)
        if (w)
            w->close();
}

void TFExternalPartlistController::fcopyClick()
{
    if (!ready_ || notLoaded_ || PartListTable->IsEmpty())
        return;
    try {
        if (AdsTablePartsOrg->Locate(QStringLiteral("ID"), articleId_))
            CopyArticleToClipboard(*AdsTablePartsOrg, 0);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, QStringLiteral("<b>Der Artikel wurde nicht in die Zwischenablage kopiert.</b><br>"));
    }
}

void TFExternalPartlistController::fdelcpmpleteClick()
{
    if (!ready_ || walking_ || Editing() || notLoaded_ || PartListTable->IsEmpty())
        return;
    // the list shown is deleted, wherever the panel's cursor stood
    const QString notDeleted = SBErrorPrefix() + QStringLiteral("<b>Die Stückliste wurde nicht gelöscht.</b><BR>");
    TPartListStamp now;
    if (!SelectShownList(notDeleted, &now))
        return;
    if (!AskDeletePartList())
        return;
    const TDeleteResult deleted = store_.Delete(now);
    switch (deleted.outcome) {
    case TDeleteOutcome::Deleted:
        break;
    case TDeleteOutcome::Gone:
        SBShowMessage(ListGoneText(shownName_));
        break;
    case TDeleteOutcome::Changed:
        SBShowMessage(ListChangedText(shownName_));
        LoadSelectedPartList();
        return;
    case TDeleteOutcome::DeletedReadBack:
        // read back as deleted: the error only kept the answer away
        SBShowMessage(DeletedReadBackText());
        break;
    case TDeleteOutcome::NotKnown:
        SBShowMessage(SBErrorPrefix() + QStringLiteral("<b>Ob die Stückliste gelöscht wurde, ist nicht bekannt.</b> "
                                                       "Sobald der Datenbankserver wieder erreichbar ist, zeigt die "
                                                       "Liste links, ob es sie noch gibt.<BR>") +
                      HtmlEscape(deleted.message));
        AwaitOutcome(now.idOrgPart, now.listId);
        return;   // the list stays shown as read, until the server tells
    case TDeleteOutcome::NotDone:
        SBShowMessage(notDeleted + HtmlEscape(deleted.message));
        return;
    }
    RefreshPanel();
}

void TFExternalPartlistController::FlatButton_cancelClick() { close(); }

void TFExternalPartlistController::DBGDblClick()
{
    if (!Editing())
        feditClick();
}

bool TFExternalPartlistController::FormCloseQuery()
{
    if (walking_ || (search_ && search_->Searching()))
        return false;
    if (installRun_)
        return true;
    if (Editing() && editor_->Snapshot() != editSnapshot_) {
        switch (SBAskYesNoCancel(PartListChangedQuestion())) {
        case TBoxAnswer::Yes:
            if (!SaveCurrentList())
                return false;
            newListId_ = -1;
            SetEditing(false);
            break;
        case TBoxAnswer::No: break;
        case TBoxAnswer::Cancel: return false;
        }
    }
    if (!LeaveRescuedLines() || !LeaveLostRenewal())
        return false;
    // left unsaved, a list "Neu" made goes again, as with "Abbrechen"
    if (newListId_ >= 0)
        DropUnsavedNewList(std::exchange(newListId_, -1));
    if (ready_ || layoutLoaded_) {
        try {
            QDir().mkpath(QFileInfo(GetPartListGridLayoutFileName()).absolutePath());
            editor_->SaveLayout(GetPartListGridLayoutFileName());
        } catch (const std::exception& e) {
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Spalten der Stückliste konnten nicht "
                                                                     "gespeichert werden.<BR>"));
        }
    }
    SaveFormPlacement(this, QString(), QString::fromLatin1(kPlacement));
    UserModeWriteInteger(QString::fromLatin1(kWidthKey), std::clamp(PL->width(), kMinListWidth, kMaxListWidth));
    return true;
}

void TFExternalPartlistController::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TFExternalPartlistController::ArmPaintProbe()
{
    if (!ProbeMode())
        return;
    if (failed_) {
        // a failed start is no start: no "painted"; the probe ends it once the error is told
        if (QString::fromLocal8Bit(ProbeMode()) == QLatin1String("quit"))
            QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    probeArmed_ = true;
    update();
}

bool TFExternalPartlistController::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::Paint && probeArmed_) {
        probeArmed_ = false;
        // The grids paint their rows after this window in the same pass: "painted" once
        // the pass is over and their rows are on screen.
        QTimer::singleShot(0, this, [this] {
            // with the number of lists the grid drew
            const int rows = PartListTable->IsEmpty() ? 0 : DBG->RowCount() - DBG->TitleOffset();
            std::printf("painted %d\n", rows);
            std::fflush(stdout);
            if (QString::fromLocal8Bit(ProbeMode()) == QLatin1String("quit")) {
                FinishNamesCheck();   // the start's whole work, then the end
                close();
            }
        });
    }
    if (event->type() == QEvent::Paint && namesPending_)
        QTimer::singleShot(0, this, [this] { FinishNamesCheck(); });
    return result;
}

// Key preview: Esc in any widget of this window closes it (a running search only stops);
// F3 goes to the search box its hint names, while the box can take it (not while editing,
// where the editor's grid takes F3 for its direct insert); F7 and F8 are the editor's.
bool TFExternalPartlistController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && DBG && watched == DBG->viewport()) {
        // seen before the grid moves its cursor
        const QPoint cell = DBG->MouseCoord(int(static_cast<QMouseEvent*>(event)->position().x()),
                                            int(static_cast<QMouseEvent*>(event)->position().y()));
        pressOnFailed_ = notLoaded_ && cell.y() == DBG->Row() && cell.y() >= DBG->TitleOffset();
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != this)
        return false;
    if (key->key() == Qt::Key_F3 && key->modifiers() == Qt::NoModifier)
        return search_ && search_->FocusBox();
    // F7 and F8 copy the shown list's lines from any control of the window; the editor's own
    // controls have them from the editor
    if ((key->key() == Qt::Key_F7 || key->key() == Qt::Key_F8) && ready_ && editor_ && !editor_->isAncestorOf(target)) {
        int copy = key->key();
        editor_->Controller()->FormKeyDown(copy, key->modifiers() & ~Qt::KeypadModifier);
        return copy == 0;
    }
    if (key->key() != Qt::Key_Escape)
        return false;
    if (walking_ || (search_ && search_->Searching()))
        return false;
    // Esc in a changed cell of the list being edited gives it its value back first; an open
    // pick list or calculator (of a cell or a box of the window) closes on its own.
    if (editor_ && editor_->Grid()->EditorDroppedDown())
        return false;
    int escape = key->key();
    IgnoreKeyWhenDroppedDown(escape, false);
    if (escape == 0)
        return false;
    if (editor_ && editor_->Grid()->EscapeInEditor(watched))
        return true;
    close();
    return true;
}

// Prints every message box text and answers it with its default (the probe of start-up checks).
void InstallPaintProbeMessages()
{
    if (!ProbeMode())
        return;
    SetMessageBoxHook([](const TMessageBoxRequest& request) {
        // the box's rich text as a reader sees it
        std::fputs(QTextDocumentFragment::fromHtml(request.text).toPlainText().toUtf8().constData(), stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return TMessageBoxAnswer{};
    });
}
