// Pictures of HTML being read: downloads, data and local files, and the placeholder.
#include "longtext/actions/importimage.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QUrl>
#include <memory>
#include <new>

#include "foundation/classregistry.h"
#include "foundation/fileutils.h"
#include "longtext/actions/fileformats.h"
#include "longtext/actions/rvaction.h"
#include "longtext/actions/rvacontrolpanel.h"
#include "longtext/editor/longtextedit.h"
#include "longtext/pictures/docpictures.h"
#include "longtext/pictures/ipicture.h"
#include "uikit/dimming.h"

namespace {

bool IsWebAddress(const QString& location)
{
    return location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The address a picture is fetched from: the text after "?" from its first
// "http" on when it has one (a redirecting script), else the address itself.
QString DownloadAddress(const QString& location)
{
    const qsizetype q = location.indexOf(QLatin1Char('?'));
    if (q < 0)
        return location;
    const QString after = location.mid(q + 1);
    const qsizetype http = after.indexOf(QLatin1String("http"), 0, Qt::CaseInsensitive);
    return http < 0 ? location : after.mid(http);
}

// Bytes that decode as a picture, else nothing.
QByteArray CheckedPicture(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxImportedPictureSize)
        return {};
    try {
        DecodePictureBytes(bytes);
        return bytes;
    } catch (const EPictureError&) {
        // not a picture that can be read: refused, as the callers take an empty result
        return {};
    }
}

// An embedded "data:image/..." address.
QByteArray DataPicture(const QString& location)
{
    if (location.size() > kMaxDataUrlText)
        return {};
    QString payload;
    if (!ParseDataImageURL(location, payload))
        return {};
    return CheckedPicture(DecodeBase64Payload(payload));
}

// A local picture: a "file:" address naming a whole path (what a word processor puts on
// the clipboard for its pictures), or a relative or bare path inside the folder's tree
// (an HTML file's own pictures). Only a regular file that decodes as a picture is taken.
QByteArray LocalPicture(const QString& folder, const QString& location)
{
    QString src = location.trimmed();
    src.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QUrl url(src);
    QString path;
    if (url.isLocalFile())
        path = url.toLocalFile();
    else if (url.scheme().isEmpty())
        path = QUrl::fromPercentEncoding(src.toUtf8());
    else
        return {};
    if (path.isEmpty() || path.contains(QChar(0)))
        return {};
    QString full;
    if (url.isLocalFile() && QDir::isAbsolutePath(path)) {
        full = QFileInfo(path).canonicalFilePath();
    } else {
        if (folder.isEmpty())
            return {};
        const QString root = QFileInfo(folder).canonicalFilePath();
        full = QFileInfo(QDir::isAbsolutePath(path) ? path : QDir(folder).filePath(path)).canonicalFilePath();
        if (root.isEmpty() || !full.startsWith(root + QLatin1Char('/')))
            return {};
    }
    QByteArray bytes;
    if (full.isEmpty() || !ReadCappedFile(full, kMaxImportedPictureSize, bytes))
        return {};
    return CheckedPicture(bytes);
}

} // namespace

// ---- status receiver and download seam ----

TOnHTTPDownloadA::TOnHTTPDownloadA(TrvAction* action, TRVAEvents* events) : Action(action), Events(events) {}

void TOnHTTPDownloadA::ShowStatus(const QString& text)
{
    if (Events)
        Events->DoDownload(Action, text);
}

TPictureDownload& PictureDownloadFunction()
{
    static TPictureDownload download = [](const QString& url, TOnHTTPDownloadA* receiver) {
        QString file;
        DownloadURLToTempFile(url, receiver, file);
        return file;
    };
    return download;
}

// ---- placeholder ----

QImage InvalidPictureSign()
{
    static const QImage sign = [] {
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(QColor(0xF0, 0xF0, 0xF0));
        QPainter p(&img);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(0, 0, 19, 19);
        p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2));
        p.drawLine(5, 5, 14, 14);
        p.drawLine(14, 5, 5, 14);
        return img;
    }();
    return sign;
}

QByteArray PicturePlaceholder(int width, int height)
{
    const QImage sign = InvalidPictureSign();
    QImage img;
    if (width > 0 && height > 0) {
        img = QImage(std::min(width, kMaxPlaceholderSide), std::min(height, kMaxPlaceholderSide),
                     QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.drawImage(1, 1, sign);
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::white);
        p.drawRect(1, 1, sign.width() - 1, sign.height() - 1);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(0, 0, img.width() - 1, img.height() - 1);
    } else {
        img = sign;
    }
    return PictureImageBytes(img, false);
}

