// Drop targets that let controls take text dropped from other programs.
#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QDropEvent;
class QMimeData;
class QWidget;

// Makes a control accept text dropped from other programs. The dropped text
// is written into the "text" property of the dropper under the mouse (when it
// has "text" and a false "readOnly"); a drop beside every dropper goes to
// OnCustomDrop. The target's event filter on the acceptor and the droppers
// replaces their own drop handling.
class TDMGenericTarget : public QObject {
public:
    explicit TDMGenericTarget(QObject* owner);
    ~TDMGenericTarget() override;

    QWidget* AcceptorControl() const { return acceptor_; }
    // Ignored for the current acceptor and for a control another target of the same owner serves.
    void SetAcceptorControl(QWidget* control);
    // Filled by the owner; each dropper gets the event filter when the acceptor is set or it is added.
    void AddDropper(QWidget* dropper);
    QList<QWidget*> Droppers() const;

    // Text, kind (0 web address, 1 HTML, 2 rich text, 3 plain text, 4 file list), screen point;
    // true when it took the text. A text nobody takes leaves the drop not taken, so a source
    // that moves its data keeps it.
    std::function<bool(const QString&, int, const QPoint&)> OnCustomDrop;
    // Asked with the data as it is dragged in: false refuses it already then (data the drop
    // would not take), as a source that moves its data decides by that answer whether to delete it.
    std::function<bool(const QMimeData*)> OnCanTake;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Whether the data can be taken; the text and kind of a drop (false: none).
    virtual bool CanAccept(const QMimeData* data) const = 0;
    virtual bool TakeText(const QMimeData* data, QString& text, int& kind) = 0;
    bool accepted_ = false;

private:
    void Detach();
    void Watch(QWidget* control);
    Qt::DropAction Effect(const QDropEvent* event) const;
    bool HandOut(const QString& text, int kind, const QPoint& screenPoint);

    QPointer<QWidget> acceptor_;
    QList<QPointer<QWidget>> droppers_;
};

class TDMTextTarget : public TDMGenericTarget {
public:
    enum Format : quint8 { fmUrl = 1, fmHtml = 2, fmRtf = 4, fmText = 8, fmFiles = 16 };
    explicit TDMTextTarget(QObject* owner);

    quint8 AcceptedFormats() const { return formats_; }
    void SetAcceptedFormats(quint8 formats);
    QString LastText() const { return lastText_; }

    // The text a format of the data gives (a block ends at its first NUL, one over 1 MB is not offered).
    static bool FormatText(const QMimeData* data, quint8 format, QString& text);

protected:
    bool CanAccept(const QMimeData* data) const override;
    bool TakeText(const QMimeData* data, QString& text, int& kind) override;

private:
    quint8 formats_ = fmText;
    QString lastText_;
    QPointer<const QMimeData> current_;
};
