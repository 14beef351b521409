// Salutations for the persons of a contact table: short names, the menu and "Mehr Namen..".
#include "documents/links/salutations.h"

#include "documents/adressdatagrid.h"
#include "foundation/adressextrasetup.h"
#include "uikit/flatbutton.h"
#include "uikit/formlook.h"
#include "foundation/glyphs.h"
#include "uikit/oxmenu.h"

#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

namespace {

// Turns the persons of a contact table into salutation lines and offers them in a popup menu, with
// a chooser window for the names that do not fit. HasMoreSalutations loads the table into a grid,
// builds each person's name and joins it with the templates; FillSalutationMenu turns the entries
// into menu items. One shared TManySalutations object holds the surplus names and the widget to
// write to. Its Prepare has to run before names are added, because it empties the list and notes
// the target.
struct TParticle {
    const char* Text;
    int Position;
};

// Tried in this order, so the two-word particles have to stand before "van", which would match
// inside them. Position is the number of words to step over to reach the word after the particle.
constexpr TParticle kParticles[] = {{"van der", 2}, {"van de", 2}, {"von", 1}, {"van", 1},
                                    {"Dr.", 1},     {"Professor", 1}, {"Prof.", 1}};

constexpr int kMenuItems = 10;
// The index of the last entry, not a count: entries 10 to 51 make at most 42 sub-items.
constexpr int kLastSubItem = 51;
constexpr int kItemTag = 10;

QString SingleBlanks(QString text)
{
    // Repeated because one pass merely halves a run: four blanks become two, then one.
    while (text.contains(QLatin1String("  ")))
        text.replace(QLatin1String("  "), QLatin1String(" "));
    return text;
}

QString WithoutCommas(QString text)
{
    text.remove(QLatin1Char(','));
    return text;
}

// The person's name of a grid row: the name fields of the setup, else every name column.
QString RowName(const TAdressDataGrid& grid, const TAdressExtraSetup& setup, int row)
{
    const int cols = grid.ColCount();
    QStringList parts;
    if (setup.NameFields.isEmpty()) {
        // Column 0 is left out here and in the search by setup fields below.
        for (int c = 1; c < cols; ++c)
            if (IsNameColumn(grid.ColumnCaption(c)))
                parts << grid.Cells(c, row);
    } else {
        // The order of the setup's fields decides the order of the name parts, not the column
        // order. A field without a matching column adds nothing.
        for (const QString& field : setup.NameFields)
            for (int c = 1; c < cols; ++c)
                if (grid.ColumnCaption(c).compare(field, Qt::CaseInsensitive) == 0) {
                    // The first column with this caption is taken; the break keeps a second one
                    // from adding its text as well.
                    parts << grid.Cells(c, row);
                    break;
                }
    }
    QString name = parts.join(QLatin1Char(' ')).trimmed();
    // Both titles are removed wherever they stand, in any case. "Hr. Klaus Berg" leaves a leading
    // blank, which the last line trims.
    name.remove(QLatin1String("hr."), Qt::CaseInsensitive);
    name.remove(QLatin1String("fr."), Qt::CaseInsensitive);
    // Commas go too, so a name of commas and blanks counts as empty.
    return SingleBlanks(WithoutCommas(name)).trimmed();
}

bool IsEditable(QWidget* component)
{
    if (!component)
        return false;
    // Read as a Qt property by name, so this works for each widget class that has one. A widget
    // without it, such as a button, gives an invalid value and counts as not editable.
    const QVariant readOnly = component->property("readOnly");
    return readOnly.isValid() && !readOnly.toBool();
}

// Fixed rows of the chooser's list.
class TFixedRowDelegate : public QStyledItemDelegate {
public:
    TFixedRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    // The width comes from the text, the height from the form, which uses the same number to work
    // out its own height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height_);
    }

private:
    int height_;
};

// GetManySalutations and FinalizeSalutations share this one pointer; after a reset it is null and
// the next use makes a new object.
std::unique_ptr<TManySalutations>& ManyInstance()
{
    static std::unique_ptr<TManySalutations> instance;
    return instance;
}

} // namespace

// In mode 1 "Klaus van der Berg" finds "van der" at character 6; one blank stands before it, so
// the position is 1 + 2 = 3 and the result is "van der Berg". "Dr. Klaus Berg" gives "Dr. Klaus"
// in mode 1 and "Dr. Berg" in mode 2.
QString SalutationShortName(const QString& name, int mode)
{
    if (mode != 1 && mode != 2)
        return name;
    const QString text = SingleBlanks(name).trimmed();
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString result;
    int position = 0;
    for (const TParticle& p : kParticles) {
        const QString particle = QLatin1String(p.Text);
        // A particle with a blank after it is looked for first. The second search finds one at the
        // end of the text, and the increment steps over the blank before it.
        qsizetype at = text.indexOf(particle + QLatin1Char(' '));
        if (at < 0) {
            at = text.indexOf(QLatin1Char(' ') + particle);
            if (at >= 0)
                ++at;
        }
        if (at >= 0) {
            result = particle + QLatin1Char(' ');
            // Counted from the particle's first word, so "Klaus von Bergen" gives "von Bergen".
            position = int(text.left(at).count(QLatin1Char(' '))) + p.Position;
            break;
        }
    }
    if (mode == 2)
        return result + (words.isEmpty() ? QString() : words.last());
    // A particle at the end has no word after it: "Klaus von" gives position 2 with two words, so
    // the particle comes back alone.
    return position < words.size() ? result + words.at(position) : result;
}