// ---- the event holder's part ----

void TRVAEvents::BeginImageImport(TrvAction* action, TLongTextEdit* editor)
{
    if (ImportDepth++ > 0)
        return;
    CurrentAction = action;
    ImportEditor = editor;
    delete ImageCache;
    ImageCache = new QMap<QString, QByteArray>;
}

void TRVAEvents::EndImageImport()
{
    if (ImportDepth > 1) {
        --ImportDepth;
        return;
    }
    ImportDepth = 0;
    delete ImageCache;
    ImageCache = nullptr;
    CurrentAction = nullptr;
    ImportEditor = nullptr;
}

void TRVAEvents::DoDownload(TrvAction* action, const QString& source)
{
    if (OnDownload)
        OnDownload(action, source);
}

void TRVAEvents::ShrinkImportedPicture(QByteArray& graphic)
{
    const TClass cls = FindClass(QString::fromLatin1(kPictureResizerClass));
    if (!cls)
        return;
    std::unique_ptr<QObject> object(cls->newInstance());
    auto* filter = dynamic_cast<TPictureFilter*>(object.get());
    if (!filter)
        return;
    TDocPicture picture = MakeDocPicture(graphic);
    filter->Assign(picture);
    if (!picture.Bytes.isEmpty())
        graphic = picture.Bytes;
}

QByteArray TRVAEvents::ImportImage(const QString& location, int width, int height)
{
    QByteArray graphic;
    const bool web = IsWebAddress(location);
    if (web) {
        const QString key = location.toLower();
        if (ImageCache && ImageCache->contains(key)) {
            graphic = ImageCache->value(key);
            if (!graphic.isEmpty())
                ShrinkImportedPicture(graphic);
        } else if (!ImageCache || ImageCache->size() < kMaxWebPicturesPerReading) {
            QPointer<TrvAction> action = CurrentAction;
            QString file;
            try {
                const QString address = DownloadAddress(location);
                DoDownload(action, address);
                // No other command while the download's loop runs; painting goes on.
                TDisabledWindow disabled(ImportEditor ? ImportEditor->window() : nullptr);
                TOnHTTPDownloadA receiver(action, this);
                if (const TPictureDownload& download = PictureDownloadFunction())
                    file = download(address, &receiver);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                // nothing fetched: the picture is replaced by the placeholder and the import marked as bad
            }
            try {
                DoDownload(nullptr, location);
                if (!file.isEmpty()) {
                    QByteArray bytes;
                    if (ReadCappedFile(file, kMaxImportedPictureSize, bytes))
                        graphic = CheckedPicture(bytes);
                    if (!graphic.isEmpty())
                        ShrinkImportedPicture(graphic);
                }
            } catch (const std::bad_alloc&) {
                if (IsOwnTempFile(file))
                    DeleteFileIfExists(file);
                throw;
            } catch (const std::exception&) {
                // unreadable: the picture is replaced by the placeholder and the import marked as bad
                graphic.clear();
            }
            if (!file.isEmpty() && IsOwnTempFile(file))
                DeleteFileIfExists(file);
            if (ImageCache)
                ImageCache->insert(key, graphic);
        }
    } else {
        try {
            if (location.trimmed().startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
                graphic = DataPicture(location.trimmed());
            else
                graphic = LocalPicture(ImportFolder, location);
            if (!graphic.isEmpty())
                ShrinkImportedPicture(graphic);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // unreadable: the picture is replaced by the placeholder and the import marked as bad
            graphic.clear();
        }
    }
    if (graphic.isEmpty()) {
        if (ImportEditor)
            ImportEditor->BadPicture = true;
        graphic = PicturePlaceholder(width, height);
    }
    return graphic;
}

// ---- brackets ----

TImageImportBracket::TImageImportBracket(TrvAction* action, TLongTextEdit* editor) : editor_(editor)
{
    if (!editor || editor->OnImportPicture)
        return;
    RVAEvents().BeginImageImport(action, editor);
    editor->OnImportPicture = [](const QString& source, int width, int height) {
        return RVAEvents().ImportImage(source, width, height);
    };
    installed_ = true;
}

TImageImportBracket::~TImageImportBracket()
{
    if (!installed_)
        return;
    RVAEvents().EndImageImport();
    if (editor_)
        editor_->OnImportPicture = nullptr;
}

TImageImportFolderScope::TImageImportFolderScope(const QString& folder) : previous_(RVAEvents().ImportFolder)
{
    RVAEvents().ImportFolder = folder;
}

TImageImportFolderScope::~TImageImportFolderScope()
{
    RVAEvents().ImportFolder = previous_;
}
