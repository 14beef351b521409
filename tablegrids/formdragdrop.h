// Drag and drop of forms: text, files, RTF and records, and the file drag image.
#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "tablegrids/rowdrag.h"

class QDropEvent;
class QMimeData;
class QWidget;
namespace db { class DataSet; }

// What a drop hands to OnDropData; cleared before each use.
struct TDropSetOtherStruct {
    QByteArray rtf;         // kind 2
    QString text;           // the dropped plain text (all kinds)
    QString files;          // kind 0 (1): names, CR LF separated
    TKVDragDropRecord record;   // kind 3
    quint8 ownDrag = 0;
    quint8 kind = 0;        // 0 files, 1 virtual files, 2 rich text, 3 private record
    void Clear() { *this = TDropSetOtherStruct(); }
};

using TGetDragTextEvent = std::function<void(QWidget* control, QString& text)>;
using TDropTextEvent = std::function<void(QWidget* control, const QString& text)>;
using TDropDataEvent = std::function<void(QWidget* control, TDropSetOtherStruct& data)>;
using TDragOverControlEvent = std::function<void(QWidget* control, const QPoint& screenPoint, Qt::DropAction& effect)>;
using TDragLeaveEvent = std::function<void(QObject* sender)>;

// RTF as bytes, taken from and given to the "Rich Text Format" types.
class TRtfDataFormat {
public:
    QByteArray text;
    bool GetData(const QMimeData* data);
    void SetData(QMimeData* data) const;
};

// The drag image of a file: its icon and the caption (Tahoma 10 pt, navy)
// beside it; the hot spot puts the cursor at the image's right edge.
QPixmap CreateFileDragImage(const QString& fileName, const QString& caption, QPoint& hotSpot);

// The form's view of its drag-and-drop helper.
class IFormDragDrop {
public:
    virtual ~IFormDragDrop() = default;
    virtual QPixmap DragImage() = 0;
    virtual Qt::DropAction DropEffect(Qt::DropActions offered) = 0;
    virtual void DragOver(QDropEvent* event, QWidget* receiver) = 0;
    virtual void Drop(QDropEvent* event, QWidget* receiver) = 0;
    virtual QString GetDragText(QWidget* control) = 0;
    virtual TGetDragTextEvent GetOnGetDragText() const = 0;
    virtual void SetOnGetDragText(TGetDragTextEvent e) = 0;
    virtual TDropTextEvent GetOnDropText() const = 0;
    virtual void SetOnDropText(TDropTextEvent e) = 0;
    virtual TDropDataEvent GetOnDropData() const = 0;
    virtual void SetOnDropData(TDropDataEvent e) = 0;
    virtual void SetOnDragOverControl(TDragOverControlEvent e) = 0;
    virtual TDragOverControlEvent GetOnDragOverControl() const = 0;
    virtual void SetOnDragLeave(TDragLeaveEvent e) = 0;
    virtual TDragLeaveEvent GetOnDragLeave() const = 0;
    virtual bool StartDataSetDrag(QWidget* control, const QPoint& mousePos, db::DataSet* dataSet, const QString& textA,
                                  const QString& textB, std::function<bool(TKVDragDropRecord&)> fill) = 0;
    virtual bool StartRecordDrag(QWidget* control, const QPoint& mousePos, const TKVDragDropRecord& record) = 0;
    virtual void HookControlMouseUp(QWidget* control) = 0;
};

// Both ends of drag and drop for one form: drags of a control's row (text
// and the private record), drops of text, files, RTF and records handed to
// the form through events. Every drop reports Qt::IgnoreAction, so a move
// never deletes its source. Web links come as kind 1.
class TIDragDrop : public QObject, public IFormDragDrop {
public:
    explicit TIDragDrop(QWidget* owner);
    ~TIDragDrop() override;
    void Release();

    QPixmap DragImage() override;
    Qt::DropAction DropEffect(Qt::DropActions offered) override;
    void DragOver(QDropEvent* event, QWidget* receiver) override;
    void Drop(QDropEvent* event, QWidget* receiver) override;
    QString GetDragText(QWidget* control) override;
    TGetDragTextEvent GetOnGetDragText() const override { return OnGetDragText; }
    void SetOnGetDragText(TGetDragTextEvent e) override { OnGetDragText = std::move(e); }
    TDropTextEvent GetOnDropText() const override { return OnDropText; }
    void SetOnDropText(TDropTextEvent e) override { OnDropText = std::move(e); }
    TDropDataEvent GetOnDropData() const override { return OnDropData; }
    void SetOnDropData(TDropDataEvent e) override { OnDropData = std::move(e); }
    void SetOnDragOverControl(TDragOverControlEvent e) override { OnDragOverControl = std::move(e); }
    TDragOverControlEvent GetOnDragOverControl() const override { return OnDragOverControl; }
    void SetOnDragLeave(TDragLeaveEvent e) override { OnDragLeave = std::move(e); }
    TDragLeaveEvent GetOnDragLeave() const override { return OnDragLeave; }
    bool StartDataSetDrag(QWidget* control, const QPoint& mousePos, db::DataSet* dataSet, const QString& textA,
                          const QString& textB, std::function<bool(TKVDragDropRecord&)> fill) override;
    bool StartRecordDrag(QWidget* control, const QPoint& mousePos, const TKVDragDropRecord& record) override;
    void HookControlMouseUp(QWidget* control) override;

    // The selection a hooked control had at its last mouse release (-1, -1 before).
    QPair<int, int> HookedSelection(QWidget* control) const;
    bool OwnDrag() const { return ownDrag_; }
    int FillResult() const { return fillResult_; }
    QWidget* DropForm() const { return form_; }

    TGetDragTextEvent OnGetDragText;
    TDropTextEvent OnDropText;
    TDropDataEvent OnDropData;
    TDragOverControlEvent OnDragOverControl;
    TDragLeaveEvent OnDragLeave;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Hooked {
        QPointer<QWidget> control;
        int selStart = -1;
        int selEnd = -1;
        bool mouseUp = false;
    };
    bool RunDrag(QWidget* control, const QPoint& mousePos, const TKVDragDropRecord& record);
    bool DragStarted(QWidget* control, const QPoint& mousePos) const;
    QWidget* DropControl(const QPoint& screenPoint) const;

    QPointer<QWidget> form_;
    QList<Hooked> hooked_;
    QPointer<QWidget> dragControl_;
    bool ownDrag_ = false;
    int fillResult_ = 0;
    TDropSetOtherStruct dropData_;
};
