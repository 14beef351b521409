// Reading an address's extra texts from its memo, and the chosen extra text.
#include "foundation/adressexobject.h"

#include "foundation/blobfields.h"
#include "foundation/strutils.h"
#include "foundation/pricegroups.h"
#include "platform/db/dataset.h"
#include "platform/textcodec.h"

#include <atomic>

// Unpacks the extra texts an address record carries in its memo and hands out the one chosen by a
// shared index. LoadFromRecord decodes the memo, splits it into lines and fills the slots only
// when the first line equals the marker. GetAddressExText builds a temporary object per call, so
// nothing is cached between records.
const QString TAdressExObject::Marker = QStringLiteral("@@@TAdressExObject@@@##||//$75176");

namespace {
std::atomic<int> g_exTextIndex{21};

QString MemoText(db::DataSet& dataSet)
{
    QByteArray bytes;
    LoadBlobDecompressed(dataSet, QStringLiteral("MEMO"), bytes);
    return DecodeText(bytes);
}
} // namespace

void TAdressExObject::LoadFromRecord(db::DataSet& dataSet)
{
    // Cleared first, so an object reused for a second record keeps nothing of the first.
    texts_.fill(QString());
    DateTime = 0;
    const QStringList lines = TextToLines(MemoText(dataSet));
    if (!lines.isEmpty() && lines.first() == Marker) {
        for (int i = 0; i < TextCount - 1 && i + 1 < lines.size(); ++i)
            texts_[size_t(i)] = lines[i + 1];
        if (lines.size() > TextCount)
            texts_[TextCount - 1] = lines.mid(TextCount).join(QStringLiteral("\r\n"));
    }
    try {
        if (db::Field* f = dataSet.FindField(QStringLiteral("adr_47_")))
            DateTime = StampToDateTime(f->AsString());
    } catch (const std::exception&) {
        // a stamp that does not read counts as none, as an empty one does
        DateTime = 0;
    }
}

QString TAdressExObject::GetText(int index) const
{
    return index >= 0 && index < TextCount ? texts_[size_t(index)] : QString();
}

void TAdressExObject::SetText(int index, const QString& text)
{
    if (index >= 0 && index < TextCount)
        texts_[size_t(index)] = text;
}

QString TAdressExObject::GetPlainMemo(db::DataSet& dataSet)
{
    QString t = MemoText(dataSet);
    // Breaks go without a space in their place, so "A", break, "B" reads "AB"; a marker line stays
    // in the text.
    t.remove(QLatin1Char('\r'));
    t.remove(QLatin1Char('\n'));
    return t;
}

void SetAddressExTextIndex(int index) { g_exTextIndex = index; }
int AddressExTextIndex() { return g_exTextIndex; }

QString GetAddressExText(db::DataSet& dataSet)
{
    // One read of the atomic, so the range check and the lookup see the same number.
    const int index = g_exTextIndex;
    if (index < 0 || index > 9)
        return QString();
    TAdressExObject ex;
    ex.LoadFromRecord(dataSet);
    return ex.GetText(index);
}
