// "Nummerierung und Aufzählungszeichen": the gallery of list styles.
#include "longtext/actions/rvalistgallery.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "longtext/actions/rvalist.h"
#include "longtext/editor/longtextedit.h"

namespace {

// Fills a two-page tile gallery with list styles built in code and turns the chosen tile into a
// style for the caller. A tile's number is also its row in the list widget, so building the pages,
// preselecting and reading the answer all go through GalleryStyle with the same page and tile.
// ExecuteListGallery runs the dialog: SetEditor must come before Choice, because it stores the
// document whose style sheet Choice searches for an equal style.
TRVListStyle BulletsOf(const QString& marker)
{
    TRVListStyle s;
    s.Levels = DefaultBulletLevels();
    for (TRVListLevel& l : s.Levels) {
        l.FontName = QStringLiteral("Arial");
        l.Charset = 0;
        l.FormatString = marker;
    }
    return s;
}

TRVListStyle NumbersOf(TRVListType type, const QString& prefix, const QString& suffix)
{
    TRVListStyle s;
    s.Levels = DefaultNumberingLevels();
    for (int i = 0; i < s.Levels.size(); ++i) {
        s.Levels[i].ListType = type;
        // arg fills in the %1 and leaves the first percent sign, so level 2 with suffix ")" gives
        // "%2:s)", a placeholder that names its own level.
        s.Levels[i].FormatString = prefix + QStringLiteral("%%1:s").arg(i) + suffix;
    }
    return s;
}

// Tile 0 is counted too, so the pages hold 4 and 8 real styles.
constexpr int kTiles[2] = {5, 9};

// A glyph that shows the level's marker or its n-th number.
QString MarkerText(const TRVListLevel& l, int level, int n)
{
    if (l.ListType == rvlstBullet) {
        // An empty format string has no first character to read, so it falls back to a bullet.
        const QChar m = l.FormatString.isEmpty() ? QChar(0x2022) : l.FormatString.at(0);
        // The tile is drawn in the list widget's font, not the level's, so two character codes are
        // swapped for Unicode signs.
        return m == QChar(183) ? QStringLiteral("\u2022") : m == QChar(167) ? QStringLiteral("\u25AA") : QString(m);
    }
    static const char* roman[] = {"i", "ii", "iii"};
    QString number;
    switch (l.ListType) {
    case rvlstLowerAlpha: number = QChar('a' + n); break;
    case rvlstUpperAlpha: number = QChar('A' + n); break;
    // The remainder keeps the index inside the three entries; n counts from 0, so n = 2 gives
    // "iii".
    case rvlstLowerRoman: number = QString::fromLatin1(roman[n % 3]); break;
    case rvlstUpperRoman: number = QString::fromLatin1(roman[n % 3]).toUpper(); break;
    default: number = QString::number(n + 1); break;
    }
    QString text = l.FormatString;
    // Only this level's own placeholder is replaced: "(%0:s)" at level 0 with n = 1 becomes "(2)".
    return text.replace(QStringLiteral("%%1:s").arg(level), number);
}

// Three sample lines: bullets on levels 0-2, numbers 1-3 (a mixed style: its first two levels).
QString TileText(int page, int tile)
{
    // Must return before the levels are read, as the style of tile 0 has none and Levels.at would
    // be out of range.
    if (tile == 0)
        return QStringLiteral("Ohne");
    const TRVListStyle s = GalleryStyle(page, tile);
    const QString line = QStringLiteral(" \u2014\u2014\u2014");
    QStringList rows;
    for (int r = 0; r < 3; ++r) {
        // Tile 8 is numbered at level 0 and bulleted below, so its rows use levels 0, 1, 1; the
        // other numbering tiles stay on level 0 and count 1 to 3.
        const bool mixed = page == 1 && s.Levels.at(1).ListType == rvlstBullet;
        const int level = page == 0 ? r : mixed ? (r == 0 ? 0 : 1) : 0;
        rows << QString(level * 2, QLatin1Char(' ')) + MarkerText(s.Levels.at(level), level, r) + line;
    }
    return rows.join(QLatin1Char('\n'));
}

} // namespace

int GalleryTileCount(int page)
{
    return kTiles[page == 0 ? 0 : 1];
}

