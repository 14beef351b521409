// The installation run: the program's entry in the host suite's menu of additional programs.
#include "manager/install.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QWidget>

#include "foundation/apperrors.h"
#include "foundation/busycursor.h"
#include "foundation/fileutils.h"
#include "foundation/folders.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "foundation/usermode.h"
#include "platform/programdir.h"
#include "platform/textcodec.h"
#include "uikit/skins.h"

namespace {

const char* const kMenuFile = "ZS.MNU";

// The close is queued and not made on the spot, so the form is still open while the calling code
// finishes. A null form is allowed and ignored.
void PostClose(QWidget* form)
{
    if (form)
        QMetaObject::invokeMethod(form, &QWidget::close, Qt::QueuedConnection);
}

// The answer ends with a slash in either case, so callers can append a file name directly.
QString FolderOf(const QString& folder)
{
    QString f = folder.isEmpty() ? ProgramDir() : folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

// The menu file beside the program, or beside its parent when a sub-folder is named.
QString MenuFileName(const QString& subFolder)
{
    if (subFolder.isEmpty())
        return ProgramFile(QString::fromLatin1(kMenuFile));
    QString folder = FolderOf(QString());
    // The sub-folder is taken out of the path as text, whatever its case: "/suite/parts/" without
    // "parts/" gives "/suite/". If the name brings its own leading slash, the last slash goes too
    // and is put back below.
    folder.remove(subFolder, Qt::CaseInsensitive);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QString::fromLatin1(kMenuFile);
}

QStringList ReadMenuLines(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(fileName), 0);
    QString text = DecodeSuiteText(file.readAll());
    // readAll itself reports no failure, so the file is asked afterwards. Without this a partly
    // read menu would count as complete, and InstallIntoHostMenu would write it back shortened.
    if (file.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Datei %1 kann nicht gelesen werden").arg(fileName), 0);
    // The pair must be replaced before the single CR; the other way round, one CRLF would turn
    // into two line ends and add a blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A closing line end leaves an empty last piece, and an empty text splits into one empty
    // piece. Removing it keeps the menu from growing by a blank line at each rewrite.
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

void WriteMenuLines(const QString& fileName, const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    // Encoding the whole text comes before the file object is made, so a failure there happens
    // before any writing starts. Line ends are written as CRLF whatever the file had before.
    const QByteArray bytes = EncodeSuiteText(text);
    TReplacingFile file(fileName, true);
    file.write(bytes.constData(), bytes.size());
    file.commit();
}

} // namespace

// InstallIntoHostMenu finds an earlier entry by this text. Changing it makes the next installation
// add a second line instead of renewing the first; outer blanks or more than 200 characters would
// prevent the match as well.
QString InstallMenuCaption() { return QStringLiteral("Stücklisten verwalten."); }

void CopyColorSchemeToSkin(const QString& schemeFolder, const QString& skinFolder)
{
    try {
        QStringList schemes;
        ListColorSchemes(schemes, schemeFolder);
        // value() gives an empty string for an index outside the list, so without a chosen scheme
        // the skin file stays untouched.
        const QString name = schemes.value(GetColorSchemeIndex(schemes, schemeFolder));
        if (name.isEmpty())
            return;
        const QString source = FolderOf(schemeFolder) + QStringLiteral("COLORSHEMA_") + name + QStringLiteral(".DAT");
        if (!QFileInfo(source).isFile())
            return;
        const QString skin = skinFolder.isEmpty() ? SkinFileName()
                                                  : FolderOf(skinFolder) + QFileInfo(SkinFileName()).fileName();
        CopyFileWithCursor(source, skin);
    } catch (const std::exception& e) {
        // The error is shown and not passed on, so that RunInstallation still goes on to the menu
        // entry.
        ShowExceptionMessage(e, SBErrorPrefix() + QStringLiteral("Das Farbschema konnte nicht übernommen werden.<BR>"));
    }
}

// Only the first separator counts: "a;b;c" gives "a" and "b;c". The cut to 200 characters comes
// before the trimming.
void SplitMenuLine(const QString& line, QChar separator, QString& left, QString& right)
{
    const qsizetype p = line.indexOf(separator);
    if (p < 0)
        return;
    left = line.left(p);
    right = line.mid(p + 1, 200).trimmed();
}

// Two separate jobs: with "INSTALL" as argument 1 the menu file is written, otherwise only the
// start from the host is checked. True means the file was written; false is no sure sign of an
// error, as a passed check gives it too.
bool InstallIntoHostMenu(const QString& caption, const QString& exeName, const QString& subFolder, int minRelease,
                         QWidget* form, const QStringList& arguments)
{
    Q_UNUSED(exeName);
    const QString a1 = arguments.value(1), a2 = arguments.value(2), a3 = arguments.value(3);
    if (a1 == QLatin1String("INSTALL")) {
        try {
            const QString fileName = MenuFileName(subFolder);
            const QString entry = QCoreApplication::applicationFilePath() + QLatin1Char(';') + caption;
            QStringList lines;
            if (QFileInfo::exists(fileName)) {
                lines = ReadMenuLines(fileName);
                bool replaced = false;
                for (QString& line : lines) {
                    QString left, right;
                    SplitMenuLine(line, QLatin1Char(';'), left, right);
                    // Comparing the caption and not the path lets a program that was moved renew
                    // its old entry. The search ends at the first match, and the other lines keep
                    // their text and order.
                    if (right == caption) {
                        line = entry;
                        replaced = true;
                        break;
                    }
                }
                if (!replaced)
                    lines << entry;
            } else {
                lines << entry;
            }
            WriteMenuLines(fileName, lines);
            PostClose(form);
            return true;
        } catch (const std::exception& e) {
            // A file error is named as such; the host check's text would mislead.
            ShowExceptionMessage(e);
            PostClose(form);
            return false;
        } catch (...) {
            HandleUnknownException();
            PostClose(form);
            return false;
        }
    }
    TBusyCursorScope busy;
    if (form)
        form->repaint();
    // All three arguments must be filled; value() above gives empty strings for those that are
    // absent.
    if (!a1.isEmpty() && !a2.isEmpty() && !a3.isEmpty()) {
        bool ok = false;
        const int release = a3.toInt(&ok);
        // A release that is not a number counts as 0 and is refused. With a minimum of 12340,
        // 12339 is turned away and 12340 accepted.
        if ((ok ? release : 0) < minRelease) {
            SBShowMessage(QStringLiteral("Das Programm benötigt mindestens Tramvik, Release ") + QString::number(minRelease));
            PostClose(form);
        }
    } else {
        SBShowMessage(QStringLiteral("Starten Sie das Programm über zusätzlich > ") + HtmlEscape(caption));
        PostClose(form);
    }
    return false;
}

bool InstallIntoHostMenu(const QString& caption, const QString& exeName, const QString& subFolder, int minRelease,
                         QWidget* form)
{
    return InstallIntoHostMenu(caption, exeName, subFolder, minRelease, form, QCoreApplication::arguments());
}

void RunInstallation(QWidget* form, const QStringList& arguments)
{
    CopyColorSchemeToSkin(QString(), QString());
    RunGuarded([] {
        UserModeWriteString(QStringLiteral("TPartListProvider.ExternalProvider.ExeName"), QStringLiteral("VENDRO.EXE"));
    });
    // A passed host check answers false without posting a close, so the close is posted here;
    // after a written menu file it has been posted already.
    if (!InstallIntoHostMenu(InstallMenuCaption(), QCoreApplication::applicationFilePath(), QString(),
                             kInstallMinRelease, form, arguments))
        PostClose(form);
}
