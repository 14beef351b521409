// An address's contact table in a grid of extra address columns; its fax numbers and mail.
#include "documents/adressdatagrid.h"

#include "foundation/adressextrasetup.h"
#include "foundation/csvreader.h"
#include "foundation/phone.h"
#include "partlines/datagridmodel.h"

#include <QFont>

namespace {

// Finds the words anywhere and in any case, so "Telefax privat" and "E-Mail" both count.
// ForEachFaxOrMail applies it to the setup's values or to the column captions.
bool IsFaxOrMail(const QString& text)
{
    const QString lower = text.toLower();
    return lower.contains(QLatin1String("fax")) || lower.contains(QLatin1String("mail"));
}

// The style is a set of bits, each switching one attribute on its own. The base size of 8 points
// is scaled for the given resolution.
QFont CellFont(std::uint8_t style, double dotsPerInch)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(ScaleDownFontSize(8, dotsPerInch));
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
    return font;
}

// A phone or fax number in canonical form, other parts as they are; empty when the
// value holds no number at all. Mail addresses pass unchanged.
QString ReportedValue(const QString& value)
{
    // Tested first, since an address without a phone number would otherwise be dropped by the next
    // check.
    if (value.contains(QLatin1Char('@')))
        return value;
    if (MakeCanonicalPhoneNumber(value, 0).isEmpty())
        return {};
    // Each part between blanks is converted on its own. A part that yields no number, such as a
    // remark beside it, keeps its place and wording.
    QStringList parts = value.split(QLatin1Char(' '));
    for (QString& part : parts) {
        const QString canonical = MakeCanonicalPhoneNumber(part, 0);
        if (!canonical.isEmpty())
            part = canonical;
    }
    return parts.join(QLatin1Char(' ')).trimmed();
}

} // namespace

TAdressDataGrid::TAdressDataGrid() : grid_(TDataGridModel::CreateDetached()) {}

TAdressDataGrid::~TAdressDataGrid() = default;

// Replaces all columns, and must run before Load, which finds its target columns by the field
// names given here.
void TAdressDataGrid::SetupColumns(int gridWidth, double dotsPerInch)
{
    TAdressExtraSetup& setup = GetAdressExtraSetup();
    grid_->Columns().Clear();
    // Must come before Count(), so that the defaults are among the columns counted.
    setup.EnsureDefaults();
    const int count = setup.Count();
    for (int i = 0; i < count; ++i) {
        const TColProp prop = setup.GetColumn(i);
        TColumn* column = grid_->Columns().Add();
        column->LimitToList = true;
        if (prop.Values)
            column->PickList() = *prop.Values;
        const QFont font = CellFont(prop.Style, dotsPerInch);
        column->SetFont(font);
        column->CheckField = false;
        column->ButtonExists = false;
        column->NumericKind = deInteger;
        column->NumericDigits = 2;
        column->NumericPrecision = 2;
        column->Intern = false;
        column->Streaming = false;
        // The first entry becomes the key column. Its field name "0" is one that Load never looks
        // for, because Load starts at "1", so no contact field is written into it.
        if (i == 0) {
            column->SetWidth(15);
            column->SetFieldName(QStringLiteral("0"));
            continue;
        }
        column->Title().SetCaption(prop.Caption);
        column->Title().SetFont(font);
        column->Title().SetFontColor(0);
        // The count includes the key entry: a width of 800 and five entries give each of the other
        // four columns 160. The default width of 0 leaves them at 0, which is enough for
        // ForEachFaxOrMail, as it only reads the cells.
        column->SetWidth(count > 0 ? gridWidth / count : 0);
        // The name is the number of the contact field, counted from 1, so the order of the columns
        // may differ from the order of the fields in the table.
        column->SetFieldName(QString::number(prop.FieldIndex));
    }
}

