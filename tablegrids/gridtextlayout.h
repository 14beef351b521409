// Rewriting the cell texts of a printed or exported grid list.
#pragma once
#include <QString>

namespace db { class DataSet; class Field; }

// Rewrites the cell texts of a printed or exported grid list.
class TGridTextLayoutMethode {
public:
    virtual ~TGridTextLayoutMethode() = default;
    // Text: the display text of Field in the current record.
    virtual void CellText(db::DataSet* DataSet, db::Field* Field, QString& Text) = 0;
    virtual int Reserved() { return 0; }
    virtual QString LayoutName() const { return QString(); }
};

// Works on its own dataset by a mode; mode 4 writes amounts with their currency
// text and booking codes as words. Other modes change nothing.
class TSimpleGridTextLayoutMethode : public TGridTextLayoutMethode {
public:
    TSimpleGridTextLayoutMethode(db::DataSet* DataSet, int Mode);
    void CellText(db::DataSet* DataSet, db::Field* Field, QString& Text) override;

private:
    void bookingText(db::Field* field, QString& Text);
    db::DataSet* dataSet_;
    int mode_;
};