// Combines each named person with each template. The entries are added to what `result` already
// holds.
bool HasMoreSalutations(const QString& contactTable, QStringList* result, const QStringList& templates)
{
    const TAdressExtraSetup& setup = GetAdressExtraSetup();
    TAdressDataGrid grid;
    grid.SetupColumns();
    grid.Load(contactTable);

    // Templates as compared with the names; blank ones never count as contained.
    QStringList cleaned;
    // Templates lose commas and double blanks just as the names do; otherwise a template with a
    // comma could not be found in a name.
    for (const QString& t : templates)
        cleaned << SingleBlanks(WithoutCommas(t));
    // Entries are compared in lower case, and those already in the caller's list count too, so
    // neither is added a second time.
    QSet<QString> seen;
    if (result)
        for (const QString& entry : std::as_const(*result))
            seen.insert(entry.toLower());

    const int rows = grid.RowCount();
    for (int row = 0; row < rows; ++row) {
        const QString name = RowName(grid, setup, row);
        if (name.isEmpty())
            continue;
        // Here the name with a comma is the whole entry; templates, short-name mode and the
        // duplicate check play no part.
        if (setup.NamesOnly) {
            if (!result)
                return true;
            *result << name + QLatin1Char(',');
            continue;
        }
        // A name that already holds a template keeps its own wording: "Frau Berg" with the
        // template "Frau" becomes "Frau Berg,".
        bool contained = false;
        for (const QString& t : std::as_const(cleaned))
            if (!t.trimmed().isEmpty() && name.contains(t)) {
                contained = true;
                break;
            }
        const QString shortName = contained ? QString() : SalutationShortName(name, setup.ShortMode);
        // The template "Sehr geehrter Herr," and the short name "Berg" give "Sehr geehrter Herr
        // Berg,". For a contained name each template yields the same entry, and `seen` lets one
        // through.
        for (const QString& t : templates) {
            const QString entry = contained ? name + QLatin1Char(',')
                                            : (WithoutCommas(t) + QLatin1Char(' ') + shortName).trimmed()
                                                  + QLatin1Char(',');
            if (!result)
                return true;
            if (seen.contains(entry.toLower()))
                continue;
            seen.insert(entry.toLower());
            *result << entry;
        }
    }
    return false;
}

void FillSalutationMenu(ToxPopupMenu* menu, const QString& contactTable, const QStringList& templates,
                        const QString& defaultText, const TSalutationClick& onClick)
{
    if (!menu || templates.isEmpty())
        return;
    QStringList entries;
    HasMoreSalutations(contactTable, &entries, templates);

    TManySalutations& many = GetManySalutations();
    // Must come before the loop: it clears the names of the last menu and sets the target, which
    // decides between chooser and sub-items.
    many.Prepare(menu);
    const bool enabled = IsEditable(menu->PopupComponent());
    const QImage picture = LoadGlyph(QStringLiteral("UIADRESS0"));
    // Items are created with the menu as parent. Line breaks are taken out of the caption, and all
    // items share the picture and the enabled state.
    auto makeItem = [&](const QString& caption, TSalutationClick click) {
        auto* item = new TMenuItem(menu);
        QString text = caption;
        text.remove(QLatin1Char('\r'));
        text.remove(QLatin1Char('\n'));
        item->SetCaption(text);
        item->SetTag(kItemTag);
        item->SetBitmap(picture);
        item->OnClick = std::move(click);
        item->SetEnabled(enabled);
        return item;
    };

    TMenuItem* more = nullptr;
    for (int i = 0; i < entries.size(); ++i) {
        if (i < kMenuItems) {
            menu->Add(makeItem(entries.at(i), onClick));
            continue;
        }
        if (i == kMenuItems) {
            // The handler fetches the shared object when it is clicked, so it holds no reference
            // from the time the menu was filled.
            more = makeItem(QStringLiteral("Mehr Namen.."), [](TMenuItem*) { GetManySalutations().ShowChooser(); });
            menu->Add(more);
        }
        // With a target all remaining names are collected for the chooser, without the limit that
        // applies to sub-items.
        if (many.Target) {
            many.Add(entries.at(i));
            continue;
        }
        // `more` is set by now: the index rises by one, so the pass for entry 10 has created it.
        more->Add(makeItem(entries.at(i), onClick));
        if (i >= kLastSubItem)
            break;
    }
    // Inserted after the loop at position 0, so it stands above the names and does not count among
    // the ten.
    if (!defaultText.isEmpty()) {
        TMenuItem* item = makeItem(defaultText, onClick);
        item->SetDefault(true);
        menu->Insert(0, item);
    }
}

TSalutationMenuHook& SalutationMenuHook()
{
    static TSalutationMenuHook hook = nullptr;
    return hook;
}

