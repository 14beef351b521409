#include "foundation/shellopen.h"

#include "platform/seams.h"

bool ShellOpenFile(const QString& verb, const QString& target, bool allowChooser)
{
    Q_UNUSED(verb);
    Q_UNUSED(allowChooser);
    QString t = target;
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
        t = t.mid(1, t.size() - 2);
    if (t.isEmpty())
        return false;
    return DesktopOpen(t);
}
