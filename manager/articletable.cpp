// Small routines of the article windows: paging, grid fonts, indexes and column searches.
#include "manager/articletable.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "foundation/apperrors.h"
#include "foundation/adressextrasetup.h"
#include "editcontrols/editdraw.h"
#include "foundation/busycursor.h"
#include "foundation/formsetup.h"
#include "foundation/settings.h"
#include "foundation/workstation.h"
#include "foundation/currency.h"
#include "foundation/pricegroups.h"
#include "platform/db/dataset.h"
#include "platform/db/sqltable.h"
#include "platform/numfmt.h"
#include "tablegrids/dbgrid.h"
#include "tablegrids/gridcolumns.h"

// `key` is both input and output: it is set to 0 once the key counts as used. With no open dataset
// it is left as it was.
void MoveDataSetByKey(db::DataSet* dataSet, int pageRows, int& key, Qt::KeyboardModifiers shift)
{
    if (!dataSet || !dataSet->Active())
        return;
    // Other flags, such as the keypad's, are masked out, so an arrow key on the numeric keypad
    // counts as pressed without modifiers.
    const Qt::KeyboardModifiers mods = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_PageUp: dataSet->MoveBy(-pageRows); break;
        case Qt::Key_PageDown: dataSet->MoveBy(pageRows); break;
        case Qt::Key_Up: dataSet->Prior(); break;
        case Qt::Key_Down: dataSet->Next(); break;
        default: break;
        }
    } else if (mods & Qt::ControlModifier) {
        // Control is enough here, even when Shift or Alt is held as well.
        if (key == Qt::Key_End)
            dataSet->Last();
        else if (key == Qt::Key_Home)
            dataSet->First();
    }
    // The paging and arrow keys are used up whatever modifier was held, even when nothing moved.
    // Home and End keep their value and stay available to the caller.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down)
        key = 0;
}

// Gives titles and cells of each grid one size for its own screen, then fits the row height to it.
// Does nothing while form setup is disabled.
void ScaleFinderGridFonts(const QList<TI_CustomDBGrid*>& grids, int baseSize)
{
    if (IsFormSetupDisabled())
        return;
    for (TI_CustomDBGrid* grid : grids) {
        if (!grid)
            continue;
        // A grid without a screen uses the primary one, and without that 96 dpi, which is a scale
        // of 1.0. At 144 dpi the scale passed on is 1.5.
        const QScreen* screen = grid->screen() ? grid->screen() : QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
        const int size = ScaleFontSizeToDpi(baseSize, dpi / 96.0, dpi);
        dbgrids::TDBGridColumns* columns = grid->Columns();
        // Groups the font changes of all columns; it must be matched by EndUpdate below, before
        // the row height is set.
        columns->BeginUpdate();
        dbgrids::TGridFont gridTitle = grid->TitleFont();   // column titles take their size from it
        gridTitle.Font.setPointSize(size);
        grid->SetTitleFont(gridTitle);
        for (int i = 0; i < columns->Count(); ++i) {
            dbgrids::TColumn* c = columns->Items(i);
            // The font is taken as a copy, changed in size only and set again, so family and style
            // of each column are kept.
            dbgrids::TGridFont title = c->Title()->Font();
            title.Font.setPointSize(size);
            c->Title()->SetFont(title);
            dbgrids::TGridFont font = c->Font();
            font.Font.setPointSize(size);
            c->SetFont(font);
        }
        columns->EndUpdate();
        if (columns->Count() == 0)
            continue;
        // The first column can stand for all, as every column has just been given the same point
        // size.
        const int height = GetFontRowHeight(columns->Items(0)->Font().Font);
        // The user row height option is set along with the height, and only when the height really
        // changes.
        if (height != grid->DefaultRowHeight()) {
            grid->SetOptions(grid->Options() | Opt(dgUserRowHeight));
            grid->SetDefaultRowHeight(height);
        }
    }
}

