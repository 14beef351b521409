// A splitter bar with a grip and a minimum pane size.
#pragma once
#include <QSplitter>

#include "platform/colors.h"

// The splitter bar with a minimum size: a light bar 5 pixels wide, a two-line
// highlight along its long side and a grip in its middle. Neighbours are resized
// while dragging; neither pane is dragged below MinSize.
class TSplitterX : public QSplitter {
    Q_OBJECT
public:
    explicit TSplitterX(Qt::Orientation orientation, QWidget* parent = nullptr);

    TColor GripColour() const { return gripColour_; }
    void SetGripColour(TColor c);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    int MinSize() const { return minSize_; }
    void SetMinSize(int size);

    // Half the grip's length for a bar of the given long side: min(50, long side div 5).
    static int GripHalfLength(int longSide);
    // DoCanResize: a wanted size below MinSize becomes MinSize.
    int ClampedSize(int wanted) const { return wanted < minSize_ ? minSize_ : wanted; }

protected:
    QSplitterHandle* createHandle() override;
    void childEvent(QChildEvent* event) override;

private:
    void applyMinSize(QWidget* pane) const;
    TColor gripColour_;
    TColor color_;
    int minSize_ = 30;
};
