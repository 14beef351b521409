// Linked articles taken along with a main article, read from the data folder.
#include "manager/partlinks.h"

#include "foundation/apperrors.h"
#include "foundation/strutils.h"
#include "platform/numfmt.h"
#include "platform/textcodec.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

// Loads a table of linked articles from a text file and answers which articles, in which
// quantities, go along with a main article. Loading sorts the lines by main id because FindLine
// searches by halving. GetLinks splits the line found into parallel lists of ids, quantities and
// flags, and LinkQuantityText settles the quantity for one such link.
TDIPartLink::TDIPartLink(const QString& dataFolder)
    : DataFolder(dataFolder)
{
    Load();
}

QString TDIPartLink::GetFileName() const
{
    const QString folder = QDir(DataFolder).filePath(QStringLiteral("Partlinks"));
    if (!DataFolder.isEmpty() && QFileInfo(DataFolder).isDir() && !QFileInfo::exists(folder))
        QDir().mkpath(folder);
    return folder + QStringLiteral("/PLINK.TXT");
}

void TDIPartLink::Load()
{
    lines_.clear();
    LastIndex = -1;
    const QString file = GetFileName();
    if (QFileInfo::exists(file)) {
        try {
            QString text;
            if (QFileInfo(file).isDir() || !ReadSuiteTextFile(file, text))
                throw std::runtime_error(
                    QString("Die Datei \"%1\" kann nicht gelesen werden.").arg(file).toUtf8().toStdString());
            for (const QString& row : text.split(QLatin1Char('\n'))) {
                QString l = row;
                if (l.endsWith(QLatin1Char('\r')))
                    l.chop(1);
                if (l.isEmpty())
                    continue;
                QStringList parts = SplitString(QStringLiteral("="), l);
                while (parts.size() < 4)
                    parts << QString();
                Line line;
                bool ok = false;
                // A main id that is no number counts as 0; the line is kept.
                line.MainId = parts[0].trimmed().toInt(&ok);
                if (!ok)
                    line.MainId = 0;
                line.Ids = parts[1];
                line.Quantities = parts[2];
                line.Flags = parts[3];
                lines_.push_back(std::move(line));
            }
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
    }
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const Line& a, const Line& b) { return a.MainId < b.MainId; });
}

const TDIPartLink::Line* TDIPartLink::FindLine(qint32 mainId)
{
    const auto it = std::lower_bound(lines_.begin(), lines_.end(), mainId,
                                     [](const Line& l, qint32 id) { return l.MainId < id; });
    // The search gives the first line not below the id, so equality is still to be tested. Among
    // equal ids the first in the file answers.
    if (it == lines_.end() || it->MainId != mainId) {
        LastIndex = -1;
        return nullptr;
    }
    LastIndex = int(it - lines_.begin());
    return &*it;
}

// Links are appended, and what the stack already holds stays. An unknown article adds nothing. An
// id without a matching quantity or flag gets an empty text.
void TDIPartLink::GetLinks(qint32 mainId, TPartLinkStack& stack)
{
    const Line* line = FindLine(mainId);
    if (!line)
        return;
    const QStringList ids = SplitString(QStringLiteral(";"), line->Ids);
    const QStringList quantities = SplitString(QStringLiteral(";"), line->Quantities, 0, int(ids.size()));
    const QStringList flags = SplitString(QStringLiteral(";"), line->Flags, 0, int(ids.size()));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        auto link = std::make_unique<TPartLink>();
        link->LinkedId = ids[i];
        link->Quantity = i < quantities.size() ? quantities[i] : QString();
        link->Fixed = i < flags.size() ? flags[i] : QString();
        stack.Add(std::move(link));
    }
}

// With a link quantity of 2 and a main quantity of 3 the result is 6; with the fixed flag set it
// stays 2. A quantity near zero leaves the row's own text.
QString LinkQuantityText(const TPartLink& link, double mainQuantity, const QString& rowQuantity)
{
    const double q = SafeStrToFloat(link.Quantity);
    if (IsNearZero(q))
        return rowQuantity;
    if (!link.Fixed.isEmpty())
        return link.Quantity.trimmed();
    return FormatFloat(QStringLiteral("####.###"), q * mainQuantity);
}