// The first fitting control in list order wins, so the caller's order decides where controls
// overlap or touch.
QWidget* ControlUnderPoint(const QList<QWidget*>& controls, const QPoint& globalPos)
{
    for (QWidget* w : controls) {
        // Null entries and controls that are hidden, disabled or unable to take the focus are
        // passed over.
        if (!w || !w->isVisible() || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus)
            continue;
        const QPoint p = w->mapFromGlobal(globalPos);
        // Both far edges count as inside: a control 100 wide accepts x from 0 to 100.
        if (p.x() >= 0 && p.y() >= 0 && p.x() <= w->width() && p.y() <= w->height())
            return w;
    }
    return nullptr;
}

QWidget* ControlUnderCursor(const QList<QWidget*>& controls)
{
    return ControlUnderPoint(controls, QCursor::pos());
}

void SetMatchCode(db::DataSet* dataSet, const QString& text)
{
    dataSet->FieldByName("MATCH0")->SetAsString(text.trimmed());
}

QString GetMatchCode(db::DataSet* dataSet)
{
    return dataSet->FieldByName("MATCH0")->AsString();
}

namespace {

// v * 0.9 < FIELD < v * 1.1 (bounds not rounded).
db::Predicate RangeFilter(const QString& field, double value)
{
    // For a negative value the two products change places: -10 gives -9 and -11, and min and max
    // turn them into -11 < field < -9. A value of 0 leaves an empty range that matches nothing.
    const double lo = value * 0.9, hi = value * 1.1;
    return db::Predicate::And({ db::Predicate::Compare(field, db::Predicate::Op::Gt, std::min(lo, hi)),
                                db::Predicate::Compare(field, db::Predicate::Op::Lt, std::max(lo, hi)) });
}

// The filter of a typed value for the field; empty when the value is not valid for it.
db::Predicate ValueFilter(const db::Field* field, const QString& value, bool partial, bool secondCurrency)
{
    using db::FieldType;
    using db::Predicate;
    // Without a field the input is taken as a price including tax: the TaxRate1 percentage is
    // taken out, a second-currency amount is converted, and VKEU is searched within 10 percent of
    // the result.
    if (!field) {
        double v = 0;
        if (!TryStrToFloat(value, v))
            return {};
        long double net = RemovePercent(0, v, GetTorvelSettings().TaxRate1);
        if (secondCurrency)
            net = DivideByCurrencyFactor(net);
        return RangeFilter(QStringLiteral("VKEU"), double(net));
    }
    const QString name = field->FieldName();
    const FieldType type = field->DataType();
    if (db::IsTextType(type)) {
        QString text = value;
        bool prefix = partial;
        // A trailing star asks for a prefix search even when `partial` is false, and isn't part of
        // the text: "Schr*" finds values starting with "Schr".
        if (text.endsWith(QLatin1Char('*'))) {
            text.chop(1);
            prefix = true;
        }
        return prefix ? Predicate::StartsWith(name, text, true)
                      : Predicate::Compare(name, Predicate::Op::Eq, text, true);
    }
    if (db::IsIntegerType(type)) {
        qint64 v = 0;
        // Whole numbers are compared exactly. Text such as "12a" doesn't convert and gives the
        // empty predicate, which BuildColumnFilter takes as "set no new filter".
        return TryStrToInt64(value.trimmed(), v) ? Predicate::Equal(name, v) : Predicate();
    }
    if (type == FieldType::Boolean) {
        // English and German words are accepted in upper or lower case; other text gives no
        // filter.
        const QString t = value.trimmed().toLower();
        if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("wahr"))
            return Predicate::Equal(name, true);
        if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("falsch"))
            return Predicate::Equal(name, false);
        return {};
    }
    if (type == FieldType::Float || type == FieldType::Currency || type == FieldType::BCD) {
        const QString upper = name.toUpper();
        double v = 0;
        if (!TryStrToFloat(value.trimmed(), v))
            return {};
        // Prices are searched as a range, so 100 finds values between 90 and 110. A
        // second-currency amount is converted first, because the range applies to the stored
        // field.
        if (upper == QLatin1String("EKEU") || upper == QLatin1String("VKEU")) {
            if (secondCurrency)
                v = double(DivideByCurrencyFactor(v));
            return RangeFilter(name, v);
        }
        // BST gets the same 10 percent range but no currency conversion. Other fractional fields
        // get no filter.
        if (upper == QLatin1String("BST"))
            return RangeFilter(name, v);
        return {};
    }
    if (type == FieldType::Date || type == FieldType::DateTime) {
        QString normal;
        TDateTime date = 0;
        // The typed text is brought into normal form first and only then converted; if either step
        // fails there is no filter.
        if (!NormalizeDateText(value, normal, 0) || !TryStrToDate(normal, date))
            return {};
        return Predicate::Equal(name, double(date));
    }
    return {};
}

