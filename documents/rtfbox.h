// Editing a text in the registered rich-text box form.
#pragma once
#include <QString>

// Edits a text in the rich-text box form registered as "TSimpleRTFBox": the form
// gets the text as its data stream, the context, the number and the two texts.
// Returns the form's modal result (result 1 takes the edited text back), 0 when
// no such form is registered.
int EditSimpleRTFText(QString& Text, const QString& Context, int Number, const QString& Text1 = QString(),
                      const QString& Text2 = QString());
