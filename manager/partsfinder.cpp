// The article search window: the request, filter and details, grid hooks, keys, menus, drops.
#include "manager/partsfinder.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <exception>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTextBlock>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include "editcontrols/fittednumber.h"
#include "editcontrols/dcedit.h"
#include "foundation/apperrors.h"
#include "foundation/blobfields.h"
#include "foundation/busycursor.h"
#include "foundation/filelinks.h"
#include "foundation/messagebox.h"
#include "foundation/orderhelpers.h"
#include "foundation/settings.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "longtext/storage/l2data.h"
#include "longtext/storage/l2preview.h"
#include "manager/articlechooser.h"
#include "manager/articlesearch.h"
#include "manager/articletable.h"
#include "manager/articlewindows.h"
#include "manager/finderadapter.h"
#include "manager/orderprofit.h"
#include "manager/partalias.h"
#include "manager/partlisteditor.h"
#include "manager/suggestcombobox.h"
#include "partlines/article.h"
#include "tablegrids/articledrawing.h"
#include "foundation/currency.h"
#include "partlines/datagrid.h"
#include "partlines/datagridmodel.h"
#include "foundation/drawingsetup.h"
#include "manager/linecopy.h"
#include "manager/linepaste.h"
#include "partlines/pattern.h"
#include "foundation/pricegroups.h"
#include "partlines/stepprices.h"
#include "partlines/gridreaders.h"
#include "platform/db/dbconnection.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"
#include "tablegrids/gridtexthelpers.h"
#include "tablegrids/rowdrag.h"
#include "uikit/flatbutton.h"
#include "uikit/flatcontrols.h"
#include "uikit/formlook.h"
#include "editcontrols/messagebubble.h"
#include "uikit/oxmenu.h"
#include "uikit/placement.h"
#include "uikit/richeditlinks.h"
#include "uikit/rowdrop.h"
#include "editcontrols/textbox.h"
#include "uikit/wavesound.h"

namespace {

// Keys of the user settings that carry the window's state from one showing to the next.
// FormCloseQuery writes the size, place and check states; ReadSettings, SetRequest and FormShow
// read them back. A width or height of 0 stands for "never saved", so both must be above 0 before
// they are used.
const QString kWidthKey = QStringLiteral("FextArtFinderW");
constexpr int kPriceCellPadding = 4;   // the room a cell's text leaves at its sides
constexpr int kPriceMarkRoom = 18;     // a marked sales price starts after its mark (DrawPriceMarks)
// `text` with each of its digits the widest digit of the font: as wide as any number of its form.
QString WithWidestDigits(const QString& text, const QFontMetrics& metrics)
{
    // Digits may differ in width in a proportional font, so each is measured against the widest
    // found so far; on a tie the earlier one stays. If "4" is the widest, "99.999,99" is measured
    // as "44.444,44". Separators, signs and currency text are left as they are and keep their own
    // widths.
    QChar widest = QLatin1Char('0');
    for (char16_t c = u'1'; c <= u'9'; ++c)
        if (metrics.horizontalAdvance(QChar(c)) > metrics.horizontalAdvance(widest))
            widest = QChar(c);
    QString wide = text;
    for (QChar& c : wide)
        if (c.isDigit())
            c = widest;
    return wide;
}
const QString kHeightKey = QStringLiteral("FextArtFinderH");
const QString kFixKey = QStringLiteral("FextArtFinder.ffixpos");
const QString kLeftKey = QStringLiteral("FextArtFinder.Left");
const QString kTopKey = QStringLiteral("FextArtFinder.Top");
const QString kMemoHeightKey = QStringLiteral("FextArtFinder_longtext.Height");
const QString kSPriceKey = QStringLiteral("FextArtFinder.SPriceDirectView");
const QString kScannerKey = QStringLiteral("TFPartsFinder.scanner.Checked");
const QString kStockDirectKey = QStringLiteral("TFPartsFinder.stockdirect.Checked");
const QString kPreviewKey = QStringLiteral("TFPartsFinder.PicturePreview");
const QString kIndexKey = QStringLiteral("TFPartsFinder.LastIndexName");
// Two keys serve one menu item: the first decides whether it is shown at all, the second holds its
// check. BuildMenus ignores a stored check while the first is false, so a hidden item is never on.
const QString kFullStockUsedKey = QStringLiteral("PartsFinder.PutAutoFullStock.Used");
const QString kFullStockKey = QStringLiteral("PartsFinder.PutAutoFullStock.Checked");
const QString kSameKey = QStringLiteral("PartsFinder.SameVKEKWarning.Checked");
const QString kEk0Key = QStringLiteral("PartsFinder_0EKWarning_Checked");
const QString kLinkWarnKey = QStringLiteral("PartsFinder.PARTLINKWARN.Checked");
const QString kPriceWarnKey = QStringLiteral("TFPartsFinderBase.ScannerMode.QuestionBeforePut");
const QString kInsertModeKey = QStringLiteral("TFPartsFinderBase.Put.InsertMode");
// Said by EditArticleClick when its trial edit of the record did not reach the edit state.
const QString kLockMessage = QStringLiteral(
    "<B><FONT size=\"8\"><FONT color=\"#FF0000\">Der Zugriff auf die angegebenen Daten ist im Augenblick "
    "gesperrt.</FONT></B><BR><BR>Wahrscheinlich greift ein anderer Benutzer auf diese Daten gerade zu.<BR>"
    "Warten Sie einen Augenblick, und wiederholen dann den Vorgang.</FONT><BR>");

// The item gets `owner` as its owner but is in no menu yet; the caller adds it. Without a `click`
// its OnClick stays unset, which lets BuildMenus assign handlers that need more than this helper
// offers.
TMenuItem* MakeItem(QObject* owner, const QString& caption, const std::function<void(TMenuItem*)>& click = {})
{
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    if (click)
        item->OnClick = click;
    return item;
}

// A check item that toggles itself and writes its key at once.
TMenuItem* MakeCheckItem(QObject* owner, const QString& caption, const QString& key, bool def,
                         const std::function<void(TMenuItem*)>& after = {})
{
    auto* item = MakeItem(owner, caption);
    // An empty key means a check without memory: it starts at `def`, and the click handler below
    // writes nothing.
    item->SetChecked(key.isEmpty() ? def : UserModeReadBool(key, def));
    // The handler outlives this call, so `key` and `after` are captured by copy. The check is
    // turned over before `after` runs, because handlers such as ApplyPicturePreview read the new
    // state from the item itself.
    item->OnClick = [key, after](TMenuItem* sender) {
        sender->SetChecked(!sender->Checked());
        if (!key.isEmpty())
            UserModeWriteBool(key, sender->Checked());
        if (after)
            after(sender);
    };
    return item;
}

// The caption goes through SetCaption, which takes the button's own markup such as "<br>". The
// height is fixed at 25; a caption of two lines needs a greater one set afterwards, as FlatButton1
// does.
TFlatButton* Button(QWidget* parent, const char* name, const QString& caption, int width, const QString& hint = {})
{
    auto* b = new TFlatButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->SetCaption(caption);
    b->setFixedSize(width, 25);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& caption, int width, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(true);
    // A click must not take the keyboard focus away, so that typing in the search box goes on
    // after one of these buttons was used.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(width, 25);
    b->setToolTip(hint);
    return b;
}

TFlatCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption, int width,
                        const QString& hint = {})
{
    auto* c = new TFlatCheckBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->SetCaption(caption);
    c->setFixedSize(width, 20);
    if (!hint.isEmpty())
        c->setToolTip(hint);
    return c;
}

// Field and index names are compared without regard to case, so "bzk" and "BZK" are the same
// column.
bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

// ---- highlight memo ----

THighLigthMemo::THighLigthMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Focus comes by mouse only; the Tab key passes the memo by.
    setFocusPolicy(Qt::ClickFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // paintEvent draws the text itself, starting at the block the scroll bar's value names. Each
    // scroll and each new text therefore needs the whole viewport painted again, not just the
    // strip a scrolling edit would uncover.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QPlainTextEdit::textChanged, viewport(), qOverload<>(&QWidget::update));
}

// Cuts a line into alternating runs of blanks and of text, in order and without loss, each with a
// flag for a search hit. A hit marks the whole run, not just the letters found: "Rohr 22mm" with
// the word "ROH" gives "Rohr" true, " " false, "22mm" false. An empty line gives no runs.
QList<QPair<QString, bool>> THighLigthMemo::Runs(const QString& line, const QStringList& words)
{
    QList<QPair<QString, bool>> runs;
    QString text = line;
    // Tabs become blanks first, one for one, so that the split below has a single separator to
    // look for.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    int i = 0;
    while (i < text.size()) {
        const bool blank = text[i] == QLatin1Char(' ');
        int j = i;
        while (j < text.size() && (text[j] == QLatin1Char(' ')) == blank)
            ++j;
        const QString run = text.mid(i, j - i);
        // Empty search words are passed over: every string contains the empty one, and each run
        // would count as a hit.
        bool hit = false;
        if (!blank)
            for (const QString& w : words)
                if (!w.isEmpty() && run.contains(w, Qt::CaseInsensitive)) {
                    hit = true;
                    break;
                }
        runs.append({run, hit});
        // `j` is at least `i + 1`, since the character at `i` is of its own kind; the loop moves
        // on with each run and ends.
        i = j;
    }
    return runs;
}