// The open check comes first, so a closed dataset counts as having no records and isn't asked
// whether it is empty.
bool HasRecords(db::DataSet* ds) { return ds->Active() && !ds->IsEmpty(); }

} // namespace

// Only switching off has an effect: it cancels an existing range. True does nothing, as a range
// can't be set up without its bounds.
void SetScoped(db::DataSet* dataSet, bool value)
{
    if (dataSet && !value && dataSet->Ranged())
        dataSet->CancelRange();
}

QString GetIndexName(db::DataSet* dataSet) { return dataSet ? dataSet->IndexName() : QString(); }

void SetIndexName(db::DataSet* dataSet, const QString& name)
{
    if (dataSet)
        dataSet->SetIndexName(name);
}

QList<db::IndexDef> GetIndexDefs(db::DataSet* dataSet) { return dataSet ? dataSet->IndexDefs() : QList<db::IndexDef>(); }

bool LocateOnIndex(db::DataSet* dataSet, const QVariant& value, int mode)
{
    // The index name is also used as the field name to search, so an index not named after a field
    // can't be used here.
    if (!dataSet || dataSet->IndexName().isEmpty() || !dataSet->FindField(dataSet->IndexName()))
        return false;
    // Mode 0 accepts the start of a value in either case, mode 1 wants the whole value, and other
    // modes find nothing.
    if (mode == 0)
        return dataSet->Locate(dataSet->IndexName(), value, db::loCaseInsensitive | db::loPartialKey);
    if (mode == 1)
        return dataSet->Locate(dataSet->IndexName(), value, 0);
    return false;
}

bool FindKeyVariant(db::DataSet* dataSet, const QVariant& value, int mode)
{
    if (!dataSet)
        return false;
    // Only a SqlTable is searched through its index keys; other datasets go through Locate in
    // LocateOnIndex.
    if (!dynamic_cast<db::SqlTable*>(dataSet))
        return LocateOnIndex(dataSet, value, mode);
    if (dataSet->IndexName().isEmpty())
        return false;
    // Mode 1 needs the exact key. Every other mode goes to the nearest one, unlike LocateOnIndex,
    // which refuses modes other than 0 and 1.
    return mode == 1 ? dataSet->FindKey({ value }) : dataSet->FindNearest({ value });
}

bool FindKeyText(db::DataSet* dataSet, const QString& text, int mode) { return FindKeyVariant(dataSet, text, mode); }

void SetColumnIndexed(dbgrids::TColumn* column)
{
    if (column)
        column->SetIndexed(true);
}

void SetColumnIndexStyle(dbgrids::TColumn* column, int style)
{
    // The range check comes before the cast, so a number outside 0 to 2 leaves the style
    // unchanged.
    if (column && style >= 0 && style <= 2)
        column->SetIndexStyle(dbgrids::TColumnIndexStyle(style));
}

