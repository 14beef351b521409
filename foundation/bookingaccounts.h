// The booking accounts: defaults adjusted by the settings, found by number.
#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Kinds of booking accounts.
enum TKontoKind : int { kkMoney = 0, kkRevenue = 1, kkExpense = 2 };

// One booking account.
struct TKontoStack {
    std::int16_t Number = 0;
    QString Name;                 // without semicolons
    std::uint8_t Kind = kkMoney;
    QString DefaultName;
    QString Account1, Account2, Account3;   // ledger accounts, at most four characters
    bool Active = false;
    std::uint8_t TaxMode = 0;     // 0..3
    std::uint8_t Flag = 0;        // 0 or 1
    std::uint8_t Options = 0;     // two option bits
};

// The pseudo-account "Konto-Ausgleich"; never in the list.
constexpr int KontoBalancing = 10000;

// The booking accounts, sorted by number: defaults adjusted by settings row 16012.
class TDIKontoStack {
public:
    TDIKontoStack() = default;

    // Adds every default whose number is missing, then sorts by number.
    void Reset();
    void Clear();
    // Clear, then Reset.
    void Reload();
    // True with the account's index when the number is there. With useDefault, a missing
    // number or an account of another kind gives the default account of kind (true, its index).
    bool Find(int number, int& index, int kind = -1, bool useDefault = false) const;
    // The default account of a kind, or nullptr.
    const TKontoStack* FindDefault(int kind) const;
    // Applies the lines of settings row 16012 to accounts that exist.
    void LoadFromList(const QStringList& lines);

    int Count() const { return int(items_.size()); }
    const TKontoStack& Item(int index) const { return items_.at(size_t(index)); }
    const TKontoStack* ByNumber(int number) const;

private:
    int indexOf(int number) const;
    void add(TKontoStack account);

    std::vector<TKontoStack> items_;
};

// The process-wide list, built with the defaults on first use.
TDIKontoStack& GetKontoStack();

// Name of the account for a number text: "Konto-Ausgleich" for 10000; an account that
// is missing or of another kind gives the kind's default account; "Unbekannt" when there
// is none at all; with blank set (and not 10000) the empty text.
QString GetKontoText(const QString& numberText, int kind, bool blank = false);
