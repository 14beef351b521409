// The contract between the article search window and the window that asks it for articles.
#pragma once
#include <QPoint>
#include <QString>
#include <functional>

namespace db {
class DataSet;
class DbConnection;
class SqlTable;
}
class TCustomSPrice;
class TDataGrid;
class TMPattern;

// The article search's request: what the asking cell shows and where the window opens.
struct TFinderRequest {
    bool SecondCurrency = false;
    bool Net = false;
    int Column = 1;
    int Row = 1;
    QPoint ScreenPoint{1, 1};
    QString FieldName;
    QString CellText;
};

// The contract between the article search and the window that asks for
// articles: the search reads its fields and calls its three virtual operations.
class TPartsFinderCustomInterface {
public:
    enum : quint32 { NoNewFromRow = 0x2000 };
    enum : quint8 { LinkedInsertRunning = 1, NoEditFunctions = 2, NoHistories = 4 };

    using TInsertArticleEvent = std::function<void(int column, int row, bool noPrice, int, int, bool withLongText,
                                                   db::DataSet* articles)>;

    TPartsFinderCustomInterface();
    virtual ~TPartsFinderCustomInterface();
    TPartsFinderCustomInterface(const TPartsFinderCustomInterface&) = delete;
    TPartsFinderCustomInterface& operator=(const TPartsFinderCustomInterface&) = delete;

    bool NoArticleEdit = false;
    TDataGrid* TargetGrid = nullptr;
    TMPattern* Pattern = nullptr;
    TInsertArticleEvent OnInsertArticle;
    // Whether the current article of `articles` may not go into the target (the window said why).
    std::function<bool(db::DataSet* articles)> OnRefuseArticle;
    std::function<void(int row, int value)> OnAfterInsert;
    std::function<void(int value)> OnChanged;
    std::function<long double(db::DataSet* articles)> OnSpecialPrice;
    std::function<int(db::DataSet* articles)> OnTierInput;
    db::SqlTable* ArticleTable = nullptr;
    db::DbConnection* Connection = nullptr;
    TCustomSPrice* SpecialPriceProvider = nullptr;
    bool NoNewArticles = false;
    quint32 Options = 0x200;
    std::function<void(const QString& fieldName, int row)> OnGridEdited;
    int LastRow = -1;
    QString FinderClassName = QStringLiteral("TPartsFinder");
    quint8 Restrictions = 0;
    QString LayoutName;

    virtual void InsertArticle(int column, int row, bool noPrice, int v1, int v2, bool withLongText,
                               db::DataSet* articles);
    virtual void AfterInsert(int row, int value);
    bool RefusesArticle(db::DataSet* articles) const { return OnRefuseArticle && OnRefuseArticle(articles); }
    // Shows the article search (TPartsFinder) modally with the request when the
    // class registered as FinderClassName is it; another registered class gets the
    // request as the channel form's text; nothing when none is registered (the
    // search is off). Errors are shown to the user.
    virtual void ShowFinder(const TFinderRequest& request);
    // The same with the request as text.
    void ShowFinder(const QString& request);

    void Changed(int value);
    long double GetSpecialPrice(db::DataSet* articles);
    int GetTierInput(db::DataSet* articles);

    // The eight request lines joined by CR LF.
    static QString BuildRequest(bool secondCurrency, bool net, const QString& cellText, const QString& fieldName,
                                QPoint screenPoint, int row, int column);
    static QString BuildRequest(const TFinderRequest& request);
    static TFinderRequest ParseRequest(const QString& text);

private:
    // A search window of another class registered by name: the adapter goes into its
    // channel data, the request text into its `SetRequest`.
    void ShowChannelFinder(const TFinderRequest& request);
};
