// The colour pop-up of the long-text colour commands.
#pragma once
#include <QFrame>

#include "platform/colors.h"

class QToolButton;

// The colour picker of the colour commands: a pop-up with "Auto", "Transparent",
// the forty colours of the table (8 columns) and "Weitere Farben...". A choice,
// Esc or a click outside closes it; Closed reports once whether a colour was chosen.
class TRVColorPicker : public QFrame {
    Q_OBJECT
public:
    explicit TRVColorPicker(QWidget* parent = nullptr);

    // clNone: no "Auto".
    void SetAutoColor(TColor c);
    // The current colour, framed.
    void SetColor(TColor c);
    TColor Color() const { return color_; }
    // Opens at the control's top-left corner on the screen, else at the mouse.
    void Popup(QWidget* callerControl);

    // The button of a colour of the table (tool tip: its name), "Auto",
    // "Transparent", "Weitere Farben...".
    QToolButton* ColorButton(int index) const;
    QToolButton* AutoButton = nullptr;
    QToolButton* TransparentButton = nullptr;
    QToolButton* MoreButton = nullptr;

    // Chooses the colour and closes.
    void Choose(TColor c);

Q_SIGNALS:
    void Closed(bool chosen, TColor color);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Finish(bool chosen, TColor c);
    void MoreColors();
    QList<QToolButton*> buttons_;
    TColor color_ = tcolor::clNone;
    TColor auto_ = tcolor::clNone;
    bool done_ = false;
    bool inDialog_ = false;
};
