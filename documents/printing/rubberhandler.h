// Multiple selection in a data-aware grid by a band, Ctrl+click, Shift and Ctrl+A.
#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <functional>
#include <vector>

#include "tablegrids/dbgrid.h"

// Record numbers of the selected records; searched linearly.
class TBookMarkList {
public:
    void Add(int RecordNumber) { items_.push_back(RecordNumber); }
    int IndexOf(int RecordNumber) const;
    void Remove(int Index);
    int Get(int Index) const { return items_.at(size_t(Index)); }
    int Count() const { return int(items_.size()); }
    void Clear() { items_.clear(); }

private:
    std::vector<int> items_;
};

// Multiple selection of a data-aware grid by a translucent band, Ctrl+click,
// Shift, Ctrl+A and Esc. The selection is a list of record numbers.
class TRubberHandler : public TAbstractRubberHandler {
public:
    // Option: FirstColumnsOnly (bands and drags only from grid columns 0 and 1).
    TRubberHandler(QObject* AOwner, TI_CustomDBGrid* Grid, int Option);

    quint8 Blend[4] = {0, 0, 127, 0};           // operation, flags, constant alpha, alpha format
    QImage Fill;                                // 1 x 1, the band's colour
    TI_CustomDBGrid* Grid;
    int FirstColumnsOnly;
    std::function<void(QObject* Sender)> OnChange;
    TBookMarkList Selection;
    quint8 State = 0;                           // bit 0: band drawn, bit 1: band adds
    QPoint Start, Current, LastPaint;
    QRect Band;

    void FocusChanged() override;
    void MouseMove(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void MouseUp(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    bool MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) override;
    void KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift) override;
    void DrawCell(QObject* Sender, dbgrids::TColumn* Column, bool Focused, bool Selected, db::DataSet* DataSet,
                  TGridCanvas& Canvas) override;
    void VisitRecords(int RecordNumber, const std::function<void(db::DataSet*)>& Callback) override;
    void SelectAll() override;
    void ClearSelection(bool Repaint) override;
    bool CanStart(int X, int Y, bool Shift) override;
    bool IsActive() override;
    void Paint(QObject* Sender, QPainter& Canvas) override;

    // The record number shown in visible data row i; -1 when none.
    int RecordOfRow(int i) const;

protected:
    bool Usable() const;
    bool BelowTitles(int Y) const;
    bool HasTitles() const;
    int MouseColumn(int X, int Y) const;
    void Changed();
    void Repaint();
    void FinishBand();
};
