// Pasting transfer lines into a grid, adapted to its prices; the clipboard line's preview.
#pragma once
#include "manager/linecopy.h"

#include <QList>
#include <functional>

// What a paste adapts the lines to, and its callbacks.
struct TPasteOptions {
    bool TargetNet = false;
    bool TargetSecondCurrency = false;
    std::function<void(int row, int index, int count)> OnProgress;
    bool OnlyArticles = false;
    std::function<void(TDataGridModel*)> OnDone;
    bool UseDefaultRate = false;
    const QByteArray* Stream = nullptr;   // else the clipboard
    int PackMode = 2;                     // 0 packs to pieces, 1 pieces to packs, else none
    QString LongTextFolder;               // where the long texts of foreign lines are looked for
};

// The long-text file a pasted line loads ("" for none). A name that does not exist is rebased
// under `folder` by its last two parts (neither empty, "." or ".."); the file must end in ".RVF"
// and lie under `folder` or the long-text working folder.
QString PeerLongTextFile(const QString& name, const QString& folder);

// The one-shot paste filter: fills lists of line indexes to include or exclude.
using TPasteFilter = std::function<void(const TDataGridLines& lines, QList<int>& include, QList<int>& exclude)>;
void SetPasteFilter(TPasteFilter filter);

// Inserts the clipboard (or stream) lines below the current line, adapted to the grid;
// answers the row of the last pasted line (1 when nothing was pasted). A grid that cannot
// insert gets the lines appended at its end.
int PasteDataGridLines(TDataGridModel& grid, const TPasteOptions& options);

class QAction;
class QObject;

// The article of the first clipboard line (0: none); the item offers to go to it.
int PrepareGotoArticleItem(QAction* item);
// Calls `callback` for the first clipboard line's fields with their codes (3, 4, 5, 6, 7, 0, 1, 2,
// 14, 9, 8, 500, 501, 502, 503).
void PreviewClipboardLine(bool targetNet, bool targetSecondCurrency,
                          const std::function<void(QObject* menu, const QString& text, int code)>& callback,
                          QObject* menu);
