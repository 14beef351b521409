// Reading HTML with pictures and converting stored texts: an HTML file with
// 100 pictures of 10 web addresses inserted into an editor (the pictures
// fetched over loopback from a small server in this process), and 1 MB of RTF
// converted into a long-text body.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "foundation/fileutils.h"
#include "longtext/actions/fileformats.h"
#include "longtext/actions/rvacomponents.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/editor/textconvert.h"
#include "longtext/storage/l2body.h"
#include "qtbenchmain.h"

namespace {

// Draws a diagonal colour gradient and returns it as PNG bytes made in memory, without a file.
QByteArray PictureBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 90, 160));
    g.setColorAt(1, QColor(240, 200, 60));
    p.fillRect(img.rect(), g);
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

// Answers every GET with the picture and closes the connection.
class PictureServer : public QTcpServer {
public:
    explicit PictureServer(QByteArray picture) : picture_(std::move(picture))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request can arrive in pieces. They are collected for each socket until the
                    // blank line that ends the headers; a first piece such as "GET /bild3.png
                    // HTTP/1.1" alone gets no answer yet.
                    request_[s] += s->readAll();
                    if (!request_[s].contains("\r\n\r\n"))
                        return;
                    // The entry goes before the answer is sent, so the hash keeps no key for a
                    // socket that is deleted after it disconnects.
                    request_.remove(s);
                    ++Requests;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(picture_.size()) + "\r\n\r\n" + picture_);
                    // Qt sends what is still waiting to be written before it closes, so the
                    // picture arrives whole; the disconnected signal then frees the socket.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Without a port number the system picks a free one, which the benchmark reads with
        // serverPort(). Only this machine can connect.
        listen(QHostAddress::LocalHost);
    }
    int Requests = 0;

private:
    QByteArray picture_;
    QHash<QTcpSocket*, QByteArray> request_;
};

void BM_ImportHtml100PicturesOf10Addresses(benchmark::State& state)
{
    // The server lives in this thread and so answers only while the thread processes events.
    PictureServer server(PictureBytes(160, 120));
    QTemporaryDir dir;
    QString html = QStringLiteral("<html><body>");
    // The remainder i % 10 gives the addresses bild0.png to bild9.png, so the pictures 0, 10, 20
    // up to 90 share the first one.
    for (int i = 0; i < 100; ++i)
        html += QStringLiteral("<p>Bild %1 <img src=\"http://127.0.0.1:%2/bild%3.png\"></p>")
                    .arg(i)
                    .arg(server.serverPort())
                    .arg(i % 10);
    html += QStringLiteral("</body></html>");
    const QString file = dir.filePath(QStringLiteral("seite.htm"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(html.toUtf8());
    f.close();
    TRVAControlPanel panel;
    TRvHtmlImporter importer;
    panel.SetRVHTMLImporter(&importer);
    int pictures = 0;
    for (auto _ : state) {
        TLongTextEdit edit;
        if (!InsertHtmlFile(&edit, file))
            state.SkipWithError("not inserted");
        pictures = int(DocumentPictures(edit.document()).size());
    }
    state.counters["pictures"] = pictures;
    // Shows whether repeated addresses are fetched again: 10 means one request for each address,
    // 100 one for each picture.
    state.counters["requests/iter"] = double(server.Requests) / double(state.iterations());
}
BENCHMARK(BM_ImportHtml100PicturesOf10Addresses)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Adds whole lines until at least `size` bytes are reached, then closes the outer group, so the
// result is slightly longer than asked. Each line changes between bold, italic, colour, font and
// size, so the reader has to switch formats all the time.
QByteArray Rtf(qint64 size)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}"
                     "{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs20 ";
    int n = 0;
    while (rtf.size() < size) {
        rtf += "Zeile " + QByteArray::number(n++) +
               ": {\\b fett} normal {\\i kursiv} {\\cf1 rot} {\\f1\\fs28 gro\\'df} und weiter mit etwas Text.\\par\n";
    }
    return rtf + "}";
}

void BM_ConvertRtf1MB(benchmark::State& state)
{
    const QByteArray rtf = Rtf(1024 * 1024);
    const QFont font(QStringLiteral("Arial"), 10);
    qint64 bodySize = 0;
    for (auto _ : state) {
        // The second argument is false for RTF here and true for the plain text in
        // BM_ConvertText1MB.
        const QByteArray body = ConvertTextToBody(rtf, false, &font);
        bodySize = body.size();
        benchmark::DoNotOptimize(body.constData());
    }
    state.counters["body KB"] = double(bodySize) / 1024.0;
}
BENCHMARK(BM_ConvertRtf1MB)->Unit(benchmark::kMillisecond);

void BM_ConvertText1MB(benchmark::State& state)
{
    QByteArray text;
    // The umlauts are single bytes, as in Windows-1252, and not UTF-8 sequences, so the conversion
    // has to decode an 8-bit text.
    while (text.size() < 1024 * 1024)
        text += "Eine Zeile Text mit Umlauten \xe4\xf6\xfc und Ziffern 1234567890.\r\n";
    const QFont font(QStringLiteral("Arial"), 10);
    for (auto _ : state) {
        const QByteArray body = ConvertTextToBody(text, true, &font);
        benchmark::DoNotOptimize(body.constData());
    }
}
BENCHMARK(BM_ConvertText1MB)->Unit(benchmark::kMillisecond);

} // namespace
