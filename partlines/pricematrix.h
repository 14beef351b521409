// Selling-price matrices over ranges of purchase price, and their stored setup.
#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class QListWidget;
namespace db { class SqlTable; }

// A selling-price matrix: ranges of purchase price (EK), each with a factor or a
// formula that turns EK into the net selling price.
class TCustomPriceMatrixer {
public:
    struct Row {
        double From = 0;
        double To = 0;
        QString Text;
    };
    std::vector<Row> Rows;
    bool OnlyPutOver = false;   // kept, not evaluated

    // Bit 0: the text is a number other than 0 (a factor); bit 1: it holds letters,
    // brackets or operators (a formula). Neither: an unusable row.
    static int ClassifyPriceMatrixText(const QString& text);
    // The net selling price for a factor or formula text.
    static double ApplyPriceMatrix(const QString& text, double ek);
};

// Replaces the rows by the triples From, To, Text of a comma text; a trailing
// incomplete triple is ignored.
void ParsePriceMatrix(TCustomPriceMatrixer& matrixer, const QString& commaText);
// The first row (in stored order) with From <= EK <= To; EK 0 finds nothing.
bool FindPriceMatrixRow(const TCustomPriceMatrixer& matrixer, QString& text, double ek);
// The usable rows as readable lines "[From bis To]  ...".
void FormatPriceMatrix(const TCustomPriceMatrixer& matrixer, QString& text);

// The price-update settings of every price group, read from the groups' note lines.
class TPriceMatrixSetup {
public:
    struct Values {
        int RoundIndex = 0;             // dcround.ItemIndex
        QString RoundValue;             // dcroundvalue.Text
        bool CheckIndividual = false;
        bool CheckFromGroup = false;
        bool CheckIndividualEmptyAction = false;
        double MinValue = 0;
        bool PartsGroupUse = false;
        double ProzVK = 0;
        double NewEKValue = 0;
        bool NewEKs = false;
        QString VKPriceMatrix;          // comma text
        bool UseVKPriceMatrix = false;
        bool VKPriceMatrixOnlyPutOver = false;
    };

    // Reads the groups of the settings. A list gets one checked line per group; with
    // a table the settings are written back on destruction through its connection.
    TPriceMatrixSetup(QListWidget* list = nullptr, db::SqlTable* table = nullptr);
    ~TPriceMatrixSetup();
    TPriceMatrixSetup(const TPriceMatrixSetup&) = delete;
    TPriceMatrixSetup& operator=(const TPriceMatrixSetup&) = delete;

    std::vector<Values> Groups;

    // The note lines' keys, in the order of the table of settings.
    static QStringList KeyNames();
    static Values ReadValues(const QStringList& notes);
    static void WriteValues(const Values& values, QStringList& notes);

private:
    void save();
    db::SqlTable* table_ = nullptr;
};