// Replaces the edit's own painting altogether: each block is one unwrapped line, drawn run by run
// from the left, with hits in white bold on red. Selection and text cursor are not drawn.
void THighLigthMemo::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().base());
    const QFontMetrics fm(font());
    const int lineHeight = fm.height();
    const int first = verticalScrollBar()->value();
    const int count = document()->blockCount();
    // The scroll value counts blocks, so `first` is a block number. With a height of 59 and a line
    // height of 13 the division gives 59 / 15 = 3, and blocks 0 to 3 are drawn from the top. The
    // cap at `count - 1` keeps the lookups within the document.
    const int last = std::min(count - 1, first + viewport()->height() / (std::abs(fm.height()) + 2));
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fmBold(bold);
    // The words are borrowed from the owner through a pointer; while none is set the text is drawn
    // plain.
    const QStringList words = SearchWords ? *SearchWords : QStringList();
    int y = 1;
    for (int n = first; n <= last; ++n) {
        int x = 2;
        for (const auto& run : Runs(document()->findBlockByNumber(n).text(), words)) {
            // Runs never mixes blanks and text, so the first character tells the kind. A blank run
            // only moves `x` on, by its width in the plain font.
            if (run.first.startsWith(QLatin1Char(' '))) {
                p.setFont(font());
                x += fm.horizontalAdvance(run.first);
                continue;
            }
            if (run.second) {
                // A hit is measured in the bold font it is drawn in. With the plain width the red
                // box would be too narrow and the next run would be drawn over its end.
                const int w = fmBold.horizontalAdvance(run.first);
                p.fillRect(QRect(x, y, w, lineHeight), QColor(Qt::red));
                p.setFont(bold);
                p.setPen(Qt::white);
                p.drawText(QRect(x, y, w, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, run.first);
                x += w;
            } else {
                const int w = fm.horizontalAdvance(run.first);
                p.setFont(font());
                p.setPen(Qt::black);
                p.drawText(QRect(x, y, w, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, run.first);
                x += w;
            }
        }
        y += fm.height();
    }
}

// ---- the window ----

TPartsFinder::TPartsFinder(QWidget* owner) : TPartsFinderBase(owner)
{
    SetName(QStringLiteral("PartsFinder"));
    SetCaption(QStringLiteral("Artikelauswahl:  F8 übernimmt, F5 übernimmt und schließt"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(610, 350);
    resize(603, 321);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);
    // The order matters: the menus' handlers and FormCreate use the controls made by BuildForm,
    // and FormCreate ends in ReadSettings, which needs the picture panel and the check item
    // "Bildvorschau" from BuildMenus.
    BuildForm();
    BuildMenus();
    FormCreate();
    SetModalOwnerWndParent(this);
}

TPartsFinder::~TPartsFinder()
{
    // The filter sits on the application and the scroll hook on the adapter's table. Both hold
    // this window's address, so they are taken off here; otherwise the next key press or cursor
    // move would call into a window that is gone.
    qApp->removeEventFilter(this);
    if (DBARTMAINEXARTF)
        DBARTMAINEXARTF->SetDataSource(nullptr);
    if (Adapter && Adapter->ArticleTable)
        Adapter->ArticleTable->AfterScroll = nullptr;
}

void TPartsFinder::BuildForm()
{
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    FPARTGLOBALL = ToolButton(top, "FPARTGLOBALL", QStringLiteral("Z"), 25, QStringLiteral("Zuletzt verwendet Alt+Z"));
    FPARTADRESS = ToolButton(top, "FPARTADRESS", QStringLiteral("K"), 25,
                         QStringLiteral("Zuletzt für diesen Kunden verwendet  Alt+K"));
    FPARTMANUALHIT = ToolButton(top, "FPARTMANUALHIT", QStringLiteral("M"), 25, QStringLiteral("Manuelle Historie  Alt+M"));
    FlatButton1 = Button(top, "FlatButton1", QStringLiteral("Artikel<br>übernehmen"), 90,
                         QStringLiteral("F8 übernimmt ohne zu schließen"));
    FlatButton1->setFixedHeight(30);
    FlatSpeedButton3 = Button(top, "FlatSpeedButton3", QStringLiteral("Extra"), 60);
    ffixpos = Button(top, "ffixpos", QStringLiteral("Fix"), 30, QStringLiteral("Fenster fixieren"));
    ffixpos->SetGroupIndex(37);
    ffixpos->SetAllowAllUp(true);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(4, 2, 4, 2);
    topRow->setSpacing(2);
    for (QWidget* w : {FPARTGLOBALL, FPARTADRESS, FPARTMANUALHIT})
        topRow->addWidget(w);
    topRow->addSpacing(8);
    topRow->addWidget(FlatButton1);
    topRow->addStretch(1);
    topRow->addWidget(FlatSpeedButton3);
    topRow->addWidget(ffixpos);

    DBARTMAINEXARTF = new TI_DBGrid(this);
    DBARTMAINEXARTF->setObjectName(QStringLiteral("DBARTMAINEXARTF"));
    DBARTMAINEXARTF->SetReadOnly(true);
    // The grid only shows and marks articles, so cell editing is taken out of the options.
    // dgMultiSelect is what the marking commands rely on, since they collect their rows in
    // SelectedRows.
    DBARTMAINEXARTF->SetOptions((DBARTMAINEXARTF->Options() & ~Opt(dgEditing)) | Opt(dgTitles) | Opt(dgColumnResize)
                                | Opt(dgMultiSelect) | Opt(dgHighlightRow) | Opt(dgIndicator)
                                | Opt(dgTitleClicked));
    DBARTMAINEXARTF->SetDefaultRowHeight(17);
    DBARTMAINEXARTF->AutoSearch = true;
    DBARTMAINEXARTF->UseCustomizeDialog = true;

    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedHeight(59);
    longtext = new THighLigthMemo(Panel5);
    longtext->setObjectName(QStringLiteral("longtext"));
    // The memo gets the address of the window's word list, not a copy. FindBoxChange changes the
    // list in place and only has to repaint the memo for new hits to show.
    longtext->SearchWords = &SearchWords;
    // A first limit only: SetRequest later fixes the height between 30 and 100 from the saved
    // value.
    longtext->setMaximumHeight(90);
    Preview = new TL2Preview(Panel5);
    Preview->setObjectName(QStringLiteral("Preview"));
    Preview->setFixedWidth(40);
    Notes = new TRichEditWithLinks(Panel5);
    Notes->setObjectName(QStringLiteral("Notes"));
    Notes->SetPlainText(true);
    Notes->SetReadOnly(true);
    Notes->setFrameShape(QFrame::NoFrame);
    Notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PicCont = new TFlatPanel(Panel5);
    PicCont->setObjectName(QStringLiteral("PicCont"));
    PicCont->setFixedWidth(80);
    Partimage = new QLabel(PicCont);
    Partimage->setObjectName(QStringLiteral("Partimage"));
    Partimage->setAlignment(Qt::AlignCenter);
    Partimage->setToolTip(QStringLiteral("Zum Öffnen des Bildes rechte Maustaste oder Doppelklick"));
    Partimage->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* picLayout = new QVBoxLayout(PicCont);
    picLayout->setContentsMargins(2, 2, 2, 2);
    picLayout->addWidget(Partimage);
    auto* detail = new QHBoxLayout(Panel5);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(2);
    detail->addWidget(longtext, 1);
    detail->addWidget(Preview);
    detail->addWidget(Notes, 1);
    detail->addWidget(PicCont);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("PanelBottom"));
    flappend = Button(bottom, "flappend", QStringLiteral("Artikel anl&egen"), 100);
    flOk = Button(bottom, "flOk", QStringLiteral("Artikel &übernehmen"), 120, QStringLiteral("F5 übernimmt und schließt"));
    FlatButtonFilterOff = Button(bottom, "FlatButtonFilterOff", QStringLiteral("&Alle zeigen"), 80);
    FlatButtonFilterOff->SetGroupIndex(38);
    FlatButtonFilterOff->SetAllowAllUp(true);
    // Without a filter there is nothing to lift. From here on SetFilterActive and ColumnSearch
    // keep the button in step with the table: enabled while filtered, down while all articles are
    // shown.
    FlatButtonFilterOff->setEnabled(false);
    fclongstrings = CheckBox(bottom, "fclongstrings", QStringLiteral("Langtext übernehmen"), 140,
                             QStringLiteral("Artikelbeschreibung mit übernehmen"));
    SpEKs = Button(bottom, "SpEKs", QStringLiteral("EK"), 25);

    CentrePanel = new QWidget(bottom);
    CentrePanel->setObjectName(QStringLiteral("CentrePanel"));
    CentrePanel->setMinimumSize(160, 34);
    FindBox = new TSuggestComboBox(CentrePanel);
    FindBox->setObjectName(QStringLiteral("FindBox"));
    // Starting places only. LayoutCentre puts the box, its buttons and the progress bar anew
    // whenever the panel changes its size.
    FindBox->setGeometry(4, 8, 149, 22);
    FindBox->SetEmptyText(QStringLiteral("Suchbegriff(e) eingeben/wählen"));
    FindBox->SetEmptyHintOff(true);   // the box's empty text is its one hint
    pgfulls = new QProgressBar(CentrePanel);
    pgfulls->setObjectName(QStringLiteral("pgfulls"));
    pgfulls->setTextVisible(false);
    pgfulls->hide();
    FAsterix = Button(CentrePanel, "FAsterix", QStringLiteral("*ab*"), 36, QStringLiteral("Volltextmode [F6]"));
    FAlias = ToolButton(CentrePanel, "FAlias", QStringLiteral("A"), 22,
                    QStringLiteral("Strg+F3 öffnet Alias-Liste\r\nStrg+Alt+F3 bearbeitet Alias-Liste"));
    FcalcModule = ToolButton(CentrePanel, "FcalcModule", QString(), 25, QStringLiteral("Externe Schnittstelle [F4]"));
    int roomyCentre = 0;   // the centre panel's width with room for the search box's empty texts
    {
        // the longest empty text beside the three buttons, as LayoutCentre places them
        QFont hint = FindBox->font();
        // The empty text has a point size of its own, so it is measured in that size rather than
        // in the box's font.
        hint.setPointSize(TDCCustomChoiceEdit::EmptyTextPointSize(FindBox->logicalDpiY()));
        int text = 0;
        for (const QString& t : {FindBox->EmptyText(), QStringLiteral("Artikelnummer, EAN, Suchbegriff.."),
                                 QStringLiteral("Suchbegriff eingeben/wählen")})
            text = std::max(text, QFontMetrics(hint).horizontalAdvance(t));
        const int box = text + FindBox->ChoiceButtonWidth() + 12;
        // The sum mirrors LayoutCentre from left to right: margin, box, gap and button three
        // times, right margin. With buttons 36, 22 and 25 wide it is the box plus 99. Who changes
        // a gap there must change it here too, or the longest empty text no longer fits.
        roomyCentre = box + 4 + 2 + FAsterix->width() + 2 + FAlias->width() + 2 + FcalcModule->width() + 6;
    }

    auto* right = new QWidget(bottom);
    fca = Button(right, "fca", QStringLiteral("Abbrechen"), 90);
    flfinder = Button(right, "flfinder", QStringLiteral("&Volltextsuche"), 90);
    fca->setEnabled(false);
    flfinder->setEnabled(false);
    fca->setGeometry(0, 4, 90, 25);
    flfinder->setGeometry(0, 4, 90, 25);
    fca->hide();   // shown in the place of "Volltextsuche" while a search runs
    fclose = Button(right, "fclose", QStringLiteral("Schliessen"), 80);
    fclose->move(94, 4);
    scanner = CheckBox(right, "scanner", QStringLiteral("Scanner"), 70, QStringLiteral("F9 schaltet um"));
    scanner->setFixedHeight(19);
    scanner->move(178, 0);
    stockdirect = CheckBox(right, "stockdirect", QStringLiteral("M."), 40,
                           QStringLiteral("Mengen sofort eingeben F7 schaltet um"));
    stockdirect->setFixedHeight(19);
    stockdirect->move(178, 19);
    // The children of this panel are placed by hand and no layout asks for their room, so the size
    // has to be fixed for the bottom row to reserve it.
    right->setFixedSize(250, 38);
    SizeGrip = new QSizeGrip(bottom);

    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(4, 2, 2, 2);
    bottomRow->setSpacing(2);
    auto* leftBox = new QVBoxLayout;
    auto* leftTop = new QHBoxLayout;
    leftTop->addWidget(flappend);
    leftTop->addWidget(flOk);
    leftTop->addWidget(FlatButtonFilterOff);
    auto* leftBottom = new QHBoxLayout;
    leftBottom->addWidget(fclongstrings);
    leftBottom->addWidget(SpEKs);
    leftBottom->addStretch(1);
    leftBox->addLayout(leftTop);
    leftBox->addLayout(leftBottom);
    bottomRow->addLayout(leftBox);
    bottomRow->addWidget(CentrePanel, 1);
    bottomRow->addWidget(right);
    bottomRow->addWidget(SizeGrip, 0, Qt::AlignBottom);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(top);
    column->addWidget(DBARTMAINEXARTF, 1);
    column->addWidget(Panel5);
    column->addWidget(bottom);
    // the bottom row's buttons keep their widths: the window is never narrower than they need
    setMinimumWidth(std::max(minimumWidth(), column->totalMinimumSize().width()));
    // by default the search box has room for its empty texts, as far as the screen allows
    int roomy = minimumWidth() + std::max(0, roomyCentre - CentrePanel->minimumWidth());
    // The screen's width less 60 limits the roomy width only. The minimum set above still holds,
    // as the following resize takes the largest of the present, the minimum and the roomy width.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        roomy = std::min(roomy, screen->availableGeometry().width() - 60);
    resize(std::max({width(), minimumWidth(), roomy}), height());
}

void TPartsFinder::BuildMenus()
{
    oc_popup_print_send = new ToxPopupMenu(this);
    oc_popup_print_send->setObjectName(QStringLiteral("oc_popup_print_send"));
    oc_popup_print_send->SetCaption(QStringLiteral("Extras"));
    // Hands the item back, so that making it, adding it to the "Extras" menu and keeping its
    // pointer fit in one statement. The order of the calls is the order in the menu.
    auto add = [this](TMenuItem* item) {
        oc_popup_print_send->Add(item);
        return item;
    };
    // This item and the next call the same function; its first argument tells pictures (false)
    // from documents (true). The table is asked for at the click, since it changes with each
    // request.
    MNU_PICTURE = add(MakeItem(this, QStringLiteral("Produktbild Drucken/Speichern"), [this](TMenuItem*) {
        if (db::DataSet* t = TPartsFinderBase::ArticleTable())
            OpenArticleDocuments(false, nullptr, *t, DataFolder, SecondCurrency);
    }));
    MNU_DOCUMENTS = add(MakeItem(this, QStringLiteral("Dokument(e) öffnen"), [this](TMenuItem*) {
        if (db::DataSet* t = TPartsFinderBase::ArticleTable())
            OpenArticleDocuments(true, nullptr, *t, DataFolder, SecondCurrency);
    }));
    MNU_COPY = add(MakeItem(this, QStringLiteral("Artikel kopieren"), [this](TMenuItem*) { CopyArticleClick(); }));
    MNU_GOTO = add(MakeItem(this, QStringLiteral("Gehe zum Artikel"), [this](TMenuItem*) { GotoArticleClick(); }));
    MNU_GOTO->SetDefault(true);
    MNU_MARKALL = add(MakeItem(this, QStringLiteral("Alles markieren"), [this](TMenuItem*) { MarkAllClick(); }));
    const bool fullStockUsed = UserModeReadBool(kFullStockUsedKey, false);
    MNU_FULLSTOCKPUT = add(MakeItem(this, QStringLiteral("Automatisch vollen Bestand einfügen")));
    MNU_FULLSTOCKPUT->SetVisible(fullStockUsed);
    // While the item is hidden its stored check is not even read, so a value left from earlier
    // cannot take effect unseen.
    MNU_FULLSTOCKPUT->SetChecked(fullStockUsed && UserModeReadBool(kFullStockKey, false, QString(), true));
    MNU_FULLSTOCKPUT->OnClick = [](TMenuItem* sender) {
        sender->SetChecked(!sender->Checked());
        UserModeWriteBool(kFullStockKey, sender->Checked());
    };
    MNU_EDITPART = add(MakeItem(this, QStringLiteral("Artikel ändern"), [this](TMenuItem*) { EditArticleClick(); }));
    MNU_WARNINGS = add(MakeItem(this, QStringLiteral("Warnungen und Optionen")));
    auto* warnings = new ToxPopupMenu(this);
    MNU_WARNINGS->setMenu(warnings);
    // The drawing hooks ask the items for their check while they paint. A repaint is therefore all
    // it takes for a changed option to show.
    const auto repaintGrid = [this](TMenuItem*) { DBARTMAINEXARTF->update(); DBARTMAINEXARTF->viewport()->update(); };
    MNU_SAMEVKEK = MakeCheckItem(this, QStringLiteral("Zeile bei gleichen EK und VK hervorheben"), kSameKey, true,
                                 repaintGrid);
    MNU_EK0 = MakeCheckItem(this, QStringLiteral("Zeile bei EK 0 hervorheben"), kEk0Key, true, repaintGrid);
    SetPriceMarkMenuImage(MNU_SAMEVKEK, 0);
    SetPriceMarkMenuImage(MNU_EK0, 1);
    MNU_PICTUREPREVIEW = MakeCheckItem(this, QStringLiteral("Bildvorschau"), kPreviewKey, true,
                                       [this](TMenuItem*) { ApplyPicturePreview(); });
    MNU_PARTLINKWARN = MakeCheckItem(this, QStringLiteral("Einfügen von Verbundartikeln nachfragen"), kLinkWarnKey,
                                     false);
    for (TMenuItem* item : {MNU_SAMEVKEK, MNU_EK0, MNU_PICTUREPREVIEW, MNU_PARTLINKWARN})
        warnings->Add(item);
    SPriceDirectView = add(MakeCheckItem(this, QStringLiteral("Sonderpreise direkt anzeigen"), kSPriceKey, true,
                                         [this](TMenuItem*) {
                                             if (DBARTMAINEXARTF->isEnabled())
                                                 DBARTMAINEXARTF->viewport()->update();
                                         }));
    // Hidden until SetRequest finds an adapter that offers special prices outside its direct mode.
    // DBARTMAINEXARTFDrawRichText asks for both visible and checked, so the stored check has no
    // effect while the item is hidden.
    SPriceDirectView->SetVisible(false);
    MNU_NOSTEPINPUT = add(MakeItem(this, QStringLiteral("Keine Aufforderung zur Mengeneingabe<br>bei Staffelpreisen")));
    // This state is kept behind its own pair of functions and not under a key of this window,
    // which is why FormShow reads it again at each showing.
    MNU_NOSTEPINPUT->SetChecked(GetNoStepPriceStockInput());
    MNU_NOSTEPINPUT->OnClick = [](TMenuItem* sender) {
        sender->SetChecked(!sender->Checked());
        SetNoStepPriceStockInput(sender->Checked());
    };
    MNU_ADDALIAS = add(MakeItem(this, QStringLiteral("Artikel zu einem Alias hinzufügen"), [this](TMenuItem*) {
        db::DataSet* t = TPartsFinderBase::ArticleTable();
        if (t && t->Active() && !t->IsEmpty() && !DataFolder.isEmpty())
            AddArticleToAlias(DataFolder, t->FieldByName(QStringLiteral("ID"))->AsInteger());
    }));
    oc_popup_print_send->OnPopup = [this](ToxPopupMenu*) { ExtrasPopup(); };

    // the search box's menu
    auto* findMenu = PopupFindField;
    // The menu acts on the control it was opened for. Cutting works in a line edit only, while
    // copying below also serves a text edit; on any other control nothing happens.
    MNU_CUT = MakeItem(this, QStringLiteral("Ausschneiden"), [this](TMenuItem*) {
        if (auto* edit = qobject_cast<QLineEdit*>(PopupFindField->PopupComponent()))
            edit->cut();
    });
    MNU_COPYTEXT = MakeItem(this, QStringLiteral("Kopieren"), [this](TMenuItem*) {
        QWidget* w = PopupFindField->PopupComponent();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->copy();
        else if (auto* text = qobject_cast<QTextEdit*>(w))
            text->copy();
    });
    MNU_PASTE = MakeItem(this, QStringLiteral("Einfügen"), [this](TMenuItem*) { FindBox->PasteSearchText(); });
    MNU_SELECTALL = MakeItem(this, QStringLiteral("Alles markieren"), [this](TMenuItem*) { FindBox->selectAll(); });
    MNU_OPTIONS = MakeItem(this, QStringLiteral("Optionen"));
    auto* options = new ToxPopupMenu(this);
    MNU_OPTIONS->setMenu(options);
    MNU_SCANUPPER = MakeItem(this, QStringLiteral("Scannermode: Alles in Großschreibung"));
    MNU_SCANMATCH = MakeItem(this, QStringLiteral("Scannermode: Feld Suchbegriffe nutzen"));
    MNU_SCANUPPER->SetVisible(false);
    MNU_SCANMATCH->SetVisible(false);
    MNU_SCANPRICEWARN = MakeCheckItem(this, QStringLiteral("Scannermode: Bei leeren Preis warnen"), kPriceWarnKey, false);
    MNU_INSERTMODE = MakeCheckItem(this, QStringLiteral("Positionen immer an aktueller Position einfügen"),
                                   kInsertModeKey, false);
    // the base made "Eingabefeld immer zuerst aktivieren" as the box menu's only item
    const int at = findMenu->Count();
    for (TMenuItem* item : {MNU_SCANUPPER, MNU_SCANMATCH, MNU_SCANPRICEWARN, MNU_INSERTMODE})
        options->Add(item);
    // The item moves from the box's menu into "Optionen". It is taken out first, because an action
    // may be in several Qt menus at once and would then show in both.
    if (FirstFocusItem) {
        findMenu->removeAction(FirstFocusItem);
        options->Add(FirstFocusItem);
    }
    (void)at;
    for (TMenuItem* item : {MNU_CUT, MNU_COPYTEXT, MNU_PASTE, MakeItem(this, QStringLiteral("-")), MNU_SELECTALL,
                            MakeItem(this, QStringLiteral("-")), MNU_OPTIONS})
        findMenu->Add(item);

    // "Plugin"
    PopupMenuextprinter->SetCaption(QStringLiteral("Plugin"));
    // Gives the menu an entry from the start, so that it is not empty before PluginPopup has first
    // filled it.
    AddPluginPlaceholder();
    PopupMenuextprinter->OnPopup = [this](ToxPopupMenu*) { PluginPopup(); };
}

void TPartsFinder::FormCreate()
{
    // A second call does nothing. Run twice, the set-up would make a second set of helpers and
    // connect the signals again, so that one click would act twice.
    if (formCreated_)
        return;
    formCreated_ = true;
    Tiers = std::make_unique<TStepPrices>();
    DragHandler = new TKVDragDropHandler(this);
    DragHandler->OnGetDragText = [this](QString& text) { text = GetDragText(); };
    // The drop tells no position, so DragDropped gets the cursor's at this moment and decides by
    // it whether the drop hit the target grid.
    DragHandler->OnDrop = [this](QObject*, Qt::DropAction, bool& proceed) { DragDropped(QCursor::pos(), proceed); };

    // notes: plain, read-only; links open through the desktop opener
    Notes->OnHyperlinkClicked = [](QObject*, int, int, const QString& text) { OpenFileLink(text); };
    NotesMenu = new ToxPopupMenu(this);
    NotesMenu->Add(MakeItem(this, QStringLiteral("-")));
    NotesMenu->Add(MakeItem(this, QStringLiteral("Artikel ändern"), [this](TMenuItem*) { EditArticleClick(); }));
    NotesMenu->Add(MakeItem(this, QStringLiteral("Größer"), [this](TMenuItem*) {
        QStringList lines = Notes->toPlainText().split(QLatin1Char('\n'));
        ShowFullMemo(0, 0, true, lines, QStringLiteral("Notizen"), 0, nullptr, 0,
                     QStringLiteral("FPartsFinder.Note.Editor"), false);
    }));
    Notes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Notes, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { NotesMenu->popup(Notes->mapToGlobal(p)); });

    AliasButton = new TVisualPartAlias(FAlias);
    AliasButton->OnSelect = [this](const TIntegerStack& ids) { ShowArticleIds(ids); };
    History = new TArticleHistoryMenu(*this, this);
    History->Attach(FPARTGLOBALL, FPARTADRESS, FPARTMANUALHIT);
    WildcardSetup = new TAsterixSetup(this, QString(), FAsterix);

    BindSearchControls(FindBox, DBARTMAINEXARTF, FcalcModule, pgfulls, fca, flfinder);
    // the window sees every key first (below); the base's own box filter would see them twice
    FindBox->removeEventFilter(this);
    // The filter on the application brings the events of all the program's objects to eventFilter,
    // not just this window's, so eventFilter first sorts out what does not belong here. The
    // destructor takes it off again.
    qApp->installEventFilter(this);

    // the base's part: calculation modules and their button
    auto* calc = new TCalcStringsA(this);
    calc->Finder = this;
    CalcStrings = calc;
    // Has no Qt parent, so FormDestroy deletes it. An error while its button is set up is shown
    // and leaves the rest of the window working.
    CalcPopup = new TPopupCalc;
    try {
        CalcPopup->InitButton(QString(), FcalcModule, QStringLiteral("PARTSEXTERNALNUMBERPASTE"));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    FcalcModule->setText(QString());
    FcalcModule->setArrowType(Qt::DownArrow);   // without a caption: the arrow of a menu button
    FcalcModule->setFixedWidth(25);
    FcalcModule->setVisible(true);
    RecordTotal = 1000;
    FirstPut = true;
    fclongstrings->SetChecked(true);

    // handlers
    FindBox->setContextMenuPolicy(Qt::CustomContextMenu);
    // Whatever was connected to the box's context menu before goes first, so that one right click
    // opens one menu.
    disconnect(FindBox, &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(FindBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PopupFindField->SetPopupComponent(FindBox);
        PopupFindField->popup(FindBox->mapToGlobal(p));
    });
    connect(FindBox, &QLineEdit::textChanged, this, [this] { FindBoxChange(); });
    flfinder->OnClick = [this](QObject*) { SearchClick(); };
    fca->OnClick = [this](QObject*) {
        // The click only raises a flag and gives the focus back; it takes nothing down itself,
        // since it can arrive while the search is still running further up the call stack.
        CancelRequested = true;
        FocusSearchBox();
    };
    FlatButtonFilterOff->OnClick = [this](QObject*) {
        if (FlatButtonFilterOff->Down())
            SetFilterActive(false);
    };
    // The three buttons end in Accept with different codes: 2 closes without taking, 1 takes the
    // article and closes, 6 asks for a new article. FormKeyDown uses the same codes for Esc, F5
    // and Enter.
    fclose->OnClick = [this](QObject*) { Accept(2); };
    flOk->OnClick = [this](QObject*) { Accept(1); };
    flappend->OnClick = [this](QObject*) { Accept(6); };
    FlatButton1->OnClick = [this](QObject*) { InsertSelected(false); };
    FlatSpeedButton3->OnClick = [this](QObject*) {
        oc_popup_print_send->popup(FlatSpeedButton3->mapToGlobal(QPoint(0, FlatSpeedButton3->height())));
    };
    // Popup, not QMenu::popup: the menu is filled with the modules as it opens
    connect(FcalcModule, &QToolButton::clicked, this, [this] {
        const QPoint at = QCursor::pos();
        PopupMenuextprinter->Popup(at.x(), at.y());
    });
    SpEKs->OnClick = [this](QObject*) {
        db::DataSet* t = TPartsFinderBase::ArticleTable();
        // The check stands in the handler itself, so the history stays shut while purchase prices
        // are hidden, whatever the button looks like. An empty table passes on the article 0.
        if (PartsDataDrawingSetup().HidePurchasePrices || !t || !t->Active())
            return;
        ShowPurchasePriceHistory(t->IsEmpty() ? 0 : t->FieldByName(QStringLiteral("ID"))->AsInteger(),
                                 Adapter ? Adapter->Connection : nullptr, QString());
    };
    // The mode is switched here explicitly, and F9 and FormShow do the same after SetChecked: the
    // check box and the mode are two states that have to be set together.
    scanner->OnClick = [this](QObject*) { SetScannerMode(scanner->Checked()); };
    Partimage->installEventFilter(this);
    connect(Partimage, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        MNU_PICTURE->SetEnabled(true);
        MNU_DOCUMENTS->SetEnabled(true);
        oc_popup_print_send->popup(Partimage->mapToGlobal(p));
    });

    // grid hooks
    DBARTMAINEXARTF->OnDrawColumn = [this](db::DataSet* ds, TGridCanvas& c, dbgrids::TColumn* col) {
        DBARTMAINEXARTFDrawColumn(ds, c, col);
    };
    DBARTMAINEXARTF->OnDrawTextFormat = [this](db::Field* field, QString& text) {
        DBARTMAINEXARTFDrawTextFormat(field, text);
    };
    DBARTMAINEXARTF->OnBeforeHint = [this](db::Field* field, QString& text) { GetCellText(field, text, true); };
    DBARTMAINEXARTF->OnDrawRichText = [this](TGridCanvas& c, db::Field* field, const QRect& r, QString& text,
                                             bool& draw, TGridDrawState state) {
        DBARTMAINEXARTFDrawRichText(c, field, r, text, draw, state);
    };
    DBARTMAINEXARTF->OnTitleClick = [this](dbgrids::TColumn* col) {
        QString name;
        // The name comes back from the index activation and becomes SearchIndexName. The next
        // search starts with that index and marks its column.
        ActivateIndexForColumn(col, {}, name);
        SearchIndexName = name;
    };
    DBARTMAINEXARTF->OnLocate = [this](db::DataSet* ds, const QString& keyFields, const QVariant& value, int,
                                       bool& locate, QString& caption) {
        ColumnSearch(ds, keyFields, value, locate, caption);
    };
    DBARTMAINEXARTF->OnEditorGetConvert = [](db::DataSet*, QStringList& show, QStringList& keys, db::Field* field) {
        BuildColumnPickList(show, keys, field);
    };
    DBARTMAINEXARTF->OnDblClick = [this](QObject*) {
        // A double click takes the article only while FirstPut is set, which FormCreate does.
        if (FirstPut)
            Accept(1);
    };
    DBARTMAINEXARTF->OnGetDragText = [this](QString& text) { text = GetDragText(); };
    DBARTMAINEXARTF->OnGetBookMarkString = [this](QString& text) { text = GetBookmarkText(); };
    DBARTMAINEXARTF->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
        // The uppermost 20 pixels hold the titles: a press there neither opens the menu nor starts
        // a drag, which leaves title clicks and column resizing alone.
        if (y <= 20)
            return;
        if (button == Qt::RightButton) {
            db::Field* f = DBARTMAINEXARTF->GetSelectedField();
            const QString name = f ? f->FieldName() : QString();
            // On the columns LAART and GRUP this handler opens no menu; a right click on any other
            // column, or with no field selected, opens "Extras".
            if (!SameText(name, QStringLiteral("LAART")) && !SameText(name, QStringLiteral("GRUP"))) {
                MNU_PICTURE->SetEnabled(true);
                MNU_DOCUMENTS->SetEnabled(true);
                oc_popup_print_send->popup(DBARTMAINEXARTF->mapToGlobal(QPoint(x, y)));
            }
        } else {
            // Only remembers the press. The drag begins in eventFilter, once the pointer has moved
            // far enough with the left button held, so a plain click still just selects a row.
            pressed_ = true;
            pressPos_ = QPoint(x, y);
        }
    };
    DBARTMAINEXARTF->viewport()->installEventFilter(this);
    DropReceiver = new TGridDropReceiver(DBARTMAINEXARTF, [] { return GlobalDataIdent(); },
                                         [this](int kind, int code, int number) { RowDropReceived(kind, code, number); });

    // Comes last, since it sets check boxes and calls ApplyPicturePreview, which needs the
    // finished menus and the detail panel.
    ReadSettings();
    ApplyFormLook(this, false);
}

