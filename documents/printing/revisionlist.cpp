// "Revisionen": stored document files to open, copy, print and drag out.
#include "documents/printing/revisionlist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSizeGrip>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "documents/printing/batchprint.h"
#include "foundation/filelinks.h"
#include "foundation/folders.h"
#include "foundation/shellopen.h"
#include "foundation/strutils.h"
#include "tablegrids/griddatalink.h"
#include "uikit/flatbutton.h"
#include "uikit/formlook.h"
#include "uikit/menuhtml.h"
#include "uikit/placement.h"

namespace {

// Name under which the window's placement is stored; loading and saving must use the same one, and
// a changed name loses the places stored so far.
const QString kPlacement = QStringLiteral("TOrdersRevsions");
const QString kStampFormat = QStringLiteral("d.mmmm(yy)-hh.nn.ss");

// Picture 0 of the list: a sheet with a folded corner.
QImage DocumentPicture()
{
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygon sheet({QPoint(4, 1), QPoint(15, 1), QPoint(20, 6), QPoint(20, 22), QPoint(4, 22)});
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygon({QPoint(15, 1), QPoint(15, 6), QPoint(20, 6)}));
    p.setPen(QColor(196, 40, 40));
    // Three text lines, at y = 10, 14 and 18.
    for (int y = 10; y <= 18; y += 4)
        p.drawLine(7, y, 17, y);
    return image;
}

TFlatButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, QRect r)
{
    auto* b = new TFlatButton(parent);
    b->setObjectName(name);
    b->SetCaption(caption);
    b->setGeometry(r);
    return b;
}

// A missing file gets 0 and so sorts behind all dated ones. The time of last writing stands in
// when no creation time is known.
TDateTime DefaultStamp(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return 0;
    const TDateTime created = GetFileCreationTime(fileName);
    return created != 0 ? created : GetFileWriteTime(fileName);
}

} // namespace

// ---------------------------------------------------------------------------
// THereRubberHandler

THereRubberHandler::THereRubberHandler(TOrdersRevsions* AOwner, TI_CustomDBGrid* Grid, int Option)
    : TRubberHandler(AOwner, Grid, Option), Window(AOwner)
{
}

