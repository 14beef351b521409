// Number and date text in the program's fixed format, independent of the system locale.
#pragma once
#include <QString>
#include <QStringView>
#include <stdexcept>
#include <string_view>
class QVariant;

struct FormatSettings;

// Number and date text in the program's fixed format (see FormatSettings),
// independent of the system locale. Dates are TDateTime values: days since
// 30.12.1899, the fraction being the time of day.
using TDateTime = double;

// A failed conversion, with a German message.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// General float text with up to 15 significant digits: "12,5", "1E15", "-1E-5".
QString FloatToStr(double value);
QString FloatToStr(double value, const FormatSettings& fs);
// As FloatToStr, with 16 or 17 digits where 15 do not read back the same value.
QString FloatToStrExact(double value, const FormatSettings& fs);

// Float text by format. ffFixed: rounded half away from zero to `precision`
// significant digits (1..18) and `digits` decimals (0..18); more integer digits
// than `precision` give the FloatToStr text. ffGeneral: FloatToStr with
// `precision` significant digits.
enum TFloatFormat { ffGeneral, ffFixed };
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const FormatSettings& fs);

// Strict float parse: blanks around, sign, digits with the decimal separator,
// optional exponent; no thousands separators. False for anything else.
bool TryStrToFloat(const QString& text, double& value);
bool TryStrToFloat(const QString& text, double& value, const FormatSettings& fs);
double StrToFloatDef(const QString& text, double fallback);
// The same parse over a piece of text, without copying it.
bool TryTextToFloat(QStringView text, double& value, const FormatSettings& fs);

// Masked float text: sections "pos;neg;zero", '0' and '#' digits, '.' decimal point,
// ',' thousands separators, "E+"/"E-" exponents, quoted literals; every other character
// is copied. The value is taken with 15 significant digits and rounded half away from
// zero to the mask's decimals. A second section without text falls back to the first;
// a value that rounds to zero uses the zero section when there is one and never shows
// a minus sign. Only the first '.' is the decimal point, further points and all commas
// print nothing. More than 18 integer digits give the general text of FloatToStr.
QString FormatFloat(const QString& mask, double value);
QString FormatFloat(const QString& mask, double value, const FormatSettings& fs);

// As FormatFloat for the exact value +-digits x 10^-decimals (`digits`: decimal digits
// only, at most 40 significant), every digit kept; an empty mask gives the plain text
// with every decimal and no exponent ("-12199999999998,78").
QString FormatDecimal(const QString& mask, bool negative, std::string_view digits, int decimals);
QString FormatDecimal(const QString& mask, bool negative, std::string_view digits, int decimals,
                      const FormatSettings& fs);

// Amount with thousands separators, the currency decimals and the currency string,
// placed by the currency formats of the format record ("1.234,50 €").
QString FloatToCurrencyText(double value);
QString FloatToCurrencyText(double value, const FormatSettings& fs);

// Integer text without separators: an optional sign, then decimal digits or
// hexadecimal digits after "$" or "0x"; blanks around are allowed.
bool TryStrToInt64(const QString& text, qint64& value);
bool TryStrToInt(const QString& text, int& value);
int StrToIntDef(const QString& text, int fallback);

// Dates and times.
TDateTime EncodeDate(int year, int month, int day);          // 0 when invalid
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
class QDateTime;
class QDate;
QDateTime ToQDateTime(TDateTime dt);
TDateTime FromQDateTime(const QDateTime& dt);
TDateTime FromQDate(const QDate& d);
TDateTime Now();
TDateTime Date();

// "dd.mm.yyyy" and "hh:nn:ss" in the fixed format; DateTimeToStr leaves out a zero time.
QString DateToStr(TDateTime dt);
QString TimeToStr(TDateTime dt);
QString DateTimeToStr(TDateTime dt);
// Delphi-style format strings: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz, "/" ":" and quoted text.
QString FormatDateTime(const QString& format, TDateTime dt);
QString FormatDateTime(const QString& format, TDateTime dt, const FormatSettings& fs);
// Day, month and year in the order of the short date format; two-digit years through the century window;
// an optional time after a blank.
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value);

// A format text with one placeholder applied to one value: "%s" takes text,
// "%d" an integer, "%f" "%n" "%m" "%g" "%e" a float (an integer value counts
// as float there), each with optional "-", width and ".precision"; "%%" is a
// percent sign. False (out untouched) when a placeholder does not suit the
// value, the text holds more than one placeholder, or one is malformed.
bool FormatOneValue(const QString& format, const QVariant& value, QString& out);