// Sorts the grid's dataset by the clicked column if an index bears the field's name or the name
// mapped to it. `indexName` is cleared first and stays empty when there is no such index or it
// can't be set.
void ActivateIndexForColumn(dbgrids::TColumn* column, const QStringList& nameMap, QString& indexName)
{
    indexName.clear();
    if (!column || !column->Grid() || !column->Grid()->DataSource() || !column->Grid()->DataSource()->dataSet())
        return;
    db::DataSet* ds = column->Grid()->DataSource()->dataSet();
    const QString field = column->FieldName();
    QString mapped;
    for (const QString& line : nameMap) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A map line reads FIELD=INDEX. Lines without "=" or with nothing before it are skipped,
        // and the first line for the field counts.
        if (eq > 0 && line.left(eq).compare(field, Qt::CaseInsensitive) == 0) {
            mapped = line.mid(eq + 1);
            break;
        }
    }
    // The first fitting index in the dataset's order is taken, whether it fits by field name or by
    // mapped name.
    for (const db::IndexDef& index : ds->IndexDefs()) {
        if (index.name.compare(field, Qt::CaseInsensitive) != 0 &&
            (mapped.isEmpty() || index.name.compare(mapped, Qt::CaseInsensitive) != 0))
            continue;
        // The index is switched before the columns are marked, so after a failure the marks still
        // show the previous order.
        try {
            ds->SetIndexName(index.name);
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
            return;
        }
        indexName = index.name;
        dbgrids::TDBGridColumns* columns = column->Grid()->Columns();
        // The other columns go back to style 0, so only the active column shows a sort direction.
        for (int i = 0; i < columns->Count(); ++i)
            if (columns->Items(i) != column)
                SetColumnIndexStyle(columns->Items(i), 0);
        SetColumnIndexed(column);
        // Style 2 marks a descending index, 1 an ascending one.
        SetColumnIndexStyle(column, index.has(db::ixDescending) ? 2 : 1);
        return;
    }
}

QString GetListFinderClassName() { return QStringLiteral("TFGridFinderListClass"); }
QString GetEditFinderClassName() { return QStringLiteral("TFGridFinderEditClass"); }

// The first entry of showValues is the name of the finder class; the entries after it are the
// choices. Fields not handled here leave both lists as they were passed in.
void BuildColumnPickList(QStringList& showValues, QStringList& keyValues, db::Field* field)
{
    if (!field)
        return;
    const QString name = field->FieldName().toUpper();
    if (name == QLatin1String("ARTN")) {
        if (GetTorvelSettings().PrinterDef && GetTorvelSettings().PrinterDef->InCludePartsNoSelector)
            showValues = QStringList{ GetEditFinderClassName() };
    } else if (name == QLatin1String("LAART")) {
        // Both lists run in parallel: the text at position 1 belongs to the filter line "LAART=1"
        // at position 1. LocateByColumnFilter later parses such a line.
        showValues = QStringList{ GetListFinderClassName(), QStringLiteral("Alle Lagerartikel zeigen"),
                                  QStringLiteral("Nur Nichtlagerartikel zeigen") };
        keyValues = QStringList{ QStringLiteral("LAART"), QStringLiteral("LAART=1"), QStringLiteral("LAART=0") };
    } else if (name == QLatin1String("GRUP")) {
        showValues = QStringList{ GetListFinderClassName() };
        keyValues = QStringList{ QStringLiteral("GRUP") };
        // Each group adds one entry to both lists, which keeps them in step: a group with ID 7
        // adds its name and "GRUP=7".
        if (const TPartsGroup* groups = GetTorvelSettings().PriceGroups.get())
            for (int i = 0; i < groups->Count(); ++i) {
                showValues << groups->GetGroup(i)->Name;
                keyValues << QStringLiteral("GRUP=") + QString::number(groups->GetGroup(i)->ID);
            }
    }
}

// This is a substring test without regard to case, so the separator used in the list doesn't
// matter.
bool FieldNameInList(const QString& fieldName, const QString& list)
{
    return list.toUpper().contains(fieldName.toUpper());
}