void TPartsFinder::ReadSettings()
{
    const int w = UserModeReadInteger(kWidthKey, 0);
    const int h = UserModeReadInteger(kHeightKey, 0);
    // A saved size may be below today's minimum, for instance when the buttons need more room than
    // before. Against a minimum of 610 a saved width of 500 gives 610.
    if (w > 0 && h > 0)
        resize(std::max(w, minimumWidth()), std::max(h, minimumHeight()));
    ffixpos->SetDown(UserModeReadBool(kFixKey, true));
    scanner->SetChecked(UserModeReadBool(kScannerKey, false));
    stockdirect->SetChecked(UserModeReadBool(kStockDirectKey, false));
    ApplyPicturePreview();
}

void TPartsFinder::ApplyPicturePreview()
{
    PicCont->setVisible(MNU_PICTUREPREVIEW->Checked());
    // The details are read again because ShowArticleDetails leaves the picture out while the
    // preview is off. Without this a panel switched on would still show the picture of an earlier
    // row.
    RefreshDetails();
}

void TPartsFinder::FormDestroy()
{
    delete CalcPopup;
    // PluginPopup tests this pointer, so it is cleared together with the object.
    CalcPopup = nullptr;
    Tiers.reset();
}

// ---- request ----

TDataGrid* TPartsFinder::TargetGrid() const { return Adapter ? Adapter->TargetGrid : nullptr; }

