// Providers of the line calculator and the form that chooses one.
#pragma once
#include <QString>
#include <functional>
#include "uikit/formbase.h"

class QListWidget;
class QPushButton;
class TStringListEx;

// Providers of the line calculator: libraries and programs in the provider folder.
enum TProviderKind : int { pkNone = 0, pkLibrary = 1, pkProgram = 2 };
constexpr int ProviderBufferSize = 204801;

using TAddProviderEntry =
    std::function<void(void* data, const QString& description, const QString& fileName, int kind)>;

// Entry 0 ("Keine") first, then the libraries without a same-name ".TXT", then
// the programs; answers the number of providers (entry 0 not counted).
int EnumLineCalculatorProviders(const TAddProviderEntry& addEntry, void* data);
// The description in mini-HTML: programs "<b>Unbekannte Anwendung</b>", libraries
// their ExternalPriceProviderInfo text, else "<b>Keine Beschreibung</b> der Funktionen".
QString ProviderDescription(const QString& file);
// Lets the provider named in "Provider" edit the settings; true when it did.
bool RunProviderSetup(TStringListEx& settings, const QString& connectPath, bool serverFlag);

// The set-up form "Einstellen".
class TLineCalculatorSetup : public TForm {
    Q_OBJECT
public:
    TLineCalculatorSetup(TStringListEx& settings, bool serverFlag, const QString& connectPath,
                         QWidget* parent = nullptr);
    ~TLineCalculatorSetup() override;

    QListWidget* LB = nullptr;
    QPushButton* FSetup = nullptr;
    QPushButton* FOK = nullptr;

    TStringListEx& Settings() { return settings_; }
    void FSetupClick();
    void FOKClick();

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectionChanged();
    void selectProvider();
    QString entryFile(int row) const;
    TStringListEx& settings_;
    QString startProvider_;
    QString connectPath_;
    bool serverFlag_ = false;
};

// Edits the settings (MATRIX lines) in place when the form ends with OK.
bool ShowLineCalculatorSetup(const QString& price, const QString& stepPrices, TStringListEx& settings,
                             bool serverFlag, const QString& connectPath);
