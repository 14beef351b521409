// What long-text editors show and never store: hidden cell grid lines and the hovered link.
#pragma once
#include <QObject>

class TLongTextEdit;

// What every long-text editor shows beyond Qt's drawing and never stores:
// the grid lines of table cells without a visible border, and a link under
// the pointer in its hover colours.
class TRVItemViews : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Hover(TLongTextEdit* editor, const QPoint& pos);
    bool painting_ = false;
};

// Installs the views once on the application (no application: nothing).
void InstallDocItemViews();
// The link range shown in hover colours now, empty when none (tests read it).
struct TRVHoverState {
    TLongTextEdit* Editor = nullptr;
    int From = 0, To = 0;
};
const TRVHoverState& RVHoverState();
