// The window in which the user picks the article of a new part list.
#pragma once
#include <functional>
#include <memory>

#include "uikit/formbase.h"

class QLabel;
class TFFindInterfaceA;
class TFlatButton;
class TI_DBGrid;
class TPartClass;
namespace db { class DataSet; class DataSource; class SqlTable; }

// The article editor's entry for a new article ("Artikel anlegen"): the object
// to start from, the article table and the dialog caption; answers the new
// article's ID or -1. Filled by the article editor at start; while empty, the
// chooser offers no "&Neuen Artikel anlegen".
using TEditArticleEntry = std::function<int(TPartClass& article, db::DataSet* articles, const QString& caption)>;
TEditArticleEntry& EditArticleEntry();

// The modal window in which the user picks the article of a new part list.
// Results: 1 "&Übernehmen", or an article made by "&Neuen Artikel anlegen" (the
// table stands on the article), else closed. The caller connects and opens
// AdsTableParts first.
class TFFinder : public TForm {
    Q_OBJECT
public:
    explicit TFFinder(QWidget* parent = nullptr);
    ~TFFinder() override;

    std::unique_ptr<db::SqlTable> AdsTableParts;
    std::unique_ptr<db::DataSource> DataSource_ARTMAIN_finder;
    QLabel* lblHeader;
    TI_DBGrid* PartsGrid;
    QWidget* Panel6;
    TFlatButton* FlatButtonFilterOff;
    TFlatButton* FlatButton1;
    TFlatButton* FlatButton_cancel;
    TFlatButton* fsinglepart;
    TFFindInterfaceA* SearchBar() const { return search_; }
    // The table is filtered or scoped.
    bool FilterActive() const;
    // Switches the table's filter and scope off.
    void SwitchFilterOff();
    const QString& LastFilterText() const { return filterText_; }

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void HandleEscape();
    void NewArticleClick();
    void PartsGridLocate(db::DataSet* dataSet, const QString& fieldName, const QVariant& value, bool& locate,
                         QString& caption);
    TFFindInterfaceA* search_ = nullptr;
    QString filterText_;
};
