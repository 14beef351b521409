// Field type tests and names, number parsing into field values, and table titles.
#include "platform/db/dbtypes.h"

#include "platform/numfmt.h"
#include "platform/textcodec.h"

#include <QDate>
#include <QHash>
#include <QDateTime>
#include <cmath>

namespace db {

// Sorts field types into families and converts loosely typed values into the one storage form that
// a family uses. ToFieldValue asks the family tests in turn and picks its conversion from the
// answer; input it has to refuse ends in BadValue, which throws a DbError carrying the German type
// name from FieldTypeName. Table titles are separate from this: one map for the whole process,
// filled by SetTableTitle and read by TableTitle, with lower-case names as keys.
bool IsTextType(FieldType t)
{
    return t == FieldType::String || t == FieldType::FixedChar || t == FieldType::WideString;
}

// Boolean is not counted here, so code that treats it like a number has to name it as well, as
// CompareFieldValues does.
bool IsIntegerType(FieldType t)
{
    return t == FieldType::Smallint || t == FieldType::Integer || t == FieldType::Word
        || t == FieldType::AutoInc || t == FieldType::Largeint;
}

bool IsFloatType(FieldType t)
{
    return t == FieldType::Float || t == FieldType::Currency || t == FieldType::BCD;
}

bool IsDateType(FieldType t)
{
    return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime;
}

bool IsMemoType(FieldType t)
{
    return t == FieldType::Memo || t == FieldType::FmtMemo;
}

// Memo types are kept out on purpose of the conversion: ToFieldValue leaves memo text a QString
// but turns blob text into UTF-8 bytes.
bool IsBlobType(FieldType t)
{
    switch (t) {
    case FieldType::Blob: case FieldType::Graphic: case FieldType::ParadoxOle:
    case FieldType::DBaseOle: case FieldType::TypedBinary: case FieldType::Bytes:
    case FieldType::VarBytes:
        return true;
    default:
        return false;
    }
}

QString FieldTypeName(FieldType t)
{
    switch (t) {
    case FieldType::String: case FieldType::FixedChar: case FieldType::WideString: return "Text";
    case FieldType::Smallint: case FieldType::Integer: case FieldType::Word:
    case FieldType::Largeint: return "Ganzzahl";
    case FieldType::AutoInc: return "Autoinkrement";
    case FieldType::Boolean: return "Logisch";
    case FieldType::Float: case FieldType::Currency: case FieldType::BCD: return "Zahl";
    case FieldType::Date: return "Datum";
    case FieldType::Time: return "Zeit";
    case FieldType::DateTime: return "Datum/Zeit";
    case FieldType::Memo: case FieldType::FmtMemo: return "Memo";
    default: return IsBlobType(t) ? "Binär" : "Unbekannt";
    }
}

namespace {

// Being noreturn, it can end a branch of ToFieldValue without a return value. The three texts go
// into a single arg call, so a "%2" inside the value is not replaced in its turn.
[[noreturn]] void BadValue(const QString& fieldName, const QVariant& value, FieldType type)
{
    throw DbError(ErrorKind::InvalidValue,
        QString("\"%1\" ist kein gültiger Wert (%2) für das Feld \"%3\".")
            .arg(value.toString().left(100), FieldTypeName(type), fieldName));
}

// Bool counts as a number: true becomes 1 in an integer field and 1.0 in a float field.
bool IsNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Long: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool ParseFloat(QString text, double& out)
{
    text = text.trimmed();
    if (TryStrToFloat(text, out))
        return true;
    bool ok = false;
    out = text.toDouble(&ok);   // C form "1.5" as a fallback
    return ok && std::isfinite(out);
}

} // namespace

QVariant ToFieldValue(FieldType type, const QVariant& value, const QString& fieldName)
{
    // Null leaves before the conversions below, which would turn it into 0, false or an empty
    // text.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int id = value.typeId();
    if (IsTextType(type)) {
        if (id == QMetaType::QByteArray)
            return DecodeText(value.toByteArray());
        if (id == QMetaType::Double)
            return FloatToStr(value.toDouble());
        // The Boolean branch below reads both words back, so a truth value survives the way
        // through a text field.
        if (id == QMetaType::Bool)
            return value.toBool() ? QString("Wahr") : QString("Falsch");
        return value.toString();
    }
    if (IsIntegerType(type)) {
        if (id == QMetaType::Double) {
            const double d = value.toDouble();
            // llround has no defined result for NaN or infinity.
            if (!std::isfinite(d))
                BadValue(fieldName, value, type);
            // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
            return qint64(std::llround(d));
        }
        if (IsNumber(value))
            return value.toLongLong();
        bool ok = false;
        // The whole trimmed text must be an integer: " 42 " gives 42, while "4.5" and an empty
        // text throw.
        const qint64 v = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            BadValue(fieldName, value, type);
        return v;
    }
    if (IsFloatType(type)) {
        if (IsNumber(value))
            return value.toDouble();
        double d = 0;
        if (!ParseFloat(value.toString(), d))
            BadValue(fieldName, value, type);
        return d;
    }
    if (type == FieldType::Boolean) {
        if (IsNumber(value))
            return value.toDouble() != 0;
        const QString t = value.toString().trimmed().toLower();
        if (t == "1" || t == "true" || t == "wahr" || t == "ja" || t == "t" || t == "j")
            return true;
        // A blank text means false here, whereas null has already been returned as null.
        if (t == "0" || t == "false" || t == "falsch" || t == "nein" || t == "f" || t == "n" || t.isEmpty())
            return false;
        BadValue(fieldName, value, type);
    }
    if (IsDateType(type)) {
        if (id == QMetaType::QDateTime)
            return FromQDateTime(value.toDateTime());
        if (id == QMetaType::QDate)
            return FromQDate(value.toDate());
        // A number is taken as a finished TDateTime and not parsed.
        if (IsNumber(value))
            return value.toDouble();
        TDateTime dt = 0;
        const QString text = value.toString().trimmed();
        if (type == FieldType::Time ? TryStrToTime(text, dt) : TryStrToDateTime(text, dt))
            return dt;
        BadValue(fieldName, value, type);
    }
    // Bytes stay undecoded, so a memo value can be a QByteArray or a QString; TextOf in the
    // in-memory table copes with both.
    if (IsMemoType(type)) {
        if (id == QMetaType::QByteArray)
            return value.toByteArray();
        return value.toString();
    }
    if (IsBlobType(type)) {
        if (id == QMetaType::QByteArray)
            return value.toByteArray();
        return value.toString().toUtf8();
    }
    // Types outside the families, such as ADT, keep the value as it came.
    return value;
}

namespace {

// The map is built at the first call, so titles can be set even while other static objects are
// still being initialised.
QHash<QString, QString>& TableTitles()
{
    static QHash<QString, QString> titles;
    return titles;
}

} // namespace

// A second title for the same name replaces the first. The name has to come without quotes,
// because TableTitle strips them before it looks up.
void SetTableTitle(const QString& table, const QString& title) { TableTitles().insert(table.toLower(), title); }

// With no title set, "Orders" given with or without its quotes yields: die Tabelle "Orders". An
// empty title counts as none.
QString TableTitle(const QString& table)
{
    QString name = table;
    name.remove('"');
    const QString title = TableTitles().value(name.toLower());
    return title.isEmpty() ? QString("die Tabelle \"%1\"").arg(name) : title;
}

} // namespace db
