#include "tablegrids/gridtexthelpers.h"

#include "uikit/menuhtml.h"

void SplitSearchWords(QStringList& list, const QString& text, const std::function<QString(const QString&)>& converter)
{
    ExtractSearchWords(list, text, 0, converter);
}

bool RecordMatchesSearchWords(const QStringList& list, const std::vector<db::Field*>& fields)
{
    return FieldsContainSearchWord(list, fields);
}
