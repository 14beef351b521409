// The canonical phone-number parts in "KORVA.INI" and making canonical numbers.
#include "foundation/phone.h"

#include <clocale>
#include <langinfo.h>
#include <memory>

#include "foundation/fastinifile.h"
#include "platform/programdir.h"

namespace {

// Keeps the phone-number parts in memory, moves them to and from an INI file and builds numbers
// from them. One process-wide instance is filled on first use and replaced as a whole by a reload.
// A number is reduced to digits and "+", given the area code, brought into national or
// international form, prefixed and finally cleared of separators. Set or part indexes out of range
// read as empty text and are ignored on writing.
bool ValidIndex(int set, int part)
{
    return set >= 0 && set < TCanonical::SetCount && part >= 0 && part < TCanonical::PartCount;
}

QString SectionName(int set)
{
    return QStringLiteral("Canonical.") + QString::number(set);
}

// Cuts `count` characters from the front; at most 100 characters stay behind the cut.
QString CutFront(const QString& text, int count)
{
    return text.mid(count, 100);
}

std::unique_ptr<TCanonical>& GlobalInstance()
{
    static std::unique_ptr<TCanonical> instance;
    return instance;
}

} // namespace

QString TCanonical::GetPart(int set, int part) const
{
    return ValidIndex(set, part) ? parts_[set][part] : QString();
}

void TCanonical::SetPart(int set, int part, const QString& text)
{
    if (ValidIndex(set, part))
        parts_[set][part] = text;
}

void TCanonical::LoadFromFile(const QString& fileName)
{
    TFastIniFile ini(fileName);
    for (int s = 0; s < SetCount; ++s)
        for (int p = 0; p < PartCount; ++p)
            parts_[s][p] = ini.ReadString(SectionName(s), QString::number(p), QString());
}

void TCanonical::SaveToFile(const QString& fileName) const
{
    TFastIniFile ini(fileName);
    ini.LockForUpdate();
    for (int s = 0; s < SetCount; ++s)
        for (int p = 0; p < PartCount; ++p)
            ini.WriteString(SectionName(s), QString::number(p), parts_[s][p]);
    ini.UpdateFile();
}

TCanonical& GlobalCanonical()
{
    if (!GlobalInstance())
        LoadGlobalCanonical();
    return *GlobalInstance();
}

void LoadGlobalCanonical()
{
    // Filled apart from the global instance, so an exception of another type leaves the previous
    // parts in place.
    auto parts = std::make_unique<TCanonical>();
    try {
        parts->LoadFromFile(ProgramFile(QStringLiteral("KORVA.INI")));
    } catch (const EFileStreamError&) {
        parts = std::make_unique<TCanonical>();   // an unreadable file: numbers are kept as typed
    }
    // The previous object is destroyed here; a reference obtained earlier from GlobalCanonical
    // must not be used afterwards.
    GlobalInstance() = std::move(parts);
}

int GetCountryDialCode()
{
    int code = 0;
    if (locale_t loc = ::newlocale(LC_TELEPHONE_MASK, "", locale_t(nullptr))) {
        code = QString::fromLatin1(::nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, loc)).toInt();
        ::freelocale(loc);
    }
    // An empty or non-numeric prefix gives 0 from toInt and ends in the same default as a missing
    // locale.
    return code > 0 ? code : 49;
}

QString GetCountryDialPrefix()
{
    return QLatin1Char('+') + QString::number(GetCountryDialCode()) + QLatin1Char(' ');
}

QString MakeCanonicalPhoneNumber(const QString& number, int set)
{
    return MakeCanonicalPhoneNumber(GlobalCanonical(), number, set, GetCountryDialCode());
}

QString MakeCanonicalPhoneNumber(const TCanonical& parts, const QString& number, int set, int countryCode)
{
    const QString areaCode = parts.GetPart(set, 0);
    const QString prefix = parts.GetPart(set, 1);
    const bool international = parts.GetPart(set, 2) == QLatin1String("1");

    QString n;
    n.reserve(number.size());
    // "(030) 12-34" becomes "0301234".
    for (const QChar c : number)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+'))
            n += c;
    // Captures n by reference, so each call judges the number as changed so far.
    auto startsWithZeroOrPlus = [&] { return n.startsWith(QLatin1Char('0')) || n.startsWith(QLatin1Char('+')); };

    if (!n.isEmpty() && !startsWithZeroOrPlus() && !areaCode.isEmpty() && !n.contains(areaCode))
        n = areaCode + n;

    // National form: with area code "30", "1234" has become "301234" and now gets its zero,
    // "0301234"; "+49301234" turns into "0049301234".
    if (!international) {
        if (!n.isEmpty() && !startsWithZeroOrPlus())
            n = QLatin1Char('0') + n;
        else if (n.startsWith(QLatin1Char('+')))
            n = QStringLiteral("00") + CutFront(n, 1);
    } else {
        // International form: "0049301234" becomes "+49301234" and skips the next two steps.
        // "0301234" loses its zero and gets the country code, giving "+49 301234" for 49.
        if (n.size() > 1 && n.startsWith(QLatin1String("00")))
            n = QLatin1Char('+') + CutFront(n, 2);
        if (n.startsWith(QLatin1Char('0')))
            n = CutFront(n, 1);
        if (!n.isEmpty() && !n.startsWith(QLatin1Char('+')))
            n = QLatin1Char('+') + QString::number(countryCode) + QLatin1Char(' ') + n;
    }
    // Added after the form is settled, so the prefix digits do not affect the tests above. An
    // empty number yields the prefix alone.
    n = prefix + n;

    QString out;
    out.reserve(n.size());
    // Cleans the area code and prefix too, and removes the blank put after the country code.
    for (const QChar c : n)
        if (!QStringLiteral("/\\()- ").contains(c))
            out += c;
    return out;
}
