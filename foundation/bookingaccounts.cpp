// The booking account defaults, their settings row and the lookups by number.
#include "foundation/bookingaccounts.h"

#include "foundation/strutils.h"
#include "platform/numfmt.h"

#include <algorithm>

namespace {

// Builds the default booking accounts, overlays them with saved settings lines and answers lookups
// by account number. Reset fills the list and sorts it, LoadFromList then changes accounts that
// are already there, and the lookups search the sorted list. The order matters: lines loaded
// before Reset find no accounts and are dropped. GetKontoStack holds the shared list, which
// GetKontoText reads to turn a typed number into a name.
struct DefKonto {
    int number;
    const char* name;
    const char* a1;
    const char* a2;
    const char* a3;
    int taxMode;
};

const DefKonto RevenueTable[] = {
    {100, "Erlöse steuerpflichtig", "8400", "8300", "8100", 0},
    {101, "Erlöse 13b-EU", "8337", "8337", "8337", 2},
    {102, "Erlöse steuerfrei", "8100", "8100", "8100", 2},
    {103, "Zinserträge", "", "", "2650", 2},
};

const DefKonto ExpenseTable[] = {
    {200, "Wareneinkauf", "3400", "3300", "3582", 0},
    {201, "Innergemeinschaftlich", "", "", "3435", 2},
    {202, "Ohne Steuer", "", "", "3600", 2},
    {203, "13b", "", "", "3436", 2},
    {204, "Telefon Porto..", "4920", "4920", "4920", 0},
    {205, "Reparaturen", "4800", "4800", "4800", 0},
    {206, "Reisekosten", "4670", "4670", "4670", 0},
    {207, "Werbekosten", "4600", "4600", "4600", 0},
    {208, "KFZ-Kosten", "4530", "4530", "4530", 0},
    {209, "Versicherungbeiträge", "4360", "4360", "4360", 0},
    {210, "Raumkosten", "4280", "4280", "4280", 0},
    {211, "Personalkosten", "4185", "4185", "4185", 0},
    {212, "Beratungskosten", "4950", "4950", "4950", 0},
    {213, "Verschiedene Kosten", "4909", "4909", "4909", 0},
    {214, "Umsatzsteuer", "", "", "1570", 2},
    {215, "Zinsaufwand", "", "", "2100", 2},
    {216, "zinsähnl. Aufwendungen", "", "", "2140", 2},
};

// Ascending, with gaps at 4, 5 and 12 to 19. The position in this array, not the number, decides
// the generic name and whether the account starts active.
const int MoneyNumbers[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 20, 21, 22, 23,
                            30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};

// Indexed by kind, so a caller must first check that the kind is 0 to 2.
constexpr int DefaultNumber[3] = {0, 100, 200};

std::vector<TKontoStack> Defaults()
{
    std::vector<TKontoStack> out;
    // 25 money, 50 revenue and 100 expense accounts.
    out.reserve(175);
    int pos = 0;
    for (int number : MoneyNumbers) {
        TKontoStack k;
        k.Number = std::int16_t(number);
        k.Kind = kkMoney;
        // Counts positions: number 20 stands at position 10 and becomes "Geld-Konto 11".
        k.Name = QStringLiteral("Geld-Konto %1").arg(pos + 1);
        if (number == 3)
            k.Name = QStringLiteral("Vordef. Bar 4");
        else if (number == 6)
            k.Name = QStringLiteral("Vordef. Gutschrift 5");
        k.DefaultName = k.Name;
        // The first nine positions are the numbers 0 to 3 and 6 to 10; later money accounts start
        // inactive and without a ledger account.
        if (pos < 9) {
            k.Active = true;
            k.Account1 = number == 3 ? QStringLiteral("1000") : QStringLiteral("1200");
        }
        out.push_back(k);
        ++pos;
    }
    // Leaves DefaultName alone, so account 100 is called "Erlöse steuerpflichtig" but keeps
    // "Erlöse 1" as its default name.
    auto fromTable = [](TKontoStack& k, const DefKonto& d) {
        k.Name = QString::fromUtf8(d.name);
        k.Account1 = QString::fromUtf8(d.a1);
        k.Account2 = QString::fromUtf8(d.a2);
        k.Account3 = QString::fromUtf8(d.a3);
        k.TaxMode = std::uint8_t(d.taxMode);
        k.Active = true;
    };
    for (int n = 0; n < 50; ++n) {
        TKontoStack k;
        k.Number = std::int16_t(100 + n);
        k.Kind = kkRevenue;
        k.Name = QStringLiteral("Erlöse %1").arg(n + 1);
        k.DefaultName = k.Name;
        // Rows are taken by position and their number column is not read: row n must describe
        // account 100 + n, and the limit must match the table's length.
        if (n < 4)
            fromTable(k, RevenueTable[n]);
        out.push_back(k);
    }
    for (int n = 0; n < 100; ++n) {
        TKontoStack k;
        k.Number = std::int16_t(200 + n);
        k.Kind = kkExpense;
        k.Name = QStringLiteral("Ausgabe %1").arg(n + 1);
        k.DefaultName = QStringLiteral("Ausgabe-Konto %1").arg(n + 1);
        // The same rule with 17 rows, which cover accounts 200 to 216.
        if (n < 17)
            fromTable(k, ExpenseTable[n]);
        out.push_back(k);
    }
    return out;
}

// The first four characters of the integer value of a part; empty for 0 or no integer.
QString LedgerAccount(const QString& part)
{
    int v = 0;
    if (!TryStrToInt(part.trimmed(), v) || v == 0)
        return QString();
    // Longer values are cut, not refused: 84001 gives "8400".
    return QString::number(v).left(4);
}

int IntOf(const QString& text, int fallback)
{
    int v = 0;
    return TryStrToInt(text.trimmed(), v) ? v : fallback;
}

} // namespace