// Tile 0 and unknown tiles give a default style. Existing lists are recognised by comparing
// levels, so changing a tile's levels stops older lists from matching it.
TRVListStyle GalleryStyle(int page, int tile)
{
    if (page == 0) {
        switch (tile) {
        case 1: { TRVListStyle s; s.Levels = DefaultBulletLevels(); return s; }
        case 2: return BulletsOf(QStringLiteral("\u2022"));
        case 3: return BulletsOf(QStringLiteral("\u25CB"));
        case 4: return BulletsOf(QStringLiteral("\u25AA"));
        default: return {};
        }
    }
    switch (tile) {
    case 1: return NumbersOf(rvlstDecimal, QString(), QStringLiteral("."));
    case 2: return NumbersOf(rvlstDecimal, QString(), QStringLiteral(")"));
    case 3: return NumbersOf(rvlstDecimal, QStringLiteral("("), QStringLiteral(")"));
    case 4: return NumbersOf(rvlstLowerAlpha, QString(), QStringLiteral(")"));
    case 5: return NumbersOf(rvlstUpperAlpha, QString(), QStringLiteral("."));
    case 6: return NumbersOf(rvlstLowerRoman, QString(), QStringLiteral("."));
    case 7: return NumbersOf(rvlstUpperRoman, QString(), QStringLiteral("."));
    case 8: {
        TRVListStyle s;
        s.Levels = DefaultBulletLevels();
        s.Levels[0] = DefaultNumberingLevels().at(0);
        return s;
    }
    default: return {};
    }
}

TRVListGalleryDialog::TRVListGalleryDialog(QWidget* parent) : TfrmRVBase(parent)
{
    SetCaption(QStringLiteral("Nummerierung und Aufzählungszeichen"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    const QString titles[2] = {QStringLiteral("Aufzählungszeichen"), QStringLiteral("Nummerierung")};
    for (int page = 0; page < 2; ++page) {
        auto* list = new QListWidget(Pages);
        list->setViewMode(QListView::IconMode);
        list->setGridSize(QSize(104, 84));
        // Icon mode lets items be dragged by default; this holds the tiles in place.
        list->setMovement(QListView::Static);
        list->setResizeMode(QListView::Adjust);
        for (int tile = 0; tile < GalleryTileCount(page); ++tile)
            list->addItem(TileText(page, tile));
        list->setCurrentRow(0);
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { SetModalResult(mrOk); });
        Tiles[page] = list;
        Pages->addTab(list, titles[page]);
    }
    layout->addWidget(Pages);
    auto* radios = new QHBoxLayout;
    ContinueRadio = new QRadioButton(QStringLiteral("Nummerierung &fortsetzen"), this);
    RestartRadio = new QRadioButton(QStringLiteral("Neu &beginnen"), this);
    // Both radio buttons have the dialog as parent, so Qt makes them exclude each other.
    ContinueRadio->setChecked(true);
    radios->addWidget(ContinueRadio);
    radios->addWidget(RestartRadio);
    layout->addLayout(radios);
    AddOkCancel(layout);
    resize(480, 320);
}

void TRVListGalleryDialog::SelectTile(int page, int tile)
{
    Pages->setCurrentIndex(page);
    Tiles[page]->setCurrentRow(tile);
}

void TRVListGalleryDialog::SetEditor(TLongTextEdit* editor)
{
    // Stored before the early return below, since Choice needs the document even when the caret is
    // in no list. The pointer is not owned.
    doc_ = editor ? editor->document() : nullptr;
    const QTextBlock b = editor ? editor->textCursor().block() : QTextBlock();
    const int number = b.isValid() ? BlockListNumber(b) : -1;
    const TRVListStyleSheet* sheet = ListStyleSheet(doc_);
    // A paragraph's number may lie beyond the end of the sheet, so it is checked before it is used
    // as an index.
    if (number < 0 || !sheet || number >= sheet->Styles.size())
        return;
    for (int page = 0; page < 2; ++page)
        for (int tile = 1; tile < GalleryTileCount(page); ++tile)
            if (GalleryStyle(page, tile).Levels == sheet->Styles.at(number).Levels) {
                SelectTile(page, tile);
                return;
            }
}

TRVListGalleryChoice TRVListGalleryDialog::Choice() const
{
    TRVListGalleryChoice choice;
    const int page = Pages->currentIndex();
    const int tile = Tiles[page]->currentRow();
    choice.UseStart = RestartRadio->isChecked();
    // Covers "Ohne" and a list without a current row (-1). UseStart is already set by then;
    // StartFrom keeps its default of 1.
    if (tile <= 0)
        return choice;
    choice.HasStyle = true;
    choice.Style = GalleryStyle(page, tile);
    const TRVListStyleSheet* sheet = ListStyleSheet(doc_);
    // An index of -1 tells the caller that the sheet has no equal style yet.
    choice.StyleIndex = sheet ? sheet->Find(choice.Style.Levels) : -1;
    return choice;
}

bool ExecuteListGallery(TLongTextEdit* editor, TRVListGalleryChoice& choice)
{
    TRVListGalleryDialog dialog;
    dialog.AfterConstruction();
    dialog.SetEditor(editor);
    // On cancel the caller's choice stays untouched.
    if (dialog.ShowModal() != mrOk)
        return false;
    choice = dialog.Choice();
    return true;
}
