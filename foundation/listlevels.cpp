// List properties shared by the RTF reader and writer and the long text's list styles.
#include "foundation/listlevels.h"

#include <algorithm>

namespace {

constexpr QChar kField = QLatin1Char('\t');   // never in a mark's text: control characters are left out of it
constexpr int kMaxIndentTwips = 31680;        // 22 inches

} // namespace

// An entry's position is its level, so a level that is not given still adds an empty string and
// the later ones keep their places. A disc (-1) with "(" and ")", 720 and -360 becomes five
// fields: -1, (, ), 720, -360.
QStringList ReadListLevelsText(const QList<TReadListLevel>& levels)
{
    QStringList out;
    for (const TReadListLevel& l : levels) {
        if (!l.Given) {
            out << QString();
            continue;
        }
        QString prefix = l.Prefix, suffix = l.Suffix;
        // A tab left inside a mark would make a sixth field, and ReadListLevelsOf would drop the
        // whole level.
        prefix.remove(kField);
        suffix.remove(kField);
        out << QString::number(int(l.Style)) + kField + prefix + kField + suffix + kField +
                   QString::number(l.LeftTwips) + kField + QString::number(l.FirstTwips);
    }
    return out;
}

QList<TReadListLevel> ReadListLevelsOf(const QTextListFormat& format)
{
    QList<TReadListLevel> levels(kReadListLevels);
    const QStringList texts = format.property(kReadListLevelsProperty).toStringList();
    for (int i = 0; i < std::min<int>(kReadListLevels, int(texts.size())); ++i) {
        const QStringList fields = texts.at(i).split(kField);
        // An empty string splits into one field, so a level written as not given is skipped here
        // and keeps its defaults.
        if (fields.size() != 5)
            continue;
        bool styleOk = false, leftOk = false, firstOk = false;
        const int style = fields.at(0).toInt(&styleOk);
        const int left = fields.at(3).toInt(&leftOk);
        const int first = fields.at(4).toInt(&firstOk);
        // Qt numbers these styles downwards from disc (-1) to upper roman (-8), so disc is the
        // upper bound.
        if (!styleOk || !leftOk || !firstOk || style > int(QTextListFormat::ListDisc) ||
            style < int(QTextListFormat::ListUpperRoman))
            continue;
        TReadListLevel& l = levels[i];
        l.Style = QTextListFormat::Style(style);
        l.Prefix = fields.at(1);
        l.Suffix = fields.at(2);
        // A negative left indent of any size becomes -1, the mark for not given. The first-line
        // indent may be negative, so it is limited on both sides: -40000 becomes -31680.
        l.LeftTwips = left < 0 ? -1 : std::min(left, kMaxIndentTwips);
        l.FirstTwips = std::clamp(first, -kMaxIndentTwips, kMaxIndentTwips);
        l.Given = true;
    }
    return levels;
}
