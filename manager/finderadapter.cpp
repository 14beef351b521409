#include "manager/finderadapter.h"

#include <QRegularExpression>
#include <QStringList>

#include "foundation/apperrors.h"
#include "uikit/channels.h"
#include "platform/db/sqltable.h"

TPartsFinderCustomInterface::TPartsFinderCustomInterface() = default;

TPartsFinderCustomInterface::~TPartsFinderCustomInterface()
{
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

void TPartsFinderCustomInterface::ShowFinder(const QString& request)
{
    try {
        std::unique_ptr<TFTorvelChannel> form = CreateChannelForm(FinderClassName);
        if (!form)
            return;
        form->ChannelData = this;
        QMetaObject::invokeMethod(form.get(), "SetRequest", Qt::DirectConnection, Q_ARG(QString, request));
        form->ShowModal();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TPartsFinderCustomInterface::Changed(int value)
{
    if (OnChanged)
        OnChanged(value);
}

long double TPartsFinderCustomInterface::GetSpecialPrice(db::DataSet* articles)
{
    return OnSpecialPrice ? OnSpecialPrice(articles) : 0;
}

int TPartsFinderCustomInterface::GetTierInput(db::DataSet* articles)
{
    return OnTierInput ? OnTierInput(articles) : 0;
}

QString TPartsFinderCustomInterface::BuildRequest(bool secondCurrency, bool net, const QString& cellText,
                                                  const QString& fieldName, QPoint screenPoint, int row, int column)
{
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

TFinderRequest TPartsFinderCustomInterface::ParseRequest(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    // only the first eight lines count; a longer text is not split further than needed
    const QStringList lines = text.left(1 << 20).split(breaks).mid(0, 8);
    const auto line = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    const auto number = [&](int i) {
        bool ok = false;
        const int v = line(i).trimmed().toInt(&ok);
        return ok ? v : 1;
    };
    TFinderRequest r;
    r.SecondCurrency = line(0) == QLatin1String("1");
    r.Net = line(1) == QLatin1String("1");
    r.Column = number(2);
    r.Row = number(3);
    r.ScreenPoint = QPoint(number(4), number(5));
    r.FieldName = line(6);
    r.CellText = line(7);
    return r;
}