void TAdressDataGrid::Load(const QString& contactTable)
{
    grid_->ClearLines();
    QString text = contactTable;
    if (text.contains(QLatin1String("@|@"))) {
        // Turns the "@|@" form into quoted CSV so that one reader serves both. Existing quotes
        // must be doubled before the enclosing ones are added, or those would be doubled as well.
        // A line a@|@b"c ending in CR LF becomes "a","b""c".
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        text.prepend(QLatin1Char('"'));
        text.replace(QLatin1String("\r\n"), QLatin1String("\"\r\n\""));
        text.replace(QLatin1String("@|@"), QLatin1String("\",\""));
    }
    TCSVReader reader(text.toUtf8(), ',');
    reader.First();
    int row = 0;
    while (!reader.Eof()) {
        // Counted up before use, so the first record goes to row 1 and row 0 receives no contact.
        // Row 1 needs a row count of 2, hence row + 1 below.
        ++row;
        if (grid_->RowCount() <= row)
            grid_->SetRowCount(row + 1);
        for (int j = 0; j < reader.FieldCount(); ++j) {
            // Field 0 belongs to the column named "1", field 1 to "2" and so on. A field without a
            // column in the setup is skipped.
            const int col = grid_->IndexOfFieldName(QString::number(j + 1));
            if (col < 0)
                continue;
            const QString field = reader.GetField(j);
            grid_->SetCells(col, row, field.isEmpty() ? QString() : UnescapeCsvField(field));
        }
        reader.Next();
    }
}

QString TAdressDataGrid::Cells(int col, int row) const
{
    // Outside the grid the answer is an empty text, so callers may ask for any position.
    if (row < 0 || row >= grid_->RowCount() || col < 0 || col >= grid_->ColCount())
        return {};
    return grid_->Cells(col, row);
}

QString TAdressDataGrid::ColumnCaption(int col) const
{
    if (col < 0 || col >= grid_->Columns().Count())
        return {};
    return grid_->Columns()[col]->Title().Caption();
}

int TAdressDataGrid::ColCount() const { return grid_->ColCount(); }

int TAdressDataGrid::RowCount() const { return grid_->RowCount(); }

// A caption only has to contain one of the words. "name" alone already covers "Nachname" and
// "Vorname", and also matches a caption such as "Firmenname".
bool IsNameColumn(const QString& caption)
{
    static const char* const words[] = {"name", "nachname", "lastname", "vname", "vorname",
                                        "firstname", "ansprech", "contact", "anrede", "title"};
    const QString lower = caption.toLower();
    for (const char* w : words)
        if (lower.contains(QLatin1String(w)))
            return true;
    return false;
}

// Builds a grid of its own for the call and runs the callback before returning, column by column
// and down the rows within each. Empty cells and values that ReportedValue turns down are passed
// over.
void ForEachFaxOrMail(const QString& contactTable, const std::function<void(const QString& entry)>& callback)
{
    TAdressDataGrid grid;
    grid.SetupColumns();
    grid.Load(contactTable);
    TDataGridModel& model = grid.Grid();
    const TAdressExtraSetup& setup = GetAdressExtraSetup();
    const int cols = model.Columns().Count();
    const int rows = model.RowCount();

    auto report = [&](int c, int r) {
        const QString cell = grid.Cells(c, r);
        if (cell.isEmpty())
            return;
        const QString value = ReportedValue(cell);
        if (value.isEmpty())
            return;
        QStringList names;
        // Starts behind the key column and leaves out the reported column, so the value does not
        // turn up in the name as well. "Frau" and "Muster" beside a number give "Frau Muster, "
        // and the number; without a name the entry is the value alone.
        for (int i = 1; i < cols; ++i)
            if (i != c && IsNameColumn(model.Columns()[i]->Title().Caption()))
                names << grid.Cells(i, r);
        QString name = names.join(QLatin1Char(' ')).trimmed();
        // A name that already has a comma gets no second one.
        if (!name.isEmpty() && !name.contains(QLatin1Char(',')))
            name += QLatin1Char(',');
        callback((name + QLatin1Char(' ') + value).trimmed());
    };

    // With value lists in the setup, the setup's value at the same column and row decides for each
    // cell. The return keeps the captions from being tried afterwards, which could report a cell
    // twice.
    if (setup.AnyValueList) {
        for (int i = 0; i < cols; ++i)
            for (int j = 0; j < rows; ++j)
                if (IsFaxOrMail(setup.GetValue(i, j)))
                    report(i, j);
        return;
    }
    // Without value lists the caption decides for the whole column.
    for (int i = 0; i < cols; ++i)
        if (IsFaxOrMail(model.Columns()[i]->Title().Caption()))
            for (int j = 0; j < rows; ++j)
                report(i, j);
}
