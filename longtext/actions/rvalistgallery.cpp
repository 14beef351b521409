#include "longtext/actions/rvalistgallery.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "longtext/actions/rvalist.h"
#include "longtext/editor/longtextedit.h"

namespace {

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
        s.Levels[i].FormatString = prefix + QStringLiteral("%%1:s").arg(i) + suffix;
    }
    return s;
}

const QStringList& TileTexts(int page)
{
    static const QStringList bullets{QStringLiteral("Ohne"), QStringLiteral("\u2022  o  \u25AA"),
                                     QStringLiteral("\u2022  \u2022  \u2022"), QStringLiteral("\u25CB  \u25CB  \u25CB"),
                                     QStringLiteral("\u25AA  \u25AA  \u25AA")};
    static const QStringList numbers{QStringLiteral("Ohne"), QStringLiteral("1."), QStringLiteral("1)"),
                                     QStringLiteral("(1)"), QStringLiteral("a)"), QStringLiteral("A."),
                                     QStringLiteral("i."), QStringLiteral("I."), QStringLiteral("1. / \u2022")};
    return page == 0 ? bullets : numbers;
}

} // namespace

int GalleryTileCount(int page)
{
    return int(TileTexts(page).size());
}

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
        list->setGridSize(QSize(96, 72));
        list->setMovement(QListView::Static);
        list->setResizeMode(QListView::Adjust);
        QFont f = list->font();
        f.setPointSize(f.pointSize() + 4);
        list->setFont(f);
        for (const QString& text : TileTexts(page))
            list->addItem(text);
        list->setCurrentRow(0);
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { SetModalResult(mrOk); });
        Tiles[page] = list;
        Pages->addTab(list, titles[page]);
    }
    layout->addWidget(Pages);
    auto* radios = new QHBoxLayout;
    ContinueRadio = new QRadioButton(QStringLiteral("Nummerierung &fortsetzen"), this);
    RestartRadio = new QRadioButton(QStringLiteral("Neu &beginnen"), this);
    ContinueRadio->setChecked(true);
    radios->addWidget(ContinueRadio);
    radios->addWidget(RestartRadio);
    layout->addLayout(radios);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { SetModalResult(mrOk); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { SetModalResult(mrCancel); });
    layout->addWidget(buttons);
    resize(480, 320);
}

void TRVListGalleryDialog::SelectTile(int page, int tile)
{
    Pages->setCurrentIndex(page);
    Tiles[page]->setCurrentRow(tile);
}

void TRVListGalleryDialog::SetEditor(TLongTextEdit* editor)
{
    doc_ = editor ? editor->document() : nullptr;
    const QTextBlock b = editor ? editor->textCursor().block() : QTextBlock();
    const int number = b.isValid() ? BlockListNumber(b) : -1;
    const TRVListStyleSheet* sheet = ListStyleSheet(doc_);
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
    if (tile <= 0)
        return choice;
    choice.HasStyle = true;
    choice.Style = GalleryStyle(page, tile);
    const TRVListStyleSheet* sheet = ListStyleSheet(doc_);
    choice.StyleIndex = sheet ? sheet->Find(choice.Style.Levels) : -1;
    return choice;
}

bool ExecuteListGallery(TLongTextEdit* editor, TRVListGalleryChoice& choice)
{
    TRVListGalleryDialog dialog;
    dialog.AfterConstruction();
    dialog.SetEditor(editor);
    if (dialog.ShowModal() != mrOk)
        return false;
    choice = dialog.Choice();
    return true;
}
