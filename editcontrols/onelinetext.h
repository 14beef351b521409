// What a paste or a drop puts into a one-line field.
#pragma once
#include <QString>

class QObject;
class TDCCustomMaskEdit;

// The text a paste or a drop puts into a one-line field: the text without its final line
// breaks (a copied spreadsheet cell ends in one); `refused` when it still holds a tab (cells
// copied from a table) or a line break. With `joinLines` each line break inside becomes a
// blank instead (a search text of words).
QString OneLineText(const QString& text, bool& refused, bool joinLines = false);
// The message for a text a one-line field refused.
QString OneLineFieldRefusal();
// Says `refusal` once the current event is done, so that a key's release never reaches the message.
void TellRefusedText(QObject* context, const QString& refusal);
// A paste of `clip` into a one-line edit at its selection, as OneLineText takes it; a refused
// one leaves the text and says `refusal`. False when refused.
bool PasteOneLine(TDCCustomMaskEdit* edit, const QString& clip, const QString& refusal);
