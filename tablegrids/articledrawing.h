// Cell drawing of the article grids: pictures, price marks, stock, margins, matrix info.
#pragma once
#include "platform/colors.h"

#include <QRect>
#include <QString>
#include <QStringList>

namespace db {
class DataSet;
class Field;
}
struct TGridCanvas;
class TImageList;
class TMenuItem;

// The warning and stock pictures of the article grids, 16 x 16, by index:
// 0 zero or negative, 3 stock below the minimum, 4 positive stock, 7 price equal
// to the purchase price, 10 zero stock (the other indexes are empty).
class TPartsDataDrawing {
public:
    TPartsDataDrawing();
    ~TPartsDataDrawing();
    TImageList* ImageList;
};

// Made on first use, freed at exit.
TPartsDataDrawing& PartsDataDrawing();

// The column a grid is drawing; cleared before each column.
struct TExColumn {
    int Index = -1;
    db::Field* Field = nullptr;
    QString Text;
    void Clear();
};

// Price mark bits: 1 the value prints equal to the other value, 2 it prints as 0
// (each only when asked for by the same bit of Flags). 0 unless Field is named FieldName.
int ComparePriceFields(db::Field* Field, const QString& FieldName, const QString& OtherFieldName, int Flags);
int ComparePriceValues(db::Field* Field, const QString& FieldName, int Flags, double Other, double Value);
// Fills the cell and draws the pictures of the bits; Rect moves 1 down and 2 right.
// State is a TGridDrawState. False (nothing drawn) for no bits.
bool DrawPriceMarks(TGridCanvas& Canvas, unsigned State, QRect& Rect, int Bits);
// Kind 0: the picture of equal prices, 1: the zero picture.
void SetPriceMarkMenuImage(TMenuItem* MenuItem, int Kind);
// Font and brush of an article row; ColumnField null for a column without field.
void SetArticleRowColors(db::DataSet* DataSet, TGridCanvas& Canvas, const db::Field* ColumnField);
// MIDDEK, EKEU and "EU_" become "*" when Hide or purchase prices are hidden.
void HidePurchasePriceText(const QString& FieldName, QString& Text, bool Hide);
QString GetPriceMask(bool Prices);

// The match column's bar (Color $1FFFFFFF: the tool-tip background).
void DrawMarginBar(TGridCanvas& Canvas, const QRect& Rect, bool ZeroFlag, bool Hidden, TColor Color, double Markup,
                   double Margin, bool NeutralFlag);
bool DrawMatchMarginCell(TGridCanvas& Canvas, db::Field* Field, const QRect& Rect);
void GetMatchMarginText(const QString& FieldName, db::DataSet* DataSet, QString& Text);

// The stock cell (field BST): pictures for stock-kept articles, then the stock.
void DrawStockCell(TGridCanvas& Canvas, db::Field* Field, const QRect& Rect, bool Active, unsigned State,
                   bool& Handled, QString& Text);
// "1.234,50", with " !!" below -0.001, "--" about zero; a text that is no number stays.
QString FormatStockText(double Value);
QString FormatStockText(const QString& Text);

// The info text of the price matrix (field MATRIX); a text with "begin" runs as a
// script with "OrgPrice" (cached by script, OrgPrice and ForHint).
void GetMatrixInfoText(bool ForHint, db::Field* Field, QString& Text);
// Matrix scripts run since the start (for statistics).
qint64 MatrixScriptRuns();

// Display texts of the article grids. Discounts: line n is the discount of price group n.
// Field null: the row's price text.
void GetFinderCellText(bool ForHint, const QStringList* Discounts, db::DataSet* DataSet, bool SecondCurrency,
                       bool ShowConverted, bool Net, QString& Text, db::Field* Field);
void FormatArticleFieldText(bool ForHint, db::DataSet* DataSet, db::Field* Field, bool SecondCurrency,
                            QString& Text);
