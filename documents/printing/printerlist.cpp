// The printing system's printers, default and paper bins; the process's printer list.
#include "documents/printing/printerlist.h"

#include <QPrinterInfo>
#include <mutex>

#include "documents/printing/libcups.h"

namespace {

// Milliseconds given to cupsConnectDest; Bins blocks its caller while the connection is being
// made.
constexpr int kConnectTimeoutMs = 5000;

// Qt's print support for names and default, CUPS for the bins.
class TCupsPrinterSystem : public TPrinterSystem {
public:
    // Both name queries go through Qt, so the names they return are the ones Bins later looks up
    // in CUPS.
    QStringList PrinterNames() override { return QPrinterInfo::availablePrinterNames(); }
    QString DefaultPrinterName() override { return QPrinterInfo::defaultPrinterName(); }
    // Adds one entry to each list per value, so the two stay index for index. The lists are not
    // cleared first; GetCapabilities passes empty ones. A printer that answers but offers no
    // "media-source" gives true with nothing added.
    bool Bins(const QString& printer, QStringList& numbers, QStringList& names) override
    {
        const TLibCups* cups = LibCups();
        if (!cups)
            return false;
        const QByteArray name = printer.toUtf8();
        // The destination is allocated for this call; from here on each path has to reach
        // cupsFreeDests, which is why a failed connection does not return early.
        cups_dest_t* dest = cups->cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(), nullptr);
        if (!dest)
            return false;
        http_t* http = cups->cupsConnectDest(dest, CUPS_DEST_FLAGS_NONE, kConnectTimeoutMs, nullptr, nullptr, 0, nullptr,
                                       nullptr);
        bool ok = false;
        if (http) {
            if (cups_dinfo_t* info = cups->cupsCopyDestInfo(http, dest)) {
                if (ipp_attribute_t* attr = cups->cupsFindDestSupported(http, dest, info, "media-source")) {
                    for (int i = 0; i < cups->ippGetCount(attr); ++i) {
                        const char* keyword = cups->ippGetString(attr, i, nullptr);
                        if (!keyword)
                            continue;
                        // The shown text belongs to the destination info, so it is copied into a
                        // QString before cupsFreeDestInfo runs. Without a localized text the
                        // keyword itself is shown.
                        const char* shown = cups->cupsLocalizeDestValue(http, dest, info, "media-source", keyword);
                        numbers << QString::fromUtf8(keyword);
                        names << QString::fromUtf8(shown ? shown : keyword);
                    }
                }
                cups->cupsFreeDestInfo(info);
                // Success means the destination info could be read, not that bins were found.
                ok = true;
            }
            cups->httpClose(http);
        }
        cups->cupsFreeDests(1, dest);
        return ok;
    }
};

// Guards g_system and g_list. It is not recursive: code that holds it must not call PrinterSystem,
// SetPrinterSystem or GetPrinterList, as each of them locks it again.
std::mutex g_listMutex;
std::shared_ptr<TPrinterSystem> g_system;
std::unique_ptr<TppPrinterList> g_list;

std::shared_ptr<TPrinterSystem> CurrentSystem()
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    if (!g_system)
        g_system = std::make_shared<TCupsPrinterSystem>();
    return g_system;
}

} // namespace

// The reference stays good while this system is installed, since g_system is what keeps the object
// alive after the temporary pointer is gone.
TPrinterSystem& PrinterSystem()
{
    return *CurrentSystem();
}

// The list was read from the old system, so it goes too, and with it the entries that
// GetPrinterInfo handed out. The next GetPrinterList builds a new one.
void SetPrinterSystem(std::shared_ptr<TPrinterSystem> system)
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    g_system = std::move(system);
    g_list.reset();
}

TppPrinterInfo::TppPrinterInfo(const QString& printerName, const QString& driver, const QString& device,
                               const QString& port)
    : PrinterName(printerName), Driver(driver), Device(device), Port(port)
{
}

