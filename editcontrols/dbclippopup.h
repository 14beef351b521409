// The grid's bookmark pop-up: a row of picture buttons and an information row.
#pragma once
#include <QStringList>
#include <functional>

#include "editcontrols/editbuttons.h"
#include "editcontrols/popupwindow.h"

// A picture button of the bookmark pop-up: highlighted when hot or down, a
// double frame, clicked also by a release whose press began elsewhere.
class TI_AssistButton : public TI_EditButton {
public:
    explicit TI_AssistButton(QWidget* host);
    bool ClickWithoutPress() const override { return true; }
    void DrawButton(QPainter& painter, const QRect& rect) override;
    void DrawFrame(QPainter& painter, const QRect& rect) override;
    void GetGlyphOffset(QPoint& offset) const override { offset = QPoint(); }
    void GetCaptionOffset(QPoint& offset) const override { offset = QPoint(); }
};

// The grid's bookmark pop-up: one row of picture buttons (the first clears
// the marks, each further one jumps to a mark) and an information row that
// shows the text of the button under the pointer.
class TDBClipPopup : public TI_ClipPopup {
    Q_OBJECT
public:
    // Placed below the grid's top-left cell (grid client coordinates).
    explicit TDBClipPopup(QWidget* grid, const QRect& topLeftCell = QRect());

    int CellSize = 26;
    int InfoHeight = 18;
    int MaxRow = 0;
    int MaxCol = 0;
    std::function<void(TI_EditButton* button)> OnButtonClick;

    TI_AssistButton* AddButton(const QString& name, const QString& glyphResource, int column, int row,
                               const QString& infoText);
    void Clear();
    virtual void ShowInfo(TI_EditButton* button, bool leaving);
    virtual void ButtonClicked(TI_EditButton* button);
    // No captions: one button "#goto" saying "Leer"; else "#goto" ("Löschen")
    // and one button "#Goto<i>" per caption.
    virtual void Fill(const QStringList& captions);
    void DrawFrame(QPainter& painter) override;

    // The text the information row shows now and its rectangle.
    const QString& InfoShown() const { return info_; }
    QRect InfoRect() const;

protected:
    void PaintClient(QPainter& painter) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString info_;
    bool infoEnabled_ = true;
    bool pressedOutside_ = false;
};