TDataGridModel* TPartsFinder::TargetModel() const
{
    // Null when there is no adapter or no target grid. Callers have to test for it, as the finder
    // also works without a list to insert into.
    return Adapter && Adapter->TargetGrid ? Adapter->TargetGrid->GridModel() : nullptr;
}

bool TPartsFinder::PurchaseMode() const
{
    // Decides whether a request from the column "Einzelbetrag" leads to the purchase or the sales
    // price (see BuildColumns). Without an adapter or a pattern it is false, which means the sales
    // price.
    return Adapter && Adapter->Pattern && Adapter->Pattern->DocumentKind == 3 && GetTorvelSettings().Row903 != 0;
}

namespace {
QString ArticlesNotReadLeadIn() { return SBErrorPrefix() + QStringLiteral("Die Artikel konnten nicht neu gelesen werden.<BR>"); }
} // namespace

void TPartsFinder::SetRequest(const QString& request)
{
    // called through the meta-object as well: nothing unwinds through it
    try {
        // The adapter does not travel in the request's text but as a pointer in ChannelData, which
        // therefore has to be set before this call. Errors from reading the text and from the
        // request itself both end in the handler below.
        SetRequest(ChannelPointer<TPartsFinderCustomInterface>(ChannelData),
                   TPartsFinderCustomInterface::ParseRequest(request));
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, ArticlesNotReadLeadIn());
    }
}

