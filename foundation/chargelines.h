// The suite's extra charge lines as an in-memory table stored in a settings row.
#pragma once
#include <QByteArray>
#include <memory>

namespace db { class MemTable; class DataSource; }

// The suite's extra charge lines (texts for net and gross documents, a tax rate,
// a value) as an in-memory table: Text, Text2, Text1Netto, Text2Netto (50
// characters each), Steuer (integer), Value (float). Stored in settings row 20
// in the in-memory table's CSV stream form.
class TVSOBJ {
public:
    TVSOBJ();
    ~TVSOBJ();
    TVSOBJ(const TVSOBJ&) = delete;
    TVSOBJ& operator=(const TVSOBJ&) = delete;

    db::MemTable& Table() const { return *table_; }
    db::DataSource& DataSource() const { return *source_; }

    // Empties the table and loads the memo's CSV stream. Values that do not
    // convert are null; a stream the table refuses leaves what was read.
    void LoadFromBytes(const QByteArray& memo);
    void Clear();
    QByteArray SaveToBytes() const;

private:
    std::unique_ptr<db::MemTable> table_;
    std::unique_ptr<db::DataSource> source_;
};
