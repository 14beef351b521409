// The settings table's rows, price factors and formulas, and the articles' price groups.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The settings table "setup" as the price groups read and write it: one row per
// Ident with a text (StringItem) and a memo (MemoItem).
class TSettingsRows {
public:
    virtual ~TSettingsRows() = default;
    // The row with this Ident; false when there is none.
    virtual bool FindRow(int ident, QString& stringItem, QString& memoItem) = 0;
    // The same with MemoItem as its bytes, inflated when they are stored compressed.
    virtual bool FindRowBytes(int ident, QString& stringItem, QByteArray& memoItem);
    // Edits the row or appends one, sets its texts (the memo only when given) and posts it.
    virtual void PostRow(int ident, const QString& stringItem, const QString* memoItem) = 0;
};

namespace db { class DataSet; }

// The rows over an open settings table (fields Ident, StringItem, MemoItem and an
// index "Ident"): rows are sought by exact key on the index, a missing row is
// appended. The table's current index is switched to "Ident" on first use. A memo
// stored compressed is inflated; text decodes as UTF-8, else Windows-1252.
class TSettingsTableRows : public TSettingsRows {
public:
    explicit TSettingsTableRows(db::DataSet& table) : table_(table) {}
    bool FindRow(int ident, QString& stringItem, QString& memoItem) override;
    bool FindRowBytes(int ident, QString& stringItem, QByteArray& memoItem) override;
    void PostRow(int ident, const QString& stringItem, const QString* memoItem) override;

private:
    bool seek(int ident);
    db::DataSet& table_;
};

// StringItem of a row, or the default and false.
bool ReadSettingString(TSettingsRows& table, int ident, QString& text, const QString& def);
// The lines of MemoItem of a row; a missing row clears the lines when asked and gives false.
bool ReadSettingLines(TSettingsRows& table, int ident, QStringList& lines, bool clearWhenMissing);
// Writes a row (the lines into MemoItem when given); every error is swallowed.
void WriteSettingRow(TSettingsRows& table, int ident, const QString& text, const QStringList* lines);

// Lines of a text as a string list sees them: CR LF, CR or LF end a line, a final
// line end adds no empty line. And back: every line followed by CR LF.
QStringList TextToLines(const QString& text);
QString LinesToText(const QStringList& lines);

// Factor texts: "*2,5", "+10", "-3,00"; a number alone multiplies.
QString ExtractFactorText(const QString& text, bool withSign);
double EncodeFactor(const QString& text);     // the code stored in the article field CFAC
QString DecodeFactor(double number);
// True when the code keeps what `text` means: blank, or "*", "+" or "-" (or nothing) before a
// number below 1.000.000.000 with at most two decimals ("/2" or "*1,125" are not kept).
bool FactorTextKept(const QString& text);
double ApplyFactor(const QString& factorText, double value);
double RemoveFactor(const QString& factorText, double value);
// Stored form (mode 0) and evaluation form (mode 1, VK and VK-EK filled in) of a formula.
QString PrepareFormulaText(const QString& formula, int mode, double vk = 0, double ek = 0);
QString NormaliseDecimalText(const QString& text);

class TPartGroup {
public:
    QString Name = QStringLiteral("Alle");
    QString Factor = QStringLiteral("2");
    QString Formula;
    int ID = 0;
    QStringList Notes;
};

struct TCalcfactorFromPartGroupIDResult {
    QString Factor;
    bool Found = false;
};

// The price groups of the articles (field GRUP holds the group's ID).
class TPartsGroup {
public:
    TPartsGroup();
    ~TPartsGroup();

    int Percentage = 100;                        // profit share for lines without a formula, 0..100
    QString DefaultFactor = QStringLiteral("2");
    int CalcMode = 0;                            // 0..2, see GetCalcModeNames

    void Clear();                                // also Percentage := 100
    int Count() const;
    TPartGroup* GetGroup(int index) const;
    TPartGroup* AddGroup();

    int GroupIDByName(const QString& name) const;
    QString GroupNameByID(int id) const;
    TPartGroup* FindGroupByID(int id) const;
    int IndexOfGroupID(int id) const;
    QString GetFormulaByID(int id) const;
    void GetGroupNames(QStringList& lines) const;
    static void GetCalcModeNames(QStringList& lines);
    static int IndexOfCalcMode(const QString& text);

    void LoadFromTable(TSettingsRows& table);
    void SaveToTable(TSettingsRows& table);

    QString GetFactorTextByIndex(int index) const;
    TCalcfactorFromPartGroupIDResult GetCalcFactor(int id) const;

    void CalcMarginPercents(int id, double vk, double ek, double& markup, double& margin) const;
    long double CalcProfit(int id, bool useFormula, double quantity, double vk, double ek) const;
    // The line callback of the part-list engine: the profit as a double.
    double CalcProfitCallback(int id, bool useFormula, double quantity, double vk, double ek) const;
    // The same computation in the argument order of the profit window.
    long double GetProfit(double quantity, int id, bool useFormula, double vk, double ek) const;
    QString GetFormulaCaption(bool useFormula, int id) const;

private:
    long double formulaProfit(int id, double vk, double ek) const;
    void ensureDefaultGroup();
    std::vector<std::unique_ptr<TPartGroup>> groups_;
};
