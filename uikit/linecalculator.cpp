// Line calculator providers: listing, descriptions, their setup and the setup form.
#include "uikit/linecalculator.h"
#include "foundation/busycursor.h"
#include "foundation/strutils.h"
#include "uikit/suitepipe.h"
#include "platform/colors.h"
#include "foundation/modulelib.h"
#include "platform/textcodec.h"
#include "uikit/dimming.h"
#include "uikit/formlook.h"
#include "uikit/menuhtml.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <vector>

namespace {

const QString kNone = QStringLiteral("<B>Keine</B><br>Schnittstelle benutzen");
const QString kNoDescription = QStringLiteral("<b>Keine Beschreibung</b> der Funktionen");
const QString kUnknownProgram = QStringLiteral("<b>Unbekannte Anwendung</b>");
// Item data slot for the file name; the visible text is only the description. Entry 0 stores an
// empty name here.
constexpr int kFileRole = Qt::UserRole + 1;

bool IsLibraryName(const QString& name)
{
    // The extension alone decides whether a file is loaded as a library or treated as a program:
    // "calc.SO" counts as a library, "calc.so.1" does not.
    return name.endsWith(QLatin1String(".so"), Qt::CaseInsensitive);
}

// Calls a provider export on a buffer of 204,801 bytes holding the text; the
// answer up to its first NUL (the last byte is always NUL).
bool CallProvider(const QString& file, const char* symbol, QString& text)
{
    // This check has to come before Load, because loading a library already runs code from it. A
    // refused file is logged and the call answers false with the text untouched.
    if (!IsTrustedModuleFile(file)) {
        qWarning("Anbieter nicht vertrauenswürdig, übergangen: %s", qUtf8Printable(file));
        return false;
    }
    TModuleLibrary library;
    if (!library.Load(QFileInfo(file).absoluteFilePath()))
        return false;
    using TProviderCall = bool (*)(char*);
    auto call = reinterpret_cast<TProviderCall>(library.Resolve(symbol));
    if (!call)
        return false;
    // The buffer starts zeroed and at most 204,800 bytes are copied in, so the provider always
    // receives NUL-terminated text. It writes its answer over the same buffer.
    std::vector<char> buffer(ProviderBufferSize, 0);
    const QByteArray bytes = ToWin1252(text).left(ProviderBufferSize - 1);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    const bool ok = call(buffer.data());
    // The provider may have filled the buffer to the end; without this NUL, reading the answer as
    // a C string could run past it.
    buffer[ProviderBufferSize - 1] = 0;
    if (ok)
        text = FromWin1252(QByteArray(buffer.data()));
    return ok;
}

// Draws the provider entries as mini-HTML on twice their measured height.
class TProviderDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Measuring needs a live painter but no visible output, so a one-pixel pixmap serves as
        // its device.
        QPixmap scratch(1, 1);
        QPainter painter(&scratch);
        painter.setFont(option.font);
        QRect rect(0, 0, 200, 0);
        MeasureHtmlItem(painter, true, index.data(Qt::DisplayRole).toString(), 200, rect);
        // An entry measured 30 high gets a row of 60; one measured 0 still gets 2, so no row
        // vanishes.
        return QSize(200, qMax(1, rect.height()) * 2);
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? ToQColor(TColor(0x0079E1FF)) : QColor(Qt::white));
        painter->setFont(option.font);
        DrawHtmlItem(*painter, true, index.data(Qt::DisplayRole).toString(), option.rect.adjusted(3, 0, 0, 0),
                     false);
    }
};

} // namespace

QString ProviderDescription(const QString& file)
{
    // Programs are not started just to be described; they get the fixed text. Libraries are loaded
    // and asked, and any failure on the way ends in the "no description" text.
    if (!IsLibraryName(file))
        return kUnknownProgram;
    QString text;
    return CallProvider(file, "ExternalPriceProviderInfo", text) ? text : kNoDescription;
}

