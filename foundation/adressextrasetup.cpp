// Loading the extra contact columns of addresses, insert options, font sizes for rows.
#include "foundation/adressextrasetup.h"

#include <QFontMetrics>

#include "foundation/csvreader.h"
#include "foundation/strutils.h"
#include "foundation/pricegroups.h"
#include "platform/numfmt.h"
#include "platform/textcodec.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Holds the set-up for extra contact columns of addresses, three insert options and the arithmetic
// for font sizes and row heights. LoadFromStream rebuilds a set from stored data: an empty header
// means plain caption lines, any other header means CSV rows. Both paths build columns through
// MakeColumn, and EnsureDefaults fills a set that ended up empty. GetColumn and GetValue answer
// positions outside the set with empty results.
std::atomic<std::uint8_t> g_insertA{0}, g_insertB{2}, g_insertC{3};

TColProp MakeColumn(const QString& caption, int width, std::uint8_t style, int fieldIndex)
{
    TColProp c;
    c.Caption = caption;
    c.Width = width;
    c.Style = style;
    c.FieldIndex = fieldIndex;
    // Each column gets its own list, so LoadFromStream can assign through the pointer without a
    // null check.
    c.Values = std::make_shared<QStringList>();
    return c;
}

} // namespace

void TAdressExtraSetup::clear()
{
    NamesOnly = false;
    ShortMode = 0;
    NameFields.clear();
    AnyValueList = false;
    MaxValueCount = 0;
    columns_.clear();
}

void TAdressExtraSetup::LoadFromStream(const QByteArray& stream, const QString& header)
{
    clear();
    try {
        const QStringList parts = SplitString(QStringLiteral("<br>"), header, 0, 3);
        NamesOnly = parts.value(0) == QLatin1String("1");
        NameFields = TextToLines(parts.value(1));
        const int mode = StrToIntDef(parts.value(2).trimmed(), 0);
        // A mode outside 0 to 2, such as "7", falls back to 0.
        ShortMode = std::uint8_t(mode >= 0 && mode <= 2 ? mode : 0);
        if (header.isEmpty()) {
            const QStringList lines = TextToLines(DecodeText(stream));
            for (int i = 0; i < lines.size(); ++i)
                columns_.push_back(i == 0 ? MakeColumn(QString(), 0, 0, 0)
                                          : MakeColumn(lines[i], 100, i == 1 ? 1 : 0, i));
        } else {
            TCSVReader reader(stream);
            for (reader.First(); !reader.Eof(); reader.Next()) {
                if (reader.FieldCount() < 4)
                    continue;
                int width = 50;
                if (!TryStrToInt(reader.GetField(1).trimmed(), width))
                    width = 50;
                // "900" is cut to 400; text that is no number arrives here as 50.
                width = std::min(width, 400);
                // The position among the columns kept so far serves as field index, so skipped
                // short rows use up no number; a numeric fifth field replaces it below.
                TColProp c = MakeColumn(UnescapeCsvField(reader.GetField(0)), width,
                                        UnescapeCsvField(reader.GetField(2)).trimmed() == QLatin1String("1") ? 1 : 0,
                                        int(columns_.size()));
                const QString values = UnescapeCsvField(reader.GetField(3));
                *c.Values = TextToLines(values);
                int index = 0;
                if (TryStrToInt(reader.GetField(4).trimmed(), index))
                    c.FieldIndex = index;
                if (!values.trimmed().isEmpty())
                    AnyValueList = true;
                MaxValueCount = std::max(MaxValueCount, int(c.Values->size()));
                columns_.push_back(std::move(c));
            }
        }
    } catch (const std::exception&) {
        // damaged set-up data of the suite: the columns read so far stay, the rest take their defaults
    }
    // Stands outside the try, so a load that failed before its first column still ends with the
    // defaults.
    EnsureDefaults();
}

TColProp TAdressExtraSetup::GetColumn(int index) const
{
    if (index < 0 || index >= Count())
        return TColProp();
    return columns_[size_t(index)];
}

QString TAdressExtraSetup::GetValue(int column, int line) const
{
    if (column < 0 || column >= Count() || line <= 0)
        return QString();
    const auto& values = columns_[size_t(column)].Values;
    return values && line < values->size() ? values->at(line) : QString();
}

void TAdressExtraSetup::EnsureDefaults()
{
    if (!columns_.empty())
        return;
    columns_.push_back(MakeColumn(QString(), 0, 0, 0));
    columns_.push_back(MakeColumn(QStringLiteral("Name"), 100, 1, 1));
    columns_.push_back(MakeColumn(QStringLiteral("Telefon"), 60, 0, 2));
    columns_.push_back(MakeColumn(QStringLiteral("Fax"), 60, 0, 3));
    columns_.push_back(MakeColumn(QStringLiteral("Email"), 60, 0, 4));
}

TAdressExtraSetup& GetAdressExtraSetup()
{
    static TAdressExtraSetup setup;
    return setup;
}

void SetAdressInsertOptions(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    g_insertA = a;
    g_insertB = b;
    g_insertC = c;
}

void GetAdressInsertOptions(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c)
{
    a = g_insertA;
    b = g_insertB;
    c = g_insertC;
}

int ScaleDownFontSize(int size, double dotsPerInch)
{
    if (dotsPerInch <= 0)
        return size;
    // Size 10 at 72 dots per inch gives 10 / 0.75 = 13.3, so 13; at 120 it gives 8 and the larger
    // value, 10, stays.
    return std::max(size, int(std::floor(size / (dotsPerInch / 96.0))));
}

int ScaleFontSizeToDpi(int size, double factor, double dotsPerInch)
{
    // Rounds down twice: size 10 with factor 1.5 at 72 dots per inch gives 13, then 19.5, so 19.
    return std::max(size, int(std::floor(factor * ScaleDownFontSize(size, dotsPerInch))));
}

int GetFontRowHeight(const QFont& font)
{
    // A measured height of 16 gives 22.4, so 23.
    return int(std::ceil(1.4 * QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("Wg")).height()));
}
