// CSV export of a grid's rows, with the separator, quoting and line helpers.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace db { class DataSet; }
class TI_DBGrid;
class TGridTextLayoutMethode;

// Extra columns of a list: with header set a comma-separated list of titles (asked
// without a dataset), else the values of the dataset's current row.
using TGridTextProvider = std::function<void(db::DataSet* DataSet, bool Header, QString& Text)>;
// Asked after each row; set Cancel to stop.
using TCancelQuery = std::function<void(bool& Cancel)>;

// ";" and "," as they are, "TAB" a tab, anything else empty.
QString CsvSeparator(const QString& setting);
// The text in the quote text's first character, that character doubled inside.
QString CsvQuote(const QString& text, const QString& quote);
// The quoted items joined by the separator; the list is cleared.
QString CsvJoinLine(QStringList& list, const QString& separator = QStringLiteral(";"),
                    const QString& quote = QStringLiteral("\""));

// Writes the rows of a grid's dataset into a CSV file (Windows-1252 where every character
// fits, else UTF-8 behind its byte order mark; ";", every field quoted, CR LF), header first. The constructor does the whole export; an error is
// shown once and nothing is written.
class TExportCSVTableClassA {
public:
    TExportCSVTableClassA(TI_DBGrid* Grid, const QString& FileName, const TCancelQuery& CancelQuery, bool OpenAfter,
                          const std::vector<TGridTextProvider>& Providers,
                          TGridTextLayoutMethode* CellTextProvider = nullptr);

    bool Failed() const { return failed_; }
    bool Cancelled() const { return cancelled_; }
    QString FileName() const { return fileName_; }

    // A column title without its "/b" and "+" marks.
    static QString CleanTitle(const QString& caption);
    // A cell text on one line, without a currency text that ends an amount.
    static QString CleanCellText(const QString& text);

private:
    bool chooseFile();
    QByteArray buildLines(TI_DBGrid& grid);

    QString fileName_;
    TCancelQuery cancelQuery_;
    std::vector<TGridTextProvider> providers_;
    TGridTextLayoutMethode* cellText_ = nullptr;
    bool failed_ = false;
    bool cancelled_ = false;
};
