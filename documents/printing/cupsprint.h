// Handing a PDF to CUPS with its options; duplex and bin keywords.
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <exception>
#include <utility>

// A print that the printing system refused; the message is CUPS's (or ours) in German.
class EPrintError : public std::exception {
public:
    explicit EPrintError(const QString& message) : message_(message), utf8_(message.toUtf8()) {}
    QString message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

using TCupsOptions = QList<std::pair<QString, QString>>;

// The CUPS "sides" value of a duplex index: 0 one-sided, 1 short edge, 2 long edge.
QString CupsSides(int duplex);
// The CUPS keyword of a bin shown by its name; the name itself when unknown.
QString CupsMediaSource(const QString& printer, const QString& bin);

// Prints `file` on the CUPS destination `dest` under `title` with `options`: CUPS's
// message when the job was refused (the job is then cancelled), empty when it was taken.
QString PrintFileOnCups(const QString& dest, const QString& file, const QString& title,
                        const TCupsOptions& options);

// Hands a finished PDF to CUPS ("Default": the default destination) under the
// title with the options. With TRAMVIK_PRINT_CAPTURE set, the PDF and a JSON
// record of printer, title and options go to that folder as captureName.pdf and
// captureName.json instead (captureName empty: the first free "print-N").
// A refusal raises EPrintError. The file itself stays where it is.
void HandPdfToCups(const QString& printer, const QString& pdfFile, const QString& title,
                   const TCupsOptions& options, const QString& captureName = QString());