int EnumLineCalculatorProviders(const TAddProviderEntry& addEntry, void* data)
{
    TBusyCursorScope busy;
    if (addEntry)
        addEntry(data, kNone, QString(), pkNone);
    const QDir folder(LineCalculatorProviderFolder());
    // The folder is read once, sorted by name, and both passes below walk this same list.
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Name);
    QStringList lowerNames;
    for (const QFileInfo& f : files)
        lowerNames << f.fileName().toLower();
    int count = 0;
    // Pass 0 takes libraries, pass 1 programs, so libraries come first whatever their names.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QFileInfo& f : files) {
            const QString name = f.fileName();
            const bool library = IsLibraryName(name);
            if (pass == 0) {
                // A text file of the same base name hides a library: "Calc.so" is skipped when
                // "calc.TXT" lies beside it, since both sides are compared in lower case.
                if (!library || lowerNames.contains(f.completeBaseName().toLower() + QStringLiteral(".txt")))
                    continue;
            } else if (library || name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) || !f.isExecutable()) {
                continue;
            }
            ++count;
            if (addEntry)
                addEntry(data, ProviderDescription(f.absoluteFilePath()), name, library ? pkLibrary : pkProgram);
        }
    }
    return count;
}

// Works on a copy of the settings and writes back only after the provider reports success, so
// every false return leaves the caller's list as it was. Libraries exchange the list as text
// through the shared buffer, programs through TPipeExChange.
bool RunProviderSetup(TStringListEx& settings, const QString& connectPath, bool serverFlag)
{
    TFormRestore parked;
    TExternalModuleScope running;
    TStringListEx list;
    list.Assign(settings);
    const QString provider = list.GetValue(QStringLiteral("Provider"));
    if (provider.isEmpty())
        return false;
    // The zero-based index of the monitor the user works on, or -1 when there is none.
    list.SetValue(QStringLiteral("Screen"), QString::number(GetTargetMonitor()));
    list.SetValue(QStringLiteral("Verinfo"), QStringLiteral("V5"));
    list.SetValue(QStringLiteral("ConnectPath"), connectPath);
    list.SetValue(QStringLiteral("Server"), serverFlag ? QStringLiteral("1") : QStringLiteral("0"));
    list.SetValue(QStringLiteral("Identy_RessourceName"), QString());
    bool found = false;
    const QString file = ResolveModuleFile(provider, &found);
    QString text = StringListText(list);
    // One byte must stay free for the closing NUL: 204,800 characters pass, 204,801 are refused
    // rather than cut. The limit holds for programs too, as it is tested before the kinds part.
    if (text.size() > ProviderBufferSize - 1 || !found)
        return false;
    if (IsLibraryName(file)) {
        if (!CallProvider(file, "ExternalPriceProviderSetup", text))
            return false;
        settings.Assign(TextToStringList(text));
        return true;
    }
    QStringList lines = list;
    TPipeExChange exchange(nullptr, 1, &lines, connectPath, file);
    if (exchange.Changed())
        settings.Assign(lines);
    return exchange.Changed();
}

// ---------------------------------------------------------------------------