void TPartsFinder::SetRequest(TPartsFinderCustomInterface* adapter, const TFinderRequest& r)
{
    // Prepares the window for one request: adapter and table first, then columns, place, layout,
    // rights and details, and the search index at the end. The busy cursor lasts until the method
    // is left, also by an exception.
    TBusyCursorScope busy;
    Adapter = adapter;
    db::SqlTable* table = Adapter ? Adapter->ArticleTable : nullptr;
    try {
        // An open table is read again, so that changes made elsewhere since the last request show.
        // If that fails for another reason than an unreachable server, the error is said and the
        // request goes on with the table as it is.
        if (table && table->Active())
            table->Refresh();
    } catch (const std::exception& e) {
        if (ServerUnreachable(e))
            throw;   // no window without the server: the caller says it once
        ShowExceptionMessage(e, ArticlesNotReadLeadIn());
    }
    SecondCurrency = r.SecondCurrency;
    NetPrices = r.Net;
    RequestColumn = r.Column;
    RequestRow = r.Row;
    RequestPoint = r.ScreenPoint;
    RequestFieldName = r.FieldName;
    // Bounds the cell's text to 1000 characters; FormShow looks up the article with it.
    RequestText = r.CellText.left(1000);

    // The index the asking window had set. Searches and title clicks change the table's index, and
    // FormCloseQuery puts this one back.
    requestIndex_ = table ? table->IndexName() : QString();
    DataSourceFinder->SetDataSet(table);
    DBARTMAINEXARTF->SetDataSource(DataSourceFinder);
    // Each move of the table's cursor shows the new row's details. The hook captures this window,
    // which is why the destructor clears it.
    if (table)
        table->AfterScroll = [this](db::DataSet&) { ShowArticleDetails(); };

    BuildColumns();
    // ReadSettings runs only once, at creation, while a window may serve several requests; so size
    // and pin are taken from the settings anew here.
    const int w = UserModeReadInteger(kWidthKey, 0);
    const int h = UserModeReadInteger(kHeightKey, 0);
    if (w > 0 && h > 0)
        resize(std::max(w, minimumWidth()), std::max(h, minimumHeight()));
    ffixpos->SetDown(UserModeReadBool(kFixKey, true));
    // The point may lie on no screen, say after a monitor was unplugged. Then the primary screen
    // counts, and without one a plain area of 1024 by 768.
    QScreen* screen = QGuiApplication::screenAt(RequestPoint);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QPoint at = RequestPoint;
    // A pinned window goes to its saved place instead of to the asking cell. With nothing saved
    // that is the upper right corner: QRect's right() is the last pixel inside, so an area from 0
    // to 1919 and a width of 800 give 1919 + 1 - 800 = 1120.
    if (ffixpos->Down())
        at = QPoint(UserModeReadInteger(kLeftKey, work.right() + 1 - width()), UserModeReadInteger(kTopKey, work.top()));
    move(at);
    // A window that would reach below the work area goes above the asking row instead. At y 700
    // with a height of 400, an area ending at 1040 and a row of 20, it moves to 700 - 400 - 20 =
    // 280. The row is clamped to the model's range, and 40 stands in when no row height is known.
    if (y() + height() > work.bottom() + 1) {
        int cell = 0;
        if (TDataGrid* g = TargetGrid())
            if (TDataGridModel* m = g->GridModel())
                cell = m->RowHeights(std::clamp(RequestRow, 0, std::max(0, m->RowCount() - 1)));
        move(x(), y() - height() - (cell > 0 ? cell : 40));
    }
    PlaceForm(this);

    // A missing value reads as 0 and becomes 30; a larger one is cut at 100. The panel around the
    // memo follows it but never goes below 59.
    longtext->setFixedHeight(std::clamp(UserModeReadInteger(kMemoHeightKey, 0), 30, 100));
    Panel5->setFixedHeight(std::max(59, longtext->height()));
    // The choice is offered only where it has an effect: in direct mode the special prices are
    // drawn whatever the menu says.
    SPriceDirectView->SetVisible(Adapter && Adapter->SpecialPriceProvider && !Adapter->SpecialPriceProvider->DirectMode);
    SPriceDirectView->SetChecked(UserModeReadBool(kSPriceKey, true));

    // the columns were built anew: the saved layout goes over them, under the adapter's name when it gives one
    DBARTMAINEXARTF->LayoutKey = Adapter ? Adapter->LayoutName : QString();
    DBARTMAINEXARTF->Columns()->LoadLayout(true);
    // Puts the cell cursor on the column that matches the asking cell. FocusCell counts the shown
    // columns plus the indicator, not the whole collection: the fourth visible column with an
    // indicator of one is cell 4. A column hidden by the saved layout is left alone.
    for (int i = 0; i < DBARTMAINEXARTF->Columns()->Count(); ++i) {
        dbgrids::TColumn* c = DBARTMAINEXARTF->Columns()->Items(i);
        if (!SelectColumnField.isEmpty() && SameText(c->FieldName(), SelectColumnField) && c->Visible()) {
            const auto& visible = DBARTMAINEXARTF->VisibleColumns();
            const auto it = std::find(visible.begin(), visible.end(), c);
            if (it != visible.end())
                DBARTMAINEXARTF->FocusCell(int(it - visible.begin()) + DBARTMAINEXARTF->IndicatorOffset(),
                                           DBARTMAINEXARTF->Row());
        }
    }
    // Creating and changing articles share one condition: an editor is there, the adapter does not
    // restrict editing, and it forbids neither new articles nor changes.
    const bool editing = EditingPossible() && Adapter && !Adapter->NoNewArticles && !Adapter->NoArticleEdit;
    flappend->setEnabled(editing);
    MNU_EDITPART->SetEnabled(editing);

    // The details are switched on once columns and layout stand, and are shown by hand, because no
    // cursor move need follow that would do it.
    DetailsEnabled = true;
    ShowArticleDetails();
    FindBox->SetHistoryNumber(3);
    DBARTMAINEXARTF->SetImages(PartsDataDrawing().ImageList);
    CountArticles();

    // The articles the target list already holds, collected anew for each request. Counting starts
    // at row 1; rows without an article are left out.
    TargetIds.clear();
    if (TDataGridModel* m = TargetModel())
        for (int row = 1; row < m->RowCount(); ++row)
            if (m->HasArticle(row))
                TargetIds.append(m->GetArticleID(row));

    // Chooses the first search index from the asking column: the article number gives ARTN, the
    // first description BZK. For another column, such as the quantity, ARTN is taken if the target
    // has an article number column, otherwise the name stays empty. A column of -1 keeps the index
    // of before.
    if (RequestColumn != -1) {
        SearchIndexName.clear();
        TDataGridModel* m = TargetModel();
        const QString field = m ? m->ColumnFieldName(RequestColumn) : RequestFieldName;
        if (SameText(field, QStringLiteral("Artikelnummer")))
            SearchIndexName = QStringLiteral("ARTN");
        else if (SameText(field, QStringLiteral("Bezeichnung1")))
            SearchIndexName = QStringLiteral("BZK");
        if (SearchIndexName.isEmpty() && m && m->IndexOfFieldName(u"Artikelnummer") >= 0)
            SearchIndexName = QStringLiteral("ARTN");
    }
}

void TPartsFinder::BuildColumns()
{
    dbgrids::TDBGridColumns& cols = *DBARTMAINEXARTF->Columns();
    // The columns are cleared and built inside one update. They have to be made anew for each
    // request, because captions, widths and price kind depend on the settings and on net or gross.
    cols.BeginUpdate();
    cols.Clear();
    const TSettings& settings = GetTorvelSettings();
    // The caption from the settings when there is one at `i`; a list that is too short or an entry
    // of blanks gives the built-in one.
    const auto caption = [&](int i, const char* def) {
        const QString c = i < int(settings.ArticleFieldCaptions.size()) ? settings.ArticleFieldCaptions[size_t(i)]
                                                                         : QString();
        return c.trimmed().isEmpty() ? QString::fromUtf8(def) : c;
    };
    // the group column as wide as the widest group name with a discount
    int groupWidth = 100;
    // The width stays between 100 and 200: the widest name with a sample discount counts, so 60
    // becomes 100 and 240 becomes 200. Without price groups it is 100.
    if (settings.PriceGroups) {
        const QFontMetrics fm(DBARTMAINEXARTF->font());
        for (int i = 0; i < settings.PriceGroups->Count(); ++i)
            if (const TPartGroup* g = settings.PriceGroups->GetGroup(i))
                groupWidth = std::max(groupWidth, fm.horizontalAdvance(g->Name + QStringLiteral(" R:10%")));
    }
    groupWidth = std::min(groupWidth, 200);
    const QString kind = NetPrices ? QStringLiteral("Netto") : QStringLiteral("Brutto");
    struct Col {
        QString field, caption;
        int width;
        bool indexed, visible;
    };
    // The rows are in the order of field, caption, width, indexed, visible, and their sequence is
    // the columns' first order. Fields with false at the end are created hidden. The saved layout
    // is laid over all this later, in SetRequest.
    std::vector<Col> list = {
        {"LAART", "Lager ?", 25, true, true},
        {"GRUP", "Gruppe", groupWidth, true, true},
        {"BST", "Bestand", 30, false, true},
        {"BZK", caption(0, "Bezeichnung1"), 120, true, true},
        {"BZL", caption(1, "Bezeichnung2"), 90, false, true},
        {"ARTN", "Art.nummer", 85, true, true},
        {"BSTN", caption(2, "Bestellnummer"), 85, true, true},
        {"MATRIX", "Formel", 30, true, false},
        {"EKEU", "EK/" + kind, 60, false, true},
        {"MiddEK", "Liste/EK(" + kind + ")", 57, false, true},
        {"VKEU", "VK/" + kind, 57, false, true},
        {"MATCH2", "Gewinn", 25, false, true},
        {"THUMBNAIL", "Staffelpreis", 57, false, true},
        {"GR", "Info", 40, false, true},
        {"COLL1", "Dokumente", 50, false, true},
        {"MATCH0", "Suchbegriffe", 50, true, true},
        {"EINH", "Einheit", 50, false, true},
    };
    // Five free fields, Worker1 to Worker5, named from the settings. With only two names given,
    // Worker3 is called "Info 3"; a name of blanks counts as missing.
    for (int i = 0; i < 5; ++i) {
        QString c = i < settings.InfoList.size() ? settings.InfoList[i].trimmed() : QString();
        if (c.isEmpty())
            c = QStringLiteral("Info %1").arg(i + 1);
        list.push_back({QStringLiteral("Worker%1").arg(i + 1), c, 25, true, false});
    }
    list.push_back({"WEIGHT", "Gewicht", 30, false, false});
    list.push_back({"PACKUNIT", "VPE", 30, false, false});
    list.push_back({"EAN", "EAN", 30, true, false});
    // The price columns hold a price of five places whole in the grid's font (the widths
    // above are the original's for a narrower font), the bold sales price too.
    const QFontMetrics gridFont(DBARTMAINEXARTF->font());
    // The sample amount is 9999999 / 100 = 99999.99, computed exactly so that no binary fraction
    // disturbs the mask. The currency text is part of the measure, so the width follows the
    // request's currency.
    const QString widePrice = WithWidestDigits(
        (TExactAmount::FromInt(9999999) / TExactAmount::FromInt(100)).Format(GetPriceMask(true)) +
            (SecondCurrency ? GetTorvelSettings().AlterCurrency.GetSuffix() : GetMainCurrencyText()),
        gridFont);
    // the stock column likewise holds a stock of six places whole, also a negative one with its
    // mark; a larger one shows as "###" with the whole number in its hint
    const QString wideStock = WithWidestDigits(FormatStockText(-999999.99), gridFont);
    for (const Col& c : list) {
        const bool price =
            c.field == QLatin1String("EKEU") || c.field == QLatin1String("MiddEK") || c.field == QLatin1String("VKEU");
        int width = c.width;
        if (c.field == QLatin1String("BST"))
            width = std::max(width, gridFont.horizontalAdvance(wideStock) + kPriceCellPadding);
        if (price) {
            // VKEU has three demands on its width, and the largest wins. With 60 for the plain and
            // 66 for the bold sample these are 60 + 4, 66 + 4 and 60 + 18, so the column becomes
            // 78 wide unless the table above asks for more.
            QFont font = DBARTMAINEXARTF->font();
            const int plain = QFontMetrics(font).horizontalAdvance(widePrice);
            width = std::max(width, plain + kPriceCellPadding);
            if (c.field == QLatin1String("VKEU")) {
                // bold, or after the mark of a VK the same as the EK
                font.setBold(true);
                width = std::max({width, QFontMetrics(font).horizontalAdvance(widePrice) + kPriceCellPadding,
                                  plain + kPriceMarkRoom});
            }
        }
        dbgrids::TColumn* col = AddStyledGridColumn(false, cols, c.field, c.caption, width, c.visible, c.indexed);
        if (price)
            col->SetDisplayFormat(QStringLiteral("%g"));
    }
    cols.EndUpdate();

    // Translates the asking cell's field into the finder's column, which SetRequest then focuses.
    // A field without a counterpart leaves the name empty, and no column is chosen.
    const QString f = RequestFieldName;
    SelectColumnField.clear();
    if (SameText(f, QStringLiteral("Bezeichnung1")))
        SelectColumnField = QStringLiteral("BZK");
    else if (SameText(f, QStringLiteral("Bezeichnung2")))
        SelectColumnField = QStringLiteral("BZL");
    else if (SameText(f, QStringLiteral("Artikelnummer")))
        SelectColumnField = QStringLiteral("ARTN");
    else if (SameText(f, QStringLiteral("Stueck")))
        SelectColumnField = QStringLiteral("BST");
    else if (SameText(f, QStringLiteral("Einzelbetrag")))
        SelectColumnField = PurchaseMode() ? QStringLiteral("EKEU") : QStringLiteral("VKEU");
    else if (SameText(f, QStringLiteral("BestellNummer")))
        SelectColumnField = QStringLiteral("BSTN");
}

