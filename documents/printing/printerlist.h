// The printing system's printers, default and paper bins; the process's printer list.
#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// What the printing system offers: printer names, the default printer and the
// paper bins of one printer. The real one asks Qt's print support for names and
// default and CUPS for the bins ("media-source"); tests install their own.
class TPrinterSystem {
public:
    virtual ~TPrinterSystem() = default;
    virtual QStringList PrinterNames() = 0;
    virtual QString DefaultPrinterName() = 0;
    // The bin identifiers and their display names; false when the printer cannot be asked.
    virtual bool Bins(const QString& printer, QStringList& numbers, QStringList& names) = 0;
};

// The system in use (the real one unless a test installed another).
TPrinterSystem& PrinterSystem();
// Installs a printer system (none: the real one again) and forgets the printer list.
void SetPrinterSystem(std::shared_ptr<TPrinterSystem> system);

// The paper bins of one printer, index for index.
class TppPrinterCapabilities {
public:
    explicit TppPrinterCapabilities(const QString& printerName) : PrinterName(printerName) {}
    QString PrinterName;
    QStringList BinNumbers;
    QStringList BinNames;
};

// One printer; enumerated printers carry only the device name.
class TppPrinterInfo {
public:
    TppPrinterInfo(const QString& printerName, const QString& driver, const QString& device, const QString& port);
    QString PrinterName;
    QString Driver, Device, Port;
    // Read on the first call and kept; every printer offers at least the bin "Default".
    TppPrinterCapabilities& GetCapabilities();

private:
    std::unique_ptr<TppPrinterCapabilities> capabilities_;
};

// Every printer of the system behind a first entry "Default"; built once.
class TppPrinterList {
public:
    TppPrinterList();
    QStringList Names;
    QString DefaultPrinterName;
    // "Default" (exactly) is the default printer's entry; an unknown name too; none without a default.
    TppPrinterInfo* GetPrinterInfo(const QString& name);
    TppPrinterInfo* Entry(int index) { return entries_[size_t(index)].get(); }
    void BuildPrinterList();

private:
    int IndexOf(const QString& name) const;   // case ignored, the first match
    std::vector<std::unique_ptr<TppPrinterInfo>> entries_;
};

// A current printer chosen by name.
class TppPrinterSetup {
public:
    TppPrinterSetup();
    TppPrinterInfo NoPrinterInfo;
    QString PrinterName = QStringLiteral("Default");
    TppPrinterInfo* CurrentInfo = nullptr;
    void SetPrinterName(const QString& name);
    QStringList GetBinNames();
    QStringList GetPrinterNames();
};

// The system's default printer; empty when there is none.
QString GetDefaultPrinterName();
// The one printer list of the process, built on the first call.
TppPrinterList& GetPrinterList();
