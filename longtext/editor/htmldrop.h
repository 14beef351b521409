// HTML dropped from a browser onto a long-text window, pictures fetched under a note.
#pragma once
#include <QObject>
#include <QPointer>

#include "uikit/flatcontrols.h"

class QDropEvent;
class QWidget;
class TLongTextEdit;

// HTML dropped from a browser onto a long-text window: inserted through the
// HTML importer with its pictures fetched while a note is shown.
class THTMLOleDrop : public QObject {
    Q_OBJECT
public:
    explicit THTMLOleDrop(QWidget* editorWindow);
    ~THTMLOleDrop() override;

    // The editor's OnOleDrop handler.
    void HTMLOleDrop(TLongTextEdit* sender, QDropEvent* event, bool& doDefault);

    QWidget* EditorWindow() const { return window_; }
    // The note "Download der Daten..", present only while a drop runs.
    TFlatPanel* Note() const { return note_; }

private:
    void ShowNote();
    void FreeNote();

    QPointer<QWidget> window_;
    QPointer<TFlatPanel> note_;
};

// Dropped HTML above this size is refused.
inline constexpr qint64 kMaxDroppedHtml = 16 * 1024 * 1024;
