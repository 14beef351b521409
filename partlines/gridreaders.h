// The reader through which output code reads a line grid's lines.
#pragma once
#include "partlines/partlisttext.h"

#include <QObject>
#include <QPair>
#include <functional>

class TCurrency;
class TDataGridModel;
namespace db {
class DataSet;
}

// Output code reads the lines of a line grid through this reader: count, line type,
// cells, second lines and long-text state. Created by name; the Create... operations
// are its constructors.
class TGetDataGridData : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE TGetDataGridData() = default;
    TGetDataGridData(TDataGridModel* grid, const QString& text, bool secondCurrency, bool net, double vatRate,
                     double price);
    TGetDataGridData(TDataGridModel* grid, int row, bool secondCurrency, bool net);
    explicit TGetDataGridData(TDataGridModel* grid);

    virtual int Count() const;
    virtual int GetIndex() const { return index_; }
    virtual void SetIndex(int value) { index_ = value; }
    virtual QString GetLineType(int row) const;
    virtual bool IsPartListReader() const { return false; }
    virtual QString GetCell(int col, int row, const QString& fieldName) const;
    virtual QString GetSecondLine(int row) const;
    virtual bool HasLongText(int row) const;
    // The virtual constructors (grid, text, flags, VAT, price), (grid, row, flags), (grid).
    virtual void CreateWithText(TDataGridModel* grid, const QString& text, bool secondCurrency, bool net,
                                double vatRate, double price);
    virtual void CreateFromGridLine(TDataGridModel* grid, int row, bool secondCurrency, bool net);
    virtual void CreateWithGrid(TDataGridModel* grid);
    virtual QString GetStoredText(const QString& text) const;

    TDataGridModel* Grid() const { return grid_; }
    bool SecondCurrency() const { return secondCurrency_; }
    bool Net() const { return net_; }
    double VatRate() const { return vatRate_; }

protected:
    TDataGridModel* grid_ = nullptr;
    int count_ = 0;
    int index_ = -1;
    bool secondCurrency_ = false;
    bool net_ = false;
    double vatRate_ = 0;
};

// The items of one set line's part list, read from its part-list text.
class TGetDataGridDataPartList : public TGetDataGridData {
    Q_OBJECT
public:
    Q_INVOKABLE TGetDataGridDataPartList() = default;
    TGetDataGridDataPartList(TDataGridModel* grid, const QString& text, bool secondCurrency, bool net,
                             double vatRate, double price);
    TGetDataGridDataPartList(TDataGridModel* grid, int row, bool secondCurrency, bool net);

    int Count() const override { return count_; }
    QString GetLineType(int) const override { return QStringLiteral("d"); }
    bool IsPartListReader() const override { return true; }
    QString GetCell(int col, int row, const QString& fieldName) const override;
    QString GetSecondLine(int row) const override;
    bool HasLongText(int) const override { return false; }
    void CreateWithText(TDataGridModel* grid, const QString& text, bool secondCurrency, bool net, double vatRate,
                        double price) override;
    void CreateFromGridLine(TDataGridModel* grid, int row, bool secondCurrency, bool net) override;
    QString GetStoredText(const QString& text) const override { return ReplaceHeader(text); }
    virtual std::uint8_t ReadHeaderFlags(const QString& text);
    virtual void SetText(const QString& text, bool secondCurrency, bool net, double vatRate, const TExactAmount& price);
    virtual QString ReplaceHeader(const QString& text) const;

    // Stores the text, clears the price conversion and parses it.
    void LoadText(const QString& text);
    void ReadText();
    // Header and line part; records the line part size.
    QString GetText();
    QString GetHeader() const { return ::GetHeader(flags_); }
    QString GetField(const QString& fieldName, int line) const;
    // Sum of Stueck x Einzelbetrag, exact (to four decimals).
    TCurrency GetTotal() const;
    // Scales the unit prices so that the list's value equals `price`; answers whether it does now.
    bool DistributePrice(bool reread, const TExactAmount& price);
    bool IsEmpty() const { return count_ <= 0; }
    // Sizes the lines to the line count when that is positive.
    void SetLineCount();
    void SetCount(int count) { count_ = count; }

    TLineList& Lines() { return lines_; }
    const TLineList& Lines() const { return lines_; }
    std::uint8_t Flags() const { return flags_; }
    void SetFlags(std::uint8_t flags) { flags_ = flags; }
    // The stored text was too large to read: show it read-only, never save over it.
    bool Oversized() const { return oversized_; }
    QString StoredText() const { return storedText_; }
    qsizetype LinePartSize() const { return linePartSize_; }

private:
    bool ScalePrices(const TExactAmount& target);

    qsizetype linePartSize_ = 0;
    QString storedText_;
    std::uint8_t flags_ = 0;
    TLineList lines_;
    bool oversized_ = false;
};

// Base of special-price providers; this program creates none.
class TCustomSPrice : public QObject {
    Q_OBJECT
public:
    TCustomSPrice() = default;
    bool DirectMode = false;
    // The special price of the current article of `articles` for the asking document; 0: none.
    virtual long double GetSpecialPrice(db::DataSet* articles) = 0;
    // Binds the provider to the document that asks.
    virtual void SetDocument(const QString& documentKey) = 0;
};

// Registration by name, once each: the grid reader and the special-price base; the
// part-list reader (which enters its base too).
void RegisterGridReaders();
void RegisterPartListReader();

// Variables of long texts: (name, value) pairs of the active source; none is active here.
using TLongTextVariableSource = std::function<QList<QPair<QString, QString>>()>;
void SetLongTextVariableSource(TLongTextVariableSource source);
// Every "{name}" of the active source replaced (without regard to case); unchanged without one.
QString ReplaceLongTextVariables(const QString& text);
