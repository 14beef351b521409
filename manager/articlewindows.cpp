// An article's picture and document windows, its picture shown, and relocating after a save.
#include "manager/articlewindows.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <memory>
#include <stdexcept>

#include "foundation/apperrors.h"
#include "foundation/pictures.h"
#include "foundation/strutils.h"
#include "platform/jpegcodec.h"
#include "uikit/flatcontrols.h"

#include "uikit/channels.h"
#include "foundation/messagebox.h"
#include "partlines/article.h"
#include "platform/db/dataset.h"
#include "foundation/pricegroups.h"

namespace {

// Disables the dataset's controls for one scope. The destructor enables them again on every way
// out, also when onRefresh or Locate throws in RefreshAndRelocate. It holds only a reference, so
// the dataset must outlive it.
struct ControlsOff {
    explicit ControlsOff(db::DataSet& d) : dataSet(d) { dataSet.DisableControls(); }
    ~ControlsOff() { dataSet.EnableControls(); }
    db::DataSet& dataSet;
};

} // namespace

void ShowArticlePicture(TPartClass& article, const QString& path)
{
    // Only window mode 2 asks about a missing picture; in other modes the window opens without a
    // question. A "no" leaves before any window is made.
    if (article.WindowMode == 2 && article.Picture.isEmpty()
        && !SBAskYesNo(QStringLiteral("<B>Kein</B> Produktbild vorhanden.<BR>Trotzdem weiter?")))
        return;
    try {
        RunChannelForm(QStringLiteral("TArtikelPictureClass"), [&](TFTorvelChannel& w) {
            w.ChannelData = &article;
            w.ChannelText = path;
        });
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void ShowArticleDocuments(QStringList& documents, const QString& path, TPartClass& article, int mode)
{
    // The mode is written into the article itself and stays there after the window has closed.
    article.WindowMode = mode;
    try {
        RunChannelForm(
            QStringLiteral("TArtikelProspectClass"),
            [&](TFTorvelChannel& w) {
                w.ChannelData = &article;
                w.ChannelListText = LinesToText(documents);
                w.ChannelText = path;
            },
            [&](TFTorvelChannel& w) { documents = TextToLines(w.ChannelListText); });
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

bool RefreshAndRelocate(db::DataSet& dataSet, int id, const std::function<void(bool)>& onRefresh)
{
    db::Field* idField = dataSet.FindField(QStringLiteral("ID"));
    // This test comes before anything is touched, so a filter or range stays in place when the
    // record is already current. An id of 0 goes on to the refresh regardless.
    if (id != 0 && idField && !dataSet.IsEmpty() && idField->AsInteger() == id)
        return false;
    ControlsOff off(dataSet);
    if (onRefresh)
        onRefresh(false);
    // Filter and range go before the search, because either could hide the saved record from
    // Locate. The result of Locate is not passed on: true means that the refresh ran, not that the
    // id was found.
    if (dataSet.Filtered())
        dataSet.SetFiltered(false);
    if (dataSet.Ranged())
        dataSet.CancelRange();
    if (id != 0) {
        dataSet.Locate(QStringLiteral("ID"), id);
    } else {
        // With the "ID" index active, Last() lands on the last record in ID order. Without an
        // index of that name the order stays as it was, and Last() follows that.
        for (const auto& index : dataSet.IndexDefs()) {
            if (index.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) {
                dataSet.SetIndexName(index.name);
                break;
            }
        }
        dataSet.Last();
    }
    return true;
}

// ---- pictures of articles ----

void TArticleGraphic::LoadFromStream(QIODevice&)
{
    throw std::runtime_error("Bildformat wird nicht unterstützt.");
}

void TBitmapGraphic::LoadFromStream(QIODevice& stream)
{
    QImageReader reader(&stream, "bmp");
    reader.setDecideFormatFromContent(false);
    // The size is taken before the pixels are decoded, so an oversized picture is refused without
    // reading it whole. The product is formed in 64 bits: 50,000 x 50,000 gives 2,500,000,000,
    // which no longer fits an int.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxJpegPixels)
        throw std::runtime_error("Bild ist zu groß.");
    Image = reader.read();
    if (Image.isNull())
        throw std::runtime_error("Bitmap ist ungültig.");
}

void TJPEGGraphic::LoadFromStream(QIODevice& stream)
{
    const QByteArray bytes = stream.readAll();
    switch (DecodeJpegScaled(bytes, Image, TargetSize)) {
    case TJpegDecode::Ok:
        return;
    case TJpegDecode::TooLarge:
        throw std::runtime_error("JPEG-Bild ist zu groß.");
    default:
        throw std::runtime_error("JPEG-Bild ist beschädigt.");
    }
}

void RegisterArticleGraphicClasses()
{
    // The initialiser of a function's static runs once, so repeated calls do not register the
    // aliases again.
    static const bool once = [] {
        RegisterClassAlias(&TBitmapGraphic::staticMetaObject, QStringLiteral("TBitmap"));
        RegisterClassAlias(&TJPEGGraphic::staticMetaObject, QStringLiteral("TJPEGImage"));
        return true;
    }();
    (void)once;
}

void LoadPictureStream(QLabel& image, TFlatPanel* panel, const QByteArray& stream, int kind)
{
    // The old picture goes first, so neither an empty stream nor a failed load leaves the previous
    // article's picture standing.
    image.setPixmap(QPixmap());
    const auto caption = [panel](const QString& text) {
        if (panel)
            panel->SetCaption(text);
    };
    if (stream.isEmpty()) {
        caption(QStringLiteral("Kein Bild"));
        return;
    }
    try {
        const QString name = PictureClassName(kind);
        TClass cls = name.isEmpty() ? nullptr : FindClass(name);
        // The class is checked before an object is made from it: a name registered for some other
        // kind of class ends in the same error as an unknown one.
        if (!cls || !InheritsClass(cls, &TArticleGraphic::staticMetaObject))
            throw std::runtime_error("Bildklasse ist nicht registriert.");
        // newInstance needs the invokable constructor and hands over ownership. A null result
        // fails the cast below and is reported there.
        std::unique_ptr<QObject> made(cls->newInstance());
        auto* graphic = qobject_cast<TArticleGraphic*>(made.get());
        if (!graphic)
            throw std::runtime_error("Bildklasse ist nicht registriert.");
        QBuffer buffer;
        buffer.setData(stream);
        buffer.open(QIODevice::ReadOnly);
        // The target size must be set before the load, since TJPEGGraphic passes it to the decoder
        // to choose the scale.
        graphic->TargetSize = image.size();
        graphic->LoadFromStream(buffer);
        QImage fitted;
        FitPictureGray(graphic->Image, fitted, image.height(), image.width(), false, false);
        image.setPixmap(QPixmap::fromImage(fitted));
        caption(QString());
    } catch (const std::exception&) {
        // a picture that cannot be read: its panel says "Fehler" in its place
        image.setPixmap(QPixmap());
        caption(QStringLiteral("Fehler"));
    }
}

void OpenArticleDocuments(bool documents, TPartClass* article, db::DataSet& dataSet, const QString& dataFolder,
                          bool inSecondCurrency)
{
    // Declared outside the try block, so a temporary article lives until the window using it has
    // closed.
    std::unique_ptr<TPartClass> temporary;
    try {
        if (!article) {
            temporary = std::make_unique<TPartClass>();
            article = temporary.get();
        }
        LoadPartFromDataSet(*article, dataSet, inSecondCurrency, true);
        if (documents) {
            // The list starts empty, and changes made to it in the window end with this call.
            QStringList files;
            ShowArticleDocuments(files, dataFolder, *article, 10);
        } else {
            // Set before the call, because ShowArticlePicture asks about a missing picture only in
            // mode 2.
            article->WindowMode = 2;
            ShowArticlePicture(*article, dataFolder);
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}
