// An article's picture and document windows, its picture shown, and relocating after a save.
#pragma once
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class TPartClass;
namespace db { class DataSet; }

// The host's picture and document windows of an article ("TArtikelPictureClass",
// "TArtikelProspectClass"); nothing happens when a class is not registered. The
// window gets the article as ChannelData and the path as ChannelText; the document
// window also gets the documents as ChannelListText (lines) and may change them.
void ShowArticlePicture(TPartClass& article, const QString& path);
void ShowArticleDocuments(QStringList& documents, const QString& path, TPartClass& article, int mode);

// After an article was saved: nothing (false) when `id` is not 0 and already current.
// Otherwise, with the controls disabled, calls onRefresh(false), drops the filter and
// the range and locates `id`, or for 0 moves to the last record by "ID" (true).
bool RefreshAndRelocate(db::DataSet& dataSet, int id, const std::function<void(bool)>& onRefresh);

// ---- pictures of articles ----

class QIODevice;
class QLabel;
class TFlatPanel;
namespace db { class DbConnection; }

// A graphic class looked up by name ("TBitmap", "TJPEGImage"): made through its
// invokable constructor, it reads a stream into Image; a failing load throws.
class TArticleGraphic : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE TArticleGraphic() = default;
    // The size the picture will be fitted into; a reader may decode smaller.
    QSize TargetSize;
    QImage Image;
    virtual void LoadFromStream(QIODevice& stream);
};

// "TBitmap": BMP through Qt's reader; any other format is an error.
class TBitmapGraphic : public TArticleGraphic {
    Q_OBJECT
public:
    Q_INVOKABLE TBitmapGraphic() = default;
    void LoadFromStream(QIODevice& stream) override;
};

// "TJPEGImage": libjpeg-turbo; damage, a truncated picture and pictures above
// 50,000,000 pixels are errors; decoded at the smallest scale not below TargetSize.
class TJPEGGraphic : public TArticleGraphic {
    Q_OBJECT
public:
    Q_INVOKABLE TJPEGGraphic() = default;
    void LoadFromStream(QIODevice& stream) override;
};

// Registers "TBitmap" and "TJPEGImage" (start-up; later calls do nothing).
void RegisterArticleGraphicClasses();

// Shows the picture bytes of kind `kind` (GCLASS) in the image, fitted into its
// size with the aspect kept and never enlarged. The panel's caption: "Kein Bild"
// for no bytes, "Fehler" for a kind without registered class or a failing load,
// else empty.
void LoadPictureStream(QLabel& image, TFlatPanel* panel, const QByteArray& stream, int kind);

// Loads the current record into `article` (or a temporary one) and opens the
// documents window (mode 10) or the product picture window; errors are shown.
void OpenArticleDocuments(bool documents, TPartClass* article, db::DataSet& dataSet, const QString& dataFolder,
                          bool inSecondCurrency);