// ---- show and close ----

void TPartsFinder::FormShow()
{
    // Opens the way for the next close to save again; the flag keeps FormCloseQuery from doing its
    // work twice for one showing.
    closeQueried_ = false;
    db::DbConnection* conn = Connection();
    DataFolder = conn ? conn->Path() : QString();
    // The folder ends in a slash from here on, or is empty without a connection. Empty means "no
    // folder" to the alias commands, so no slash is added to it.
    if (!DataFolder.isEmpty() && !DataFolder.endsWith(QLatin1Char('/')))
        DataFolder += QLatin1Char('/');
    if (!DataFolder.isEmpty())
        History->Store.SetFolder(DataFolder);
    // Comes after the folder was set, so that the history shows the entries of this database.
    History->FormShow();
    AliasButton->Connection = conn;
    AliasButton->SetVisible(!NoHistories());
    // Read anew at each showing, since ReadSettings does it only at creation. Setting the check is
    // not enough; SetScannerMode then brings the window into line with it.
    scanner->SetChecked(UserModeReadBool(kScannerKey, false));
    stockdirect->SetChecked(UserModeReadBool(kStockDirectKey, false));
    SetScannerMode(scanner->Checked());
    if (Adapter && Adapter->Pattern)
        fclongstrings->SetChecked(GetFinderLongTextOption(*Adapter->Pattern, QString()));
    MNU_NOSTEPINPUT->SetChecked(GetNoStepPriceStockInput());
    // The last step, when modes and options are set: the cursor goes to the article that the
    // asking cell's text names.
    LocateTargetArticle(TargetGrid(), RequestText);
}

void TPartsFinder::FormCloseQuery(bool& canClose)
{
    TPartsFinderBase::FormCloseQuery(canClose);
    // The base may refuse the close, and then nothing is saved. After a first pass the flag skips
    // the rest, because FormClose calls this method again. It is set before the work, so an error
    // on the way does not bring a second round of messages.
    if (!canClose || closeQueried_)
        return;
    closeQueried_ = true;
    HideMessageBubble();
    try {
        // An error here is told but does not keep the window open; size, place and sort order
        // below are still dealt with.
        History->Store.Save();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Suchverlauf konnte nicht gespeichert werden.<BR>"));
    }
    UserModeWriteInteger(kWidthKey, width());
    UserModeWriteInteger(kHeightKey, height());
    UserModeWriteBool(kFixKey, ffixpos->Down());
    UserModeWriteInteger(kLeftKey, x());
    UserModeWriteInteger(kTopKey, y());
    UserModeWriteInteger(kMemoHeightKey, longtext->height());
    UserModeWriteBool(kScannerKey, scanner->Checked());
    UserModeWriteBool(kStockDirectKey, stockdirect->Checked());
    try {
        if (db::DataSet* t = TPartsFinderBase::ArticleTable()) {
            // The name of the last index is stored before the asking window's index is put back;
            // the other way round the asking window's own would be stored.
            UserModeWriteString(kIndexKey, t->IndexName());
            // the asking window seeks on its own index afterwards
            if (t->Active() && t->IndexName() != requestIndex_)
                t->SetIndexName(requestIndex_);
        }
    } catch (const std::exception& e) {
        // A search has said once that the server is away; closing does not say it again.
        if (!(ServerUnreachable(e) && ServerAwayTold()))
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Sortierung der Artikel konnte nicht "
                                                                     "zurückgestellt werden.<BR>"));
    }
    if (Adapter && Adapter->Pattern)
        SetFinderLongTextOption(*Adapter->Pattern, GetFinderLongTextOption(*Adapter->Pattern, QString()), QString());
}

void TPartsFinder::FormClose(TCloseAction& action)
{
    // Goes through the same query, so that a close that did not ask before still saves. A refusal
    // becomes caNone, and the window stays.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose)
        action = caNone;
}

// ---- filter and details ----

void TPartsFinder::SetFilterActive(bool on)
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    if (!t || !t->Active())
        return;
    std::exception_ptr failure;
    // The table is touched only when the state really changes, but the button below is brought
    // into line in any case.
    if (on != t->Filtered()) {
        try {
            // the marked row stays where it is on screen while the list changes under it
            DBARTMAINEXARTF->SaveRowPosition();
            // An empty filter is never switched on, so asking for `on` without one leaves all
            // articles shown.
            t->SetFiltered(on && !t->Filter().isEmpty());
            DBARTMAINEXARTF->RestoreRowPosition();
        } catch (const std::exception& e) {
            // The error is kept rather than thrown at once: the button has to show the table's
            // true state first, and only then does the error go on to the search or the taking.
            if (Searching() || takingArticles_ > 0)
                failure = std::current_exception();   // the search or the taking says once what stopped it
            else
                ShowExceptionMessage(e, SBErrorPrefix() + (on ? QStringLiteral("Die Suchtreffer konnten nicht gezeigt werden.<BR>")
                                                              : QStringLiteral("Die Artikel konnten nicht alle gezeigt werden.<BR>")));
        }
    }
    // Read back from the table instead of taken from `on`, since the switch may have failed or
    // there was no filter to apply.
    const bool filtered = t->Filtered();
    FlatButtonFilterOff->SetDown(!filtered);
    FlatButtonFilterOff->setEnabled(filtered);
    if (failure)
        std::rethrow_exception(failure);
}

void TPartsFinder::ShowArticleIds(const TIntegerStack& ids)
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    if (!t || !t->Active())
        return;
    try {
        // The search and the marking move the cursor over many rows. Loading texts and picture for
        // each would be slow, so the details rest until the end.
        DetailsEnabled = false;
        FullSearch(&ids.Ids, QString(), 0);
        if (ids.MarkAll) {
            TBookmarkList* marks = DBARTMAINEXARTF->SelectedRows();
            marks->Clear();
            int marked = 0;
            // Stops once more than 1000 rows are marked. Every twentieth row brings a pause of 10
            // ms and a repaint, so the marks can be seen growing; 1000 rows cost about half a
            // second in pauses.
            for (t->First(); !t->Eof() && marked <= 1000; t->Next()) {
                marks->SetCurrentRowSelected(true);
                if (++marked % 20 == 0) {
                    QThread::msleep(10);
                    DBARTMAINEXARTF->viewport()->repaint();
                }
            }
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    // Stands behind the handler, so that an error does not leave the details switched off for
    // good.
    DetailsEnabled = true;
    ShowArticleDetails();
    FocusSearchBox();
}

void TPartsFinder::ShowArticleDetails()
{
    if (!DetailsEnabled)
        return;
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    // While the table's controls are disabled its cursor is only passing through; the details
    // would belong to a row nobody is to see.
    if (!t || !t->Active() || t->ControlsDisabled())
        return;
    try {
        if (t->IsEmpty()) {
            // With no article the texts and the picture are emptied, so that nothing of the last
            // one remains beside an empty list.
            longtext->setPlainText(QString());
            Notes->setPlainText(QString());
            if (MNU_PICTUREPREVIEW->Checked())
                LoadPictureStream(*Partimage, PicCont, QByteArray(), 0);
            return;
        }
        QString memo = t->FieldByName(QStringLiteral("MEM"))->AsString();
        // Windows line ends become blanks, because the memo draws each block as one line and has
        // little height.
        memo.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        longtext->setPlainText(memo);
        if (db::Field* intern = t->FindField(QStringLiteral("INTERN")))
            Notes->setPlainText(intern->AsString());
        // The picture is loaded only while the preview is shown, which spares unpacking it at each
        // row. IMG and GCLASS are looked up first, so a table without them gives an empty picture
        // and the kind 0.
        if (MNU_PICTUREPREVIEW->Checked()) {
            QByteArray picture;
            if (t->FindField(QStringLiteral("IMG")))
                LoadBlobDecompressed(*t, QStringLiteral("IMG"), picture);
            const int kind = t->FindField(QStringLiteral("GCLASS")) ? t->FieldByName(QStringLiteral("GCLASS"))->AsInteger()
                                                                      : 0;
            LoadPictureStream(*Partimage, PicCont, picture, kind);
        }
        if (db::DbConnection* conn = Connection()) {
            const int id = t->FieldByName(QStringLiteral("ID"))->AsInteger();
            QString root = GetPartsRootFolder(conn->Path());
            if (!root.isEmpty() && !root.endsWith(QLatin1Char('/')))
                root += QLatin1Char('/');
            // The preview's file is named after the article's ID: root "/data/parts/" and ID 57
            // give "/data/parts/57" with the extension AppendRVFExt adds.
            Preview->SetFileName(root + TOrderL2Data::AppendRVFExt(QString::number(id)));
        }
    } catch (const std::exception&) {
        // damaged details of one article (picture, texts) leave them empty; the row stays usable and is taken as it is
    }
}

void TPartsFinder::FindBoxChange()
{
    // Blanks alone are no search, so the button stays off. Enter in the box asks this same state
    // before it starts one.
    flfinder->setEnabled(!FindBox->Text().trimmed().isEmpty());
    SplitSearchWords(SearchWords, FindBox->Text());
    DBARTMAINEXARTF->viewport()->update();
    longtext->viewport()->update();
}

void TPartsFinder::SearchClick()
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    // While a search runs a second one is refused, as clicks and keys may still come in during the
    // first.
    if (!t || !t->Active() || Searching())
        return;
    try {
        // Changing the box's text passes through FindBoxChange, so the highlighted words always
        // fit the text that is searched.
        FindBox->SetText(FindBox->Text().trimmed());
        DetailsEnabled = false;
        if (!FullSearch(nullptr, SearchIndexName, WildcardSetup ? WildcardSetup->Mode() : 0)) {
            // what stopped the search was said; no lookup after it fails the same way
            DetailsEnabled = true;
            FocusSearchBox();
            return;
        }
        // Marks the column whose index the search used. An empty index name marks none.
        for (int i = 0; i < DBARTMAINEXARTF->Columns()->Count(); ++i) {
            dbgrids::TColumn* c = DBARTMAINEXARTF->Columns()->Items(i);
            if (!SearchIndexName.isEmpty() && SameText(c->FieldName(), SearchIndexName))
                SetColumnIndexStyle(c, 1);
        }
        LocateAfterSearch(scanner->Checked(), MNU_SCANPRICEWARN->Checked());
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    DetailsEnabled = true;
    ShowArticleDetails();
    FocusSearchBox();
}

void TPartsFinder::FocusSearchBox()
{
    // A hidden or disabled box would not take the focus properly, so it then stays where it is.
    if (FindBox->isEnabled() && FindBox->isVisible())
        FindBox->setFocus();
}

// ---- grid hooks ----

void TPartsFinder::GetCellText(db::Field* field, QString& text, bool forHint)
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    if (!field || !t)
        return;
    // Three ways by field: the step prices, the summary of COLL1, and the general text for the
    // rest. A cell gets the short form and a hint the full one, hence the negated `forHint` in the
    // first two.
    const QString name = field->FieldName().toUpper();
    if (name == QLatin1String("THUMBNAIL")) {
        text.clear();
        if (Tiers)
            Tiers->GetDescription(*t, SecondCurrency, text, !forHint, NetPrices);
    } else if (name == QLatin1String("COLL1")) {
        GetMemoFieldSummary(field, !forHint, text);
    } else {
        // Points into the adapter's pattern and is null without one; it is used only during this
        // call.
        const QStringList* discounts =
            Adapter && Adapter->Pattern ? &Adapter->Pattern->AdressExInfo.PartsDiscount : nullptr;
        GetFinderCellText(forHint, discounts, t, SecondCurrency, true, NetPrices, text, field);
    }
}

