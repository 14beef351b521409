// Exception texts, the message box for errors and the application's exception handler.
#include "foundation/apperrors.h"

#include <QCoreApplication>
#include <QThread>

#include "foundation/blobfields.h"
#include "foundation/fastinifile.h"
#include "foundation/fileutils.h"
#include "foundation/strutils.h"
#include "foundation/variantstream.h"
#include "platform/db/dbtypes.h"
#include "platform/stream/valuestream.h"

// Turns exceptions into text for the user and brings that text to the message box. ExceptionText
// picks the wording, ShowExceptionMessage shows it with a lead-in, and the application handlers go
// through Report, which falls back to the log. InstallErrorReporting connects the system error
// reporter to the same Report and moves the call to the application's thread when needed.
EGridError::EGridError(const QString& message) : message_(message), utf8_(message.toUtf8()) {}

QString ExceptionText(const std::exception& e)
{
    // The first matching type wins, so a type derived from another one in this chain has to be
    // tested before it.
    if (auto* x = dynamic_cast<const db::DbError*>(&e))
        return x->message();
    if (auto* x = dynamic_cast<const EFileError*>(&e))
        return x->message();
    if (auto* x = dynamic_cast<const EFileStreamError*>(&e))
        return x->message();
    if (auto* x = dynamic_cast<const EReadError*>(&e))
        return x->Text();
    if (auto* x = dynamic_cast<const EVariantError*>(&e))
        return x->Text();
    if (auto* x = dynamic_cast<const EGridError*>(&e))
        return x->message();
    if (dynamic_cast<const ECompressionError*>(&e))
        return QStringLiteral("Die Daten konnten nicht komprimiert werden.");
    if (dynamic_cast<const EDecompressionError*>(&e))
        return QStringLiteral("Die Daten konnten nicht entpackt werden.");
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Zu wenig Arbeitsspeicher.");
    return QString::fromUtf8(e.what());
}

void ShowExceptionMessage(const std::exception& e, const QString& leadIn)
{
    if (dynamic_cast<const db::SilentAbort*>(&e))
        return;   // an error event ended the step and wants no message
    // Only the exception's text is escaped; leadIn goes in as it is, so callers must escape data
    // they put there.
    SBShowMessage(leadIn + HtmlEscape(ExceptionText(e)));
}

namespace {
void Report(const QString& text) noexcept
{
    try {
        SBShowMessage(HtmlEscape(text));
    } catch (...) {
        // An exception leaving this noexcept function would end the program, so a failing box is
        // caught and the unescaped text is logged.
        qWarning("%s", qUtf8Printable(text));
    }
}
}

void HandleApplicationException(const std::exception& e)
{
    QString text;
    try {
        text = ExceptionText(e);
    } catch (...) {
        // the report then goes out without the text; a handler never throws
    }
    Report(text);
}

void HandleUnknownException() { Report(QStringLiteral("Unbekannter Fehler.")); }

void InstallErrorReporting()
{
    SetSystemErrorReporter([](const QString& text) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            qWarning("%s", qUtf8Printable(text));
            return;
        }
        if (QThread::currentThread() == app->thread()) {
            Report(text);
            return;
        }
        // Other threads queue the report and go on without waiting; the lambda copies the text
        // because it runs after this call has returned.
        QMetaObject::invokeMethod(app, [text] { Report(text); }, Qt::QueuedConnection);
    });
}
