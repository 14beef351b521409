// The info fields' names, their configured order and the free field captions.
#include "foundation/infofields.h"

namespace {

// Keeps the program-wide order, names and captions of the info fields and the captions of the free
// fields. Both sets are function-local statics, built with start values on first use and handed
// out by reference. The loaders lay settings lines over the present state, so whatever a line does
// not supply stays as it was; call the reset functions first to load onto start values.
TUserFieldsOrder MakeStartOrder()
{
    TUserFieldsOrder o;
    std::array<QString, 10> names;
    TInfoFields::GetDefaultNames(names);
    o.Names = names;
    for (int i = 0; i < 10; ++i) {
        o.Modes[size_t(i)] = i < 5 ? 1 : 0;
        o.Numbers[size_t(i)] = -1;
    }
    for (auto& row : o.Matrix)
        row.fill(true);
    return o;
}

// Line n (from 1) of the memo, or empty.
QString Line(const QStringList& lines, int n)
{
    // The empty result for a missing line lets the loaders run through a short memo without
    // checking its length.
    return n >= 1 && n <= lines.size() ? lines[n - 1] : QString();
}

} // namespace

void TInfoFields::GetDefaultNames(std::array<QString, Count>& names)
{
    for (int i = 0; i < Count; ++i)
        names[size_t(i)] = QStringLiteral("INFO%1").arg(i + 1);
}

QString TInfoFields::GetFieldName(int index) const
{
    // An index outside 0 to 9 reads as empty, and SetFieldName ignores it.
    return index >= 0 && index < Count ? names_[size_t(index)] : QString();
}

void TInfoFields::SetFieldName(int index, const QString& name)
{
    if (index >= 0 && index < Count)
        names_[size_t(index)] = name;
}

TUserFieldsOrder& UserFieldsOrder()
{
    static TUserFieldsOrder order = MakeStartOrder();
    return order;
}

void ResetUserFieldsOrder() { UserFieldsOrder() = MakeStartOrder(); }

void LoadUserFieldsOrder(const QStringList& lines)
{
    TUserFieldsOrder& o = UserFieldsOrder();
    for (int i = 0; i < 10; ++i) {
        const QString line = Line(lines, 4 + i);
        const int eq = int(line.indexOf(QLatin1Char('=')));
        // A line without "=" or with nothing before it keeps the old name and caption. Only the
        // first "=" splits, so "INFO1=a=b" gives the caption "a=b".
        if (eq <= 0)
            continue;
        o.Names[size_t(i)] = line.left(eq);
        o.Captions[size_t(i)] = line.mid(eq + 1).left(200);
    }
    const QString key = QStringLiteral("TUserCaptionOrders.Direct=");
    for (const QString& line : lines) {
        if (!line.startsWith(key, Qt::CaseInsensitive))
            continue;
        const QString digits = line.mid(key.size());
        for (int i = 0; i < 10 && i < digits.size(); ++i) {
            const char16_t c = digits[i].unicode();
            // Each digit sets the mode at its own position: "02x1" sets modes 0, 2 and 1 for
            // fields 1, 2 and 4 and leaves field 3 alone.
            if (c >= u'0' && c <= u'2')
                o.Modes[size_t(i)] = std::uint8_t(c - u'0');
        }
        break;
    }
    for (int r = 0; r < 14; ++r) {
        const QString line = Line(lines, 61 + r);
        // Only a digit other than 1 switches a cell off, so "10x" gives true, false, true; cells
        // past the end of the line keep their value.
        for (int i = 0; i < 10 && i < line.size(); ++i)
            o.Matrix[size_t(r)][size_t(i)] = !(line[i].isDigit() && line[i] != QLatin1Char('1'));
    }
}

std::array<QString, 5>& FreeFieldCaptions()
{
    static std::array<QString, 5> captions = [] {
        std::array<QString, 5> c;
        for (int i = 0; i < 5; ++i)
            c[size_t(i)] = QStringLiteral("Freifeld%1").arg(i + 1);
        return c;
    }();
    return captions;
}

void ResetFreeFieldCaptions()
{
    for (int i = 0; i < 5; ++i)
        FreeFieldCaptions()[size_t(i)] = QStringLiteral("Freifeld%1").arg(i + 1);
}

void LoadFreeFieldCaptions(const QStringList& lines)
{
    for (int i = 0; i < 5; ++i) {
        const QString line = Line(lines, 31 + i);
        if (!line.isEmpty())
            FreeFieldCaptions()[size_t(i)] = line;
    }
}