void TPartsFinder::DBARTMAINEXARTFDrawColumn(db::DataSet* dataSet, TGridCanvas& canvas, dbgrids::TColumn* column)
{
    SetArticleRowColors(dataSet, canvas, column ? column->Field() : nullptr);
}

void TPartsFinder::DBARTMAINEXARTFDrawTextFormat(db::Field* field, QString& text) { GetCellText(field, text, false); }

QString TPartsFinder::SpecialPriceText(long double price) const
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    long double value = price;
    // The row's MWST is added first unless net prices are shown, and only then is the amount
    // converted. The rounding in the second currency thus acts on the amount the user sees.
    if (!NetPrices && t)
        value = AddPercent(1, value, t->FieldByName(QStringLiteral("MWST"))->AsFloat());
    if (SecondCurrency)
        return FormatFloat(GetPriceFormat(), double(ToSecondCurrencyRounded(1, value)))
               + GetTorvelSettings().AlterCurrency.GetSuffix();
    return FormatFloat(GetPriceFormat(), double(value)) + GetMainCurrencyText();
}

void TPartsFinder::DBARTMAINEXARTFDrawRichText(TGridCanvas& canvas, db::Field* field, const QRect& rect,
                                               QString& text, bool& draw, unsigned state)
{
    if (!field || !canvas.Painter)
        return;
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    const bool vk = SameText(field->FieldName(), QStringLiteral("VKEU"));
    if (vk && Adapter && t) {
        // Three kinds of painting are tried in turn, and the first that applies wins: the special
        // price, the price marks, then the search words. `draw` set to true says that the cell is
        // painted; untouched, it leaves the cell to the grid.
        const bool direct = Adapter->SpecialPriceProvider && Adapter->SpecialPriceProvider->DirectMode;
        if ((SPriceDirectView->Visible() && SPriceDirectView->Checked()) || direct) {
            const long double sp = Adapter->GetSpecialPrice(t);
            // Zero or less means that there is no special price for this article; the cell then
            // goes on to the marks and search words.
            if (sp > 0) {
                QPainter& p = *canvas.Painter;
                // Pen and font are changed below. The matching restore keeps them from reaching
                // the cells painted after this one.
                p.save();
                if (direct) {
                    // In direct mode the special price looks like any other cell, in the row's own
                    // colours. The other branch sets it off with a filled ground, bold white text
                    // and the label "SP: ".
                    p.fillRect(rect, ToQColor(canvas.BrushColor));
                    p.setPen(ToQColor(canvas.FontColor));
                    p.setFont(canvas.Font);
                    p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                               FittedNumberText(p.fontMetrics(), SpecialPriceText(sp), rect.width() - 4));
                } else {
                    p.fillRect(rect, ToQColor(0x4080FF));
                    QFont f = canvas.Font;
                    f.setBold(true);
                    p.setFont(f);
                    p.setPen(Qt::white);
                    const QFontMetrics fm(f);
                    const QString label = QStringLiteral("SP: ");
                    // the price whole or "###", never cut short
                    const QString s = label + FittedNumberText(fm, SpecialPriceText(sp),
                                                               rect.width() - 4 - fm.horizontalAdvance(label));
                    p.drawText(rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::TextWordWrap,
                               fm.elidedText(s, Qt::ElideRight, rect.width() - 4));
                }
                p.restore();
                draw = true;
                return;
            }
        }
    }
    // One bit for each warning: 1 for equal purchase and sales price, 2 for a purchase price of 0,
    // so 3 when both items are checked. With 0 the comparison is skipped.
    int flags = 0;
    if (MNU_SAMEVKEK->Checked())
        flags |= 1;
    if (MNU_EK0->Checked())
        flags |= 2;
    QRect r = rect;
    if (flags) {
        int bits = ComparePriceFields(field, QStringLiteral("VKEU"), QStringLiteral("EKEU"), flags);
        if (DrawPriceMarks(canvas, state, r, bits)) {
            QPainter& p = *canvas.Painter;
            p.save();
            p.setFont(canvas.Font);
            p.setPen(ToQColor(canvas.FontColor));
            // The text keeps clear of the mark by the same 18 pixels that BuildColumns allows for,
            // so a price of five places still fits. A number too wide for the room goes through
            // FittedNumberText; other text is drawn as it is.
            const QRect room = rect.adjusted(kPriceMarkRoom, 1, 0, 1);
            p.drawText(room, Qt::AlignRight | Qt::AlignVCenter,
                       IsShownNumber(text) ? FittedNumberText(p.fontMetrics(), text, room.width()) : text);
            p.restore();
            draw = true;
            return;
        }
    }
    if (!SearchWords.isEmpty()) {
        bool drawn = false;
        DrawFieldWithSearchWords(SearchWords, *canvas.Painter, field, true, 0, drawn, rect);
        if (drawn)
            draw = true;
    }
}