// The result is stored before the system is asked, so a failed query is kept as well and the
// printer is not asked again. An entry without a device, such as the first entry "Default", skips
// the query and gets the bin "Default" alone.
TppPrinterCapabilities& TppPrinterInfo::GetCapabilities()
{
    if (capabilities_)
        return *capabilities_;
    capabilities_ = std::make_unique<TppPrinterCapabilities>(PrinterName);
    TppPrinterCapabilities& c = *capabilities_;
    if (!Device.isEmpty()) {
        try {
            if (!PrinterSystem().Bins(Device, c.BinNumbers, c.BinNames)) {
                c.BinNumbers.clear();
                c.BinNames.clear();
            }
        } catch (const std::exception&) {
            // a printer system that cannot be asked lists no bins; printing names its error
            c.BinNumbers.clear();
            c.BinNames.clear();
        }
    }
    // Cuts the longer list to the length of the shorter: with 3 numbers and 2 names the last
    // number goes. Callers may then use one index for both.
    while (c.BinNumbers.size() < c.BinNames.size())
        c.BinNames.removeLast();
    while (c.BinNames.size() < c.BinNumbers.size())
        c.BinNumbers.removeLast();
    // Goes in front of both lists to keep them aligned: names "Tray 1", "Tray 2" become "Default",
    // "Tray 1", "Tray 2", and the numbers start with "7". A bin already called "default" in
    // whatever case counts as present.
    if (!c.BinNames.contains(QStringLiteral("Default"), Qt::CaseInsensitive)) {
        c.BinNames.prepend(QStringLiteral("Default"));
        c.BinNumbers.prepend(QStringLiteral("7"));
    }
    return c;
}

// Both steps ask PrinterSystem, which takes g_listMutex, so a list must be constructed without
// that lock held.
TppPrinterList::TppPrinterList()
{
    BuildPrinterList();
    DefaultPrinterName = GetDefaultPrinterName();
}

// Names and entries_ are filled in step, since GetPrinterInfo uses an index found in Names for
// entries_. A rebuild frees the old entries and so ends the life of pointers to them.
void TppPrinterList::BuildPrinterList()
{
    entries_.clear();
    Names.clear();
    entries_.push_back(std::make_unique<TppPrinterInfo>(QStringLiteral("Default"), QString(), QString(), QString()));
    Names << QStringLiteral("Default");
    QStringList found;
    try {
        found = PrinterSystem().PrinterNames();
    } catch (const std::exception&) {
        // a printer system that cannot be asked lists "Default" alone; printing names its error
        return;
    }
    for (const QString& name : found) {
        entries_.push_back(std::make_unique<TppPrinterInfo>(name, QString(), name, QString()));
        Names << name;
    }
}

int TppPrinterList::IndexOf(const QString& name) const
{
    for (int i = 0; i < Names.size(); ++i)
        if (Names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// With printers "A" and "B" and the default "B", Names is "Default", "A", "B": "a" gives entry 1,
// "Default" and "X" both give entry 2. Null comes back when the default is empty or not in the
// list.
TppPrinterInfo* TppPrinterList::GetPrinterInfo(const QString& name)
{
    int index = name == QLatin1String("Default") ? -1 : IndexOf(name);
    if (index < 0 && !DefaultPrinterName.isEmpty())
        index = IndexOf(DefaultPrinterName);
    return index < 0 ? nullptr : entries_[size_t(index)].get();
}

// PrinterName already holds "Default" from its initializer, so the setup starts on the default
// printer, or on null when there is none.
TppPrinterSetup::TppPrinterSetup()
    : NoPrinterInfo(QStringLiteral("No Printer Installed"), QStringLiteral("None"), QStringLiteral("None"), QString())
{
    CurrentInfo = GetPrinterList().GetPrinterInfo(PrinterName);
}

// An unknown name ends on the default printer and PrinterName then holds that printer's real name,
// not the one asked for. When nothing is found the earlier choice stays.
void TppPrinterSetup::SetPrinterName(const QString& name)
{
    const QString wanted = name == QLatin1String("Current") ? QStringLiteral("Default") : name;
    TppPrinterInfo* info = GetPrinterList().GetPrinterInfo(wanted);
    if (!info)
        return;
    CurrentInfo = info;
    PrinterName = wanted == QLatin1String("Default") ? wanted : info->PrinterName;
}

QStringList TppPrinterSetup::GetBinNames()
{
    return (CurrentInfo ? CurrentInfo : &NoPrinterInfo)->GetCapabilities().BinNames;
}

QStringList TppPrinterSetup::GetPrinterNames()
{
    return GetPrinterList().Names;
}

QString GetDefaultPrinterName()
{
    try {
        return PrinterSystem().DefaultPrinterName();
    } catch (const std::exception&) {
        // no default printer known; printing to it names the printer system's error
        return QString();
    }
}

// Building needs g_listMutex through PrinterSystem, so it must happen unlocked. Two threads may
// therefore both build; the first to store wins, and the other drops its copy and returns the
// stored one.
TppPrinterList& GetPrinterList()
{
    {
        std::lock_guard<std::mutex> lock(g_listMutex);
        if (g_list)
            return *g_list;
    }
    auto list = std::make_unique<TppPrinterList>();   // asks the system outside the lock
    std::lock_guard<std::mutex> lock(g_listMutex);
    if (!g_list)
        g_list = std::move(list);
    return *g_list;
}