TSalutationNameHook& SalutationNameHook()
{
    static TSalutationNameHook hook = nullptr;
    return hook;
}

void InstallSalutationHooks()
{
    SalutationMenuHook() = &FillSalutationMenu;
    SalutationNameHook() = &HasMoreSalutations;
    GetManySalutations();
}

// The hooks are cleared before the object is freed, because a menu filled through them would
// create the object again.
void FinalizeSalutations()
{
    SalutationMenuHook() = nullptr;
    SalutationNameHook() = nullptr;
    ManyInstance().reset();
}

TManySalutations& GetManySalutations()
{
    std::unique_ptr<TManySalutations>& instance = ManyInstance();
    if (!instance)
        instance = std::make_unique<TManySalutations>();
    return *instance;
}

// The cursor position is noted while the menu is being filled, so the chooser opens near that
// place and not where the menu item was clicked.
void TManySalutations::Prepare(ToxPopupMenu* menu)
{
    Names.clear();
    Target = menu ? menu->PopupComponent() : nullptr;
    CursorPos = QCursor::pos();
}

bool InsertIntoEdit(QWidget* target, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        line->insert(text);
        return true;
    }
    if (auto* edit = qobject_cast<QTextEdit*>(target)) {
        edit->insertPlainText(text);
        return true;
    }
    // QPlainTextEdit does not derive from QTextEdit, so the cast above misses it and it needs its
    // own branch.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        plain->insertPlainText(text);
        return true;
    }
    return false;
}

void TManySalutations::ShowChooser()
{
    // Declared outside the block, so the text outlives the list item it came from; the form is
    // destroyed before the text goes into the target.
    QString chosen;
    {
        std::unique_ptr<TManySalutationsFrm> form(CreateForm<TManySalutationsFrm>());
        form->move(CursorPos);
        form->LB->addItems(Names);
        if (form->ShowModal() == mrOk && form->LB->currentItem())
            chosen = form->LB->currentItem()->text();
    }
    // The target may have gone while the chooser was open.
    if (!chosen.isEmpty() && Target)
        InsertIntoEdit(Target, chosen);
}

TManySalutationsFrm::TManySalutationsFrm(QWidget* parent) : TForm(parent, QStringLiteral("ManySalutationsFrm"))
{
    SetCaption(QStringLiteral("Auswahl"));
    SetBorderStyle(bsDialog);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    SetConstraints(0, 150, 0, 600);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    LB = new QListWidget(this);
    LB->setObjectName(QStringLiteral("LB"));
    LB->setFrameShape(QFrame::NoFrame);
    LB->setUniformItemSizes(true);
    // Measured after the form's font was set, which the list inherits. FormShow multiplies this
    // height by the number of rows.
    itemHeight_ = QFontMetrics(LB->font()).height() + 3;
    LB->setItemDelegate(new TFixedRowDelegate(itemHeight_, LB));
    // The list has the focus and gets the keys first; the filter passes Esc and Enter on to the
    // form.
    LB->installEventFilter(this);
    connect(LB, &QListWidget::itemDoubleClicked, this, [this] { Choose(); });
    layout->addWidget(LB, 1);

    Panel = new QWidget(this);
    auto* row = new QHBoxLayout(Panel);
    row->setContentsMargins(4, 4, 4, 4);
    fclose = new TFlatButton(Panel);
    fclose->setObjectName(QStringLiteral("fclose"));
    fclose->SetCaption(QStringLiteral("Einfügen"));
    fclose->setFixedSize(90, 25);
    fclose->OnClick = [this](QObject*) { Choose(); };
    row->addStretch(1);
    row->addWidget(fclose);
    layout->addWidget(Panel);
}

void TManySalutationsFrm::Choose()
{
    // A row can be current without being selected; that counts as cancel, as does an empty list.
    SetModalResult(LB->currentItem() && LB->currentItem()->isSelected() ? mrOk : mrCancel);
}

void TManySalutationsFrm::FormShow()
{
    if (LB->count() == 0)
        return;
    QStyle* s = style();
    const int edge = s->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int frame = s->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int scroll = s->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QFontMetrics metrics(LB->font());
    int widest = 0;
    for (int i = 0; i < LB->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(LB->item(i)->text()));
    const int w = widest + 8 * edge + 8 * frame + scroll;
    // Ten rows of 17 pixels, a 33 pixel button panel and frame plus edge of 5 give 170 + 33 + 40 =
    // 243. The result is then held between 150 and 600; a longer list scrolls.
    const int h = LB->count() * itemHeight_ + Panel->sizeHint().height() + 8 * (frame + edge);
    resize(w, std::clamp(h, 150, 600));
    // Selects the first name, so Enter takes it at once.
    LB->setCurrentRow(0);
    PlaceFormOnMonitor(this, false);
}

void TManySalutationsFrm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Choose();
        return;
    }
    TForm::keyPressEvent(event);
}

bool TManySalutationsFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LB && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            // Reports the key as handled, so the list does not react to it as well. Other keys go
            // on to the list, where the arrows still move the selection.
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}