void TPartsFinder::ColumnSearch(db::DataSet* dataSet, const QString& fieldName, const QVariant& value, bool& locate,
                                QString& caption)
{
    TLocateResult result;
    bool handled = false;
    QString text = caption;
    try {
        LocateByColumnFilter(DBARTMAINEXARTF, SecondCurrency, dataSet, result, text, handled, value, fieldName);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    // Stays false when the lookup threw, so after an error the grid is not told that the search
    // was dealt with.
    locate = handled;
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    // The lookup may have set a filter on the table itself, past SetFilterActive, so the button is
    // brought into line here as well.
    const bool filtered = t && t->Filtered();
    FlatButtonFilterOff->SetDown(!filtered);
    FlatButtonFilterOff->setEnabled(filtered);
    // No hits: the filter is lifted again and the user is back at the full list instead of an
    // empty one.
    if (result.Flags & TLocateResult::lrEmpty)
        SetFilterActive(false);
    ShowArticleDetails();
}

// ---- keys ----

void TPartsFinder::FormKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    // A key that was used is set to 0, and eventFilter takes that as the sign to swallow the
    // event. The alias and history buttons are asked before the window's own keys, so their
    // combinations win.
    try {
        IgnoreKeyWhenDroppedDown(key, false);
        if (key == 0)
            return;
        if (AliasButton && AliasButton->HandleKey(key, shift)) {
            key = 0;
            return;
        }
        // Keys of the numeric pad carry an extra modifier. Without taking it out, a comparison
        // with "only Alt" or "none" would fail for them.
        const Qt::KeyboardModifiers mods = shift & ~Qt::KeypadModifier;
        if (mods == Qt::AltModifier && History->HandleKey(key, shift)) {
            key = 0;
            return;
        }
        switch (key) {
        case Qt::Key_F4:
            key = 0;
            FcalcModule->click();
            return;
        case Qt::Key_F6:
            key = 0;
            if (WildcardSetup && WildcardSetup->Menu())
                WildcardSetup->Menu()->popup(FAsterix->mapToGlobal(QPoint(0, FAsterix->height())));
            return;
        case Qt::Key_F7:
            key = 0;
            stockdirect->SetChecked(!stockdirect->Checked());
            return;
        case Qt::Key_F9:
            key = 0;
            scanner->SetChecked(!scanner->Checked());
            SetScannerMode(scanner->Checked());
            return;
        case Qt::Key_F5:
            key = 0;
            flOk->Click();
            return;
        case Qt::Key_F3:
            // Only the bare F3 belongs to the search box. With modifiers the key is left as it is
            // and travels on, since Strg+F3 and Strg+Alt+F3 are the alias list's.
            if (mods == Qt::NoModifier) {
                key = 0;
                FocusSearchBox();
            }
            return;
        case Qt::Key_F8:
            key = 0;
            InsertSelected(false);
            return;
        // Esc goes back one step at a time: a running search is cancelled first, then a filter is
        // lifted, and only with neither does the window close.
        case Qt::Key_Escape:
            key = 0;
            if (Searching())
                fca->Click();
            else if (IsFiltered())
                SetFilterActive(false);
            else
                Accept(2);
            return;
        default:
            break;
        }
        // Enter takes the article from anywhere but the search box, where it starts the search
        // (see eventFilter).
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && QApplication::focusWidget() != FindBox) {
            key = 0;
            Accept(1);
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

bool TPartsFinder::eventFilter(QObject* watched, QEvent* event)
{
    // The application filter also brings events of objects that are no widgets; the cast below is
    // valid for widgets only.
    if (!watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    // Other windows of the program are passed by untouched, so their keys do not work the finder.
    if (w != this && !isAncestorOf(w))
        return false;
    if (watched == DBARTMAINEXARTF->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease)
            pressed_ = false;
        if (event->type() == QEvent::MouseMove && pressed_) {
            auto* me = static_cast<QMouseEvent*>(event);
            if ((me->buttons() & Qt::LeftButton)
                && (me->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
                // Cleared before the drag starts: the drag takes the mouse over, and the release
                // that would clear it may not arrive here. Otherwise the next move could start
                // another one.
                pressed_ = false;
                StartRowDrag();
                return true;
            }
        }
        return false;
    }
    if (watched == CentrePanel && event->type() == QEvent::Resize) {
        // The panel changes its size through the bottom row's layout too, not only with the
        // window, so its contents are placed at each of its own resizes.
        LayoutCentre();
        return false;
    }
    if (watched == Partimage && event->type() == QEvent::MouseButtonDblClick) {
        MNU_PICTURE->trigger();
        if (MNU_PICTURE->OnClick)
            MNU_PICTURE->OnClick(MNU_PICTURE);
        return true;
    }
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* ke = static_cast<QKeyEvent*>(event);
        int key = ke->key();
        // Esc in the box's open list closes only the list, in the box itself
        if (watched == FindBox && key == Qt::Key_Escape && FindBox->IsDroppedDown())
            return false;
        // Enter in the search box starts the search
        if (watched == FindBox && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // from the open list: its row is taken and searched, as a click into it does
            if (FindBox->IsDroppedDown())
                FindBox->CloseList(true);
            if (flfinder->isEnabled())
                SearchClick();
            // Enter is swallowed even when the box is empty and no search starts; otherwise it
            // would travel on as a key for the window.
            return true;
        }
        // Compared afterwards, because a key Qt does not know arrives as 0 already and must not
        // count as used.
        const int before = key;
        FormKeyDown(key, ke->modifiers());
        if (key == 0 && before != 0)
            return true;
    }
    // FormCreate removed the window's filter from the box, so the base gets what is left of the
    // box's events through this call, once each.
    if (watched == FindBox)
        return TPartsFinderBase::eventFilter(watched, event);
    return false;
}

void TPartsFinder::resizeEvent(QResizeEvent* event)
{
    TPartsFinderBase::resizeEvent(event);
    LayoutCentre();
}

void TPartsFinder::LayoutCentre()
{
    // A resize may arrive before BuildForm has made the panel.
    if (!CentrePanel)
        return;
    const int w = CentrePanel->width();
    // Works from the right: the box is given the full width only to find its right edge, the three
    // buttons are lined up leftwards from there, and the box then shrinks to what is left. In a
    // panel 300 wide the edge is 294, the buttons start at 269, 245 and 207, and the box ends up
    // 201 wide.
    FindBox->setGeometry(4, 8, std::max(40, w - 10), 22);
    const int right = FindBox->geometry().right() + 1;
    FcalcModule->move(right - FcalcModule->width(), 8);
    FAlias->move(FcalcModule->x() - 2 - FAlias->width(), 8);
    FAsterix->move(FAlias->x() - 2 - FAsterix->width(), 8);
    FindBox->setGeometry(4, 8, std::max(40, FAsterix->x() - 2 - 4), 22);
    pgfulls->setGeometry(4, 0, std::max(10, FAsterix->x() - 2 - 4), 6);
}

// ---- menus and buttons ----

void TPartsFinder::ExtrasPopup()
{
    PrepareGotoArticleItem(MNU_GOTO);
    MNU_GOTO->SetCaption(MNU_GOTO->text());
    MNU_ADDALIAS->SetVisible(!DataFolder.isEmpty());
}

void TPartsFinder::GotoArticleClick()
{
    // The article's number is fetched before the filter is lifted, since lifting it changes the
    // list and can move the cursor. A number of 0 or less is not looked up.
    const int id = PrepareGotoArticleItem(nullptr);
    SetFilterActive(false);
    if (db::DataSet* t = TPartsFinderBase::ArticleTable())
        if (id > 0 && t->Active())
            t->Locate(QStringLiteral("ID"), id);
}

void TPartsFinder::CopyArticleClick()
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    if (!t || !t->Active() || t->IsEmpty())
        return;
    try {
        db::DbConnection* conn = Connection();
        const QString root = conn ? GetPartsRootFolder(conn->Path()) : QString();
        CopyArticleToClipboard(*t, 1, nullptr, QString(), root);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Artikel konnte nicht kopiert werden.<BR>"));
    }
}

void TPartsFinder::MarkAllClick()
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    if (!t || !t->Active())
        return;
    DetailsEnabled = false;
    try {
        TBookmarkList* marks = DBARTMAINEXARTF->SelectedRows();
        marks->Clear();
        int marked = 0;
        for (t->First(); !t->Eof(); t->Next()) {
            marks->SetCurrentRowSelected(true);
            ++marked;
            // After each hundred rows the user is asked whether to go on, and events are let
            // through. Above 2000 marks the loop ends without asking: at 2000 it still asks, at
            // 2100 it stops.
            if (marked % 100 == 0) {
                if (marks->Count() > 2000)
                    break;
                if (!SBAskYesNo(QStringLiteral("<b>Fortsetzen</b> mit markieren?<br>[") + QString::number(marks->Count())
                                + QStringLiteral(" bisher markiert]")))
                    break;
                QCoreApplication::processEvents();
            }
            if (marked % 20 == 0) {
                QThread::msleep(10);
                DBARTMAINEXARTF->viewport()->repaint();
            }
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    DetailsEnabled = true;
    ShowArticleDetails();
}

bool TPartsFinder::EditingPossible() const
{
    // The restrictions are bits, tested one by one. The editor itself is an entry that may be
    // unset, in which case editing is not possible either.
    if (!Adapter || (Adapter->Restrictions & TPartsFinderCustomInterface::NoEditFunctions))
        return false;
    return bool(EditArticleEntry());
}

void TPartsFinder::EditArticleClick()
{
    if (!EditingPossible()) {
        SBShowMessage(QStringLiteral("Diese Funktion ist <b>hier nicht möglich</b>."));
        return;
    }
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    if (!t || !t->Active() || t->IsEmpty())
        return;
    const QString idField = QStringLiteral("ID");
    // The ID and the position are noted before anything is read again: the ID tells whether the
    // cursor still stands on the same article, the position where to go if the article is gone.
    const qint32 id = t->FieldByName(idField)->AsInteger();
    const int recNo = t->RecNo();
    // The search applied anew: a row whose article no longer matches it goes, and the cursor
    // stays on the article or moves to the row that took its place.
    const auto searchAgain = [this, t, &idField](qint32 article, int at) {
        if (t->Filtered()) {
            // Switching the filter off and on has it judged anew for each row. The controls are
            // disabled meanwhile, so the grid does not flash up the full list, and they are
            // enabled again on an error too.
            t->DisableControls();
            try {
                t->SetFiltered(false);
                t->SetFiltered(true);
            } catch (...) {
                t->EnableControls();
                throw;
            }
            t->EnableControls();
        } else {
            t->Refresh();
        }
        // the hits of a scan are ids: an article the scan no longer finds leaves them
        if (t->Locate(idField, article))
            DropCurrentFromScanHits();
        // Looked up a second time, as dropping the hit may have taken the row away. If it is gone,
        // the cursor goes to its old position, or to the last row when the list became shorter:
        // position 7 of now 6 rows gives 6.
        if (!t->Locate(idField, article) && !t->IsEmpty() && at > 0)
            t->SetRecNo(std::min(at, t->RecordCount()));
    };
    try {
        t->Refresh();
        if (t->IsEmpty() || t->FieldByName(idField)->AsInteger() != id) {
            // the row's article is gone: never another one edited in its place
            searchAgain(id, recNo);
            ShowArticleDetails();
            SBShowMessage(QStringLiteral("<b>Der Artikel wurde inzwischen gelöscht</b> oder passt nicht mehr zur "
                                         "Suche; er kann nicht geändert werden. Die Liste zeigt die gefundenen "
                                         "Artikel neu."));
            return;
        }
        // a record another user holds refuses the edit state
        try {
            // A trial only: the edit state is asked for and given back at once, to learn whether
            // another user holds the record. A lock is not treated as an error here, because the
            // state read next tells of it; other errors go on to the handler below.
            t->Edit();
        } catch (const db::DbError& e) {
            if (e.kind() != db::ErrorKind::RecordLocked)
                throw;
        }
        const bool editing = t->State() == db::DataSetState::Edit;
        t->Cancel();
        if (!editing) {
            SBShowMessage(kLockMessage);
            return;
        }
        TPartClass article;
        // Loaded after the refresh and the trial, so the editor starts from the record as it is
        // stored now.
        LoadPartFromDataSet(article, *t, false, true);
        EditArticleEntry()(article, t, QStringLiteral("Artikel bearbeiten"));
    } catch (const std::exception& e) {
        try {
            if (t->State() != db::DataSetState::Browse)
                t->Cancel();
        } catch (const std::exception&) {
            // the error below is the one to show; a cancel that fails leaves nothing written
        }
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Der Artikel kann nicht geändert werden.<BR>"));
        return;
    }
    // A separate step with its own message: the editor has already returned by now, and a failure
    // here concerns the display of the list, not the change.
    try {
        searchAgain(id, recNo);
        ShowArticleDetails();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Artikel konnten danach nicht neu gelesen werden.<BR>"));
    }
}

void TPartsFinder::PluginPopup()
{
    if (!CalcPopup || !CalcStrings)
        return;
    // Starts each opening without what an earlier module left behind. CalcPopup is tested above
    // because FormDestroy deletes it.
    CalcStrings->Helper.clear();
    try {
        CalcPopup->BuildMenu(PopupMenuextprinter, QString(), CalcStrings, {}, nullptr);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    // the building cleared the menu; without a module it says so rather than opening empty
    if (CalcPopup->Modules().isEmpty() && PopupMenuextprinter->Count() == 0)
        AddPluginPlaceholder();
}

void TPartsFinder::AddPluginPlaceholder()
{
    // Made anew each time it is needed, since building the menu clears it.
    MNU_EXTPRINTER = MakeItem(this, QStringLiteral("Ext-Druckmodul ist nicht installiert"));
    MNU_EXTPRINTER->SetHint(
        QStringLiteral("Sie müssen das Modul Ext-Druck installieren, um diese Funktion auszuführen"));
    PopupMenuextprinter->Add(MNU_EXTPRINTER);
}

// ---- drag and drops ----

void TPartsFinder::StartRowDrag()
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    if (!t || !t->Active() || t->IsEmpty() || !DragHandler)
        return;
    // The row is packed as a single line, stored in LastDragRecord, and that is read back through
    // the buffer into the drag's record. LastDragRecord must not change while the buffer is open
    // on it.
    try {
        TExDataGridLines lines;
        lines.Row = 1;
        ArticleToDataGridLine(*t, lines);
        lines.SaveToClipboard(GlobalDataIdent(), &LastDragRecord);
        TKVDragDropRecord record;
        QBuffer buffer(&LastDragRecord);
        buffer.open(QIODevice::ReadOnly);
        FillDragDropRecord(record, QStringLiteral("TExDataGridLines"), &buffer);
        LastDragText = GetDragText();
        // A handler set from outside takes the place of the real drag and gets the same text and
        // record.
        if (OnExecuteDrag)
            OnExecuteDrag(LastDragText, record);
        else
            DragHandler->Execute(LastDragText, &record);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TPartsFinder::DragDropped(const QPoint& globalPos, bool& proceed)
{
    // A drop is refused unless it proves to be over the target. The finder's own window is tested
    // first, because it may lie over the grid; a drop there inserts nothing.
    proceed = false;
    QWidget* target = TargetGrid();
    QWidget* under = QApplication::widgetAt(globalPos);
    if (under && (under == this || isAncestorOf(under)))
        return;
    // The grid's whole rectangle counts rather than the widget under the pointer, so a drop onto a
    // child such as an open cell editor is accepted too.
    if (target && target->isVisible() && QRect(target->mapToGlobal(QPoint(0, 0)), target->size()).contains(globalPos)) {
        proceed = true;
        InsertSelected(false);
    }
}

void TPartsFinder::RowDropReceived(int kind, int, int)
{
    try {
        // Two kinds of drop are answered: one from another database with a message, one onto an
        // article by going to it. Any other kind is ignored, and the code and number that come
        // along are not used.
        if (kind == gdOtherDatabase) {
            SBShowMessage(QStringLiteral("Daten können nur zwischen <b>gleichen Datenbanken</b> getauscht werden."));
        } else if (kind == gdMoveToArticle) {
            GotoArticleClick();
            ShowArticleDetails();
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

// ---- history host ----

qint32 TPartsFinder::AddressId() { return 0; }

bool TPartsFinder::NoHistories()
{
    // Without an adapter nothing is restricted and the answer is false.
    return Adapter && (Adapter->Restrictions & TPartsFinderCustomInterface::NoHistories);
}

db::DbConnection* TPartsFinder::Connection()
{
    // The adapter's own connection goes first, then its article table's. Null means that there is
    // no folder, and callers leave out what depends on one.
    if (Adapter && Adapter->Connection)
        return Adapter->Connection;
    if (Adapter && Adapter->ArticleTable)
        return Adapter->ArticleTable->Connection();
    return nullptr;
}

bool TPartsFinder::ShowHistoryArticle(qint32 id)
{
    db::DataSet* t = TPartsFinderBase::ArticleTable();
    if (!t || !t->Active())
        return false;
    // Marks from earlier work are dropped so that they are not taken along with this article, and
    // the filter is lifted because it could hide the article from the lookup. The result is false
    // when the article no longer exists.
    DBARTMAINEXARTF->SelectedRows()->Clear();
    SetFilterActive(false);
    const bool found = t->Locate(QStringLiteral("ID"), id);
    ShowArticleDetails();
    return found;
}

void RegisterPartsFinder()
{
    RegisterArticleGraphicClasses();
    RegisterClass<TPartsFinder>();
    RegisterClass<TCalcStringsA>();
}
