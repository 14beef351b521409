// Downloading a picture address into a temporary file.
#include "longtext/pictures/downloadurl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <utility>

#include "foundation/fileutils.h"
#include "foundation/messagebox.h"
#include "foundation/strutils.h"
#include "longtext/pictures/webhttp.h"
#include "platform/seams.h"

TFHTMLRequestImages::TFHTMLRequestImages() : HTTP(new TWebHTTP(this))
{
    HTTP->AcceptTypes = QStringLiteral("*/*");
    HTTP->Agent = QStringLiteral("Mein bester Freund Kasimo");
    HTTP->OnDone = [this](TWebCustomHTTP*, const QString&, qint64, const QByteArray* stream) {
        FileName.clear();
        try {
            const QString name = GetUniqueTempName();
            CreateFileExclusive(name, stream ? *stream : QByteArray());
            FileName = name;
        } catch (const std::exception&) {
            FileName.clear();   // no file: the picture counts as not fetched, and its place is marked as bad
        }
        StatusText = QStringLiteral("Download beendet");
        Done = true;
    };
    HTTP->OnProgress = [this](TWebCustomHTTP*, const QString& contentType, qint64, qint64, qint64, qint64,
                              quint8 percents, float, const QByteArray*) {
        StatusText = contentType + QLatin1Char(' ') + QString::number(percents) + QLatin1Char('%');
    };
    HTTP->OnAborted = [this](TWebCustomHTTP*) {
        Done = true;
        StatusText = QStringLiteral("Abbruch");
    };
    HTTP->OnConnLost = [this](TWebCustomHTTP*, const QString&, qint64, qint64, const QByteArray*) {
        Done = true;
        StatusText = QStringLiteral("Verbindung verloren");
    };
    HTTP->OnHTTPError = [this](TWebCustomHTTP*, int, const QByteArray*) {
        Done = true;
        StatusText = QStringLiteral("HTTP Fehler");
    };
    HTTP->OnHostUnreachable = [this](TWebCustomHTTP*) {
        Done = true;
        StatusText = QStringLiteral("URL nicht gefunden");
    };
    // These end the wait too (a failed temporary file, an interrupted run).
    HTTP->OnAnyError = [this](TWebCustomHTTP*) { Done = true; };
    HTTP->OnOutputFileError = [this](TWebCustomHTTP*) { Done = true; };
    HTTP->OnDoneInterrupted = [this](TWebCustomHTTP*) { Done = true; };
}

TFHTMLRequestImages::~TFHTMLRequestImages() = default;

void DownloadURLToTempFile(const QString& url, TOnHTTPDownload* receiver, QString& fileName)
{
    fileName.clear();
    QPointer<TFHTMLRequestImages> form(new TFHTMLRequestImages);
    form->HTTP->URL = url;
    if (!form->HTTP->Execute(false)) {
        form->Done = true;
        // a missing network module is told once; each picture then stands as not fetched
        static bool told = false;
        if (!form->HTTP->ErrorText().isEmpty() && !std::exchange(told, true))
            SBShowMessage(SBErrorPrefix() + HtmlEscape(form->HTTP->ErrorText()));
    }

    // The wait ends at the latest a little after the request's own limit.
    const qint64 deadline = TickCountMs() + WebLimits().RequestMs + 5000;
    QTimer tick;
    tick.start(250);   // wakes the wait so the deadline is seen
    QEventLoop loop;
    while (form && !form->Done) {
        if (receiver)
            receiver->ShowStatus(form->StatusText);
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        if (form && !form->Done && TickCountMs() > deadline) {
            form->StatusText = QStringLiteral("Abbruch");
            break;
        }
    }
    if (form) {
        fileName = form->FileName;
        form->deleteLater();
    }
    if (receiver)
        receiver->ShowStatus(QString());
}