bool BuildColumnFilter(db::DataSet* dataSet, const QString& fieldName, const QString& value, bool partial,
                       bool secondCurrency)
{
    if (!dataSet)
        return false;
    dataSet->DisableControls();
    try {
        // An empty or unknown field name gives null, which ValueFilter treats as a price search on
        // VKEU.
        const db::Field* field = fieldName.isEmpty() ? nullptr : dataSet->FindField(fieldName);
        db::Predicate filter = ValueFilter(field, value, partial, secondCurrency);
        // An invalid value leaves the earlier filter in place, and the next step switches that one
        // on again. The return value then tells whether records remain under it.
        if (!filter.isEmpty())
            dataSet->SetFilter(filter);
        if (!dataSet->Filter().isEmpty())
            dataSet->SetFiltered(true);
    } catch (...) {
        // The controls are enabled again before the error is passed on, as they would otherwise
        // stay disabled.
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
    return HasRecords(dataSet);
}

// Chooses one of four ways: a pick-list line for LAART and GRUP, a filter for text ending in a
// star, a key search when an index covers the field, and otherwise a prefix filter. The result
// flags tell the grid which kind of outcome it was.
void LocateByColumnFilter(TI_CustomDBGrid* grid, bool secondCurrency, db::DataSet* dataSet, TLocateResult& result,
                          QString& text, bool& handled, const QVariant& value, const QString& fieldName)
{
    Q_UNUSED(grid);
    TBusyCursorScope busy;
    // Result and `handled` are set before the early return, so an empty value also counts as
    // handled, with no flags set.
    result = TLocateResult();
    handled = true;
    const QString valueText = value.toString();
    if (!dataSet || valueText.isEmpty())
        return;
    const QString upper = fieldName.toUpper();
    if (!fieldName.isEmpty() && FieldNameInList(upper, QStringLiteral("LAART,GRUP"))) {
        // The pick list's own "FIELD=value" line; nothing but that field is filtered.
        db::Predicate filter;
        try {
            filter = db::ParseFilterText(valueText);
        } catch (const db::DbError&) {
            // typed text that is no such line filters nothing
        }
        // Every field in the parsed line must be this column's: "GRUP=7" is accepted in the GRUP
        // column, "LAART=1" is not.
        bool own = !filter.isEmpty();
        for (const QString& name : filter.FieldNames())
            own = own && name.compare(fieldName, Qt::CaseInsensitive) == 0;
        if (own) {
            dataSet->SetFilter(filter);
            dataSet->SetFiltered(true);
        }
        result.Flags |= TLocateResult::lrHandled;
        result.Text = text;
        if (HasRecords(dataSet))
            result.Flags |= TLocateResult::lrFiltered;
    } else if (valueText.endsWith(QLatin1Char('*'))) {
        // `partial` can be false because ValueFilter recognises the star itself. For number fields
        // the star makes the conversion fail, so no new filter is set.
        if (BuildColumnFilter(dataSet, fieldName, valueText, false, secondCurrency))
            result.Flags |= TLocateResult::lrFiltered;
        result.Text = valueText;
        result.Flags |= TLocateResult::lrHandled;
    } else {
        QString indexName;
        if (!fieldName.isEmpty())
            for (const db::IndexDef& index : dataSet->IndexDefs())
                if (!index.has(db::ixFullText) && FieldNameInList(upper, index.fields.join(QLatin1Char(';')))) {
                    indexName = index.name;
                    break;
                }
        if (!indexName.isEmpty()) {
            if (dataSet->IndexName() != indexName)
                dataSet->SetIndexName(indexName);
            if (GetTorvelSettings().Row4000) {
                // The key is limited to 50 characters and starts with a capital: "schraube" is
                // searched as "Schraube".
                QString t = valueText.left(50);
                t = t.left(1).toUpper() + t.mid(1, 49);
                FindKeyText(dataSet, t, 0);
            } else {
                FindKeyVariant(dataSet, value, 0);
            }
            // This way only moves the cursor and sets no filter, so lrFiltered is kept off and the
            // text is emptied.
            result.Flags = (result.Flags & ~TLocateResult::lrFiltered) | TLocateResult::lrHandled;
            result.Text.clear();
        } else {
            // Without a usable index the value filters the records, and text fields match on their
            // beginning even without a star.
            if (BuildColumnFilter(dataSet, fieldName, valueText, true, secondCurrency))
                result.Flags |= TLocateResult::lrFiltered;
            result.Text = valueText;
            result.Flags |= TLocateResult::lrHandled;
        }
    }
    // Checked last for every way through, so lrEmpty describes the dataset after the filter or key
    // search.
    if (!HasRecords(dataSet))
        result.Flags |= TLocateResult::lrEmpty;
}
