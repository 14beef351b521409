// The program's start-up table: its units with their initialisation and finalisation.
#pragma once
#include <QString>
#include <vector>

// The program's start-up table: its units in start order, each with an
// initialisation and a finalisation. A unit counts its initialisations: it does
// its work on the first one and finalises on the last, so a unit reached twice
// starts once. Finalisation runs in reverse order.
class TUnitTable {
public:
    using TUnitStep = void (*)();
    struct TUnit {
        QString Name;
        TUnitStep Init = nullptr;
        TUnitStep Finalize = nullptr;
        int Count = 0;
    };

    void Add(const QString& name, TUnitStep init, TUnitStep finalize = nullptr);
    // Runs every unit's initialisation in order; an error is reported and the next unit runs.
    void Initialize();
    // Runs the finalisations in reverse order; errors are swallowed.
    void Finalize();
    const std::vector<TUnit>& Units() const { return units_; }
    // The unit's initialisation count (0 when unknown).
    int InitCount(const QString& name) const;

private:
    std::vector<TUnit> units_;
    std::vector<int> order_;   // the table's entries as unit indexes (a unit may come twice)
};

// The table of the program's units, built once.
TUnitTable& ProgramUnits();

// 0 off the Windows NT family (always here); 1..6 for NT versions.
int GetWindowsVersionCode();
// Switches off window ghosting on NT 5.1 and later; does nothing here.
void DisableWindowGhosting();
