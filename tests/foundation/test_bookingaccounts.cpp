// Tests of the booking accounts: lookups by number and kind, defaults, loading from settings.
#include <gtest/gtest.h>

#include "foundation/bookingaccounts.h"

TEST(BookingAccounts, Lookups)
{
    // The accounts are shared through GetKontoStack, so they are loaded afresh before texts are
    // compared.
    GetKontoStack().Reload();
    struct Case {
        const char* number;
        int kind;
        bool blank;
        const char* text;
    };
    // The number 10000 wins over kind and blank. A number that is unknown, no number at all, or of
    // another kind gets the default text of the kind asked for: 205 is "Reparaturen" as an expense
    // but "Geld-Konto 1" as money. With blank set, 205 gives an empty text, and the kind 7 gives
    // "Unbekannt".
    const Case cases[] = {
        {"10000", kkMoney, false, "Konto-Ausgleich"},
        {"10000", kkRevenue, false, "Konto-Ausgleich"},
        {"10000", kkExpense, false, "Konto-Ausgleich"},
        {"10000", kkExpense, true, "Konto-Ausgleich"},
        {"205", kkExpense, false, "Reparaturen"},
        {"205", kkMoney, false, "Geld-Konto 1"},
        {"4711", kkRevenue, false, "Erlöse steuerpflichtig"},
        {"abc", kkMoney, false, "Geld-Konto 1"},
        {"abc", kkRevenue, false, "Erlöse steuerpflichtig"},
        {"3", kkMoney, false, "Vordef. Bar 4"},
        {"6", kkMoney, false, "Vordef. Gutschrift 5"},
        {"40", kkMoney, false, "Geld-Konto 25"},
        {"149", kkRevenue, false, "Erlöse 50"},
        {"216", kkExpense, false, "zinsähnl. Aufwendungen"},
        {"299", kkExpense, false, "Ausgabe 100"},
        {"205", kkExpense, true, ""},
        {"205", 7, false, "Unbekannt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetKontoText(c.number, c.kind, c.blank), QString::fromUtf8(c.text)) << c.number << " " << c.kind;
}

TEST(BookingAccounts, Defaults)
{
    TDIKontoStack s;
    s.Reset();
    EXPECT_EQ(s.Count(), 175);
    // Strictly ascending, which also rules out duplicate numbers.
    for (int i = 1; i < s.Count(); ++i)
        EXPECT_LT(s.Item(i - 1).Number, s.Item(i).Number);
    const TKontoStack* k3 = s.ByNumber(3);
    ASSERT_TRUE(k3);
    EXPECT_TRUE(k3->Active);
    EXPECT_EQ(k3->Account1, "1000");
    EXPECT_EQ(s.ByNumber(10)->Account1, "1200");
    EXPECT_TRUE(s.ByNumber(10)->Active);
    EXPECT_FALSE(s.ByNumber(11)->Active);
    EXPECT_EQ(s.ByNumber(101)->TaxMode, 2);
    EXPECT_EQ(s.ByNumber(103)->Account3, "2650");
    EXPECT_EQ(s.ByNumber(250)->DefaultName, "Ausgabe-Konto 51");
    EXPECT_FALSE(s.ByNumber(250)->Active);
    EXPECT_EQ(s.FindDefault(kkExpense)->Number, 200);
    EXPECT_EQ(s.FindDefault(5), nullptr);
    int index = 0;
    EXPECT_FALSE(s.Find(5, index));
    // A failed search sets the index to -1, so it must not be used without checking the result.
    EXPECT_EQ(index, -1);
    // 205 is no money account. With the last argument set, the search still succeeds and delivers
    // the default of that kind, account 0.
    EXPECT_TRUE(s.Find(205, index, kkMoney, true));
    EXPECT_EQ(s.Item(index).Number, 0);
    // Reset keeps what is there.
    s.Reset();
    EXPECT_EQ(s.Count(), 175);
}

TEST(BookingAccounts, LoadFromSettingsLines)
{
    TDIKontoStack s;
    s.Reset();
    // The fields are number, name, active, three accounts, tax mode, flag and options. The unknown
    // 999 is skipped and not added. Fields missing from a short line end up empty or 0. Values are
    // also adjusted: for 205 the account 48001 is cut to 4800, a second account of 0 becomes
    // empty, and options 6 becomes 3.
    s.LoadFromList({"999;Neu;1;1234", "100;Verkauf;1;8401", "205;Rep.;0;48001;0;x;3;1;6", "205x;ignored"});
    EXPECT_EQ(s.Count(), 175);
    EXPECT_EQ(s.ByNumber(999), nullptr);
    const TKontoStack* k = s.ByNumber(100);
    EXPECT_EQ(k->Name, "Verkauf");
    EXPECT_TRUE(k->Active);
    EXPECT_EQ(k->Account1, "8401");
    EXPECT_EQ(k->Account2, "");
    EXPECT_EQ(k->Account3, "");
    EXPECT_EQ(k->TaxMode, 0);
    EXPECT_EQ(k->Flag, 0);
    EXPECT_EQ(k->Options, 0);
    const TKontoStack* r = s.ByNumber(205);
    EXPECT_EQ(r->Name, "Rep.");
    EXPECT_FALSE(r->Active);
    EXPECT_EQ(r->Account1, "4800");
    EXPECT_EQ(r->Account2, "");
    EXPECT_EQ(r->TaxMode, 3);
    EXPECT_EQ(r->Flag, 1);
    EXPECT_EQ(r->Options, 3);
    // "205x" is no integer: account 0 is changed.
    EXPECT_EQ(s.ByNumber(0)->Name, "ignored");
    // Reload drops what the lines changed: account 100 has its default name again.
    s.Reload();
    EXPECT_EQ(s.ByNumber(100)->Name, QString::fromUtf8("Erlöse steuerpflichtig"));
}