TLineCalculatorSetup::TLineCalculatorSetup(TStringListEx& settings, bool serverFlag, const QString& connectPath,
                                           QWidget* parent)
    : TForm(parent, QStringLiteral("LineCalculatorSetup")), settings_(settings), connectPath_(connectPath),
      serverFlag_(serverFlag)
{
    SetCaption(QStringLiteral("Einstellen"));
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    // Remembered once at construction; FSetupClick compares against this name, not against later
    // changes in the settings.
    startProvider_ = settings_.GetValue(QStringLiteral("Provider"));
    LB = new QListWidget(this);
    LB->setItemDelegate(new TProviderDelegate(LB));
    // The list has the focus and would take Enter, Escape and F4 itself; the filter hands them to
    // the form.
    LB->installEventFilter(this);
    FSetup = new QPushButton(QStringLiteral("Einstellen"), this);
    FSetup->setToolTip(QStringLiteral("F4"));
    FOK = new QPushButton(QStringLiteral("Übernehmen"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FSetup);
    buttons->addWidget(FOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LB);
    layout->addLayout(buttons);
    resize(615, 420);
    // The list is filled before the signals are connected, and entry 0 always arrives first. That
    // is why a row above 0 means a real provider throughout this class.
    EnumLineCalculatorProviders(
        [this](void*, const QString& description, const QString& fileName, int) {
            auto* item = new QListWidgetItem(description, LB);
            item->setData(kFileRole, fileName);
        },
        nullptr);
    connect(LB, &QListWidget::currentRowChanged, this, [this] { selectionChanged(); });
    connect(LB, &QListWidget::itemDoubleClicked, this, [this] {
        if (LB->currentRow() > 0)
            FSetupClick();
        else
            FOKClick();
    });
    connect(FSetup, &QPushButton::clicked, this, [this] { FSetupClick(); });
    connect(FOK, &QPushButton::clicked, this, [this] { FOKClick(); });
    selectProvider();
}

TLineCalculatorSetup::~TLineCalculatorSetup() = default;

QString TLineCalculatorSetup::entryFile(int row) const
{
    const QListWidgetItem* item = LB->item(row);
    return item ? item->data(kFileRole).toString() : QString();
}

void TLineCalculatorSetup::FormShow()
{
    // centred on the main window (not at the screen's corner), wholly on its screen
    if (const QWidget* main = ApplicationMainForm(); main && main != this && main->isVisible()) {
        // Centres frame on frame: with the main window's centre at (960, 540) and an own frame of
        // 615 by 420, the form goes to (653, 330). The placing call then pulls it into the work
        // area where needed.
        move(main->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
        PlaceFormOnMonitor(this, true);
    }
    selectProvider();
    LB->setFocus();
}

// Selects the row of the stored provider, or row 0 when none is stored or its file is no longer
// listed.
void TLineCalculatorSetup::selectProvider()
{
    const QString provider = settings_.GetValue(QStringLiteral("Provider"));
    int row = 0;
    for (int i = 1; i < LB->count() && !provider.isEmpty(); ++i) {
        if (entryFile(i) == provider) {
            row = i;
            break;
        }
    }
    LB->setCurrentRow(row);
    // Called directly because setCurrentRow emits no signal when the row stays the same, and the
    // button state must still be set.
    selectionChanged();
}

void TLineCalculatorSetup::selectionChanged()
{
    FSetup->setEnabled(LB->currentRow() > 0);
}

void TLineCalculatorSetup::FSetupClick()
{
    const int row = LB->currentRow();
    // F4 gets here even while the button is disabled, so the row is tested again.
    if (row <= 0)
        return;
    TStringListEx copy;
    copy.Assign(settings_);
    copy.SetValue(QStringLiteral("Provider"), entryFile(row));
    // An expression belongs to the provider it was made with, so choosing another one than at the
    // start blanks it.
    if (entryFile(row) != startProvider_)
        copy.SetValue(QStringLiteral("EXPRESSION"), QString());
    if (RunProviderSetup(copy, connectPath_, serverFlag_))
        settings_.Assign(copy);
}

void TLineCalculatorSetup::FOKClick()
{
    const int row = LB->currentRow();
    if (row > 0)
        settings_.SetValue(QStringLiteral("Provider"), entryFile(row));
    else
        settings_.clear();
    SetModalResult(mrOk);
}

void TLineCalculatorSetup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        FOKClick();
        return;
    case Qt::Key_Escape:
        SetModalResult(mrCancel);
        return;
    case Qt::Key_F4:
        FSetupClick();
        return;
    default:
        TForm::keyPressEvent(event);
    }
}

bool TLineCalculatorSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LB && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_F4) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            // Answering true stops the list from handling the same key as well.
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

bool ShowLineCalculatorSetup(const QString& price, const QString& stepPrices, TStringListEx& settings,
                             bool serverFlag, const QString& connectPath)
{
    // The form keeps a reference to this copy, so it must outlive the form. On cancel it is
    // dropped, along with anything a provider set-up changed meanwhile.
    TStringListEx work;
    work.Assign(settings);
    QString steps = stepPrices;
    // Keeps the step prices on one line when the list is turned into text: two lines "1" and "2"
    // become "1<br>2".
    steps.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    work.SetValue(QStringLiteral("PRICE"), price);
    work.SetValue(QStringLiteral("ORGPRICE"), price);
    work.SetValue(QStringLiteral("STEPPRICE"), steps);
    auto* form = CreateForm<TLineCalculatorSetup>(work, serverFlag, connectPath);
    const int result = form->ShowModal();
    delete form;
    if (result != mrOk)
        return false;
    // The prices are input for this one call, so they are blanked before the result is copied
    // back.
    for (const char* name : {"PRICE", "ORGPRICE", "STEPPRICE"})
        work.SetValue(QString::fromLatin1(name), QString());
    settings.Assign(work);
    return true;
}
