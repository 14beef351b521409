// The contract between the article search window and the window that asks it for articles.
#include "manager/finderadapter.h"

#include <QRegularExpression>
#include <QStringList>

#include "foundation/apperrors.h"
#include "manager/articlesearch.h"
#include "partlines/partliststore.h"
#include "foundation/classregistry.h"
#include "foundation/strutils.h"
#include "manager/partsfinder.h"
#include "uikit/channels.h"
#include "platform/db/sqltable.h"

// Carries requests for articles from an asking window to a search window and the answers back.
// ShowFinder looks up the registered class and either opens TPartsFinder with the request as a
// structure or passes another class the same request as eight lines of text. The search window
// then calls back through this object, whose operations forward to handlers the asking window may
// leave unset. BuildRequest and ParseRequest must agree on the order of the lines.
TPartsFinderCustomInterface::TPartsFinderCustomInterface() = default;

TPartsFinderCustomInterface::~TPartsFinderCustomInterface()
{
    // The table is not owned here but must still exist, or the pointer be null. Its scroll handler
    // is removed so that later scrolling does not call into an adapter that is gone.
    if (ArticleTable)
        ArticleTable->AfterScroll = nullptr;
}

void TPartsFinderCustomInterface::InsertArticle(int column, int row, bool noPrice, int v1, int v2,
                                                bool withLongText, db::DataSet* articles)
{
    if (OnInsertArticle)
        OnInsertArticle(column, row, noPrice, v1, v2, withLongText, articles);
}

void TPartsFinderCustomInterface::AfterInsert(int row, int value)
{
    if (OnAfterInsert)
        OnAfterInsert(row, value);
}

void TPartsFinderCustomInterface::ShowFinder(const TFinderRequest& request)
{
    const TClass registered = FindClass(FinderClassName);
    if (!registered)
        return;
    try {
        // The comparison is for this exact class. A class derived from TPartsFinder takes the
        // channel way below and therefore needs a SetRequest that accepts text.
        if (registered == &TPartsFinder::staticMetaObject) {
            auto finder = std::make_unique<TPartsFinder>();
            // The request is handed over before ShowModal, which returns only when the window has
            // closed.
            finder->SetRequest(this, request);
            finder->ShowModal();
        } else {
            ShowChannelFinder(request);
        }
    } catch (const std::exception& e) {
        // A lost server gets its own message, which advises opening the search again; other errors
        // are shown with the exception's text.
        if (ServerUnreachable(e))
            SBShowMessage(ServerAwayMessage(QStringLiteral("Die Artikelsuche kann nicht geöffnet werden."), e,
                                            QStringLiteral("Öffnen Sie sie wieder")));
        else
            ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Die Artikelsuche kann nicht geöffnet werden.<BR>"));
    }
}

void TPartsFinderCustomInterface::ShowFinder(const QString& request) { ShowFinder(ParseRequest(request)); }

void TPartsFinderCustomInterface::ShowChannelFinder(const TFinderRequest& request)
{
    std::unique_ptr<TFTorvelChannel> form = CreateChannelForm(FinderClassName);
    if (!form) {
        SBShowMessage(SBErrorPrefix() + QStringLiteral("Die Artikelsuche [") + HtmlEscape(FinderClassName) +
                      QStringLiteral("] ist kein Fenster."));
        return;
    }
    // The adapter is in place before SetRequest runs, so the window can already use it while it
    // takes the request.
    form->ChannelData = this;
    // The method is found by name at run time and must be invokable with one QString. If the call
    // is not possible, the form is destroyed without having been shown.
    if (!QMetaObject::invokeMethod(form.get(), "SetRequest", Qt::DirectConnection,
                                   Q_ARG(QString, BuildRequest(request)))) {
        SBShowMessage(SBErrorPrefix() + QStringLiteral("Die Artikelsuche [") + HtmlEscape(FinderClassName) +
                      QStringLiteral("] nimmt keine Anfrage an."));
        return;
    }
    form->ShowModal();
}

void TPartsFinderCustomInterface::Changed(int value)
{
    if (OnChanged)
        OnChanged(value);
}

long double TPartsFinderCustomInterface::GetSpecialPrice(db::DataSet* articles)
{
    // Without a handler the answer is 0, as it is for GetTierInput.
    return OnSpecialPrice ? OnSpecialPrice(articles) : 0;
}

int TPartsFinderCustomInterface::GetTierInput(db::DataSet* articles)
{
    return OnTierInput ? OnTierInput(articles) : 0;
}

QString TPartsFinderCustomInterface::BuildRequest(bool secondCurrency, bool net, const QString& cellText,
                                                  const QString& fieldName, QPoint screenPoint, int row, int column)
{
    // The column comes before the row here, although the parameters have them the other way round.
    // Column 3 and row 5 give "3" as the third line and "5" as the fourth, which is how
    // ParseRequest reads them.
    const QStringList lines{secondCurrency ? QStringLiteral("1") : QStringLiteral("0"),
                            net ? QStringLiteral("1") : QStringLiteral("0"),
                            QString::number(column),
                            QString::number(row),
                            QString::number(screenPoint.x()),
                            QString::number(screenPoint.y()),
                            fieldName,
                            cellText};
    return lines.join(QStringLiteral("\r\n"));
}

QString TPartsFinderCustomInterface::BuildRequest(const TFinderRequest& r)
{
    return BuildRequest(r.SecondCurrency, r.Net, r.CellText, r.FieldName, r.ScreenPoint, r.Row, r.Column);
}

TFinderRequest TPartsFinderCustomInterface::ParseRequest(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    // only the first eight lines count; a longer text is not split further than needed
    const QStringList lines = text.left(1 << 20).split(breaks).mid(0, 8);
    // A short text is no error: lines it lacks read as empty.
    const auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    // A missing or unreadable number becomes 1, the same default as in TFinderRequest: " 7 " gives
    // 7, "x" gives 1. Zero and negative numbers are kept as they are.
    const auto number = [&](int i) {
        bool ok = false;
        const int v = line(i).trimmed().toInt(&ok);
        return ok ? v : 1;
    };
    TFinderRequest r;
    // Only the exact text "1" switches a flag on; a missing line leaves it off.
    r.SecondCurrency = line(0) == QLatin1String("1");
    r.Net = line(1) == QLatin1String("1");
    r.Column = number(2);
    r.Row = number(3);
    r.ScreenPoint = QPoint(number(4), number(5));
    r.FieldName = line(6);
    r.CellText = line(7);
    return r;
}
