// Salutations of a contact table and the send destinations of an address.
#include "qtbenchmain.h"
#include <benchmark/benchmark.h>

#include <QBuffer>

#include "foundation/adressextrasetup.h"
#include "documents/links/salutations.h"
#include "documents/spooler/senddestination.h"
#include "foundation/adressexobject.h"
#include "foundation/settings.h"
#include "partlines/adressexinfo.h"
#include "platform/db/memtable.h"

namespace {

// One contact line per person in the default columns (Name, Telefon, Fax, Email).
QString Contacts(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("Dr. Hans Muster%1@|@0711 %1@|@0711 9%1@|@h%1@firma.de").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

// 500 persons, two templates.
void BM_HasMoreSalutations(benchmark::State& state)
{
    // The setup is reached through a global accessor and is not local to this function, so each
    // benchmark here loads its own before measuring.
    GetAdressExtraSetup().LoadFromStream(QByteArray(), QStringLiteral("0<br><br>2"));
    const QString table = Contacts(500);
    const QStringList templates{QStringLiteral("Sehr geehrte Frau,"), QStringLiteral("Sehr geehrter Herr,")};
    for (auto _ : state) {
        QStringList result;
        HasMoreSalutations(table, &result, templates);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_HasMoreSalutations)->Unit(benchmark::kMillisecond);

// Ten extended address fields and 200 contacts in the extended data.
void BM_CollectAddressDestinations(benchmark::State& state)
{
    GetAdressExtraSetup().LoadFromStream(QByteArray(), QString());
    auto& fields = GetTorvelSettings().ExtraAddressFields;
    QStringList memo{TAdressExObject::Marker};
    for (int i = 0; i < 20; ++i)
        memo << (i % 2 ? QStringLiteral("kontakt%1@firma.de").arg(i) : QStringLiteral("0711 555-%1").arg(i));
    // Field 3 becomes {13, 3, "Feld 3", 0} and field 4 {14, 4, "Feld 4", 1}. The container must
    // hold at least ten fields, as the index is not checked here.
    for (int n = 0; n < 10; ++n)
        fields[size_t(n)] = {std::uint8_t(10 + n), std::uint8_t(n), QStringLiteral("Feld %1").arg(n),
                             std::uint8_t(n % 2 ? 0 : 1)};
    TAdressExInfo2 info;
    info.MoreData = Contacts(200).split(QStringLiteral("\r\n"));
    QBuffer extb;
    // The buffer must be open for writing before SaveToStream; data() later returns the bytes that
    // were written.
    extb.open(QIODevice::WriteOnly);
    info.SaveToStream(extb, true);

    db::MemTable table({{"ID", db::FieldType::Integer}, {"MEMO", db::FieldType::Memo}, {"EXTB", db::FieldType::Blob}});
    table.Open();
    // The values are set between Append and Post, which makes them one record; the loop then only
    // reads from it.
    table.Append();
    table.FieldByName("ID")->SetAsInteger(1);
    table.FieldByName("MEMO")->SetAsBytes(memo.join(QStringLiteral("\r\n")).toUtf8());
    table.FieldByName("EXTB")->SetAsBytes(extb.data());
    table.Post();
    for (auto _ : state) {
        QStringList list;
        CollectAddressDestinations(list, table, true);
        benchmark::DoNotOptimize(list);
    }
    // Empties the shared settings again, so that benchmarks run later do not see the ten fields.
    fields.fill(TExtraAddressField());
}
BENCHMARK(BM_CollectAddressDestinations)->Unit(benchmark::kMillisecond);

} // namespace