// Decides what a press may become. The base class goes first; only if it starts no rubber band can
// a plain left press, without Ctrl, become a file drag. The drag itself starts in MouseMove.
bool THereRubberHandler::MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                                   int Y)
{
    // Done once, on the first press: the attribute tells Qt that the grid paints its whole area,
    // so the background is not erased before each paint.
    if (!doubleBuffered_) {
        doubleBuffered_ = true;
        if (Grid)
            Grid->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Drops a candidate left from an earlier press before the new one is judged.
    dragPending_ = false;
    const bool band = TRubberHandler::MouseDown(Sender, Button, Shift, X, Y);
    if (!band && Button == Qt::LeftButton && !(Shift & Qt::ControlModifier) && CanStart(X, Y, false)) {
        dragPending_ = true;
        pressedAt_ = QPoint(X, Y);
    }
    return band;
}

void THereRubberHandler::MouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)
{
    TRubberHandler::MouseMove(Sender, Shift, X, Y);
    if (!dragPending_ || (State & 1))
        return;
    // The distance is the sum of both axes: from (10, 10) to (16, 14) is 6 + 4 = 10, which starts
    // a drag when the limit is 10.
    if ((QPoint(X, Y) - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, because running it processes further events and a move among
    // them must not start a second one.
    dragPending_ = false;
    const QStringList files = Window->ChosenFiles();
    if (files.isEmpty())
        return;
    // StartFileDrag reads this for the picture, so it has to be set before the call.
    DragFirstFile = files.first();
    Window->StartFileDrag();
}

void THereRubberHandler::MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    // A release before the limit is reached was a click; later moves must not turn it into a drag.
    dragPending_ = false;
    TRubberHandler::MouseUp(Sender, Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------
// TOrdersRevsions

TOrdersRevsions::TOrdersRevsions(QWidget* parent) : TForm(parent, QStringLiteral("OrdersRevsions"))
{
    // Lays out the window, opens the row store KM and ties the grid to it, sets the replaceable
    // actions and handlers, and ends with FormCreate, which needs the grid and the picture list.
    SetCaption(QStringLiteral("Revisionen"));
    SetPosition(poScreenCenter);
    resize(419, 308);
    setMinimumSize(419, 200);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TopPanel = new QWidget(this);
    TopPanel->setFixedHeight(33);
    fview = MakeButton(TopPanel, QStringLiteral("fview"), QStringLiteral("Anzeigen"), QRect(4, 4, 90, 25));
    FPrint = MakeButton(TopPanel, QStringLiteral("FPrint"), QStringLiteral("Drucken"), QRect(98, 4, 90, 25));
    fcopy = MakeButton(TopPanel, QStringLiteral("fcopy"), QStringLiteral("Kopieren"), QRect(192, 4, 90, 25));
    FExplorer = MakeButton(TopPanel, QStringLiteral("FExplorer"), QStringLiteral("Explorer"), QRect(286, 4, 90, 25));
    layout->addWidget(TopPanel);
    Grid = new TI_DBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    layout->addWidget(Grid, 1);
    BottomPanel = new QWidget(this);
    BottomPanel->setFixedHeight(33);
    auto* bottom = new QHBoxLayout(BottomPanel);
    bottom->setContentsMargins(4, 4, 0, 0);
    bottom->addStretch(1);
    fclose = MakeButton(BottomPanel, QStringLiteral("fclose"), QStringLiteral("Schließen"), QRect(0, 0, 90, 25));
    fclose->setFixedSize(90, 25);
    bottom->addWidget(fclose);
    auto* grip = new QSizeGrip(BottomPanel);
    bottom->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addWidget(BottomPanel);
    Images.Add(DocumentPicture());
    // Only prepared here; whoever wants the window to flash starts it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    // One row per file: "Org" holds the path, "Text" the bare file name, "Caption" the headline
    // with markup, "Printer" the text for the print window. "stamp" gives the order, and "dummy"
    // carries no value but marks the column in which DrawSlide puts the picture.
    KM.SetFields(QList<db::FieldDef>{
        {"Filename", db::FieldType::String, 255, false}, {"Caption", db::FieldType::String, 100, false},
        {"Text", db::FieldType::String, 100, false}, {"dummy", db::FieldType::Integer, 0, false},
        {"stamp", db::FieldType::DateTime, 0, false}, {"Org", db::FieldType::String, 0, false},
        {"Printer", db::FieldType::String, 200, false}});
    KM.Open();
    auto* c = Grid->Columns()->Add();
    c->SetFieldName(QStringLiteral("dummy"));
    c->SetWidth(47);
    c = Grid->Columns()->Add();
    c->SetFieldName(QStringLiteral("Text"));
    c->SetWidth(335);
    Grid->SetDataSource(&KMSource);

    // Reading the stamp, running a drag and printing are called through members, so each can be
    // exchanged without touching the methods that use it.
    FileStamp = DefaultStamp;
    // Only copying is offered, so a drop target cannot move the stored files away.
    RunDrag = [](QDrag* drag) { drag->exec(Qt::CopyAction, Qt::CopyAction); };
    OnPrint = ShowBatchPrint;
    fview->OnClick = [this](QObject*) { fviewClick(); };
    fcopy->OnClick = [this](QObject*) { fcopyClick(); };
    FExplorer->OnClick = [this](QObject*) { FExplorerClick(); };
    FPrint->OnClick = [this](QObject*) { FPrintClick(); };
    fclose->OnClick = [this](QObject*) { close(); };
    Grid->OnDblClick = [this](QObject*) { fviewClick(); };
    // The grid needs the filter as well as the window: keys pressed in it reach the grid first.
    installEventFilter(this);   // key preview
    Grid->installEventFilter(this);
    FormCreate();
}

TOrdersRevsions::~TOrdersRevsions()
{
    // The grid is a child and is destroyed only after this body, so it must let go of the handler
    // first.
    if (RubberHandler)
        Grid->SetRubberHandler(nullptr);
    if (DragDrop)
        DragDrop->Release();
}

// The handler must exist before rows can be chosen, as ChosenValues reads its selection without a
// check. SlideFields is set before the grid setup, which takes it as an argument; DrawSlide reads
// it again for each headline.
void TOrdersRevsions::FormCreate()
{
    DragDrop = new TIDragDrop(this);
    RubberHandler = new THereRubberHandler(this, Grid, 1);
    SlideFields = QStringList{QStringLiteral("Caption")};
    LoadFormPlacement(this, QString(), kPlacement, -1, pmCenter);
    SetupReadOnlyListGrid(Grid, false, QStringLiteral("9 1"), SlideFields, QStringLiteral("dummy"),
                          int(Images.Width() * 1.4),
                          [this](QObject*, TGridCanvas& Canvas, db::Field* Field, const QRect& Rect,
                                 const QString& Text, TGridDrawState State, bool IsTopText, const QRect&) {
                              DrawSlide(Canvas, Field, Rect, Text, State, IsTopText);
                          });
    ApplyFormLook(this, true);
    SetModalOwnerWndParent(this);
}

// Paints either the headline above a row or a single cell. The headline is read from KM's current
// record, so the record being drawn has to be the current one during the call.
void TOrdersRevsions::DrawSlide(TGridCanvas& Canvas, db::Field* Field, const QRect& Rect, const QString& Text,
                                TGridDrawState State, bool IsTopText)
{
    if (!Canvas.Painter)
        return;
    QPainter& p = *Canvas.Painter;
    // Comes after the early return, so that each save is matched by the restore at the end.
    p.save();
    p.setFont(Canvas.Font);
    p.setPen(ToQColor(Canvas.FontColor));
    const bool selected = (State & gdSelected) != 0;
    if (IsTopText) {
        QStringList values;
        for (const QString& name : SlideFields)
            if (db::Field* f = KM.FindField(name))
                values << f->AsString();
        DrawHtmlCaption(p, true, values.join(QLatin1Char(' ')).trimmed(), Rect, selected);
    } else {
        const bool isText = Field && Field->FieldName().compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0;
        // DrawHtmlCaption reads markup. A file name is plain text and must be escaped, or a name
        // such as "a&b.pdf" could be misread; other fields are passed on as they are.
        DrawHtmlCaption(p, true, isText ? HtmlEscape(Text) : Text, Rect, selected);
        // The picture sits 15 percent in from the left and top: in a cell 47 wide and 30 high that
        // is 7 and 4 pixels, as the division drops the rest.
        if (Field && Field->FieldName().compare(QLatin1String("dummy"), Qt::CaseInsensitive) == 0 && Images.Count() > 0)
            p.drawImage(QPoint(Rect.left() + Rect.width() * 15 / 100, Rect.top() + Rect.height() * 15 / 100),
                        Images.Image(0));
    }
    p.restore();
}

// Empties the list and leaves it without an active index, so that AppendFiles can add rows without
// a sort at each one. The index is defined once; the store is closed while it is added.
void TOrdersRevsions::ClearWithStampIndex()
{
    bool known = false;
    for (const db::IndexDef& d : KM.IndexDefs())
        known = known || d.name == QLatin1String("D_STAMP");
    if (!known) {
        KM.Close();
        KM.AddIndex(db::IndexDef{QStringLiteral("D_STAMP"), {QStringLiteral("stamp")}, db::ixDescending});
        KM.Open();
    }
    KM.SetIndexName(QString());
    KM.EmptyDataSet();
}

// Sorts the files newest first and adds one row for each. Call ClearWithStampIndex before it,
// which defines the index switched on at the end and removes the old rows.
void TOrdersRevsions::AppendFiles(std::vector<TListedFile> Files,
                                  const std::function<QString(int Number, TDateTime Stamp)>& Caption,
                                  bool WithPrinter)
{
    // Files with equal stamps keep the order in which they were passed.
    std::stable_sort(Files.begin(), Files.end(),
                     [](const TListedFile& a, const TListedFile& b) { return a.Stamp > b.Stamp; });
    db::Field* stamp = KM.FieldByName(QStringLiteral("stamp"));
    db::Field* text = KM.FieldByName(QStringLiteral("Text"));
    db::Field* org = KM.FieldByName(QStringLiteral("Org"));
    db::Field* caption = KM.FieldByName(QStringLiteral("Caption"));
    db::Field* printer = KM.FieldByName(QStringLiteral("Printer"));
    // Keeps the grid from following each added row; EnableControls below must match it.
    KM.DisableControls();
    const int n = int(Files.size());
    for (int i = 0; i < n; ++i) {
        const TListedFile& f = Files[size_t(i)];
        const QString name = QFileInfo(f.Path).fileName();
        // Numbers count from the oldest: of three files the newest is first in the list and gets 3
        // - 0 = 3, the oldest gets 1.
        const QString headline = Caption(n - i, f.Stamp);
        KM.Append();
        stamp->SetAsFloat(f.Stamp);
        text->SetAsString(name);
        org->SetAsString(f.Path);
        caption->SetAsString(headline);
        // The headline is markup already, while the name is plain text, so only the name is
        // escaped.
        if (WithPrinter)
            printer->SetAsString(headline + QLatin1Char(' ') + HtmlEscape(name));
        KM.Post();
    }
    // one sort after the filling; the rows are in that order already
    KM.SetIndexName(QStringLiteral("D_STAMP"));
    KM.EnableControls();
    // Puts the current record on the newest file, which is then the one used while nothing is
    // selected.
    KM.First();
}

// Replaces the whole list. AFolder is kept for the Explorer button alone and is not used to
// complete the paths. A file that no longer exists is still listed, last, with the stamp 0.
void TOrdersRevsions::LoadFiles(const QStringList& Files, const QString& AFolder)
{
    Folder = AFolder;
    ClearWithStampIndex();
    std::vector<TListedFile> files;
    files.reserve(size_t(Files.size()));
    for (const QString& file : Files)
        files.push_back({file, FileStamp(file)});
    AppendFiles(std::move(files), [](int n, TDateTime stamp) {
        return QStringLiteral("<b>%1.</b> Revision am <b>").arg(n) + FormatDateTime(kStampFormat, stamp)
            + QStringLiteral("</b>");
    }, true);
}

// Gives one field of the selected rows, or of the current row when none is selected; an empty list
// gives nothing. Empty values are kept, so calls for different fields match index for index.
QStringList TOrdersRevsions::ChosenValues(const QString& FieldName)
{
    QStringList values;
    if (KM.IsEmpty())
        return values;
    const int count = RubberHandler->Selection.Count();
    if (count == 0) {
        values << KM.FieldByName(FieldName)->AsString();
    } else {
        // The record numbers are copied before the first visit, so the loop does not depend on the
        // selection while VisitRecords moves through the data.
        std::vector<int> records;
        for (int i = 0; i < count; ++i)
            records.push_back(RubberHandler->Selection.Get(i));
        for (int rec : records)
            RubberHandler->VisitRecords(rec, [&](db::DataSet* ds) {
                values << ds->FieldByName(FieldName)->AsString();
            });
    }
    return values;
}

QStringList TOrdersRevsions::ChosenFiles()
{
    QStringList files = ChosenValues(QStringLiteral("Org"));
    files.removeAll(QString());
    return files;
}

// Skips the rows without a path just as ChosenFiles does, so text i belongs to file i. Paths "a",
// "", "c" with texts "1", "2", "3" give the files "a", "c" and the texts "1", "3".
QStringList TOrdersRevsions::ChosenPrinterTexts()
{
    QStringList texts;
    const QStringList orgs = ChosenValues(QStringLiteral("Org"));
    const QStringList printers = ChosenValues(QStringLiteral("Printer"));
    for (int i = 0; i < orgs.size() && i < printers.size(); ++i)
        if (!orgs[i].isEmpty())
            texts << printers[i];
    return texts;
}

void TOrdersRevsions::fviewClick()
{
    for (const QString& file : ChosenFiles())
        ShellOpenFile(QStringLiteral("open"), file, false);
}

void TOrdersRevsions::fcopyClick()
{
    // Called with an empty list too when no row has a path, and AfterCopy follows in either case.
    CopyFilesToClipboard(ChosenFiles());
    AfterCopy();
}

void TOrdersRevsions::FExplorerClick()
{
    if (FolderExists(Folder))
        ShellOpenFile(QStringLiteral("explore"), Folder, false);
}

// Hands over three lists of equal length: the files, their indexes and their texts. For three
// files the indexes are 0, 1, 2, so each file starts out chosen for printing.
void TOrdersRevsions::FPrintClick()
{
    const QStringList files = ChosenFiles();
    if (files.isEmpty() || !OnPrint)
        return;
    QList<int> preselected;
    for (int i = 0; i < files.size(); ++i)
        preselected << i;
    OnPrint(files, preselected, ChosenPrinterTexts());
}

// Builds the drag from the chosen files and runs it. With RunDrag as set in the constructor the
// call returns only when the drop is done or given up.
void TOrdersRevsions::StartFileDrag()
{
    const QStringList files = ChosenFiles();
    if (files.isEmpty())
        return;
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    mime->setUrls(urls);
    // One file gives the fixed singular text; three give "3 Dateien kopieren".
    DragCaption = files.size() == 1 ? QStringLiteral("Eine Datei kopieren")
                                    : QStringLiteral("%1 Dateien kopieren").arg(files.size());
    QPoint hotSpot;
    // The picture shows the file noted by the mouse handler, or the first chosen one when the drag
    // was started some other way.
    const QPixmap image = CreateFileDragImage(RubberHandler->DragFirstFile.isEmpty() ? files.first()
                                                                                     : RubberHandler->DragFirstFile,
                                              DragCaption, hotSpot);
    auto* drag = new QDrag(Grid);
    // From here the drag owns the mime data and deletes it with itself.
    drag->setMimeData(mime);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
    }
    if (RunDrag)
        RunDrag(drag);
    // Deleted from the event loop, also when RunDrag is empty and no drag ran.
    drag->deleteLater();
}

void TOrdersRevsions::FormShow()
{
    ForceForegroundWindow(this);
    Grid->setFocus();
}

// Returning to the window puts the focus back on the grid, because Return opens files only from
// there.
void TOrdersRevsions::changeEvent(QEvent* event)
{
    TForm::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Grid->setFocus();
}

void TOrdersRevsions::closeEvent(QCloseEvent* event)
{
    // Shared with FormClose: whichever of the two runs first saves the placement, and the other
    // one leaves it alone.
    if (!placementSaved_) {
        placementSaved_ = true;
        SaveFormPlacement(this, QString(), kPlacement);
    }
    TForm::closeEvent(event);
}

// Ends the window for good: the print window is closed with it, and OnClosed is told while this
// object still exists, since deleteLater frees it only from the event loop.
void TOrdersRevsions::FormClose(TCloseAction& Action)
{
    if (!placementSaved_) {
        placementSaved_ = true;
        SaveFormPlacement(this, QString(), kPlacement);
    }
    Action = caFree;
    CloseBatchPrint();
    if (OnClosed)
        OnClosed();
    deleteLater();
}

// Escape closes from the window or the grid. Return counts only in the grid; elsewhere it goes on
// to the base class.
bool TOrdersRevsions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched == Grid) {
            fviewClick();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

// Asks for attention for 400 ms at every 500 ms tick. Counting from 0, the third tick stops the
// timer, about 1.5 seconds after its start.
void TOrdersRevsions::Timer1Timer()
{
    QApplication::alert(this, 400);
    if (++flashes_ >= 3)
        Timer1->stop();
}
