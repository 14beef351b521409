// Moving a date by a number of days.
#include "editcontrols/textblockparam.h"

// Stores a text-block request field by field and shifts dates by whole or fractional days.
TTextBlockParam::TTextBlockParam(const QVector<TRichEditWithLinks*>& editors, TRichEditWithLinks* target,
                                 qint32 value1, qint32 value2, qint32 value3, quint8 flag1, qint32 value5,
                                 qint32 value4, quint8 flag2)
    : Editors(editors), Target(target), Value1(value1), Value2(value2), Value3(value3), Flag1(flag1),
      Value4(value4), Value5(value5), Flag2(flag2)
{
}

TDateTime AddDaysToDate(long double days, TDateTime date)
{
    // The sum is formed in long double and narrowed once; 10.0 plus 1.5 gives 11.5.
    return static_cast<double>(static_cast<long double>(date) + days);
}