// Binary search, correct only while items_ is sorted by Number; gives -1 when the number is not
// found.
int TDIKontoStack::indexOf(int number) const
{
    auto it = std::lower_bound(items_.begin(), items_.end(), number,
                               [](const TKontoStack& k, int n) { return k.Number < n; });
    if (it != items_.end() && it->Number == number)
        return int(it - items_.begin());
    return -1;
}

void TDIKontoStack::add(TKontoStack account)
{
    // LoadFromList splits its lines at semicolons, so a name must not contain one.
    account.Name.remove(QLatin1Char(';'));
    items_.push_back(std::move(account));
}

// Accounts already in the list keep their values, because only missing numbers are added. Adding
// can move the items, so pointers and indexes obtained earlier must not be used afterwards.
void TDIKontoStack::Reset()
{
    for (TKontoStack& k : Defaults())
        if (!ByNumber(k.Number))
            add(std::move(k));
    // indexOf relies on this order.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const TKontoStack& a, const TKontoStack& b) { return a.Number < b.Number; });
}

void TDIKontoStack::Clear()
{
    items_.clear();
}

// Also discards what LoadFromList had applied; the settings lines must be loaded again afterwards.
void TDIKontoStack::Reload()
{
    Clear();
    Reset();
}

const TKontoStack* TDIKontoStack::ByNumber(int number) const
{
    const int i = indexOf(number);
    if (i >= 0)
        return &items_[size_t(i)];
    // Reset adds before it sorts: fall back to a plain scan while unsorted.
    for (const TKontoStack& k : items_)
        if (k.Number == number)
            return &k;
    return nullptr;
}

// Without useDefault the kind is ignored. With it, asking for 101 as an expense finds a revenue
// account and therefore gives the index of 200. A negative kind accepts an account of whatever
// kind, but has no default to fall back on.
bool TDIKontoStack::Find(int number, int& index, int kind, bool useDefault) const
{
    index = indexOf(number);
    if (!useDefault)
        return index >= 0;
    if (index >= 0 && (kind < 0 || items_[size_t(index)].Kind == kind))
        return true;
    index = -1;
    if (kind < 0 || kind > 2)
        return false;
    index = indexOf(DefaultNumber[kind]);
    return index >= 0 && items_[size_t(index)].Kind == kind;
}

const TKontoStack* TDIKontoStack::FindDefault(int kind) const
{
    if (kind < 0 || kind > 2)
        return nullptr;
    const int i = indexOf(DefaultNumber[kind]);
    if (i < 0 || items_[size_t(i)].Kind != kind)
        return nullptr;
    return &items_[size_t(i)];
}

// Overwrites accounts in place and never adds one, so the sort order stays intact. When two lines
// carry the same number, the later one wins.
void TDIKontoStack::LoadFromList(const QStringList& lines)
{
    for (const QString& line : lines) {
        const QStringList p = SplitString(QStringLiteral(";"), line, 0, 9);
        const int i = indexOf(IntOf(p[0], 0));
        if (i < 0)
            continue;
        TKontoStack& k = items_[size_t(i)];
        k.Name = p[1];
        // Only the exact text "1" activates the account.
        k.Active = p[2] == QLatin1String("1");
        k.Account1 = LedgerAccount(p[3]);
        k.Account2 = LedgerAccount(p[4]);
        k.Account3 = LedgerAccount(p[5]);
        const int tax = IntOf(p[6], 0);
        // Values outside 0 to 3 become 0 before the narrowing cast, so 256 cannot wrap into a
        // valid mode.
        k.TaxMode = std::uint8_t(tax >= 0 && tax <= 3 ? tax : 0);
        const int flag = IntOf(p[7], 0);
        k.Flag = std::uint8_t(flag == 0 || flag == 1 ? flag : 0);
        // Drops the lowest bit and keeps the next two: 6 gives 3, 5 gives 2 and 1 gives 0.
        k.Options = std::uint8_t((IntOf(p[8], 0) >> 1) & 3);
    }
}

TDIKontoStack& GetKontoStack()
{
    // The initializer runs once, even when several threads make the first call together, so nobody
    // sees the list before Reset has finished.
    static TDIKontoStack* stack = [] {
        static TDIKontoStack s;
        s.Reset();
        return &s;
    }();
    return *stack;
}

QString GetKontoText(const QString& numberText, int kind, bool blank)
{
    // Text that is no number counts as 0. Asked for as revenue, 0 is a money account, so the
    // answer is the name of account 100.
    const int number = IntOf(numberText, 0);
    // Tested before blank, so the balancing account shows its name even when blank is set.
    if (number == KontoBalancing)
        return QStringLiteral("Konto-Ausgleich");
    const TDIKontoStack& stack = GetKontoStack();
    int index = -1;
    const bool found = stack.Find(number, index, kind, true);
    if (blank)
        return QString();
    if (!found || index < 0)
        return QStringLiteral("Unbekannt");
    return stack.Item(index).Name;
}
