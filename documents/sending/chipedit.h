// The send dialog's address fields, each mail address marked as a chip.
#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <memory>

#include "editcontrols/dcedit.h"

class QWidget;

// The address fields of the send dialog: choice edits that mark every mail address
// they hold with thin red edges in the background, red frames when painted and a
// blue frame when they hold no address.
namespace UKVEmailAccountDraw2 {

class TDCChoiceEdit;

// One address run of a text: its first character and the one behind its last.
struct TChipSegment {
    int First = 0;
    int End = 0;
};

// Segments end at the first blank after an "@" (or the text end); the next starts
// behind that blank. Text after the last address belongs to none. At most `limit`.
QVector<TChipSegment> FindChipSegments(const QString& text, int limit = 1000);

// Paints the chips of one edit.
class TEmailParser {
public:
    TEmailParser(QWidget* panel, TDCChoiceEdit* edit);
    ~TEmailParser();
    TEmailParser(const TEmailParser&) = delete;
    TEmailParser& operator=(const TEmailParser&) = delete;

    // The background pattern and the brush made from it (none while null).
    QImage Bitmap;
    QPixmap ChipBrush;
    TDCChoiceEdit* Edit = nullptr;
    QWidget* Panel = nullptr;
    // "left-right-" per segment of the last computed positions.
    QString Layout;
    // How often the edit was made to redraw for a changed layout.
    int Redraws = 0;

    // 0 focus changed, 1 text or size changed, 2 paint (the painter must be given).
    void Update(int mode, QPainter* painter = nullptr);
    // The x pixel position of the character at index (the end: behind the last one).
    int CharX(int index, const QString& text) const;

    // The segments' left and right positions as the last update found them.
    const QVector<QPair<int, int>>& Positions() const { return positions_; }

private:
    QVector<QPair<int, int>> positions_;
};

class TDCChoiceEdit : public ::TDCChoiceEdit {
    Q_OBJECT
public:
    explicit TDCChoiceEdit(QWidget* parent = nullptr);
    ~TDCChoiceEdit() override;

    // The painter (owned by the dialog); none: the edit behaves like its base.
    TEmailParser* Painter = nullptr;
    // The x position of the caret in the edit's pixels.
    int CaretX() const { return cursorRect().left() + 5; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPair<int, int> Selection() const;
    void AfterInput(const QPair<int, int>& before, bool deleteKey);
};

} // namespace UKVEmailAccountDraw2
