// "Revisionen": stored document files to open, copy, print and drag out.
#pragma once
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "documents/printing/rubberhandler.h"
#include "platform/db/memtable.h"
#include "platform/numfmt.h"
#include "tablegrids/formdragdrop.h"
#include "uikit/formbase.h"
#include "foundation/glyphs.h"

class QDrag;
class QTimer;
class TFlatButton;
class TOrdersRevsions;

// The list's handler: drags the chosen files out when no band starts.
class THereRubberHandler : public TRubberHandler {
public:
    THereRubberHandler(TOrdersRevsions* AOwner, TI_CustomDBGrid* Grid, int Option);
    QString DragFirstFile;
    TOrdersRevsions* Window;

    bool MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void MouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;

private:
    bool doubleBuffered_ = false;
    bool dragPending_ = false;
    QPoint pressedAt_;
};

// "Revisionen": stored document files, newest first; open, copy, print,
// show the folder and drag them out as files.
class TOrdersRevsions : public TForm, public IFormDragDrop {
    Q_OBJECT
public:
    explicit TOrdersRevsions(QWidget* parent = nullptr);
    ~TOrdersRevsions() override;

    TFlatButton *fview, *FPrint, *fcopy, *FExplorer, *fclose;
    QWidget *TopPanel, *BottomPanel;
    TI_DBGrid* Grid;
    TImageList Images{24, 24};
    QTimer* Timer1;
    db::MemTable KM;
    db::DataSource KMSource{&KM};

    TIDragDrop* DragDrop = nullptr;
    THereRubberHandler* RubberHandler = nullptr;
    QStringList SlideFields;
    QString Folder;

    // The stamp of a listed file (creation time, else last-write time); replaceable.
    std::function<TDateTime(const QString& FileName)> FileStamp;
    // Runs a prepared drag; replaceable (the default executes it as a copy).
    std::function<void(QDrag* Drag)> RunDrag;
    // "Drucken": files, preselected rows, display texts (the batch print window).
    std::function<void(const QStringList& Files, const QList<int>& Preselected, const QStringList& Texts)> OnPrint;
    // Runs when the window closes.
    std::function<void()> OnClosed;
    // The caption of the last drag image.
    QString DragCaption;

    virtual void FormCreate();
    virtual void fcopyClick();
    void FormClose(TCloseAction& Action) override;
    virtual void AfterCopy() {}
    virtual void StartFileDrag();
    virtual void LoadFiles(const QStringList& Files, const QString& AFolder);

    // The chosen files: the selection's in its order, else the current one.
    QStringList ChosenFiles();
    // The Printer texts of the chosen records.
    QStringList ChosenPrinterTexts();
    void fviewClick();
    void FExplorerClick();
    void FPrintClick();
    void Timer1Timer();
    int Flashes() const { return flashes_; }

    // IFormDragDrop through DragDrop.
    QPixmap DragImage() override { return DragDrop->DragImage(); }
    Qt::DropAction DropEffect(Qt::DropActions offered) override { return DragDrop->DropEffect(offered); }
    void DragOver(QDropEvent* event, QWidget* receiver) override { DragDrop->DragOver(event, receiver); }
    void Drop(QDropEvent* event, QWidget* receiver) override { DragDrop->Drop(event, receiver); }
    QString GetDragText(QWidget* control) override { return DragDrop->GetDragText(control); }
    TGetDragTextEvent GetOnGetDragText() const override { return DragDrop->GetOnGetDragText(); }
    void SetOnGetDragText(TGetDragTextEvent e) override { DragDrop->SetOnGetDragText(std::move(e)); }
    TDropTextEvent GetOnDropText() const override { return DragDrop->GetOnDropText(); }
    void SetOnDropText(TDropTextEvent e) override { DragDrop->SetOnDropText(std::move(e)); }
    TDropDataEvent GetOnDropData() const override { return DragDrop->GetOnDropData(); }
    void SetOnDropData(TDropDataEvent e) override { DragDrop->SetOnDropData(std::move(e)); }
    void SetOnDragOverControl(TDragOverControlEvent e) override { DragDrop->SetOnDragOverControl(std::move(e)); }
    TDragOverControlEvent GetOnDragOverControl() const override { return DragDrop->GetOnDragOverControl(); }
    void SetOnDragLeave(TDragLeaveEvent e) override { DragDrop->SetOnDragLeave(std::move(e)); }
    TDragLeaveEvent GetOnDragLeave() const override { return DragDrop->GetOnDragLeave(); }
    bool StartDataSetDrag(QWidget* control, const QPoint& mousePos, db::DataSet* dataSet, const QString& textA,
                          const QString& textB, std::function<bool(TKVDragDropRecord&)> fill) override
    {
        return DragDrop->StartDataSetDrag(control, mousePos, dataSet, textA, textB, std::move(fill));
    }
    bool StartRecordDrag(QWidget* control, const QPoint& mousePos, const TKVDragDropRecord& record) override
    {
        return DragDrop->StartRecordDrag(control, mousePos, record);
    }
    void HookControlMouseUp(QWidget* control) override { DragDrop->HookControlMouseUp(control); }

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Empties the table; the descending index "D_STAMP" is made on the first call.
    void ClearWithStampIndex();
    struct TListedFile {
        QString Path;
        TDateTime Stamp = 0;
    };
    // Appends the files newest first, then makes "D_STAMP" the active index; Caption (and Printer) come from the number (the oldest is 1) and the stamp.
    void AppendFiles(std::vector<TListedFile> Files,
                     const std::function<QString(int Number, TDateTime Stamp)>& Caption, bool WithPrinter);

private:
    void DrawSlide(TGridCanvas& Canvas, db::Field* Field, const QRect& Rect, const QString& Text,
                   TGridDrawState State, bool IsTopText);
    QStringList ChosenValues(const QString& FieldName);
    int flashes_ = 0;
    bool placementSaved_ = false;
};
