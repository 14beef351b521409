// What a paste or a drop puts into a one-line field.
#include "editcontrols/onelinetext.h"

#include <QTimer>

#include "editcontrols/dcedit.h"
#include "foundation/messagebox.h"

// Turns pasted or dropped text into what a one-line field can hold, or refuses it. PasteOneLine
// sends the clip through OneLineText, then either inserts the result into the edit or hands the
// refusal to TellRefusedText, which shows it later.
QString OneLineText(const QString& text, bool& refused, bool joinLines)
{
    qsizetype end = text.size();
    // A trailing tab is not stripped, so it leads to a refusal.
    while (end > 0 && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        --end;
    QString line = text.left(end);
    if (joinLines) {
        // The pair goes first, or one such line break would become two blanks.
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        line.replace(u'\r', u' ');
        line.replace(u'\n', u' ');
    }
    refused = line.contains(u'\n') || line.contains(u'\r') || line.contains(u'\t');
    return refused ? QString() : line;
}

QString OneLineFieldRefusal()
{
    return QStringLiteral("<b>Ein Feld nimmt nur eine Zeile Text auf;</b> der Text hat mehrere Zeilen oder Spalten "
                          "(etwa Zeilen einer Tabelle) und wurde nicht eingefügt.");
}

void TellRefusedText(QObject* context, const QString& refusal)
{
    // With the context object as receiver, the message is dropped if that object is destroyed
    // first.
    QTimer::singleShot(0, context, [refusal] { SBShowMessage(refusal); });
}

bool PasteOneLine(TDCCustomMaskEdit* edit, const QString& clip, const QString& refusal)
{
    bool refused = false;
    const QString text = OneLineText(clip, refused);
    if (refused) {
        TellRefusedText(edit, refusal);
        return false;
    }
    if (edit->IsMasked())
        edit->MaskInsert(text);
    else
        edit->insert(text);
    return true;
}
