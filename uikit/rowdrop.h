// Grid rows dragged onto a grid of this or another program, and their receiver.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QMimeData;
#include <QWidget>

// The announcement that travels with a grid row dragged onto a grid of this or
// another program: kind prefix, the sender's database identity and a number.

enum TGridDropKind : int {
    gdOtherDatabase = 0,   // a known prefix with another identity
    gdUnknown = 1,         // no known prefix
    gdKind2 = 2,
    gdMoveToArticle = 3,   // move to the article the sender put on the clipboard
};
inline constexpr int GridDropCode = 1005;
inline constexpr qsizetype GridDropMaxPayload = 4096;
inline constexpr int GridDropMaxText = 260;
QString GridDropMimeType();    // "application/x-grid-row-drop"
QString GridDropPrefix(int kind);

struct TGridDropResult {
    int Kind = gdUnknown;
    qint32 Code = 0;
    qint32 Number = 0;
};

// The number a drag source sends: a serial number of this process, never 0.
QString NextGridDropNumber();

// The payload bytes; empty unless the number text is a non-zero 32-bit number.
// A code text that is no number gives -1.
QByteArray GridDropPayload(const QString& numberText, const QString& codeText, int kind, const QString& identity);
// Adds the payload to the drag's data (source: the dragging widget, so that
// its own window refuses the drop); false and nothing added without one.
bool BuildGridDropData(QMimeData* mimeData, const QString& numberText, const QString& codeText, int kind,
                       const QString& identity, QWidget* source = nullptr);
// Parses a payload against the own identity (compared exactly; an empty own
// identity accepts no sender).
void ParseGridDropData(const QByteArray& payload, const QString& ownIdentity, TGridDropResult& result);

class TGridDropReceiver;
// Hands the announcement to a receiver of this process; true only when delivered.
bool SendGridDropData(const QString& numberText, const QString& codeText, int kind, TGridDropReceiver* receiver,
                      const QString& identity);

// Takes row drops on a grid: accepts a drag that carries the announcement and
// does not come from the grid's own window; on the drop it parses and calls
// the handler. Kind 0 shows that data goes only between equal databases.
class TGridDropReceiver : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(int kind, int code, int number)>;
    TGridDropReceiver(QWidget* grid, std::function<QString()> identity, THandler handler);

    QWidget* Grid() const { return grid_; }
    // Whether a drag with this data from that source is taken.
    bool Accepts(const QMimeData* mimeData, QObject* source) const;
    // Parses and handles one announcement; answers the kind.
    int Deliver(const QByteArray& payload);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> grid_;
    std::function<QString()> identity_;
    THandler handler_;
};
