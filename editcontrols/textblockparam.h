// What a text-block window is asked to fill, its insert event and the entry object.
#pragma once
#include <QEvent>
#include <QString>
#include <QVector>
#include <functional>

#include "uikit/channels.h"
#include "platform/numfmt.h"

class TMenuItem;
class ToxPopupMenu;
class TRichEditWithLinks;
namespace db { class DataSet; }

// What a text-block window is asked to fill: the editors it may write into
// (not owned), the one that receives the block and the caller's values.
class TTextBlockParam {
public:
    TTextBlockParam() = default;
    // The sixth and seventh values land in Value5 and Value4.
    TTextBlockParam(const QVector<TRichEditWithLinks*>& editors, TRichEditWithLinks* target, qint32 value1,
                    qint32 value2, qint32 value3, quint8 flag1, qint32 value5, qint32 value4, quint8 flag2);
    void Assign(const TTextBlockParam& source) { *this = source; }

    QVector<TRichEditWithLinks*> Editors;
    TRichEditWithLinks* Target = nullptr;
    qint32 Value1 = 0;
    qint32 Value2 = 0;
    qint32 Value3 = 0;
    quint8 Flag1 = 0;
    qint32 Value4 = 0;
    qint32 Value5 = 0;
    quint8 Flag2 = 0;
};

// The date moved by a number of days (fractions count), rounded to double.
TDateTime AddDaysToDate(long double days, TDateTime date);

// Sent to a text-block window: insert the block of this id without showing the window.
class TTextBlockEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::User;
    explicit TTextBlockEvent(qint32 id) : QEvent(kType), Id(id) {}
    qint32 Id;
};

// The entry object "TGetSimpleTextBlocks": adds one item per text block of
// the kind to the menu, the block's id in the item's Tag and `click` as its handler.
class TSimpleTextBlocks : public TFTorvelSimpleChannel {
    Q_OBJECT
public:
    using TFTorvelSimpleChannel::TFTorvelSimpleChannel;
    virtual void AddTextBlocks(db::DataSet* dataset, ToxPopupMenu* menu, std::function<void(TMenuItem*)> click,
                               const QString& kind, const QString& extra) = 0;
};
